#pragma once
// The painted lists of the inbox: the day-grouped cards of the list layout and
// the rows of the table layout, with day titles and the load-more button.

#include <QHash>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

#include <memory>

#include "ui/count_chip.h"
#include "ui/ds_controls.h"
#include "ui/row_list.h"

class DsButton;
class NotificationsScreen;
namespace anim { class Loop; }

struct NotifRow {
    enum Kind { Day, Item, More };
    Kind kind = Item;
    int entry = -1;  // index into the screen's entries (items)
    QString day;     // the title (day rows)
};

class NotifRowsModel : public RowListModel<NotifRow> {
    Q_OBJECT
public:
    using RowListModel<NotifRow>::RowListModel;

protected:
    QVariant roleData(const NotifRow& row, int role) const override {
        return role == Qt::DisplayRole ? QVariant(row.day) : QVariant();
    }
};

class NotifRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    NotifRowDelegate(NotificationsScreen* screen, bool table, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), screen_(screen), table_(table) {}
    static constexpr int kColumn = 860;
    static constexpr int kTableRow = 52;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    // The moving parts of the first rows of the list layout at the loop's time.
    void setMotionMs(double ms) { motionMs_ = ms; }
    // The tile's turn, the pending badge's opacity and the dot's ping phase.
    struct Motion {
        double turn = 0, badge = 1, ping = 0;
    };
    static Motion motionAt(double ms);
    // The card's rectangle of a list row inside the view's row rectangle.
    static QRectF cardRect(const QRect& row);
    // Drops what was read from the entries: they have changed.
    void forget() { shown_.clear(); }

private:
    // What a row shows of its entry, read once: the moving rows repaint on
    // every frame.
    struct Shown;
    const Shown& shownOf(int entry) const;
    void paintDay(QPainter* p, const QRect& r, const QString& title) const;
    void paintCard(QPainter* p, const QRect& r, int entry) const;
    void paintTableRow(QPainter* p, const QRect& r, int entry) const;
    NotificationsScreen* screen_;
    bool table_;
    double motionMs_ = 0;
    mutable QHash<int, std::shared_ptr<const Shown>> shown_;
};

class NotifListView : public PaintedListView {
    Q_OBJECT
public:
    NotifListView(NotificationsScreen* screen, bool table, QWidget* parent = nullptr);
    NotifRowsModel* rows() const { return model_; }
    bool table() const { return table_; }
    // Rebuilds the rows (keeps the scroll position); the button is made anew.
    void setRows(QList<NotifRow> rows);
    DsButton* moreButton() const { return more_; }
    // The view row of an entry, or -1.
    int rowOfEntry(int entry) const;
    // A click on a row as the pointer would give it.
    void clickRow(int row);
    anim::Loop* motion() const { return motion_; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void tapRow(int row);
    NotificationsScreen* screen_;
    bool table_;
    NotifRowsModel* model_;
    NotifRowDelegate* delegate_;
    DsButton* more_ = nullptr;
    anim::Loop* motion_ = nullptr;
};

// The glyph tile of a notification in its tone, still.
class NotifTile : public QWidget {
    Q_OBJECT
public:
    NotifTile(QString glyph, QString tone, int size, QWidget* parent = nullptr);
    QString glyph() const { return glyph_; }
    QString tone() const { return tone_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_, tone_;
};

// A filter chip of the table layout: its label and, fainter, its count.
class NotifChip : public DsCountChip {
    Q_OBJECT
public:
    NotifChip(QString label, int count, bool current, DsTap tap, QWidget* parent = nullptr);
    bool current() const { return chosen(); }
};

// One row of the detail pane: a label and a value on one line, a line under.
class NotifPaneRow : public QWidget {
    Q_OBJECT
public:
    NotifPaneRow(QString label, QString value, QColor valueColor, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString value() const { return value_; }
    QColor valueColor() const { return color_; }
    QSize sizeHint() const override { return {300, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_, value_;
    QColor color_;
};
