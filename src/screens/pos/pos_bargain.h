#pragma once
// The bargain dialog of the POS desk: the cashier types the total agreed with
// the customer (or takes a chip), sees the discount, what the customer pays
// and whether the price falls below the purchase cost, and gets the
// whole-cart discount back. It changes nothing itself.

#include "core/carts/carts.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <optional>

class PosLabel;
class QVBoxLayout;

// The dialog's state, outside its widgets.
class PosBargainState : public QObject {
    Q_OBJECT
public:
    explicit PosBargainState(const Cart& cart, QObject* parent = nullptr);

    // The chips' keys in order: "3", "5", "10", "r", "x".
    static QStringList chipKeys();
    static QString chipLabel(const QString& key);
    // A chip's target for a full sum (0 for an unknown key).
    static int64_t targetFor(const QString& key, int64_t full);
    int64_t target(const QString& key) const { return targetFor(key, full_); }

    // ---- input
    // A keypad key: a digit, "000" or "del" (at most 9 characters, no leading zeros).
    void key(const QString& k);
    void chip(const QString& key);
    // "Chegirmani olib tashlash": the agreed total back to the full sum.
    void clear();

    // ---- what the view reads
    const QString& val() const { return val_; }
    int64_t full() const { return full_; }
    int64_t v() const;
    int64_t cost() const { return cost_; }
    // What the spread unit prices add up to for the agreed total.
    int64_t reached() const;
    int64_t discount() const;
    int percent() const;
    bool lit(const QString& key) const { return target(key) == v(); }
    bool loss() const { return v() > 0 && cost_ > v(); }

signals:
    void changed();

private:
    void setVal(QString val);

    QList<SavdoQator> rows_;
    int64_t full_ = 0;
    int64_t cost_ = 0;
    QString val_;
};

class PosBargain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 900;
    static constexpr int kKeypadWidth = 340;

    // Below this window height the dialog takes its short form (smaller keys
    // and gaps), so that its buttons stay on screen without scrolling.
    static constexpr int kShortWindow = 760;

    // Takes the state over. A confirm closes the dialog around it with the discount.
    explicit PosBargain(PosBargainState* state, QWidget* parent = nullptr);
    PosBargainState* state() const { return state_; }
    bool compact() const { return compact_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build();
    void refresh();
    void fitWindow();
    QWidget* column();

    PosBargainState* state_;
    bool compact_ = false;
    QPointer<QWidget> watched_;
    QWidget* body_ = nullptr;
    PosLabel* value_ = nullptr;
    QWidget* chips_ = nullptr;
    QList<QWidget*> chipFaces_;
    PosLabel* discount_ = nullptr;
    PosLabel* pays_ = nullptr;
    PosLabel* loss_ = nullptr;
};

namespace pos_bargain {

// The discount in so'm with which the dialog was confirmed (0 when the agreed
// total is the full sum); none when it was closed any other way.
QCoro::Task<std::optional<int64_t>> showPosBargain(QWidget* context, Cart cart);

} // namespace pos_bargain
