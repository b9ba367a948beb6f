#pragma once
// The stock-shortage dialog of the POS desk: when the service refuses a sale
// for stock, it explains the first short line (what is in the cart, what is
// on hand, what is missing) and asks what to do: trim to the stock, sell into
// minus, take the lines out, or go to goods intake. It changes nothing itself.

#include "core/carts/carts.h"
#include "core/json.h"
#include "ui/anim/kf.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QVBoxLayout;

// In the order the dialog offers them.
enum class PosStockChoice { Trim = 0, Sell = 1, Remove = 2, Intake = 3 };

// "PosStockChoice.trim", "PosStockChoice.sell", ...
QString posStockChoiceText(PosStockChoice c);

// What the dialog shows of the first short row.
struct PosStockFigures {
    bool hasLine = false;
    QString name;
    double inCart = 0;
    double stock = 0;  // within ±1e9
    QString unit;
    int64_t price = 0;
    double fill = 0;  // stock over in cart, 0 … 1
    QString more;     // " +N" for N more short rows
};

// The dialog's state, outside its widgets.
class PosStockState : public QObject {
    Q_OBJECT
public:
    static constexpr double kStockLimit = 1e9;

    PosStockState(QList<Json> rows, Cart cart, QString cartName, QObject* parent = nullptr);

    static PosStockFigures figuresFor(const QList<Json>& rows, const Cart& cart);

    // ---- input
    // The option rows 0 (trim), 1 (sell), 2 (remove).
    void select(int choice);

    // ---- what the view reads
    int choice() const { return choice_; }
    PosStockChoice confirmValue() const { return PosStockChoice(choice_); }
    const PosStockFigures& figures() const { return f_; }
    const QString& cartName() const { return cartName_; }
    const QList<Json>& rows() const { return rows_; }
    QString optionTitle(int choice) const;
    QString optionSubtitle(int choice) const;
    QString confirmLabel() const;
    // "3 dona yetmaydi".
    QString shortfallText() const;
    // "Non omborda yetarli emas, qoldiq 2 dona".
    QString summaryText() const;
    // "4 000 so'm / dona · Savat 1".
    QString priceLine() const;

signals:
    void changed();

private:
    QString qty(double v) const;

    QList<Json> rows_;
    Cart cart_;
    QString cartName_;
    PosStockFigures f_;
    int choice_ = 0;
};

class PosStock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    // Below this window height the gaps narrow, so that the buttons stay on screen.
    static constexpr int kShortWindow = 700;

    // Takes the state over. A button closes the dialog around it with its choice.
    explicit PosStock(PosStockState* state, QWidget* parent = nullptr);
    PosStockState* state() const { return state_; }
    bool compact() const { return compact_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fitWindow();
    void rebuild();
    void closeWith(PosStockChoice c);

    PosStockState* state_;
    bool compact_ = false;
    QPointer<QWidget> watched_;
    QVBoxLayout* lay_ = nullptr;
    QWidget* body_ = nullptr;
};

namespace PosKfs {
// "sMeter": the fill dips to 15 % of its width at 64 % of 5 s and recovers by the end.
const KfSpec& sMeter();
} // namespace PosKfs

namespace pos_stock {

// The line whose product "id" equals the row's "product_id" (else its "id"),
// both read as integers; failing that, the first line whose product name,
// trimmed and lower-cased, equals the row's (for a non-empty row name only);
// null when nothing matches.
CartLine* posStockLine(Cart& cart, const Json& row);
const CartLine* posStockLine(const Cart& cart, const Json& row);

// Asks what to do about the short rows of the cart; none when dismissed.
QCoro::Task<std::optional<PosStockChoice>> showPosStock(QWidget* context, Cart cart, QString cartName,
                                                        QList<Json> rows);

} // namespace pos_stock
