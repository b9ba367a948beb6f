#pragma once
// Goods intake of one product at the desk: the quantity that came, the cost
// and sell prices and the low-stock threshold typed on the desk's keypad, the
// stock after the intake and the profit per unit, saved through the queued
// path (so it works offline), with the label sheet after it when asked. The
// state lives in PosIntakeState, outside the widgets; the desk hands the view
// a new product or code through configure().

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class PosButton;
class PosController;
class PosLabel;
class PosPrimary;
class QScrollArea;
class QVBoxLayout;

class PosIntakeState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 8;
    // The label sheet shown after a save with a label (tests put their own in).
    using LabelSheet = std::function<QCoro::Task<void>(QWidget* context, Product product)>;
    static void setLabelSheet(LabelSheet sheet);

    PosIntakeState(PosController* controller, std::optional<Product> product, std::optional<QString> code,
                   std::function<void()> onDone, QObject* parent = nullptr);

    // The four fields in their screen order: "qty", "cost", "sell", "min".
    static const QStringList& fields();
    static QString fieldLabel(const QString& key);

    // ---- inputs
    PosController* controller() const { return controller_; }
    const std::optional<Product>& product() const { return product_; }
    const std::optional<QString>& code() const { return code_; }
    bool found() const { return product_.has_value(); }
    // What the desk hands on every redraw: another product object or another
    // code fills the fields anew, the same ones keep what was typed.
    void configure(std::optional<Product> product, std::optional<QString> code, std::function<void()> onDone);
    void reset();

    // ---- the state
    QString text(const QString& key) const { return v_.value(key); }
    const QString& active() const { return active_; }
    const QString& name() const { return name_; }
    bool busy() const { return busy_; }
    bool saved() const { return saved_; }
    // The field as a whole number; 0 when empty or not a whole number.
    int64_t n(const QString& key) const;

    // ---- what the view shows
    // The stored unit of a found product ("dona" without one); "dona" / "шт" for a new one.
    QString unit() const;
    // The product's own code, else the scanned one, trimmed; empty without either.
    QString barcode() const;
    // The code and the category, joined by " · ".
    QString codeLine() const;
    double stockNow() const;
    double stockAfter() const { return stockNow() + double(n(QStringLiteral("qty"))); }
    int64_t profit() const { return n(QStringLiteral("sell")) - n(QStringLiteral("cost")); }
    int margin() const;
    // "bad", "ok" or "warn".
    QString tone() const;
    int64_t batchSum() const { return n(QStringLiteral("qty")) * n(QStringLiteral("cost")); }
    int64_t expectedProfit() const { return profit() * n(QStringLiteral("qty")); }
    // The field's value as its tile shows it.
    QString shown(const QString& key) const;
    // The intake's body, keys in the service's order.
    Json body() const;

    // ---- input
    void key(const QString& k);
    void activate(const QString& key);
    QCoro::Task<void> rename(QWidget* context);
    QCoro::Task<void> save(QWidget* context, bool label = false);

signals:
    void changed();

private:
    QPointer<PosController> controller_;
    std::optional<Product> product_;
    std::optional<QString> code_;
    std::function<void()> onDone_;
    QHash<QString, QString> v_;
    QString active_ = QStringLiteral("qty");
    QString name_;
    bool busy_ = false;
    bool saved_ = false;
    // A key went to "min" since the last reset: only then is the threshold written.
    bool minTyped_ = false;
};

class PosIntake : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 400;
    // Below this window height the panel's keys and cards take their short form.
    static constexpr int kShortWindow = 760;
    // Below this window width the panel narrows and long lines take rows of their own.
    static constexpr int kNarrowWindow = 1100;
    static constexpr int kNarrowPanelWidth = 330;

    PosIntake(PosController* controller, const std::optional<Product>& product, const std::optional<QString>& code,
              std::function<void()> onDone, QWidget* parent = nullptr);
    PosIntakeState* state() const { return state_; }
    void configure(const std::optional<Product>& product, const std::optional<QString>& code, std::function<void()> onDone);
    bool compact() const { return compact_; }
    bool narrow() const { return narrow_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build();
    void refresh();
    void fitWindow();
    QWidget* productCard();
    QWidget* tiles();
    QWidget* profitCard();
    QWidget* infoTiles();
    QWidget* panel();

    PosIntakeState* state_;
    bool compact_ = false;
    bool narrow_ = false;
    QPointer<QWidget> watched_;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};
