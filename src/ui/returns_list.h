#pragma once
// This month's returns over a ReturnsInfo that its host loads and refreshes
// (the sales history and the returns screen); it loads nothing itself.

#include "core/models/sales.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
struct KfSpec;

namespace returns_list {
// The refund's text: card, back to the debt, else cash.
QString refundLabel(const QString& refundType);
// The row's subline: day and time, then the customer and the reason when given.
QString subline(const ReturnRow& r);
// The summary icon's turn (rotation keys over 4.8 s).
const KfSpec& aSpin();
} // namespace returns_list

class ReturnsList : public QWidget {
    Q_OBJECT
public:
    // Opens the card of the sale a return was made against (the host asks the shell for it).
    using OpenSale = std::function<void(QWidget* context, int64_t saleId)>;

    explicit ReturnsList(std::optional<ReturnsInfo> returns, OpenSale openSale = {}, QWidget* parent = nullptr);
    void setReturns(std::optional<ReturnsInfo> returns);
    const std::optional<ReturnsInfo>& returns() const { return returns_; }
    // The rows' list (null while none shows) and a tap as the pointer gives it.
    class PaintedListView* rowsView() const { return rows_; }
    void tapRow(int row);

private:
    void rebuild();
    std::optional<ReturnsInfo> returns_;
    OpenSale openSale_;
    QVBoxLayout* col_;
    class PaintedListView* rows_ = nullptr;
};
