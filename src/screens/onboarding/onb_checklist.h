#pragma once
// The start checklist as a column of rows, in the ready screen's full style
// (rows divided by lines, each with its pill) or the desk welcome's compact one
// (bordered boxes), with the round mark of each row; and the small pieces the
// onboarding's screens share (the waiting spinner, a glyph tile, an elided line).

#include "screens/onboarding/onb_intro.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace anim {
class Loop;
}
class QLabel;
struct DsTextStyle;

class OnbCheck : public QWidget {
    Q_OBJECT
public:
    OnbCheck(bool done, bool active, int size, QWidget* parent = nullptr);
    bool done() const { return done_; }
    bool active() const { return active_; }
    // Only an active mark pings.
    QWidget* ping() const { return ping_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool done_, active_;
    int size_;
    QWidget* ping_ = nullptr;
};

class OnbChecklist : public QWidget {
    Q_OBJECT
public:
    OnbChecklist(QList<OnbCheckItem> items, bool compact, QWidget* parent = nullptr);
    const QList<OnbCheckItem>& items() const { return items_; }
    bool compact() const { return compact_; }
    // Row i's widget: its check, its pill (full style only) and its texts.
    QWidget* row(int i) const { return rows_.value(i); }
    OnbCheck* check(int i) const { return checks_.value(i); }
    QString pillText(int i) const { return pills_.value(i); }
    // The full style's pill for an item: done, the current step, or optional.
    static QString pillFor(const OnbCheckItem& item, bool current);
    // Rows are announced as check boxes, checked when their item is done.
    static bool announcedChecked(const QWidget* row);

private:
    QList<OnbCheckItem> items_;
    bool compact_;
    QList<QWidget*> rows_;
    QList<OnbCheck*> checks_;
    QStringList pills_;
};

namespace onb_parts {
// A small circular progress indicator in the accent colour.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 28, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
    double t_ = 0;
    anim::Loop* loop_ = nullptr;
};

// A rounded tile with a glyph: fill and glyph colours given.
class GlyphTile : public QWidget {
    Q_OBJECT
public:
    GlyphTile(const QString& glyph, int size, const QColor& fill, const QColor& ink, QWidget* parent = nullptr);
    QColor fill() const { return fill_; }
    QColor ink() const { return ink_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_;
    int size_;
    QColor fill_, ink_;
};

// Holds one child centred, at most maxWidth wide, over the full height, inside margins.
class Column : public QWidget {
    Q_OBJECT
public:
    Column(QWidget* child, int maxWidth, const QMargins& margins, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* child_;
    int max_;
    QMargins m_;
};

// A plain-text label in a style; wrapped or cut with an ellipsis.
QLabel* label(const QString& text, const DsTextStyle& style, bool wrap, QWidget* parent = nullptr);
// A vertical scroll area without a frame over a transparent content.
class QScrollArea* scroller(QWidget* content, QWidget* parent = nullptr);
// The same, asking for its content's whole height: in a card as high as its content it scrolls
// only when the window is too short.
class QScrollArea* fittedScroller(QWidget* content, QWidget* parent = nullptr);
} // namespace onb_parts
