// Component sheets of the customer views: the due-date chooser, trust cards
// and warnings, avatars, the link box, debt rows, the take-payment sheet and
// the reminder mode chooser.

#include "gallery.h"

#include "core/clock.h"
#include "core/i18n.h"
#include "ui/debt_rows.h"
#include "ui/due_picker.h"
#include "screens/customers/reminder_modes.h"
#include "ui/common_views.h"
#include "ui/theme.h"
#include "ui/trust_views.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {
using gallery::Register;
using gallery::Scene;
using gallery::sheet;

// Wednesday 5 March 2025, 10:00 in the shop.
void fixedDay() { clock_::setManual(QDateTime(QDate(2025, 3, 5), QTime(5, 0), Qt::UTC).toMSecsSinceEpoch()); }
// Pairs with fixedDay: without it the scenes that follow would go on living in March 2025.
void realDay() { clock_::reset(); }

// DuePicker works on a line edit owned by someone else, so this makes one and parents it to the
// same box, which lets both live and die together. The text is set before the picker is built, so
// the picker finds it there from the start.
QWidget* picker(const QString& text) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(w);
    field->setText(text);
    // The field is a child of the box but not in its layout; left visible, it would be drawn over
    // the picker's top left corner.
    field->hide();
    l->addWidget(new DuePicker(field, i18n::tx(QStringLiteral("To'lov muddati"), QStringLiteral("Срок оплаты")), w));
    return w;
}

// Builds the same JSON keys the service's trust block has in the customer fixtures, so Trust reads
// them by its usual route. The numbers are passed on as given: nothing here checks that the level
// fits the counts.
Trust trustOf(const char* level, int onTime, int late, int closed, int overdue, double avgLate) {
    Json j = Json::object();
    j["level"] = level;
    j["on_time"] = onTime;
    j["late"] = late;
    j["closed"] = closed;
    j["overdue_days"] = overdue;
    j["avg_late_days"] = avgLate;
    return Trust(std::move(j));
}

// Children of unequal size, such as avatars of 44 and 60, line up on their bottom edge. The
// stretch at the end takes up the spare width, so they stay at the left instead of being spread
// out. The layout hands the widgets over to the returned box.
QWidget* row(std::initializer_list<QWidget*> ws, int gap = 14) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(gap);
    for (QWidget* c : ws) l->addWidget(c, 0, Qt::AlignBottom);
    l->addStretch(1);
    return w;
}

// status is taken as given and not worked out from the due date or the amounts, so a fixture can
// combine values freely, for example a fully paid debt that is still active. nullopt stands for a
// missing note or due date.
DebtRowData debt(int64_t id, double amount, double paid, const char* status, std::optional<QString> note,
                 std::optional<QString> due) {
    DebtRowData r;
    r.id = id;
    r.amount = amount;
    r.paidAmount = paid;
    r.status = QString::fromLatin1(status);
    r.note = std::move(note);
    r.dueDate = std::move(due);
    return r;
}

// A payment callback that finishes at once with false, so pressing a button in the gallery sends
// nothing. Keep the lambda free of captures: a coroutine reaches them through the lambda object,
// which may be gone by the time it resumes.
DebtPayFn noPay() {
    return [](int64_t, int64_t) -> QCoro::Task<bool> { co_return false; };
}

using gallery::onSheetSurface;

Register duePicker(Scene{QStringLiteral("customers-due-picker"), [] {
                             // The cases lean on fixedDay: 05.03.2025 is today and 12.03.2025 is
                             // seven days on, while 21.04.2025 is 47 days ahead and so falls on
                             // neither. 31.02.2025 has the right shape but is no real date.
                             return sheet({
                                 {"empty", picker(QString())},
                                 {"today selected", picker(QStringLiteral("05.03.2025"))},
                                 {"in a week selected", picker(QStringLiteral("12.03.2025"))},
                                 {"calendar date", picker(QStringLiteral("21.04.2025"))},
                                 {"invalid text", picker(QStringLiteral("31.02.2025"))},
                             });
                         },
                         0, fixedDay, realDay});

Register trustViews("customers-trust", [] {
    // The labels are plain text and say what should be seen; if a count changes, its label must be
    // changed by hand. The last case has 2 overdue days but the level "good", and is expected to
    // draw nothing. No clock hooks are needed, since overdue days arrive as a number and not as a
    // date.
    return sheet({
        {"card: good, 5 green", new TrustCard(trustOf("good", 7, 1, 9, 0, 2))},
        {"card: bad, overdue, 2 green 3 red", new TrustCard(trustOf("bad", 2, 4, 6, 12, 3.5))},
        {"card: new, no history", new TrustCard(trustOf("new", 0, 0, 0, 0, 0))},
        {"warning: warn, counts", new TrustWarning(trustOf("warn", 3, 2, 5, 0, 2), std::nullopt, false)},
        {"warning: bad, named, overdue",
         new TrustWarning(trustOf("bad", 1, 3, 4, 9, 5), QStringLiteral("Dilnoza Karimova"), true)},
        {"warning: good (nothing)", new TrustWarning(trustOf("good", 3, 0, 3, 2, 0), std::nullopt, false)},
    });
});

Register avatars("customers-avatars", [] {
    // The tokens are read inside the builder, so the dot colours come from the theme in force when
    // the sheet is made and not from program start.
    const AppTokens& t = tk();
    // The names cover two words, one word, Cyrillic and an empty string, where there are no
    // letters to take initials from. Designated initialisers must keep the order in which the
    // fields are declared, so dotColor stays before rounded, and rounded before tone.
    return sheet({
        {"circle 44 / 60, tones, dots", row({
                                            new InitialsAvatar({.name = QStringLiteral("Aziz Karimov"), .size = 44}),
                                            new InitialsAvatar({.name = QStringLiteral("Shahlo"), .size = 44,
                                                                .tone = QStringLiteral("ok")}),
                                            new InitialsAvatar({.name = QStringLiteral("Jasur Olimov"), .size = 44,
                                                                .dotColor = t.bad, .tone = QStringLiteral("bad")}),
                                            new InitialsAvatar({.name = QStringLiteral("Ойбек Раҳимов"), .size = 60,
                                                                .dotColor = t.ok, .tone = QStringLiteral("accent")}),
                                            new InitialsAvatar({.name = QString(), .size = 60, .dotColor = t.warn}),
                                        })},
        {"rounded 44 / 56 / 72", row({
                                     new InitialsAvatar({.name = QStringLiteral("Nodira"), .size = 44, .rounded = true}),
                                     new InitialsAvatar({.name = QStringLiteral("Malika Yusupova"), .size = 56,
                                                         .dotColor = t.ok, .rounded = true,
                                                         .tone = QStringLiteral("warn")}),
                                     new InitialsAvatar({.name = QStringLiteral("Bekzod"), .size = 72, .rounded = true,
                                                         .tone = QStringLiteral("accent")}),
                                 })},
        {"info stripe", new InfoStripe(i18n::tx(QStringLiteral("Botga ulangan"), QStringLiteral("Бот подключён")),
                                       i18n::tx(QStringLiteral("Mijoz eslatmalarni Telegramda oladi"),
                                                QStringLiteral("Клиент получает напоминания в Telegram")),
                                       QStringLiteral("accent"), {})},
        {"link box", new LinkBox(QStringLiteral("https://t.me/zelmora_bot?start=c_48213_9f2a7c"),
                                 i18n::tx(QStringLiteral("Nusxa"), QStringLiteral("Копировать")), [] {})},
        {"link box, long", new LinkBox(QStringLiteral("https://t.me/zelmora_bot?start=customer_invite_48213_"
                                                      "9f2a7c1b3e5d7f9a1c3e5b7d9f1a3c5e7b9d1f3a5c7e9b1d"),
                                       i18n::tx(QStringLiteral("Nusxa"), QStringLiteral("Копировать")), [] {})},
    });
});

Register debtRows(Scene{QStringLiteral("customers-debt-rows"), [] {
                            // One row for each kind: overdue since 20 February with 850 000 left,
                            // active and due in a week with no note, active with no due date, and
                            // paid in full. The second sheet takes just the first two through
                            // mid(0, 2), so keep an overdue row and an active one at the front.
                            const QList<DebtRowData> rows{
                                debt(1, 1'250'000, 400'000, "overdue", QStringLiteral("Un 2 qop, shakar"),
                                     QStringLiteral("2025-02-20")),
                                debt(2, 380'000, 0, "active", std::nullopt, QStringLiteral("2025-03-12")),
                                debt(3, 95'500, 20'000, "active", QStringLiteral("Yog' va guruch"), std::nullopt),
                                debt(4, 2'100'000, 2'100'000, "paid", QStringLiteral("Televizor"),
                                     QStringLiteral("2024-11-30")),
                            };
                            // The last argument switches the pulsing badges. It is true for the
                            // supplier's rows alone; the customer's card shows the same debts
                            // without movement.
                            return sheet({
                                {"customer card (no pulse)",
                                 new DebtRows(rows, i18n::t(QStringLiteral("acceptPayment")), noPay(), false)},
                                {"supplier (pulsing badges)",
                                 new DebtRows(rows.mid(0, 2), i18n::t(QStringLiteral("markPaid")), noPay(), true)},
                                {"no debts", new DebtRows({}, i18n::t(QStringLiteral("acceptPayment")), noPay(), false)},
                            });
                        },
                        0, fixedDay, realDay});

Register paySheet(Scene{QStringLiteral("customers-pay-sheet"), [] {
                            auto* typed = new PaySheet(debt(7, 1'250'000, 400'000, "overdue",
                                                            QStringLiteral("Un 2 qop"), QStringLiteral("2025-02-20")),
                                                       i18n::t(QStringLiteral("acceptPayment")), noPay());
                            // Typed into the sheet's own edit after construction, as a user would
                            // do it. 300 000 is less than the 850 000 still owed, so this is a
                            // part payment.
                            typed->input()->edit()->setText(QStringLiteral("300 000"));
                            // 200 000 of 200 000 is paid while the status still says "active": the
                            // remainder is zero, yet the debt has not been closed.
                            auto* paidOff = new PaySheet(debt(8, 200'000, 200'000, "active", std::nullopt,
                                                              QStringLiteral("2024-12-01")),
                                                         i18n::t(QStringLiteral("markPaid")), noPay());
                            return sheet({
                                {"open debt, amount typed", onSheetSurface(typed)},
                                {"paid off, still active", onSheetSurface(paidOff)},
                            });
                        },
                        0, fixedDay, realDay});

Register modeGrid("customers-mode-grid", [] {
    // An empty callback keeps the grid enabled while a tap changes nothing outside it; the last
    // case passes nullptr instead, which is what makes it the disabled one. "loud" is not a known
    // mode, so no tile should be selected.
    auto pick = [](const QString&) {};
    return sheet({
        {"soft", new ModeGrid(QStringLiteral("soft"), pick)},
        {"call", new ModeGrid(QStringLiteral("call"), pick)},
        {"unknown value (none selected)", new ModeGrid(QStringLiteral("loud"), pick)},
        {"disabled (off)", new ModeGrid(QStringLiteral("off"), nullptr)},
    });
});

} // namespace

// Defined outside the unnamed namespace because other scene files call it too, among them the one
// with the Telegram sheet. The content becomes a child of the returned surface, so the caller has
// only the surface to place or delete.
QWidget* gallery::onSheetSurface(QWidget* content, const QMargins& margins) {
    // A class local to a function can't carry Q_OBJECT; overriding paintEvent does not need it.
    class Surface final : public QWidget {
    public:
        Surface() = default;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // The colour is looked up at each paint for this very widget, so a change of theme
            // shows at the next repaint. Outside the rounded corners nothing is painted and the
            // parent shows through.
            p.setBrush(tk(this).surface);
            p.drawRoundedRect(QRectF(rect()), 24, 24);
        }
    };
    auto* s = new Surface;
    auto* l = new QVBoxLayout(s);
    l->setContentsMargins(margins);
    l->addWidget(content);
    s->setMaximumWidth(560);
    return s;
}
