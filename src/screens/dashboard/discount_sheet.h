#pragma once
// The bulk discount sheet: one percentage on the ticked products, or their
// discount taken away, with one request; true once a save went through.

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class DsButton;
class DsChip;
namespace anim { class Loop; }

namespace discount_sheet {
inline const QList<int> kPercents = {10, 20, 30, 50};
// "3 kun", "bugun tugaydi", the expiry date, or empty.
QString expiryText(const Product& p);
// The expiry line is urgent: a day or less left.
bool expiryUrgent(const Product& p);
// "Chegirma qo'yish −20% (5)".
QString applyLabel(int percent, int ticked);
QCoro::Task<bool> showDiscountSheet(QWidget* context, QList<Product> products);
} // namespace discount_sheet

// The product rows, painted; a tap on a row toggles its tick.
class DiscountRows : public QWidget {
    Q_OBJECT
public:
    DiscountRows(const QList<Product>* products, const QList<int64_t>* picked, const int* percent, QWidget* parent = nullptr);
    static constexpr int kRowH = 60;
    QRect rowRect(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }
signals:
    void rowTapped(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    const QList<Product>* products_;
    const QList<int64_t>* picked_;
    const int* percent_;
    anim::Loop* pop_;
    anim::Loop* blip_;
};

class DiscountBody : public QWidget {
    Q_OBJECT
public:
    DiscountBody(QList<Product> products, QWidget* sheet, QWidget* parent = nullptr);
    int percent() const { return percent_; }
    const QList<int64_t>& picked() const { return picked_; }
    bool busy() const { return busy_; }
    DsButton* applyButton() const { return apply_; }
    DsButton* removeButton() const { return remove_; }
    DiscountRows* rows() const { return rows_; }
    void setPercent(int p);
    void _toggle(std::optional<int64_t> id);
    QCoro::Task<void> _apply(int percent);
    // The busy look without a request (pictures of the state).
    void showBusy(bool on) {
        busy_ = on;
        refresh();
    }

private:
    void refresh();
    QList<Product> products_;
    QPointer<QWidget> sheet_;
    int percent_ = 20;
    QList<int64_t> picked_;
    bool busy_ = false;
    bool lastRemove_ = false;
    QList<DsChip*> chips_;
    DiscountRows* rows_ = nullptr;
    DsButton* apply_ = nullptr;
    DsButton* remove_ = nullptr;
};
