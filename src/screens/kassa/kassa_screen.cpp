/*
 * Hosts the sale, history or goods intake view together with the control that switches between
 * them. A tap on the control comes in through _setMode and a request from elsewhere through the
 * shell's changed signal and _onShell; both change mode_ and end in build(), which replaces either
 * the control alone or the whole content. The control and the content have a wide and a narrow
 * arrangement, chosen by the window's width, and crossing kWideWidth rebuilds as well. Until the
 * first show built_ is false and a change only updates the fields.
 */
#include "screens/kassa/kassa_screen.h"

#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "screens/kassa/sale_mode.h"
#include "shell/nav.h"
#include "ui/anim/decor_paint.h"
#include "ui/ds_icons.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// These keys are also the view names compared with Shell's requestedView and published through
// kassaView(), and they end each tab's tour key, as in "kassa-mode-sale". Changing one here means
// changing it wherever those are used.
const QString kSale = QStringLiteral("sale");
const QString kIntake = QStringLiteral("intake");
const QString kHistory = QStringLiteral("history");

QVBoxLayout* column(QWidget* w) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return lay;
}

// Takes a view out of the tree now and deletes it later: it may be running a handler of its own.
void discard(QWidget* w) {
    // Null is accepted because build() passes the content before there is any, and a layout item
    // need not hold a widget.
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// Blends each channel linearly, alpha included: k = 0 gives a, k = 1 gives b, and red 0.2 towards
// 0.6 at k = 0.5 gives 0.4. k has to stay within 0 to 1 to keep the channels in range.
QColor mix(const QColor& a, const QColor& b, double k) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                            a.blueF() + (b.blueF() - a.blueF()) * k, a.alphaF() + (b.alphaF() - a.alphaF()) * k);
}

// The tab track of the desk tabs; it paints the selected tab's card shadow on its own surface.
class PcTrack : public QWidget {
public:
    explicit PcTrack(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
        p.fillPath(shape, t.surface2);
        // The clip keeps the tabs' shadows inside the rounded track.
        p.setClipPath(shape);
        // Only direct children are looked at, so the tabs must be parented to the track itself;
        // their geometry() is then already in the track's coordinates.
        for (auto* tab : findChildren<KassaModeTab_*>(Qt::FindDirectChildrenOnly))
            if (tab->selected()) theme::paintShadows(p, QRectF(tab->geometry()), 10, t.cardShadow);
    }
};

// "Kassa" with a left chevron: back to the sale from the other modes.
class PcBack : public DsTappable {
public:
    PcBack(DsTap tap, QWidget* parent) : DsTappable(parent) {
        setObjectName(QStringLiteral("kassaBack"));
        setOnTap(std::move(tap));
        setPressScale(0.97);
        setCursor(Qt::PointingHandCursor);
        // Set before shadowRoom() is read below, since the fixed size includes this room.
        setShadowRoom(theme::shadowRoom([](const AppTokens& t) { return t.cardShadow; }));
        label_ = i18n::tx(QStringLiteral("Kassa"), QStringLiteral("Касса"));
        const QMargins r = shadowRoom();
        const QFontMetricsF fm(font_());
        // The label starts 12 + 18 + 6 = 36 px into the body, the same 36 that paintEvent uses. A
        // label 41.3 px wide gives 91.3, rounded up to 92, plus the shadow room on both sides.
        setFixedSize(int(std::ceil(12 + 18 + 6 + fm.horizontalAdvance(label_) + 14)) + r.left() + r.right(),
                     36 + r.top() + r.bottom());
    }
    DsShadows shadows() const override { return tk(this).cardShadow; }

protected:
    QFont font_() const { return DsType::text(14, {.weight = 600}).font; }
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        paintShadow(p, 12);
        const QRectF body = bodyRect();
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface);
        p.drawRoundedRect(body, theme::radius::xl, theme::radius::xl);
        ds::paintIcon(p, QRectF(body.left() + 10, body.top(), 20, body.height()), QStringLiteral("chevron_left"), t.text,
                      18);
        p.setFont(font_());
        p.setPen(t.text);
        p.drawText(body.adjusted(36, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_);
    }

private:
    QString label_;
};

} // namespace

// ---- the mode tabs --------------------------------------------------------------

KassaModeTab_::KassaModeTab_(QString key, QString label, bool selected, Look look, DsTap tap, QWidget* parent)
    : DsTappable(parent), key_(std::move(key)), label_(std::move(label)), selected_(selected), look_(look) {
    setOnTap(tap);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    // on_ is the selection as a number from 0 to 1; the desk look blends its fill and text colour
    // by it, while the segment look goes by selected_ alone.
    on_ = selected ? 1 : 0;
    // this->tap() is spelled out because the constructor's parameter named tap hides the method.
    TourTarget::attach(this, QStringLiteral("kassa-mode-") + key_,
                         {.onTap = [this] { this->tap(); }, .on = [this] { return selected_; }});
}

// The segment look turns bold with selected_, the desk look once on_ reaches 0.5. Painting and
// eliding both use this font, so the label is cut for the weight it is drawn in.
QFont KassaModeTab_::font() const {
    const bool bold = look_ == Look::Segment ? selected_ : on_ >= 0.5;
    return DsType::text(look_ == Look::Segment ? 15 : 14, {.weight = bold ? 700 : 600}).font;
}

QString KassaModeTab_::shownLabel() const {
    const int side = look_ == Look::Segment ? 10 : 16;
    // A segment 100 px wide leaves 80 for the label, a desk tab of that width 68. qMax covers a
    // tab narrower than its own padding.
    return QFontMetrics(font()).elidedText(label_, Qt::ElideRight, qMax(0, width() - 2 * side));
}

QSize KassaModeTab_::sizeHint() const {
    const int side = look_ == Look::Segment ? 10 : 16;
    // The laid-out width of the bold label, rounded up: the whole-pixel advance can fall short of
    // it, and the selected tab then cut its own label ("Tar…").
    const QFontMetricsF fm(DsType::text(look_ == Look::Segment ? 15 : 14, {.weight = 700}).font);
    // Measured in bold whether or not the tab is selected, so selection does not change the width.
    // A desk label of 50.2 px gives 51 + 1 + 32 = 84.
    return {int(std::ceil(fm.horizontalAdvance(label_))) + 1 + 2 * side, 36};
}

QSize KassaModeTab_::minimumSizeHint() const {
    // A segment may shrink to 24 px and elide its label; a desk tab asks for its full width.
    return {look_ == Look::Segment ? 24 : sizeHint().width(), 36};
}

void KassaModeTab_::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    QColor fg;
    if (look_ == Look::Segment) {
        if (selected_) {
            // The half-pixel inset puts the 1-px outline on pixel centres, so it stays sharp and
            // inside the widget. At a height of 36 the box is 35 high and the radius 17.5, which
            // makes a pill.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            const qreal r = box.height() / 2;
            p.setBrush(t.accentSoft);
            QColor edge = t.accent;
            edge.setAlpha(115);
            p.setPen(QPen(edge, 1));
            p.drawRoundedRect(box, r, r);
        }
        fg = selected_ ? t.accentStrong : t.muted;
    } else {
        if (on_ > 0) {
            QColor fill = t.surface;
            // Scales the surface's own alpha, so a translucent surface colour stays translucent at
            // full selection.
            fill.setAlphaF(fill.alphaF() * on_);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), theme::radius::lg, theme::radius::lg);
        }
        fg = mix(t.muted, t.text, on_);
    }
    p.setFont(font());
    p.setPen(fg);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownLabel());
}

ModeSwitch_::ModeSwitch_(const KassaModes& segments, const QString& current, KassaModeChanged onChanged, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::xxs, theme::space::xxs, theme::space::xxs, theme::space::xxs);
    row->setSpacing(theme::space::xxs);
    for (const auto& [key, label] : segments) {
        const QString k = key;
        // The selection is fixed when the segment is made. After a mode change KassaScreen builds
        // a new switch instead of updating this one.
        auto* seg = new KassaModeTab_(key, label, key == current, KassaModeTab_::Look::Segment,
                                      [onChanged, k] { onChanged(k); }, this);
        // Ignored width with equal stretch gives the segments equal shares whatever their labels;
        // a label too long for its share is elided by shownLabel().
        seg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(seg, 1);
        segs_ << seg;
    }
    TourTarget::attach(this, QStringLiteral("kassa-modes"));
}

QSize ModeSwitch_::sizeHint() const { return {KassaScreen::kSwitchMaxWidth, 44}; }

void ModeSwitch_::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(t.surface2);
    p.setPen(QPen(t.line, 1));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

PcTabs_::PcTabs_(const KassaModes& tabs, const QString& current, KassaModeChanged onChanged, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("kassaPcTabs"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (current != kSale) {
        back_ = new PcBack([onChanged] { onChanged(kSale); }, this);
        // The visible gap is meant to be 12 px: with 8 px of shadow room on the right, only 4 are
        // added.
        row->addWidget(back_, 0, Qt::AlignTop);
        // The back button's shadow room already lies to its right.
        row->addSpacing(qMax(0, 12 - back_->shadowRoom().right()));
    }
    auto* track = new PcTrack(this);
    auto* trow = new QHBoxLayout(track);
    trow->setContentsMargins(theme::space::xxs, theme::space::xxs, theme::space::xxs, theme::space::xxs);
    trow->setSpacing(theme::space::xxs);
    for (const auto& [key, label] : tabs) {
        const QString k = key;
        auto* tab = new KassaModeTab_(key, label, key == current, KassaModeTab_::Look::DeskTab,
                                      [onChanged, k] { onChanged(k); }, track);
        tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        trow->addWidget(tab);
        tabs_ << tab;
    }
    TourTarget::attach(track, QStringLiteral("kassa-modes"));
    if (back_) {
        // The back button's body (36 high, under its shadow room) centred on the 44-px track.
        const int rt = back_->shadowRoom().top();
        // With 10 px of shadow room above the button, the row's margin is 0 and the body spans 10
        // to 46. The holder moves the track down by 6, to 6 to 50, so both are centred on 28.
        row->setContentsMargins(0, qMax(0, 4 - rt), 0, 0);
        auto* holder = new QWidget(this);
        auto* hl = new QVBoxLayout(holder);
        hl->setContentsMargins(0, qMax(0, rt - 4), 0, 0);
        hl->addWidget(track);
        row->addWidget(holder, 0, Qt::AlignTop);
    } else {
        row->addWidget(track, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

// ---- KassaScreen ----------------------------------------------------------------

KassaScreen::KassaScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kassaScreen"));
    column(this);
    auto& s = Shell::instance();
    // Taking the nonce here marks the present request as served, so _onShell only treats a later
    // one as new.
    nonce_ = s.kassaNonce;
    mode_ = _allowed(s.requestedView);
    // Has to follow the line that sets mode_, which it reads.
    _takeHistoryScan();
    connect(&s, &Shell::changed, this, [this] { _onShell(); });
    QPointer<KassaScreen> self(this);
    // The mode is published from the event loop, so listeners do not run inside this constructor.
    // The value is read then, not now, and includes a change made in between.
    QTimer::singleShot(0, this, [self] {
        if (self) Shell::kassaView().setValue(self->mode_);
    });
}

KassaScreen::~KassaScreen() {
    if (watched_) watched_->removeEventFilter(this);
}

// Turns a requested view into one that may be shown: intake without the permission, and an unknown
// or empty name, become the sale.
QString KassaScreen::_allowed(const QString& view) {
    if (view == kIntake) return Perms::can(QStringLiteral("intake")) ? kIntake : kSale;
    if (view == kSale || view == kHistory) return view;
    return kSale;
}

// Null before the first build and in the other modes. It relies on build() storing the SaleMode
// itself as the content, with no wrapper around it.
SaleMode* KassaScreen::sale() const { return qobject_cast<SaleMode*>(content_.data()); }

void KassaScreen::_takeHistoryScan() {
    // A pending scan is used up only when history is the mode; otherwise it stays pending.
    if (mode_ == kHistory && sale_mode::kassaScanPending()) {
        sale_mode::markKassaScanHandled();
        historyAutoScan_ = true;
    } else {
        historyAutoScan_ = false;
    }
}

void KassaScreen::_onShell() {
    const auto& s = Shell::instance();
    // The nonce tells a request for a view from the shell's other changes: an equal one means no
    // view was asked for.
    if (s.kassaNonce == nonce_) {
        // The intake view looks on each rebuild for a code or a catalog item handed to it.
        if (mode_ == kIntake && built_) build();
        return;
    }
    nonce_ = s.kassaNonce;
    setState([&] {
        mode_ = _allowed(s.requestedView);
        _takeHistoryScan();
    });
    Shell::kassaView().setValue(mode_);
}

void KassaScreen::_setMode(const QString& mode) {
    // A tap on the tab already selected rebuilds nothing.
    if (mode == mode_) return;
    setState([&] {
        mode_ = mode;
        // History opened from a tab must not start the scan that a shell request had asked for.
        historyAutoScan_ = false;
    });
    Shell::kassaView().setValue(mode);
}

void KassaScreen::setState(const std::function<void()>& change) {
    if (change) change();
    if (built_) build();
}

// The whole window decides the arrangement, not the space this screen gets inside it.
int KassaScreen::windowWidth() const { return window()->width(); }

// The screen can end up in another window, so the resize filter moves along with it. A screen that
// is its own window gets no filter.
void KassaScreen::watchWindow() {
    QWidget* w = window();
    if (w == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = w;
    if (w != this) w->installEventFilter(this);
}

void KassaScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    watchWindow();
    // The first build waits for the show, when the screen is in its window and the width can be
    // judged. Later shows rebuild only if that width now calls for the other arrangement.
    if (!built_ || (windowWidth() >= kWideWidth) != wide_) build();
}

bool KassaScreen::eventFilter(QObject* watched, QEvent* e) {
    if (watched == watched_ && e->type() == QEvent::Resize && built_ && (windowWidth() >= kWideWidth) != wide_) {
        QPointer<KassaScreen> self(this);
        // Out of the window's resize: the new arrangement is built once the resize is through.
        QTimer::singleShot(0, this, [self] {
            // Checked again because several resizes can queue several of these calls: the first
            // build updates wide_ and the rest find nothing to do. A window dragged over the limit
            // and back is not rebuilt at all.
            if (self && (self->windowWidth() >= kWideWidth) != self->wide_) self->build();
        });
    }
    return QWidget::eventFilter(watched, e);
}

QWidget* KassaScreen::makeControl(bool wide) {
    const bool intake = Perms::can(QStringLiteral("intake"));
    QPointer<KassaScreen> self(this);
    // A tap runs from here through _setMode and build() to placeControl, which discards the very
    // control that was tapped. That is why discard() defers the deletion.
    auto changed = [self](const QString& m) {
        if (self) self->_setMode(m);
    };
    KassaModes modes;
    if (wide) {
        modes << qMakePair(kSale, i18n::t(QStringLiteral("modeSale")))
              << qMakePair(kHistory, i18n::t(QStringLiteral("modeHistory")));
        if (intake) modes << qMakePair(kIntake, i18n::tx(QStringLiteral("Tovar kirimi"), QStringLiteral("Приход товара")));
        return new PcTabs_(modes, mode_, changed);
    }
    modes << qMakePair(kSale, i18n::t(QStringLiteral("modeSale")));
    if (intake) modes << qMakePair(kIntake, i18n::tx(QStringLiteral("Kirim"), QStringLiteral("Приход")));
    // History is reached from other screens: its segment shows only while it is the mode.
    if (mode_ == kHistory) modes << qMakePair(kHistory, i18n::t(QStringLiteral("modeHistory")));
    auto* sw = new ModeSwitch_(modes, mode_, changed);
    sw->setMaximumWidth(kSwitchMaxWidth);
    auto* centred = new QWidget;
    auto* row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    // Only the switch has a stretch factor, so it grows to its maximum width first; the space left
    // over goes to both sides and centres it.
    row->addStretch(0);
    row->addWidget(sw, 1);
    row->addStretch(0);
    return centred;
}

void KassaScreen::placeControl(QWidget* control) {
    auto* lay = controlHolder_->layout();
    // takeAt() gives up the layout item but not its widget, so the two are released separately,
    // the widget being read before the item is deleted.
    while (QLayoutItem* it = lay->takeAt(0)) {
        discard(it->widget());
        delete it;
    }
    lay->addWidget(control);
    control_ = control;
}

// With no maker registered, an empty widget takes the view's place. deskTabs is the control's
// holder in the wide arrangement and null in the narrow one, where build() puts the control above
// the view.
QWidget* KassaScreen::intakeView(std::function<void()> catalogTaken, std::function<void()> saved, QWidget* deskTabs) {
    const auto& make = shell_screens::makers().intakeView;
    QWidget* v = make ? make(Shell::instance().fromCatalog, std::move(catalogTaken), std::move(saved), deskTabs)
                      : new QWidget;
    v->setObjectName(QStringLiteral("kassa-intake"));
    return v;
}

QWidget* KassaScreen::historyView(QWidget* deskTabs) {
    const auto& make = shell_screens::makers().historyView;
    QWidget* v = make ? make(historyAutoScan_, deskTabs) : new QWidget;
    v->setObjectName(QStringLiteral("kassa-history"));
    return v;
}

void KassaScreen::build() {
    const bool wide = windowWidth() >= kWideWidth;
    // Made anew on each call, since its tabs cannot change their selection and the permission may
    // add or drop the intake tab.
    QWidget* control = makeControl(wide);
    // contentMode_ is the mode the content was made for, mode_ the one wanted now; a tap has
    // already changed mode_ when this runs.
    if (built_ && content_ && contentMode_ == mode_ && wide == wide_ && controlHolder_) {
        // Same mode, same arrangement: the content and its state stay.
        placeControl(control);
        if (intake_ && shell_screens::makers().intakeTakeCode) shell_screens::makers().intakeTakeCode(intake_.data());
        return;
    }
    built_ = true;
    wide_ = wide;
    discard(content_);
    content_ = nullptr;
    intake_ = nullptr;
    // The old holder was handed to the content just discarded, so new content needs a new one.
    controlHolder_ = new QWidget;
    controlHolder_->setObjectName(QStringLiteral("kassaModeHolder"));
    column(controlHolder_);
    placeControl(control);

    QPointer<KassaScreen> self(this);
    // The item is cleared at once, but the rebuild waits for the event loop. If the intake is
    // still the mode by then, build() takes its short path and keeps the view.
    auto catalogTaken = [self] {
        Shell::instance().fromCatalog.reset();
        // Not inside the view's own construction.
        QTimer::singleShot(0, self, [self] {
            if (self && self->built_) self->build();
        });
    };
    auto saved = [] { Session::bumpData(); };

    QWidget* content = nullptr;
    if (mode_ == kSale) {
        content = new SaleMode(controlHolder_);
    } else if (wide) {
        if (mode_ == kIntake) {
            QWidget* v = intakeView(catalogTaken, saved, controlHolder_);
            intake_ = v;
            content = v;
        } else {
            content = historyView(controlHolder_);
        }
    } else {
        auto* col = new QWidget;
        auto* lay = column(col);
        // The cast holds because column() has just installed a QVBoxLayout. These margins are set
        // only here, where the holder stands in the column above the view.
        static_cast<QVBoxLayout*>(controlHolder_->layout())
            ->setContentsMargins(theme::space::xl, theme::space::xs, theme::space::xl, theme::space::xxs);
        lay->addWidget(controlHolder_);
        QWidget* view = nullptr;
        if (mode_ == kIntake) {
            view = intakeView(catalogTaken, saved, nullptr);
            // In this arrangement content_ is the surrounding column, so the intake view needs its
            // own pointer for intakeTakeCode to reach it.
            intake_ = view;
        } else {
            view = historyView(nullptr);
        }
        lay->addWidget(view, 1);
        content = col;
    }
    contentMode_ = mode_;
    content_ = content;
    layout()->addWidget(content);
    // A rebuild adds the content to a screen that may already be visible, so it is shown
    // explicitly.
    content->show();
}
