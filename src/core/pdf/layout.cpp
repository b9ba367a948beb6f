/*
 * Measures a tree of elements in points, distributes it over pages and writes the result as a PDF.
 * Document::layout asks each element for its height at a width and, when the room left is too
 * small, for a split into a head that stays and a tail that goes to the next page. Document::save
 * then lets the placed elements paint themselves through a Canvas, which scales points to device
 * units. Containers measure their children again while painting, so heightAt must give the same
 * answer for the same width and theme in both passes. Pieces made by a split share the original
 * children instead of copying them.
 */
#include "core/pdf/layout.h"

#include "core/qr.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QMutex>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <deque>

namespace pdf {

namespace {

// Text is measured and written at this resolution. A QImage can carry it
// exactly (50 000 dots per metre), so measuring needs no writer and gives the
// glyph positions the writer uses.
constexpr int kDpi = 1270;
// Slack in points for comparing sums of heights: content that fills a page exactly must not spill
// over because of a rounding error in the last digits.
constexpr double kEps = 1e-6;

// 1270 dots per inch are 1270 / 0.0254 = 50000 per metre. This image and kDpi must change
// together, or lines measured here would break differently from the written ones.
QPaintDevice* measureDevice() {
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(50000);
        i.setDotsPerMeterY(50000);
        return i;
    }();
    return &img;
}

QFont themeFont(const Theme& theme, double size, bool bold) {
    QFont f(theme.family);
    // Qt does not accept a point size of zero or less, so a tiny, negative or non-finite size
    // becomes 0.1.
    f.setPointSizeF(std::isfinite(size) && size > 0.1 ? size : 0.1);
    f.setWeight(bold || theme.allBold ? QFont::Bold : QFont::Normal);
    // No other font stands in for a missing glyph: the document shows exactly its own fonts.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    // Hinting would fit glyph widths to the pixel grid; without it they scale evenly with the font
    // size.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

// Line breaks become line separators (QTextLayout breaks only there); other
// control characters would print as empty boxes.
QString printable(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\r')) {
            // Of a "\r\n" pair the first character is dropped and the second writes the separator,
            // so the pair gives one line break and not two.
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\n')) continue;
            out += QChar::LineSeparator;
        } else if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator) {
            out += QChar::LineSeparator;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

Qt::Alignment qtAlign(Align a) {
    switch (a) {
    case Align::Left: return Qt::AlignLeft;
    case Align::Right: return Qt::AlignRight;
    case Align::Center: break;
    }
    return Qt::AlignHCenter;
}

// Gives the left edge of something w wide in a space that starts at x: with x 10, room 100 and w
// 40 this is 10, 70 or 40 for left, right and centre. A w larger than the room sticks out on the
// free side, or on both when centred.
double alignedX(Align a, double x, double room, double w) {
    switch (a) {
    case Align::Left: return x;
    case Align::Right: return x + room - w;
    case Align::Center: break;
    }
    return x + (room - w) / 2;
}

} // namespace

// About 17.64 device units per point.
double unitsPerPt() { return kDpi / 72.0; }

bool PageFormat::boundedWidth() const { return std::isfinite(width); }
// A height without bound is valid and makes Document::layout produce one page as tall as its
// content; a width without bound is refused there.
bool PageFormat::boundedHeight() const { return std::isfinite(height); }

PageFormat PageFormat::a4(Margins m) {
    const QSizeF s = QPageSize(QPageSize::A4).size(QPageSize::Point);
    return {s.width(), s.height(), m};
}

// The default split, for elements that cannot break by themselves. A result without a tail means
// that all of it stays here, one without a head that all of it moves on. At the top of a page
// moving on would gain nothing, so the element is cut into bands instead. Elements must be owned
// by a shared_ptr, since the pieces keep them alive through shared_from_this.
Split Element::splitAt(double width, double height, bool pageTop, const Theme& theme) const {
    if (heightAt(width, theme) <= height + kEps) return {shared_from_this(), nullptr};
    if (!pageTop) return {nullptr, shared_from_this()};
    return Slice::cut(shared_from_this(), width, height, theme);
}

// ---- Slice

Split Slice::cut(const ElementPtr& e, double width, double at, const Theme& theme) {
    // The negated comparison also catches a cut position that is not a number.
    const double h = e->heightAt(width, theme);
    // Less than a hair of a point left: the whole goes, nothing is lost.
    if (!(at > kEps) || at >= h - kEps) return {e, nullptr};
    // Both slices look at the same child through windows that meet at the cut, so nothing is
    // painted twice or lost. The second window is open-ended and takes whatever height the child
    // has.
    return {std::make_shared<Slice>(e, 0, at), std::make_shared<Slice>(e, at, kUnbounded)};
}

// The window is limited to the child's real height: a child of 100 points seen from 30 to 80 is 50
// high, and seen from 80 on it is 20 high.
double Slice::heightAt(double width, const Theme& theme) const {
    const double h = child_ ? child_->heightAt(width, theme) : 0;
    return std::max(0.0, std::min(h, to_) - from_);
}

double Slice::naturalWidth(const Theme& theme) const { return child_ ? child_->naturalWidth(theme) : 0; }

QList<ElementPtr> Slice::children() const { return child_ ? QList<ElementPtr>{child_} : QList<ElementPtr>{}; }

// The child is painted in full, moved up by the start of the window, and the clip hides what lies
// outside. The clip is intersected with the present one, so a slice inside a clipped parent cannot
// draw beyond that parent.
void Slice::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    if (!child_) return;
    const double h = child_->heightAt(rect.width(), theme);
    QPainter* p = canvas.painter();
    p->save();
    p->setClipRect(canvas.dev(QRectF(rect.x(), rect.y(), rect.width(), heightAt(rect.width(), theme))),
                   Qt::IntersectClip);
    child_->paint(canvas, QRectF(rect.x(), rect.y() - from_, rect.width(), h), theme);
    p->restore();
}

// Cuts the window in two over the same child instead of wrapping a slice in a slice. An element
// that runs over many pages therefore keeps one clip and one level of nesting, however often it is
// cut.
Split Slice::splitAt(double width, double height, bool pageTop, const Theme& theme) const {
    const double h = heightAt(width, theme);
    if (h <= height + kEps) return {shared_from_this(), nullptr};
    // A room of zero would make an empty head and an unchanged tail, so the slice moves on whole.
    if (!pageTop || !(height > kEps)) return {nullptr, shared_from_this()};
    return {std::make_shared<Slice>(child_, from_, from_ + height), std::make_shared<Slice>(child_, from_ + height, to_)};
}

// ---- Text

struct Text::Laid {
    // Width in points, family and allBold form the key by which laid() decides whether this layout
    // can be used again; the lists below hold one entry per kept line.
    double width = -1;
    QString family;
    bool allBold = false;
    std::unique_ptr<QTextLayout> layout;
    QList<double> tops;     // of each line, device units
    QList<double> heights;  // of each line, device units
};

Text::Text(QList<Span> spans, Style style) : spans_(std::move(spans)), style_(std::move(style)) {}

std::shared_ptr<Text> Text::make(const QString& text, Style style) {
    return std::make_shared<Text>(QList<Span>{Span{text, false}}, std::move(style));
}

std::shared_ptr<Text> Text::make(QList<Span> spans, Style style) {
    return std::make_shared<Text>(std::move(spans), std::move(style));
}

QString Text::text() const {
    QString all;
    for (const Span& s : spans_) all += s.text;
    return all;
}

namespace {

// The ranges count positions in the joined text, not in the single spans.
struct Prepared {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

// Joins the spans into one text, because line breaking has to see them as one paragraph. Control
// characters are replaced before positions are counted, so the bold ranges match the text that is
// laid out.
Prepared prepare(const QList<Span>& spans, const Theme& theme, const Text::Style& style) {
    const bool baseBold = style.bold;
    Prepared p;
    for (const Span& s : spans) {
        QString part = printable(s.text);
        if (style.keepDigitGroups) {
            // Just a space with a digit on both sides becomes unbreakable: "12 500 pcs" can break
            // after 500 but not after 12. The loop skips the first and last characters, which lack
            // a neighbour within the span.
            for (qsizetype i = 1; i + 1 < part.size(); ++i)
                if (part[i] == QLatin1Char(' ') && part[i - 1].isDigit() && part[i + 1].isDigit())
                    part[i] = QChar::Nbsp;
        }
        if (part.isEmpty()) continue;
        // A range is needed where a bold span differs from its surroundings; in a bold style or an
        // all-bold theme the font itself is bold already.
        if (s.bold && !baseBold && !theme.allBold) {
            QTextLayout::FormatRange r;
            // Taken before the part is appended, so the length so far is the start of the part.
            r.start = int(p.text.size());
            r.length = int(part.size());
            r.format.setFontWeight(QFont::Bold);
            p.formats << r;
        }
        p.text += part;
    }
    return p;
}

// Lays the text out in lines of that width (device units); at most maxLines.
// Returns whether text was left over.
bool layLines(QTextLayout& layout, double width, int maxLines, QList<double>& tops, QList<double>& heights) {
    tops.clear();
    heights.clear();
    layout.beginLayout();
    double y = 0;
    bool rest = false;
    for (;;) {
        if (maxLines > 0 && heights.size() == maxLines) {
            // One more line is requested just to learn whether text remains. It is not recorded in
            // heights, which is why callers count kept lines by that list and not by the layout's
            // own line count.
            QTextLine more = layout.createLine();
            rest = more.isValid();
            break;
        }
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before the height is read, since it decides which text, and so
        // which fonts, the line holds.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        tops << y;
        heights << line.height();
        y += line.height();
    }
    layout.endLayout();
    return rest;
}

} // namespace

// Lays the text out for one width, or returns the last layout if width and theme are the same.
// Measuring, splitting and painting at one width thus break lines once. The reference points into
// cache_, so it holds until a call with another width or theme replaces it.
const Text::Laid& Text::laid(double width, const Theme& theme) const {
    if (cache_ && cache_->width == width && cache_->family == theme.family && cache_->allBold == theme.allBold)
        return *cache_;
    auto l = std::make_shared<Laid>();
    l->width = width;
    l->family = theme.family;
    l->allBold = theme.allBold;
    const QFont font = themeFont(theme, style_.size, style_.bold);
    Prepared p = prepare(spans_, theme, style_);
    if (!p.text.isEmpty()) {
        // A width without bound becomes a very large finite one, and a width of zero or less
        // becomes one unit, so that the layout always gets a usable number.
        const double w = std::max(1.0, std::isfinite(width) ? width * unitsPerPt() : 1e9);
        auto layout = std::make_unique<QTextLayout>(p.text, font, measureDevice());
        QTextOption opt;
        // A word wider than the line is broken inside rather than run over the edge.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        opt.setAlignment(qtAlign(style_.align));
        layout->setTextOption(opt);
        layout->setFormats(p.formats);
        layout->setCacheEnabled(true);
        const bool cut = layLines(*layout, w, style_.maxLines, l->tops, l->heights);
        if (cut && !l->heights.isEmpty()) {
            // The last line kept ends in an ellipsis over what was left out.
            const int start = layout->lineAt(int(l->heights.size()) - 1).textStart();
            // All text from the start of the last kept line on is shortened to one line's width.
            // Its line breaks become spaces first, because the shortened text must stay on that
            // single line.
            QString tail = p.text.mid(start);
            tail.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QFontMetricsF fm(font, measureDevice());
            const QString text = p.text.left(start) + fm.elidedText(tail, Qt::ElideRight, w);
            layout = std::make_unique<QTextLayout>(text, font, measureDevice());
            layout->setTextOption(opt);
            // The text is shorter now, so ranges that begin past its end are dropped and those
            // reaching over it are trimmed: with 20 characters left, a range of 10 from position
            // 15 keeps 5.
            QList<QTextLayout::FormatRange> kept;
            for (auto r : p.formats) {
                if (r.start >= text.size()) continue;
                r.length = std::min<int>(r.length, int(text.size()) - r.start);
                kept << r;
            }
            layout->setFormats(kept);
            layout->setCacheEnabled(true);
            // The new text needs its own layout pass, which also refills the tops and heights.
            layLines(*layout, w, style_.maxLines, l->tops, l->heights);
        }
        l->layout = std::move(layout);
    }
    // An empty text is cached too, without a layout and with no lines; its height is zero and
    // paint returns early.
    cache_ = l;
    return *cache_;
}

// Counts the lines inside this piece's window. A negative to_ means up to the last line, and both
// ends are limited to the lines that exist at this width.
int Text::lineCount(double width, const Theme& theme) const {
    const Laid& l = laid(width, theme);
    const int n = int(l.heights.size());
    const int to = to_ < 0 ? n : std::min(to_, n);
    return std::max(0, to - std::min(from_, to));
}

// from_ and to_ are line numbers of the layout at the given width. A piece made by splitAt must
// therefore be measured and painted at the width it was split at; at another width the same
// numbers would mean other words.
double Text::heightAt(double width, const Theme& theme) const {
    const Laid& l = laid(width, theme);
    const int n = int(l.heights.size());
    const int to = to_ < 0 ? n : std::min(to_, n);
    double h = 0;
    for (int i = from_; i < to; ++i) h += l.heights[i];
    return h / unitsPerPt();
}

// The width the text needs without wrapping. Line breaks in the text still count, so the widest of
// its lines decides. The result is kept for one theme, since a row asks for it whenever it works
// out its widths.
double Text::naturalWidth(const Theme& theme) const {
    if (natural_ && naturalFamily_ == theme.family && naturalBold_ == theme.allBold) return *natural_;
    const QFont font = themeFont(theme, style_.size, style_.bold);
    Prepared p = prepare(spans_, theme, style_);
    double widest = 0;
    if (!p.text.isEmpty()) {
        QTextLayout layout(p.text, font, measureDevice());
        QTextOption opt;
        opt.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(opt);
        layout.setFormats(p.formats);
        QList<double> tops, heights;
        layLines(layout, 1e9, 0, tops, heights);
        for (int i = 0; i < layout.lineCount(); ++i) widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    }
    // Rounded up a little, so that the text laid at this width keeps to one line.
    const double w = widest / unitsPerPt() + 0.01;
    natural_ = w;
    naturalFamily_ = theme.family;
    naturalBold_ = theme.allBold;
    return w;
}

void Text::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    const Laid& l = laid(rect.width(), theme);
    if (!l.layout) return;
    const int n = int(l.heights.size());
    const int to = to_ < 0 ? n : std::min(to_, n);
    if (from_ >= to) return;
    QPainter* p = canvas.painter();
    p->setPen(style_.color);
    const QPointF origin = canvas.dev(rect.topLeft()) - QPointF(0, l.tops[from_]);
    for (int i = from_; i < to; ++i) l.layout->lineAt(i).draw(p, origin);
}

// The piece carries all spans and just narrows the window, which keeps its line numbers valid.
// Handing over the cache spares it a second layout at the same width.
std::shared_ptr<Text> Text::slice(int from, int to) const {
    auto t = std::make_shared<Text>(spans_, style_);
    t->from_ = from;
    t->to_ = to;
    t->cache_ = cache_;
    return t;
}

// Breaks between lines: with 30 points left and lines of 12 points, two lines stay and the rest
// goes on. The head keeps the lines from from_ up to k, the tail those from k on.
Split Text::splitAt(double width, double height, bool pageTop, const Theme& theme) const {
    const Laid& l = laid(width, theme);
    const int n = int(l.heights.size());
    const int to = to_ < 0 ? n : std::min(to_, n);
    double y = 0;
    int k = from_;
    while (k < to && y + l.heights[k] / unitsPerPt() <= height + kEps) y += l.heights[k++] / unitsPerPt();
    if (k >= to) return {shared_from_this(), nullptr};
    if (k == from_) {
        // Not even one line fits, but a fresh page may hold it.
        if (!pageTop) return {nullptr, shared_from_this()};
        // One line taller than a page: it goes over pages in bands, the next lines after it.
        const Split line = Slice::cut(slice(from_, from_ + 1), width, height, theme);
        if (from_ + 1 >= to) return line;
        if (!line.tail) return {line.head, slice(from_ + 1, to)};
        // The caller takes a single tail, so the rest of the cut line and the lines after it are
        // joined in a column.
        return {line.head, Column::make({line.tail, slice(from_ + 1, to)})};
    }
    return {slice(from_, k), slice(k, to)};
}

// ---- Rule

void DashedRule::paint(Canvas& canvas, const QRectF& rect, const Theme&) const {
    // The dashes run along the middle of the strip that the rule takes up.
    const double y = rect.top() + style_.strip / 2;
    const double step = style_.on + style_.off;
    // A step of zero would never reach the right edge, and dashes of no length would draw nothing.
    if (!(step > 0) || !(style_.on > 0)) return;
    for (double x = rect.left(); x < rect.right() - kEps; x += step)
        canvas.line({x, y}, {std::min(x + style_.on, rect.right()), y}, style_.thickness, style_.color);
}

// ---- Picture

std::shared_ptr<Picture> Picture::fromBytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) return nullptr;
    // A shop prints the same logo on every receipt: decoded once, not per document.
    static QMutex lock;
    static QByteArray lastBytes;
    static QImage lastImage;
    QImage img;
    {
        QMutexLocker l(&lock);
        if (bytes == lastBytes) img = lastImage;
    }
    if (img.isNull()) {
        // Decoding happens outside the lock, so a large picture does not hold up other threads.
        // Two threads may then decode the same bytes, and the later one overwrites an equal entry.
        img = QImage::fromData(bytes);
        QMutexLocker l(&lock);
        // Bytes and image are replaced under one lock, so a reader cannot get the image of other
        // bytes. A failed decode leaves a null image, and the next call tries again.
        lastBytes = bytes;
        lastImage = img;
    }
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) return nullptr;
    return std::make_shared<Picture>(std::move(img));
}

// Follows from the proportions: an image of 200 by 100 pixels is 25 points high at a width of 50.
double Picture::heightAt(double width, const Theme&) const {
    if (image_.isNull() || image_.width() <= 0) return 0;
    return std::max(0.0, width) * image_.height() / image_.width();
}

// Counts 96 pixels to the inch, so 96 pixels are 72 points.
double Picture::naturalWidth(const Theme&) const { return image_.width() * 72.0 / 96.0; }

void Picture::paint(Canvas& canvas, const QRectF& rect, const Theme&) const {
    if (image_.isNull() || rect.width() <= 0 || rect.height() <= 0) return;
    // The smaller of the two scales keeps the whole picture inside without distortion. An image of
    // 200 by 100 in a space of 100 by 80 is scaled by 0.5 to 100 by 50 and centred, with 15 points
    // free above and below.
    const double s = std::min(rect.width() / image_.width(), rect.height() / image_.height());
    const QSizeF sz(image_.width() * s, image_.height() * s);
    const QRectF target(rect.x() + (rect.width() - sz.width()) / 2, rect.y() + (rect.height() - sz.height()) / 2,
                        sz.width(), sz.height());
    QPainter* p = canvas.painter();
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(canvas.dev(target), image_);
    p->restore();
}

// ---- Box

std::shared_ptr<Box> Box::make(ElementPtr child, Style style) {
    return std::make_shared<Box>(std::move(child), std::move(style));
}

// A width set in the style replaces the offered one, even when it is larger.
double Box::boxWidth(double width) const { return style_.width ? std::max(0.0, *style_.width) : width; }

// A height set in the style wins over the content, which may then be taller than the box and is
// not clipped here. Otherwise the child is measured at the width left between the side paddings,
// and the upper and lower paddings are added.
double Box::heightAt(double width, const Theme& theme) const {
    if (style_.height) return std::max(0.0, *style_.height);
    const double bw = boxWidth(width);
    const Margins& m = style_.padding;
    const double inner = child_ ? child_->heightAt(std::max(0.0, bw - m.left - m.right), theme) : 0;
    return inner + m.top + m.bottom;
}

double Box::naturalWidth(const Theme& theme) const {
    if (style_.width) return std::max(0.0, *style_.width);
    return (child_ ? child_->naturalWidth(theme) : 0) + style_.padding.left + style_.padding.right;
}

QList<ElementPtr> Box::children() const { return child_ ? QList<ElementPtr>{child_} : QList<ElementPtr>{}; }

void Box::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    const double bw = boxWidth(rect.width());
    const double bh = heightAt(rect.width(), theme);
    // A box narrower than the space it is offered is placed in it by its own alignment.
    const QRectF r(alignedX(style_.align, rect.x(), rect.width(), bw), rect.y(), bw, bh);
    // The order matters: the fill goes first so that it does not hide the child, and the border
    // last so that the child does not cover it.
    if (style_.fill) canvas.fill(r, *style_.fill);
    const Margins& m = style_.padding;
    if (child_) {
        const QRectF inner(r.x() + m.left, r.y() + m.top, std::max(0.0, bw - m.left - m.right),
                           std::max(0.0, bh - m.top - m.bottom));
        child_->paint(canvas, inner, theme);
    }
    if (style_.border > 0) {
        // Lines lie inside the box, along its edges.
        const double h = style_.border / 2;
        const QColor& c = style_.borderColor;
        if (style_.borderTop) canvas.line({r.left(), r.top() + h}, {r.right(), r.top() + h}, style_.border, c);
        if (style_.borderBottom)
            canvas.line({r.left(), r.bottom() - h}, {r.right(), r.bottom() - h}, style_.border, c);
        if (style_.borderLeft) canvas.line({r.left() + h, r.top()}, {r.left() + h, r.bottom()}, style_.border, c);
        if (style_.borderRight)
            canvas.line({r.right() - h, r.top()}, {r.right() - h, r.bottom()}, style_.border, c);
    }
}

// ---- Row

std::shared_ptr<Row> Row::make(QList<Child> children) { return std::make_shared<Row>(std::move(children)); }

QList<ElementPtr> Row::children() const {
    QList<ElementPtr> out;
    for (const Child& c : children_) out << c.element;
    return out;
}

// Shares the width out in order: fixed children take theirs, natural ones come next, and flexible
// ones divide the rest by their flex. Natural widths that do not fit shrink in proportion. At a
// width of 100 with 20 fixed and naturals of 60 and 40, the room is 80, the scale 0.8, and they
// get 48 and 32; a flexible child would get 0.
QList<double> Row::widths(double width, const Theme& theme) const {
    width = std::max(0.0, width);
    QList<double> w(children_.size(), 0.0);
    double fixed = 0, naturals = 0, flexes = 0;
    for (qsizetype i = 0; i < children_.size(); ++i) {
        const Child& c = children_[i];
        if (c.mode == Child::Mode::Fixed) {
            w[i] = std::max(0.0, c.width);
            fixed += w[i];
        } else if (c.mode == Child::Mode::Natural) {
            // maxShare caps a natural child at that part of the whole row, so a long text cannot
            // take the room of its neighbours.
            w[i] = c.element ? std::min(c.element->naturalWidth(theme), c.maxShare * width) : 0;
            naturals += w[i];
        } else {
            flexes += std::max(0.0, c.flex);
        }
    }
    const double room = std::max(0.0, width - fixed);
    const double scale = naturals > room ? room / naturals : 1.0;
    const double rest = std::max(0.0, room - naturals * scale);
    for (qsizetype i = 0; i < children_.size(); ++i) {
        const Child& c = children_[i];
        if (c.mode == Child::Mode::Natural) w[i] *= scale;
        else if (c.mode == Child::Mode::Flex) w[i] = flexes > 0 ? rest * std::max(0.0, c.flex) / flexes : 0;
    }
    return w;
}

// The tallest child decides, each measured at the width it will really get.
double Row::heightAt(double width, const Theme& theme) const {
    const QList<double> w = widths(width, theme);
    double h = 0;
    for (qsizetype i = 0; i < children_.size(); ++i)
        if (children_[i].element) h = std::max(h, children_[i].element->heightAt(w[i], theme));
    return h;
}

double Row::naturalWidth(const Theme& theme) const {
    double w = 0;
    for (const Child& c : children_) {
        if (c.mode == Child::Mode::Fixed) w += std::max(0.0, c.width);
        else if (c.element) w += c.element->naturalWidth(theme);
    }
    return w;
}

// Children are aligned at the top and keep their own heights; a short one is not stretched to the
// height of the row. A missing element still takes up its width, which is how it can serve as a
// gap.
void Row::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    const QList<double> w = widths(rect.width(), theme);
    double x = rect.x();
    for (qsizetype i = 0; i < children_.size(); ++i) {
        if (const ElementPtr& e = children_[i].element)
            e->paint(canvas, QRectF(x, rect.y(), w[i], e->heightAt(w[i], theme)), theme);
        x += w[i];
    }
}

// ---- Column

std::shared_ptr<Column> Column::make(QList<ElementPtr> children) {
    return std::make_shared<Column>(std::move(children));
}

double Column::heightAt(double width, const Theme& theme) const {
    double h = 0;
    for (const ElementPtr& e : children_)
        if (e) h += e->heightAt(width, theme);
    return h;
}

double Column::naturalWidth(const Theme& theme) const {
    double w = 0;
    for (const ElementPtr& e : children_)
        if (e) w = std::max(w, e->naturalWidth(theme));
    return w;
}

// Height beyond the sum of the children goes to the Fill children in equal parts: in 100 points
// with children of 70 in total and two fills, each fill gets 15 more. This takes effect when the
// parent gives the column more than heightAt asks for, such as a box of fixed height.
void Column::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    QList<double> heights;
    double sum = 0;
    int fills = 0;
    for (const ElementPtr& e : children_) {
        const double h = e ? e->heightAt(rect.width(), theme) : 0;
        heights << h;
        sum += h;
        if (dynamic_cast<const Fill*>(e.get())) ++fills;
    }
    const double extra = fills > 0 ? std::max(0.0, rect.height() - sum) / fills : 0;
    double y = rect.y();
    for (qsizetype i = 0; i < children_.size(); ++i) {
        const ElementPtr& e = children_[i];
        if (!e) continue;
        const double h = heights[i] + (dynamic_cast<const Fill*>(e.get()) ? extra : 0);
        e->paint(canvas, QRectF(rect.x(), y, rect.width(), h), theme);
        y += h;
    }
}

// Keeps the children that fit and splits the first that does not. Whatever follows that child goes
// to the tail even if it would still fit, so the order is kept.
Split Column::splitAt(double width, double height, bool pageTop, const Theme& theme) const {
    double y = 0;
    for (qsizetype i = 0; i < children_.size(); ++i) {
        if (!children_[i]) continue;
        const double h = children_[i]->heightAt(width, theme);
        if (y + h <= height + kEps) {
            y += h;
            continue;
        }
        // The child stands at the top of the page just when the column does and nothing with a
        // height precedes it. Passing true further down would cut a child that could move whole to
        // the next page.
        const Split s = children_[i]->splitAt(width, height - y, pageTop && y <= kEps, theme);
        QList<ElementPtr> head = children_.mid(0, i);
        QList<ElementPtr> tail;
        if (s.head) head << s.head;
        if (s.tail) tail << s.tail;
        else if (!s.head) tail << children_[i];
        tail << children_.mid(i + 1);
        // Nothing was kept, so the column moves on as it is.
        if (head.isEmpty()) return {nullptr, shared_from_this()};
        return {make(head), tail.isEmpty() ? nullptr : make(tail)};
    }
    return {shared_from_this(), nullptr};
}

// ---- Fill

std::shared_ptr<Fill> Fill::make(ElementPtr child, bool centred) {
    return std::make_shared<Fill>(std::move(child), centred);
}

// Reports the child's own height; the extra height comes from Column::paint, which recognises this
// type.
double Fill::heightAt(double width, const Theme& theme) const { return child_ ? child_->heightAt(width, theme) : 0; }

double Fill::naturalWidth(const Theme& theme) const { return child_ ? child_->naturalWidth(theme) : 0; }

QList<ElementPtr> Fill::children() const { return child_ ? QList<ElementPtr>{child_} : QList<ElementPtr>{}; }

// Without centring the child receives the full rectangle and can use it, as Bars do by growing
// taller. With centring it keeps its own height in the middle.
void Fill::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    if (!child_) return;
    if (!centred_) {
        child_->paint(canvas, rect, theme);
        return;
    }
    const double h = child_->heightAt(rect.width(), theme);
    child_->paint(canvas, QRectF(rect.x(), rect.y() + (rect.height() - h) / 2, rect.width(), h), theme);
}

// ---- Stack

std::shared_ptr<Stack> Stack::make(double width, double height, QList<Child> children, bool clip) {
    return std::make_shared<Stack>(width, height, std::move(children), clip);
}

QList<ElementPtr> Stack::children() const {
    QList<ElementPtr> out;
    for (const Child& c : children_) out << c.element;
    return out;
}

// A child's place is relative to the corner of the stack. Without a width of its own it gets that
// of the stack, and without a height the one it measures at that width.
QRectF Stack::placeOf(const Child& child, const QRectF& rect, const Theme& theme) const {
    const double w = std::max(0.0, child.width.value_or(width_));
    const double h = child.height ? std::max(0.0, *child.height) : child.element ? child.element->heightAt(w, theme) : 0;
    return {rect.x() + child.at.x(), rect.y() + child.at.y(), w, h};
}

void Stack::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    QPainter* p = canvas.painter();
    if (clip_) {
        p->save();
        // The clip follows the declared size of the stack, not the rectangle it was given. Without
        // the clip flag children may reach beyond that size.
        p->setClipRect(canvas.dev(QRectF(rect.x(), rect.y(), std::max(0.0, width_), std::max(0.0, height_))),
                       Qt::IntersectClip);
    }
    for (const Child& c : children_)
        if (c.element) c.element->paint(canvas, placeOf(c, rect, theme), theme);
    if (clip_) p->restore();
}

// ---- Turned

std::shared_ptr<Turned> Turned::make(ElementPtr child, int degrees) {
    return std::make_shared<Turned>(std::move(child), degrees);
}

// Measured as if not turned, so a quarter turn does not swap width and height and the parent has
// to leave room for it.
double Turned::heightAt(double width, const Theme& theme) const { return child_ ? child_->heightAt(width, theme) : 0; }

double Turned::naturalWidth(const Theme& theme) const { return child_ ? child_->naturalWidth(theme) : 0; }

QList<ElementPtr> Turned::children() const { return child_ ? QList<ElementPtr>{child_} : QList<ElementPtr>{}; }

void Turned::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    if (!child_) return;
    // Brings the angle to 0 to 3 quarter turns, negative ones included: -90 gives -1, then 3,
    // which is 270 degrees. Angles that are not multiples of 90 lose their remainder, so 45 means
    // no turn.
    const int quarter = ((degrees_ / 90) % 4 + 4) % 4;
    if (quarter == 0) {
        child_->paint(canvas, rect, theme);
        return;
    }
    QPainter* p = canvas.painter();
    p->save();
    const QPointF centre = canvas.dev(rect.center());
    // Moving to the centre, turning and moving back spins the drawing about the middle of its
    // rectangle; a turn alone would swing it around the corner of the page.
    p->translate(centre);
    p->rotate(90.0 * quarter);
    p->translate(-centre);
    child_->paint(canvas, rect, theme);
    p->restore();
}

// ---- Bars

std::shared_ptr<Bars> Bars::make(QList<Bar> bars, QColor color) { return std::make_shared<Bars>(std::move(bars), color); }

double Bars::naturalWidth(const Theme&) const {
    double w = 0;
    for (const Bar& b : bars_) w = std::max(w, b.x + b.width);
    return w;
}

void Bars::paint(Canvas& canvas, const QRectF& rect, const Theme&) const {
    QPainterPath path;
    // With this rule overlapping bars stay filled; the path's default would leave the overlap
    // blank.
    path.setFillRule(Qt::WindingFill);
    for (const Bar& b : bars_) {
        // A bar may reach below the rectangle by its own extra length and so overlap the element
        // underneath, as the guard bars of a label do.
        const double h = rect.height() + b.below;
        if (b.width > 0 && h > 0) path.addRect(QRectF(rect.x() + b.x, rect.y(), b.width, h));
    }
    canvas.fillPath(path, color_);
}

// ---- QR square

std::shared_ptr<QrSquare> QrSquare::make(const QString& text, double side, double margin) {
    // Text that cannot be encoded gives null instead of an element, so callers have to test before
    // placing it.
    std::optional<qr::Matrix> m = qr::qrMatrix(text);
    if (!m) return nullptr;
    return std::make_shared<QrSquare>(std::move(*m), side, margin);
}

// The margin is taken off on both sides and the rest centred in the rectangle: a side of 50 with a
// margin of 3 leaves a symbol of 44.
QRectF QrSquare::symbolRect(const QRectF& rect) const {
    const double side = std::max(0.0, side_);
    const double inner = std::max(0.0, side - 2 * std::max(0.0, margin_));
    return {rect.x() + (rect.width() - inner) / 2, rect.y() + (rect.height() - inner) / 2, inner, inner};
}

void QrSquare::paint(Canvas& canvas, const QRectF& rect, const Theme&) const {
    const int n = int(modules_.size());
    const QRectF sym = symbolRect(rect);
    if (n == 0 || !(sym.width() > 0)) return;
    const double cell = sym.width() / n;
    // Runs of dark modules along each row: far fewer rectangles than modules,
    // and one path leaves no seams between neighbours.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int r = 0; r < n; ++r) {
        const std::vector<bool>& row = modules_[r];
        for (int c = 0; c < n && c < int(row.size());) {
            if (!row[c]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < n && end < int(row.size()) && row[end]) ++end;
            path.addRect(QRectF(sym.x() + c * cell, sym.y() + r * cell, (end - c) * cell, cell));
            c = end;
        }
    }
    canvas.fillPath(path, Qt::black);
}

// ---- Table

std::shared_ptr<Table> Table::make(QList<Cells> rows, Style style) {
    return std::make_shared<Table>(std::move(rows), std::move(style));
}

QList<ElementPtr> Table::children() const {
    QList<ElementPtr> out;
    for (const Cells& r : rows_)
        for (const ElementPtr& c : r) out << c;
    return out;
}

// A positive fixed width is taken as it is, and the other columns share the rest by flex: at 200
// with one column fixed at 50 and flexes of 1 and 2, they get 50 and 100. Fixed columns are not
// shrunk, so together they may exceed the table's width.
QList<double> Table::columnWidths(double width) const {
    QList<double> w(style_.columns.size(), 0.0);
    double fixed = 0, flexes = 0;
    for (qsizetype i = 0; i < w.size(); ++i) {
        const ColumnWidth& c = style_.columns[i];
        if (c.fixed > 0) fixed += (w[i] = c.fixed);
        else flexes += std::max(0.0, c.flex);
    }
    const double rest = std::max(0.0, width - fixed);
    for (qsizetype i = 0; i < w.size(); ++i) {
        const ColumnWidth& c = style_.columns[i];
        if (!(c.fixed > 0)) w[i] = flexes > 0 ? rest * std::max(0.0, c.flex) / flexes : 0;
    }
    return w;
}

double Table::rowHeight(int row, double width, const Theme& theme) const {
    const QList<double> w = columnWidths(width);
    const Margins& m = style_.padding;
    double h = 0;
    const Cells& cells = rows_[row];
    // Columns decide how many cells count: extra cells in a row are ignored, and missing ones add
    // no height.
    for (qsizetype c = 0; c < w.size() && c < cells.size(); ++c)
        if (cells[c]) h = std::max(h, cells[c]->heightAt(std::max(0.0, w[c] - m.left - m.right), theme));
    return h + m.top + m.bottom;
}

double Table::heightAt(double width, const Theme& theme) const {
    double h = 0;
    for (int r = 0; r < rows_.size(); ++r) h += rowHeight(r, width, theme);
    return h;
}

void Table::paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const {
    const QList<double> w = columnWidths(rect.width());
    const Margins& m = style_.padding;
    double y = rect.y();
    for (int r = 0; r < rows_.size(); ++r) {
        const double rh = rowHeight(r, rect.width(), theme);
        double x = rect.x();
        for (qsizetype c = 0; c < w.size(); ++c) {
            const QRectF cell(x, y, w[c], rh);
            // Filled for each column even where the row has no cell, so that the header band has
            // no holes; the fill precedes the content, which would otherwise be hidden.
            if (r < style_.headerRows && style_.headerFill) canvas.fill(cell, *style_.headerFill);
            if (c < rows_[r].size() && rows_[r][c]) {
                const double iw = std::max(0.0, w[c] - m.left - m.right);
                rows_[r][c]->paint(canvas, QRectF(x + m.left, y + m.top, iw, rows_[r][c]->heightAt(iw, theme)),
                                   theme);
            }
            x += w[c];
        }
        y += rh;
    }
    // The grid comes after all cells, so no fill covers half of a line.
    if (style_.line <= 0) return;
    // Every edge of every cell: the row lines across, the column lines down.
    const double top = rect.y();
    y = top;
    canvas.line({rect.x(), y}, {rect.x() + rect.width(), y}, style_.line, style_.lineColor);
    // Adds up the same row heights as the cells did, and leaves y at the lower edge, where the
    // column lines end.
    for (int r = 0; r < rows_.size(); ++r) {
        y += rowHeight(r, rect.width(), theme);
        canvas.line({rect.x(), y}, {rect.x() + rect.width(), y}, style_.line, style_.lineColor);
    }
    double x = rect.x();
    canvas.line({x, top}, {x, y}, style_.line, style_.lineColor);
    for (double cw : w) {
        x += cw;
        canvas.line({x, top}, {x, y}, style_.line, style_.lineColor);
    }
}

// Breaks between rows and repeats the header rows on top of the tail. The header's height is
// counted first, so a row stays here if it fits together with the header.
Split Table::splitAt(double width, double height, bool pageTop, const Theme& theme) const {
    const int header = std::clamp(style_.headerRows, 0, int(rows_.size()));
    double y = 0;
    for (int r = 0; r < header; ++r) y += rowHeight(r, width, theme);
    int k = header;
    while (k < rows_.size() && y + rowHeight(k, width, theme) <= height + kEps) y += rowHeight(k++, width, theme);
    if (k >= rows_.size()) {
        // Reached with too great a height when the table is all header. At the top of a page it is
        // then kept whole, since moving it on would not help.
        if (y <= height + kEps || pageTop) return {shared_from_this(), nullptr};
        return {nullptr, shared_from_this()};
    }
    // No row fits under the header. Lower on a page the table moves on whole, so a header is not
    // left alone at the foot.
    if (k == header) {
        if (!pageTop) return {nullptr, shared_from_this()};
        // A row taller than a page goes over pages in bands under its header; the other rows follow.
        const Split row = Slice::cut(make(rows_.mid(0, header + 1), style_), width, height, theme);
        // The remaining rows form a table of their own with the header again; it follows the last
        // band of the cut row in a column. When there are no other rows, the cut row is the whole
        // result.
        QList<Cells> rest = rows_.mid(0, header);
        rest << rows_.mid(header + 1);
        if (rest.size() == header) return row;
        if (!row.tail) return {row.head, make(rest, style_)};
        return {row.head, Column::make({row.tail, make(rest, style_)})};
    }
    QList<Cells> head = rows_.mid(0, k);
    // The style is passed on unchanged, so its headerRows marks these repeated rows as the header
    // in the tail as well, and the next split repeats them again.
    QList<Cells> tail = rows_.mid(0, header);
    tail << rows_.mid(k);
    if (tail.size() == header) return {shared_from_this(), nullptr};
    return {make(head, style_), make(tail, style_)};
}

// ---- Document

Document::Document(Theme theme, QString title) : theme_(std::move(theme)), title_(std::move(title)) {}

void Document::addPage(const PageFormat& format, QList<ElementPtr> content) {
    // Without the flow flag the content is put on one page and not split, whatever its height.
    parts_.push_back({format, std::move(content), false, std::nullopt});
}

void Document::addFlow(const PageFormat& format, QList<ElementPtr> content, std::optional<double> width) {
    parts_.push_back({format, std::move(content), true, width});
}

// Turns the parts into pages of elements with fixed rectangles, without drawing anything. Each
// part starts on a new page and gives at least one, even when it has no content.
QList<LaidPage> Document::layout() const {
    QList<LaidPage> pages;
    for (const Part& part : parts_) {
        const PageFormat& f = part.format;
        if (!f.boundedWidth() || !(f.width > 0)) throw Error("page width must be bounded and positive");
        const Margins& m = f.margins;
        const double cw = std::max(0.0, f.contentWidth());
        // A flow may be laid narrower or wider than the space between the margins; it starts at
        // the left margin either way.
        const double ew = part.width ? std::max(0.0, *part.width) : cw;
        if (!part.flow || !f.boundedHeight()) {
            LaidPage page;
            page.width = f.width;
            double y = m.top;
            for (const ElementPtr& e : part.content) {
                if (!e) continue;
                const double h = e->heightAt(ew, theme_);
                page.items << Placed{e, QRectF(m.left, y, ew, h)};
                y += h;
            }
            // The height of an open-ended page is rounded up to whole points. The small amount
            // taken off first keeps a sum like 120.0000001 from becoming 121.
            page.height = f.boundedHeight() ? f.height : std::ceil(y + m.bottom - kEps);
            // A page without content or margins would have no height, which is no valid page size.
            if (!(page.height > 0)) page.height = 1;
            pages << page;
            continue;
        }
        const double room = f.contentHeight();
        // Needed for the splitting below to get on: each page must have real room for a piece of
        // an element that is too tall.
        if (!(room > 1)) throw Error("page has no room between its margins");
        // A queue, because the tail of a split goes back to the front and must be placed before
        // the elements that follow it.
        std::deque<ElementPtr> queue;
        for (const ElementPtr& e : part.content)
            if (e) queue.push_back(e);
        LaidPage page;
        page.width = f.width;
        page.height = f.height;
        double y = 0;
        while (!queue.empty()) {
            ElementPtr e = queue.front();
            queue.pop_front();
            const double h = e->heightAt(ew, theme_);
            if (y + h <= room + kEps) {
                page.items << Placed{e, QRectF(m.left, m.top + y, ew, h)};
                y += h;
                continue;
            }
            // At the top of a page splitAt has to return a head, even one that is too tall. An
            // element that returned none there would come back to the queue unchanged, and this
            // loop would add blank pages without end.
            const Split s = e->splitAt(ew, room - y, y <= kEps, theme_);
            if (s.head) {
                const double hh = s.head->heightAt(ew, theme_);
                page.items << Placed{s.head, QRectF(m.left, m.top + y, ew, hh)};
                y += hh;
            }
            // A head without a tail means that the element is finished, and the next one may still
            // go on this page. In the other cases the page is closed, and the tail, or the whole
            // element if nothing was kept, opens the next one.
            if (s.tail || !s.head) {
                pages << page;
                page.items.clear();
                y = 0;
                queue.push_front(s.tail ? s.tail : e);
            }
        }
        pages << page;
    }
    return pages;
}

QByteArray Document::save() const {
    // Pages are complete before the writer starts, so an error in the layout is thrown before any
    // output exists.
    const QList<LaidPage> pages = layout();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // Must be the resolution used for measuring, since the stored line layouts are drawn in
        // its units.
        writer.setResolution(kDpi);
        writer.setTitle(title_);
        writer.setCreator(QStringLiteral("Zelmora"));
        QPainter painter;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const LaidPage& pg = pages[i];
            // An exact match keeps Qt from replacing a label or receipt size by a standard paper
            // size close to it.
            const QPageSize size(QSizeF(pg.width, pg.height), QPageSize::Point, QString(), QPageSize::ExactMatch);
            QPageLayout pl(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
            // Puts the origin at the corner of the sheet; the margins are already part of the
            // placed rectangles.
            pl.setMode(QPageLayout::FullPageMode);
            if (!writer.setPageLayout(pl)) throw Error("page size not accepted");
            // The page layout has to be set before the page it is for is opened: before begin for
            // the first page, before newPage for the others. Pages of one document can therefore
            // differ in size.
            if (i == 0) {
                if (!painter.begin(&writer)) throw Error("PDF writer did not start");
            } else if (!writer.newPage()) {
                throw Error("PDF writer did not add a page");
            }
            Canvas canvas(&painter, unitsPerPt());
            for (const Placed& it : pg.items) it.element->paint(canvas, it.rect, theme_);
        }
        if (painter.isActive()) painter.end();
    }
    if (bytes.isEmpty()) throw Error("PDF writer wrote nothing");
    return bytes;
}

// ---- Canvas

void Canvas::fill(const QRectF& r, const QColor& c) { p_->fillRect(dev(r), c); }

void Canvas::fillPath(const QPainterPath& path, const QColor& c) {
    if (path.isEmpty()) return;
    // The path is in points and is scaled as a whole, so neighbouring rectangles in it keep their
    // shared edges.
    p_->fillPath(QTransform::fromScale(k_, k_).map(path), c);
}

// The width is given in points and scaled like the positions. The pen stays set on the painter
// afterwards, so code that draws with a pen must set its own, as Text::paint does.
void Canvas::line(QPointF a, QPointF b, double width, const QColor& c) {
    QPen pen(c);
    pen.setWidthF(width * k_);
    // Flat ends stop exactly at the given points; the default square ends would lengthen each dash
    // of a rule by the thickness of the line.
    pen.setCapStyle(Qt::FlatCap);
    p_->setPen(pen);
    p_->drawLine(dev(a), dev(b));
}

} // namespace pdf
