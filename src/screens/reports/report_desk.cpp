/*
 * Builds and paints the parts of the desk report: summary tiles, the revenue and profit chart, the
 * payment card, the period pill, the toolbar, and the lists of top products and sellers. Scales,
 * shares, fills and several of the texts come from the report_desk rules, so the code here mostly
 * turns ready values into widgets and geometry. The cards take their figures when they are built;
 * the pill is updated in place through setState. The chart plot keeps an image of its revenue area
 * and repaints its bars from an animation loop, while the toolbar places its two groups by hand.
 */
#include "screens/reports/report_desk.h"

#include "core/format.h"
#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using namespace report_desk;

namespace {

QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// Decoded as UTF-8 because the texts hold Cyrillic; the keys of tr_ are plain ASCII, for which
// Latin-1 is enough.
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

QLabel* text(const QString& s, qreal size, int weight, const QColor& color) {
    return ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}));
}

DsElidedText* elided(const QString& s, qreal size, int weight, const QColor& color) {
    return new DsElidedText(s, DsType::text(size, {.color = color, .weight = weight}));
}

// A card of the desk report: the given radius, the card shadow.
void deskCard(DsCard* c, qreal radius, const QMargins& padding) {
    c->setRadius(radius);
    c->setPadding(padding);
    c->setShadow(true);
}


// A big figure on one line, shrunk (never cut) to the width it is given.
class FitFigure : public QWidget {
public:
    FitFigure(QString text, qreal size, QColor color) : text_(std::move(text)), size_(size), color_(std::move(color)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height is that of the full-size font, so a figure that has to shrink leaves the rows
        // around it where they were.
        setFixedHeight(int(std::ceil(QFontMetricsF(DsType::big(size_).font).height())));
        // Clicks fall through to the card below, which carries the tap handler.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override { return {80, height()}; }
    // Far narrower than most figures, so a layout may squeeze the widget; paintEvent then makes
    // the text smaller.
    QSize minimumSizeHint() const override { return {24, height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f = DsType::big(size_).font;
        const double natural = QFontMetricsF(f).horizontalAdvance(text_);
        // Scales the font by the room there is: 26 px and a text 260 wide in 200 px give 26 × 200
        // / 260 = 20 px. Rounded down so that the result does not come out too wide, and held at 8
        // px or more. It needs a font sized in pixels, since pixelSize() is −1 for one sized in
        // points.
        if (natural > width() && natural > 0) f.setPixelSize(std::max(8, int(std::floor(f.pixelSize() * width() / natural))));
        p.setFont(f);
        p.setPen(color_);
        const QFontMetricsF fm(f);
        // The baseline that centres the text for the font finally chosen: height 30, ascent 24 and
        // descent 6 give 24.
        p.drawText(QPointF(0, (height() + fm.ascent() - fm.descent()) / 2), text_);
    }

private:
    QString text_;
    qreal size_;
    QColor color_;
};

} // namespace

// ---- the tile -------------------------------------------------------------------------------

PcTile::PcTile(Params p, QWidget* parent) : DsCard(nullptr, parent), p_(std::move(p)) {
    // The parameter p has been moved from by now, so everything below reads p_.
    const AppTokens& t = tk();
    deskCard(this, 20, QMargins(18, 14, 14, 14));
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    auto* head = new QWidget;
    auto* hl = ds::rowOf(head, 8);
    auto* label = elided(p_.label, 13, 600, t.muted);
    label->setObjectName(QStringLiteral("pcTileLabel"));
    hl->addWidget(label, 1);
    const ToneColors tone = t.tone(p_.iconTone);
    const QString icon = p_.icon;
    // Tone and icon are captured by value, because the box paints long after this constructor has
    // returned.
    auto* square = new PaintedBox([tone, icon](QPainter& pa, const QRectF& r) {
        pa.setRenderHint(QPainter::Antialiasing);
        pa.setPen(Qt::NoPen);
        pa.setBrush(tone.soft);
        pa.drawRoundedRect(r, theme::radius::md, theme::radius::md);
        ds::paintIcon(pa, r, icon, tone.strong, 16);
    });
    square->setFixedSize(28, 28);
    hl->addWidget(square, 0, Qt::AlignTop);
    lay->addWidget(head);
    // This stretch and the one after the value share the spare height, which centres the figure
    // between the label and the sub-line.
    lay->addStretch(1);
    auto* value = new FitFigure(p_.value, 26, valueColor());
    value->setObjectName(QStringLiteral("pcTileValue"));
    lay->addWidget(value);
    lay->addStretch(1);
    // An empty line keeps the tiles of one row alike when there is no sub-text.
    auto* sub = elided(p_.sub.value_or(QString()), 12, 600, subColor());
    sub->setObjectName(QStringLiteral("pcTileSub"));
    sub->setMinimumHeight(int(std::ceil(QFontMetricsF(DsType::font(12, 600)).height())));
    lay->addWidget(sub);
    setChild(inner);
    // Without a handler the tile gets neither the hand cursor nor a tap, so it does not look
    // clickable.
    if (p_.onTap) {
        setCursor(Qt::PointingHandCursor);
        setOnTap(p_.onTap);
    }
}

QColor PcTile::valueColor() const { return p_.valueTone ? tk().tone(*p_.valueTone).strong : tk().text; }
QColor PcTile::subColor() const { return p_.subTone ? tk().tone(*p_.subTone).strong : tk().muted; }

// ---- the chart ------------------------------------------------------------------------------

void AreaPaint::paint(QPainter& p, const QSizeF& size) const {
    // Fewer than two values yield no points, so the first() and last() calls below have something
    // to read.
    const QList<QPointF> pts = areaPoints(values_, top_, size);
    if (pts.size() < 2) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath line(pts.first());
    for (int i = 1; i < pts.size(); ++i) line.lineTo(pts[i]);
    // The filled shape starts as a copy of the line and is closed along the bottom. The stroke
    // further down uses the bare line, or the sides and the base would be outlined too.
    QPainterPath area = line;
    area.lineTo(pts.last().x(), size.height());
    area.lineTo(pts.first().x(), size.height());
    area.closeSubpath();
    // The gradient spans the whole plot rather than the shape, so a low line starts in the paler
    // part.
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, theme::withOpacity(color_, 0.35));
    g.setColorAt(1, theme::withOpacity(color_, 0.02));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(area);
    p.setPen(QPen(color_, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.restore();
}

namespace {
constexpr double kAxisW = 40, kAxisGap = 10, kLabelGap = 6, kLabelH = 18;
// How much later each bar starts growing than the one to its left, in milliseconds.
constexpr double kBarStepMs = 60;

// A loop's value for an item started `delayMs` later.
double delayed(double t, double delayMs, double periodMs) {
    // The delay becomes a fraction of the round and a negative result wraps: with a period of
    // 3000, a delay of 180 is 0.06, so t = 0.10 gives 0.04 and t = 0.02 gives 0.96.
    const double ti = t - delayMs / periodMs;
    return ti - std::floor(ti);
}
} // namespace

PcChartPlot::PcChartPlot(const QList<JsonView>& points, QWidget* parent)
    : QWidget(parent), area_({}, 1, QColor()) {
    setObjectName(QStringLiteral("pcChartPlot"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(120);
    // Comes first, because the axis texts, the area and the bars must all share this one scale.
    top_ = chartTop(points);
    axis_ = axisTexts(top_);
    // The three lists grow together, so index i means the same point in each of them. The number
    // of points decides which kind of label dayLabel returns.
    for (const JsonView& pt : points) {
        revenue_ << pointValue(pt, "revenue");
        profit_ << pointValue(pt, "profit");
        labels_ << dayLabel(pt, int(points.size()));
    }
    area_ = AreaPaint(revenue_, top_, tk().accent);
    const KfSpec& spec = GrowBar::defaultSpec();
    // The position handed to the callback is ignored; grown() asks the loop itself, so this check
    // and paintEvent work from the same source.
    grow_ = new anim::Loop(this, spec.period, [this](double) {
        // Most of a round the bars stand still: only a frame that moves one is painted.
        // (The loop's first frame comes while it is being made, before grow_ holds it.)
        if (!grow_) return;
        QList<double> now;
        now.reserve(profit_.size());
        for (int i = 0; i < profit_.size(); ++i) now << grown(i);
        // An exact comparison is enough: resting bars come out of the same calculation with the
        // same value.
        if (now == shownGrowth_) return;
        shownGrowth_ = std::move(now);
        // Growth changes nothing outside the plot, so the axis texts and day labels are left out
        // of the update.
        update(plotRect().toAlignedRect());
    });
}

double PcChartPlot::axisWidth() const {
    // 40 px, or what the longest amount needs in a language with a longer unit word ("2.3 mln", "667 тыс.").
    const QFontMetricsF fm(DsType::mono(tk().muted, 12, 0, 500).font);
    double w = kAxisW;
    for (const QString& a : axis_) w = std::max(w, std::ceil(fm.horizontalAdvance(a)) + 1);
    return w;
}

// What is left after the axis column and the label line: 600 × 200 with an axis of 40 gives a plot
// at x = 50, 550 wide and 176 high. The lower limit of 0 keeps a tiny widget from yielding a
// negative size.
QRectF PcChartPlot::plotRect() const {
    const double axis = axisWidth();
    return QRectF(axis + kAxisGap, 0, std::max(0.0, width() - axis - kAxisGap), std::max(0.0, height() - kLabelGap - kLabelH));
}

QRectF PcChartPlot::barRect(int i) const {
    const int n = int(profit_.size());
    // Also catches an empty chart, where the division by n below would have nothing to divide by.
    if (i < 0 || i >= n) return {};
    const QRectF plot = plotRect();
    const double slot = plot.width() / n;
    const double w = barWidth(slot);
    // The full height, before any growth: a profit of half the top in a plot 176 high makes a bar
    // of 88. paintEvent applies the growth on top of this.
    const double h = plot.height() * barShare(profit_[i], top_);
    return QRectF(plot.left() + slotCentre(i, n, plot.width()) - w / 2, plot.bottom() - h, w, h);
}

double PcChartPlot::grown(int i) const {
    // Bars stand at full height while the loop rests, so the chart is complete without animation.
    if (!grow_->running()) return 1.0;
    const KfSpec& spec = GrowBar::defaultSpec();
    // Bar 5 is 300 ms behind bar 0. The clamp keeps a keyframe beyond 1 from lifting a bar above
    // its real value.
    return std::clamp(spec.at(delayed(grow_->t(), kBarStepMs * i, double(spec.period.count()))).scaleY, 0.0, 1.0);
}

void PcChartPlot::setArea(const AreaPaint& area) {
    if (!area.shouldRepaint(area_)) return;
    area_ = area;
    // A repaint alone would draw the kept picture again; this flag makes paintEvent render a new
    // one. Axis, bars and labels keep the figures from the constructor.
    stale_ = true;
    update();
}

void PcChartPlot::paintEvent(QPaintEvent*) {
    const AppTokens& c = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QFont mono = DsType::mono(c.muted, 12, 0, 500).font;
    p.setFont(mono);
    p.setPen(c.muted);
    const double lh = QFontMetricsF(mono).height();
    for (int k = 0; k < axis_.size(); ++k) {
        // The text height is taken off before dividing, so the first text touches the plot's top
        // and the last its bottom: 176 with lines of 16 gives 0, 53.3, 106.7 and 160.
        const double y = plot.top() + k * std::max(0.0, plot.height() - lh) / 3;
        p.drawText(QRectF(0, y, plot.left() - kAxisGap, lh), Qt::AlignRight | Qt::AlignVCenter, axis_[k]);
    }
    p.setPen(QPen(c.line, 1));
    for (int k = 0; k < 3; ++k) {
        // The half pixel puts a 1 px pen in the middle of a pixel row, which keeps the line sharp.
        // Lines stand at the top, one third and two thirds; the bottom has none.
        const double y = std::floor(plot.top() + plot.height() * k / 3) + 0.5;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    const int n = int(profit_.size());
    p.setPen(Qt::NoPen);
    p.setBrush(c.ok);
    for (int i = 0; i < n; ++i) {
        QRectF r = barRect(i);
        // Moves the top edge only, so a bar rises from the base line.
        r.setTop(r.bottom() - r.height() * grown(i));
        if (r.height() > 0) p.drawPath(barPath(r, 7, 3));
    }
    // The area is drawn once per change of its figures or of the plot's size.
    const qreal dpr = devicePixelRatioF();
    // The picture is kept in device pixels: a plot of 550 × 176 at ratio 2 needs 1100 × 352.
    // Moving to a screen with another ratio changes this size and so renders anew.
    const QSize px = (plot.size() * dpr).toSize();
    if (stale_ || kept_.size() != px) {
        kept_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
        kept_.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, and the bars beneath must show through wherever the
        // area is not drawn.
        kept_.fill(Qt::transparent);
        // A QPainter cannot be opened on an empty image, as happens when the widget has no room
        // for a plot.
        if (!px.isEmpty()) {
            QPainter ip(&kept_);
            area_.paint(ip, plot.size());
        }
        stale_ = false;
        // Counts the renderings, not the paint events.
        ++pictures_;
    }
    // Painted after the bars, so the revenue line runs over them.
    p.drawImage(plot.topLeft(), kept_);
    // Leaves before the slot width is divided by n.
    if (n == 0) return;
    const QFont lf = DsType::font(12, 600);
    p.setFont(lf);
    p.setPen(c.muted);
    const double slot = plot.width() / n;
    double widest = 0;
    // The widest label sets one step for the whole axis, so the labels drawn stay evenly spaced.
    for (const QString& l : labels_) widest = std::max(widest, QFontMetricsF(lf).horizontalAdvance(l));
    const int step = labelStep(n, slot, widest);
    for (int i = 0; i < n; i += step) {
        const double cx = plot.left() + slotCentre(i, n, plot.width());
        // The box may be wider than its slot, since labelStep leaves out neighbours when the texts
        // are too wide.
        const double w = std::max(slot, widest + 4);
        // The end labels stay inside the card rather than under its edge.
        const double x = std::clamp(cx - w / 2, plot.left() - kAxisGap, std::max(plot.left(), width() - w));
        p.drawText(QRectF(x, plot.bottom() + kLabelGap, w, kLabelH), Qt::AlignCenter, labels_[i]);
    }
}

QWidget* PcChart::legend(const QColor& color, const QString& label, bool line) {
    auto* w = new QWidget;
    auto* l = ds::rowOf(w, 6);
    auto* swatch = new PaintedBox([color](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The radius is limited to half the height: the 3 px line swatch gets 1.5 and round ends,
        // the 10 px square gets 3.
        p.drawRoundedRect(r, std::min(3.0, r.height() / 2), std::min(3.0, r.height() / 2));
    });
    swatch->setFixedSize(line ? 14 : 10, line ? 3 : 10);
    l->addWidget(swatch, 0, Qt::AlignVCenter);
    l->addWidget(text(label, 12, 600, tk().muted));
    return w;
}

PcChart::PcChart(const QList<JsonView>& points, QWidget* parent) : DsCard(nullptr, parent) {
    setObjectName(QStringLiteral("pcChart"));
    deskCard(this, 22, QMargins(20, 18, 20, 16));
    const AppTokens& t = tk();
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 14);
    auto* head = new QWidget;
    auto* hl = ds::rowOf(head, 0);
    auto* title = elided(tx("Tushum va foyda dinamikasi", "Динамика выручки и прибыли"), 16, 700, t.text);
    hl->addWidget(title, 1);
    hl->addSpacing(theme::space::base);
    // The swatches repeat what the plot draws, a line in accent for revenue and blocks in ok for
    // profit. A colour changed in PcChartPlot has to change here as well.
    hl->addWidget(legend(t.accent, tx("Tushum", "Выручка"), true));
    hl->addSpacing(theme::space::lg);
    hl->addWidget(legend(t.ok, tx("Foyda", "Прибыль")));
    lay->addWidget(head);
    plot_ = new PcChartPlot(points);
    // The plot takes the height that the title row leaves.
    lay->addWidget(plot_, 1);
    setChild(inner);
}

// ---- the payment card -----------------------------------------------------------------------

void DonutPaint::paint(QPainter& p, const QSizeF& size) const {
    const double d = std::min(size.width(), size.height());
    // The stroke is 16 wide and centred on the ring, so a smaller area has no ring left to draw.
    if (d <= 16) return;
    // Inset by half the stroke: 110 px gives a ring of 94 whose outer edge just reaches the border
    // of the box.
    const QRectF ring(8, 8, d - 16, d - 16);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The full track goes down first; where the shares do not fill the circle, or are all zero, it
    // stays visible.
    p.setPen(QPen(track_, 16, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);
    QList<double> shares;
    for (const auto& s : segments_) shares << s.second;
    constexpr double kDeg = 180 / std::numbers::pi;
    for (const Arc& a : ringArcs(shares)) {
        // Qt counts degrees counter-clockwise from three o'clock, y up.
        QPainterPath path;
        path.arcMoveTo(ring, -a.start * kDeg);
        // Both signs turn because the arcs are measured clockwise: a start of −π/2, twelve o'clock
        // on screen, becomes 90°, and a sweep of π becomes −180°.
        path.arcTo(ring, -a.start * kDeg, -a.sweep * kDeg);
        // Flat caps end exactly at the angle; round ones would run into the next segment. The
        // colour is looked up through a.part because skipped shares make the arc's own position
        // differ from the segment's.
        p.setPen(QPen(segments_[a.part].first, 16, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(path);
    }
    p.restore();
}

// The ring and the legend both take their colours from here, which keeps them matched. Any key
// other than cash and card falls through to warn.
QColor PcPay::partColor(const QString& key) {
    const AppTokens& t = tk();
    if (key == QLatin1String("cash")) return t.accent;
    if (key == QLatin1String("card")) return t.ok;
    return t.warn;
}

QWidget* PcPay::box(const QString& label, const QString& value) {
    auto* b = new DsCard;
    b->setRadius(12);
    b->setPadding(QMargins(12, 8, 12, 8));
    b->setColor(tk().surface2);
    auto* inner = new QWidget;
    auto* l = ds::column(inner, 2);
    l->addWidget(elided(label, 12, 600, tk().muted));
    auto* v = new FitFigure(value, 18, tk().text);
    // A FitFigure, so a long amount in these narrow boxes shrinks instead of being elided.
    v->setObjectName(QStringLiteral("pcPayBoxValue"));
    l->addWidget(v);
    b->setChild(inner);
    return b;
}

PcPay::PcPay(const Report& r, QWidget* parent) : DsCard(nullptr, parent), parts_(ringParts(r.cash(), r.card(), r.debt())) {
    setObjectName(QStringLiteral("pcPay"));
    deskCard(this, 22, QMargins(20, 18, 20, 18));
    const AppTokens& t = tk();
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    lay->addWidget(text(tr_("paymentTypes"), 16, 700, t.text));
    lay->addSpacing(theme::space::lg);
    auto* row = new QWidget;
    auto* rl = ds::rowOf(row, 18);
    QList<QPair<QColor, double>> segments;
    for (const RingPart& part : parts_) segments << qMakePair(partColor(part.key), part.share);
    const DonutPaint donut(segments, t.surface2);
    // The paint object is captured by value, since the local one is gone when the ring is first
    // drawn.
    auto* ring = new PaintedBox([donut](QPainter& p, const QRectF& rr) { donut.paint(p, rr.size()); });
    ring->setObjectName(QStringLiteral("pcPayRing"));
    ring->setFixedSize(110, 110);
    rl->addWidget(ring, 0, Qt::AlignVCenter);
    auto* legend = new QWidget;
    auto* ll = ds::column(legend, 0);
    ll->addStretch(1);
    // Indexed by the part's position, so the order must follow ringParts: cash, card, debt. A
    // further part there needs a further text here, or the loop reads past the array.
    const QString labels[] = {tr_("payCash"), tr_("payCard"), tr_("payDebt")};
    for (int i = 0; i < parts_.size(); ++i) {
        const RingPart& part = parts_[i];
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("pcPayLine_") + part.key);
        auto* l = ds::rowOf(line, 8);
        line->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
        const QColor col = partColor(part.key);
        auto* swatch = new PaintedBox([col](QPainter& p, const QRectF& rr) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(col);
            p.drawRoundedRect(rr, 3, 3);
        });
        swatch->setFixedSize(10, 10);
        auto* swatchCol = new QWidget;
        // The 4 px on top bring the swatch level with the first text line, and the stretch holds
        // it there rather than in the middle of the row.
        auto* sc = ds::column(swatchCol, 0, QMargins(0, 4, 0, 0));
        sc->addWidget(swatch);
        sc->addStretch(1);
        l->addWidget(swatchCol);
        auto* texts = new QWidget;
        auto* tl = ds::column(texts, 1);
        tl->addWidget(elided(labels[i], 13, 600, t.text));
        auto* amount = elided(i18n::fmt(part.amount), 12, 500, t.muted);
        amount->setObjectName(QStringLiteral("pcPayAmount"));
        tl->addWidget(amount);
        l->addWidget(texts, 1);
        // The percents are rounded separately and need not add up to 100: three equal shares read
        // 33% each.
        QLabel* pc = ds::plainLabel(part.percent, DsType::text(14, {.color = t.text, .weight = 700}).withTabularFigures());
        pc->setObjectName(QStringLiteral("pcPayPercent"));
        l->addWidget(pc, 0, Qt::AlignTop);
        ll->addWidget(line);
    }
    ll->addStretch(1);
    rl->addWidget(legend, 1);
    lay->addWidget(row);
    lay->addSpacing(theme::space::lg);
    auto* boxes = new QWidget;
    auto* bl = ds::rowOf(boxes, 10);
    QWidget* receipts = box(tx("Cheklar", "Чеки"), i18n::group(double(r.count())));
    receipts->setObjectName(QStringLiteral("pcPayReceipts"));
    // averageText answers "0" when there are no receipts, so an empty period needs no special case
    // here.
    QWidget* average = box(tx("O'rtacha chek", "Средний чек"), averageText(r.revenue(), r.count()));
    average->setObjectName(QStringLiteral("pcPayAverage"));
    bl->addWidget(receipts, 1);
    bl->addWidget(average, 1);
    lay->addWidget(boxes);
    lay->addStretch(1);
    setChild(inner);
}

// ---- the period pill -----------------------------------------------------------------------

PcPill::PcPill(QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("pcPill"));
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PcPill::setState(const QString& label, bool range, DsTap toRange) {
    // Compared before label_ is overwritten, otherwise the two would always be equal.
    const bool resize = label != label_;
    label_ = label;
    range_ = range;
    // A pill already showing a range gets an empty handler and a plain arrow; in the other state a
    // tap runs toRange.
    setOnTap(range ? DsTap{} : std::move(toRange));
    setCursor(range ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The size hint depends on the label alone, so a change of range needs just a repaint.
    if (resize) updateGeometry();
    update();
}

QSize PcPill::sizeHint() const {
    const double w = QFontMetricsF(DsType::font(14, 600)).horizontalAdvance(label_);
    // Padding 14, icon 18, gap 8, text, padding 14: a label of 100 px makes 154. paintEvent lays
    // out with the same numbers and font, so the two must change together.
    return {int(std::ceil(14 + 18 + 8 + w + 14)), 44};
}

void PcPill::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    // Drawn on half pixels, the 1 px border stays sharp and wholly inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(range_ ? t.accent : t.line, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(r, theme::radius::xl, theme::radius::xl);
    ds::paintIcon(p, QRectF(14, 0, 18, height()), QStringLiteral("calendar_today"), range_ ? t.accentStrong : t.muted, 18);
    p.setFont(DsType::font(14, 600));
    p.setPen(t.text);
    p.drawText(QRectF(14 + 18 + 8, 0, width() - 14 - 18 - 8 - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// ---- the toolbar ---------------------------------------------------------------------------

namespace {
constexpr int kToolbarGap = 12, kToolbarRowGap = 10;
}

DeskToolbar::DeskToolbar(QWidget* lead, QWidget* trail, QWidget* parent) : QWidget(parent), lead_(lead), trail_(trail) {
    // Reparenting hands both groups to the toolbar, which deletes them with itself. It has no
    // layout of its own; place() sets their geometry.
    lead_->setParent(this);
    trail_->setParent(this);
    // Not Fixed: a fixed height would be the one-row hint even when the actions go under the period.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a surrounding layout ask heightForWidth, which is how the second row gets its room.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Groups of 400 and 250 need 662 with the gap: at 662 they share a row, at 661 they are stacked.
bool DeskToolbar::fits(int width) const { return lead_->sizeHint().width() + kToolbarGap + trail_->sizeHint().width() <= width; }

int DeskToolbar::heightForWidth(int w) const {
    const int lh = lead_->sizeHint().height(), th = trail_->sizeHint().height();
    // Heights of 44 and 40 give 44 on one row and 44 + 10 + 40 = 94 when stacked.
    return fits(w) ? std::max(lh, th) : lh + kToolbarRowGap + th;
}

QSize DeskToolbar::sizeHint() const {
    const QSize l = lead_->sizeHint(), t = trail_->sizeHint();
    const int w = l.width() + kToolbarGap + t.width();
    // The width asked for is always that of one row, while the height follows the width the
    // toolbar has now.
    return {w, heightForWidth(width() > 0 ? width() : w)};
}

QSize DeskToolbar::minimumSizeHint() const {
    // Stacked groups do not share a row, so the wider one alone sets the least width.
    return {std::max(lead_->minimumSizeHint().width(), trail_->minimumSizeHint().width()), 44};
}

void DeskToolbar::place() {
    const int w = width();
    const QSize l = lead_->sizeHint(), t = trail_->sizeHint();
    // Uses the same test as heightForWidth, so the height asked for and the placement agree.
    stacked_ = !fits(w);
    lead_->setGeometry(0, 0, std::min(l.width(), w), l.height());
    const int tw = std::min(t.width(), w);
    // The trailing group keeps to the right edge in both arrangements: 250 wide in 600 it starts
    // at 350. A group wider than the toolbar is cut to its width.
    trail_->setGeometry(w - tw, stacked_ ? l.height() + kToolbarRowGap : 0, tw, t.height());
}

void DeskToolbar::resizeEvent(QResizeEvent*) { place(); }

void DeskToolbar::relayout() {
    // Qt posts layout requests and handles them later. Activating the groups' layouts here brings
    // their size hints up to date before place() reads them.
    for (QWidget* g : {lead_, trail_})
        if (g->layout()) g->layout()->activate();
    updateGeometry();
    place();
}

bool DeskToolbar::event(QEvent* e) {
    // A group's content changed (a field shown, a button hidden): its room changes with it.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    // The base class still gets the event; the placement above is done in addition to its
    // handling.
    return QWidget::event(e);
}

// ---- the top products -----------------------------------------------------------------------

namespace {

// The share bar: a track of 120 × 6 and the fill from its left end.
class ShareBar : public QWidget {
public:
    ShareBar(double fill, bool lit, int position) : fill_(fill) {
        setFixedSize(120, 6);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // An unlit bar gets no child widget; its fill is drawn by paintEvent.
        if (!lit) return;
        // The first rows' fill is a gradient that grows from the left, each row a step later.
        const double len = 120 * fill_;
        auto* fillView = new PaintedBox([](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, tk().accent);
            g.setColorAt(1, tk().ok);
            p.setBrush(g);
            p.drawRoundedRect(r, 3, 3);
        });
        // Row 3 starts 300 ms after row 0. The view belongs to this bar through its parent.
        grow_ = new GrowX(fillView, {.delay = std::chrono::milliseconds(position * 100)}, std::nullopt, this);
        grow_->setObjectName(QStringLiteral("pcTopGrow"));
        // Rounded to whole pixels and at least 1, as widget geometry has no fractions: a fill of 3
        // % is 3.6 and becomes 4.
        grow_->setGeometry(0, 0, std::max(1, int(std::lround(len))), 6);
    }
    double fill() const { return fill_; }
    bool lit() const { return grow_ != nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).surface2);
        p.drawRoundedRect(rect(), 3, 3);
        // A lit bar stops at the track, because a fill painted here would show at full length
        // behind the growing one.
        if (grow_) return;
        p.setBrush(tk(this).accent);
        p.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 3, 3);
    }

private:
    double fill_;
    GrowX* grow_ = nullptr;
};

// A row's ground: the raised surface at 60 % on every second row.
class StripedRow : public DsTappable {
public:
    explicit StripedRow(bool striped) : striped_(striped) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground = striped_ ? theme::withOpacity(tk(this).surface2, 0.6) : QColor(Qt::transparent);
        // The pressed colour replaces the stripe, so striped and plain rows look alike while held.
        if (isPressed()) ground = theme::withOpacity(tk(this).accent, 0.10);
        if (ground.alpha() == 0) return;
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(rect(), theme::radius::lg, theme::radius::lg);
    }

private:
    bool striped_;
};

} // namespace

namespace report_desk {

QWidget* pcTop(const Report& r, const OpenProduct& onOpen) {
    const AppTokens& t = tk();
    const QList<JsonView> rows = r.topProducts().mid(0, kTopRows);
    // Computed from the same shortened list, so fills[i] belongs to rows[i].
    const QList<double> fills = topFills(rows);
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("pcTop"));
    deskCard(card, 22, QMargins(20, 18, 20, 12));
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    lay->addWidget(text(tr_("topProducts"), 16, 700, t.text));
    lay->addSpacing(theme::space::md);
    for (int i = 0; i < rows.size(); ++i) {
        const JsonView& row = rows[i];
        auto* rowW = new StripedRow(i % 2 == 1);
        rowW->setObjectName(QStringLiteral("pcTopRow"));
        rowW->setCursor(Qt::PointingHandCursor);
        rowW->setFixedHeight(46);
        auto* rl = ds::rowOf(rowW, 10);
        rl->setContentsMargins(theme::space::md, 0, theme::space::md, 0);
        // Padded to two digits, "01" to "08", which keeps the ranks in line.
        QLabel* rank = ds::plainLabel(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), DsType::mono(t.muted, 12, 0, 600));
        rank->setObjectName(QStringLiteral("pcTopRank"));
        rank->setFixedWidth(34);
        rl->addWidget(rank);
        auto* names = new QWidget;
        auto* nl = ds::column(names, 0);
        nl->addStretch(1);
        const QString name = row.s("name");
        auto* nameView = elided(name, 14, 600, t.text);
        nameView->setObjectName(QStringLiteral("pcTopName"));
        nl->addWidget(nameView);
        const QString grams = gramLine(row);
        // Without grams the line is left out altogether, and the stretches above and below centre
        // the name by itself.
        if (!grams.isEmpty()) {
            auto* g = elided(grams, 12, 500, t.muted);
            g->setObjectName(QStringLiteral("pcTopGrams"));
            nl->addWidget(g);
        }
        nl->addStretch(1);
        rl->addWidget(names, 1);
        QLabel* sold = ds::plainLabel(format::numText(pointValue(row, "sold")) + QLatin1Char(' ') + tr_("pcs"),
                                      DsType::text(13, {.color = t.muted, .weight = 600}).withTabularFigures());
        sold->setObjectName(QStringLiteral("pcTopSold"));
        rl->addWidget(sold);
        QLabel* revenue = ds::plainLabel(i18n::group(pointValue(row, "revenue")),
                                         DsType::text(14, {.color = t.text, .weight = 700}).withTabularFigures());
        revenue->setObjectName(QStringLiteral("pcTopRevenue"));
        // A common least width lines up the amounts and the bars of the rows while the figures
        // stay within 96 px.
        revenue->setMinimumWidth(96);
        revenue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rl->addWidget(revenue);
        rl->addSpacing(theme::space::xs);
        auto* bar = new ShareBar(fills[i], i < 4, i);
        bar->setObjectName(QStringLiteral("pcTopBar"));
        // ShareBar is local to this file, so its state is also published as properties that can be
        // read from a plain QWidget.
        bar->setProperty("fill", fills[i]);
        bar->setProperty("lit", i < 4);
        rl->addWidget(bar, 0, Qt::AlignVCenter);
        const std::optional<int64_t> id = row.iN("product_id");
        // Copies are captured because rows ends with this function while the handler lives on. The
        // id may be absent, and the receiver then gets the name with an empty optional.
        rowW->setOnTap([onOpen, name, id] {
            if (onOpen) onOpen(name, id);
        });
        lay->addWidget(rowW);
    }
    card->setChild(inner);
    return card;
}

QWidget* pcSellers(const QList<EmployeeStat>& staff, const std::function<void()>& onKpi) {
    const AppTokens& t = tk();
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("pcSellers"));
    deskCard(card, 22, QMargins(20, 18, 20, 14));
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    auto* head = new QWidget;
    auto* hl = ds::rowOf(head, 8);
    hl->addWidget(elided(tx("Sotuvchilar", "Продавцы"), 16, 700, t.text), 1);
    // The badge speaks of the first entry and nothing is sorted here, so staff must arrive with
    // the leader in front.
    if (const std::optional<QString> badge = leaderBadge(staff)) {
        auto* b = new DsBadge(*badge, QStringLiteral("ok"), std::nullopt, 24);
        b->setObjectName(QStringLiteral("pcSellersLeader"));
        hl->addWidget(b);
    }
    lay->addWidget(head);
    lay->addSpacing(theme::space::sm);
    // An empty list shows a dash; the row loop then has nothing to do, and the link at the end
    // still appears.
    if (staff.isEmpty()) {
        QLabel* none = text(QStringLiteral("\u2014"), 14, 400, t.muted);
        none->setObjectName(QStringLiteral("pcSellersNone"));
        none->setContentsMargins(0, theme::space::base, 0, theme::space::base);
        lay->addWidget(none);
    }
    // The explicit type is needed because size() is a qsizetype and the limit an int, from which
    // std::min cannot deduce one type.
    for (int i = 0; i < std::min<qsizetype>(staff.size(), kSellerRows); ++i) {
        const EmployeeStat& s = staff[i];
        const QString name = sellerName(s);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("pcSellerRow"));
        row->setFixedHeight(54);
        auto* rl = ds::rowOf(row, 10);
        const QString initials = sellerInitials(name);
        // The initials are captured by value, since the loop's local string is gone by the time
        // the tile is painted.
        auto* tile = new PaintedBox([initials](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tk().accentSoft);
            p.drawRoundedRect(r, theme::radius::lg, theme::radius::lg);
            p.setFont(DsType::font(13, 700));
            p.setPen(tk().accentStrong);
            p.drawText(r, Qt::AlignCenter, initials);
        });
        tile->setObjectName(QStringLiteral("pcSellerInitials"));
        tile->setProperty("initials", initials);
        tile->setFixedSize(34, 34);
        rl->addWidget(tile);
        auto* texts = new QWidget;
        auto* tl = ds::column(texts, 2);
        tl->addStretch(1);
        auto* n = elided(name, 14, 600, t.text);
        n->setObjectName(QStringLiteral("pcSellerName"));
        tl->addWidget(n);
        auto* sub = elided(sellerSubLine(s), 12, 500, t.muted);
        sub->setObjectName(QStringLiteral("pcSellerSub"));
        tl->addWidget(sub);
        tl->addStretch(1);
        rl->addWidget(texts, 1);
        QLabel* rev = ds::plainLabel(i18n::group(s.revenue()), DsType::text(14, {.color = t.text, .weight = 700}).withTabularFigures());
        rev->setObjectName(QStringLiteral("pcSellerRevenue"));
        rl->addWidget(rev);
        lay->addWidget(row);
    }
    // Divider and link go together: without a handler the card ends at the last seller.
    if (onKpi) {
        auto* divider = new PaintedBox([](QPainter& p, const QRectF& r) {
            // Rounded down to a whole pixel so that the 1 px line is not smeared over two.
            p.fillRect(QRectF(r.left(), std::floor(r.center().y()), r.width(), 1), tk().line);
        });
        divider->setObjectName(QStringLiteral("pcSellersDivider"));
        divider->setFixedHeight(16);
        lay->addWidget(divider);
        auto* kpi = new DsListRow({.title = tr_("reportsKpiLink"),
                                   .leading = new AppIcon(QStringLiteral("crown"), QStringLiteral("yellow"), 32),
                                   .onTap = onKpi,
                                   .chevron = true});
        kpi->setObjectName(QStringLiteral("pcSellersKpi"));
        lay->addWidget(kpi);
    }
    card->setChild(inner);
    return card;
}

} // namespace report_desk
