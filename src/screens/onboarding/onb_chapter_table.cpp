// The guided tour's ten chapters: which element of which screen each step
// spotlights, its texts, what it opens and types, and the small actions and
// sample values around the steps.
#include "screens/onboarding/onb_chapters.h"

#include "core/clock.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "shell/quick_actions.h"
#include "shell/tour_keys.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include <algorithm>

namespace {

using Ctx = const TourCtx&;

// A session without a permission set is taken as the owner's; staff are those for whom the set has
// a value, even an empty one.
bool owner() { return !session::perms.has_value(); }
bool can(const char* key) { return Perms::can(QString::fromLatin1(key)); }
// Asks whether a navigation entry may be opened, where can() asks for a single permission.
// Chapters are mostly gated by nav(), steps by can().
bool nav(const char* key) { return perms::navAllowed(QString::fromLatin1(key)); }
// Looked up again on each call, so conditions and sample values built on it follow the shop type
// of the moment and not that of the time the table was built.
ShopProfile profile() { return shop_types::shopProfile(onb_chapters::_shopType()); }
// An unknown state counts as not on here, while _aiOn counts it as on. Until the state is known,
// both the "off" step and the "on" steps of the assistant's chapter therefore pass.
bool aiNotOn(Ctx c) { return c.aiOn != true; }
// An unknown limit counts as not 0.
bool limitNotZero(Ctx c) { return c.aiLimit != 0; }

// This is an empty predicate and not one that returns true, so it has to be tested before it is
// called, as ch() does with a step's own condition.
TourPred always() { return {}; }
// Wraps a condition that needs no context. It is evaluated whenever the step or chapter is asked,
// not while the table is built, so a later change of permissions is seen.
TourPred when(std::function<bool()> f) {
    return [f = std::move(f)](Ctx) { return f(); };
}
std::function<TourSide(Ctx)> side(TourSide s) {
    return [s](Ctx) { return s; };
}
// The text of a key, read when it is typed.
TourText keyText(const char* key) {
    return [k = QString::fromLatin1(key)](Ctx) { return i18n::t(k); };
}
// For sample input that is the same in every language, such as amounts and phone numbers.
TourText fixed(const char* text) {
    return [t = QString::fromLatin1(text)](Ctx) { return t; };
}
// Gives back one of two text keys, not the translated text as keyText does. It therefore suits a
// step's body; the condition is checked at the time of reading.
TourText pick(std::function<bool()> cond, const char* yes, const char* no) {
    return [cond = std::move(cond), y = QString::fromLatin1(yes), n = QString::fromLatin1(no)](Ctx) {
        return cond() ? y : n;
    };
}
TourAction act(std::function<void()> f) {
    return [f = std::move(f)](Ctx) { f(); };
}

// Fills in what every step needs and leaves the other fields at their defaults; the chapter
// functions set visible, side, demos and the actions afterwards. Several targets are alternatives:
// a step stays in the run if the layout has any one of them.
TourStep st(const char* id, QStringList targets, const char* title, TourText body) {
    return TourStep{.id = QString::fromLatin1(id),
                    .targets = std::move(targets),
                    .title = QString::fromLatin1(title),
                    .body = std::move(body)};
}

// Each of these four helpers sets a single field of the route and leaves the rest at their
// defaults.
TourRoute tabRoute(AppTab t) { return TourRoute{.tab = t}; }
TourRoute viewRoute(const char* v) { return TourRoute{.view = QString::fromLatin1(v)}; }
TourRoute subRoute(SubScreen s) { return TourRoute{.sub = s}; }
TourRoute profileRoute(const char* key) { return TourRoute{.profile = QString::fromLatin1(key)}; }

// Puts a chapter together and wraps the visible condition of each step. Conditions must be set on
// the steps before they are passed in, since assigning visible afterwards would throw the layout
// test away.
TourChapter ch(const char* id, const char* glyph, TourKey title, TourKey intro, TourPred available,
               std::function<TourRoute(Ctx)> route, QList<TourStep> steps, TourAction onEnd = {}) {
    TourChapter c;
    c.id = QString::fromLatin1(id);
    c.glyph = QString::fromLatin1(glyph);
    c.titleKey = std::move(title);
    c.introKey = std::move(intro);
    c.available = std::move(available);
    c.route = std::move(route);
    // A step whose elements this window's layout never shows is no part of the
    // run, rather than a card held off for its whole wait and then skipped.
    for (TourStep& x : steps)
        x.visible = [base = std::move(x.visible), targets = x.targets](Ctx c) {
            // The step's own condition comes first, and the layout is asked only if it holds. A
            // step without a condition depends on the layout alone.
            return (!base || base(c)) && onb_chapters::_laidOut(c, targets);
        };
    // The steps are moved only now, as the loop above has just changed them in place.
    c.steps = std::move(steps);
    c.onEnd = std::move(onEnd);
    return c;
}

TourChapter homeChapter() {
    QList<TourStep> s;
    TourStep role = st("home-role", {"home-role"}, "tcHomeRoleTitle", "tcHomeRoleBody");
    // The card about the role is for staff only; an owner never gets it.
    role.visible = when([] { return !owner(); });
    role.side = side(TourSide::Bottom);
    s << role;
    TourStep hero = st("home-hero", {"hero"}, "tourHeroTitle",
                       pick([] { return can("reports"); }, "tcHomeHeroBody", "tcHomeHeroBodyStaff"));
    // The body set above differs for staff without the reports permission, but the step itself
    // stays for everyone.
    hero.side = side(TourSide::Bottom);
    s << hero;
    TourStep goal = st("home-goal", {"home-goal"}, "tcHomeGoalTitle", "tcHomeGoalBody");
    goal.visible = when([] { return can("settings"); });
    s << goal;
    TourStep stats = st("home-stats", {"home-stats"}, "tcHomeStatsTitle", "tcHomeStatsBody");
    stats.visible = when([] { return can("debts"); });
    s << stats;
    s << st("home-tiles", {"home-tiles"}, "tcHomeTilesTitle", pick(owner, "tcHomeTilesBody", "tcHomeTilesBodyStaff"));
    TourStep quick = st("home-quick", {"quick-sheet", "quick-fab"}, "tcHomeQuickTitle", "tcHomeQuickBody");
    // The card stands to the left of the target on the desk layout and above it otherwise.
    quick.side = [](Ctx c) { return c.desk ? TourSide::Left : TourSide::Top; };
    // The sheet is opened for this step alone and closed when the step is left, so it does not
    // cover the targets of the steps that follow.
    quick.onEnter = act(onb_chapters::_openQuick);
    quick.onExit = act(onb_chapters::_closeQuick);
    s << quick;
    TourStep empty = st("home-empty", {"home-empty"}, "tcHomeEmptyTitle",
                        pick([] { return can("debts"); }, "tcHomeEmptyBody", "tcHomeEmptyBodyNoDebts"));
    // The element may not be on the screen at all, so the tour waits at most 900 ms for it before
    // passing the step over.
    empty.waitMs = 900;
    s << empty;
    TourStep dock = st("home-dock", {"dock"}, "tcHomeDockTitle", "tcHomeDockBody");
    // The desk layout has no dock step; menuChapter makes the same split for its launcher and side
    // menu.
    dock.visible = [](Ctx c) { return !c.desk; };
    dock.side = side(TourSide::Top);
    s << dock;
    // The quick sheet is closed once more at the chapter's end, in case it is still open by then.
    return ch("home", "house", "tcHomeTitle", "tcHomeIntro", always(), [](Ctx) { return tabRoute(AppTab::Home); }, s,
              act(onb_chapters::_closeQuick));
}

TourChapter saleChapter() {
    QList<TourStep> s;
    TourStep modes = st("sale-modes", {"kassa-modes"}, "tcSaleModesTitle",
                        pick([] { return can("intake"); }, "tcSaleModesBody", "tcSaleModesBodyNoIntake"));
    modes.side = side(TourSide::Bottom);
    s << modes;
    s << st("sale-search", {"kassa-search"}, "tcSaleSearchTitle", "tcSaleSearchBody");
    s << st("sale-scan", {"kassa-scan"}, "tcSaleScanTitle", "tcSaleScanBody");
    s << st("sale-carts", {"kassa-carts"}, "tcSaleCartsTitle", "tcSaleCartsBody");
    // The illustrated steps point at the empty cart, or at the search row once the cart holds goods.
    const QStringList cart = {"kassa-empty", "kassa-search"};
    // The mock illustrates a cart with goods, so the step needs no real sale. The payment, debt
    // and finish steps use the same targets with other mocks.
    TourStep c = st("sale-cart", cart, "tcSaleCartTitle", "tcSaleCartBody");
    c.mock = TourMock::Cart;
    s << c;
    TourStep pay = st("sale-pay", cart, "tcSalePayTitle",
                      pick([] { return can("pos_debt"); }, "tcSalePayBody", "tcSalePayBodyNoDebt"));
    pay.mock = TourMock::Payment;
    s << pay;
    TourStep debt = st("sale-debt", cart, "tcSaleDebtTitle", "tcSaleDebtBody");
    // This uses the same permission as the choice of the payment text above, so a user without it
    // neither reads about debt sales nor gets the step on them. Keep the two in line.
    debt.visible = when([] { return can("pos_debt"); });
    debt.mock = TourMock::DebtSale;
    s << debt;
    TourStep fin = st("sale-finish", cart, "tcSaleFinishTitle", "tcSaleFinishBody");
    fin.mock = TourMock::Finish;
    s << fin;
    // The second target stands in where the layout does not show the first, and the history step
    // below falls back on it as well.
    s << st("sale-shift", {"kassa-shift", "kassa-more"}, "tcSaleShiftTitle", "tcSaleShiftBody");
    TourStep hist = st("sale-history", {"kassa-mode-history", "kassa-more"}, "tcSaleHistoryTitle", "tcSaleHistoryBody");
    hist.side = side(TourSide::Bottom);
    s << hist;
    return ch("sale", "cart", "tcSaleTitle", "tcSaleIntro", when([] { return nav("tabKassa"); }),
              [](Ctx) { return viewRoute("sale"); }, s);
}

TourChapter intakeChapter() {
    QList<TourStep> s;
    TourStep tab = st("intake-tab", {"kassa-mode-intake"}, "tcIntakeTabTitle", "tcIntakeTabBody");
    tab.side = side(TourSide::Bottom);
    s << tab;
    TourStep name = st("intake-name", {"intake-name"}, "tcIntakeNameTitle", "tcIntakeNameBody");
    // A demo pairs the id of a field with a function giving the text to type. The function runs
    // when the text is needed, so the name follows the current shop type and language.
    name.demos = {{"intake-name", [](Ctx) { return onb_chapters::tourSampleName(); }}};
    s << name;
    s << st("intake-ai", {"intake-name-ai"}, "tcIntakeAiTitle", "tcIntakeAiBody");
    s << st("intake-barcode", {"intake-barcode"}, "tcIntakeBarcodeTitle", "tcIntakeBarcodeBody");
    s << st("intake-photo", {"intake-photo"}, "tcIntakePhotoTitle", "tcIntakePhotoBody");
    TourStep cat = st("intake-category", {"intake-category"}, "tcIntakeCatTitle", "tcIntakeCatBody");
    cat.demos = {{"intake-category", [](Ctx) { return onb_chapters::_sampleCat(); }}};
    s << cat;
    TourStep imei = st("intake-imei", {"intake-imei"}, "tcIntakeImeiTitle", "tcIntakeImeiBody");
    // From here on some steps depend on the shop's profile: a shop whose goods have no such field
    // gets neither the step nor its sample text.
    imei.visible = when([] { return profile().hasImei; });
    imei.demos = {{"intake-imei", fixed("352099001761481")}};
    s << imei;
    TourStep size = st("intake-size", {"intake-size"}, "tcIntakeSizeTitle", "tcIntakeSizeBody");
    size.visible = when([] { return profile().hasSizes; });
    size.demos = {{"intake-size", fixed("M")}};
    s << size;
    TourStep gold = st("intake-gold", {"intake-gold"}, "tcIntakeGoldTitle", "tcIntakeGoldBody");
    // Tests the type itself and not a flag of the profile. A missing or unknown type is read as
    // "oziq", so the step is hidden then.
    gold.visible = when([] { return onb_chapters::_shopType() == QLatin1String("oltin"); });
    s << gold;
    TourStep unit = st("intake-unit", {"intake-unit"}, "tcIntakeUnitTitle", "tcIntakeUnitBody");
    // With a single unit there is nothing to choose, so the step appears from two units on.
    unit.visible = when([] { return profile().units.size() > 1; });
    s << unit;
    TourStep qty = st("intake-qty", {"intake-qty"}, "tcIntakeQtyTitle", "tcIntakeQtyBody");
    // Shops that sell single pieces get an empty text in place of a sample quantity; the others
    // get the one from their row in _smp().
    qty.demos = {{"intake-qty", [](Ctx) { return profile().singlePiece ? QString() : onb_chapters::_smp().qty; }}};
    s << qty;
    TourStep expiry = st("intake-expiry", {"intake-expiry"}, "tcIntakeExpiryTitle", "tcIntakeExpiryBody");
    expiry.visible = when([] { return profile().hasExpiry; });
    expiry.demos = {{"intake-expiry", [](Ctx) { return onb_chapters::_nextYearEnd(); }}};
    s << expiry;
    TourStep cost = st("intake-cost", {"intake-cost"}, "tcIntakeCostTitle", "tcIntakeCostBody");
    cost.demos = {{"intake-cost", [](Ctx) { return onb_chapters::_smp().cost; }}};
    s << cost;
    TourStep sell = st("intake-sell", {"intake-sell"}, "tcIntakeSellTitle", "tcIntakeSellBody");
    sell.demos = {{"intake-sell", [](Ctx) { return onb_chapters::_smp().sell; }}};
    s << sell;
    s << st("intake-summary", {"intake-summary"}, "tcIntakeSumTitle", "tcIntakeSumBody");
    TourStep save = st("intake-save", {"intake-save"}, "tcIntakeSaveTitle", "tcIntakeSaveBody");
    save.side = side(TourSide::Top);
    s << save;
    // Intake lives inside the sales screen, so both the entry to that screen and the intake
    // permission are needed.
    return ch("intake", "boxes", "tcIntakeTitle", "tcIntakeIntro", when([] { return nav("tabKassa") && can("intake"); }),
              [](Ctx) { return viewRoute("intake"); }, s);
}

TourChapter debtChapter() {
    // Makes an action that switches the debt form to the given mode. Every step of the chapter
    // sets its own mode on entry, so its target is there whether the user comes from the step
    // before or the one after.
    auto mode = [](const char* m) { return act([k = QString::fromLatin1(m)] { onb_chapters::_ensureDebtMode(k); }); };
    QList<TourStep> s;
    TourStep m = st("debt-mode", {"debt-mode"}, "tcDebtModeTitle", "tcDebtModeBody");
    m.side = side(TourSide::Bottom);
    m.onEnter = mode("voice");
    s << m;
    TourStep mic = st("debt-mic", {"debt-mic"}, "tcDebtMicTitle", "tcDebtMicBody");
    mic.onEnter = mode("voice");
    s << mic;
    TourStep voice = st("debt-voice", {"debt-voice-text"}, "tcDebtVoiceTitle", "tcDebtVoiceBody");
    voice.onEnter = mode("voice");
    voice.demos = {{"debt-voice-text", keyText("tdVoiceDebt")}};
    s << voice;
    // One row of the table of manual steps. The target serves twice, as the element to spotlight
    // and as the field that receives the demo text.
    struct Field {
        const char* id;
        const char* target;
        const char* title;
        const char* body;
        TourText demo;
    };
    const QList<Field> manual = {
        {"debt-amount", "debt-amount", "tcDebtAmountTitle", "tcDebtAmountBody", fixed("120000")},
        {"debt-name", "debt-name", "tcDebtNameTitle", "tcDebtNameBody", keyText("tdCustomer")},
        {"debt-phone", "debt-phone", "tcDebtPhoneTitle", "tcDebtPhoneBody", fixed("9012345")},
        {"debt-due", "debt-due", "tcDebtDueTitle", "tcDebtDueBody", [](Ctx) { return onb_chapters::_inDays(); }},
        {"debt-note", "debt-note", "tcDebtNoteTitle", "tcDebtNoteBody", keyText("tdDebtNote")},
        {"debt-save", "debt-save", "tcDebtSaveTitle", "tcDebtSaveBody", {}},
    };
    for (const Field& f : manual) {
        TourStep x = st(f.id, {QString::fromLatin1(f.target)}, f.title, f.body);
        x.onEnter = mode("manual");
        // The save row has an empty demo, whose fn is unset, so that step types nothing.
        if (f.demo.fn) x.demos = {{QString::fromLatin1(f.target), f.demo}};
        s << x;
    }
    return ch("debt", "note", "tcDebtTitle", "tcDebtIntro", when([] { return nav("tabAdd"); }),
              [](Ctx) { return TourRoute{.addDebt = true}; }, s, act([] {
                  // The sample sentence is removed first, then the form is put into manual mode,
                  // whichever step the tour ended on. Clearing does nothing if the voice field
                  // cannot be found.
                  onb_chapters::_clear(QStringLiteral("debt-voice-text"));
                  onb_chapters::_ensureDebtMode(QStringLiteral("manual"));
              }));
}

// The steps move between the plain list and the open form. Each one brings about the state it
// needs through close or open, and both leave things alone when that state is already there.
TourChapter customersChapter() {
    const TourPred mayAdd = when([] { return can("customer_add"); });
    const TourAction close = act(onb_chapters::_closeCustomerForm);
    const TourAction open = act(onb_chapters::_openCustomerForm);
    QList<TourStep> s;
    TourStep search = st("cust-search", {"customers-search"}, "tcCustSearchTitle", "tcCustSearchBody");
    search.side = side(TourSide::Bottom);
    s << search;
    TourStep add = st("cust-add", {"customers-add"}, "tcCustAddTitle", "tcCustAddBody");
    add.visible = mayAdd;
    // Coming back from the form step, the form has to be closed again so that the add button is
    // what the user sees.
    add.onEnter = close;
    s << add;
    TourStep form = st("cust-form", {"customers-add-form"}, "tcCustFormTitle", "tcCustFormBody");
    form.visible = mayAdd;
    form.onEnter = open;
    form.demos = {{"customers-add-name", keyText("tdCustomer")}, {"customers-add-phone", fixed("9012345")}};
    s << form;
    TourStep save = st("cust-save", {"customers-add-save"}, "tcCustSaveTitle", "tcCustSaveBody");
    save.visible = mayAdd;
    // The form is normally still open from the step before; open then finds it and does not tap
    // the add button again.
    save.onEnter = open;
    s << save;
    // The card points at the empty list's notice or, in a shop that has customers, at a list
    // entry.
    TourStep card = st("cust-card", {"customers-empty", "customers-list-item"}, "tcCustCardTitle", "tcCustCardBody");
    card.mock = TourMock::Customer;
    card.onEnter = close;
    s << card;
    // The same close action runs at the end of the chapter, so the sample name and phone do not
    // stay behind in the form.
    return ch("customers", "people", "tcCustTitle", "tcCustIntro", when([] { return nav("tabCustomers"); }),
              [](Ctx) { return tabRoute(AppTab::Customers); }, s, close);
}

TourChapter inventoryChapter() {
    QList<TourStep> s;
    s << st("inv-summary", {"inv-summary"}, "tcInvSumTitle", "tcInvSumBody");
    s << st("inv-values", {"inv-values"}, "tcInvValuesTitle", "tcInvValuesBody");
    TourStep search = st("inv-search", {"inv-search"}, "tcInvSearchTitle", "tcInvSearchBody");
    search.demos = {{"inv-search", [](Ctx) { return onb_chapters::tourSampleName(); }}};
    // Takes the sample name out of the search field again, so that the steps after it do not show
    // a list filtered by it.
    search.onExit = act([] { onb_chapters::_clear(QStringLiteral("inv-search")); });
    s << search;
    s << st("inv-scan", {"inv-scan"}, "tcInvScanTitle", "tcInvScanBody");
    s << st("inv-filters", {"inv-filters"}, "tcInvFiltersTitle", [](Ctx) {
        const ShopProfile p = profile();
        // The order of the tests matters: a single-piece shop gets the plain text even if its
        // goods expire, and expiry is looked at only for the others.
        return QString::fromLatin1(p.singlePiece ? "tcInvFiltersBodyPlain"
                                   : p.hasExpiry ? "tcInvFiltersBody"
                                                 : "tcInvFiltersBodyLow");
    });
    s << st("inv-list", {"inv-empty", "inv-list-item"}, "tcInvListTitle", "tcInvListBody");
    TourStep count = st("inv-count", {"inv-stocktake"}, "tcInvCountTitle", "tcInvCountBody");
    count.side = side(TourSide::Bottom);
    s << count;
    return ch("inventory", "boxes", "tcInvTitle", "tcInvIntro", when([] { return nav("navInventory"); }),
              [](Ctx) { return tabRoute(AppTab::Stock); }, s);
}

TourChapter reportsChapter() {
    const TourPred reports = when([] { return nav("navReports"); });
    const TourPred expenses = when([] { return nav("navExpenses"); });
    QList<TourStep> s;
    TourStep period = st("rep-period", {"reports-period"}, "tcRepPeriodTitle", "tcRepPeriodBody");
    period.side = side(TourSide::Bottom);
    s << period;
    s << st("rep-summary", {"reports-summary"}, "tcRepSumTitle", "tcRepSumBody");
    s << st("rep-net", {"reports-net"}, "tcRepNetTitle", "tcRepNetBody");
    s << st("rep-pay", {"reports-payments"}, "tcRepPayTitle", "tcRepPayBody");
    TourStep empty = st("rep-empty", {"reports-empty"}, "tcRepEmptyTitle", "tcRepEmptyBody");
    empty.waitMs = 1500;
    s << empty;
    // Sets the condition on all steps collected so far, which are the report steps. It must stay
    // above the expense steps, because those depend on another permission.
    for (TourStep& x : s) x.visible = reports;
    // The expense steps carry their own route, since the chapter opens on the reports when the
    // user may see them.
    const TourRoute exp = subRoute(SubScreen::Expenses);
    const TourAction open = act(onb_chapters::_openExpenseSheet);
    TourStep add = st("exp-add", {"expenses-add"}, "tcExpAddTitle", "tcExpAddBody");
    // The add button is shown with the sheet closed, while the three steps after it need the sheet
    // open.
    add.onEnter = act(onb_chapters::_closeExpenseSheet);
    TourStep amount = st("exp-amount", {"expenses-amount"}, "tcExpAmountTitle", "tcExpAmountBody");
    amount.onEnter = open;
    amount.demos = {{"expenses-amount", fixed("350000")}};
    TourStep cats = st("exp-cats", {"expenses-cats"}, "tcExpCatsTitle", "tcExpCatsBody");
    cats.onEnter = open;
    TourStep save = st("exp-save", {"expenses-save"}, "tcExpSaveTitle", "tcExpSaveBody");
    save.onEnter = open;
    // The loop goes over the addresses of the local steps and copies each into the list only after
    // its condition and route are set.
    for (TourStep* x : {&add, &amount, &cats, &save}) {
        x->visible = expenses;
        x->route = exp;
        s << *x;
    }
    // The chapter is offered if either screen is allowed, and title, intro and route follow the
    // reports permission. A user with navExpenses but without navReports gets the expense title,
    // starts on the expenses and sees only the four exp- steps.
    return ch("reports", "chart", [] { return nav("navReports") ? "tcRepTitle" : "tcExpAddTitle"; },
              [] { return nav("navReports") ? "tcRepIntro" : "tcExpIntro"; },
              when([] { return nav("navReports") || nav("navExpenses"); }),
              [](Ctx) { return subRoute(nav("navReports") ? SubScreen::Reports : SubScreen::Expenses); }, s,
              act(onb_chapters::_closeExpenseSheet));
}

TourChapter aiChapter() {
    QList<TourStep> s;
    TourStep off = st("ai-off", {"ai-off"}, "tcAiTitle", "tcAiOffBody");
    off.visible = aiNotOn;
    // While the assistant's state is unknown this step passes along with the others. Without a
    // wait, a missing "off" notice does not hold up the chapter.
    off.waitMs = 0;
    s << off;
    QList<TourStep> on;
    on << st("ai-intro", {"ai-intro", "ai-bar"}, "tcAiIntroTitle", "tcAiIntroBody");
    TourStep q = st("ai-question", {"ai-bar"}, "tcAiQTitle", "tcAiQBody");
    q.side = side(TourSide::Top);
    q.demos = {{"ai-bar", keyText("tdAiQuestion")}};
    on << q;
    TourStep a = st("ai-answer", {"ai-intro", "ai-bar"}, "tcAiATitle", "tcAiABody");
    a.mock = TourMock::Ai;
    on << a;
    // A limit of exactly 0 selects the "Free" text; an unknown limit is not 0 and gets the other
    // one.
    TourStep send = st("ai-send", {"ai-send"}, "tcAiSendTitle",
                       [](Ctx c) { return QString::fromLatin1(c.aiLimit == 0 ? "tcAiSendBodyFree" : "tcAiSendBody"); });
    send.side = side(TourSide::Top);
    on << send;
    on << st("ai-sugg", {"ai-sugg"}, "tcAiSuggTitle", "tcAiSuggBody");
    TourStep photo = st("ai-photo", {"ai-photo"}, "tcAiPhotoTitle", "tcAiPhotoBody");
    photo.side = side(TourSide::Top);
    TourStep quota = st("ai-quota", {"ai-quota"}, "tcAiQuotaTitle", "tcAiQuotaBody");
    quota.side = side(TourSide::Top);
    quota.waitMs = 2500;
    TourStep chats = st("ai-chats", {"ai-chats"}, "tcAiChatsTitle", "tcAiChatsBody");
    chats.side = side(TourSide::Bottom);
    // One condition covers the whole list. The photo and quota steps stay outside it because each
    // adds a test of its own.
    for (TourStep& x : on) x.visible = onb_chapters::_aiOn;
    photo.visible = [](Ctx c) { return onb_chapters::_aiOn(c) && can("ai_actions"); };
    // The quota step is dropped only for a limit known to be 0; with an unknown limit it is kept.
    quota.visible = [](Ctx c) { return onb_chapters::_aiOn(c) && limitNotZero(c); };
    chats.visible = onb_chapters::_aiOn;
    // The "off" step was added first, so it precedes all of these. When the state is known, only
    // one of the two groups remains.
    s << on << photo << quota << chats;
    return ch("ai", "sparkle", "tcAiTitle", "tcAiIntro", when([] { return nav("navAi"); }),
              [](Ctx) { return subRoute(SubScreen::Ai); }, s);
}

// Follows the pattern of the customers chapter: steps on the list close the form on entry, steps
// inside it open it.
TourChapter staffChapter() {
    const TourAction close = act(onb_chapters::_closeStaffForm);
    const TourAction open = act(onb_chapters::_openStaffForm);
    QList<TourStep> s;
    TourStep list = st("staff-list", {"employees-empty", "employees-list"}, "tcStaffListTitle", "tcStaffListBody");
    list.onEnter = close;
    s << list;
    TourStep add = st("staff-add", {"employees-add"}, "tcStaffAddTitle", "tcStaffAddBody");
    add.onEnter = close;
    s << add;
    TourStep form = st("staff-form", {"employees-form"}, "tcStaffFormTitle", "tcStaffFormBody");
    form.onEnter = open;
    // The PIN typed here comes from a shared constant, so that other code can refer to the same
    // value. Closing the form clears both fields.
    form.demos = {{"employees-name", keyText("tdEmployee")}, {"employees-pin", fixed(onb_chapters::kDemoPin)}};
    s << form;
    TourStep perms = st("staff-perms", {"employees-presets"}, "tcStaffPermsTitle", "tcStaffPermsBody");
    perms.onEnter = open;
    s << perms;
    TourStep save = st("staff-save", {"employees-save"}, "tcStaffSaveTitle", "tcStaffSaveBody");
    save.onEnter = open;
    s << save;
    // This goes by the owner test and not by a permission, so no staff member gets the chapter,
    // whatever their permissions.
    return ch("staff", "employee", "tcStaffTitle", "tcStaffIntro", when(owner),
              [](Ctx) { return profileRoute("employees"); }, s, close);
}

TourChapter menuChapter() {
    // The chapter opens on the menu, and the steps that concern the profile each carry this route
    // to move there.
    const TourRoute hub = profileRoute("main");
    QList<TourStep> s;
    TourStep launcher = st("menu-launcher", {"launcher-grid"}, "tourMenuTitle",
                           pick(owner, "tcMenuLauncherBody", "tcMenuLauncherBodyStaff"));
    // The launcher and handle steps are for the layout without the desk, the side menu step for
    // the desk, so a user gets one set or the other.
    launcher.visible = [](Ctx c) { return !c.desk; };
    launcher.side = side(TourSide::Top);
    s << launcher;
    TourStep handle = st("menu-handle", {"dock-menu"}, "tcMenuHandleTitle", "!menuHandle");
    handle.visible = [](Ctx c) { return !c.desk; };
    handle.side = side(TourSide::Top);
    s << handle;
    TourStep rail = st("menu-side", {"menu-side"}, "tourMenuTitle", "tcMenuSideBody");
    rail.visible = [](Ctx c) { return c.desk; };
    rail.side = side(TourSide::Right);
    s << rail;
    TourStep shop = st("prof-shop", {"profile-shop-card"}, "tcProfShopTitle", "tcProfShopBody");
    shop.visible = when([] { return can("settings"); });
    shop.route = hub;
    shop.side = side(TourSide::Bottom);
    s << shop;
    TourStep lang = st("prof-lang", {"profile-language"}, "tcProfLangTitle", "tcProfLangBody");
    lang.route = hub;
    s << lang;
    TourStep printers = st("prof-printers", {"profile-printers"}, "tcProfPrintTitle", "tcProfPrintBody");
    printers.visible = when([] { return can("settings"); });
    printers.route = hub;
    s << printers;
    TourStep learn = st("prof-learn", {"profile-learn"}, "tcProfLearnTitle", "tcProfLearnBody");
    // Whether the tour can be replayed comes from the context, so the step appears only when there
    // is an entry to point at.
    learn.visible = [](Ctx c) { return c.learnAvailable; };
    learn.route = hub;
    s << learn;
    // On the desk layout the side menu is explained over the home tab; otherwise the menu tab
    // itself is opened.
    return ch("menu", "gear", "tcMenuTitle", "tcMenuIntro", always(),
              [](Ctx c) { return tabRoute(c.desk ? AppTab::Home : AppTab::Menu); }, s);
}

} // namespace

namespace onb_chapters {

// Builds all chapters anew on each call, in the order given here. No chapter is left out by
// permission at this point; that is for each chapter's available to decide.
QList<TourChapter> builtInChapters() {
    return {homeChapter(),      saleChapter(), intakeChapter(), debtChapter(),  customersChapter(),
            inventoryChapter(), reportsChapter(), aiChapter(),  staffChapter(), menuChapter()};
}

// Only a definite "off" gives false, so an unknown state counts as on, unlike in aiNotOn.
bool _aiOn(const TourCtx& ctx) { return ctx.aiOn != false; }

// Tells whether the current window can show at least one of the targets. Without a known width or
// without a rule it answers yes, so steps are hidden only on definite grounds.
bool _laidOut(const TourCtx& ctx, const QStringList& targets) {
    const auto& rule = shell_screens::makers().tourTargetLaidOut;
    if (!ctx.bodyWidth || !rule) return true;
    // A target the rule has no answer for counts as laid out. For "kassa-shift" and "kassa-more",
    // a no for the first and a yes for the second keep the step. An empty target list gives false
    // here.
    return std::any_of(targets.begin(), targets.end(),
                       [&](const QString& id) { return rule(id, *ctx.bodyWidth).value_or(true); });
}

// A missing type and one not in the known list both become "oziq", so the callers below always
// have a usable type.
QString _shopType() {
    const QString t = session::shopType.value_or(QString());
    return shop_types::shopTypes().contains(t) ? t : QStringLiteral("oziq");
}

Sample _smp() {
    // The values are text because they are typed into the fields as they stand. The table is built
    // once, on first use; "telefon" and "oltin" have no quantity.
    static const QMap<QString, Sample> rows = {
        {"oziq", {"12", "9000", "11000"}},          {"parfumeriya", {"6", "38000", "49000"}},
        {"xoztovar", {"12", "14000", "18000"}},     {"telefon", {"", "2300000", "2650000"}},
        {"oltin", {"", "2800000", "3300000"}},      {"kiyim", {"10", "60000", "95000"}},
        {"qurilish", {"20", "52000", "58000"}},     {"dorixona", {"20", "4500", "6000"}},
        {"boshqa", {"50", "2500", "3500"}},
    };
    // A known shop type without a row here still gets a sample, that of "oziq". A newly added type
    // therefore works, but with those prices until it has its own row.
    return rows.value(_shopType(), rows.value(QStringLiteral("oziq")));
}

QString tourSampleName() {
    const QString key = QStringLiteral("tdName_") + _shopType();
    const QString text = i18n::t(key);
    // A lookup that hands back the key itself means there is no such text, and the name for "oziq"
    // is used instead.
    return text == key ? i18n::t(QStringLiteral("tdName_oziq")) : text;
}

QString _sampleCat() {
    const QString key = QStringLiteral("tdCat_") + _shopType();
    const QString text = i18n::t(key);
    // Unlike the name, a missing category gives an empty text, so no category of another trade is
    // put into the field.
    return text == key ? QString() : text;
}

// Day and month are padded to two digits and followed by the year without separators: 5 March 2025
// becomes "05032025".
QString _digits(const QDate& date) {
    return QStringLiteral("%1%2%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

// Takes the time from the app's own clock and turns it into local time first, as the date can
// differ from the UTC one around midnight.
QDate _today() { return clock_::now().toLocalTime().date(); }
// Calendar arithmetic carries over month and year: seven days after 28 December 2025 gives
// "04012026".
QString _inDays() { return _digits(_today().addDays(7)); }
// The last day of next year in the same digit order as _digits; in 2025 this is "31122026".
QString _nextYearEnd() { return QStringLiteral("3112") + QString::number(_today().year() + 1); }

void _clear(const QString& id) {
    TourTarget* t = TourTargets::find(id);
    // A field that is not on the screen is passed over, and one that is already empty is not set
    // again, which spares it a needless change.
    if (t && !t->value().isEmpty()) t->setValue(QString());
}

namespace {
void openForm(const char* form, const char* add) {
    // Tapping the add button only when the form is not found makes the call repeatable, so several
    // steps in a row can ask for the same open form.
    if (!TourTargets::find(QString::fromLatin1(form))) TourTargets::tap(QString::fromLatin1(add));
}
// Empties the two sample fields and then leaves the form. The order matters: after the cancel tap
// the fields may be gone and could not be cleared.
void closeForm(const char* form, const char* name, const char* second, const char* cancel) {
    if (!TourTargets::exists(QString::fromLatin1(form))) return;
    _clear(QString::fromLatin1(name));
    _clear(QString::fromLatin1(second));
    // If the cancel button cannot be tapped, the form is closed as a route instead.
    if (!TourTargets::tap(QString::fromLatin1(cancel))) TourTargets::closeRoute(QString::fromLatin1(form));
}
} // namespace

void _openCustomerForm() { openForm("customers-add-form", "customers-add"); }
void _closeCustomerForm() {
    closeForm("customers-add-form", "customers-add-name", "customers-add-phone", "customers-add-cancel");
}
void _openStaffForm() { openForm("employees-form", "employees-add"); }
void _closeStaffForm() { closeForm("employees-form", "employees-name", "employees-pin", "employees-cancel"); }
void _openExpenseSheet() { openForm("expenses-sheet", "expenses-add"); }
// Closes the sheet as a route straight away, without the clearing and the cancel tap that
// closeForm does.
void _closeExpenseSheet() { TourTargets::closeRoute(QStringLiteral("expenses-sheet")); }

void _ensureDebtMode(const QString& mode) {
    const QString id = QStringLiteral("debt-mode-") + mode;
    // The mode's name completes the id, so "voice" looks for "debt-mode-voice". The tap is left
    // out when that mode is already on, so steps that share a mode do not switch it again.
    if (!TourTargets::isOn(id)) TourTargets::tap(id);
}

void _openQuick() {
    Navigator* root = toast::navigatorKey().currentState();
    // Does nothing while there is no navigator to show the sheet on, and does not stack a second
    // sheet over one that is already open.
    if (root && !TourTargets::exists(QStringLiteral("quick-sheet"))) nav::showQuickActions(root);
}
void _closeQuick() { TourTargets::closeRoute(QStringLiteral("quick-sheet")); }

} // namespace onb_chapters
