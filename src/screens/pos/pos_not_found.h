#pragma once
// A scanned code that no product of the shop has, at the POS desk: receive
// the goods as a new product, scan again, or tie the code to a product the
// desk has loaded (which then goes into the active cart). The dialog's state
// lives in PosNotFoundState, outside its widgets.

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PosController;
class PosLabel;
class QLineEdit;
class QVBoxLayout;

enum class PosNotFoundAction { Intake = 0, Rescan = 1, Attached = 2 };
// "PosNotFoundAction.intake", ...
QString posNotFoundActionText(PosNotFoundAction action);

class PosNotFoundState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 5;
    // Closes the dialog around the state with the action.
    using Close = std::function<void(PosNotFoundAction)>;

    PosNotFoundState(PosController* controller, QString code, QObject* parent = nullptr);

    PosController* controller() const { return controller_; }
    const QString& code() const { return code_; }
    const QString& filter() const { return filter_; }
    int picked() const { return picked_; }
    bool busy() const { return busy_; }
    void setClose(Close close) { close_ = std::move(close); }

    // The rows on offer: the filter trimmed and lower-cased, matched in the
    // lower-cased names and in the barcodes as stored; those without a
    // barcode first, each group in the given order; the first five.
    static QList<Product> rowsFor(const QList<Product>& products, const QString& filter);
    QList<Product> list() const;
    // The row at the pick, clamped to the rows; none without rows.
    std::optional<Product> chosen() const;
    int chosenRow() const;

    // ---- input
    // Every change of the filter picks the first row again.
    void setFilter(const QString& text);
    void pick(int row);
    // "Kodni biriktirish": the chosen product, or nothing.
    void attachChosen();
    QCoro::Task<void> attach(Product product);
    void choose(PosNotFoundAction action);

signals:
    void changed();

private:
    QPointer<PosController> controller_;
    QString code_;
    QString filter_;
    int picked_ = 0;
    bool busy_ = false;
    Close close_;
};

class PosNotFound : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 900;
    static constexpr int kLeftWidth = 300;
    // Below this window height the rows and gaps take their short form, so
    // that the attach button stays on screen without scrolling.
    static constexpr int kShortWindow = 760;

    // Takes the state over; its choices close the dialog the view lies in.
    explicit PosNotFound(PosNotFoundState* state, QWidget* parent = nullptr);
    PosNotFoundState* state() const { return state_; }
    QLineEdit* filterField() const { return filter_; }
    bool compact() const { return compact_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build();
    void fitWindow();
    QWidget* leftColumn();
    QWidget* rightColumn();
    void refresh();
    void closeWith(PosNotFoundAction action);

    PosNotFoundState* state_;
    bool compact_ = false;
    QPointer<QWidget> watched_;
    QWidget* body_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLay_ = nullptr;
    QWidget* attach_ = nullptr;
    QVBoxLayout* attachHolder_ = nullptr;
};

namespace pos_not_found {

// What the cashier did about the code; none when closed without a choice.
QCoro::Task<std::optional<PosNotFoundAction>> showPosNotFound(QWidget* context, PosController* controller, QString code);

} // namespace pos_not_found
