/*
 * Draws a floating glass panel with a row of tab buttons and animates a button between a flat and
 * a raised form. GlassTabBar::set keeps or rebuilds the buttons, then hands them the current tab
 * and the cart count. A KassaTab holds its target form in selected_ and lets run_ drive the
 * change; opacity, shift, badge place and ring place follow from these two. The ring is a child of
 * the bar, so the button has to move and delete it itself. A tap just calls onSelect_; the form
 * changes when set is called with the new tab.
 */
#include "shell/glass_tab_bar.h"

#include "core/perms.h"
#include "shell/app_shell.h"
#include "shell/nav_icons.h"
#include "shell/tour_keys.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/ds_labels.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>

#include <chrono>

namespace glass_tab_bar {

QList<Entry> entries() {
    QList<Entry> out;
    for (const app_shell::DockEntry& e : app_shell::dockTable())
        if (perms::navAllowed(e.permKey)) out << Entry{e.tab, e.glyph, nav::tabTitle(e.tab)};
    return out;
}

} // namespace glass_tab_bar

namespace {

// Slightly past the end and back: the incoming form settles with a small overshoot.
constexpr anim::Curve kTabEaseOutBack = anim::Curve::bezier(0.34, 1.56, 0.64, 1.0);
// Room above the raised circle for its ring.
constexpr int kTabRingRoom = 6;

QFont tabFlatFont() { return DsType::text(13, {.weight = 600}).font; }
QFont tabRaisedFont() { return DsType::text(13, {.weight = 700}).font; }

} // namespace

// ---- one button -----------------------------------------------------------------

KassaTab::KassaTab(const QString& glyph, const QString& label, bool selected, int badge, DsTap tap, QWidget* parent)
    : DsTappable(parent), glyph_(glyph), label_(label), selected_(selected), raise_(selected ? 1 : 0) {
    setOnTap(std::move(tap));
    setProperty("selected", selected_);
    setAccessibleName(label_);
    // The bar sets the width in place(), so the width hint is ignored. The height is the same in
    // both forms, 82 + 6 = 88, and a change of form needs no new layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kRaisedHeight + kTabRingRoom);
    setPressScale(selected_ ? 0.94 : 1.0);
    // The callback turns progress into raise_: at v = 0.25 a button being selected stands at 0.25
    // and one being deselected at 0.75. It also moves the badge and the ring, which are widgets
    // and don't follow a repaint.
    run_ = new decor::OneShot(std::chrono::milliseconds(kChange), [this](double v) {
        raise_ = selected_ ? v : 1 - v;
        placeExtras();
        update();
    }, this);
    // Both calls reach placeExtras, which reads run_ through the shift methods, so run_ has to
    // exist by now.
    setBadge(badge);
    syncPing();
}

KassaTab::~KassaTab() {
    if (ping_) ping_->deleteLater();
}

bool KassaTab::changing() const { return run_->running(); }

void KassaTab::setSelected(bool on) {
    // GlassTabBar::set calls this on each button every time, so an unchanged form must not restart
    // the animation. selected_ is set before the run starts, because the run's callback and the
    // opacity methods take their direction from it.
    if (on == selected_) return;
    selected_ = on;
    setProperty("selected", on);
    setPressScale(on ? 0.94 : 1.0);
    if (anim::reduceMotion(this)) {
        run_->set(1);
    } else {
        run_->start();
    }
    syncPing();
    update();
}

void KassaTab::setBadge(int count) {
    // A negative count is treated as 0. At 0 the bubble is deleted, so bubble() is null while
    // there is nothing to count.
    badge_ = qMax(0, count);
    if (badge_ > 0) {
        if (!bubble_) {
            bubble_ = new DsCount(badge_, QStringLiteral("accent"), this);
            bubble_->setObjectName(QStringLiteral("dockBadge"));
            bubble_->setAttribute(Qt::WA_TransparentForMouseEvents);
            bubble_->show();
        }
        bubble_->setCount(badge_);
    } else if (bubble_) {
        delete bubble_;
        bubble_ = nullptr;
    }
    placeExtras();
}

QString KassaTab::shownLabel() const {
    const QFont f = selected_ ? tabRaisedFont() : tabFlatFont();
    return QFontMetrics(f).elidedText(label_, Qt::ElideRight, qMax(0, width() - 8));
}

QRectF KassaTab::circleRect() const {
    // Measured up from the bottom: with a 16 px line the circle's bottom is 88 - 7 - 16 - 5 = 60
    // and its top 60 - 54 = 6, which leaves the 6 px of ring room above it.
    const int lh = QFontMetrics(tabRaisedFont()).height();
    const double bottom = height() - 7 - lh - 5;
    return {(width() - kCircle) / 2.0, bottom - kCircle, double(kCircle), double(kCircle)};
}

QRectF KassaTab::flatGlyphRect() const {
    const int lh = QFontMetrics(tabFlatFont()).height();
    // Glyph, gap and text are centred in the lowest 52 px: with a 16 px line the content is 43
    // high and the glyph's top is 36 + 4.5 = 40.5.
    const double content = 24 + 3 + lh;
    const double top = height() - kFlatHeight + (kFlatHeight - content) / 2.0;
    return {(width() - 24) / 2.0, top, 24, 24};
}

// The incoming form fades in and slides up from 18% of its height; the outgoing one fades out.
double KassaTab::raisedOpacity() const {
    // Without a run the progress counts as finished, which gives 1 for the form in selected_ and 0
    // for the other.
    const double v = run_->running() ? run_->value() : 1;
    return selected_ ? v : 1 - anim::Curve::easeIn()(v);
}
double KassaTab::flatOpacity() const {
    const double v = run_->running() ? run_->value() : 1;
    return selected_ ? 1 - anim::Curve::easeIn()(v) : v;
}
double KassaTab::raisedShift() const {
    if (!selected_ || !run_->running()) return 0;
    // Starts 0.18 * 82 = 14.76 px below the resting place and ends at 0. Where the curve passes 1
    // the offset turns negative and the form rises slightly too high before it settles.
    return 0.18 * kRaisedHeight * (1 - kTabEaseOutBack(run_->value()));
}
double KassaTab::flatShift() const {
    if (selected_ || !run_->running()) return 0;
    return 0.18 * kFlatHeight * (1 - kTabEaseOutBack(run_->value()));
}

void KassaTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The flat form is painted first, so during the change the raised one lies over it. The press
    // scale applies to the raised form alone; a flat button shows a tap with the ink in paintFlat.
    if (const double o = flatOpacity(); o > 0.001) paintFlat(p, o, flatShift());
    if (const double o = raisedOpacity(); o > 0.001) {
        p.save();
        applyPress(p);
        paintRaised(p, o, raisedShift());
        p.restore();
    }
}

void KassaTab::paintFlat(QPainter& p, double opacity, double dy) {
    const AppTokens& t = tk(this);
    p.save();
    p.setOpacity(opacity);
    p.translate(0, dy);
    if (isPressed() && !selected_) {
        // The ink of a tap.
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(t.text, 0.08));
        p.drawRoundedRect(QRectF(0, height() - kFlatHeight, width(), kFlatHeight), theme::radius::x3l, theme::radius::x3l);
    }
    const QRectF g = flatGlyphRect();
    p.save();
    p.translate(g.topLeft());
    NavIconPainter(glyph_, t.muted).paint(p, g.size());
    p.restore();
    p.setFont(tabFlatFont());
    p.setPen(t.muted);
    const QFontMetrics fm(tabFlatFont());
    const QRectF text(4, g.bottom() + 3, width() - 8, fm.height());
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(label_, Qt::ElideRight, int(text.width())));
    p.restore();
}

void KassaTab::paintRaised(QPainter& p, double opacity, double dy) {
    const AppTokens& t = tk(this);
    p.save();
    p.setOpacity(opacity);
    p.translate(0, dy);
    const QRectF c = circleRect();
    theme::paintShadows(p, c, kCircle / 2.0, {DsShadow{theme::withOpacity(t.accent, 0.55), QPointF(0, 6), 12, 0}});
    p.setPen(Qt::NoPen);
    p.setBrush(t.bg);
    p.drawEllipse(c.adjusted(-4, -4, 4, 4));
    p.setBrush(theme::accentGradient(QPointF(c.left() + c.width() * 0.25, c.top()),
                                     QPointF(c.left() + c.width() * 0.75, c.bottom()), t));
    p.drawEllipse(c);
    p.save();
    p.translate(c.center() - QPointF(12, 12));
    NavIconPainter(glyph_, Qt::white).paint(p, QSizeF(24, 24));
    p.restore();
    p.setFont(tabRaisedFont());
    p.setPen(t.accentStrong);
    const QFontMetrics fm(tabRaisedFont());
    const QRectF text(4, c.bottom() + 5, width() - 8, fm.height());
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(label_, Qt::ElideRight, int(text.width())));
    p.restore();
}

void KassaTab::placeExtras() {
    const bool raised = selected_;
    if (bubble_) {
        bubble_->adjustSize();
        // By the form that is coming: 4 above and 6 right of the circle's top-right
        // corner, or 6 above and 12 right of the glyph's.
        const QRectF anchor = raised ? circleRect().translated(0, raisedShift()) : flatGlyphRect().translated(0, flatShift());
        const QPointF out = raised ? QPointF(6, -4) : QPointF(12, -6);
        bubble_->move(int(anchor.right() + out.x() - bubble_->width()), int(anchor.top() + out.y()));
        bubble_->raise();
    }
    if (ping_ && parentWidget()) {
        const QRectF c = circleRect().translated(0, raisedShift());
        // The ring's geometry is in the bar's coordinates, so it depends on the button's place as
        // well as its size; moveEvent calls this method for that reason.
        ping_->setGeometry(QRect(mapTo(parentWidget(), c.topLeft().toPoint()), QSize(kCircle, kCircle)));
    }
}

void KassaTab::syncPing() {
    // The ring stands in the bar, behind the buttons, so that it can spread past the button's own box.
    if (selected_ && !ping_ && parentWidget()) {
        auto* box = new QWidget;
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        ping_ = new PingRing(box, {.tone = QStringLiteral("accent"), .spread = 16, .period = std::chrono::milliseconds(2400),
                                   .radius = kCircle / 2.0, .active = true},
                             parentWidget());
        ping_->setObjectName(QStringLiteral("dockPing"));
        ping_->setAttribute(Qt::WA_TransparentForMouseEvents);
        ping_->show();
        ping_->lower();
        if (ping_->halo()) ping_->halo()->lower();
    } else if (!selected_ && ping_) {
        ping_->deleteLater();
        ping_ = nullptr;
    }
    placeExtras();
}

void KassaTab::resizeEvent(QResizeEvent* e) {
    DsTappable::resizeEvent(e);
    placeExtras();
}

void KassaTab::moveEvent(QMoveEvent* e) {
    DsTappable::moveEvent(e);
    placeExtras();
}

// ---- the bar --------------------------------------------------------------------

GlassTabBar::GlassTabBar(Select onSelect, QWidget* parent) : QWidget(parent), onSelect_(std::move(onSelect)) {
    TourTarget::attach(this, TourKeys::dock);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(kTopRoom + kHeight + kBottom);
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    glass_ = new DsGlass(inner, QMargins(0, 0, 0, 0), this);
    glass_->setObjectName(QStringLiteral("dockGlass"));
    glass_->lower();
}

QSize GlassTabBar::sizeHint() const { return {390, kTopRoom + kHeight + kBottom}; }

QRect GlassTabBar::panelRect() const {
    const int w = qMin(kMaxWidth, width() - 2 * kSide);
    const int bottom = height() - kBottom;
    return {(width() - w) / 2, bottom - kGlass, w, kGlass};
}

KassaTab* GlassTabBar::tabFor(AppTab tab) const {
    for (int i = 0; i < entries_.size() && i < tabs_.size(); ++i)
        if (entries_[i].tab == tab) return tabs_[i];
    return nullptr;
}

void GlassTabBar::set(const QList<glass_tab_bar::Entry>& entries, AppTab current, int openCarts) {
    // Tab and label decide whether the buttons can stay. Keeping them is what lets setSelected
    // animate, since a new button is built in its final form.
    bool same = entries.size() == entries_.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = entries[i].tab == entries_[i].tab && entries[i].label == entries_[i].label;
    if (!same) {
        qDeleteAll(tabs_);
        tabs_.clear();
        entries_ = entries;
        for (const glass_tab_bar::Entry& e : entries_) {
            const AppTab tab = e.tab;
            auto* b = new KassaTab(e.glyph, e.label, tab == current, 0, [this, tab] {
                if (onSelect_) onSelect_(tab);
            }, this);
            TourTarget::attach(b, QStringLiteral("dock-") + nav::enumName(tab));
            // A child added to a visible parent stays hidden until it is shown. No resize event
            // follows either, hence the place() below.
            b->show();
            tabs_ << b;
        }
        place();
    }
    for (int i = 0; i < tabs_.size(); ++i) {
        tabs_[i]->setSelected(entries_[i].tab == current);
        tabs_[i]->setBadge(entries_[i].tab == AppTab::Kassa ? openCarts : 0);
    }
}

void GlassTabBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void GlassTabBar::place() {
    const QRect panel = panelRect();
    glass_->setGeometry(panel.marginsAdded(DsGlass::shadowRoom()));
    const int n = int(tabs_.size());
    if (n == 0) return;
    // 6 px are kept free at each end and 2 px between neighbours. A 366 px panel with five buttons
    // leaves 366 - 12 - 8 = 346, and the integer steps give widths of 69, 69, 69, 69 and 70.
    const int left = panel.left() + 6, room = panel.width() - 12 - 2 * (n - 1);
    // QRect::bottom() is the last row inside, hence the + 1. The buttons end 6 px above the
    // panel's lower edge, at y 96, and with a height of 88 they start at y 8, 30 px above the
    // glass.
    const int bottom = panel.bottom() + 1 - 6;
    for (int i = 0; i < n; ++i) {
        // Equal widths; the rounding remainder goes to the first buttons.
        const int x0 = left + (room * i) / n + 2 * i;
        const int x1 = left + (room * (i + 1)) / n + 2 * i;
        tabs_[i]->setGeometry(x0, bottom - tabs_[i]->height(), x1 - x0, tabs_[i]->height());
    }
}
