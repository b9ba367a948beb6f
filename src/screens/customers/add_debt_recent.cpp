// The customers who owe, those with the newest activity first, beside the
// wide add-debt forms.
#include "screens/customers/add_debt_screen.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/customers/add_debt_parts.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/trust_views.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using add_debt_parts::tx;

// A missing time becomes an empty string, which compares lower than any other text.
QString adActivityOf(const Customer& c) { return c.sN("last_activity").value_or(QString()); }

QWidget* adDebtorRow(const Customer& c) {
    auto* row = new QWidget;
    const AppTokens& t = tk(row);
    row->setObjectName(QStringLiteral("ad-recent-row"));
    row->setFixedHeight(52);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    const QString name = c.s("name");
    l->addWidget(new InitialsAvatar({.name = name, .size = 34, .rounded = true, .tone = QStringLiteral("accent")}), 0,
                 Qt::AlignVCenter);
    l->addSpacing(theme::space::base);
    auto* who = new QVBoxLayout;
    who->setSpacing(1);
    // The stretches above and below centre the text in the 52-pixel row, whether it has one line
    // or two.
    who->addStretch(1);
    auto* nameView = new DsElidedText(name, DsType::text(14, {.weight = 700}));
    nameView->setObjectName(QStringLiteral("ad-recent-name"));
    who->addWidget(nameView);
    const QString phone = c.s("phone");
    if (!phone.isEmpty()) {
        // A stored phone without digits gives an empty line instead of its raw text; an empty
        // phone gets no line at all.
        const QString shown = format::phoneDigits(phone).isEmpty() ? QString() : format::formatPhone(phone);
        auto* phoneView = new DsElidedText(shown, DsType::text(12.5, {.color = t.muted}));
        phoneView->setObjectName(QStringLiteral("ad-recent-phone"));
        who->addWidget(phoneView);
    }
    who->addStretch(1);
    l->addLayout(who, 1);

    auto* date = add_debt_parts::label(RecentDebtors_::dateText(c.sN("last_activity")), 13, 400, t.muted);
    date->setObjectName(QStringLiteral("ad-recent-date"));
    // Each row has its own layout, so the fixed widths of 90 here and 120 for the balance are what
    // line the columns up from row to row.
    date->setFixedWidth(90);
    date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(date);
    auto* balance = ds::plainLabel(i18n::group(c.n("balance")), DsType::text(15, {.weight = 800}).withTabularFigures());
    balance->setObjectName(QStringLiteral("ad-recent-balance"));
    balance->setFixedWidth(120);
    balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(balance);
    return row;
}

} // namespace

RecentDebtors_::RecentDebtors_(Opts o, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ad-recent"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    // list_ holds nothing yet, so this first call hides the widget until apply delivers customers.
    // Without autoLoad the owner has to supply them.
    rebuild();
    if (o.autoLoad) async::detach(_load(), QStringLiteral("recent debtors"));
}

// Keeps balances above zero, so settled and negative ones drop out. The sort is stable, leaving
// customers with equal times in their incoming order, and the cut to kMax comes after it so that
// the newest remain.
QList<Customer> RecentDebtors_::pick(const QList<Customer>& all) {
    QList<Customer> out;
    for (const Customer& c : all)
        if (c.n("balance") > 0) out << c;
    // Server times compare as text; a customer without one sorts last.
    std::stable_sort(out.begin(), out.end(),
                     [](const Customer& a, const Customer& b) { return adActivityOf(a) > adActivityOf(b); });
    if (out.size() > kMax) out.resize(kMax);
    return out;
}

// A readable time gives the word for today or a formatted day. Example: 20:30 UTC is 01:30 of the
// next day at UTC+5, and that next day is compared with today. Unreadable text of ten or more
// characters is treated as a date by its first ten; shorter text gives an empty string.
QString RecentDebtors_::dateText(const std::optional<QString>& lastActivity) {
    const QString text = lastActivity.value_or(QString());
    // The shop's day of the server time (UTC+5): an evening's activity is not dated a day early.
    if (const auto at = format::uzDate(text)) {
        if (at->date().toString(Qt::ISODate) == format::uzToday()) return tx("Bugun", "Сегодня");
        return format::fmtDay(text);
    }
    if (text.size() < 10) return {};
    return format::isoToMasked(text.left(10));
}

void RecentDebtors_::apply(const QList<Customer>& all) {
    list_ = pick(all);
    rebuild();
}

void RecentDebtors_::applyFailure() {
    list_ = QList<Customer>();
    rebuild();
}

// A failed request leaves the optional empty, and that alone selects applyFailure. The widget may
// be destroyed during the await, hence the check of self before either call.
QCoro::Task<void> RecentDebtors_::_load() {
    QPointer<RecentDebtors_> self(this);
    std::optional<QList<Customer>> all;
    try {
        auto call = Api::customers();
        all = co_await std::move(call);
    } catch (...) {
    }
    if (!self) co_return;
    if (all) self->apply(*all);
    else self->applyFailure();
}

// Throws away the old card and builds a new one from list_, so callers set list_ first. An unset
// list and an empty one are treated alike.
void RecentDebtors_::rebuild() {
    while (QLayoutItem* item = lay_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!list_ || list_->isEmpty()) {
        // Nothing to show takes no room either.
        setVisible(false);
        emit rebuilt();
        return;
    }
    const AppTokens& t = tk(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = add_debt_parts::label(tx("Oxirgi qarzlar", "Последние долги"), 16, 700, t.text);
    title->setObjectName(QStringLiteral("ad-recent-title"));
    col->addWidget(title);
    col->addSpacing(theme::space::sm);
    for (const Customer& c : *list_) col->addWidget(adDebtorRow(c));
    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("ad-recent-card"));
    lay_->addWidget(card);
    setVisible(true);
    // Emitted on both paths after the visibility is set, so a listener already finds the final
    // state.
    emit rebuilt();
}
