// Scenes of the desk's shift tab at 900 x 600 and 1280 x 800: no shift and
// no history, the open form with yesterday's counted cash and an amount
// picked, and the close form with the drawer even, over and short (the last
// two with a reason typed).

#include "gallery.h"
#include "signed_in.h"

#include "core/i18n.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_shift.h"
#include "ui/anim/anim.h"
#include "ui/navigator.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include <QLineEdit>

#include <functional>
#include <map>
#include <memory>

namespace {

using gallery::Scene;

QString txs(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

enum class Kind { none, closed, open };

// One stand-in per kind for the whole run: the scenes only read from it.
support::StubService& shiftService(Kind kind) {
    static std::map<Kind, std::unique_ptr<support::StubService>> services;
    auto& s = services[kind];
    if (!s) {
        s = gallery::startedDemoService();
        if (kind != Kind::open) s->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        if (kind == Kind::none) s->onJson("GET", "/shifts", Json::array());
        if (kind == Kind::closed)
            s->onJson("GET", "/shifts",
                      Json::array({{{"id", 118}, {"status", "closed"}, {"opened_at", "2026-12-15T08:05:00+05:00"},
                                    {"closed_at", "2026-12-15T21:30:00+05:00"}, {"opened_by_name", "Dilnoza Karimova"},
                                    {"opening_cash", 500000}, {"expected_cash", 2350000}, {"counted_cash", 2345000}}}));
    }
    return *s;
}

Json shiftShop() { return {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"shop_type", "oziq"}}; }

// The desk on its shift tab once the shift and the history have answered; then the scene's steps.
class ShiftHost : public Navigator {
public:
    ShiftHost(Kind kind, const std::function<void(PosShift&)>& steps) {
        setFirst(shell_);
        support::StubService& service = shiftService(kind);
        support::spinUntil([&] {
            return !shell_->controller()->loading() && shell_->state()->branches().has_value() &&
                   (kind != Kind::open || shell_->controller()->shift().has_value()) &&
                   !service.requestsTo("GET", "/shifts/current").empty();
        }, 3000);
        support::spinFor(30);
        shell_->state()->go(PosTab::shift);
        auto* view = shell_->findChild<PosShift*>();
        if (view) {
            support::spinUntil([view] { return view->state()->lastRead(); }, 2000);
            if (steps) steps(*view);
            // The difference box's colours run on the gallery's manual clock: to their end.
            anim::AnimClock::advance(PosShiftDiffBox::kFadeMs + 50);
        }
        support::spinFor(30);
    }

private:
    PosShell* shell_ = new PosShell;
};

void typeAmount(PosShift& v, const QString& digits) {
    v.state()->chip(0);
    for (const QChar c : digits) v.state()->key(QString(c));
}

void giveReason(PosShift& v, const QString& text) {
    v.noteField()->setText(text);
    v.noteField()->setCursorPosition(0);
    v.state()->setNote(text);
}

void registerShift(const QString& name, Kind kind, std::function<void(PosShift&)> steps) {
    auto before = [kind] {
        gallery::installWindowChrome(shiftService(kind));
        gallery::signInKeepingLanguage(shiftShop());
    };
    auto after = [] {
        PosPrefs::setLocked(false);
        gallery::removeWindowChrome();
    };
    for (const auto& [w, h] : {std::pair{900, 600}, std::pair{1280, 800}})
        gallery::scenes().push_back(
            Scene{name, [kind, steps] { return new ShiftHost(kind, steps); }, h, before, after, w});
}

struct ShiftScenes {
    ShiftScenes() {
        registerShift(QStringLiteral("pos-shift-none"), Kind::none, {});
        registerShift(QStringLiteral("pos-shift-open-form"), Kind::closed, [](PosShift& v) { v.state()->chip(500000); });
        registerShift(QStringLiteral("pos-shift-close-even"), Kind::open, {});
        registerShift(QStringLiteral("pos-shift-close-over"), Kind::open, [](PosShift& v) {
            typeAmount(v, QStringLiteral("2400000"));
            giveReason(v, txs("Kecha 50 000 qarz qaytardi", "Вчера вернули долг 50 000"));
        });
        registerShift(QStringLiteral("pos-shift-close-short"), Kind::open, [](PosShift& v) {
            typeAmount(v, QStringLiteral("2338000"));
            giveReason(v, txs("5 000 non oldim, chekini yo'qotdim", "Купил хлеб на 5 000, потерял чек"));
        });
    }
} shiftScenes;

} // namespace
