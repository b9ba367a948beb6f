/*
 * Drives the end of a tour: small helpers turn the shared Onb state and the permissions into
 * figures, texts and exits, and the widgets below show them. OnbFinish owns an OnbFinishState; a
 * tap on a segment changes it, and its changed signal both recolours the segments and rebuilds the
 * middle from stats() or learnt(). The buttons leave through firstSale(), home() or, on the tip,
 * Onb::close(). OnbTip positions itself against the last tab and passes mouse events outside its
 * card on to the widget beneath it.
 */
#include "screens/onboarding/onb_finish.h"

#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "shell/nav.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_state.h"

namespace onb_finish {

bool firstSaleShown() { return perms::navAllowed(QStringLiteral("tabKassa")); }

// Returns a translation key, not text; the caller passes it through i18n::t(). A session with
// perms set gets the staff wording.
QString bodyKey() {
    return session::perms ? QStringLiteral("tcFinishBodyStaff") : QStringLiteral("tcFinishBody");
}

QList<Stat> stats() {
    const Onb& o = Onb::instance();
    int done = 0;
    // Counts by walking the run's own chapters, so a completed id that belongs to no chapter here
    // cannot push the figure past the total. With five chapters and three of them completed the
    // tile reads 3/5.
    for (const TourChapter& c : o.chapters) done += o.completed.contains(c.id) ? 1 : 0;
    const QString mins = QString::number(Onb::minutesSpent());
    return {
        Stat{QString::number(done) + QLatin1Char('/') + QString::number(o.chapters.size()),
             i18n::tx(QStringLiteral("bo'lim"), QString::fromUtf8("разделов")), true},
        Stat{QString::number(o.stepsShown), i18n::tx(QStringLiteral("qadam"), QString::fromUtf8("шагов")), false},
        Stat{i18n::tx(mins + QStringLiteral(" daq"), mins + QString::fromUtf8(" мин")),
             i18n::tx(QStringLiteral("vaqt"), QString::fromUtf8("время")), false},
    };
}

// The titles are translated at call time. With nothing completed the list is empty, and the learnt
// view then shows no pills.
QStringList learnt() {
    const Onb& o = Onb::instance();
    QStringList out;
    for (const TourChapter& c : o.chapters)
        if (o.completed.contains(c.id)) out << QString::fromUtf8("✓ ") + i18n::t(c.title());
    return out;
}

void firstSale() {
    onb_chapters::tourClosePages();
    Shell::openKassa(QStringLiteral("sale"));
    Onb::closeFinish();
}

void home() {
    onb_chapters::tourClosePages();
    Shell::goTab(AppTab::Home);
    Onb::closeFinish();
}

// The limit is inclusive: 452 shows the arrow, 453 does not. OnbTip::place() asks here twice, for
// the arrow's visibility and for the gap under the card, so both switch at the same width.
bool tipArrow(int windowWidth) { return windowWidth <= 452; }

} // namespace onb_finish

// ---- the views ---------------------------------------------------------------------------

#include "screens/onboarding/onb_checklist.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_layer.h"
#include "shell/glass_tab_bar.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/trust_views.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// One dynamic property does two jobs: its presence marks a widget as a segment for the
// accessibility factory, its value tells whether that segment is selected.
const char* const kSegmentRole = "onbSegmentSelected";

// A segment reads as a selectable tab, selected or not.
class SegmentAccessible : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTab, w->accessibleName()) {}
    // Reads the property on each query, so the interface holds no copy of the selection that could
    // go stale.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = widget()->property(kSegmentRole).toBool();
        return s;
    }
};

// Qt offers every object that needs an interface to the installed factories; returning null leaves
// the object to the others. The test is isValid() and not toBool(), because an unselected segment
// holds false and must still be recognised.
QAccessibleInterface* segmentFactory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || !w->property(kSegmentRole).isValid()) return nullptr;
    return new SegmentAccessible(w);
}

// One segment: filled with the accent when selected, muted otherwise; the colours move over 200 ms.
class Segment : public DsTappable {
public:
    Segment(const QString& text, bool selected, DsTap tap, QWidget* parent = nullptr)
        : DsTappable(parent), text_(text) {
        // A function-local static runs its initialiser once per process, so the factory is
        // installed with the first segment and not again for each one.
        static const bool installed = [] {
            QAccessible::installFactory(segmentFactory);
            return true;
        }();
        Q_UNUSED(installed);
        setOnTap(std::move(tap));
        // Marked before it is named: naming it creates the interface that stays.
        setProperty(kSegmentRole, selected);
        setAccessibleName(text);
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tween starts at the colours of the initial state, so the setSelected() call below
        // aims at the same colours and a new segment does not fade in from the other state.
        tween_ = new ColorTween(200ms, colorsFor(selected), [this](const ColorTween::Colors&) { update(); }, this);
        setSelected(selected);
    }
    // Changes only the look and the announced state. It does not touch OnbFinishState, so the
    // changed signal can call it without starting a loop.
    void setSelected(bool on) {
        setProperty(kSegmentRole, on);
        tween_->setTarget(colorsFor(on));
        update();
    }
    // Measured in the same font as paintEvent() uses. Painting insets the text by 12 on each side,
    // 24 in all, so the 28 added here leaves 4 spare and the label is not elided at its hinted
    // width.
    QSize sizeHint() const override {
        return {qCeil(QFontMetricsF(DsType::font(14, 700)).horizontalAdvance(text_)) + 28, 40};
    }
    QSize minimumSizeHint() const override { return {60, 40}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = tween_->shown();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.value(0));
        const QRectF r(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(DsType::font(14, 700));
        p.setPen(c.value(1));
        const QRectF tr = r.adjusted(12, 0, -12, 0);
        p.drawText(tr, Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(text_, Qt::ElideRight, tr.width()));
    }

private:
    // The order is a contract with paintEvent(): index 0 is the fill, index 1 the text. The
    // unselected fill is transparent, which lets the box behind the segments show through.
    ColorTween::Colors colorsFor(bool on) const {
        const AppTokens& t = tk(this);
        if (on) return {t.accent, QColor(Qt::white)};
        return {QColor(Qt::transparent), t.muted};
    }
    QString text_;
    ColorTween* tween_ = nullptr;
};

// The badge's breathing glow: the success colour fading out from the centre.
class Blob : public QWidget {
public:
    explicit Blob(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        // Half the shorter side keeps the glow a circle inside the widget even when its geometry
        // is not square.
        const double radius = std::min(r.width(), r.height()) / 2;
        QRadialGradient g(r.center(), radius);
        g.setColorAt(0, theme::withOpacity(t.ok, 0.4));
        g.setColorAt(1, theme::withOpacity(t.ok, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(r.center(), radius, radius);
    }
};

// A ring outline (the badge's expanding ring).
class Ring : public QWidget {
public:
    Ring(int size, QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color_, 2));
        // The 2 px pen straddles the ellipse's path, one pixel to each side, so the inset of 2
        // keeps the whole stroke and its smoothed edge inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }

private:
    QColor color_;
};

// A small confetti piece.
class Piece : public QWidget {
public:
    Piece(QColor color, bool round, QWidget* parent = nullptr) : QWidget(parent), color_(color), round_(round) {
        // Round pieces are 8 by 8, the others upright strips of 6 by 12.
        setFixedSize(round ? 8 : 6, round ? 8 : 12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        if (round_) p.drawEllipse(QRectF(rect()));
        else p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor color_;
    bool round_;
};

// The small arrow that points down at the tab.
class Arrow : public QWidget {
public:
    explicit Arrow(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(20, 14);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).accent);
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(width(), 0);
        path.lineTo(width() / 2.0, height());
        path.closeSubpath();
        p.drawPath(path);
    }
};

// Paints the tip's surface inset by the room its shadow needs, since a widget cannot paint beyond
// its own rectangle. OnbTip adds the same shadowRoom() to the card's layout margins; the two must
// stay equal or the texts would no longer line up with the drawn surface.
class TipCard : public QWidget {
public:
    explicit TipCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).marginsRemoved(theme::shadowRoom(t.cardShadow));
        theme::paintShadows(p, r, 20, t.cardShadow);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(r, theme::radius::x4l, theme::radius::x4l);
    }
};

// Builds one figure tile and returns it without a parent; the row layout in buildMiddle() takes it
// over. Only an accented figure gets the success colour and the repeating pop, which wraps the
// value before it enters the layout.
QWidget* statTile(const onb_finish::Stat& s) {
    auto* tile = new QWidget;
    auto* v = new QVBoxLayout(tile);
    v->setContentsMargins(theme::space::sm, theme::space::base, theme::space::sm, theme::space::base);
    v->setSpacing(theme::space::hair);
    const AppTokens& t = tk(tile);
    QWidget* value = new CountUpText(s.value, DsType::big(24, s.accent ? t.ok : t.text));
    if (s.accent) value = new Kf(customer_motion::a2Pop(), value, {.period = 5000ms});
    v->addWidget(value, 0, Qt::AlignHCenter);
    auto* label = ds::plainLabel(s.label, DsType::text(12, {.color = t.muted, .weight = 600}));
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    auto* card = new DsCard(tile);
    // The tile's own layout already carries the margins, so the card adds none.
    card->setPadding(0);
    card->setRadius(16);
    return card;
}

} // namespace

void OnbFinishState::setLearnt(bool on) {
    // A tap on the segment that is already selected ends here. Without this check it would emit
    // changed() and make buildMiddle() throw away and recreate the same content.
    if (on == learnt_) return;
    learnt_ = on;
    emit changed();
}

// ---- OnbFinishSegments ----------------------------------------------------------------------

OnbFinishSegments::OnbFinishSegments(OnbFinishState* state, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbFinishSegments"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(theme::space::xxs, theme::space::xxs, theme::space::xxs, theme::space::xxs);
    h->setSpacing(theme::space::xxs);
    auto* a = new Segment(i18n::tx(QStringLiteral("Natija"), QString::fromUtf8("Итог")), !state->learnt(),
                          [state] { state->setLearnt(false); });
    auto* b = new Segment(i18n::tx(QStringLiteral("O'rganilgan bo'limlar"), QString::fromUtf8("Изученные разделы")),
                          state->learnt(), [state] { state->setLearnt(true); });
    a->setObjectName(QStringLiteral("onbFinishResult"));
    b->setObjectName(QStringLiteral("onbFinishLearnt"));
    first_ = a;
    second_ = b;
    // The stretch of 2 to 3 gives the longer second caption more room: of 300 px to share, about
    // 120 go to the first and 180 to the second.
    h->addWidget(a, 2);
    h->addWidget(b, 3);
    // Taps write only to the state, and both segments are recoloured from it here, so exactly one
    // is selected however the state was changed. With this as context the connection ends together
    // with the segments it captured.
    connect(state, &OnbFinishState::changed, this, [a, b, state] {
        a->setSelected(!state->learnt());
        b->setSelected(state->learnt());
    });
}

// ---- OnbFinish --------------------------------------------------------------------------------

OnbFinish::OnbFinish(bool modal, QWidget* parent) : QWidget(parent), modal_(modal), state_(new OnbFinishState(this)) {
    setObjectName(QStringLiteral("onbFinish"));
    setProperty("onbModal", modal);
    const AppTokens& t = tk(this);

    // Confetti over the width, behind the content, never in the way of a tap.
    confettiLayer_ = new QWidget(this);
    confettiLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor colours[] = {t.accent, t.ok, t.warn, t.bad, QColor(0xFF8B5CF6)};
    // Colours repeat every five pieces and every third piece is round. Each starts 120 ms after
    // the one before, so the last of the 14 begins at 1560 ms.
    for (int i = 0; i < 14; ++i) {
        auto* piece = new Piece(colours[i % 5], i % 3 == 0);
        auto* fall = new Confetti(piece, {.delay = std::chrono::milliseconds(120 * i)});
        fall->setParent(confettiLayer_);
        fall->setAttribute(Qt::WA_TransparentForMouseEvents);
        confetti_ << fall;
    }

    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(modal ? theme::space::page : theme::space::xxl, modal ? theme::space::page : theme::space::xl, modal ? theme::space::page : theme::space::xxl, modal ? theme::space::xxl : theme::space::xl);
    col->setSpacing(theme::space::base);

    // Holds what may scroll. The buttons are added to the outer column instead, so they stay
    // visible below the scroll area when the window is short.
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::base);
    // The badge: a breathing glow, an expanding ring and the green disc with its check.
    auto* badge = new QWidget;
    badge->setFixedSize(120, 120);
    // Adopts a widget into the badge and centres it. The size has to be settled by adjustSize()
    // first because the offset is computed from it: a 72 px child lands at (120 - 72) / 2 = 24,
    // the offset the disc uses.
    auto centre = [badge](QWidget* w) {
        w->setParent(badge);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->adjustSize();
        w->move((badge->width() - w->width()) / 2, (badge->height() - w->height()) / 2);
    };
    // Siblings stack in the order they are parented, so glow, ring and disc must be added in this
    // order for the disc to end up on top. The glow's 104 px square at 8 is centred in 120.
    auto* glow = new GlowBlob(new Blob);
    glow->setParent(badge);
    glow->setAttribute(Qt::WA_TransparentForMouseEvents);
    glow->setGeometry(8, 8, 104, 104);
    centre(new Beacon(new Ring(72, t.ok)));
    auto* disc = new OnbDisc(72, t.ok);
    disc->setParent(badge);
    disc->move(24, 24);
    auto* dl = new QHBoxLayout(disc);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(DrawLoop::check(Qt::white, 34, 4, DrawLoop::obCheck()), 0, Qt::AlignCenter);
    v->addWidget(badge, 0, Qt::AlignHCenter);
    auto* title = onb_parts::label(i18n::t(QStringLiteral("tcFinishTitle")), DsType::title(t.text, 26), true);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* body = onb_parts::label(i18n::t(onb_finish::bodyKey()), DsType::text(15, {.color = t.muted, .height = 1.45}), true);
    body->setAlignment(Qt::AlignCenter);
    body->setObjectName(QStringLiteral("onbFinishBody"));
    v->addWidget(body);
    segments_ = new OnbFinishSegments(state_);
    auto* segBox = new DsCard(segments_);
    segBox->setPadding(0);
    segBox->setRadius(24);
    segBox->setColor(t.surface2);
    segBox->setShadow(false);
    v->addWidget(segBox);
    // This container stays in place for the life of the screen; buildMiddle() swaps only the
    // contents of its layout, so the hint below keeps its position.
    middle_ = new QWidget;
    middleLay_ = new QVBoxLayout(middle_);
    middleLay_->setContentsMargins(0, 0, 0, 0);
    v->addWidget(middle_);
    auto* hint = new QHBoxLayout;
    hint->setSpacing(theme::space::sm);
    auto* info = new DsIcon(QStringLiteral("info"), 18);
    info->setColor(t.muted);
    hint->addWidget(info, 0, Qt::AlignTop);
    hint->addWidget(onb_parts::label(i18n::t(QStringLiteral("tcFinishLearnHint")),
                                     DsType::text(13, {.color = t.muted, .height = 1.4}), true),
                    1);
    v->addLayout(hint);
    if (modal) {
        col->addWidget(onb_parts::fittedScroller(inner), 1);
    } else {
        // Takes up the spare height of a full screen, so short content stays at the top and is not
        // spread out. The modal card is as high as its content and has nothing to fill.
        v->addStretch(1);
        col->addWidget(onb_parts::scroller(inner), 1);
    }

    // Read once, at construction. When it is false sale_ stays null, so users of firstSaleButton()
    // must expect that.
    const bool sale = onb_finish::firstSaleShown();
    if (sale) {
        sale_ = new OnbButton({.label = i18n::tx(QStringLiteral("Birinchi sotuvni qilish"), QString::fromUtf8("Сделать первую продажу")),
                               .onTap = [] { onb_finish::firstSale(); },
                               .primary = true,
                               .icon = QStringLiteral("shopping_cart"),
                               .height = 56,
                               .radius = theme::radius::x3l,
                               .ping = true});
        sale_->setObjectName(QStringLiteral("onbFinishSale"));
        col->addWidget(sale_);
    }
    home_ = new OnbButton({.label = i18n::tx(QStringLiteral("Bosh sahifaga"), QString::fromUtf8("На главную")),
                           .onTap = [] { onb_finish::home(); },
                           .primary = !sale,
                           .height = 56,
                           .radius = theme::radius::x3l});
    home_->setObjectName(QStringLiteral("onbFinishHome"));
    col->addWidget(home_);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (modal) lay->addWidget(content);
    else lay->addWidget(new onb_parts::Column(content, 560, QMargins(0, 0, 0, 0)));
    confettiLayer_->lower();
    connect(state_, &OnbFinishState::changed, this, &OnbFinish::buildMiddle);
    // The signal fires only on a change, so the first content has to be built by hand.
    buildMiddle();
}

// Rebuilds the middle for the selected segment. The two text lists are cleared along with the
// layout, so they describe what is on screen and at least one of them is empty. Figures and titles
// are fetched anew each time.
void OnbFinish::buildMiddle() {
    ds::clearLayout(middleLay_);
    statValues_.clear();
    pills_.clear();
    const AppTokens& t = tk(this);
    if (!state_->learnt()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::md);
        for (const onb_finish::Stat& s : onb_finish::stats()) {
            statValues_ << s.value;
            row->addWidget(statTile(s), 1);
        }
        middleLay_->addLayout(row);
        return;
    }
    auto* wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("onbFinishPills"));
    auto* flow = new FlowLayout(wrap, 8, 8);
    for (const QString& text : onb_finish::learnt()) {
        pills_ << text;
        flow->addWidget(new OnbPill(text, t.okSoft, t.okStrong));
    }
    middleLay_->addWidget(wrap);
}

void OnbFinish::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    confettiLayer_->setGeometry(rect());
    // Spread over the width, a little apart in height, the same on every build.
    for (int i = 0; i < confetti_.size(); ++i) {
        QWidget* c = confetti_[i];
        c->adjustSize();
        // Each piece is centred in its own equal slot: at a width of 420 the 14 slots are 30 px
        // wide, and the first two centres fall at 15 and 45.
        const int x = int((i + 0.5) * width() / confetti_.size());
        // A fixed pattern in place of random numbers: the tops run 12, 40, 68, 26, 54 and then
        // repeat.
        const int y = 12 + ((i * 37) % 5) * 14;
        c->move(x - c->width() / 2, y);
    }
    confettiLayer_->lower();
}

// ---- OnbTip --------------------------------------------------------------------------------

OnbTip::OnbTip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbTip"));
    const AppTokens& t = tk(this);
    auto* beacon = new QWidget(this);
    beacon->setAttribute(Qt::WA_TransparentForMouseEvents);
    beacon->setFixedSize(40, 40);
    // The pulse is parented before the dot, so the solid dot is drawn over it. Both sit at 13 in
    // the 40 px box (13 + 14 + 13), which leaves equal room around them before the box clips.
    auto* pulse = new Beacon(new OnbDisc(14, theme::withOpacity(t.accent, 0.5)));
    pulse->setParent(beacon);
    pulse->setGeometry(13, 13, 14, 14);
    auto* dot = new OnbDisc(14, t.accent, beacon);
    dot->move(13, 13);
    beacon->setObjectName(QStringLiteral("onbTipBeacon"));
    beacon_ = beacon;

    auto* card = new TipCard;
    card->setObjectName(QStringLiteral("onbTipCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(QMargins(18, theme::space::xl, 18, theme::space::xl) + theme::shadowRoom(t.cardShadow));
    v->setSpacing(theme::space::sm);
    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    head->addWidget(new PulseDot(t.accent, 8));
    head->addWidget(ds::plainLabel(i18n::tx(QString::fromUtf8("Profil → O'qitish"), QString::fromUtf8("Профиль → Обучение")),
                                   DsType::text(14, {.color = t.text, .weight = 700})),
                    1);
    v->addLayout(head);
    v->addWidget(onb_parts::label(i18n::t(QStringLiteral("tcFinishLearnHint")),
                                  DsType::text(13, {.color = t.muted, .height = 1.4}), true));
    ok_ = new OnbButton({.label = i18n::tx(QStringLiteral("Tushunarli"), QString::fromUtf8("Понятно")),
                         .onTap = [] { Onb::close(); },
                         .primary = true,
                         .height = 44,
                         .radius = theme::radius::xxl});
    ok_->setObjectName(QStringLiteral("onbTipOk"));
    ok_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(ok_);
    v->addLayout(okRow);
    auto* entrance = new EntranceFade(card);
    entrance->setParent(this);
    // card_ is the entrance wrapper, not the TipCard inside it. place() therefore sizes the
    // wrapper, and event() tests taps against the wrapper's rectangle.
    card_ = entrance;
    // What the tip draws is its surface's to show; only the card keeps the taps (see event()).
    onb_layer::markHitArea(card_);
    onb_layer::markHitArea(beacon_);

    auto* arrow = new ArrowBob(new Arrow);
    arrow->setParent(this);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setObjectName(QStringLiteral("onbTipArrow"));
    arrow_ = arrow;
    onb_layer::markHitArea(arrow_);
    // No layout manages the card, beacon and arrow, so place() sets their geometry and has to run
    // again whenever the tip's size, parent or visibility changes.
    place();
}

void OnbTip::resizeEvent(QResizeEvent*) { place(); }

void OnbTip::place() {
    const int w = width(), h = height();
    // The last tab of the phone bar: the live bar's when the window has one, else where the bar puts it.
    QRect tab;
    if (QWidget* win = window()) {
        // A bar that is hidden or has no tabs is ignored, which leaves the rectangle invalid and
        // leads to the computed position below.
        if (auto* bar = win->findChild<GlassTabBar*>(); bar && bar->isVisible() && !bar->tabs().isEmpty()) {
            QWidget* last = bar->tabs().last();
            // mapTo() and mapFrom() work only with an ancestor, and the window is one for the tab
            // and the tip alike, so the position goes from tab to window and then from window to
            // tip.
            tab = QRect(last->mapTo(win, QPoint(0, 0)), last->size());
            tab.moveTopLeft(mapFrom(win, tab.topLeft()));
        }
    }
    // Also catches a live tab that has no size yet. The panel is taken as centred with five equal
    // cells: a 380 px panel in a width of 400 ends at 390, its cells are 76 wide, and the last one
    // starts at 314.
    if (!tab.isValid()) {
        const int panelW = std::min(GlassTabBar::kMaxWidth, w - 2 * GlassTabBar::kSide);
        const int right = (w + panelW) / 2;
        const int cell = panelW / 5;
        tab = QRect(right - cell, h - GlassTabBar::kBottom - GlassTabBar::kGlass, cell, GlassTabBar::kGlass);
    }
    beacon_->move(tab.center().x() - beacon_->width() / 2, tab.top() + 2);
    // Leaves 12 px on each side until the card reaches 420: a width of 390 gives 366.
    const int cardW = std::min(420, w - 24);
    card_->adjustSize();
    // The hint text wraps, so the height depends on the width chosen above. heightForWidth()
    // returns -1 when a layout has no such dependency, and the next line then falls back to the
    // size hint.
    const int cardH = card_->layout() ? card_->heightForWidth(cardW) : card_->sizeHint().height();
    const int ch = cardH > 0 ? cardH : card_->sizeHint().height();
    // The gap above the tab is wider when the arrow has to fit into it.
    const int bottom = tab.top() - (onb_finish::tipArrow(w) ? 22 : 10);
    card_->setGeometry((w - cardW) / 2, bottom - ch, cardW, ch);
    arrow_->setVisible(onb_finish::tipArrow(w));
    arrow_->adjustSize();
    // Points at the tab's centre but stays 24 px inside the card's ends. With the card at x 12,
    // 366 wide, and an arrow 20 wide, the range is 36 to 333, so a tab centred at 352 asks for 342
    // and gets 333.
    const int ax = std::clamp(tab.center().x() - arrow_->width() / 2, card_->x() + 24, card_->geometry().right() - 24 - arrow_->width());
    // Starts 8 px above the card's last row, so the arrow overlaps the card's lower edge.
    arrow_->move(ax, card_->geometry().bottom() - 8);
}

// Finds the widget a global point would hit if the tip were not there. Returns null when the tip
// is itself the window, since there is nothing beneath it to ask.
QWidget* OnbTip::widgetUnder(const QPoint& global) {
    QWidget* win = window();
    if (!win || win == this) return nullptr;
    // The tip and the surfaces that hold it (a masked surface lets the drawn parts through) step aside.
    QList<QWidget*> aside;
    for (QWidget* w = this; w && w != win; w = w->parentWidget())
        if ((w == this || !w->mask().isEmpty()) && !w->testAttribute(Qt::WA_TransparentForMouseEvents)) aside << w;
    for (QWidget* w : aside) w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // childAt() skips widgets with the transparent attribute, which is why it is set just around
    // this call and taken back straight after.
    QWidget* under = win->childAt(win->mapFromGlobal(global));
    for (QWidget* w : aside) w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // With no child at that point the window itself takes the event.
    return under ? under : win;
}

bool OnbTip::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint global = me->globalPosition().toPoint();
        // The beacon and the arrow sit over the app: a tap on them is the app's.
        if (!pressed_ && card_->geometry().contains(mapFromGlobal(global))) break;
        // Taken before pressed_ is cleared below, so the release still reaches the widget that got
        // the press. QPointer turns null if that widget is deleted in the middle of a gesture, and
        // the lookup then starts afresh.
        QPointer<QWidget> target = pressed_ ? pressed_.data() : widgetUnder(global);
        if (e->type() == QEvent::MouseButtonPress) pressed_ = target;
        if (e->type() == QEvent::MouseButtonRelease) pressed_ = nullptr;
        if (!target) return true;
        // The local position must be in the target's coordinates, so it is mapped again from the
        // global one; buttons and modifiers pass through unchanged. sendEvent() is synchronous, so
        // a copy on the stack is enough.
        QMouseEvent copy(me->type(), target->mapFromGlobal(me->globalPosition()), me->scenePosition(), me->globalPosition(),
                         me->button(), me->buttons(), me->modifiers());
        QApplication::sendEvent(target, &copy);
        return true;
    }
    // A new parent can mean another window and so another tab bar.
    case QEvent::ParentChange:
    case QEvent::Show:
        place();
        // Once more after the window's own layout has run: the tab bar may only now have its place.
        QTimer::singleShot(0, this, [this] { place(); });
        break;
    default: break;
    }
    return QWidget::event(e);
}
