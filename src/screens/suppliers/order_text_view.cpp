/*
 * Shows a text that can be selected and copied but not edited, painting each line through a cached
 * QTextLayout. setText splits the text at newlines and voids the line tops; the next paint or
 * mouse hit has measure rebuild them, then finds its line by binary search in tops_. Row counts
 * come from linesOf and the painted rows from layoutOf, so both must break a line the same way or
 * lines would overlap. Const queries fill the caches, which hold for the current font, and row
 * counts and layouts also for one width.
 */
#include "screens/suppliers/order_text_view.h"

#include "core/i18n.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kLineHeight = 1.45;

// Shared by the counting in linesOf and the drawing in layoutOf, which keeps their breaks equal.
QTextOption wrapOption() {
    QTextOption o;
    // A name longer than the box breaks inside a word rather than being cut.
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}
} // namespace

OrderTextView::OrderTextView(const QString& text, QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setText(text);
}

OrderTextView::~OrderTextView() = default;

void OrderTextView::setText(const QString& text) {
    // An empty first text equals the initial text_, so the second test lets it through; splitting
    // it then gives one empty line.
    if (text == text_ && !lines_.isEmpty()) return;
    text_ = text;
    lines_ = text.split(QLatin1Char('\n'));
    // Old positions could point past the new lines, so a new text drops the selection.
    anchor_ = cursor_ = {};
    selecting_ = false;
    measuredWidth_ = -1;
    // The caches follow the text; what no line uses any more goes once they outgrow it.
    const qsizetype bound = 4 * lines_.size() + 64;
    // For 2000 lines the bound is 8064 entries. Clearing costs only recomputation.
    if (advances_.size() > bound) advances_.clear();
    if (wrapped_.size() > bound) wrapped_.clear();
    if (layouts_.size() > bound) layouts_.clear();
    updateGeometry();
    update();
}

qreal OrderTextView::rowHeight() const {
    const QFontMetricsF fm(font());
    // pixelSize() is -1 for a font set in points, so points are converted: 12 pt at 96 dpi is 16
    // px, and 16 * 1.45 = 23.2 gives a row of 24 unless the font itself is taller.
    const qreal size = font().pixelSize() > 0 ? font().pixelSize() : font().pointSizeF() * logicalDpiY() / 72.0;
    return std::ceil(std::max(fm.height(), size * kLineHeight));
}

qreal OrderTextView::advance(const QString& part) const {
    auto it = advances_.constFind(part);
    if (it != advances_.constEnd()) return *it;
    const qreal a = QFontMetricsF(font()).horizontalAdvance(part);
    advances_.insert(part, a);
    return a;
}

int OrderTextView::linesOf(int index, int width) const {
    const QString& line = lines_[index];
    // An empty line still takes one row.
    if (line.isEmpty() || width <= 0) return 1;
    // The head and tail measured apart: a renumbered line reuses its tail's advance. The sum may
    // differ from the whole by a kerning pair, so only a line well inside the width takes it.
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    // "12. Milk" is measured as "12. " and "Milk"; a line without a space is measured whole.
    const qreal sum = space < 0 ? advance(line) : advance(line.left(space + 1)) + advance(line.mid(space + 1));
    if (sum + QFontMetricsF(font()).averageCharWidth() <= width) return 1;
    // The counts are keyed by text alone, so they must go when the width changes.
    if (wrappedWidth_ != width) {
        wrapped_.clear();
        wrappedWidth_ = width;
    }
    auto it = wrapped_.constFind(line);
    if (it != wrapped_.constEnd()) return *it;
    QTextLayout layout(line, font());
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    int n = 0;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        // The width decides where this row ends, and so where the next createLine starts.
        l.setLineWidth(width);
        ++n;
    }
    layout.endLayout();
    n = std::max(n, 1);
    wrapped_.insert(line, n);
    return n;
}

int OrderTextView::visualLines(int width) const {
    int n = 0;
    for (int i = 0; i < lines_.size(); ++i) n += linesOf(i, width);
    return n;
}

int OrderTextView::heightForWidth(int width) const {
    return int(std::ceil(visualLines(width) * rowHeight()));
}

QSize OrderTextView::sizeHint() const {
    const int w = width() > 0 ? width() : 240;
    return {w, heightForWidth(w)};
}

// Zero width lets a layout squeeze the view; the text then wraps into more rows.
QSize OrderTextView::minimumSizeHint() const { return {0, int(rowHeight())}; }

void OrderTextView::measure(int width) const {
    if (measuredWidth_ == width && tops_.size() == size_t(lines_.size()) + 1) return;
    const qreal row = rowHeight();
    // One entry more than the lines, the last being the bottom. Lines of 1, 2 and 1 rows at 24 px
    // give 0, 24, 72, 96.
    tops_.assign(size_t(lines_.size()) + 1, 0);
    int rows = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        tops_[size_t(i)] = int(std::lround(rows * row));
        rows += linesOf(i, width);
    }
    tops_.back() = int(std::lround(rows * row));
    measuredWidth_ = width;
}

// The cache owns the result, so use it before the text, font or width changes. Equal lines share
// one layout, so its positions start at zero and the caller adds the line's top.
QTextLayout* OrderTextView::layoutOf(int index) const {
    if (layoutWidth_ != width()) {
        layouts_.clear();
        layoutWidth_ = width();
    }
    const QString& line = lines_[index];
    auto it = layouts_.constFind(line);
    if (it != layouts_.constEnd()) return it->get();
    auto layout = std::make_shared<QTextLayout>(line, font());
    layout->setTextOption(wrapOption());
    const qreal row = rowHeight();
    // Centres the glyphs in the row: a 19 px font in a 24 px row starts 2.5 px down.
    const qreal lead = (row - QFontMetricsF(font()).height()) / 2;
    layout->beginLayout();
    int k = 0;
    for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine(), ++k) {
        l.setLineWidth(width());
        l.setPosition(QPointF(0, k * row + lead));
    }
    layout->endLayout();
    layouts_.insert(line, layout);
    return layout.get();
}

void OrderTextView::paintEvent(QPaintEvent* e) {
    measure(width());
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const Pos from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    const QRect area = e->rect();
    auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, area.top());
    int i = int(std::max<std::ptrdiff_t>(0, (first - tops_.begin()) - 1));
    for (; i < lines_.size() && tops_[size_t(i)] <= area.bottom(); ++i) {
        QList<QTextLayout::FormatRange> selections;
        if (from < to && i >= from.line && i <= to.line) {
            // Only the end lines of the selection are cut at a column; those between are taken
            // whole.
            const int a = i == from.line ? from.col : 0;
            const int b = i == to.line ? to.col : int(lines_[i].size());
            if (b > a) {
                QTextLayout::FormatRange r;
                r.start = a;
                r.length = b - a;
                r.format.setBackground(palette().color(QPalette::Highlight));
                r.format.setForeground(palette().color(QPalette::HighlightedText));
                selections << r;
            }
        }
        layoutOf(i)->draw(&p, QPointF(0, tops_[size_t(i)]), selections);
    }
}

void OrderTextView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    measuredWidth_ = -1;
}

void OrderTextView::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) fontChanged();
}

void OrderTextView::fontChanged() {
    advances_.clear();
    wrapped_.clear();
    layouts_.clear();
    // No real width is -1, so each cache is rebuilt on next use.
    wrappedWidth_ = layoutWidth_ = measuredWidth_ = -1;
    updateGeometry();
    update();
}

OrderTextView::Pos OrderTextView::hit(const QPoint& pt) const {
    measure(width());
    if (lines_.isEmpty()) return {};
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, pt.y());
    // Points above or below the text fall on the first or last line, so a drag may leave the
    // widget.
    const int i = std::clamp(int(it - tops_.begin()) - 1, 0, int(lines_.size()) - 1);
    QTextLayout* layout = layoutOf(i);
    // The wrapped row inside the line: y 50 in a line with top 24 and 24 px rows gives row 1.
    const int k = std::clamp(int((pt.y() - tops_[size_t(i)]) / rowHeight()), 0, std::max(0, layout->lineCount() - 1));
    const QTextLine l = layout->lineAt(k);
    return {i, l.isValid() ? l.xToCursor(pt.x()) : 0};
}

QString OrderTextView::selectedText() const {
    const Pos from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    if (!(from < to)) return {};
    QStringList out;
    for (int i = from.line; i <= to.line && i < lines_.size(); ++i) {
        const int a = i == from.line ? from.col : 0;
        const int b = i == to.line ? to.col : int(lines_[i].size());
        out << lines_[i].mid(a, b - a);
    }
    // Joins only the text's own lines, so wrapping adds no breaks to the copy.
    return out.join(QLatin1Char('\n'));
}

void OrderTextView::selectAll() {
    anchor_ = {};
    cursor_ = {int(lines_.size()) - 1, lines_.isEmpty() ? 0 : int(lines_.back().size())};
    update();
}

void OrderTextView::mousePressEvent(QMouseEvent* e) {
    // Other buttons leave the selection alone, so the context menu can still copy it.
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    anchor_ = cursor_ = hit(e->position().toPoint());
    selecting_ = true;
    update();
}

void OrderTextView::mouseMoveEvent(QMouseEvent* e) {
    if (!selecting_) return QWidget::mouseMoveEvent(e);
    const Pos p = hit(e->position().toPoint());
    if (p == cursor_) return;
    cursor_ = p;
    update();
}

void OrderTextView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) selecting_ = false;
    QWidget::mouseReleaseEvent(e);
}

void OrderTextView::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) {
        // With nothing selected the clipboard keeps its content, yet the key is still consumed.
        if (const QString s = selectedText(); !s.isEmpty()) QApplication::clipboard()->setText(s);
        return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(e);
}

void OrderTextView::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    const QString s = selectedText();
    QAction* copy = menu.addAction(i18n::t(QStringLiteral("copy")));
    copy->setEnabled(!s.isEmpty());
    // The text is captured by value as the menu opens, so a setText while it is open doesn't alter
    // what is copied.
    connect(copy, &QAction::triggered, this, [s] { QApplication::clipboard()->setText(s); });
    menu.exec(e->globalPos());
}
