// The offline bar with the sync chip in each state of the connection and the
// outbox, and the pending-operations page: empty, with a queue of every kind
// and status under the age banner, offline, and with writes held on a record
// whose creation ended unsure.
#include "gallery.h"

#include "core/clock.h"
#include "core/net.h"
#include "core/offline.h"
#include "shell/offline_bar.h"
#include "shell/pending_page.h"
#include "ui/frames.h"

#include "support/outbox_seed.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;
using support::SeedOp;

// Fills the outbox with made-up records under a stopped clock, then pictures the widgets that show
// it. A scene's first hook sets the clock, the outbox and the offline bar factory, its builder
// creates the bar or the page, and clearQueue puts the shared state back. Record times are counted
// back from this moment, which keeps the ages in the pictures the same on every run. The hook has
// to come before the builder, since the widgets are given no records themselves.
constexpr int64_t kGalleryNow = 1'772'697'600'000LL;  // 5 March 2026, 08:00 UTC
constexpr int64_t kMinute = 60'000;
constexpr int64_t kShop = 1;

// Prepares a scene from plain SeedOp descriptions; scenes that hold ready Json records repeat
// these steps in their own hooks.
void queue(const std::vector<SeedOp>& ops, bool offline) {
    clock_::setManual(kGalleryNow);
    std::vector<Json> records;
    for (const SeedOp& o : ops) records.push_back(support::seedRecord(o));
    support::seedOutbox(kShop, records);
    if (offline) Net::markOffline();
    // The factory supplies the bar for sub pages, so it must be in place before a PendingOpsPage
    // is built.
    SubPage::setOfflineBarFactory([](QWidget* parent) -> QWidget* { return new OfflineBar(parent); });
}

// Serves as the closing hook of every scene here, so it also marks the net online after scenes
// that never went offline.
void clearQueue() {
    SubPage::setOfflineBarFactory(nullptr);
    Net::markOnline();
    support::seedOutbox(kShop, {});
    Outbox::reset();
    clock_::reset();
}

// The bar as the main window stacks it, under a header row that carries the chip.
QWidget* barWithChip() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    // Without margins the bar reaches both edges of the page; the header row below sets its own.
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new OfflineBar(page));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 8);
    // The stretch pushes the chip to the right end of the row.
    header->addStretch(1);
    header->addWidget(new SyncChip(page));
    col->addLayout(header);
    col->addStretch(1);
    return page;
}

// Minutes are turned into milliseconds: 40 gives 40 × 60 000 = 2 400 000 before kGalleryNow, which
// is 07:20 UTC.
SeedOp pendingSale(int64_t minutesAgo) {
    return {.kind = "sale", .label = QStringLiteral("Savdo: Dilnoza Yusupova"), .amount = 46500, .at = kGalleryNow - minutesAgo * kMinute};
}
SeedOp pendingExpense(int64_t minutesAgo) {
    return {.kind = "expense", .label = QStringLiteral("Xarajat: elektr"), .amount = 185000, .at = kGalleryNow - minutesAgo * kMinute};
}
// Unlike the two pending helpers, this one sets a status and the error text that goes with it.
SeedOp failedDebt(int64_t minutesAgo) {
    return {.kind = "debt", .status = "failed", .label = QStringLiteral("Qarz: Sardor Aliyev"), .amount = 150000,
            .at = kGalleryNow - minutesAgo * kMinute, .error = QStringLiteral("Mijoz topilmadi")};
}

Scene barScene(const QString& name, std::vector<SeedOp> ops, bool offline) {
    // The hook keeps its own copy of ops, because the parameter is gone when the scene is run.
    return Scene{name, [] { return barWithChip(); }, 150, [ops, offline] { queue(ops, offline); }, [] { clearQueue(); }};
}

Register barOffline(barScene("offline-bar-offline", {pendingSale(40), pendingSale(12), failedDebt(30)}, true));
Register barProblems(barScene("offline-bar-problems", {pendingSale(40), failedDebt(30)}, false));
Register barWaiting(barScene("offline-bar-waiting", {pendingSale(40), pendingSale(12)}, false));
// The first sale is about 4.7 days old, the second 12 minutes.
Register barOld(barScene("offline-bar-old", {pendingSale(int64_t(4.7 * 24 * 60)), pendingSale(12)}, false));

Register pageEmpty(Scene{"pending-page-empty", [] { return new PendingOpsPage; }, 700, [] { queue({}, false); },
                         [] { clearQueue(); }});

Register pageRows(Scene{"pending-page-rows", [] { return new PendingOpsPage; }, 2300,
                        [] {
                            std::vector<Json> ops;
                            // 3.5 × 24 × 60 = 5 040 minutes, old enough for the age banner, and
                            // placed ahead of the demo records.
                            SeedOp old = pendingSale(int64_t(3.5 * 24 * 60));
                            old.label = QStringLiteral("Savdo: Oybek Karimov");
                            ops.push_back(support::seedRecord(old));
                            for (Json& r : support::demoPendingOps(kGalleryNow)) ops.push_back(std::move(r));
                            clock_::setManual(kGalleryNow);
                            support::seedOutbox(kShop, ops);
                            SubPage::setOfflineBarFactory([](QWidget* parent) -> QWidget* { return new OfflineBar(parent); });
                        },
                        [] { clearQueue(); }});

// An intake that made a product offline ended unsure; the sales that sell that
// product wait on it, named under the record that needs a decision.
std::vector<Json> heldOnIntake() {
    constexpr int64_t temp = -1;
    Json intakeBody{{"name", "Olma Golden"}, {"qty", 20}, {"barcode", "4780000000019"}, {"sell_price", 18000}};
    // The amount is 20 pieces at 18 000 = 360 000, and 95 minutes ago puts the intake before the
    // sales that depend on it.
    Json intake = support::seedRecord({.kind = "intake", .status = "unsure", .label = QStringLiteral("Kirim: Olma Golden"),
                                       .amount = 360000, .at = kGalleryNow - 95 * kMinute,
                                       .error = QStringLiteral("Server xatosi"), .body = intakeBody});
    // The id goes on the record itself, beside the body and not inside it.
    intake["temp"] = temp;
    std::vector<Json> ops{intake};
    const char* buyers[] = {"Savdo: Dilnoza Yusupova", "Savdo: Oybek Karimov", "Savdo: 3 ta tovar"};
    // The sales grow and get younger: i = 1 sells 2 pieces for 36 000, 80 − 20 = 60 minutes ago.
    // Each has its own client_uid, so they stay separate operations.
    for (int i = 0; i < 3; ++i) {
        Json body{{"items", Json::array({Json{{"product_id", temp}, {"qty", i + 1}, {"price", 18000}}})},
                  {"payment_type", "cash"},
                  {"client_uid", QStringLiteral("c0ffee%1").arg(i).toStdString()}};
        ops.push_back(support::seedRecord({.kind = "sale", .label = QString::fromUtf8(buyers[i]), .amount = 18000.0 * (i + 1),
                                           .at = kGalleryNow - (80 - 20 * i) * kMinute, .body = body}));
    }
    // The expense names no product, so nothing ties it to the intake.
    ops.push_back(support::seedRecord(pendingExpense(12)));
    return ops;
}

Register pageHeld(Scene{"pending-page-held", [] { return new PendingOpsPage; }, 1380,
                        [] {
                            clock_::setManual(kGalleryNow);
                            support::seedOutbox(kShop, heldOnIntake());
                            SubPage::setOfflineBarFactory([](QWidget* parent) -> QWidget* { return new OfflineBar(parent); });
                        },
                        [] { clearQueue(); }});

Register pageOffline(Scene{"pending-page-offline", [] { return new PendingOpsPage; }, 900,
                           [] { queue({pendingSale(40), pendingExpense(12)}, true); }, [] { clearQueue(); }});

} // namespace
