#include "screens/pos/pos_debt_customer.h"

#include "core/i18n.h"
#include "screens/pos/pos_standin.h"
#include "ui/standin_page.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace pos_debt_customer {

namespace {

QLineEdit* debtField(StandInBody* body, const QString& objectName, const QString& placeholder, const QString& text) {
    auto* e = new QLineEdit(text, body);
    e->setObjectName(objectName);
    e->setPlaceholderText(placeholder);
    auto* col = static_cast<QVBoxLayout*>(body->layout());
    col->insertWidget(col->count() - 1, e);
    return e;
}

} // namespace

QCoro::Task<std::optional<PosDebtCustomer>> showPosDebtCustomer(QWidget* context, int64_t paidNow, QString phone,
                                                                int64_t total) {
    auto* body = new StandInBody(i18n::tx(QStringLiteral("Nasiyaga kim oladi"), QStringLiteral("Кто берёт в долг")),
                                 {QStringLiteral("paid: ") + QString::number(paidNow),
                                  QStringLiteral("total: ") + QString::number(total)});
    body->setObjectName(QStringLiteral("posDebtDialog"));
    QPointer<QLineEdit> name = debtField(body, QStringLiteral("posDebtName"), i18n::t(QStringLiteral("debtNameLabel")), {});
    QPointer<QLineEdit> digits = debtField(body, QStringLiteral("posDebtPhone"), QStringLiteral("901234567"), phone);
    // Empty for a new customer.
    QPointer<QLineEdit> id = debtField(body, QStringLiteral("posDebtId"), QStringLiteral("id"), {});
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Tanlash"), QStringLiteral("Выбрать")),
                           QStringLiteral("posDebtChoose"), std::function<QVariant()>([name, digits, id] {
                               QVariantMap m;
                               m[QStringLiteral("name")] = name ? name->text().trimmed() : QString();
                               m[QStringLiteral("phone")] = digits ? digits->text().trimmed() : QString();
                               m[QStringLiteral("id")] = id ? id->text().trimmed() : QString();
                               return QVariant(m);
                           }));
    QCoro::Task<QVariant> shown = pos_standin::showStandInDialog(context, body, 960, QStringLiteral("posDebtCustomer"));
    const QVariant v = co_await std::move(shown);
    if (!v.isValid() || v.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
    const QVariantMap m = v.toMap();
    PosDebtCustomer c;
    bool ok = false;
    const qlonglong n = m.value(QStringLiteral("id")).toString().toLongLong(&ok);
    if (ok) c.id = n;
    c.name = m.value(QStringLiteral("name")).toString();
    c.phone = m.value(QStringLiteral("phone")).toString();
    co_return c;
}

} // namespace pos_debt_customer
