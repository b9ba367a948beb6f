// The shop's own settings pages: shop information for a food shop and for a
// jewellery branch (narrow and desk), with a short card and a refused save;
// the language tiles; the daily report linked, not linked with the bot's
// button, off, for a branch and before its preview; the referral page with
// its code, loading, failed and offline.
#include "gallery.h"

#include "core/api_error.h"
#include "core/session.h"
#include "screens/profile/shop_pages.h"
#include "ui/inputs/fields.h"

#include <QLineEdit>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

using gallery::Register;
using gallery::Scene;

// The base record for this file's scenes. goldBranch() and the report scenes copy it and change
// single keys, so a key added here turns up in them too.
Json foodShop() {
    return {{"id", 1},
            {"name", "Baraka do'koni"},
            {"phone", "+998901234567"},
            {"shop_type", "oziq"},
            {"owner_name", "Akmal Karimov"},
            {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"},
            {"language", "uz"},
            {"card_number", "8600123456789012"},
            {"report_enabled", 1},
            {"report_hour", 21}};
}

// Only the name, type, owner, gold prices and group differ from the food shop. The phone, address,
// card and report settings carry over, which is why the branch report scene still has its report
// enabled at hour 21.
Json goldBranch() {
    Json s = foodShop();
    s["name"] = "Zargar Nilufar · Toqi Zargaron";
    s["shop_type"] = "oltin";
    s["owner_name"] = "Nilufar Saidova";
    // The prices are JSON text inside a string, not a nested object; the raw literal spares
    // escaping the quotes.
    s["gold_prices"] = R"({"585":780000,"750":1010000,"583":760000,"999":1320000})";
    s["group"] = {{"is_branch", true}, {"root_name", "Zargar Nilufar"}};
    return s;
}

// The reset comes first so that no key of the previous scene's shop, such as gold_prices or group,
// can linger under the new one.
void signedIn(Json shop) {
    Session::reset();
    Session::updateShop(shop);
}

void done() { Session::reset(); }

// Has Qt paint the palette's background behind the view, and hands it back as a plain QWidget so
// that the scene lambdas share one return type.
template <class T>
QWidget* filled(T* w) {
    w->setAutoFillBackground(true);
    return w;
}

// A short card typed and a save the service refused.
QWidget* shopWithErrors() {
    auto* v = new ShopView;
    // The error is written straight into the state, so it takes the rebuild to bring it onto the
    // page. The card is typed only after that, into the boxes the rebuilt page holds.
    v->state()->error = QStringLiteral("Xatolik: Nom juda uzun (60 belgidan oshmasin)");
    v->rebuild();
    // Looks the boxes up by object name and fills each one found. The text has 6 digits against
    // the 16 of the shop's stored card. If the object name changes, the loop finds nothing and the
    // scene loses its card error without any failure.
    for (auto* box : v->findChildren<InputBox*>(QStringLiteral("shopCard"))) box->edit()->setText(QStringLiteral("8600 12"));
    return filled(v);
}

// The text is the same in every report scene; only the linked flag and the bot's name vary. Its
// figures agree: 1 600 000 in cash + 850 000 by card = the 2 450 000 of sales.
report_rules::Preview preview(bool linked, const char* bot) {
    return {QStringLiteral("📊 Baraka do'koni — bugungi hisobot\nSavdo: 2 450 000 so'm (38 ta chek)\nFoyda: 412 000 so'm\n"
                           "Naqd: 1 600 000 · Karta: 850 000\nQarzga berildi: 45 000 so'm\nKam qolgan: Shakar (3 kg), Sut 1 l (4 dona)"),
            linked, QString::fromUtf8(bot)};
}

// With a preview the state is filled at once. With nullopt it is only told that a load has
// started, which leaves the page waiting for a preview.
QWidget* report(std::optional<report_rules::Preview> pv) {
    auto* v = new ReportSettingsView;
    if (pv) v->state()->preload(pv);
    else v->state()->markLoadStarted();
    return filled(v);
}

// Never suspends, and a QCoro task starts running when it is called, so the answer is ready by the
// time the view awaits it.
QCoro::Task<Json> referralAnswer() {
    co_return Json{{"code", "ZM4801"},
                   {"link", "https://zelmora.uz/r/ZM4801"},
                   {"reward_text", "Har bir ulangan do'kon uchun sizga 1 oy bepul"},
                   {"invited_count", 3}};
}

// The hour's sleep keeps the task pending for as long as a picture could need, so the view stays
// in its loading state.
QCoro::Task<Json> referralNever() {
    co_await QCoro::sleepFor(1h);
    co_return Json::object();
}

// The exception is stored in the task and thrown again where the view awaits it, as with a real
// failed request. Offline sets only the flag; otherwise the error carries status 500.
QCoro::Task<Json> referralFails(bool offline) {
    ApiError::Opts o;
    o.offline = offline;
    if (!offline) o.status = 500;
    throw ApiError(offline ? QStringLiteral("Internet aloqasi yo'q") : QStringLiteral("Server vaqtincha javob bermayapti"), o);
    // Never reached, but it makes the function a coroutine. Without it the throw would leave
    // through the plain call instead of through the awaited task.
    co_return Json::object();
}

// The setup is a lambda so that the shop is signed in when the scene is prepared and not while the
// scenes are being registered.
Register shopFood(Scene{QStringLiteral("shop-info"), [] { return filled(new ShopView); }, 1100, [] { signedIn(foodShop()); }, done});
Register shopGold(Scene{QStringLiteral("shop-info-gold-branch"), [] { return filled(new ShopView); }, 1500, [] { signedIn(goldBranch()); }, done});
Register shopErrors(Scene{QStringLiteral("shop-info-errors"), shopWithErrors, 1200, [] { signedIn(foodShop()); }, done, 390});
Register language(Scene{QStringLiteral("shop-language"), [] { return filled(new LanguageView); }, 420, [] { signedIn(foodShop()); }, done, 390});
Register reportLinked(Scene{QStringLiteral("shop-report"), [] { return report(preview(true, "zelmora_bot")); }, 900,
                            [] { signedIn(foodShop()); }, done, 390});
Register reportUnlinked(Scene{QStringLiteral("shop-report-unlinked"), [] { return report(preview(false, "zelmora_bot")); }, 1000,
                              [] {
                                  Json s = foodShop();
                                  // An enabled report with no hour in the shop's record, so the
                                  // page has to choose what to show for it by itself.
                                  s.erase("report_hour");
                                  signedIn(s);
                              },
                              done, 390});
Register reportOff(Scene{QStringLiteral("shop-report-off"), [] { return report(preview(false, "")); }, 900,
                         [] {
                             Json s = foodShop();
                             s["report_enabled"] = 0;
                             signedIn(s);
                         },
                         done, 390});
// The preview is the linked one of "shop-report"; what differs is the shop, whose group marks it
// as a branch.
Register reportBranch(Scene{QStringLiteral("shop-report-branch"), [] { return report(preview(true, "zelmora_bot")); }, 800,
                            [] { signedIn(goldBranch()); }, done, 390});
Register reportLoading(Scene{QStringLiteral("shop-report-loading"), [] { return report(std::nullopt); }, 700,
                             [] { signedIn(foodShop()); }, done, 390});
Register referral(Scene{QStringLiteral("shop-referral"), [] { return filled(new ReferralView(referralAnswer)); }, 640,
                        [] { signedIn(foodShop()); }, done, 390});
Register referralLoading(Scene{QStringLiteral("shop-referral-loading"), [] { return filled(new ReferralView(referralNever)); }, 560,
                               [] { signedIn(foodShop()); }, done, 390});
// ReferralView takes a function without arguments, so a lambda fixes the flag. The flag is copied
// into the coroutine, so nothing refers back to the lambda.
Register referralError(Scene{QStringLiteral("shop-referral-error"), [] { return filled(new ReferralView([] { return referralFails(false); })); },
                             560, [] { signedIn(foodShop()); }, done, 390});
Register referralOffline(Scene{QStringLiteral("shop-referral-offline"), [] { return filled(new ReferralView([] { return referralFails(true); })); },
                               560, [] { signedIn(foodShop()); }, done, 390});

} // namespace
