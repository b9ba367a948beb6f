// The add-debt page: the empty form typed by hand (wide: beside the sentence
// mode), the filled form with a due date and the recent debtors, the sentence
// mode while it is read, a reading to confirm with the phone asked for, and
// the failures (the impossible date; wide also the sentence not understood).

#include "gallery.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/customers/add_debt_screen.h"
#include "ui/frames.h"

#include <QDateTime>
#include <QLineEdit>

#include <nlohmann/json.hpp>

namespace {
using gallery::Register;
using gallery::Scene;

// Wednesday 5 March 2025, late afternoon in the shop.
void addDebtSceneDay() {
    // Requests go to the loopback address, so a page that calls the service while it is pictured
    // stays on this machine.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    // The reset comes before updateShop, or it would wipe the shop just set.
    Session::reset();
    Session::updateShop(Json{{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    // 12:00 UTC is 17:00 at UTC+5. The due dates and last activities below are chosen around this
    // day, so changing it means changing them too.
    clock_::setManual(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
}
// Puts back the clock and the session that addDebtSceneDay changed, so the next scene does not
// inherit the fixed day or the shop.
void addDebtSceneDone() {
    clock_::reset();
    Session::reset();
}

// The rows differ on purpose: one has a null phone, one a zero balance, one half a unit in its
// balance and a long name, and the last has no last_activity key at all.
QList<Customer> addDebtSceneCustomers() {
    const Json list = Json::array({
        {{"id", 101}, {"name", "Dilshod Rahimov"}, {"phone", "+998901112233"}, {"balance", 1250000}, {"last_activity", "2025-03-05T06:40:00Z"}},
        {{"id", 102}, {"name", "Gulnora Yusupova"}, {"phone", "+998935554411"}, {"balance", 480000}, {"last_activity", "2025-03-04T18:10:00Z"}},
        {{"id", 112}, {"name", "Shahnoza Umarova-Abdullayeva"}, {"phone", "+998977778899"}, {"balance", 1890000.5}, {"last_activity", "2025-03-02T09:00:00Z"}},
        {{"id", 105}, {"name", "Sardor Aliyev"}, {"phone", nullptr}, {"balance", 320000}, {"last_activity", "2025-02-27T11:00:00Z"}},
        {{"id", 104}, {"name", "Malika Karimova"}, {"phone", "+998909876543"}, {"balance", 0}, {"last_activity", "2025-03-05T08:00:00Z"}},
        {{"id", 108}, {"name", "Feruza Nazarova"}, {"phone", "+998903334455"}, {"balance", 760000}},
    });
    QList<Customer> out;
    for (const Json& c : list) out << Customer(JsonView(c));
    return out;
}

// The page as the shell shows it; the fill runs on every layout the width gives.
Scene addDebtScene(const char* name, std::function<void(AddDebtScreen*)> fill) {
    // The fill can run several times on one screen: once by hand, then after each rebuilt signal.
    // A fill must therefore bear repeating, either by setting the same values again or by checking
    // first whether its work is done.
    return Scene{QString::fromLatin1(name),
                 [fill] {
                     auto* screen = new AddDebtScreen({}, {.autoLoad = false});
                     // The screen is also the context object, so the connection ends with it and
                     // the captured pointer is not used afterwards.
                     QObject::connect(screen, &AddDebtScreen::rebuilt, screen, [screen, fill] { fill(screen); });
                     // The first fill is called by hand, since a signal sent during construction
                     // would have had no listener yet.
                     fill(screen);
                     return new SubPage({.title = i18n::t(QStringLiteral("tabAdd")), .body = screen});
                 },
                 1000, addDebtSceneDay, addDebtSceneDone};
}

// Accepts null, so callers can pass manualMode() unchecked on a layout that has no form.
void addDebtSceneFill(ManualMode_* m) {
    if (!m) return;
    m->nameEdit()->setText(QStringLiteral("Dilshod Rahimov"));
    m->phoneEdit()->setText(QStringLiteral("+998 90 111 22 33"));
    m->setAmountText(QStringLiteral("120 000"));
    // Day first: Saturday 8 March, three days after the scene's fixed day.
    m->dueField()->setText(QStringLiteral("08.03.2025"));
    m->noteEdit()->setText(QStringLiteral("Un 2 qop, shakar"));
}

// The reading agrees with the sentence in the result scene: "120 ming" is 120000, and
// "shanbagacha" (by Saturday) is 2025-03-08 counted from Wednesday the 5th. It carries no phone,
// which is why that scene then asks for one.
Json addDebtSceneReading() {
    return Json{{"customer_name", "Tolib Hasanov"}, {"amount", 120000}, {"due_date", "2025-03-08"},
                {"note", "Guruch 10 kg va ikki shisha o'simlik yog'i"}};
}

Register addDebtEmpty(addDebtScene("add-debt", [](AddDebtScreen*) {}));

Register addDebtFilled(addDebtScene("add-debt-filled", [](AddDebtScreen* s) {
    addDebtSceneFill(s->manualMode());
    // The debtors' panel is checked on its own, as a layout may have the form without it.
    if (s->recentDebtors()) s->recentDebtors()->apply(addDebtSceneCustomers());
}));

Register addDebtReading(addDebtScene("add-debt-text", [](AddDebtScreen* s) {
    s->setMode(QStringLiteral("text"));
    // Once the sentence is set, a later run of the fill skips this block and does not start the
    // parsing state again.
    if (TextMode_* t = s->textMode(); t && t->sentence().isEmpty()) {
        t->setSentence(QStringLiteral("Tolib akaga 120 ming, shanbagacha"));
        t->applyParsing();
    }
}));

Register addDebtResult(addDebtScene("add-debt-result", [](AddDebtScreen* s) {
    s->setMode(QStringLiteral("text"));
    // Here the result is the mark of a finished fill: after applyResult a further run leaves the
    // reading and its message alone.
    if (TextMode_* t = s->textMode(); t && !t->result()) {
        t->setSentence(QStringLiteral("Tolib akaga 120 ming, shanbagacha, guruch va yog'"));
        t->applyResult(addDebtSceneReading(), true);
        t->applyError(i18n::t(QStringLiteral("phoneRequired")));
    }
}));

// The two halves are independent and no mode is set: whichever of the sentence mode and the form
// exists on this layout gets its failure, and a wide page can show both.
Register addDebtFailed(addDebtScene("add-debt-error", [](AddDebtScreen* s) {
    if (TextMode_* t = s->textMode(); t && t->error().isEmpty()) {
        t->setSentence(QStringLiteral("ertaga"));
        t->applyError(i18n::t(QStringLiteral("couldNotParse")));
    }
    if (ManualMode_* m = s->manualMode(); m && m->nameEdit()->text().isEmpty()) {
        addDebtSceneFill(m);
        // Overwrites the valid date from the fill, so the other fields stay good and the date is
        // what the save refuses.
        m->dueField()->setText(QStringLiteral("31.02.2025"));
        auto run = m->_save();  // refused at once: the date does not exist
        Q_UNUSED(run);
    }
}));

} // namespace
