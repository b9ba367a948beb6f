#pragma once
// The narrow dashboard column: which sections show for the answer and the
// user's permissions, the quick-action row, the stat cards, the overdue
// clock and the shortcut tiles.

#include "core/models/dashboard.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace anim { class Loop; }

namespace dashboard_narrow {

// The column's sections in order, each named: "employee", "hero", "goalPrompt",
// "quick", "overdueMasked", "overdue", "dueToday", "supplier", "lowStock",
// "expiring", "discount", "stats", "week", "tiles", "salesMasked", "sales", "allClear".
QStringList sections(const Dashboard& d);

// The quick-action row's tiles: "sell", "debt", "intake", then "returns" or "quick".
QStringList quickTiles();

struct Shortcut {
    SubScreen sub;
    QString glyph, labelKey, perm;
};
// The shortcut tiles the user may open, in table order.
QList<Shortcut> shortcuts();
// 6 columns from 700 logical pixels, else 3.
int tileColumns(int width);
double tileWidth(int width);

// The stat cards: "owed" (debts visible), "owe", "net"; their figures.
struct Stat {
    QString id, icon, tone, label, value;
    QColor color;
    bool tappable;
};
QList<Stat> stats(const Dashboard& d, bool debtsVisible, const AppTokens& t);

// An expiring product's first subtitle part and whether it is urgent.
QString expiryDays(const Product& p);
bool expiryUrgent(const Product& p);
// A supplier debt's subtitle, empty when it has neither note nor due date.
QString supplierSubtitle(const SupplierDebt& d);

} // namespace dashboard_narrow

// The clock of the overdue summary, its long hand turning once every 4 s.
class SpinClock : public QWidget {
    Q_OBJECT
public:
    explicit SpinClock(QColor color = QColor(), QWidget* parent = nullptr);
    double angle() const;
    QSize sizeHint() const override { return QSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    anim::Loop* spin_;
};

// The shortcut tiles in rows of 3, or 6 from 700 px.
class ShortcutTiles : public QWidget {
    Q_OBJECT
public:
    ShortcutTiles(QList<QWidget*> tiles, QWidget* parent = nullptr);
    int columns() const { return dashboard_narrow::tileColumns(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, heightForWidth(120)); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    QList<QWidget*> tiles_;
};
