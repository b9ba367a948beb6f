/*
 * Paints the display pieces of a screen: elided text, badges, banners, figures, panels, the page
 * backdrop and the loading placeholders. DsElidedText first shrinks its text where that is
 * allowed, then wraps it, then cuts it, and keeps the result for the last width asked. Panels and
 * skeletons look up their tokens while painting, whereas the texts in a banner or section label
 * get their colours when built or restyled. The backdrop keeps its glow as a picture, and
 * skeletons take their phase from the nearest SkeletonShimmer above them or from one they make.
 * The helpers at the end empty and refill layouts, deleting old views later rather than at once.
 */
#include "ui/ds_labels.h"

#include "ui/anim/anim.h"
#include "ui/perf.h"
#include "ui/plain_label.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QLabel* plainLabel(const QString& text, const QString& name, const DsTextStyle& style, QWidget* parent) {
    QLabel* l = ds::plainLabel(text, style, true, parent);
    l->setObjectName(name);
    return l;
}

// A 36 px square to click, round a smaller painted icon. QAbstractButton supplies the press
// handling and the clicked signal, so only the painting is left to do here.
class IconButton : public QAbstractButton {
public:
    IconButton(GlyphIcon icon, qreal size, QColor color, QWidget* parent)
        : QAbstractButton(parent), icon_(icon), size_(size), color_(color) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        glyph::paintIcon(p, rect(), icon_, size_, color_);
    }

private:
    GlyphIcon icon_;
    qreal size_;
    QColor color_;
};

} // namespace

// ---- DsElidedText ------------------------------------------------------------

DsElidedText::DsElidedText(const QString& text, const DsTextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style) {
    // One line is the starting state, so the height is fixed; setMaxLines() loosens it when more
    // are allowed.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DsElidedText::setText(const QString& t) {
    if (t == text_) return;
    text_ = t;
    // linesAt() recognises its stored lines by width alone, so a new text at the same width would
    // still show the old lines unless they are dropped here. The other setters do the same for the
    // same reason.
    forgetLines();
    updateGeometry();
    update();
}

void DsElidedText::setStyle(const DsTextStyle& s) {
    style_ = s;
    forgetLines();
    updateGeometry();
    update();
}

void DsElidedText::setMaxLines(int n) {
    maxLines_ = std::max(1, n);
    forgetLines();
    QSizePolicy sp = sizePolicy();
    // With several lines the height depends on the width. Layouts call heightForWidth() only when
    // the policy says so, and a fixed vertical policy would hold the label at its one-line hint.
    sp.setVerticalPolicy(maxLines_ > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    sp.setHeightForWidth(maxLines_ > 1);
    setSizePolicy(sp);
    updateGeometry();
    update();
}

void DsElidedText::setSmallestSize(int px) {
    // Zero or less turns shrinking off: fontAt() then returns the style's font as it is.
    smallest_ = px;
    forgetLines();
    updateGeometry();
    update();
}

// Steps down one pixel at a time until the whole text fits on one line. From 15 px with a smallest
// size of 13 it tries 15, 14 and 13; if none fits, the font of 13 is returned and wrapAt() wraps
// or cuts the text at that size.
QFont DsElidedText::fontAt(int w) const {
    // Fitting is judged as the drawing cuts: with letter spacing the advance can be a pixel
    // under what the elision measures, and a text said to fit was drawn cut at the same size.
    auto fits = [&](const QFont& f) { return QFontMetrics(f).elidedText(text_, Qt::ElideRight, w) == text_; };
    if (smallest_ <= 0 || fits(style_.font)) return style_.font;
    QFont f = style_.font;
    // A font whose size was set in points reports a pixel size of -1; the style's own size is the
    // starting point then.
    const int from = style_.font.pixelSize() > 0 ? style_.font.pixelSize() : qRound(style_.size);
    for (int px = from - 1; px >= smallest_; --px) {
        f.setPixelSize(px);
        if (fits(f)) return f;
    }
    return f;
}

QFont DsElidedText::shownFont() const { return fontAt(width()); }

// Keeps one result, for the last width asked. Layout passes (heightForWidth) and painting come
// through here, so they agree on the lines, and a paint at the width just measured does no text
// layout again. A different width simply replaces the entry.
QStringList DsElidedText::linesAt(int w, QFont* font) const {
    if (w == linesWidth_) {
        if (font) *font = linesFont_;
        return lines_;
    }
    const QFont shown = fontAt(w);
    if (font) *font = shown;
    linesWidth_ = w;
    linesFont_ = shown;
    lines_ = wrapAt(w, shown);
    return lines_;
}

// Breaks the text at words into at most maxLines_ lines. Text that fits, a limit of one line, or a
// width of zero or less skips the text layout and gives a single elided line.
QStringList DsElidedText::wrapAt(int w, const QFont& shown) const {
    const QFontMetrics fm(shown);
    if (maxLines_ <= 1 || w <= 0 || fm.horizontalAdvance(text_) <= w)
        return {fm.elidedText(text_, Qt::ElideRight, w)};
    QStringList out;
    QTextLayout layout(text_, shown);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(w);
        // The last permitted line is given the rest of the text, not just its own stretch, so that
        // the elision has something to cut and shows the ellipsis. With a limit of two this
        // happens at the second line, when one is already in the list.
        if (int(out.size()) == maxLines_ - 1) {
            out << fm.elidedText(text_.mid(line.textStart()).trimmed(), Qt::ElideRight, w);
            break;
        }
        // A word longer than the line is cut on its own line.
        out << fm.elidedText(text_.mid(line.textStart(), line.textLength()).trimmed(), Qt::ElideRight, w);
    }
    layout.endLayout();
    return out;
}

QString DsElidedText::shownText() const { return linesAt(width()).join(QLatin1Char('\n')); }

bool DsElidedText::isCut() const {
    QString shown = shownText();
    // Wrapping trims the spaces at each break, so breaks are turned back into spaces and runs of
    // spaces are evened out on both sides. What still differs was lost to an ellipsis.
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shown.simplified() != text_.simplified();
}

// The style's height factor times its size, but never less than the font's own height: factor 1 at
// 15 px asks for 15, and a font 18 px tall still gets 18. It is measured on the unshrunk font, so
// the line height stays put when fontAt() picks a smaller size.
int DsElidedText::lineHeight() const {
    const QFontMetrics fm(style_.font);
    const int h = style_.height ? qCeil(*style_.height * style_.size) : fm.height();
    return std::max(h, fm.height());
}

QSize DsElidedText::sizeHint() const {
    const QFontMetrics fm(style_.font);
    // The width of the whole text on one line at full size. The extra pixel allows for the elision
    // measuring slightly wider than the advance.
    return {fm.horizontalAdvance(text_) + 1, lineHeight()};
}

// A minimum width of zero lets a layout squeeze the label; the text then shrinks, wraps or is cut
// instead of pushing its neighbours out.
QSize DsElidedText::minimumSizeHint() const { return {0, sizeHint().height()}; }

int DsElidedText::heightForWidth(int w) const { return int(linesAt(w).size()) * lineHeight(); }

void DsElidedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    const QStringList lines = linesAt(width(), &font);
    p.setFont(font);
    p.setPen(style_.colorOr(palette().color(QPalette::WindowText)));
    const int lh = lineHeight();
    // The block of lines is centred: two lines of 20 in a height of 50 start at 5. When the lines
    // are taller than the widget the start is negative, and top and bottom lose the same amount.
    int y = (height() - lh * int(lines.size())) / 2;
    for (const QString& line : lines) {
        p.drawText(QRect(0, y, width(), lh), (align_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
        y += lh;
    }
}

// ---- DsBadge ---------------------------------------------------------------

DsBadge::DsBadge(const QString& text, const QString& tone, std::optional<GlyphIcon> icon, int height, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), icon_(icon), height_(height) {
    setObjectName(QStringLiteral("dsBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(height_);
}

// Hides QWidget::font(), so that sizeHint() and paintEvent() measure with the very font that is
// drawn.
QFont DsBadge::font() const { return DsType::text(13, {.weight = 700}).font; }

QSize DsBadge::sizeHint() const {
    const int textW = QFontMetrics(font()).horizontalAdvance(text_);
    // 10 px at each end, plus a 14 px icon and a 4 px gap when there is an icon: a text 40 px wide
    // takes 60 without and 78 with it. paintEvent() uses the same numbers, so change them
    // together.
    return {10 + (icon_ ? 14 + 4 : 0) + textW + 10, height_};
}

void DsBadge::paintEvent(QPaintEvent*) {
    const ToneColors c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.soft);
    const qreal r = height() / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
    qreal x = 10;
    if (icon_) {
        glyph::paintIcon(p, QRectF(x, 0, 14, height()), *icon_, 14, c.strong);
        x += 14 + 4;
    }
    p.setFont(font());
    p.setPen(c.strong);
    // A badge given less than its width ends its text with "…" rather than cutting a letter.
    const QRectF room(x, 0, width() - x - 10, height());
    // The half pixel makes up for sizeHint() measuring in whole pixels while this measures in
    // fractions; without it a badge at its natural width could lose its last letter.
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, room.width() + 0.5));
}

// ---- DsFilledPill ----------------------------------------------------------

DsFilledPill::DsFilledPill(const QString& text, Style style, QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetrics fm(style_.font);
    // Never narrower than it is high, so a short text gives a circle: a 7 px text with a pad of 12
    // at height 20 asks for 19 and gets 20.
    setFixedSize(qMax(style_.height, fm.horizontalAdvance(text_) + style_.pad), style_.height);
}

void DsFilledPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The fill is a function of the tokens, called on each paint, so it follows a change of token
    // set; without one the accent is used.
    p.setBrush(style_.fill ? style_.fill(tk(this)) : tk(this).accent);
    const qreal r = style_.height / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
    p.setPen(Qt::white);
    p.setFont(style_.font);
    p.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- DsBanner --------------------------------------------------------------

DsBanner::DsBanner(const QString& title, Opts opts, QWidget* parent) : QWidget(parent), opts_(std::move(opts)) {
    setObjectName(QStringLiteral("dsBanner"));
    const AppTokens& t = tk(parent);
    const ToneColors c = t.tone(opts_.tone);
    if (opts_.onTap) setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(0);
    QWidget* icon = new Glyph(opts_.icon.value_or(glyph::icons::warningAmber), 22, c.strong, this);
    icon->setObjectName(QStringLiteral("bannerIcon"));
    // The wrapper gets the icon already parented to the banner and may return another view to show
    // in its place. When it returns null, the bare icon stays.
    if (opts_.iconWrapper)
        if (QWidget* wrapped = opts_.iconWrapper(icon)) icon = wrapped;
    icon_ = icon;
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    title_ = plainLabel(title, QStringLiteral("bannerTitle"), DsType::text(14, {.color = c.strong, .weight = 700}), this);
    col->addWidget(title_);
    if (!opts_.text.isEmpty()) {
        textLabel_ = plainLabel(opts_.text, QStringLiteral("bannerText"),
                                DsType::text(13, {.color = c.strong, .weight = 500}), this);
        col->addWidget(textLabel_);
    }
    // The text column takes the spare width, which keeps the trailing view and the close button at
    // the right edge.
    row->addLayout(col, 1);
    if (opts_.trailing) {
        row->addSpacing(8);
        opts_.trailing->setParent(this);
        row->addWidget(opts_.trailing, 0, Qt::AlignVCenter);
    }
    if (opts_.onClose) {
        auto* b = new IconButton(glyph::icons::close, 20, t.muted, this);
        b->setObjectName(QStringLiteral("bannerClose"));
        close_ = b;
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (opts_.onClose) opts_.onClose();
        });
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
}

void DsBanner::paintEvent(QPaintEvent*) {
    const ToneColors c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 18, 18);
    p.fillPath(path, c.soft);
    // The press ripple of a tappable banner, kept inside its shape.
    if (down_ && hasRipple()) p.fillPath(path, theme::withOpacity(c.strong, 0.12));
}

void DsBanner::mousePressEvent(QMouseEvent* e) {
    // The base class ignores the press, so it travels on to the parent widget: a banner that takes
    // no taps does not swallow clicks meant for what holds it.
    if (!hasRipple()) return QWidget::mousePressEvent(e);
    down_ = true;
    update();
    e->accept();
}

// A tap counts only if the press began here and the release is still inside; dragging off before
// letting go cancels it. The release arrives even from outside, because Qt keeps sending the mouse
// to the widget that accepted the press.
void DsBanner::mouseReleaseEvent(QMouseEvent* e) {
    if (!hasRipple()) return QWidget::mouseReleaseEvent(e);
    const bool inside = rect().contains(e->position().toPoint());
    const bool was = down_;
    down_ = false;
    update();
    e->accept();
    // Runs last, after the pressed state has been cleared, because the action may well replace the
    // view that holds this banner.
    if (was && inside && opts_.onTap) opts_.onTap();
}

// ---- DsStat ------------------------------------------------------------------

DsStat::DsStat(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dsStat"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    // Both labels start with an empty style; restyle() at the end of the constructor gives them
    // their real one, and needs both to exist.
    label_ = new DsElidedText(label, DsTextStyle{}, this);
    label_->setObjectName(QStringLiteral("statLabel"));
    value_ = new DsElidedText(value, DsTextStyle{}, this);
    value_->setObjectName(QStringLiteral("statValue"));
    col->addWidget(label_);
    col->addWidget(value_);
    restyle();
}

void DsStat::restyle() {
    const AppTokens& t = tk(this);
    label_->setStyle(DsType::text(14, {.color = t.muted}));
    // Tabular figures give each digit the same width, so a changing value does not jitter. The
    // spacing is -0.02 of the size: 22 x -0.02 = -0.44.
    value_->setStyle(DsType::text(22, {.color = t.text, .spacing = -0.44, .weight = 700}).withTabularFigures());
}

void DsStat::changeEvent(QEvent* e) {
    // The colours are copied into the label styles, so a repaint alone would not pick up new
    // tokens; they are read again when the parent or the palette changes.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(e);
}

// ---- DsBigNumber ---------------------------------------------------------------

DsBigNumber::DsBigNumber(const QString& value, const QString& unit, qreal size, std::optional<QColor> color,
                         QWidget* parent)
    : QWidget(parent), value_(value), unit_(unit), size_(size), color_(color) {
    setObjectName(QStringLiteral("dsBigNumber"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Half the number's size, held between 13 and 18: 30 gives 15, 20 gives 13 rather than 10, and 44
// gives 18 rather than 22.
qreal DsBigNumber::unitSizeFor(qreal size) { return std::clamp(size / 2, 13.0, 18.0); }

QSize DsBigNumber::sizeHint() const {
    const QFontMetrics vf(DsType::big(size_).font);
    const QFontMetrics uf(DsType::text(unitSize(), {.weight = 600}).font);
    return {vf.horizontalAdvance(value_) + uf.horizontalAdvance(QLatin1Char(' ') + unit_) + 2,
            std::max(vf.height(), uf.height())};
}

QSize DsBigNumber::minimumSizeHint() const { return {0, sizeHint().height()}; }

void DsBigNumber::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont vfont = DsType::big(size_).font;
    const QFont ufont = DsType::text(unitSize(), {.weight = 600}).font;
    const QFontMetrics vf(vfont), uf(ufont);
    const QString unit = QLatin1Char(' ') + unit_;
    // Number and unit stand on one baseline, set by the larger ascent, with the taller font's
    // height centred in the widget. Ascents of 40 and 14 with heights of 50 and 18 in a widget of
    // 60 put it at 40 + (60 - 50) / 2 = 45.
    const int baseline = std::max(vf.ascent(), uf.ascent()) + (height() - std::max(vf.height(), uf.height())) / 2;
    const int vw = vf.horizontalAdvance(value_);
    const int uw = uf.horizontalAdvance(unit);
    p.setFont(vfont);
    p.setPen(color());
    if (vw + uw <= width()) {
        p.drawText(QPointF(0, baseline), value_);
        p.setFont(ufont);
        p.setPen(unitColor());
        p.drawText(QPointF(vw, baseline), unit);
        return;
    }
    // One line: what does not fit is cut with an ellipsis.
    if (vw >= width()) {
        // The number alone fills the width, so it is elided and the unit is left out altogether.
        p.drawText(QPointF(0, baseline), vf.elidedText(value_, Qt::ElideRight, width()));
        return;
    }
    p.drawText(QPointF(0, baseline), value_);
    p.setFont(ufont);
    p.setPen(unitColor());
    // The number stays whole and the unit is cut to the room behind it, its leading space
    // included.
    p.drawText(QPointF(vw, baseline), uf.elidedText(unit, Qt::ElideRight, width() - vw));
}

// ---- DsSectionLabel --------------------------------------------------------------

DsSectionLabel::DsSectionLabel(const QString& text, QWidget* trailing, QMargins padding, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dsSectionLabel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(0);
    text_ = new DsElidedText(text.toUpper(), DsType::mono(tk(parent).muted, 12), this);
    text_->setObjectName(QStringLiteral("sectionText"));
    row->addWidget(text_, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void DsSectionLabel::changeEvent(QEvent* e) {
    // The constructor took the muted colour from the parent it was given; once moved under another
    // parent the label asks for the tokens again.
    if (e->type() == QEvent::ParentChange) text_->setStyle(DsType::mono(tk(this).muted, 12));
    QWidget::changeEvent(e);
}

// ---- DsBottomCta ----------------------------------------------------------------

DsBottomCta::DsBottomCta(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dsBottomCta"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // No system insets on the desktop; the padding is the bar's own. The
    // child takes the whole width up to the limit, centred: stretches on
    // both sides take only what is left beyond it.
    row->setContentsMargins(16, 10, 16, 12);
    row->setSpacing(0);
    if (child) {
        child->setParent(this);
        child->setMaximumWidth(kMaxWidth);
        QSizePolicy sp = child->sizePolicy();
        // An expanding policy makes a child with a narrow size hint fill the bar up to its maximum
        // width.
        sp.setHorizontalPolicy(QSizePolicy::Expanding);
        sp.setHorizontalStretch(1);
        child->setSizePolicy(sp);
        row->addStretch(0);
        row->addWidget(child, 1);
        row->addStretch(0);
    }
}

void DsBottomCta::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    // Fades from clear to the page colour over the top 35 %, so content scrolling beneath
    // dissolves instead of ending at a hard edge. On a bar 80 px high the fade takes the first 28
    // px.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, theme::withOpacity(t.bg, 0));
    g.setColorAt(0.35, t.bg);
    g.setColorAt(1, t.bg);
    p.fillRect(rect(), g);
}

// ---- DsGlass --------------------------------------------------------------------

DsGlass::DsGlass(QWidget* child, QMargins padding, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dsGlass"));
    // The widget is larger than its panel: the shadow room and the round corners must let what
    // lies behind show through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* l = new QVBoxLayout(this);
    // The shadow room is added to the padding so that the child sits inside the panel that
    // panelRect() returns, not on its shadow.
    l->setContentsMargins(padding + shadowRoom());
    l->setSpacing(0);
    if (child) {
        child->setParent(this);
        l->addWidget(child);
    }
    // shadows() depends on the performance mode, which can change while the panel is shown, so a
    // repaint is asked for.
    connect(&Perf::changed(), &PerfNotifier::valueChanged, this, [this] { update(); });
}

QColor DsGlass::fillColor() const {
    const AppTokens& t = tk(this);
    const QColor g = theme::withOpacity(t.glass, 0.97);
    const QColor s = t.surface;
    const double a = g.alphaF();
    const double sa = s.alphaF();
    const double oa = a + sa * (1 - a);
    // Both colours fully clear: mix() would divide by zero.
    if (oa <= 0) return QColor(0, 0, 0, 0);
    auto mix = [&](double gc, double sc) { return (gc * a + sc * sa * (1 - a)) / oa; };
    return QColor::fromRgbF(float(mix(g.redF(), s.redF())), float(mix(g.greenF(), s.greenF())),
                            float(mix(g.blueF(), s.blueF())), float(oa));
}

const DsShadows& DsGlass::shadows() const {
    const AppTokens& t = tk(this);
    return Perf::lite() ? t.cardShadow : t.raisedShadow;
}

QRectF DsGlass::panelRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom())); }

void DsGlass::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = panelRect();
    theme::paintShadows(p, box, kRadius, shadows());
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(path, fillColor());
    p.setPen(QPen(tk(this).hairline, 1));
    p.setBrush(Qt::NoBrush);
    QPainterPath border;
    // Half a pixel inwards, so that the 1 px line covers whole pixels instead of smearing over
    // two; the radius shrinks with it to stay parallel to the fill's edge.
    border.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    p.drawPath(border);
}

void DsGlass::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ParentChange) update();
    QWidget::changeEvent(e);
}

// ---- DsBackdrop -----------------------------------------------------------------

DsBackdrop::DsBackdrop(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dsBackdrop"));
    // Promises Qt that paintEvent() covers each exposed pixel, as nothing is cleared beforehand.
    // The glow picture and the plain remainder must therefore leave no gap between them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (child) {
        child->setParent(this);
        l->addWidget(child);
    }
}

QPointF DsBackdrop::glowCenter() const {
    // Alignment (1, -1.25): the right edge, an eighth of the height above the top.
    return {qreal(width()), height() / 2.0 * (1 - 1.25)};
}

qreal DsBackdrop::glowRadius() const { return 1.1 * std::min(width(), height()); }

int DsBackdrop::glowBand() const {
    // The glow fades out at kGlowEnd of its radius: below that the page is its plain colour.
    const qreal reach = glowCenter().y() + kGlowEnd * glowRadius();
    // Clamped to the page. On a tall, narrow page the glow can end above the top edge, which gives
    // a band of 0 and no picture at all.
    return std::clamp(int(std::ceil(reach)), 0, height());
}

int DsBackdrop::glowLeft() const {
    // The glow's circle is widest on the top row (its centre is above the page);
    // a few columns more, so that no faint edge of the gradient is left out.
    const QPointF c = glowCenter();
    const qreal r = kGlowEnd * glowRadius();
    // The circle does not reach the top row, so there is no glowing column; returning the full
    // width leaves paintEvent() an empty rectangle.
    if (r * r <= c.y() * c.y()) return width();
    // Half the chord the circle cuts on the top row, by Pythagoras. With a reach of 500 and the
    // centre at (1100, -90) it is about 491.8, so the glow starts at 608, and the spare columns
    // make it 604.
    const qreal half = std::sqrt(r * r - c.y() * c.y());
    return std::clamp(int(std::floor(c.x() - half)) - 4, 0, width());
}

// Draws page colour and glow together into cache_ and records the rectangle, pixel ratio and dark
// flag it was made for; paintEvent() compares these to decide whether the picture still holds.
void DsBackdrop::renderGlow(const QRect& kept, qreal dpr, bool dark) {
    const AppTokens& t = tk(this);
    cache_ = QPixmap(kept.size() * dpr);
    cache_.setDevicePixelRatio(dpr);
    cacheRect_ = kept;
    cacheDark_ = dark;
    ++renders_;
    QPainter out(&cache_);
    // A new pixmap's pixels are undefined, so the strips replace them rather than blend with them.
    out.setCompositionMode(QPainter::CompositionMode_Source);
    // The gradient's arithmetic runs along each row from its left end and
    // depends on where the picture's origin is: rows are drawn whole, from the
    // page's origin, and only their glowing part is kept. At a ratio of one or
    // two a strip's shift is exact, so a few rows at a time do; at any other
    // ratio the band is drawn in one piece.
    const bool exactShift = dpr == 1.0 || dpr == 2.0;
    // A band of 70 rows is drawn in strips of 32, 32 and 6, which keeps the full-width scratch
    // picture small. Otherwise the step is the whole band and the loop runs once.
    const int step = exactShift ? 32 : kept.bottom() + 1;
    for (int y = 0; y <= kept.bottom(); y += step) {
        const int h = std::min(step, kept.bottom() + 1 - y);
        QPixmap rows(QSize(width(), h) * dpr);
        rows.setDevicePixelRatio(dpr);
        {
            QPainter c(&rows);
            // Moves the strip up to the scratch picture's top while the gradient keeps its page
            // coordinates, so neighbouring strips meet without a seam.
            c.translate(0, -y);
            const QRect strip(0, y, width(), h);
            c.fillRect(strip, t.bg);
            QRadialGradient g(glowCenter(), glowRadius());
            g.setColorAt(0, t.glow);
            // Ends in the glow's own colour at zero opacity, and stays there to the rim, so the
            // fade does not drift towards another hue.
            g.setColorAt(kGlowEnd, theme::withOpacity(t.glow, 0));
            g.setColorAt(1, theme::withOpacity(t.glow, 0));
            c.fillRect(strip, g);
        }
        // The source rectangle is in device pixels, hence the factor, while the target point is in
        // logical ones.
        out.drawPixmap(QPointF(0, y), rows, QRectF(kept.left() * dpr, 0, kept.width() * dpr, h * dpr));
    }
}

void DsBackdrop::paintEvent(QPaintEvent* e) {
    const AppTokens& t = tk(this);
    const qreal dpr = devicePixelRatioF();
    // Only the part of the page the glow reaches is kept as a picture (at
    // 1100 x 720 a quarter of the page): the rest is the plain colour.
    const int left = glowLeft();
    const QRect kept(left, 0, width() - left, glowBand());
    // An empty rectangle must not reach renderGlow(): it would give a null pixmap to paint on.
    if (!kept.isEmpty() && (cache_.isNull() || cacheRect_ != kept || cache_.devicePixelRatio() != dpr ||
                            cacheDark_ != t.dark))
        renderGlow(kept, dpr, t.dark);
    QPainter p(this);
    const QRect r = e->rect();
    if (const QRect glow = r.intersected(kept); !glow.isEmpty())
        p.drawPixmap(glow, cache_,
                     QRectF(QPointF(glow.topLeft() - kept.topLeft()) * dpr, QSizeF(glow.size()) * dpr));
    // Whatever part of the exposed area lies outside the glow picture gets the plain page colour,
    // which completes the cover that the opaque attribute demands.
    for (const QRect& plain : QRegion(r).subtracted(QRegion(kept.isEmpty() ? QRect() : kept))) p.fillRect(plain, t.bg);
}

// ---- shimmer and skeletons ------------------------------------------------------

SkeletonShimmer::SkeletonShimmer(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("skeletonShimmer"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (child) {
        child->setParent(this);
        l->addWidget(child);
    }
    // The value is stored before the signal goes out, so a skeleton that repaints in answer reads
    // the new phase from value().
    loop_ = new anim::Loop(this, std::chrono::milliseconds(kPeriodMs), [this](double t) {
        value_ = t;
        emit valueChanged(t);
    }, true, 0.5);
}

// Starts at the parent, so a shimmer is not found for itself, nor a skeleton's own provider, which
// is its child.
SkeletonShimmer* SkeletonShimmer::of(const QWidget* w) {
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* s = qobject_cast<const SkeletonShimmer*>(p)) return const_cast<SkeletonShimmer*>(s);
    return nullptr;
}

DsSkeleton::DsSkeleton(std::optional<qreal> width, qreal height, qreal radius, QWidget* parent)
    : QWidget(parent), width_(width), height_(height), radius_(radius) {
    setObjectName(QStringLiteral("dsSkeleton"));
    setFixedHeight(qCeil(height));
    if (width) setFixedWidth(qCeil(*width));
    else setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A band 200 px wide that moves 400 px as t goes from 0 to 1: it spans -200 to 0 at 0, 0 to 200 at
// 0.5 and 200 to 400 at 1.
QPair<qreal, qreal> DsSkeleton::band(double t) {
    const qreal x0 = 400 * t - 200;
    return {x0, x0 + 200};
}

// Looked up on each show and paint, not in the constructor, because a skeleton may be put under a
// shimmer later: DsSkeletonList builds its cards first and wraps them afterwards. When the
// provider differs from the last one, the old connection is dropped, so one source drives the
// repaints.
SkeletonShimmer* DsSkeleton::provider() {
    SkeletonShimmer* s = SkeletonShimmer::of(this);
    if (!s) {
        // No provider above: the skeleton keeps one of its own.
        if (!own_) {
            // A child of the skeleton, so it is deleted with it, and of zero size, so it covers
            // nothing.
            own_ = new SkeletonShimmer(nullptr, this);
            own_->setGeometry(0, 0, 0, 0);
            own_->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Shown with the skeleton: its loop runs only while it can be seen.
            own_->show();
        }
        s = own_;
    }
    if (s != bound_) {
        if (bound_) disconnect(bound_, nullptr, this, nullptr);
        bound_ = s;
        connect(s, &SkeletonShimmer::valueChanged, this, qOverload<>(&QWidget::update));
    }
    return s;
}

QSize DsSkeleton::sizeHint() const { return {width_ ? qCeil(*width_) : 0, qCeil(height_)}; }

void DsSkeleton::showEvent(QShowEvent*) { provider(); }

void DsSkeleton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    const double v = provider()->value();
    const auto [x0, x1] = band(v);
    QLinearGradient g(x0, 0, x1, 0);
    g.setColorAt(0, t.surface2);
    g.setColorAt(0.5, t.line);
    g.setColorAt(1, t.surface2);
    // Outside the band the end colour carries on, so the rest of the skeleton stays in its resting
    // tone.
    g.setSpread(QGradient::PadSpread);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
    p.fillPath(path, g);
}

// Has no layout: resizeEvent() places the three skeletons by hand, since the widths of the two
// lines are fractions of the column.
DsSkeletonCard::DsSkeletonCard(double firstFraction, QWidget* parent) : QWidget(parent), fraction_(firstFraction) {
    setObjectName(QStringLiteral("skeletonCard"));
    setFixedHeight(kHeight);
    avatar_ = new DsSkeleton(32, 32, 10, this);
    first_ = new DsSkeleton(std::nullopt, 12, 6, this);
    second_ = new DsSkeleton(std::nullopt, 10, 6, this);
}

// What is left beside the 12 px edges, the 32 px avatar and the 10 px gap: a card 300 wide leaves
// 234. Never negative, so a very narrow card gives lines of width 0.
int DsSkeletonCard::columnWidth() const { return std::max(0, width() - 12 - 32 - 10 - 12); }

void DsSkeletonCard::resizeEvent(QResizeEvent*) {
    avatar_->setGeometry(12, (kHeight - 32) / 2, 32, 32);
    const int x = 12 + 32 + 10;
    const int cw = columnWidth();
    // The two lines, 12 and 10 high with 6 between, are centred as one block of 28. In a column of
    // 234 the first is 164 wide at a fraction of 0.70 and the second 94.
    const int top = (kHeight - (12 + 6 + 10)) / 2;
    first_->setFixedWidth(qRound(cw * fraction_));
    first_->move(x, top);
    second_->setFixedWidth(qRound(cw * 0.4));
    second_->move(x, top + 12 + 6);
}

void DsSkeletonCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(path, tk(this).surface);
}

DsSkeletonList::DsSkeletonList(int count, QMargins padding, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dsSkeletonList"));
    // Without a parent until the SkeletonShimmer below adopts it.
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(padding);
    col->setSpacing(0);
    for (int i = 0; i < std::max(0, count); ++i) {
        auto* card = new DsSkeletonCard(i % 2 == 0 ? 0.70 : 0.55, body);
        cards_.push_back(card);
        col->addWidget(card);
        // A gap follows the last card as well, which leaves room for its shadow.
        col->addSpacing(8);
    }
    col->addStretch(1);
    // One provider for every skeleton of the list: one animation.
    shimmer_ = new SkeletonShimmer(body, this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(shimmer_);
}

void DsSkeletonList::paintEvent(QPaintEvent*) {
    // The cards' shadows lie under them, so the list paints them.
    QPainter p(this);
    const DsShadows& sh = tk(this).cardShadow;
    for (DsSkeletonCard* c : cards_) {
        // The cards sit two widgets deeper, in the body inside the shimmer, so their positions are
        // translated to the list's own coordinates. The radius of 16 matches the card's corners.
        const QRect r(c->mapTo(this, QPoint(0, 0)), c->size());
        theme::paintShadows(p, r, 16, sh);
    }
}

// ---- layout helpers ------------------------------------------------------------

namespace ds {

// Empties the layout and its nested layouts, and disposes of the widgets as well as the items.
// Pointers to those widgets must not be kept: they die once control is back in the event loop.
void clearLayout(QLayout* layout) {
    if (!layout) return;
    while (QLayoutItem* it = layout->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            // Hidden and detached at once, so the old view neither shows nor turns up among the
            // holder's children. The deletion waits, because the call may come from a handler of
            // that very widget.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* l = it->layout()) {
            clearLayout(l);
        }
        // For a widget or a spacer this frees just the layout item; a nested layout is its own
        // item, so here the layout itself goes, after its content was cleared above.
        delete it;
    }
}

DsBanner* errorBanner(const QString& text, const QString& objectName) {
    DsBanner::Opts o;
    o.tone = QStringLiteral("bad");
    o.icon = GlyphIcon{0xE001, GlyphStyle::Round};  // error_outline
    auto* b = new DsBanner(text, o);
    // Replaces the general name the constructor set, so that one banner can be found among
    // several.
    b->setObjectName(objectName);
    return b;
}

// Leaves its pen, brush and antialiasing set on the painter; a caller that draws on must set its
// own. The half-pixel inset puts the 1 px border on whole pixels, inside the rectangle.
void paintOutlinedBox(QPainter& p, const QRect& rect, const QBrush& fill, const QColor& border, qreal radius) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Replaces what the box holds by the given views, in order. Null entries are skipped, so a caller
// can pass a view or null for each condition. The views must be new ones: any still in the box is
// scheduled for deletion by the clearing.
void setBanners(QLayout* box, std::initializer_list<QWidget*> views) {
    if (!box) return;
    clearLayout(box);
    bool any = false;
    for (QWidget* v : views) {
        if (!v) continue;
        box->addWidget(v);
        // Shown after it was added, since a view without a parent would open as a window of its
        // own.
        v->show();
        any = true;
    }
    // With no view left the whole widget around the box is hidden, so its margins take no room; it
    // comes back with the next banner.
    if (QWidget* holder = box->parentWidget()) holder->setVisible(any);
}

} // namespace ds
