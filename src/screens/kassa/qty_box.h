#pragma once
// The editable quantity of a cart line. The owner rebuilds it with the line's
// quantity after every change; the box keeps the cashier's typing as long as it
// reads as that quantity, so an edit is not disturbed by its own echo.

#include <QLineEdit>
#include <QString>

#include <cstdint>

#include <functional>

class QtyBox : public QLineEdit {
    Q_OBJECT
public:
    using OnChanged = std::function<void(double qty)>;
    // key: "qty-" + cart id + "-" + product id, also the object name.
    QtyBox(const QString& key, double qty, const QString& unit, OnChanged onChanged, QWidget* parent = nullptr);

    static QString keyOf(int64_t cartId, int64_t productId);

    QString key() const { return objectName(); }
    double qty() const { return qty_; }
    QString unit() const { return unit_; }
    bool fractional() const { return fractional_; }
    // The unit shown after the number (fractional units only); empty otherwise.
    QString suffix() const { return suffix_; }
    // The owner's new quantity: without focus the text follows it; with focus the
    // text stays while it reads as this quantity, else it is replaced.
    void setQty(double qty);
    void setOnChanged(OnChanged f) { onChanged_ = std::move(f); }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void restyle();
    double qty_;
    QString unit_;
    bool fractional_;
    QString suffix_;
    OnChanged onChanged_;
};
