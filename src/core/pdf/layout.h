#pragma once
// A small page-layout layer over QPdfWriter and QPainter. Every length is in
// PDF points (1 mm = 72 / 25.4 pt). Elements measure themselves at a width
// and paint into a rectangle; a document holds pages of one element column
// (a page of unbounded height is laid out first and then opened at the
// measured height) and multi-page flows, which break between lines of text,
// children of columns and rows of tables, and cut in bands what is taller than a page.
//
// The element tree stays readable after it is built, so callers and tests can
// check order, sizes and texts without reading a PDF back.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QPainter;
class QPainterPath;
class QTextLayout;

namespace pdf {

constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double mm(double v) { return v * kPtPerMm; }
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// A failure of the writer: fonts that cannot be loaded, a page that cannot be made.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Margins {
    double left = 0, top = 0, right = 0, bottom = 0;
    static Margins all(double v) { return {v, v, v, v}; }
    bool operator==(const Margins&) const = default;
};

// Width and height of a page; either may be unbounded (kUnbounded).
struct PageFormat {
    double width = 0;
    double height = 0;
    Margins margins;

    bool boundedWidth() const;
    bool boundedHeight() const;
    double contentWidth() const { return width - margins.left - margins.right; }
    double contentHeight() const { return height - margins.top - margins.bottom; }
    static PageFormat a4(Margins m = {});
    bool operator==(const PageFormat&) const = default;
};

// The fonts of a document: one family with a regular and a bold face, and
// whether every text takes the bold face.
struct Theme {
    QString family;
    bool allBold = false;
};

enum class Align { Left, Center, Right };

class Canvas;
class Element;
using ElementPtr = std::shared_ptr<const Element>;

// What a multi-page flow does with an element that does not fit: the part
// that goes on this page (none: nothing of it fits) and the rest (none: all of it fits).
struct Split {
    ElementPtr head;
    ElementPtr tail;
};

class Element : public std::enable_shared_from_this<Element> {
public:
    virtual ~Element() = default;
    // "text", "row", "column", "box", "spacer", "rule", "picture", "table",
    // "fill", "stack", "turned", "bars", "qr".
    virtual const char* kind() const = 0;
    virtual double heightAt(double width, const Theme& theme) const = 0;
    // Width of the content on one line; what a row gives a child of natural width.
    virtual double naturalWidth(const Theme& theme) const { return 0; }
    virtual void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const = 0;
    // Breaks the element at a height. At the top of a page the head is never
    // none: an element that cannot break and is taller than the room goes in
    // bands (Slice), the rest of it at the top of the next page.
    virtual Split splitAt(double width, double height, bool pageTop, const Theme& theme) const;
    virtual QList<ElementPtr> children() const { return {}; }
};

// One run of text with its own weight.
struct Span {
    QString text;
    bool bold = false;
};

class Text : public Element {
public:
    struct Style {
        double size = 10;
        bool bold = false;
        Align align = Align::Left;
        QColor color = Qt::black;
        int maxLines = 0;  // 0: no limit; the last line kept is elided
        // A blank between two digits does not break a line ("17 500" stays whole).
        bool keepDigitGroups = false;
    };

    Text(QList<Span> spans, Style style);
    static std::shared_ptr<Text> make(const QString& text, Style style);
    static std::shared_ptr<Text> make(QList<Span> spans, Style style);

    const char* kind() const override { return "text"; }
    double heightAt(double width, const Theme& theme) const override;
    double naturalWidth(const Theme& theme) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    Split splitAt(double width, double height, bool pageTop, const Theme& theme) const override;

    // The whole text (spans joined), as given.
    QString text() const;
    const QList<Span>& spans() const { return spans_; }
    const Style& style() const { return style_; }
    // Lines at a width, after wrapping and the line limit.
    int lineCount(double width, const Theme& theme) const;

private:
    struct Laid;
    const Laid& laid(double width, const Theme& theme) const;
    std::shared_ptr<Text> slice(int from, int to) const;

    QList<Span> spans_;
    Style style_;
    // Lines from_ up to to_ of the laid text (a part of a text broken over pages).
    int from_ = 0;
    int to_ = -1;
    mutable std::shared_ptr<Laid> cache_;
    mutable std::optional<double> natural_;
    mutable QString naturalFamily_;
    mutable bool naturalBold_ = false;
};

// Empty space; in a row a spacer takes its width.
class Spacer : public Element {
public:
    explicit Spacer(double height, double width = 0) : height_(height), width_(width) {}
    const char* kind() const override { return "spacer"; }
    double heightAt(double, const Theme&) const override { return height_; }
    double naturalWidth(const Theme&) const override { return width_; }
    void paint(Canvas&, const QRectF&, const Theme&) const override {}
    double height() const { return height_; }
    double width() const { return width_; }

private:
    double height_;
    double width_;
};

// A dashed horizontal line across the width, in the middle of a strip.
class DashedRule : public Element {
public:
    struct Style {
        double strip = 7;
        double thickness = 0.6;
        double on = 3;
        double off = 3;
        QColor color = Qt::black;
    };
    explicit DashedRule(Style style) : style_(style) {}
    DashedRule() : style_(Style{}) {}
    const char* kind() const override { return "rule"; }
    double heightAt(double, const Theme&) const override { return style_.strip; }
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    const Style& style() const { return style_; }

private:
    Style style_;
};

// A picture kept in proportion inside its rectangle (centred there); at a
// width it is as high as that width keeps its proportion.
class Picture : public Element {
public:
    // None when the bytes are empty or do not decode.
    static std::shared_ptr<Picture> fromBytes(const QByteArray& bytes);
    explicit Picture(QImage image) : image_(std::move(image)) {}
    const char* kind() const override { return "picture"; }
    double heightAt(double width, const Theme&) const override;
    double naturalWidth(const Theme&) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    const QImage& image() const { return image_; }

private:
    QImage image_;
};

// A child with padding, an optional exact width and height, a fill and a
// border on chosen sides. Narrower than its place, it sits left, centred or right.
class Box : public Element {
public:
    struct Style {
        std::optional<double> width;
        std::optional<double> height;
        Margins padding;
        Align align = Align::Left;
        double border = 0;  // line width; 0: none
        QColor borderColor = Qt::black;
        bool borderLeft = true, borderTop = true, borderRight = true, borderBottom = true;
        std::optional<QColor> fill;
    };
    Box(ElementPtr child, Style style) : child_(std::move(child)), style_(std::move(style)) {}
    static std::shared_ptr<Box> make(ElementPtr child, Style style);

    const char* kind() const override { return "box"; }
    double heightAt(double width, const Theme& theme) const override;
    double naturalWidth(const Theme& theme) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    QList<ElementPtr> children() const override;
    const ElementPtr& child() const { return child_; }
    const Style& style() const { return style_; }
    // The box's own width inside a place of that width.
    double boxWidth(double width) const;

private:
    ElementPtr child_;
    Style style_;
};

// Children side by side, aligned to their tops. A child is fixed (its
// width), natural (its content's width, at most a share of the row) or
// flexible (a share of what the others leave).
class Row : public Element {
public:
    struct Child {
        ElementPtr element;
        enum class Mode { Fixed, Natural, Flex } mode = Mode::Flex;
        double width = 0;     // Fixed
        double flex = 1;      // Flex
        double maxShare = 1;  // Natural: at most this share of the row's width
    };
    static Child fixed(ElementPtr e, double width) { return {std::move(e), Child::Mode::Fixed, width}; }
    static Child natural(ElementPtr e, double maxShare = 1) {
        return {std::move(e), Child::Mode::Natural, 0, 1, maxShare};
    }
    static Child flex(ElementPtr e, double f = 1) { return {std::move(e), Child::Mode::Flex, 0, f}; }
    static Child gap(double width) { return fixed(std::make_shared<Spacer>(0, width), width); }

    explicit Row(QList<Child> children) : children_(std::move(children)) {}
    static std::shared_ptr<Row> make(QList<Child> children);

    const char* kind() const override { return "row"; }
    double heightAt(double width, const Theme& theme) const override;
    double naturalWidth(const Theme& theme) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    QList<ElementPtr> children() const override;
    const QList<Child>& items() const { return children_; }
    // The widths the children take in a row of that width.
    QList<double> widths(double width, const Theme& theme) const;

private:
    QList<Child> children_;
};

// Children stacked, each as wide as the column. Given more height than its
// children need, the column shares the rest among its fills.
class Column : public Element {
public:
    explicit Column(QList<ElementPtr> children) : children_(std::move(children)) {}
    static std::shared_ptr<Column> make(QList<ElementPtr> children);
    const char* kind() const override { return "column"; }
    double heightAt(double width, const Theme& theme) const override;
    double naturalWidth(const Theme& theme) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    Split splitAt(double width, double height, bool pageTop, const Theme& theme) const override;
    QList<ElementPtr> children() const override { return children_; }

private:
    QList<ElementPtr> children_;
};

// A band of another element: the part from one height of it down to another,
// painted where the band is placed and cut at its edges. What cannot break
// between lines or rows and is taller than a page goes over pages in bands.
class Slice : public Element {
public:
    Slice(ElementPtr child, double from, double to) : child_(std::move(child)), from_(from), to_(to) {}
    // The element cut at that height of its own: the band above and the rest below
    // (none when nothing is left).
    static Split cut(const ElementPtr& e, double width, double at, const Theme& theme);
    const char* kind() const override { return "slice"; }
    double heightAt(double width, const Theme& theme) const override;
    double naturalWidth(const Theme& theme) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    Split splitAt(double width, double height, bool pageTop, const Theme& theme) const override;
    QList<ElementPtr> children() const override;
    const ElementPtr& child() const { return child_; }
    double from() const { return from_; }
    double to() const { return to_; }

private:
    ElementPtr child_;
    double from_;
    double to_;  // kUnbounded: to the child's foot
};

// Cells in rows and columns, lines on every edge of every cell, the first
// rows as its header (repeated at the top of a continued page). It breaks
// between rows only.
class Table : public Element {
public:
    struct ColumnWidth {
        double fixed = 0;  // > 0: that width
        double flex = 0;   // > 0: a share of the rest
    };
    struct Style {
        QList<ColumnWidth> columns;
        int headerRows = 1;
        Margins padding;
        double line = 0.6;
        QColor lineColor = Qt::black;
        std::optional<QColor> headerFill;
    };
    using Cells = QList<ElementPtr>;

    Table(QList<Cells> rows, Style style) : rows_(std::move(rows)), style_(std::move(style)) {}
    static std::shared_ptr<Table> make(QList<Cells> rows, Style style);

    const char* kind() const override { return "table"; }
    double heightAt(double width, const Theme& theme) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    Split splitAt(double width, double height, bool pageTop, const Theme& theme) const override;
    QList<ElementPtr> children() const override;
    const QList<Cells>& rows() const { return rows_; }
    const Style& style() const { return style_; }
    QList<double> columnWidths(double width) const;
    double rowHeight(int row, double width, const Theme& theme) const;

private:
    QList<Cells> rows_;
    Style style_;
};

// In a column, takes the height its siblings leave (shared equally with the
// other fills of that column); elsewhere it is as high as its child. Its
// child gets the whole place or, centred, its own height in the middle of it.
class Fill : public Element {
public:
    explicit Fill(ElementPtr child, bool centred = false) : child_(std::move(child)), centred_(centred) {}
    static std::shared_ptr<Fill> make(ElementPtr child, bool centred = false);
    const char* kind() const override { return "fill"; }
    double heightAt(double width, const Theme& theme) const override;
    double naturalWidth(const Theme& theme) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    QList<ElementPtr> children() const override;
    const ElementPtr& child() const { return child_; }
    bool centred() const { return centred_; }

private:
    ElementPtr child_;
    bool centred_;
};

// Children at given places of a place of its own size, the later above the
// earlier; what lies outside is cut off when it clips.
class Stack : public Element {
public:
    struct Child {
        ElementPtr element;
        QPointF at;                     // from the stack's top left corner
        std::optional<double> width;    // none: the stack's width
        std::optional<double> height;   // none: the child's height at its width
    };
    Stack(double width, double height, QList<Child> children, bool clip = false)
        : width_(width), height_(height), children_(std::move(children)), clip_(clip) {}
    static std::shared_ptr<Stack> make(double width, double height, QList<Child> children, bool clip = false);
    const char* kind() const override { return "stack"; }
    double heightAt(double, const Theme&) const override { return std::max(0.0, height_); }
    double naturalWidth(const Theme&) const override { return std::max(0.0, width_); }
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    QList<ElementPtr> children() const override;
    const QList<Child>& items() const { return children_; }
    // Where a child lies in a stack placed at that rectangle.
    QRectF placeOf(const Child& child, const QRectF& rect, const Theme& theme) const;
    double width() const { return width_; }
    double height() const { return height_; }
    bool clips() const { return clip_; }

private:
    double width_;
    double height_;
    QList<Child> children_;
    bool clip_;
};

// The child turned about the centre of its place by a multiple of 90 degrees;
// the layout keeps the child's own size (half turns keep it exactly).
class Turned : public Element {
public:
    Turned(ElementPtr child, int degrees) : child_(std::move(child)), degrees_(degrees) {}
    static std::shared_ptr<Turned> make(ElementPtr child, int degrees);
    const char* kind() const override { return "turned"; }
    double heightAt(double width, const Theme& theme) const override;
    double naturalWidth(const Theme& theme) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    QList<ElementPtr> children() const override;
    const ElementPtr& child() const { return child_; }
    int degrees() const { return degrees_; }

private:
    ElementPtr child_;
    int degrees_;
};

// Upright bars over the whole height of the place, each reaching further
// down by its own extension; all of them one path, filled once.
class Bars : public Element {
public:
    struct Bar {
        double x = 0;      // from the left edge of the place
        double width = 0;
        double below = 0;  // reaches this far under the place
        bool operator==(const Bar&) const = default;
    };
    explicit Bars(QList<Bar> bars, QColor color = Qt::black) : bars_(std::move(bars)), color_(color) {}
    static std::shared_ptr<Bars> make(QList<Bar> bars, QColor color = Qt::black);
    const char* kind() const override { return "bars"; }
    double heightAt(double, const Theme&) const override { return 0; }
    double naturalWidth(const Theme&) const override;
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    const QList<Bar>& bars() const { return bars_; }

private:
    QList<Bar> bars_;
    QColor color_;
};

// A QR symbol of our own encoder as dark squares in a square of that side
// (the side less the margin on every edge), centred in its place.
class QrSquare : public Element {
public:
    // None when the encoder refuses the text.
    static std::shared_ptr<QrSquare> make(const QString& text, double side, double margin = 0);
    QrSquare(std::vector<std::vector<bool>> modules, double side, double margin)
        : modules_(std::move(modules)), side_(side), margin_(margin) {}
    const char* kind() const override { return "qr"; }
    double heightAt(double, const Theme&) const override { return std::max(0.0, side_); }
    double naturalWidth(const Theme&) const override { return std::max(0.0, side_); }
    void paint(Canvas& canvas, const QRectF& rect, const Theme& theme) const override;
    const std::vector<std::vector<bool>>& modules() const { return modules_; }
    double side() const { return side_; }
    double margin() const { return margin_; }
    // The square the modules fill in a place of that rectangle.
    QRectF symbolRect(const QRectF& rect) const;

private:
    std::vector<std::vector<bool>> modules_;
    double side_;
    double margin_;
};

// Where the layout put one top-level element (page coordinates, points).
struct Placed {
    ElementPtr element;
    QRectF rect;
};

struct LaidPage {
    double width = 0;   // exact; the written page is rounded to whole points
    double height = 0;
    QList<Placed> items;
};

class Document {
public:
    explicit Document(Theme theme, QString title = {});

    // One page: the elements stacked in the content area, each as wide as it.
    // An unbounded height grows to the content; the width must be bounded.
    void addPage(const PageFormat& format, QList<ElementPtr> content);
    // As many pages as the content needs; each element sits at the left of
    // the content area, as wide as it or, with a width given, that wide.
    void addFlow(const PageFormat& format, QList<ElementPtr> content, std::optional<double> width = std::nullopt);

    const Theme& theme() const { return theme_; }
    const QString& title() const { return title_; }
    // Every page with the place of every top-level element. Throws Error.
    QList<LaidPage> layout() const;
    // The PDF file. Throws Error.
    QByteArray save() const;

private:
    struct Part {
        PageFormat format;
        QList<ElementPtr> content;
        bool flow = false;
        std::optional<double> width;
    };
    Theme theme_;
    QString title_;
    QList<Part> parts_;
};

// Paints in points on a device of any resolution.
class Canvas {
public:
    Canvas(QPainter* painter, double unitsPerPt) : p_(painter), k_(unitsPerPt) {}
    QPainter* painter() const { return p_; }
    double k() const { return k_; }
    QPointF dev(QPointF pt) const { return pt * k_; }
    QRectF dev(const QRectF& r) const { return {r.x() * k_, r.y() * k_, r.width() * k_, r.height() * k_}; }
    void fill(const QRectF& r, const QColor& c);
    // A straight line of that width.
    void line(QPointF a, QPointF b, double width, const QColor& c);
    // The outline (in points) filled at once, without a pen.
    void fillPath(const QPainterPath& path, const QColor& c);

private:
    QPainter* p_;
    double k_;
};

// Device units per point of the resolution text is measured and written at.
double unitsPerPt();

} // namespace pdf
