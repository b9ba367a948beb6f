#pragma once
// One line of the active cart on the narrow sale screen: the picture, the
// name, the unit price after the product's discount, the notice of a price
// that changed, a detail line, the stock warning and the stepper around the
// editable quantity.

#include "core/models/goods.h"
#include "ui/ds_controls.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QtyBox;

// A 38-px round step button: plain (minus) or primary (plus, on the accent gradient).
class StepButton : public DsTappable {
    Q_OBJECT
public:
    StepButton(const QString& icon, DsTap tap, bool primary, QWidget* parent = nullptr);
    bool primary() const { return primary_; }
    // The accent shadow of the primary button; painted by the owner, which has room around it.
    static DsShadows primaryShadows(const AppTokens& t);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_;
    bool primary_;
};

namespace cart_lines {
// The detail under the price: the item line, else the barcode, else "PLU " and the PLU.
QString detailText(const QString& itemLine, const Product& product);
// "stockShort: 2 kg" while the quantity is above the stored stock; empty otherwise.
QString stockWarning(const Product& product, double qty);
// "−10%" for a product discount above 0; empty otherwise.
QString discountBadge(const Product& product);
// The unit price after the discount, per price basis.
QString linePriceText(const Product& product);
} // namespace cart_lines

// The texts of a line: the name (two lines at most), the price with its badge,
// the detail and the warning, painted.
class CartLineInfo : public QWidget {
    Q_OBJECT
public:
    CartLineInfo(const Product& product, const QString& detail, QWidget* parent = nullptr);
    void setWarning(const QString& w);
    // A newer copy of the line's product: name, price, badge and detail follow it.
    void setProduct(const Product& product, const QString& detail);
    // "Narx o'zgardi (avval 4 000)" under the price; empty for none.
    void setNotice(const QString& n);
    QString notice() const { return notice_; }
    QString name() const { return name_; }
    QString price() const { return price_; }
    QString badge() const { return badge_; }
    QString detail() const { return detail_; }
    QString warning() const { return warning_; }
    // The name as drawn at the current width: at most two lines, the last cut with "…".
    QStringList nameLines(qreal width) const;
    // The warning as drawn: wrapped, at most two lines.
    QStringList warningLines(qreal width) const;
    // The notice as drawn: wrapped, at most two lines.
    QStringList noticeLines(qreal width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Wrapping the texts is what a height costs: a layout asks for the same
    // widths again and again, so the last two answers are kept until a text changes.
    void textsChanged();
    QString name_, price_, badge_, detail_, warning_, notice_;
    mutable std::pair<int, int> hfw_[2] = {{-1, 0}, {-1, 0}};
};

class CartLineTile : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(int direction)> step;
        std::function<void(double qty)> typed;
    };
    // key: the quantity box's key, which ties the tile to one product in one cart.
    CartLineTile(const QString& key, const Product& product, double qty, const QString& detail, Hooks hooks,
                 QWidget* parent = nullptr);
    QString key() const { return key_; }
    // The line's quantity after a change; the box keeps typing that reads as it.
    void setQty(double qty);
    // The line as the cart holds it now: a newer copy of the product (its price
    // and stock), the quantity, the detail line and the price notice.
    void setLine(const Product& product, double qty, const QString& detail, const QString& notice);
    const Product& product() const { return product_; }
    void setDivider(bool on);
    bool divider() const { return divider_; }
    QtyBox* qtyBox() const { return box_; }
    StepButton* minus() const { return minus_; }
    StepButton* plus() const { return plus_; }
    CartLineInfo* info() const { return info_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_;
    Product product_;
    QtyBox* box_ = nullptr;
    StepButton* minus_ = nullptr;
    StepButton* plus_ = nullptr;
    QWidget* pill_ = nullptr;
    CartLineInfo* info_ = nullptr;
    bool divider_ = false;
};
