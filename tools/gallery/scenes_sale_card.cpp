// The sale card narrow and wide (no return, partly and fully returned, a
// failed load), the paper-receipt preview (loading, failed, a sale), the
// receipt's not-sent sheet for each reason, and the return form of a cash
// and of a debt sale.
#include "gallery.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "screens/history/sale_detail.h"
#include "screens/history/sale_receipt_preview.h"
#include "screens/history/sale_return_form.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/receipt_not_sent.h"
#include "ui/sheets.h"

#include <QVBoxLayout>

#include <exception>

namespace {

using gallery::Register;
using gallery::Scene;

// Runs before each scene of this file, and cardTidy takes back the opener, the shell state and the
// appearance afterwards.
void cardFixture() {
    // The store is opened by the first scene that needs it and left open, so later scenes skip
    // this step.
    if (!Store::isOpen()) Store::initSync();
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    // A loopback address keeps a stray request on this machine.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Shell::resetState();
    // The customer button shows only where the customer's card can be opened.
    receipt_not_sent::setCustomerOpener([](QWidget*, int64_t) -> QCoro::Task<void> { co_return; });
}

void cardTidy() {
    // The opener is global, so leaving it set would show the customer button in scenes that did
    // not ask for it.
    receipt_not_sent::setCustomerOpener(nullptr);
    Shell::resetState();
    platform::setAppearance(nullptr);
}

// Keys in extra are written last, so they add to the line or replace a standard key. The shoe line
// uses this to add a size.
Json line(int64_t id, const char* name, double qty, double price, const char* unit, double returned = 0, Json extra = Json::object()) {
    Json l = {{"id", id}, {"name", name}, {"qty", qty}, {"price", price}, {"unit", unit}, {"returned_qty", returned}};
    // The iterator is used instead of a range loop because the key is needed along with the value.
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    return l;
}

Json shop() { return {{"name", "Baraka do'koni"}, {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"}, {"phone", "+998712001122"}}; }

// kind: "none", "partial" or "full".
SaleDetail sale(const QString& kind) {
    // The amounts agree: 2.5 x 18 000 + 1.2 x 13 000 + 2 x 21 000 = 102 600, paid as 60 000 + 42
    // 600. One kilogram of the first line came back, which is the 18 000 in returns. Keep these in
    // step when editing, as the return form is built from this sale too.
    if (kind == QLatin1String("partial"))
        return SaleDetail(JsonView(Json{
            {"id", 5102}, {"created_at", "2026-12-14T16:05:00+05:00"}, {"total", 102600}, {"discount", 0}, {"payment_type", "mixed"},
            {"payments", Json::array({{{"method", "cash"}, {"amount", 60000}}, {{"method", "card"}, {"amount", 42600}}})},
            {"items", Json::array({line(1, "Guruch (lazer)", 2.5, 18000, "kg", 1), line(2, "Shakar", 1.2, 13000, "kg"),
                                   line(3, "Choy Ahmad 100 g", 2, 21000, "dona")})},
            {"returns", Json::array({{{"created_at", "2026-12-14T17:30:00+05:00"}, {"reason", "Sifati yomon"}, {"total", 18000}}})},
            {"customer", {{"id", 105}, {"name", "Sardor Aliyev"}, {"phone", nullptr}}},
            {"seller", {{"name", "Akmal Karimov"}}}, {"shop", shop()}}));
    // A small sale of 24 000 with a long customer name. It has no payments list, just a
    // payment_type.
    if (kind == QLatin1String("long-names"))
        return SaleDetail(JsonView(Json{
            {"id", 5102}, {"created_at", "2026-12-14T19:05:00+05:00"}, {"total", 24000}, {"discount", 0}, {"payment_type", "cash"},
            {"items", Json::array({line(1, "Non", 2, 4000, "dona"), line(2, "Sut 1 l", 1, 16000, "dona")})},
            {"returns", Json::array()},
            {"customer", {{"id", 44}, {"name", "Abdurahmonov Shoxrux Yo'ldoshevich"}, {"phone", "+998977001020"}}},
            {"seller", {{"name", "Dilnoza Yusupova"}}}, {"shop", shop()}}));
    // Each line has returned_qty equal to its qty, and the two returns, 28 000 and 4 000, make up
    // the total of 32 000. The second return has a null reason and the sale has a null customer.
    if (kind == QLatin1String("full"))
        return SaleDetail(JsonView(Json{
            {"id", 5103}, {"created_at", "2026-12-14T12:40:00+05:00"}, {"total", 32000}, {"discount", 0}, {"payment_type", "cash"},
            {"items", Json::array({line(1, "Coca-Cola 1.5 l", 2, 14000, "dona", 2), line(2, "Non", 1, 4000, "dona", 1)})},
            {"returns", Json::array({{{"created_at", "2026-12-14T13:05:00+05:00"}, {"reason", "Muddati o'tgan"}, {"total", 28000}},
                                     {{"created_at", "2026-12-14T15:10:00+05:00"}, {"reason", nullptr}, {"total", 4000}}})},
            {"customer", nullptr}, {"seller", {{"name", "Dilnoza Yusupova"}}}, {"shop", shop()}}));
    // Reached for "none" and for any kind not matched above, so a misspelt kind gives this sale
    // without an error. The lines come to 16 000 + 24 000 + 16 000 = 56 000.
    return SaleDetail(JsonView(Json{
        {"id", 5101}, {"created_at", "2026-12-14T18:20:00+05:00"}, {"total", 56000}, {"discount", 0}, {"payment_type", "cash"},
        {"payments", Json::array({{{"method", "cash"}, {"amount", 56000}}})},
        {"items", Json::array({line(1, "Non", 4, 4000, "dona"), line(2, "Sut 1 l", 2, 12000, "dona"),
                               line(3, "Krossovka Nike Air", 1, 16000, "juft", 0, {{"size", "42"}})})},
        {"returns", Json::array()},
        {"customer", {{"id", 43}, {"name", "Shoxrux Yo'ldoshev"}, {"phone", "+998977001020"}}},
        {"seller", {{"name", "Dilnoza Yusupova"}}}, {"shop", shop()}}));
}

// The card as a page of a window of the scene's width.
QWidget* cardScene(const QString& kind) {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    const bool failed = kind == QLatin1String("error");
    // The failed scene needs a sale as well, because the page is made with its id.
    const SaleDetail d = sale(failed ? QStringLiteral("none") : kind);
    // With autoLoad off the page does not fetch the sale itself; the state is applied by hand
    // below.
    auto* page = new SaleDetailPage(d.id(), true, {}, SaleDetailPage::Opts{.autoLoad = false});
    if (failed) {
        ApiError::Opts o;
        // A 404 answer from the server, as opposed to being offline.
        o.status = 404;
        page->state()->applyError(std::make_exception_ptr(ApiError(QStringLiteral("Savdo topilmadi"), o)));
    } else {
        page->state()->applyDetail(d);
    }
    // The page gets its detail or its error before it is placed in the navigator.
    nav->setFirst(page);
    return nav;
}

// No width is passed for the four card scenes, so they take the default of Scene.
Register cardNone(Scene{QStringLiteral("sale-card-no-return"), [] { return cardScene(QStringLiteral("none")); }, 900, cardFixture, cardTidy});
Register cardPartial(Scene{QStringLiteral("sale-card-partial"), [] { return cardScene(QStringLiteral("partial")); }, 900, cardFixture, cardTidy});
Register cardFull(Scene{QStringLiteral("sale-card-full"), [] { return cardScene(QStringLiteral("full")); }, 900, cardFixture, cardTidy});
Register cardError(Scene{QStringLiteral("sale-card-error"), [] { return cardScene(QStringLiteral("error")); }, 700, cardFixture, cardTidy});

// The preview alone, in its column.
QWidget* previewScene(const QString& state) {
    auto* box = new QWidget;
    box->setAutoFillBackground(true);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(16, 16, 16, 16);
    // Sale id 5102 is shared by the "partial" and "long-names" sales that this preview can be
    // given.
    auto* pv = new SaleReceiptPreview(5102, std::nullopt, {}, {}, SaleReceiptPreview::Opts{.autoLoad = false});
    // With the margins of 16 on each side this comes to 412 by 672, the width and height the
    // preview scenes are registered with. Change one and the others must follow.
    pv->setFixedSize(380, 640);
    // Any state not named in this chain, "loading" among them, leaves the preview as it was
    // created.
    if (state == QLatin1String("error")) pv->state()->applyError(std::make_exception_ptr(ApiError(QStringLiteral("x"))));
    else if (state == QLatin1String("detail")) pv->state()->applyDetail(sale(QStringLiteral("partial")));
    else if (state == QLatin1String("long-names")) pv->state()->applyDetail(sale(QStringLiteral("long-names")));
    lay->addWidget(pv, 0, Qt::AlignHCenter | Qt::AlignTop);
    return box;
}

Register pvLoading(Scene{QStringLiteral("sale-preview-loading"), [] { return previewScene(QStringLiteral("loading")); }, 672, cardFixture, cardTidy, 412});
Register pvError(Scene{QStringLiteral("sale-preview-error"), [] { return previewScene(QStringLiteral("error")); }, 672, cardFixture, cardTidy, 412});
Register pvDetail(Scene{QStringLiteral("sale-preview-detail"), [] { return previewScene(QStringLiteral("detail")); }, 672, cardFixture, cardTidy, 412});
Register pvLongNames(Scene{QStringLiteral("sale-preview-long-names"), [] { return previewScene(QStringLiteral("long-names")); }, 672, cardFixture, cardTidy, 412});

// A sheet over an empty page.
QWidget* sheetScene(sheets::ContentBuilder content, const QString& title, std::optional<QString> subtitle = std::nullopt) {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    // A sheet is opened from a widget inside the navigator, so an empty page is set as the first
    // one to carry it.
    auto* first = new QWidget;
    nav->setFirst(first);
    // The size is set before the sheet opens and has the 844 height of the sheet scenes.
    nav->resize(390, 844);
    sheets::SheetOpts o;
    o.title = title;
    o.subtitle = subtitle;
    sheets::openSheet(first, std::move(content), o);
    return nav;
}

// The reason and the link are read as Latin-1, which is enough for plain codes and addresses,
// while the name is read as UTF-8. None of the three may be a null pointer: pass "" for a missing
// link or name.
QWidget* notSent(const char* reason, const char* link, const char* name) {
    ReceiptNotSent r;
    r.reason = QString::fromLatin1(reason);
    r.customerId = 105;
    r.customerName = QString::fromUtf8(name);
    // An empty link leaves r.link untouched, so "no link" is not confused with a link that is
    // empty text.
    if (*link) r.link = QString::fromLatin1(link);
    // The builder holds a copy of r, so it does not depend on this function's local variable.
    return sheetScene([r](QWidget*) -> QWidget* { return new NotSentBody(r); }, i18n::t(QStringLiteral("receiptNotSentTitle")));
}

Register nsBotOff(Scene{QStringLiteral("receipt-not-sent-bot-off"), [] { return notSent("bot_off", "https://t.me/zelmora_bot", "Gulnora Yusupova"); }, 844, cardFixture, cardTidy});
Register nsTgFailed(Scene{QStringLiteral("receipt-not-sent-tg-failed"), [] { return notSent("tg_failed", "https://t.me/zelmora_bot?start=c105", "Sardor Aliyev"); }, 844, cardFixture, cardTidy});
Register nsLinked(Scene{QStringLiteral("receipt-not-sent-not-linked"), [] { return notSent("not_linked", "https://t.me/zelmora_bot?start=c108", "Feruza Nazarova"); }, 844, cardFixture, cardTidy});
// Same reason as the scene above but without a link, to show the sheet when there is none to
// offer.
Register nsNoLink(Scene{QStringLiteral("receipt-not-sent-no-link"), [] { return notSent("not_linked", "", "Dilshod Rahimov"); }, 844, cardFixture, cardTidy});
// Neither a name nor a link is given, though the customer id is still set.
Register nsNameless(Scene{QStringLiteral("receipt-not-sent-nameless"), [] { return notSent("tg_failed", "", ""); }, 844, cardFixture, cardTidy});

QWidget* returnForm(bool debt) {
    // The partly returned sale is used so that the form has a line with less left than was sold:
    // 2.5 kg less the 1 kg returned.
    SaleDetail d = sale(QStringLiteral("partial"));
    if (debt) {
        // The sale is changed through a copy of its map and then built again, so the rest of its
        // fields stay the same.
        Json m = d.map();
        m["payment_type"] = "mixed";
        // 50 000 + 52 600 keeps the total at 102 600. The debt entry is what makes the difference
        // here, as the payment_type was already "mixed".
        m["payments"] = Json::array({{{"method", "cash"}, {"amount", 50000}}, {{"method", "debt"}, {"amount", 52600}}});
        d = SaleDetail(JsonView(std::move(m)));
    }
    // The form is built inside the lambda from a captured copy of the sale, which outlives this
    // call.
    return sheetScene([d](QWidget*) -> QWidget* { return new ReturnForm(d); }, i18n::t(QStringLiteral("returnTitle")),
                      i18n::t(QStringLiteral("returnHint")));
}

// The unchanged sale, paid partly in cash and partly by card, with no debt in it.
Register rfCash(Scene{QStringLiteral("sale-return-form-cash"), [] { return returnForm(false); }, 844, cardFixture, cardTidy});
Register rfDebt(Scene{QStringLiteral("sale-return-form-debt"), [] { return returnForm(true); }, 844, cardFixture, cardTidy});

} // namespace
