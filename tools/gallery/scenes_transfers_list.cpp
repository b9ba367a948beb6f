// The transfers list: loading, each box with its cards (incoming with the
// pending hero, history with its more button), an empty box, and a failed
// first page (the empty box under its load-error notice).
#include "gallery.h"

#include "core/i18n.h"
#include "screens/transfers/transfers_screen.h"
#include "ui/glyph.h"
#include "ui/toast.h"

#include <QResizeEvent>

namespace {

using gallery::Register;
using gallery::Scene;

// Shows the transfers list in each of its looks without a service. Rows are built as JSON, turned
// into TransferRow objects and handed to the screen's state, after the pending counts and, where
// needed, the choice of box. The failed look goes one step further and is wrapped in a widget that
// lays a load-error notice over the screen. Rows and counts are kept in step by hand.
Json tlgRow(int64_t id, const char* status, const char* dir, const char* from, const char* to, const char* by, const char* at,
            int lines, double total, Json extra = Json::object()) {
    // A null creator, as on row 1276, becomes a JSON null; building a JSON string from a null
    // pointer is not allowed.
    Json r = {{"id", id}, {"status", status}, {"direction", dir}, {"from_name", from}, {"to_name", to},
              {"created_by_name", by ? Json(by) : Json()}, {"created_at", at}, {"lines_count", lines}, {"total_sell", total}};
    // Optional keys such as shortage_lines are merged in here, so a row can have the value 1, the
    // value 0 or no such key.
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    return r;
}

// Any box name other than the first two yields the history rows. In each box the ids run
// downwards, and history holds only decided or cancelled transfers, never pending ones.
QList<TransferRow> tlgRows(const QString& box) {
    const char* home = "Baraka do'koni";
    Json rows;
    if (box == QLatin1String("incoming"))
        rows = Json::array({
            tlgRow(1286, "pending", "in", "Baraka Samarqand", home, "Jasur Tursunov", "2026-12-17T08:05:00+05:00", 2, 483000),
            tlgRow(1284, "pending", "in", "Baraka Yunusobod filiali, Amir Temur ko'chasi", home, "Sardor Rahimov",
                   "2026-12-17T09:12:00+05:00", 4, 4945000),
            tlgRow(1281, "accepted", "in", "Baraka Samarqand", home, "Jasur Tursunov", "2026-12-14T16:40:00+05:00", 2, 390000,
                   {{"shortage_lines", 1}}),
            tlgRow(1270, "accepted", "in", "Baraka Yunusobod", home, "Sardor Rahimov", "2026-12-10T09:30:00+05:00", 3, 705000,
                   {{"shortage_lines", 0}}),
            tlgRow(1265, "rejected", "in", "Baraka Samarqand", home, nullptr, "2026-12-08T11:00:00+05:00", 1, 252000),
        });
    else if (box == QLatin1String("outgoing"))
        rows = Json::array({
            tlgRow(1288, "pending", "out", home, "Baraka Samarqand", "Akmal Yusupov", "2026-12-16T18:30:00+05:00", 3, 840000),
            tlgRow(1276, "rejected", "out", home, "Baraka Yunusobod", nullptr, "2026-12-12T11:20:00+05:00", 1, 210000),
            tlgRow(1273, "cancelled", "out", home, "Baraka Yunusobod", "Akmal Yusupov", "2026-12-11T12:10:00+05:00", 1, 108000),
            tlgRow(1268, "accepted", "out", home, "Baraka Samarqand", "Akmal Yusupov", "2026-12-09T16:45:00+05:00", 2, 585000,
                   {{"shortage_lines", 1}}),
        });
    else
        rows = Json::array({
            tlgRow(1281, "accepted", "in", "Baraka Samarqand", home, "Jasur Tursunov", "2026-12-14T16:40:00+05:00", 2, 390000,
                   {{"shortage_lines", 1}}),
            tlgRow(1276, "rejected", "out", home, "Baraka Yunusobod", nullptr, "2026-12-12T11:20:00+05:00", 1, 210000),
            tlgRow(1273, "cancelled", "out", home, "Baraka Yunusobod", "Akmal Yusupov", "2026-12-11T12:10:00+05:00", 1, 108000),
            tlgRow(1270, "accepted", "in", "Baraka Yunusobod", home, "Sardor Rahimov", "2026-12-10T09:30:00+05:00", 3, 705000),
            tlgRow(1268, "accepted", "out", home, "Baraka Samarqand", "Akmal Yusupov", "2026-12-09T16:45:00+05:00", 2, 585000,
                   {{"shortage_lines", 1}}),
            tlgRow(1265, "rejected", "in", "Baraka Samarqand", home, "Jasur Tursunov", "2026-12-08T11:00:00+05:00", 1, 252000),
        });
    // The rows are wrapped under "items" to be read by key. The temporary Json lives until the end
    // of this statement, so the mapping has to be complete by then.
    return models::mapList<TransferRow>(JsonView(Json{{"items", rows}}), "items");
}

enum class TlgLook { Loading, Incoming, Outgoing, History, Empty, Failed };

TransfersScreen* tlgScreen(TlgLook look) {
    auto* screen = new TransfersScreen(std::nullopt, false);
    TransfersScreenState* st = screen->state();
    // The counts match the rows: 1286 and 1284 are pending in the incoming box, 1288 in the
    // outgoing one. Adding or removing a pending row means changing them too.
    st->showSummary(TransferSummary(Json{{"incoming_pending", 2}, {"outgoing_pending", 1}}));
    switch (look) {
    case TlgLook::Loading: break;
    // No showBox call, unlike the other boxes: this look relies on a new screen starting in the
    // incoming box.
    case TlgLook::Incoming: st->showPage(tlgRows(QStringLiteral("incoming")), std::nullopt); break;
    case TlgLook::Outgoing:
        // showPage is not told which box its rows belong to, so the box is switched first.
        st->showBox(QStringLiteral("outgoing"));
        st->showPage(tlgRows(QStringLiteral("outgoing")), std::nullopt);
        break;
    case TlgLook::History:
        st->showBox(QStringLiteral("history"));
        // 1265 is the id of the last history row. Passing it in place of nullopt says that more
        // rows follow, which gives the list its more button.
        st->showPage(tlgRows(QStringLiteral("history")), 1265);
        break;
    case TlgLook::Empty:
        st->showBox(QStringLiteral("outgoing"));
        // Replaces the counts set above; otherwise the empty outgoing box would still be announced
        // as having one pending transfer.
        st->showSummary(TransferSummary(Json{{"incoming_pending", 0}, {"outgoing_pending", 0}}));
        st->showPage({}, std::nullopt);
        break;
    // No page was shown before this, so the failure is that of the first page.
    case TlgLook::Failed: st->showFailed(); break;
    }
    return screen;
}

// The failed page with the notice over its top, as the messenger lays it.
class TlgWithNotice : public QWidget {
public:
    // Both children have this widget as parent, which deletes them with itself. The constructor
    // gives them no geometry; that waits for the first resize.
    TlgWithNotice() {
        screen_ = tlgScreen(TlgLook::Failed);
        screen_->setParent(this);
        notice_ = new ToastNotice(i18n::t(QStringLiteral("loadFailed")),
                                  i18n::tx(QStringLiteral("Internet aloqasi yo'q"), QStringLiteral("Нет подключения к интернету")),
                                  QStringLiteral("bad"), glyph::icons::priorityHigh, false, this);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        screen_->setGeometry(rect());
        // Leaves 12 pixels free on each side, up to a width of 520: a window 390 wide gives a
        // notice of 366 at x = 12, one 1280 wide gives 520 at x = 380.
        const int w = std::min(e->size().width() - 24, 520);
        // heightForWidth gives -1 for a widget whose height does not depend on its width; the size
        // hint is used then.
        const int h = notice_->heightForWidth(w) > 0 ? notice_->heightForWidth(w) : notice_->sizeHint().height();
        notice_->setGeometry((e->size().width() - w) / 2, 12, w, h);
        // Keeps the notice above the screen, its sibling, which fills the same area.
        notice_->raise();
    }

private:
    TransfersScreen* screen_;
    ToastNotice* notice_;
};

Register tlgLoading(Scene{QStringLiteral("transfers-loading"), [] { return tlgScreen(TlgLook::Loading); }, 760});
Register tlgIncoming(Scene{QStringLiteral("transfers-incoming"), [] { return tlgScreen(TlgLook::Incoming); }, 940});
Register tlgOutgoing(Scene{QStringLiteral("transfers-outgoing"), [] { return tlgScreen(TlgLook::Outgoing); }, 700});
Register tlgHistory(Scene{QStringLiteral("transfers-history"), [] { return tlgScreen(TlgLook::History); }, 1110});
Register tlgEmpty(Scene{QStringLiteral("transfers-empty"), [] { return tlgScreen(TlgLook::Empty); }, 560});
Register tlgFailed(Scene{QStringLiteral("transfers-failed"), [] { return new TlgWithNotice; }, 560});

} // namespace
