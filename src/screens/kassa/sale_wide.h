#pragma once
// The sale screen at a desk: three columns on one screen. On the left the
// search with a grid of every product and its category chips; in the middle
// the active cart with its tabs and compact lines; on the right the payment
// panel that stays on screen. Driven by the same state as the narrow layout;
// its keys (F2, F4, F9, Esc) work anywhere inside it.

#include "core/carts/carts.h"
#include "core/models/goods.h"
#include "ui/ds_controls.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class SaleState;
class QtyBox;
class QScrollArea;
class QLabel;
class QShortcut;
class QHBoxLayout;
class QVBoxLayout;
class StepButton;
class FittedText;
class WidePayPanel;

namespace sale_wide {
// The width of the cart column and of the payment column for the screen's own width.
int sideWidth(int width);
// 3 from 1240, else 2.
int gridColumns(int width);
// The search results when there are any or a code waits; all products for a search shorter than 2 characters.
QList<Product> pcBase(const QList<Product>& results, bool codeWaiting, const QString& search,
                      const std::optional<QList<Product>>& all);
// The base within the chosen category; the whole base when nothing of it is left.
QList<Product> shownResults(const QList<Product>& base, const std::optional<QString>& category);
// The distinct categories of the base in order of first appearance, blank ones left out, kept untrimmed.
QStringList categoriesOf(const QList<Product>& base);
// The first characters of the first two words, upper-cased; "?" for a blank name.
QString initials(const QString& name);
// "warn", "bad", "ok" or "accent", the same for the same name in every run.
QString toneOf(const QString& name);
// Puts the view into the slot in place of what it held (deleted later) and shows the slot while it holds one.
void fillSlot(QWidget* slot, QWidget* view);
// The sum of the quantities: "3" when whole, else one decimal ("2.5").
QString pcQtyLabel(const QList<CartLine>& lines);
} // namespace sale_wide

// The product grid: tiles painted in columns, only those in view; a tap adds the product.
class PcGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 116;
    static constexpr int kGap = 10;
    explicit PcGrid(std::function<void(const Product&)> onTap, QWidget* parent = nullptr);
    void setItems(const QList<Product>& items, const QSet<int64_t>& inCart, int columns);
    int count() const { return int(items_.size()); }
    int columns() const { return columns_; }
    const Product& item(int i) const { return items_[i]; }
    bool inCart(int i) const;
    QRect tileRect(int i) const;
    int tileAt(const QPoint& pos) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void paintTile(QPainter& p, int i, const QRect& r);
    const QPixmap* picture(const QString& url);
    std::function<void(const Product&)> onTap_;
    QList<Product> items_;
    QSet<int64_t> inCart_;
    int columns_ = 2;
    QHash<QString, QPixmap> pictures_;
    QSet<QString> asked_;
};

// One line of the cart column: name and unit price, the steppers and box, the line sum.
class CompactLine : public QWidget {
    Q_OBJECT
public:
    CompactLine(const QString& key, const CartLine& line, std::function<void(int)> step,
                std::function<void(double)> typed, QWidget* parent = nullptr);
    QString key() const { return key_; }
    QtyBox* qtyBox() const { return box_; }
    StepButton* minus() const { return minus_; }
    StepButton* plus() const { return plus_; }
    QString sumShown() const;
    QString priceShown() const;
    // The notice of a price that changed while the line waited; empty for none.
    QString noticeShown() const;
    bool overStock() const { return over_; }
    void setLine(const CartLine& line, const QString& notice = {});
    // Name and price over the steppers and the sum: a narrow cart column keeps the name readable so.
    bool stacked() const { return stacked_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place(bool stacked);

    QString key_;
    QWidget* texts_;
    class QGridLayout* grid_;
    bool stacked_ = false;
    class DsElidedText* name_;
    class DsElidedText* price_;
    class DsElidedText* note_;
    QtyBox* box_;
    StepButton* minus_;
    StepButton* plus_;
    FittedText* sum_;
    bool over_ = false;
    QColor priceColor_;  // the colour the price was last given
};

// A key in its small box and what it does.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    KeyCap(const QString& key, const QString& label, QWidget* parent = nullptr);
    QString key() const { return key_; }
    QString label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_, label_;
};

class SaleWide : public QWidget {
    Q_OBJECT
public:
    // What the layout asks of the screen around it: the keys F2 and F9.
    struct Hooks {
        std::function<void()> goSearch;
        std::function<void()> goCheckout;
    };
    // The state's screen gives the theme and the first width.
    SaleWide(SaleState* sale, Hooks hooks, QWidget* parent = nullptr);
    // Brings the views up to the state for the screen's width.
    void sync(int width);
    // The shared search row and the tab's top view, taken in and given back by the screen.
    void adopt(QWidget* searchRow, QWidget* top);
    PcGrid* grid() const { return grid_; }
    WidePayPanel* payPanel() const { return pay_; }
    QWidget* categoryRow() const { return catsShown_ ? catSlot_ : nullptr; }
    QWidget* cartColumn() const { return cartCol_; }
    QWidget* payColumn() const { return payCol_; }
    QWidget* emptyView() const { return emptyView_; }
    QWidget* clearPill() const { return clearPill_; }
    QString customerShown() const;
    QString qtyShown() const;
    QString totalShown() const;
    CompactLine* line(const QString& key) const { return lines_.value(key).data(); }
    QStringList lineKeys() const { return lineOrder_; }
    int sideWidth() const { return side_; }

private:
    void syncTop(int leftWidth);
    void syncCategories(const QList<Product>& base);
    void syncArea(const QList<Product>& shown);
    void syncTabs();
    void syncCart();

    QPointer<SaleState> sale_;
    Hooks hooks_;
    int side_ = 0;
    int width_ = 0;
    QPointer<QWidget> searchRow_;
    QPointer<QWidget> top_;
    QHBoxLayout* row_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* planSlot_ = nullptr;
    QWidget* topBar_ = nullptr;
    QString topSig_;
    QWidget* catGap_ = nullptr;
    QWidget* catSlot_ = nullptr;
    QString catSig_;
    bool catsShown_ = false;
    QScrollArea* area_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    std::optional<QString> bannerCode_;
    bool bannerBuilt_ = false;
    QWidget* offlineSlot_ = nullptr;
    PcGrid* grid_ = nullptr;
    QWidget* emptySlot_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QString emptyNoMatch_;  // the query the empty view says matched nothing, or empty for the empty cart
    QWidget* cartCol_ = nullptr;
    QWidget* tabsSlot_ = nullptr;
    QString tabsSig_;
    QLabel* customer_ = nullptr;
    QWidget* clearPill_ = nullptr;
    QWidget* linesHolder_ = nullptr;
    QScrollArea* linesScroll_ = nullptr;
    QWidget* linesList_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QHash<QString, QPointer<CompactLine>> lines_;
    QStringList lineOrder_;
    QLabel* qty_ = nullptr;
    QLabel* total_ = nullptr;
    QWidget* payCol_ = nullptr;
    WidePayPanel* pay_ = nullptr;
    QString planSig_;
};
