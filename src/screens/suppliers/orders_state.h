#pragma once
// What the purchase orders screen knows and does apart from its looks: the
// order text and its number format, the Telegram send, SMS, copy and the two
// prints; the composer's lines over the server's reorder suggestions, its
// groups, filter, quantities and saves; the history; one order card's actions.

#include "core/models/orders.h"
#include "core/models/shop.h"
#include "core/models/suppliers.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

// One line being composed.
struct OrderLine {
    int64_t productId = 0;
    QString name;
    QString unit = QStringLiteral("dona");
    double qty = 0;
    bool chosen = true;
};

// The suggestions of one supplier (-1: of none).
struct OrderGroup {
    int64_t id = -1;
    QString name;
    int count = 0;
    bool operator==(const OrderGroup&) const = default;
};

namespace orders_screen {

// Half up to two decimals, no decimal point when whole, else the shortest form.
QString _trimNum(double x);
// The shop's name and phone joined by ", "; empty without either.
QString _shopTail(const std::optional<JsonView>& shop);
// A line of an order text: name, quantity, unit.
struct TextLine {
    QString name;
    double qty = 0;
    QString unit;
};
// The composer's text (empty with no lines; no two empty lines in a row) and the card's.
QString composerText(const QList<TextLine>& lines, const std::optional<JsonView>& shop);
QString _orderTextOf(const Order& order, const std::optional<JsonView>& shop);
QList<TextLine> itemsOf(const Order& order);
QString _statusLabel(const QString& status);
QString _statusTone(const QString& status);
// "sent" read leniently: true, a number other than 0, "true" or "1".
bool sentFlag(const Json& v);
// The sheet's title and sub-line for a reason.
struct SheetTexts {
    QString title, sub;
};
SheetTexts telegramSheetTexts(const Json& answer);
// The SMS link: the phone as a leading "+" and digits only.
QString smsLinkOf(const QString& text, const std::optional<QString>& phone);

QCoro::Task<void> _sendTelegram(QWidget* context, QString text, std::optional<int64_t> supplierId);
QCoro::Task<void> _showTelegramSheet(QWidget* context, Json answer);
// The sheet's content: the invite box with its buttons, and the close button.
QWidget* telegramSheetContent(const Json& answer, QWidget* sheet);
QCoro::Task<void> _sms(QString text, std::optional<QString> phone);
QCoro::Task<void> _copy(QString text);
// The composer's print (today in the shop's time) and the card's.
QCoro::Task<void> printComposer(QList<TextLine> lines, std::optional<JsonView> shop, std::optional<QString> supplier);
QCoro::Task<void> printCard(Order order, std::optional<JsonView> shop);

} // namespace orders_screen

class OrdersState : public QObject {
    Q_OBJECT
public:
    explicit OrdersState(QObject* parent = nullptr);

    QString _tab = QStringLiteral("new");
    std::optional<QList<OrderSuggestion>> _suggest;
    std::exception_ptr _suggestError;
    QList<Supplier> _suppliers;
    QList<Order> _orders;
    bool _ordersLoaded = false;
    QMap<int64_t, OrderLine> _lines;
    // The quantity fields' texts, one per product, kept as typed.
    QMap<int64_t, QString> _qtyFields;
    int64_t _filter = -2;
    std::optional<JsonView> _shop;
    bool _saving = false;
    bool _sending = false;

    void setShownCheck(std::function<bool()> f) { shown_ = std::move(f); }

    // The start: the shop, both loads, the suppliers and the shop's own read; nothing awaited.
    void start();
    QCoro::Task<void> _loadSuggest();
    QCoro::Task<void> _loadOrders();
    QCoro::Task<void> _refresh();
    QCoro::Task<void> retrySuggest();

    QList<OrderSuggestion> _visible() const;
    QList<OrderGroup> _groups() const;
    std::optional<QString> _groupName() const;
    QList<OrderLine> _chosen() const;
    double _estCost() const;
    std::optional<int64_t> _supplierIdForSave() const;
    std::optional<QString> _supplierPhone() const;
    QString _orderText() const;

    void setTab(const QString& tab);
    void setFilter(int64_t f);
    void _toggle(int64_t productId);
    void _setQty(int64_t productId, double value, bool syncText = true);
    // A typed quantity: "," as ".", not a finite number counts as 0; the field keeps its text.
    void typeQty(int64_t productId, const QString& text);
    QCoro::Task<void> _save(QString status);
    QCoro::Task<void> _tg(QWidget* context, QString text, std::optional<int64_t> supplierId);

    // What the gallery and tests hand in.
    void applySuggest(const QList<OrderSuggestion>& list);
    void applyOrders(const QList<Order>& list);

signals:
    void changed();
    // A typed quantity: the figures follow, the rows stay (the field keeps its focus).
    void qtyTyped();

private:
    bool shown() const { return !shown_ || shown_(); }
    std::function<bool()> shown_;
    // An order created whose move to "sent" failed: the same lines and supplier move it again.
    struct Pending {
        int64_t orderId = 0;
        std::optional<int64_t> supplierId;
        Json items;
    };
    std::optional<Pending> unsent_;
};

// One order card's actions.
class OrderCardState : public QObject {
    Q_OBJECT
public:
    OrderCardState(Order order, std::optional<JsonView> shop, QObject* parent = nullptr);
    const Order& order() const { return order_; }
    const std::optional<JsonView>& shop() const { return shop_; }
    bool _sending = false;
    bool _busy = false;
    QString text() const { return orders_screen::_orderTextOf(order_, shop_); }
    // Closes the page with true; the page sets it.
    std::function<void()> closeChanged;
    std::function<bool()> shown;

    QCoro::Task<void> _tg(QWidget* context);
    QCoro::Task<void> _markReceived();
    QCoro::Task<void> _remove();

signals:
    void changed();

private:
    bool isShown() const { return !shown || shown(); }
    QCoro::Task<void> write(bool remove);
    Order order_;
    std::optional<JsonView> shop_;
};
