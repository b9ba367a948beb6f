// The suppliers list in each state at the phone and desk widths (the desk with
// its embedded card), a supplier's card as a page, the Telegram block's
// states, and the add-debt page empty and with its inline error.
#include "gallery.h"

#include "core/api_error.h"
#include "core/i18n.h"
#include "screens/suppliers/add_supplier_debt.h"
#include "screens/suppliers/supplier_card.h"
#include "screens/suppliers/suppliers_screen.h"

#include <QLineEdit>

namespace {

using gallery::Register;
using gallery::Scene;

// Covers the balances a row can have, being positive, zero and negative, and one supplier with no
// phone. The rows are sorted neither by id nor by balance.
Json gsSuppliers() {
    return Json::array({
        {{"id", 2}, {"name", "Coca-Cola Ichimliklari"}, {"phone", "+998712005050"}, {"balance", 4850000}},
        {{"id", 3}, {"name", "Oq Non zavodi"}, {"phone", "+998935551020"}, {"balance", 620000}},
        {{"id", 4}, {"name", "Nestle O‘zbekiston"}, {"phone", "+998712301010"}, {"balance", 0}},
        {{"id", 5}, {"name", "Baraka ulgurji bazasi"}, {"phone", nullptr}, {"balance", 3000000}},
        {{"id", 1}, {"name", "Toshkent sut kombinati"}, {"phone", "+998712345001"}, {"balance", -20000}},
    });
}

// The open debts add up to the balance: 4 200 000 - 1 200 000 = 3 000 000 left on the first, plus
// 1 850 000 on the second, makes 4 850 000. The third is fully paid and adds nothing. The same
// balance stands for supplier 2 in gsSuppliers(), so change both together.
Json gsDetail(bool phone = true) {
    Json debts = Json::array({
        {{"id", 7001}, {"amount", 4200000}, {"paid_amount", 1200000}, {"note", "40 yashik Coca-Cola 1,5 l"},
         {"due_date", "2026-12-22"}, {"status", "active"}, {"created_at", "2026-12-08T10:20:00+05:00"}},
        {{"id", 7002}, {"amount", 1850000}, {"paid_amount", 0}, {"note", "Fanta va Sprite 0,5 l"},
         {"due_date", "2026-12-14"}, {"status", "overdue"}, {"created_at", "2026-11-27T16:05:00+05:00"}},
        {{"id", 7003}, {"amount", 900000}, {"paid_amount", 900000}, {"note", nullptr}, {"due_date", "2026-11-17"},
         {"status", "paid"}, {"created_at", "2026-11-07T09:00:00+05:00"}},
    });
    return {{"id", 2}, {"name", "Coca-Cola Ichimliklari"}, {"phone", phone ? Json("+998712005050") : Json()},
            {"balance", 4850000}, {"debts", debts}};
}

// 0 is a linked supplier, 1 one not linked but with an invite and a phone, and any other number
// one not linked with nothing to offer.
Json gsTelegram(int which) {
    switch (which) {
    case 0: return {{"linked", true}};
    case 1: return {{"linked", false}, {"invite", "https://t.me/zelmora_bot?start=sup_3"}, {"phone", "+998935551020"}};
    default: return {{"linked", false}};
    }
}

enum class ListState { Loading, Error, Full, Empty };

// Makes the screen and applies one outcome to it. Loading applies none and leaves the state as it
// was constructed. Phone and desk scenes both use it, and only the width in the Scene tells them
// apart.
QWidget* gsList(ListState what) {
    auto* s = new SuppliersScreen(false);
    switch (what) {
    case ListState::Loading: break;
    case ListState::Error:
        // The state takes a failure as an exception pointer, so the error is wrapped without being
        // thrown.
        s->state()->applyError(std::make_exception_ptr(ApiError(QStringLiteral("Server javob bermadi (502)"))));
        break;
    case ListState::Full:
        s->state()->applyItems(models::mapList<Supplier>(gsSuppliers()));
        break;
    case ListState::Empty: s->state()->applyItems({}); break;
    }
    return s;
}

// The desk form builds its card when it is laid out at its width: hand it the
// supplier's data then.
QWidget* gsDesk() {
    // The cast holds because gsList() returns a SuppliersScreen in every case; it has to stay that
    // way.
    auto* s = static_cast<SuppliersScreen*>(gsList(ListState::Full));
    s->resize(1280, 820);
    // Connected before the rows are applied again below, so the rebuild that brings the card is
    // heard. With s as the context object, the connection ends when the screen is destroyed.
    QObject::connect(s, &SuppliersScreen::rebuilt, s, [s] {
        SupplierDetailPage* card = s->embeddedCard();
        // The signal can come before there is a card, or again after the card has been filled. A
        // card that already has its detail is left alone.
        if (!card || card->state()->detail()) return;
        card->bot()->applyTelegram(SupplierTelegram(JsonView(gsTelegram(0))));
        // The detail is what the check above looks at, so setting it last means a card that counts
        // as filled has its Telegram answer too.
        card->state()->applyDetail(SupplierDetail(JsonView(gsDetail())));
    });
    // gsList() applied the same rows before the size was set and the connection made, so they are
    // applied once more for the lambda to get its turn.
    s->state()->applyItems(models::mapList<Supplier>(gsSuppliers()));
    return s;
}

// The telegram number is passed on to gsTelegram(), and phone = false removes the supplier's phone
// from the detail. Both answers are given by hand, the Telegram one first.
QWidget* gsCard(int telegram, bool phone = true) {
    auto* c = new SupplierDetailPage(2, QStringLiteral("Coca-Cola Ichimliklari"), false, {}, false);
    c->bot()->applyTelegram(SupplierTelegram(JsonView(gsTelegram(telegram))));
    c->state()->applyDetail(SupplierDetail(JsonView(gsDetail(phone))));
    return c;
}

QWidget* gsAdd(bool withError) {
    auto* p = new AddSupplierDebtPage;
    if (withError) {
        p->nameEdit()->setText(QStringLiteral("Oq Non zavodi"));
        p->noteEdit()->setText(QStringLiteral("Non, 200 dona"));
        // Only the name and the note are filled in, then the page's own button is tapped. The
        // inline error thus comes from the page's handling of the tap and isn't set by hand.
        p->saveButton()->tap();
    }
    return p;
}

// The two {} stand where other files pass a setup and a teardown: these scenes touch neither the
// Session nor the clock.
Register loading(Scene{QStringLiteral("suppliers-loading"), [] { return gsList(ListState::Loading); }, 700, {}, {}, 390});
Register error(Scene{QStringLiteral("suppliers-error"), [] { return gsList(ListState::Error); }, 700, {}, {}, 1280});
Register phone(Scene{QStringLiteral("suppliers-list"), [] { return gsList(ListState::Full); }, 820, {}, {}, 390});
// The width and height repeat the 1280 by 820 that gsDesk() resizes to. Keep them equal, or the
// screen is laid out again at another size.
Register desk(Scene{QStringLiteral("suppliers-desk"), [] { return gsDesk(); }, 820, {}, {}, 1280});
Register emptyPhone(Scene{QStringLiteral("suppliers-empty"), [] { return gsList(ListState::Empty); }, 760, {}, {}, 390});
Register emptyDesk(Scene{QStringLiteral("suppliers-empty-desk"), [] { return gsList(ListState::Empty); }, 760, {}, {}, 1280});
Register cardInvite(Scene{QStringLiteral("supplier-card-invite"), [] { return gsCard(1); }, 1100, {}, {}, 390});
// The two arguments belong together: a supplier without a phone, and a Telegram answer that has
// neither invite nor phone.
Register cardNoPhone(Scene{QStringLiteral("supplier-card-no-phone"), [] { return gsCard(2, false); }, 900, {}, {}, 390});
Register add(Scene{QStringLiteral("supplier-debt-add"), [] { return gsAdd(false); }, 820, {}, {}, 390});
Register addError(Scene{QStringLiteral("supplier-debt-add-error"), [] { return gsAdd(true); }, 820, {}, {}, 390});

} // namespace
