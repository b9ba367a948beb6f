/*
 * Supplies the frames that screens are built from: layout helpers, painted boxes, a page with
 * header and body, a width-limiting wrapper, and the loading, error and empty views. LoaderBase
 * ties several together: its rebuild() looks at the loading flag, the error and whether data
 * exists, then swaps one child view for another. The loading and error views put their content in
 * a Constrained inside a verticalScroller, so it stays narrow on wide windows and scrolls on short
 * ones. The error view's button leads back to the loader's reloadDetached().
 */
#include "ui/frames.h"

#include <algorithm>

#include "ui/glyph.h"

#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/plain_label.h"
#include "ui/toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// The scroll area takes ownership of inner. With widgetResizable on, inner follows the viewport's
// width, so content has to wrap or shrink: there is no horizontal bar to reach what sticks out.
QScrollArea* verticalScroller(QWidget* parent, QWidget* inner) {
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setWidgetResizable(true);
    s->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    s->viewport()->setAutoFillBackground(false);
    s->setWidget(inner);
    // After setWidget, which turns the fill on: a filled inner widget paints the window colour,
    // a grey band inside white cards (the receipt's lines, the returns panel).
    inner->setAutoFillBackground(false);
    return s;
}

namespace ds {

QVBoxLayout* column(QWidget* w, int spacing, const QMargins& m) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(m);
    lay->setSpacing(spacing);
    return lay;
}

QHBoxLayout* rowOf(QWidget* w, int spacing) {
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

// Keeps backdrop as large as host by watching host's resize events. The backdrop should be a child
// of host, since it is given host's own rect and lowered beneath its siblings, and it must exist
// for as long as host can be resized.
void fillBehind(QWidget* backdrop, QWidget* host) {
    struct Follow : QObject {
        QWidget* bg;
        Follow(QWidget* b, QObject* p) : QObject(p), bg(b) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Resize) bg->setGeometry(static_cast<QWidget*>(o)->rect());
            // False lets the host handle its own resize as usual.
            return false;
        }
    };
    host->installEventFilter(new Follow(backdrop, host));
    // The filter sees only later resizes, so the current size is applied here.
    backdrop->setGeometry(host->rect());
    backdrop->lower();
}

} // namespace ds

// With the translucent attribute Qt draws no background first, so whatever paint_ leaves untouched
// shows what lies behind. The callback is invoked unchecked on each repaint and must be set.
PaintedBox::PaintedBox(Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

TintBox::TintBox(QColor color, qreal radius, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), radius_(radius) {}

void TintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

// Builds a closed outline clockwise from the left edge, with one radius for both top corners and
// another for both bottom ones. Qt measures arc angles counter-clockwise from three o'clock, so
// each -90 sweep turns a corner clockwise.
QPainterPath barPath(const QRectF& r, double top, double bottom) {
    // Radii are cut to half the shorter side so that opposite arcs cannot overlap: a bar 20 wide
    // and 6 high has a limit of 3, and a requested radius of 8 becomes 3.
    const double lim = std::min(r.width() / 2, r.height() / 2);
    top = std::min(top, lim);
    bottom = std::min(bottom, lim);
    QPainterPath p;
    p.moveTo(r.left(), r.top() + top);
    p.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    p.lineTo(r.right() - top, r.top());
    p.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    p.lineTo(r.right(), r.bottom() - bottom);
    p.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    p.lineTo(r.left() + bottom, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    p.closeSubpath();
    return p;
}

void PaintedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, QRectF(rect()));
}

namespace {

// A tile of a given size, radius and fill holding one icon.
class IconTile : public QWidget {
public:
    IconTile(int size, qreal radius, QColor fill, QString icon, qreal iconSize, QColor iconColor, QWidget* parent)
        : QWidget(parent), radius_(radius), fill_(std::move(fill)), icon_(std::move(icon)), iconSize_(iconSize),
          iconColor_(std::move(iconColor)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
        // Screens name the icon by its glyph ("wallet", "clock"); a name the glyph table lacks is the icon
        // font's own ("inventory_2"). Drawn as a font name, a glyph name came out blank or as another icon.
        if (glyph::known(icon_)) glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(icon_), iconSize_, iconColor_);
        else ds::paintIcon(p, rect(), icon_, iconColor_, iconSize_);
    }

private:
    qreal radius_;
    QColor fill_;
    QString icon_;
    qreal iconSize_;
    QColor iconColor_;
};

// The track holds zero until 0.84 of the period, so the tile rests for most of each 5 seconds and
// then shakes by at most 3 to either side. It ends at 0, where it began, so the loop has no jump.
KfSpec axShake() {
    KfSpec s;
    s.name = QStringLiteral("axShake");
    s.period = 5000ms;
    s.curve = anim::Curve::easeInOut();
    s.origin = {0, 0};
    s.tx = anim::Track{{0, 0}, {0.84, 0}, {0.87, -3}, {0.90, 3}, {0.93, -2}, {0.96, 1}, {1.0, 0}};
    return s;
}

// Rests until 0.7 of the period and then makes one full turn. 360 degrees looks the same as 0, so
// the restart is not visible.
KfSpec axSpin4s() {
    KfSpec s;
    s.name = QStringLiteral("axSpin");
    s.period = 4000ms;
    s.curve = anim::Curve::bezier(0.6, 0, 0.3, 1);
    s.origin = {0, 0};
    s.rotate = anim::Track{{0, 0}, {0.7, 0}, {1.0, 360}};
    return s;
}

KfSpec floatSpec(double amplitude, std::chrono::milliseconds period) {
    KfSpec s;
    s.name = QStringLiteral("float");
    s.period = period;
    s.curve = anim::Curve::easeInOut();
    s.ty = anim::Track{{0, 0}, {0.5, -amplitude}, {1.0, 0}};
    return s;
}

// A function-local static is built on first use, so the factory can be set before any page exists.
// It is shared by all pages and read in the SubPage constructor: setting it later does not change
// pages already built.
SubPage::BarFactory& barFactory() {
    static SubPage::BarFactory f;
    return f;
}
} // namespace

// ---- SubPage ------------------------------------------------------------------

void SubPage::setOfflineBarFactory(BarFactory f) { barFactory() = std::move(f); }

SubPage::SubPage(Params p, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (barFactory()) {
        bar_ = barFactory()(this);
        // The factory may return null, and the page then starts with its header.
        if (bar_) col->addWidget(bar_);
    }
    header_ = new DsHeader({.title = p.title,
                            .subtitle = p.subtitle,
                            .actions = p.actions,
                            .leading = p.leading,
                            .padding = QMargins(16, 12, 16, 8)},
                           this);
    col->addWidget(header_);
    body_ = p.body ? p.body : new QWidget(this);
    body_->setParent(this);
    // Only the body has a stretch factor, so it takes the spare height while the header and the
    // bars around it keep theirs.
    col->addWidget(body_, 1);
    if (p.bottomBar) {
        p.bottomBar->setParent(this);
        col->addWidget(p.bottomBar);
    }
}

void SubPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppTokens& t = tk(this);
    p.fillRect(rect(), t.bg);
    // The backdrop's accent glow at the top.
    QRadialGradient g(QPointF(width() * 0.8, 0), qMax(240, width() / 2));
    // The glow is centred on the top edge at 80% of the width and fades out at a radius of at
    // least 240: a page 400 wide uses 240, one 1000 wide uses 500. It goes over the solid fill,
    // which must come first.
    g.setColorAt(0, t.glow);
    g.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), g);
}

// ---- Constrained --------------------------------------------------------------

Constrained::Constrained(QWidget* child, int maxWidth, QWidget* parent) : QWidget(parent), child_(child), max_(maxWidth) {
    child_->setParent(this);
    child_->installEventFilter(this);
    // The height depends on the width given, because the child may wrap its text. Without this
    // flag a parent layout would not ask heightForWidth and would use the size hint's height.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void Constrained::setMaxWidth(int w) {
    if (w == max_) return;
    max_ = w;
    updateGeometry();
    // An unchanged outer size brings no resize event, so the child is placed again by a direct
    // call. Null is allowed because resizeEvent does not read its argument.
    resizeEvent(nullptr);
}

// Asks the child for its height at the width it will really get, not at the full width w. A child
// that cannot answer gives -1, and then the size hint and after it the minimum hint are tried. The
// result is held within the child's own minimum and maximum height.
int Constrained::heightForWidth(int w) const {
    const int cw = qMin(w, max_);
    int h = child_->hasHeightForWidth() ? child_->heightForWidth(cw) : -1;
    if (h < 0) h = child_->sizeHint().height();
    if (h < 0) h = child_->minimumSizeHint().height();
    return qBound(child_->minimumHeight(), h, child_->maximumHeight());
}

QSize Constrained::sizeHint() const {
    const QSize s = child_->sizeHint();
    return QSize(qMin(s.width(), max_), s.height());
}

QSize Constrained::minimumSizeHint() const {
    const QSize s = child_->minimumSizeHint();
    return QSize(qMin(s.width(), max_), s.height());
}

// Centres the child horizontally and keeps it at the top: at width 1000 and a maximum of 860 it
// gets x = 70 and width 860. Spare height stays empty below it.
void Constrained::resizeEvent(QResizeEvent*) {
    const int cw = qMin(width(), max_);
    child_->setGeometry((width() - cw) / 2, 0, cw, heightForWidth(width()));
}

// This widget has no layout of its own, so a child whose size needs change makes Qt send a
// LayoutRequest here. The new need is passed up through updateGeometry, and the child is placed
// again at once in case the outer size stays the same.
bool Constrained::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        resizeEvent(nullptr);
    }
    return QWidget::event(e);
}

// ---- LoadingView --------------------------------------------------------------

LoadingView::LoadingView(int rows, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadingView"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* innerLay = new QVBoxLayout(inner);
    innerLay->setContentsMargins(0, 0, 0, 0);
    list_ = new DsSkeletonList(rows);
    innerLay->addWidget(new Constrained(list_, 860, inner));
    // The stretch takes the spare height and keeps the skeleton rows at the top.
    innerLay->addStretch(1);
    lay->addWidget(verticalScroller(this, inner));
}

int LoadingView::rows() const { return list_->count(); }

// ---- ErrorView ----------------------------------------------------------------

bool ErrorView::isOffline(std::exception_ptr error) {
    if (!error) return false;
    // An exception_ptr cannot be inspected directly, so it is thrown again and caught by type.
    // Anything other than an ApiError counts as not offline.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.offline;
    } catch (...) {
        return false;
    }
}

// Builds a fixed view of one failure; another error needs a new ErrorView. A null error is
// accepted and gives the general icon and the general detail text.
ErrorView::ErrorView(std::exception_ptr error, std::function<void()> retry, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorView"));
    const AppTokens& t = tk(parent ? parent : this);
    icon_ = isOffline(error) ? QStringLiteral("wifi_off") : QStringLiteral("error_outline");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* innerLay = new QVBoxLayout(inner);
    innerLay->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* tile = new IconTile(64, 22, t.badSoft, icon_, 30, t.badStrong, nullptr);
    shake_ = new Kf(axShake(), tile, {}, column);
    col->addWidget(shake_, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    title_ = ds::plainLabel(i18n::t(QStringLiteral("loadFailed")), column);
    DsType::title(t.text, 20).applyTo(title_);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    col->addWidget(title_);
    col->addSpacing(8);
    detail_ = ds::plainLabel(error ? api::errorText(error) : i18n::t(QStringLiteral("loadFailedSub")), column);
    DsType::text(15, {.color = t.muted, .height = 1.4}).applyTo(detail_);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    col->addWidget(detail_);
    col->addSpacing(20);
    button_ = new DsButton(i18n::t(QStringLiteral("tryAgain")), std::move(retry), DsButtonKind::primary, column);
    button_->setObjectName(QStringLiteral("errorRetry"));
    button_->setIconWrapper([](QWidget* icon) -> QWidget* { return new Kf(axSpin4s(), icon); });
    button_->setIcon(QStringLiteral("refresh"));
    col->addWidget(button_, 0, Qt::AlignHCenter);
    // Equal stretches above and below centre the message in the viewport; when the content is
    // taller, they shrink to nothing and the view scrolls.
    innerLay->addStretch(1);
    innerLay->addWidget(new Constrained(column, 420, inner));
    innerLay->addStretch(1);
    lay->addWidget(verticalScroller(this, inner));
}

QString ErrorView::title() const { return title_->text(); }
QString ErrorView::detail() const { return detail_->text(); }

// ---- DashedBorder and EmptyState ----------------------------------------------

QPainterPath DashedBorder::dashes(const QRectF& area, qreal radius) {
    QPainterPath outline;
    outline.addRoundedRect(area, radius, radius);
    QPainterPath out;
    const qreal len = outline.length();
    // An empty outline has no dashes, and leaving here keeps percentAtLength from working on a
    // zero length.
    if (len <= 0) return out;
    // Walk the contour: a dash of 6 every 11, the last one cut at the end.
    for (qreal s = 0; s < len; s += 11) {
        const qreal e = qMin(s + 6, len);
        // Each dash is sampled as short straight pieces so that it follows the rounded corners. A
        // full dash of 6 gets 4 steps; on an outline 25 long the last dash runs from 22 to 25 and
        // gets 2.
        const int steps = qMax(2, int((e - s) / 1.5));
        for (int i = 0; i <= steps; ++i) {
            const QPointF pt = outline.pointAtPercent(outline.percentAtLength(s + (e - s) * i / steps));
            if (i == 0) out.moveTo(pt);
            else out.lineTo(pt);
        }
    }
    return out;
}

void DashedBorder::paint(QPainter& p, const QRectF& area) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Flat caps end exactly at the dash's ends; square or round ones would lengthen each dash and
    // narrow the gaps.
    p.setPen(QPen(color_, 1.5, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // The inset is half the 1.5 pen width, so the outer half of the stroke stays inside the area
    // and is not clipped at the widget's edge.
    p.drawPath(dashes(area.adjusted(0.75, 0.75, -0.75, -0.75), radius_));
    p.restore();
}

namespace {
class DashedFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        DashedBorder(tk(this).line, 20).paint(p, rect());
    }
};
} // namespace

EmptyState::EmptyState(const QString& glyph, const QString& title, const QString& text, QWidget* action,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyState"));
    const AppTokens& t = tk(parent ? parent : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 24, 16, 24);
    frame_ = new DashedFrame;
    auto* col = new QVBoxLayout(frame_);
    col->setContentsMargins(20, 28, 20, 28);
    col->setSpacing(0);
    auto* tile = new IconTile(52, 18, t.surface2, glyph, 26, t.muted, nullptr);
    col->addWidget(new Kf(floatSpec(3, 4000ms), tile, {}, frame_), 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* titleLabel = ds::plainLabel(title, frame_);
    titleLabel->setObjectName(QStringLiteral("emptyTitle"));
    DsType::text(16, {.color = t.text, .weight = 700}).applyTo(titleLabel);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    col->addWidget(titleLabel);
    // Text and action are optional, and each brings its own spacing, so leaving one out leaves no
    // gap.
    if (!text.isEmpty()) {
        col->addSpacing(4);
        auto* body = ds::plainLabel(text, frame_);
        body->setObjectName(QStringLiteral("emptyText"));
        DsType::text(14, {.color = t.muted, .height = 1.35}).applyTo(body);
        body->setAlignment(Qt::AlignCenter);
        body->setWordWrap(true);
        col->addWidget(body);
    }
    if (action) {
        col->addSpacing(16);
        col->addWidget(action, 0, Qt::AlignHCenter);
    }
    outer->addWidget(new Constrained(frame_, 480, this));
    // A single stretch below keeps the frame at the top, unlike ErrorView, which centres its
    // message.
    outer->addStretch(1);
}

// ---- LoaderBase ---------------------------------------------------------------

LoaderBase::LoaderBase(QWidget* parent) : QWidget(parent) {
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
}

// Starts the reload without waiting for it, which lets plain callbacks such as the retry button
// call it.
void LoaderBase::reloadDetached() { async::detach(reloadTask(), QStringLiteral("loader reload")); }

void LoaderBase::tellReloadFailed(std::exception_ptr e) {
    Toast::error(i18n::t(QStringLiteral("reloadFailed")), api::errorText(e));
}

// Picks the view from the current state. Existing data wins over both loading and an error, so a
// reload, even a failed one, leaves the content on screen. stateChanged is emitted on both paths,
// also when the view is kept.
void LoaderBase::rebuild(bool contentChanged) {
    Showing want = Showing::Content;
    if (loading_ && !hasData()) want = Showing::Loading;
    else if (error_ && !hasData()) want = Showing::Error;
    // The same state with the same data keeps its view (and what the user did in it).
    if (shown_ && want == showing_ && !(want == Showing::Content && contentChanged) && want != Showing::Error) {
        emit stateChanged();
        return;
    }
    if (content_) {
        lay_->removeWidget(content_);
        // Hidden at once so that it does not show beside its successor, but deleted later: the
        // call may have come from a handler inside this very view, which must be able to return
        // first.
        content_->hide();
        content_->deleteLater();
    }
    switch (want) {
    case Showing::Loading: content_ = new LoadingView(4, this); break;
    case Showing::Error: {
        // The callback may run after the loader is gone, and the guarded pointer turns it into a
        // no-op then.
        QPointer<LoaderBase> self(this);
        content_ = new ErrorView(error_, [self] { if (self) self->reloadDetached(); }, this);
        break;
    }
    case Showing::Content: content_ = buildContent(); break;
    }
    // buildContent() may return null; the loader then stays empty, yet the state still counts as
    // shown.
    if (content_) lay_->addWidget(content_);
    showing_ = want;
    shown_ = true;
    emit stateChanged();
}
