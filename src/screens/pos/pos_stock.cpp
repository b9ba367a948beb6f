#include "screens/pos/pos_stock.h"

#include "core/i18n.h"
#include "screens/pos/pos_standin.h"
#include "ui/standin_page.h"

#include <QStringList>

namespace pos_stock {

namespace {

const Json& stockRowField(const Json& row, const char* key) {
    if (!row.is_object()) return json::nullValue();
    auto it = row.find(key);
    return it == row.end() ? json::nullValue() : *it;
}

QString stockRowName(const Json& row) {
    return json::asStr(stockRowField(row, "name")).value_or(QString()).trimmed().toLower();
}

} // namespace

const CartLine* posStockLine(const Cart& cart, const Json& row) {
    std::optional<int64_t> id = json::asInt(stockRowField(row, "product_id"));
    if (!id) id = json::asInt(stockRowField(row, "id"));
    if (id)
        for (const CartLine& l : cart.lines)
            if (l.product.id() == id) return &l;
    const QString name = stockRowName(row);
    if (name.isEmpty()) return nullptr;
    for (const CartLine& l : cart.lines)
        if (l.product.name().trimmed().toLower() == name) return &l;
    return nullptr;
}

CartLine* posStockLine(Cart& cart, const Json& row) {
    return const_cast<CartLine*>(posStockLine(static_cast<const Cart&>(cart), row));
}

QCoro::Task<std::optional<PosStockChoice>> showPosStock(QWidget* context, Cart cart, QString cartName,
                                                        QList<Json> rows) {
    QStringList facts{QStringLiteral("cart: ") + cartName, QStringLiteral("lines: ") + QString::number(cart.lines.size())};
    QStringList names;
    for (const Json& row : rows) names << json::asStr(stockRowField(row, "name")).value_or(QString());
    facts << QStringLiteral("short: ") + names.join(QStringLiteral(", "));
    auto* body = new StandInBody(i18n::t(QStringLiteral("stockNotEnough")), facts);
    body->setObjectName(QStringLiteral("posStockDialog"));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Qoldiqqacha kamaytirish"), QStringLiteral("Уменьшить до остатка")),
                           QStringLiteral("posStockTrim"), int(PosStockChoice::Trim));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Baribir sotish"), QStringLiteral("Всё равно продать")),
                           QStringLiteral("posStockSell"), int(PosStockChoice::Sell));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Savatdan olib tashlash"), QStringLiteral("Убрать из корзины")),
                           QStringLiteral("posStockRemove"), int(PosStockChoice::Remove));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Kirim qilish"), QStringLiteral("Оприходовать")),
                           QStringLiteral("posStockIntake"), int(PosStockChoice::Intake));
    QCoro::Task<QVariant> shown = pos_standin::showStandInDialog(context, body, 640, QStringLiteral("posStock"));
    const QVariant v = co_await std::move(shown);
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!v.isValid() || !ok || n < 0 || n > 3) co_return std::nullopt;
    co_return PosStockChoice(n);
}

} // namespace pos_stock
