/*
 * Draws the small themed widgets that present a customer and their payment record. TrustCard turns
 * a record into a title, a tone and coloured dots and hands them to InfoStripe, which sets a
 * LineText under a title row with a pulsing dot; TrustWarning wraps a WarnBox in the same spirit.
 * The shared keyframe specs at the top drive the moving parts. Child widgets get their colours
 * once, in the constructors, while the paint handlers look the theme tokens up again at each
 * paint.
 */
#include "ui/trust_views.h"
#include "ui/ds_labels.h"

#include "core/i18n.h"
#include "core/monogram.h"
#include "ui/common_views.h"
#include "ui/ds_icons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace customer_motion {

// Built on first use and kept until the program ends, so callers may hold the reference: the loop
// in InitialsAvatar does.
const KfSpec& a2Pulse() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Pulse");
        k.period = 2000ms;
        k.origin = {0, 0};
        k.scale = anim::Track{{0, 1}, {0.5, 0.85}, {1, 1}};
        k.opacity = anim::Track{{0, 1}, {0.5, 0.6}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& a2Pop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Pop");
        k.period = 6000ms;
        k.origin = {0, 0};
        // The first number of each pair is a fraction of the period: at 6000 ms the view rests for
        // 4200 ms, is largest at 4560 ms, dips at 4920 ms and is back at its own size by the end.
        k.scale = anim::Track{{0, 1}, {0.7, 1}, {0.76, 1.06}, {0.82, 0.99}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& aPaid() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aPaid");
        k.period = 4400ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        k.origin = {0, 0};
        // Negative y is up in widget coordinates, so the view rises 3 pixels and is down again at
        // 0.8 of the period. The equal values at both ends let the cycle repeat without a jump.
        k.ty = anim::Track{{0, 0}, {0.66, 0}, {0.72, -3}, {0.8, 0}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& aPill() {
    static const KfSpec s = Kfs::opacityPulse(QStringLiteral("aPill"), 4000ms, 0.72);
    return s;
}

} // namespace customer_motion

namespace {
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // QLabel guesses the format by default; fixing it to plain text shows a name or title
    // containing tags literally.
    l->setTextFormat(Qt::PlainText);
    return l;
}

class Dot final : public QWidget {
public:
    // The fixed square keeps a layout from stretching the circle into an oval.
    Dot(const QColor& c, int size, QWidget* parent) : QWidget(parent), color_(c) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};
} // namespace

namespace trust {

QWidget* _dot(const QColor& color, int size, QWidget* parent) { return new Dot(color, size, parent); }

} // namespace trust

// ---------------------------------------------------------------------------

LineText::LineText(const QString& text, qreal size, qreal lineHeight, QWidget* parent)
    : QWidget(parent), text_(text), font_(DsType::text(size).font), lineHeight_(lineHeight * size) {
    // The height follows from the width, so a layout has to ask heightForWidth() instead of taking
    // the height of sizeHint() as it is.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// A colour does not change the size, so a repaint is enough and no new layout is requested.
void LineText::setColor(const QColor& c) {
    color_ = c;
    update();
}

namespace {
// Lays the text out at the width; returns the line count.
int layLines(QTextLayout& layout, qreal width) {
    QTextOption opt;
    // Breaks between words where it can and inside a word only when that word alone is wider than
    // the line, so long words do not run out of the widget.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    int n = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The floor of 1 keeps a zero or negative width, as a widget may have before it is laid
        // out, from reaching the line.
        line.setLineWidth(std::max<qreal>(1, width));
        ++n;
    }
    layout.endLayout();
    return n;
}
} // namespace

// Uses the same layLines() as paintEvent(), so the height reserved matches the lines drawn.
// Rounding is done once on the total: size 14 with factor 1.45 gives 20.3 per line, and three
// lines take 61 pixels (60.9 rounded up), not 63. A text that yields no line still takes the
// height of one.
int LineText::heightForWidth(int w) const {
    QTextLayout layout(text_, font_);
    const int n = std::max(1, layLines(layout, w));
    return int(std::ceil(n * lineHeight_));
}

// The preferred width is that of the text on one line, capped at 480. A text 900 pixels long
// therefore asks for 480 and for the height it needs when wrapped there.
QSize LineText::sizeHint() const {
    const QFontMetricsF fm(font_);
    const int w = int(std::ceil(std::min<qreal>(fm.horizontalAdvance(text_), 480)));
    return QSize(w, heightForWidth(std::max(1, w)));
}

QSize LineText::minimumSizeHint() const { return QSize(40, int(std::ceil(lineHeight_))); }

void LineText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(color_.value_or(tk(this).text));
    QTextLayout layout(text_, font_);
    layLines(layout, width());
    const QFontMetricsF fm(font_);
    // Shares the extra line height equally above and below the glyphs: with 20.3 per line and a
    // font height of 17, each line starts 1.65 pixels lower. A line height smaller than the font
    // gives a negative value and moves the lines up.
    const qreal lead = (lineHeight_ - fm.height()) / 2;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        // draw() adds the line's own position to the given point. Subtracting line.y() cancels
        // that, so line i starts at i times lineHeight_ plus the lead, whatever spacing the font
        // would give.
        line.draw(&p, QPointF(0, i * lineHeight_ + lead - line.y()));
    }
}

// ---------------------------------------------------------------------------

InfoStripe::InfoStripe(const QString& title, const QString& text, const QString& tone, const QList<QColor>& dots,
                       QWidget* parent)
    : QWidget(parent), title_(title), text_(text), tone_(tone), dots_(dots) {
    setObjectName(QStringLiteral("infoStripe"));
    const AppTokens& t = tk(parent ? parent : this);
    const ToneColors c = t.tone(tone);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
    col->setSpacing(theme::space::xs);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    pulse_ = new Kf(customer_motion::a2Pulse(), trust::_dot(c.fg, 10), {}, this);
    pulse_->setObjectName(QStringLiteral("infoStripePulse"));
    row->addWidget(pulse_, 0, Qt::AlignVCenter);
    auto* titleLabel = plainLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("infoStripeTitle"));
    DsType::text(15, {.color = c.strong, .weight = 700}).applyTo(titleLabel);
    // The title's own width is left out of the layout's sum, so a long title is cut at the space
    // between the pulse and the dots instead of widening the whole stripe.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(titleLabel, 1);
    if (!dots.isEmpty()) {
        // The factory below keeps its own copy of the list, because dots refers to the caller's
        // object, which may be gone if a dot is built later.
        const QList<QColor> colours = dots;
        dotRow_ = new KfStagger(customer_motion::a2Pop(), int(colours.size()),
                                [colours](int i) { return trust::_dot(colours.at(i), 14); }, 120ms, 4, this);
        dotRow_->setObjectName(QStringLiteral("infoStripeDots"));
        row->addWidget(dotRow_, 0, Qt::AlignVCenter);
    }
    col->addLayout(row);
    auto* body = new LineText(text, 14, 1.45, this);
    body->setObjectName(QStringLiteral("infoStripeText"));
    body->setColor(t.text);
    col->addWidget(body);
}

// Paints only the background; the labels and dots are children and are drawn over it. The soft
// colour is looked up by the stored tone name at each paint, unlike the title colour set in the
// constructor.
void InfoStripe::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk(this).tone(tone_).soft);
    p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
}

// ---------------------------------------------------------------------------

TrustCard::TrustCard(const std::optional<Trust>& tr, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trustCard"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (!tr) {
        // A hidden widget is skipped by its layout; the zero height also holds if a parent shows
        // it again later. stripe() stays null in this case.
        setFixedHeight(0);
        hide();
        return;
    }
    const trust::CardContent c = trust::cardContent(*tr);
    const AppTokens& t = tk(parent ? parent : this);
    QList<QColor> dots;
    // The green dots come first, then the red ones: 3 green and 1 red give a row of four with the
    // red one at the right end in a left-to-right layout. With both counts zero the list is empty
    // and InfoStripe builds no dot row.
    for (int i = 0; i < c.green; ++i) dots << t.ok;
    for (int i = 0; i < c.red; ++i) dots << t.bad;
    stripe_ = new InfoStripe(c.title, c.text, c.tone, dots, this);
    l->addWidget(stripe_);
}

TrustWarning::TrustWarning(const std::optional<Trust>& tr, const std::optional<QString>& name, bool swing,
                           QWidget* parent)
    : QWidget(parent), swing_(swing) {
    setObjectName(QStringLiteral("trustWarning"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // Without a record the level is an empty string and the test below ends on !tr, so tr is not
    // dereferenced further down unless it holds a value.
    const QString level = tr ? tr->level() : QString();
    if (!tr || level == QLatin1String("good") || level == QLatin1String("new")) {
        setFixedHeight(0);
        hide();
        return;
    }
    shown_ = true;
    const AppTokens& t = tk(parent ? parent : this);
    // Every level that gets this far other than "bad" takes the warning colour, including one this
    // code does not know.
    color_ = level == QLatin1String("bad") ? t.bad : t.warn;
    if (name && !name->isEmpty()) title_ = *name + QStringLiteral(" — ");
    title_ += trust::trustLabel(level);
    const auto k = [](const char* key) { return i18n::t(QString::fromLatin1(key)); };
    // A debt overdue by at least one day takes precedence, and the text then gives only the days.
    // Otherwise it gives the counts: 10 closed and 3 late read as "10", the word looked up for 10,
    // "3" and the late wording.
    if (tr->overdueDays() < 1)
        text_ = QString::number(tr->closed()) + QLatin1Char(' ') + i18n::tn(QStringLiteral("trustOfDebts"), tr->closed()) + QLatin1Char(' ') +
                QString::number(tr->late()) + QLatin1Char(' ') + k("trustLateCount");
    else
        text_ = k("trustOverdueNow") + QStringLiteral(": ") + QString::number(tr->overdueDays()) + QLatin1Char(' ') +
                k("daysShort");
    l->addWidget(new WarnBox(color_, title_, text_, swing, this));
}

// ---------------------------------------------------------------------------

InitialsAvatar::InitialsAvatar(Params p, QWidget* parent) : QWidget(parent), p_(std::move(p)) {
    setObjectName(QStringLiteral("initialsAvatar"));
    initials_ = monogram::initials(p_.name);
    // sizeHint() reads p_, which the initialiser list has already filled, so the size is final
    // here and is not recomputed later.
    setFixedSize(sizeHint());
    if (p_.dotColor) {
        const KfSpec& spec = customer_motion::a2Pulse();
        // The first frame has scale 1 and opacity 1, so the dot is painted whole even before the
        // loop has ticked.
        frame_ = spec.at(0);
        // The loop lasts 3000 ms instead of the 2000 ms in the spec; as only the fraction t is
        // passed on, the smallest size comes at 1500 ms. The captured spec is the function's
        // static object and outlives the widget.
        loop_ = new anim::Loop(this, 3000ms, [this, &spec](double t) {
            frame_ = spec.at(t);
            // Repaints only the dot, with a pixel around it for the smoothed edge. The scale stays
            // at or below 1, so the dot does not leave this area.
            update(dotRect().adjusted(-1, -1, 1, 1).toAlignedRect());
        }, p_.pulse);
    }
}

int InitialsAvatar::dotSize() const { return p_.dotColor ? dotSizeFor(p_.size) : 0; }

// For size 44 the dot is 14 wide, starts at 44 + 1 - 14 = 31 and ends at 45, which is the widget
// side that sizeHint() returns for an avatar with a dot.
QRectF InitialsAvatar::dotRect() const {
    const qreal d = dotSize();
    // Standing one pixel out of the square on the right and at the bottom.
    return QRectF(p_.size + 1 - d, p_.size + 1 - d, d, d);
}

QColor InitialsAvatar::background() const {
    const AppTokens& t = tk(this);
    return p_.tone ? t.tone(*p_.tone).soft : t.surface2;
}

QColor InitialsAvatar::ink() const {
    const AppTokens& t = tk(this);
    return p_.tone ? t.tone(*p_.tone).strong : t.text;
}

QSize InitialsAvatar::sizeHint() const {
    // The one pixel by which the dot stands out is kept inside the widget so
    // that no parent cuts it.
    const int side = int(std::ceil(p_.size)) + (p_.dotColor ? 1 : 0);
    return QSize(side, side);
}

void InitialsAvatar::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = bodyRect();
    // radius() returns the full size for a round avatar, and the cap at half the side makes that a
    // circle: 44 becomes 22. A rounded avatar of 44 keeps its 14.08.
    const qreal r = std::min(radius(), p_.size / 2);
    p.setBrush(background());
    p.setPen(p_.tone ? QPen(Qt::NoPen) : QPen(t.line, 1));
    // A one-pixel pen is centred on its path, so the outlined variant is inset by half a pixel to
    // keep the line inside the square. With a tone there is no outline and the fill takes the
    // whole square.
    p.drawRoundedRect(p_.tone ? body : body.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    QFont f = DsType::text(0.34 * p_.size, {.weight = 700}).font;
    p.setFont(f);
    p.setPen(ink());
    p.drawText(body, Qt::AlignCenter, initials_);
    if (p_.dotColor) {
        const QRectF d = dotRect();
        p.save();
        // Moving the origin to the middle of the dot makes it shrink towards its own centre;
        // without this the scale would also pull it towards the widget's top left corner.
        p.translate(d.center());
        p.scale(frame_.scaleX, frame_.scaleY);
        p.setOpacity(frame_.opacity);
        const QRectF local(-d.width() / 2, -d.height() / 2, d.width(), d.height());
        p.setPen(Qt::NoPen);
        // The disc in the surface colour is a ring that sets the dot off from the avatar. The
        // coloured disc is inset by 3 on each side, so a dot of 14 shows a centre of 8 and one of
        // 16 a centre of 10.
        p.setBrush(t.surface);
        p.drawEllipse(local);
        p.setBrush(*p_.dotColor);
        p.drawEllipse(local.adjusted(3, 3, -3, -3));
        p.restore();
    }
}

// ---------------------------------------------------------------------------

LinkBox::LinkBox(const QString& link, const QString& label, std::function<void()> onCopy, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("linkBox"));
    setMinimumHeight(56);
    const AppTokens& t = tk(parent ? parent : this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::lg, theme::space::xs, theme::space::xs, theme::space::xs);
    row->setSpacing(theme::space::md);
    // A read-only text that wraps anywhere: a link has no spaces to wrap at,
    // and it stays whole for selecting and copying by hand.
    link_ = new QPlainTextEdit(this);
    link_->setObjectName(QStringLiteral("linkBoxLink"));
    link_->setPlainText(link);
    link_->setReadOnly(true);
    // Must follow setReadOnly(), which sets the interaction flags itself and would overwrite
    // these.
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    link_->setWordWrapMode(QTextOption::WrapAnywhere);
    link_->setFrameShape(QFrame::NoFrame);
    link_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    link_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    link_->viewport()->setAutoFillBackground(false);
    // Without the margin the text is exactly its lines high, which the fixed heights computed from
    // lineSpacing() rely on.
    link_->document()->setDocumentMargin(0);
    {
        const DsTextStyle style = DsType::text(14, {.color = t.accentStrong, .weight = 600});
        link_->setFont(style.font);
        QPalette pal = link_->palette();
        pal.setColor(QPalette::Text, t.accentStrong);
        pal.setColor(QPalette::Base, Qt::transparent);
        link_->setPalette(pal);
        // The shared sheet styles editable fields; this one is a selectable text.
        link_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;padding:0;margin:0;color:%1}")
                                 .arg(t.accentStrong.name()));
    }
    // Starts at one line, since the width is not known yet; eventFilter() picks the final height
    // when the field is resized.
    link_->setFixedHeight(QFontMetrics(link_->font()).lineSpacing());
    link_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    link_->installEventFilter(this);
    row->addWidget(link_, 1, Qt::AlignVCenter);

    copy_ = new DsTappable(this);
    copy_->setObjectName(QStringLiteral("linkBoxCopy"));
    copy_->setOnTap(std::move(onCopy));
    copy_->setFixedHeight(44);
    copy_->setCursor(Qt::PointingHandCursor);
    auto* bl = new QHBoxLayout(copy_);
    bl->setContentsMargins(theme::space::lg, 0, theme::space::lg, 0);
    bl->setSpacing(theme::space::xs);
    auto* icon = new DsIcon(QStringLiteral("content_copy"), 18, copy_);
    icon->setColor(t.accentStrong);
    bl->addWidget(icon);
    auto* lab = plainLabel(label, copy_);
    DsType::text(14, {.color = t.accentStrong, .weight = 700}).applyTo(lab);
    bl->addWidget(lab);
    row->addWidget(copy_, 0, Qt::AlignVCenter);
}

bool LinkBox::eventFilter(QObject* o, QEvent* e) {
    if (o == link_ && e->type() == QEvent::Resize) {
        // One or two lines, whichever the width needs, never more.
        QTextLayout layout(link_->toPlainText(), link_->font());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        int lines = 0;
        // Counting stops at three, because anything above one line gets the same two-line height.
        for (QTextLine line = layout.createLine(); line.isValid() && lines < 3; line = layout.createLine()) {
            line.setLineWidth(std::max(1, link_->viewport()->width() - 1));
            ++lines;
        }
        layout.endLayout();
        const int lineH = QFontMetrics(link_->font()).lineSpacing();
        // The count depends on the width and not on the height, so the resize caused here does not
        // lead to ever new heights.
        link_->setFixedHeight(lines > 1 ? lineH * 2 : lineH);
    }
    return QWidget::eventFilter(o, e);
}

// The fill of the copy button is painted here, behind the child, whose icon and label are then
// drawn over it. copy_ is a direct child, so its geometry() is already in this widget's
// coordinates.
void LinkBox::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    ds::paintOutlinedBox(p, rect(), t.surface2, t.line, 16);
    // The copy button's own fill.
    const QRectF b = QRectF(copy_->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentSoft);
    p.drawRoundedRect(b, theme::radius::xl, theme::radius::xl);
}
