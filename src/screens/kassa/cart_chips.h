#pragma once
// The open carts as chips (the narrow sale screen) and the sheet that renames
// or deletes the active cart. The operations themselves are the sale state's
// (_selectCart, _addCart, _renameCart, _removeCart).

#include "ui/anim/kf.h"
#include "ui/ds_controls.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

struct Cart;
class SaleState;
class InputBox;
class QLabel;
class QScrollArea;

namespace cart_chips {
// At most this many carts are open at once.
inline constexpr int kMaxCarts = 8;
// The chip's first line: the trimmed name or "№" and the number, then " · " and the grouped total for a cart with lines.
QString mainText(const Cart& cart);
// The chip's second line: the number of lines and "ta" / "шт", or the short empty text.
QString subText(const Cart& cart);
// "Bir vaqtda 8 tagacha savat ochiladi — hozir N tasi ochiq" in the current language.
QString limitText(int open);
// The info icon's pulse (2 s) and the delete icon's swing (5 s).
const KfSpec& a2Pulse();
const KfSpec& a2Swing();
// Keeps the item (the active cart) scrolled whole into the area's view, now
// and whenever the area or its content changes size.
void keepInView(QScrollArea* area, QWidget* item);
} // namespace cart_chips

// One cart: its name or number with the total, its lines; the active one in the accent gradient.
class CartChip : public DsTappable {
    Q_OBJECT
public:
    CartChip(const Cart& cart, bool active, DsTap tap, QWidget* parent = nullptr);
    QString mainText() const { return main_; }
    QString subText() const { return sub_; }
    bool active() const { return active_; }
    int64_t cartId() const { return id_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QString main_, sub_;
    bool active_;
    int64_t id_;
};

// The stadium that opens a new cart.
class NewCartChip : public DsTappable {
    Q_OBJECT
public:
    explicit NewCartChip(DsTap tap, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// The body of the rename sheet for one cart, rebuilt in place as the name changes.
class CartRenameBody : public QWidget {
    Q_OBJECT
public:
    CartRenameBody(SaleState* sale, int64_t cartId, QWidget* sheet);
    InputBox* field() const { return field_; }
    QWidget* clearButton() const { return clear_; }
    QWidget* deleteButton() const { return delete_; }
    QLabel* infoText() const { return info_; }
    void sync();

private:
    QPointer<SaleState> sale_;
    int64_t cartId_;
    InputBox* field_ = nullptr;
    QWidget* clear_ = nullptr;
    QLabel* info_ = nullptr;
    QWidget* delete_ = nullptr;
    QWidget* deleteHolder_ = nullptr;
};
