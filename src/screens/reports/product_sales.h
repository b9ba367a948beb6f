#pragma once
// One product's sales within the report's period: the totals, the purity
// marks sold and a row per sale. Pushed over the report, which it leaves as it was.

#include "core/json_view.h"
#include "ui/frames.h"
#include "ui/row_list.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

#include <chrono>
#include <exception>
#include <optional>

class QVBoxLayout;
namespace anim { class Loop; }

class ProductSalesState : public QObject {
    Q_OBJECT
public:
    struct Params {
        QString name;
        std::optional<int64_t> productId;
        QString period;
        std::optional<QString> from;
        std::optional<QString> to;
    };
    ProductSalesState(Params p, bool load, QObject* parent = nullptr);
    const Params& params() const { return p_; }

    std::optional<JsonView> _answer;
    bool _failed = false;
    // What the failure view tells (offline or the server's message).
    std::exception_ptr _failure;

    QCoro::Task<void> _load();
    void load();

signals:
    void changed();

private:
    Params p_;
};

// The figure card: label above a value that blips now and then after its delay.
class Duo : public QWidget {
    Q_OBJECT
public:
    Duo(const QString& label, const QString& value, std::chrono::milliseconds delay, QWidget* parent = nullptr);
};

// A sale row: date and time, the detail line (the returned part in red), the amount.
class SaleRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRow = 64;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    // The press pulse's loop position (negative: still).
    double pressT = -1;
    // The scale row r shows at the loop position.
    static double pressScale(int row, double t);
};

namespace product_sales {
// The texts of one sale row.
struct RowTexts {
    QString title, detail, returned, amount;
};
RowTexts rowTexts(const JsonView& item);
} // namespace product_sales

class ProductSalesPage : public SubPage {
    Q_OBJECT
public:
    using Params = ProductSalesState::Params;
    explicit ProductSalesPage(Params p, bool load = true, QWidget* parent = nullptr);
    ProductSalesState* state() const { return state_; }
    void rebuild();

private:
    QWidget* loaded(const JsonView& a);
    ProductSalesState* state_;
    QVBoxLayout* host_;
    QPointer<QWidget> content_;
};
