// The transfer card: loading, receiving (in full, short, mapped to other
// products, lines skipped), accepted, rejected, the banners of a viewer and of
// a receiver without the right, and the mapping picker (empty, candidates, one
// being counted).
#include "gallery.h"

#include "core/json.h"
#include "screens/transfers/transfer_detail.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/i18n.h"

namespace {

using gallery::Register;
using gallery::Scene;

using transfer_detail::MapChoice;
using transfer_detail::MappingPicker;
using transfer_detail::TransferDetailPage;

Json trGalleryLine(int64_t id, const char* name, const char* unit, double sent, double price, Json extra = Json::object()) {
    Json l = {{"id", id}, {"name", name}, {"unit", unit}, {"qty_sent", sent}, {"sell_price", price}};
    // Keys in extra are added to the line and win over a base key of the same name; the default
    // empty object adds nothing.
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    return l;
}

Json trGalleryIncoming(const char* side = "receiver", bool canAccept = true) {
    return {
        {"transfer",
         {{"id", 1284}, {"status", "pending"}, {"direction", "in"}, {"from_name", "Baraka Yunusobod"},
          {"to_name", "Baraka do'koni"}, {"created_by_name", "Sardor Rahimov"}, {"created_at", "2026-12-17T09:12:00+05:00"},
          {"note", "Ertalabgi mashina bilan, guruch ikki qopda"}, {"total_sell", 4945000}, {"total_cost", 3900000}}},
        {"viewer", {{"side", side}, {"can_accept", canAccept}, {"can_cancel", false}, {"can_create", true}}},
        {"items",
         Json::array({
             trGalleryLine(41, "Non Toshkent (patir)", "dona", 20, 4000,
                         {{"suggestion", {{"mode", "existing"},
                                          {"product", {{"id", 101}, {"name", "Non Toshkent"}, {"unit", "dona"}, {"stock", 34}}},
                                          {"warnings", Json::array({{{"code", "name_differs"}, {"name", "Non Toshkent"}}})}}}}),
             trGalleryLine(42, "Guruch Lazer", "kg", 12.5, 18000,
                         {{"meta", {{"has_plu", true}}},
                          {"slices", Json::array({{{"expiry_date", "2027-03-01"}, {"qty", 7.5}}, {{"expiry_date", "2027-05-10"}, {"qty", 5}}})},
                          {"suggestion", {{"mode", "existing"},
                                          {"product", {{"id", 104}, {"name", "Guruch Lazer"}, {"unit", "kg"}, {"stock", 41.75}}},
                                          {"warnings", Json::array({{{"code", "in_stocktake"}, {"name", "Guruch Lazer"}}})}}}}),
             trGalleryLine(43, "Uzuk, oltin", "dona", 1, 2450000,
                         {{"meta", {{"proba", "585"}, {"weight_g", 3.2}, {"size", "17"}, {"stone", "fianit"}}},
                          {"suggestion", {{"mode", "new"}, {"new_plan", {{"code_generated", true}}}}}}),
             trGalleryLine(44, "Samsung Galaxy A15 128 GB", "dona", 1, 2190000,
                         {{"meta", {{"imei", "356789104512345"}}},
                          {"suggestion", {{"mode", "new"},
                                          {"warnings", Json::array({{{"code", "imei_taken"}}})},
                                          {"new_plan", {{"imei_dropped", true}, {"codes_taken", Json::array({{{"code", "8806095312345"}}})}}}}}}),
         })}};
}

// Both outcomes share the header fields and the two products; the status decides which further
// keys exist. Any status other than "accepted" gets the rejected shape and id 1276.
Json trGalleryDecided(const char* status) {
    // Wrapped in QLatin1String to compare the characters; == on two plain char pointers would
    // compare addresses.
    const bool accepted = QLatin1String(status) == QLatin1String("accepted");
    Json tr = {{"id", accepted ? 1281 : 1276}, {"status", status}, {"from_name", "Baraka Samarqand"}, {"to_name", "Baraka do'koni"},
               {"created_by_name", "Jasur Tursunov"}, {"created_at", "2026-12-14T16:40:00+05:00"},
               {"decided_at", "2026-12-15T10:05:00+05:00"}, {"decided_by_name", "Dilnoza Karimova"}, {"total_sell", 390000},
               {"total_cost", 300000}};
    if (accepted) {
        tr["received_sell"] = 354000;
        tr["received_cost"] = 272000;
        tr["shortage_lines"] = 1;
    } else {
        tr["decision_note"] = "Bizda bu tovar yetarli, keyingi haftaga";
    }
    // The accepted lines show both outcomes, one matched to an existing product under another name
    // and one made new with a generated code. The rejected lines have no qty_received, and only
    // the first has an outcome, so the card is also drawn for a line without one.
    Json items = accepted
        ? Json::array({trGalleryLine(31, "Paxta yog'i Oila 1 l", "dona", 12, 24000,
                                   {{"qty_received", 12}, {"outcome", {{"mode", "existing"}}}, {"to_product", {{"name", "Yog' Oila 1 l"}}}}),
                       trGalleryLine(32, "Shakar", "kg", 8, 13500,
                                   {{"qty_received", 5.333}, {"outcome", {{"mode", "new"}, {"code_generated", "2000000000321"}}}})})
        : Json::array({trGalleryLine(31, "Paxta yog'i Oila 1 l", "dona", 12, 24000, {{"outcome", {{"mode", "returned"}}}}),
                       trGalleryLine(32, "Shakar", "kg", 8, 13500)});
    // This viewer block leaves out can_cancel and can_create, which the incoming one spells out.
    return {{"transfer", tr}, {"viewer", {{"side", "receiver"}, {"can_accept", true}}}, {"items", items}};
}

enum class TrCardLook { Loading, Full, Short, Mapped, Skipped, Accepted, Rejected, Viewer, NoRight };

// The caller gets a page without a parent. The looks from Short to Skipped first show the full
// incoming transfer and then alter it, since the line ids they use come from that data.
QWidget* trCard(TrCardLook look) {
    // Has to agree with the id inside the JSON shown below: 1281 and 1276 are the ones
    // trGalleryDecided writes, and every other look, Loading included, uses 1284.
    const int64_t id = look == TrCardLook::Accepted ? 1281 : look == TrCardLook::Rejected ? 1276 : 1284;
    auto* page = new TransferDetailPage(id, [] {}, [] {}, false);
    transfer_detail::TransferDetailState* st = page->state();
    switch (look) {
    case TrCardLook::Loading: break;
    case TrCardLook::Full: st->showDetail(TransferDetail(trGalleryIncoming())); break;
    case TrCardLook::Short:
        st->showDetail(TransferDetail(trGalleryIncoming()));
        st->setRecvText(41, QStringLiteral("18"));
        st->setRecvText(42, QStringLiteral("11.5"));
        break;
    case TrCardLook::Mapped:
        st->showDetail(TransferDetail(trGalleryIncoming()));
        st->setChoice(42, MapChoice::existing(TransferBrief(Json{{"id", 139}, {"name", "Guruch Devzira"}, {"unit", "kg"}, {"stock", 8}})));
        st->setChoice(41, MapChoice::fresh());
        break;
    case TrCardLook::Skipped:
        st->showDetail(TransferDetail(trGalleryIncoming()));
        // A received amount of zero is what skips a line. The two skipped here are those suggested
        // as new products; the two matched to existing ones stay.
        st->setRecvText(44, QStringLiteral("0"));
        st->setRecvText(43, QStringLiteral("0"));
        break;
    case TrCardLook::Accepted: st->showDetail(TransferDetail(trGalleryDecided("accepted"))); break;
    case TrCardLook::Rejected: st->showDetail(TransferDetail(trGalleryDecided("rejected"))); break;
    // This look and the next both pass false for can_accept and differ only in the side, which is
    // what separates a mere viewer from a receiver who lacks the right.
    case TrCardLook::Viewer: st->showDetail(TransferDetail(trGalleryIncoming("viewer", false))); break;
    case TrCardLook::NoRight: st->showDetail(TransferDetail(trGalleryIncoming("receiver", false))); break;
    }
    return page;
}

Register trCardLoading(Scene{QStringLiteral("transfer-card-loading"), [] { return trCard(TrCardLook::Loading); }, 700});
Register trCardFull(Scene{QStringLiteral("transfer-card-receiving"), [] { return trCard(TrCardLook::Full); }, 1900});
Register trCardShort(Scene{QStringLiteral("transfer-card-short"), [] { return trCard(TrCardLook::Short); }, 1900});
Register trCardMapped(Scene{QStringLiteral("transfer-card-mapped"), [] { return trCard(TrCardLook::Mapped); }, 1900});
Register trCardSkipped(Scene{QStringLiteral("transfer-card-skipped"), [] { return trCard(TrCardLook::Skipped); }, 1900});
Register trCardAccepted(Scene{QStringLiteral("transfer-card-accepted"), [] { return trCard(TrCardLook::Accepted); }, 900});
Register trCardRejected(Scene{QStringLiteral("transfer-card-rejected"), [] { return trCard(TrCardLook::Rejected); }, 900});
Register trCardViewer(Scene{QStringLiteral("transfer-card-viewer"), [] { return trCard(TrCardLook::Viewer); }, 1500});
Register trCardNoRight(Scene{QStringLiteral("transfer-card-need-intake"), [] { return trCard(TrCardLook::NoRight); }, 1500, {}, {}, 1280});

enum class TrPickLook { Empty, Results, Stocktake };

QWidget* trPicker(TrPickLook look) {
    auto* p = new MappingPicker(1284, TransferItem(Json{{"id", 42}, {"name", "Guruch Lazer"}, {"unit", "kg"}}), true);
    // Text is entered together with an empty result list, so the picker shows a search that found
    // nothing, not one that has yet to begin.
    if (look == TrPickLook::Empty) {
        p->field()->setText(QStringLiteral("Devzira qizil"));
        p->state()->showResults({});
    } else {
        // Results and Stocktake share these three candidates; only the in_stocktake flag of
        // product 104 differs. The other two leave the key out.
        p->field()->setText(QStringLiteral("Guruch"));
        p->state()->showResults(models::mapList<TransferBrief>(Json::array({
            {{"id", 104}, {"name", "Guruch Lazer"}, {"unit", "kg"}, {"stock", 41.75}, {"in_stocktake", look == TrPickLook::Stocktake}},
            {{"id", 139}, {"name", "Guruch Devzira"}, {"unit", "kg"}, {"stock", 8}},
            {{"id", 140}, {"name", "Guruch Alanga, 5 kg qop"}, {"unit", "dona"}, {"stock", 12}},
        })));
    }
    p->state()->markClosed();  // no search from the text set above
    return gallery::onSheetSurface(p, QMargins(16, 12, 16, 16));
}

QWidget* trReason(bool reject) {
    // The flag picks the title as well as the sheet's own mode. The submit callback is a coroutine
    // that ends at once with false, so submitting the sheet here sends nothing.
    auto* body = new transfer_detail::ReasonSheet(reject, i18n::t(reject ? QStringLiteral("trReject") : QStringLiteral("trCancel")),
                                                  [](QString) -> QCoro::Task<bool> { co_return false; });
    // Only the reject scene has a reason filled in; the cancel scene shows the field empty.
    if (reject) body->field()->setPlainText(QStringLiteral("Tovar shikastlangan holda keldi, qadoqlari yirtilgan"));
    return gallery::onSheetSurface(body, QMargins(16, 12, 16, 16));
}

Register trReasonReject(Scene{QStringLiteral("transfer-reason-reject"), [] { return trReason(true); }});
Register trReasonCancel(Scene{QStringLiteral("transfer-reason-cancel"), [] { return trReason(false); }, 0, {}, {}, 390});

Register trPickEmpty(Scene{QStringLiteral("transfer-picker-empty"), [] { return trPicker(TrPickLook::Empty); }});
Register trPickResults(Scene{QStringLiteral("transfer-picker-results"), [] { return trPicker(TrPickLook::Results); }});
Register trPickStocktake(Scene{QStringLiteral("transfer-picker-stocktake"), [] { return trPicker(TrPickLook::Stocktake); }, 0, {}, {}, 390});

} // namespace
