#pragma once
// The tiles of the products found by the sale screen's search (or offered for
// an unknown code), and the price column they share with the wide layout.

#include "core/models/goods.h"
#include "ui/ds_controls.h"

#include <QString>
#include <QWidget>

namespace sale_results {
// "bad" at no stock, "warn" above 0 up to the product's low-stock threshold
// (3 when it has none), "" (muted) above it.
QString stockTone(const Product& product);
// "Qoldiq: 2 kg".
QString stockLine(const Product& product);
struct PriceTexts {
    QString price;   // after the discount when there is one
    QString struck;  // the undiscounted price; empty without a discount
};
PriceTexts priceTexts(const Product& product);
} // namespace sale_results

// The price of a product at a size: the discounted price in the ok colour over
// the struck-through full price, or the plain price; aligned to the right.
class PriceCol : public QWidget {
    Q_OBJECT
public:
    PriceCol(const Product& product, qreal size, QWidget* parent = nullptr);
    const sale_results::PriceTexts& texts() const { return texts_; }
    bool discounted() const { return !texts_.struck.isEmpty(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont priceFont() const;
    QFont struckFont() const;
    sale_results::PriceTexts texts_;
    qreal size_;
};

// One found product; a tap adds it to the cart.
class ResultTile : public DsTappable {
    Q_OBJECT
public:
    ResultTile(const Product& product, const QString& itemLine, DsTap tap, QWidget* parent = nullptr);
    const Product& product() const { return product_; }
    QString itemLine() const { return itemLine_; }
    QString stockText() const { return stock_; }
    // The colour the stock line is drawn in now.
    QColor stockColor() const;
    PriceCol* priceCol() const { return price_; }
    void setDivider(bool on) { divider_ = on; update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Product product_;
    QString itemLine_, stock_;
    QWidget* text_ = nullptr;
    PriceCol* price_ = nullptr;
    QWidget* plus_ = nullptr;
    bool divider_ = false;
};
