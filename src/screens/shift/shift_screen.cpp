/*
 * Shows the cash shift of the till: opening one, following its expected cash, and counting the
 * drawer to close it. ShiftScreenState holds the data and the typed texts, and the widgets are
 * throwaway views of it. Its changed signal leads to rebuild(), which picks the loading, error,
 * narrow or wide content; typed leads to syncTyped(), which swaps just the parts that depend on
 * the count; ticked leads to syncTick(), which rewrites the clock texts. The builders leave
 * pointers to the parts the sync methods update, so rebuild() clears those pointers before it
 * builds and syncs afterwards.
 */
#include "screens/shift/shift_screen.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/shift/shift_history.h"
#include "screens/shift/shift_views.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/inputs/fields.h"
#include "ui/pull_refresh.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;
using namespace shift_views;

namespace {

QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// For wordings given in place as an Uzbek and Russian pair instead of by key. The literals are
// read as UTF-8, since Cyrillic wouldn't survive the Latin-1 reading that tr_() uses for its keys.
QString stx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The widest the narrow column may grow, and the fixed width of the right-hand card in the wide
// layout. Neither is the switching point between the layouts; shift_rules::wide() decides that.
constexpr int kNarrowMax = 860;
constexpr int kSide = 420;

// The aside form is the closing panel's look: more padding, rounder corners and an accent border.
// Callers may still change the padding, as _noneView() does.
DsCard* card(const char* name, bool aside = false) {
    auto* c = new DsCard;
    c->setObjectName(QString::fromLatin1(name));
    c->setPadding(aside ? 20 : 16);
    c->setShadow(true);
    if (aside) {
        c->setRadius(28);
        c->setBorder(tk().accentSoft, 1);
    }
    return c;
}

// A null child turns into a stretch with the given factor, so a caller can pass an optional widget
// without a branch; _pcClosed() does this with its link. The alignment goes to the widgets alone,
// and the default lets them fill their cells.
QWidget* hbox(int spacing, QList<QPair<QWidget*, int>> items, Qt::Alignment align = {}) {
    auto* w = new QWidget;
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    for (auto& [child, stretch] : items) {
        if (child) lay->addWidget(child, stretch, align);
        else lay->addStretch(stretch);
    }
    return w;
}

// A dashed rule across the width: dashes of 5 every 9, the last one cut at the edge.
class DashLine : public QWidget {
public:
    DashLine() {
        setFixedHeight(1);
        setObjectName(QStringLiteral("shiftDashLine"));
    }

protected:
    // For a width of 20 the dashes start at 0, 9 and 18, and the last is min(5, 20 - 18) = 2 wide.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor c = tk(this).line;
        for (int x = 0; x < width(); x += 9) p.fillRect(QRectF(x, 0, std::min(5, width() - x), 1), c);
    }
};

// The difference row of the narrow count: tone box, icon tile, the word and amount.
QWidget* diffRow(double d) {
    const shift_rules::DiffLook look = shift_rules::diffLook(d);
    const ToneColors c = tone(look.tone);
    auto* inner = new QWidget;
    auto* lay = new QHBoxLayout(inner);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::base);
    const QString icon = d < 0 ? QStringLiteral("remove") : d > 0 ? QStringLiteral("add") : QStringLiteral("check");
    auto* tile = new PaintedBox([](QPainter& p, const QRectF& r) {
        QPainterPath path;
        path.addRoundedRect(r, 10, 10);
        p.fillPath(path, tk().surface);
    });
    tile->setFixedSize(36, 36);
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(0, 0, 0, 0);
    auto* ic = new DsIcon(icon, 20);
    ic->setColor(c.strong);
    tl->addWidget(ic, 0, Qt::AlignCenter);
    // The ring wraps the tile, so the layout must receive the outermost widget, whichever that is.
    QWidget* tileShown = tile;
    if (d < 0) {
        auto* ring = new PingRing(tile, {.tone = QStringLiteral("bad"), .spread = 8, .radius = theme::radius::lg});
        ring->setObjectName(QStringLiteral("shiftDiffPing"));
        tileShown = ring;
    }
    lay->addWidget(tileShown, 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(theme::space::hair);
    QString main = tr_(look.wordKey.toLatin1().constData());
    // The sign comes from the look, so the amount is formatted without its own; otherwise a
    // shortage could show two. An exact count shows the word alone.
    if (d != 0) main += QStringLiteral(": ") + look.sign + i18n::fmt(std::fabs(d));
    QLabel* title = text(main, 15, 700, c.strong, true);
    title->setObjectName(QStringLiteral("shiftDiffText"));
    col->addWidget(title);
    // The request for a reason appears under the same condition as the note field, which
    // syncTyped() shows for a difference other than 0.
    if (d != 0)
        col->addWidget(text(stx("Sababini yozing — hisobotda ko'rinadi", "Укажите причину — видно в отчёте"), 12.5, 400, tk().text, true));
    lay->addLayout(col, 1);
    QWidget* b = box(inner, c.soft, 14, 12);
    b->setObjectName(QStringLiteral("shiftDiffRow"));
    b->setProperty("tone", look.tone);
    return b;
}

// The desk's result box: shield or check, "Farq · word", the signed amount.
QWidget* resultBox(double d) {
    const shift_rules::DiffLook look = shift_rules::diffLook(d);
    const ToneColors c = tone(look.tone);
    auto* ic = new DsIcon(d != 0 ? QStringLiteral("shield") : QStringLiteral("check_circle"), 22);
    ic->setColor(c.strong);
    QLabel* word = text(stx("Farq", "Разница") + QStringLiteral(" · ") + tr_(look.wordKey.toLatin1().constData()), 14, 600, c.strong, true);
    QLabel* amount = figure(d != 0 ? shift_rules::diffAmount(d) : QStringLiteral("0"), 22, 700, c.strong);
    amount->setObjectName(QStringLiteral("shiftResultAmount"));
    QWidget* b = box(hbox(10, {{ic, 0}, {word, 1}, {amount, 0}}, Qt::AlignVCenter), c.soft, 14, 12);
    b->setObjectName(QStringLiteral("shiftResult"));
    b->setProperty("tone", look.tone);
    return b;
}

// A quick amount: a stadium pill, highlighted when the count is exactly its amount.
class QuickChip : public DsTappable {
public:
    // Whether the chip is lit is fixed at construction, so syncTyped() makes new chips when the
    // count changes. The Fixed policy makes sizeHint() the actual size in the flow layout.
    QuickChip(QString label, bool on, DsTap tap) : label_(std::move(label)), on_(on) {
        setOnTap(std::move(tap));
        setPressScale(0.97);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    bool on() const { return on_; }
    // Text advance rounded up plus 32: an advance of 40.3 gives 41 + 32 = 73. The font must be the
    // one paintEvent() uses, heavier when lit, or the label may not fit its pill.
    QSize sizeHint() const override {
        const QFontMetricsF fm(DsType::font(14, on_ ? 700 : 600, true));
        return {int(std::ceil(fm.horizontalAdvance(label_))) + 32, 38};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        const AppTokens& t = tk(this);
        // Half a pixel inwards, so the 1-pixel outline falls on whole pixels and isn't cut at the
        // edge. At the height of 38 this leaves 37, and a radius of 18.5 makes the ends round.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, on_ ? t.accentSoft : t.surface2);
        p.setPen(QPen(on_ ? t.accent : t.line, 1));
        p.drawPath(path);
        p.setFont(DsType::font(14, on_ ? 700 : 600, true));
        p.setPen(on_ ? t.accentStrong : t.muted);
        p.drawText(r, Qt::AlignCenter, label_);
    }

private:
    QString label_;
    bool on_;
};

// The hero band: a diagonal blue gradient with an accent shadow.
class HeroBand : public QWidget {
public:
    HeroBand() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = tk(this);
        // The larger bottom inset makes room for the shadow. At a height of 150 the band covers 2
        // to 144 and its shadow, 4 lower, 6 to 148, so both stay inside the widget. The shadow is
        // filled first because the band lies over it.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -6);
        QPainterPath path;
        path.addRoundedRect(r, 24, 24);
        QPainterPath shadow;
        shadow.addRoundedRect(r.translated(0, 4), 24, 24);
        p.fillPath(shadow, theme::withOpacity(t.accent, 0.18));
        p.fillPath(path, theme::accentGradient(r.topLeft(), r.bottomRight(), t));
    }
};

} // namespace

// ---- the frame ------------------------------------------------------------------------------

ShiftScreen::Parts ShiftScreen::Parts::make() {
    // The base class takes the header action and the bottom bar as constructor options, and a base
    // is built before the members. The widgets are therefore made here first and carried in Parts,
    // so that the same pointers reach both SubPage and the members.
    Parts p;
    p.history = new DsIconButton(QStringLiteral("history"));
    p.history->setObjectName(QStringLiteral("shiftHistoryButton"));
    p.history->setTip(tr_("shiftHistory"));
    // The header shows its actions whenever it is built: the slot stays, the button comes and goes.
    p.historySlot = new QWidget;
    auto* lay = new QHBoxLayout(p.historySlot);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(p.history);
    p.closeBar = new DsButton(tr_("shiftClose"));
    p.closeBar->setObjectName(QStringLiteral("shiftCloseBar"));
    p.closeBar->setIcon(QStringLiteral("lock"));
    p.closeBar->setExpand(true);
    p.bottom = new DsBottomCta(p.closeBar);
    p.bottom->setObjectName(QStringLiteral("shiftBottom"));
    // Hidden until rebuild() finds an open shift in the narrow layout. The button has no tap yet;
    // syncCloseButtons() gives it one.
    p.bottom->hide();
    return p;
}

// Delegates so that one Parts value serves both the base options and the members.
ShiftScreen::ShiftScreen(bool load, QWidget* parent) : ShiftScreen(load, Parts::make(), parent) {}

ShiftScreen::ShiftScreen(bool load, Parts parts, QWidget* parent)
    : SubPage({.title = tr_("navShift"), .actions = {parts.historySlot}, .body = new QWidget, .bottomBar = parts.bottom}, parent),
      state_(new ShiftScreenState(load, this)), historyButton_(parts.history), bottom_(parts.bottom), closeBar_(parts.closeBar) {
    setObjectName(QStringLiteral("shiftScreen"));
    // Lets the page take keyboard focus by click or Tab, so F5 can reach keyPressEvent() when no
    // field has it.
    setFocusPolicy(Qt::StrongFocus);
    hostLay_ = new QVBoxLayout(body());
    hostLay_->setContentsMargins(0, 0, 0, 0);
    // The height of the wide block follows the body and not the page, so the body's own resizes
    // have to be watched.
    body()->installEventFilter(this);
    QPointer<ShiftScreen> self(this);
    historyButton_->setOnTap([self] {
        if (self) self->state_->_openHistory(self);
    });
    // Three signals for three amounts of work. Typing must not go through rebuild(), which would
    // replace the field under the user's hands, and a clock tick needs no more than new label
    // texts.
    connect(state_, &ShiftScreenState::changed, this, [this] { rebuild(); });
    connect(state_, &ShiftScreenState::typed, this, [this] { syncTyped(); });
    connect(state_, &ShiftScreenState::ticked, this, [this] { syncTick(); });
    // The connections are made after the state is constructed, so this first build reads whatever
    // the state already holds.
    rebuild();
}

// Runs while state_ is still whole: as a child object it is deleted later, by the QObject base.
ShiftScreen::~ShiftScreen() { state_->close(); }

// The layout follows the width of the top-level window, not that of the page inside it. For a page
// with no parent, window() is the page itself.
int ShiftScreen::bodyWidth() const { return window() ? window()->width() : width(); }

// 0 in the narrow layout, and also in the wide one when no shift is open, because block_ is set
// only beside an open shift.
int ShiftScreen::blockHeight() const { return block_ && wide_ ? block_->height() : 0; }

// F5 starts the same refresh as pulling the list down and goes no further; other keys are left to
// the base class.
void ShiftScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F5) {
        async::detach(state_->_refresh(), QStringLiteral("shift refresh"));
        return;
    }
    SubPage::keyPressEvent(e);
}

// Handles two cases of a body resize. If the window has crossed between narrow and wide, the
// content is rebuilt a moment later; if it stays wide, just the block's height is adjusted, which
// keeps the fields and the scroll position. The event is still passed on to the base.
bool ShiftScreen::eventFilter(QObject* o, QEvent* e) {
    if (o == body() && e->type() == QEvent::Resize) {
        if (shift_rules::wide(bodyWidth()) != wide_) {
            QPointer<ShiftScreen> self(this);
            // Replaced after the resize, outside the layout pass.
            QTimer::singleShot(0, this, [self] {
                if (self) self->rebuild();
            });
        } else if (block_ && wide_) {
            block_->setFixedHeight(shift_rules::blockHeight(body()->height()));
        }
    }
    return SubPage::eventFilter(o, e);
}

void ShiftScreen::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    // rebuild() stores the new choice in wide_, so further resizes on the same side of the
    // switching point don't build again.
    if (shift_rules::wide(bodyWidth()) != wide_) rebuild();
}

// Replaces the whole content from the state. The order matters: note the focus, drop the old tree,
// clear the pointers into it, build, show, and then sync, because the sync methods fill the hosts
// the builders have just left empty.
void ShiftScreen::rebuild() {
    // The field being typed in keeps the focus and the caret across the rebuild.
    QString focusName;
    int caret = -1;
    // Has to come before the old content is hidden, as hiding a widget takes its focus away. A
    // field outside the content isn't being replaced and is left alone.
    if (auto* f = qobject_cast<QLineEdit*>(QApplication::focusWidget()); f && content_ && content_->isAncestorOf(f)) {
        focusName = f->objectName();
        caret = f->cursorPosition();
    }
    wide_ = shift_rules::wide(bodyWidth());
    // Deletion waits for the event loop, so a handler of a widget in the old content can still
    // finish if it led here.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // Each branch below sets some of these and not others, and they point into the tree just
    // dropped. The sync methods skip the null ones, so a leftover pointer would have them write to
    // widgets of the old content.
    block_ = nullptr;
    diffHost_ = nullptr;
    chipsHost_ = nullptr;
    panelClose_ = nullptr;
    elapsed_ = elapsedCaption_ = heroTitle_ = nullptr;
    noteBox_ = nullptr;
    // Without this, syncTyped() would see an unchanged difference, return early and leave the new
    // hosts empty.
    diffKey_.clear();
    // An error replaces the content only when there is no shift to show; with a shift still held,
    // the shift stays on screen. Having no open shift counts as content too, so the history button
    // is offered there.
    const bool content = !state_->_loading && (state_->_shift || !state_->_error);
    historyButton_->setVisible(!wide_ && content);
    // The wide layout has its own close button in the panel, so the bar is for the narrow one, and
    // only while a shift is open.
    bottom_->setVisible(!wide_ && !state_->_loading && state_->_shift.has_value());
    if (state_->_loading) {
        content_ = new LoadingView(4);
    } else if (!state_->_shift && state_->_error) {
        // The tap is guarded because the view might outlive the state.
        QPointer<ShiftScreenState> st(state_);
        content_ = new ErrorView(state_->_error, [st] {
            if (st) st->retry();
        });
    } else {
        content_ = wide_ ? buildWide() : buildNarrow();
    }
    hostLay_->addWidget(content_);
    content_->show();
    syncTyped();
    syncCloseButtons();
    // The new field is found by object name. The counted, opening and note fields keep their names
    // in both layouts, so focus also survives a switch between narrow and wide.
    if (!focusName.isEmpty())
        if (auto* f = content_->findChild<QLineEdit*>(focusName)) {
            f->setFocus();
            // The new text may be shorter than the old: a caret at 6 in a text of 4 characters
            // goes to 4.
            if (caret >= 0) f->setCursorPosition(std::min(caret, int(f->text().size())));
        }
}

// Both layouts scroll through this, so pulling to refresh works in either. Only the narrow one
// asks for the width cap.
QWidget* ShiftScreen::scrollOf(QWidget* inner, bool constrained) {
    QScrollArea* s = verticalScroller(nullptr, constrained ? new Constrained(inner, kNarrowMax) : inner);
    s->setObjectName(QStringLiteral("shiftScroll"));
    QPointer<ShiftScreenState> st(state_);
    new PullToRefresh(s, [st] {
        if (st) async::detach(st->_refresh(), QStringLiteral("shift pull refresh"));
    });
    return s;
}

// ---- the typed count and the clock --------------------------------------------------------

void ShiftScreen::syncCloseButtons() {
    QPointer<ShiftScreenState> st(state_);
    const DsTap close = [st] {
        if (st) async::detach(st->_close(), QStringLiteral("shift close"));
    };
    for (DsButton* b : {closeBar_, panelClose_.data()}) {
        if (!b) continue;
        b->setOnTap(state_->hasCount() ? close : DsTap{});
        b->setLoading(state_->_busy);
    }
}

// Brings everything that depends on the typed count up to date without touching the field itself.
// The buttons come first, before the early returns, because they must follow the count and the
// busy state even when the difference is unchanged.
void ShiftScreen::syncTyped() {
    syncCloseButtons();
    if (!state_->_shift) return;
    const std::optional<double> d = state_->difference();
    // The difference in whole units, or a dash when there is none: 1500.2 and 1500.4 both give
    // 1500 and so share one key. The key is never empty, so the first call after rebuild() has
    // cleared diffKey_ gets past the comparison.
    const QString key = d ? QString::number(*d, 'f', 0) : QStringLiteral("-");
    if (key == diffKey_) return;
    diffKey_ = key;
    // The note is asked for only when the count is off. Hiding the box doesn't erase what was
    // typed in it.
    if (noteBox_) noteBox_->setVisible(d && *d != 0);
    if (diffHost_) {
        if (diffShown_) {
            diffShown_->hide();
            diffShown_->deleteLater();
        }
        // No count means no box at all, which differs from a difference of 0, shown as an exact
        // match.
        diffShown_ = d ? (wide_ ? resultBox(*d) : diffRow(*d)) : nullptr;
        if (diffShown_) {
            diffHost_->addWidget(diffShown_);
            diffShown_->show();
        }
    }
    // Set in the wide layout only; the narrow one has no quick amounts.
    if (chipsHost_) {
        // A chip's own tap can lead here through setCounted(), with that chip still running its
        // handler, so the old row is hidden now and deleted later.
        if (chipsShown_) {
            chipsShown_->hide();
            chipsShown_->deleteLater();
        }
        auto* flow = new QWidget;
        auto* fl = new FlowLayout(flow, 8, 8);
        const double count = double(format::amountValue(state_->countedText()));
        QPointer<ShiftScreen> self(this);
        int i = 0;
        for (const shift_rules::QuickChip& c : shift_rules::quickChips(state_->expected())) {
            const double amount = c.amount;
            // The comparison is with the rounded amount, so a chip for 125000.4 lights at a count
            // of 125000. hasCount() keeps an empty field from lighting a chip of 0, and negative
            // amounts don't light.
            auto* chip = new QuickChip(c.label, state_->hasCount() && count == std::round(amount) && amount >= 0, [self, amount] {
                if (self) self->setCounted(amount);
            });
            chip->setObjectName(QStringLiteral("shiftQuick%1").arg(i++));
            chip->setProperty("on", chip->on());
            fl->addWidget(chip);
        }
        chipsShown_ = flow;
        chipsHost_->addWidget(flow);
        // Added to a parent that may already be on screen, so it is shown explicitly.
        flow->show();
    }
}

// Writes the amount to the visible field and then to the state. The field is found by the name
// both layouts give it, and the state is set directly as well, so the count is stored even if no
// such field is present. The caret goes to the end, ready for more typing.
void ShiftScreen::setCounted(double amount) {
    const QString text = shift_rules::countedText(amount);
    if (content_)
        if (auto* f = content_->findChild<QLineEdit*>(QStringLiteral("shiftCountedEdit"))) {
            f->setText(text);
            f->setCursorPosition(int(text.size()));
        }
    state_->setCountedText(text);
}

// Updates whichever clock is present: the narrow card's figure and caption, or the wide hero's
// title. Three hours and five minutes read "3 soat 5 daqiqa" in the title. With no elapsed time
// the narrow pair is hidden, while the title falls back to saying that the shift is open.
void ShiftScreen::syncTick() {
    const std::optional<shift_rules::Elapsed> e = state_->_elapsed();
    if (elapsed_) elapsed_->setText(e ? e->text() : QString());
    if (elapsedCaption_) elapsedCaption_->setVisible(e.has_value());
    if (elapsed_) elapsed_->setVisible(e.has_value());
    if (heroTitle_)
        heroTitle_->setText(e ? QString::number(e->hours) + QLatin1Char(' ') + stx("soat", "ч") + QLatin1Char(' ') +
                                    QString::number(e->minutes) + QLatin1Char(' ') + stx("daqiqa", "мин")
                              : tr_("shiftIsOpen"));
}

// ---- the narrow layout --------------------------------------------------------------------

QWidget* ShiftScreen::buildNarrow() {
    auto* col = new QWidget;
    auto* lay = ds::column(col, 14, QMargins(16, 8, 16, 24));
    if (!state_->_shift) {
        lay->addWidget(_noneView());
    } else {
        const Shift& s = *state_->_shift;
        lay->addWidget(_statusCard(s));
        lay->addWidget(_breakdown(s));
        lay->addWidget(_countedBlock());
    }
    lay->addStretch(1);
    return scrollOf(col, true);
}

// The form that opens a shift, used by both layouts. The typed amount is kept in the state, so a
// rebuild can put it back into the new field.
QWidget* ShiftScreen::_noneView() {
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 10);
    lay->addWidget(toneTile(QStringLiteral("schedule"), QStringLiteral("warn"), 52, 28));
    lay->addWidget(text(tr_("shiftNone"), 20, 700, tk().text, true));
    lay->addWidget(text(tr_("shiftNoneHint"), 14, 400, tk().muted, true));
    lay->addSpacing(theme::space::xs);
    lay->addWidget(text(tr_("shiftOpenTitle"), 13, 700, tk().accentStrong));
    auto* field = new AmountField({.autofocus = true, .big = true});
    field->setObjectName(QStringLiteral("shiftOpeningField"));
    field->edit()->setObjectName(QStringLiteral("shiftOpeningEdit"));
    // Filled before the signal is connected, so restoring the text isn't reported back to the
    // state as typing. The other fields of this screen keep the same order.
    field->setText(state_->openingText());
    QPointer<ShiftScreenState> st(state_);
    connect(field, &FieldBase::changed, state_, [st](const QString& t) {
        if (st) st->setOpeningText(t);
    });
    // Submitting the field does the same as the button below.
    connect(field, &FieldBase::submitted, state_, [st](const QString&) {
        if (st) async::detach(st->_open(), QStringLiteral("shift open"));
    });
    lay->addWidget(field);
    lay->addWidget(text(tr_("shiftOpenHint"), 12.5, 400, tk().muted, true));
    auto* open = new DsButton(tr_("shiftOpen"), [st] {
        if (st) async::detach(st->_open(), QStringLiteral("shift open"));
    });
    open->setObjectName(QStringLiteral("shiftOpenButton"));
    open->setIcon(QStringLiteral("play_arrow"));
    open->setExpand(true);
    // Set once at build time; a later change of _busy reaches this button through a rebuild, since
    // syncCloseButtons() doesn't handle it.
    open->setLoading(state_->_busy);
    lay->addWidget(open);
    DsCard* c = card("shiftNoneView");
    c->setPadding(20);
    c->setChild(inner);
    QPointer<QLineEdit> edit(field->edit());
    // Deferred because the card isn't on screen yet: rebuild() adds and shows it after this method
    // returns. By then it may have been replaced or hidden, hence both checks.
    QTimer::singleShot(0, field, [edit] {
        if (edit && edit->isVisible()) edit->setFocus();
    });
    return c;
}

// Leaves elapsed_ and elapsedCaption_ behind for syncTick(), which sets their text and visibility
// on later ticks.
QWidget* ShiftScreen::_statusCard(const Shift& s) {
    auto* dot = new PaintedBox([](QPainter& p, const QRectF& r) {
        p.setBrush(tk().ok);
        p.setPen(Qt::NoPen);
        p.drawEllipse(r.center(), 5, 5);
    });
    dot->setFixedSize(12, 12);
    auto* ping = new PingRing(dot, {.tone = QStringLiteral("ok"), .spread = 8, .radius = theme::radius::sm});
    auto* mid = new QVBoxLayout;
    mid->setSpacing(theme::space::hair);
    mid->addWidget(text(tr_("shiftIsOpen"), 17, 700, tk().text));
    QString when = format::fmtWhen(s.openedAt());
    // The opener's name is optional; a missing and an empty one are treated alike, and no
    // separator is left dangling.
    if (const QString by = s.openedByName().value_or(QString()); !by.isEmpty()) when += QStringLiteral(" · ") + by;
    QLabel* whenLabel = text(when, 13, 400, tk().muted, true);
    whenLabel->setObjectName(QStringLiteral("shiftOpenedLine"));
    mid->addWidget(whenLabel);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    elapsed_ = figure(QString(), 26, 700, tk().text);
    elapsed_->setObjectName(QStringLiteral("shiftElapsed"));
    elapsed_->setAlignment(Qt::AlignRight);
    elapsedCaption_ = text(i18n::tx(QStringLiteral("soat"), QStringLiteral("час")), 12, 500, tk().muted);
    elapsedCaption_->setObjectName(QStringLiteral("shiftElapsedCaption"));
    elapsedCaption_->setAlignment(Qt::AlignRight);
    right->addWidget(elapsed_);
    right->addWidget(elapsedCaption_);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::base);
    row->addWidget(ping, 0, Qt::AlignVCenter);
    row->addLayout(mid, 1);
    row->addLayout(right);
    // Must come after the labels have been laid out in inner. syncTick() calls setVisible(true),
    // and on a label that has no parent yet this would open it as a window of its own.
    syncTick();
    DsCard* c = card("shiftStatusCard");
    c->setChild(inner);
    return c;
}

// Rows appear in the order shift_rules::breakdown() gives them. The total isn't added up here: it
// is the shift's own expectedCash().
QWidget* ShiftScreen::_breakdown(const Shift& s) {
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 10);
    const AppTokens& t = tk();
    for (const shift_rules::Line& l : shift_rules::breakdown(s)) {
        // Any colour name other than ok and muted falls back to the normal text colour.
        const QColor color = l.color == QLatin1String("ok") ? t.okStrong : l.color == QLatin1String("muted") ? t.muted : t.text;
        QLabel* amount = figure(l.amount, 15, 600, color);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QWidget* row = hbox(10, {{text(tr_(l.key.toLatin1().constData()), 14, 400, t.muted, true), 1}, {amount, 0}});
        // The line's key is used twice, to look up its caption and to name its row.
        row->setObjectName(QStringLiteral("shiftLine-") + l.key);
        row->setProperty("amount", l.amount);
        lay->addWidget(row);
    }
    lay->addWidget(new DashLine);
    QLabel* total = figure(i18n::group(s.expectedCash()), 24, 800, t.text);
    total->setObjectName(QStringLiteral("shiftExpectedTotal"));
    lay->addWidget(hbox(10, {{text(tr_("shiftExpected"), 15, 700, t.text, true), 1}, {total, 0}}, Qt::AlignVCenter));
    DsCard* c = card("shiftBreakdown");
    c->setChild(inner);
    return c;
}

// Shared by both layouts. It is built visible and remembered in noteBox_; syncTyped(), run at the
// end of rebuild(), then hides it unless the count is off.
QWidget* ShiftScreen::noteField() {
    auto* wrap = new QWidget;
    auto* lay = ds::column(wrap, 6);
    lay->addWidget(text(tr_("shiftNote"), 13, 600, tk().text));
    auto* note = new InputBox;
    note->setObjectName(QStringLiteral("shiftNoteField"));
    note->edit()->setObjectName(QStringLiteral("shiftNoteEdit"));
    note->edit()->setPlaceholderText(tr_("shiftNotePh"));
    note->edit()->setText(state_->noteText());
    QPointer<ShiftScreenState> st(state_);
    connect(note->edit(), &QLineEdit::textChanged, state_, [st](const QString& t) {
        if (st) st->setNoteText(t);
    });
    lay->addWidget(note);
    noteBox_ = wrap;
    return wrap;
}

// The diff widget starts as an empty holder: diffHost_ is its layout, and syncTyped() puts the
// difference row there once something has been counted.
QWidget* ShiftScreen::_countedBlock() {
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 10);
    auto* field = new AmountField({.label = tr_("shiftCounted"), .big = true});
    field->setObjectName(QStringLiteral("shiftCountedField"));
    field->edit()->setObjectName(QStringLiteral("shiftCountedEdit"));
    field->setText(state_->countedText());
    QPointer<ShiftScreenState> st(state_);
    connect(field, &FieldBase::changed, state_, [st](const QString& t) {
        if (st) st->setCountedText(t);
    });
    auto* breath = new Breath(field, {.radius = theme::radius::card, .period = 3200ms});
    breath->setObjectName(QStringLiteral("shiftCountedBreath"));
    lay->addWidget(breath);
    lay->addWidget(text(tr_("shiftCountedHint"), 12.5, 400, tk().muted, true));
    auto* diff = new QWidget;
    diffHost_ = ds::column(diff, 0);
    lay->addWidget(diff);
    lay->addWidget(noteField());
    DsCard* c = card("shiftCountedBlock");
    c->setChild(inner);
    return c;
}

// ---- the wide layout ----------------------------------------------------------------------

QWidget* ShiftScreen::buildWide() {
    auto* col = new QWidget;
    auto* lay = ds::column(col, 16, QMargins(28, 20, 28, 24));
    if (!state_->_shift) {
        auto* row = new QWidget;
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(theme::space::xl);
        rl->addWidget(_pcClosed(), 1, Qt::AlignTop);
        QWidget* none = _noneView();
        none->setFixedWidth(kSide);
        rl->addWidget(none, 0, Qt::AlignTop);
        lay->addWidget(row);
        lay->addStretch(1);
    } else {
        const Shift& s = *state_->_shift;
        lay->addWidget(_pcHero(s));
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("shiftBlock"));
        // The starting height; from here on eventFilter() keeps it in step with the body. The rule
        // is the same in both places, so a rebuild doesn't make the block jump.
        block->setFixedHeight(shift_rules::blockHeight(body()->height()));
        auto* bl = new QHBoxLayout(block);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(theme::space::xl);
        auto* left = new QWidget;
        auto* ll = ds::column(left, 16);
        // The breakdown takes the height that the recent closings below leave over.
        ll->addWidget(_pcBreakdown(s), 1);
        ll->addWidget(_pcClosed());
        bl->addWidget(left, 1);
        QWidget* panel = _pcClosePanel();
        panel->setFixedWidth(kSide);
        bl->addWidget(panel);
        // Set in this branch alone, which is how blockHeight() and eventFilter() know that there
        // is a block to size.
        block_ = block;
        lay->addWidget(block);
    }
    return scrollOf(col, false);
}

// Fills heroTitle_ for syncTick() and returns the sheen that wraps the band, not the band itself.
QWidget* ShiftScreen::_pcHero(const Shift& s) {
    auto* band = new HeroBand;
    band->setObjectName(QStringLiteral("shiftHero"));
    band->setFixedHeight(150);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(theme::space::x3l, theme::space::xxl, theme::space::x3l, theme::space::page);
    row->setSpacing(theme::space::xxl);
    const QColor white(Qt::white);
    auto* ring = new PaintedBox([](QPainter& p, const QRectF& r) {
        p.setPen(QPen(QColor(255, 255, 255, 110), 3));
        p.setBrush(QColor(255, 255, 255, 28));
        // The 3-pixel pen reaches 1.5 beyond the ellipse on each side, so an inset of 2 keeps it
        // whole.
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
    });
    ring->setFixedSize(72, 72);
    auto* rl = new QVBoxLayout(ring);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* clock = new DsIcon(QStringLiteral("schedule"), 34);
    clock->setColor(white);
    rl->addWidget(new Spin(clock, 12000ms), 0, Qt::AlignCenter);
    row->addWidget(ring, 0, Qt::AlignVCenter);
    auto* mid = new QVBoxLayout;
    mid->setSpacing(theme::space::xxs);
    QString status = tr_("shiftIsOpen");
    // The number is shown only for an id above 0; otherwise the status stands alone.
    if (s.id() > 0) status += QStringLiteral(" · #") + QString::number(s.id());
    auto* live = new PulseDot(tk().ok, 8);
    QLabel* statusLabel = text(status, 13, 600, QColor(255, 255, 255, 220));
    statusLabel->setObjectName(QStringLiteral("shiftHeroStatus"));
    mid->addWidget(hbox(8, {{live, 0}, {statusLabel, 1}}, Qt::AlignVCenter));
    heroTitle_ = text(QString(), 30, 800, white);
    heroTitle_->setObjectName(QStringLiteral("shiftHeroTitle"));
    mid->addWidget(heroTitle_);
    QString line;
    // The opener's part carries its own separator, so without a name the line simply begins with
    // the opening time.
    if (const QString by = s.openedByName().value_or(QString()); !by.isEmpty())
        line = stx("Ochdi", "Открыл") + QStringLiteral(": ") + by + QStringLiteral(" · ");
    line += format::fmtWhen(s.openedAt()) + QStringLiteral(" · ") + tr_("shiftOpening") + QLatin1Char(' ') + i18n::fmt(s.openingCash());
    auto* lineLabel = new DsElidedText(line, DsType::text(13, {.color = QColor(255, 255, 255, 210)}));
    lineLabel->setObjectName(QStringLiteral("shiftHeroLine"));
    mid->addWidget(lineLabel);
    row->addLayout(mid, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(theme::space::hair);
    QLabel* cap = text(tr_("shiftExpected"), 13, 600, QColor(255, 255, 255, 210));
    cap->setAlignment(Qt::AlignRight);
    right->addWidget(cap);
    QLabel* big = figure(i18n::group(s.expectedCash()), 40, 800, white);
    big->setObjectName(QStringLiteral("shiftHeroExpected"));
    big->setAlignment(Qt::AlignRight);
    // Built from the figure shown before, so that a new figure pops once.
    auto* pop = new PopOnChange(QVariant(shownExpected_.value_or(s.expectedCash())), big);
    pop->setValue(QVariant(s.expectedCash()));
    // Kept on the screen because the hero is remade by each rebuild. If 100 was shown before and
    // 150 is expected now, the wrapper starts at 100 and is then set to 150. On the first build
    // both values are the same, so there is no change to animate.
    shownExpected_ = s.expectedCash();
    right->addWidget(pop, 0, Qt::AlignRight);
    row->addLayout(right);
    // Fills the title now, so it isn't blank until the next tick.
    syncTick();
    return new Sheen(band, Sheen::Opts{.radius = theme::radius::x6l, .period = 7000ms, .bandWidth = 90, .alpha = 0.18});
}

// The wide counterpart of _breakdown(), with a signed badge and an optional note per row. The rows
// come ready from shift_rules::pcRows(), and the total is again the shift's expectedCash().
QWidget* ShiftScreen::_pcBreakdown(const Shift& s) {
    const AppTokens& t = tk();
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    auto* pillInner = hbox(6, {{new PulseDot(t.ok, 7), 0}, {text(i18n::tx(QStringLiteral("jonli hisob"), QStringLiteral("живой расчёт")), 12, 600, t.okStrong), 0}},
                           Qt::AlignVCenter);
    QWidget* pill = box(pillInner, t.okSoft, 12, 6);
    pill->setObjectName(QStringLiteral("shiftLivePill"));
    lay->addWidget(hbox(10, {{text(tr_("shiftExpected"), 16, 700, t.text), 1}, {pill, 0}}, Qt::AlignVCenter));
    lay->addSpacing(theme::space::sm);
    const QList<shift_rules::PcRow> rows = shift_rules::pcRows(s);
    for (int i = 0; i < rows.size(); ++i) {
        const shift_rules::PcRow& r = rows[i];
        const ToneColors c = tone(r.tone);
        auto* row = new PaintedBox([](QPainter& p, const QRectF& rr) { p.fillRect(QRectF(0, 0, rr.width(), 1), tk().line); });
        row->setObjectName(QStringLiteral("shiftPcRow"));
        row->setProperty("label", r.label);
        row->setFixedHeight(44);
        auto* rl = new QHBoxLayout(row);
        // The top margin of 1 leaves the painted line free.
        rl->setContentsMargins(0, 1, 0, 0);
        rl->setSpacing(theme::space::base);
        QLabel* sign = text(r.sign, 14, 800, c.strong);
        sign->setAlignment(Qt::AlignCenter);
        QWidget* badge = box(sign, c.soft, 7, 0);
        badge->setFixedSize(26, 26);
        rl->addWidget(badge, 0, Qt::AlignVCenter);
        rl->addWidget(text(r.label, 14, 500, t.text), 1);
        if (!r.note.isEmpty()) rl->addWidget(text(r.note, 12.5, 400, t.muted));
        // The comparison is with U+2212, the minus sign, and not with the keyboard hyphen. The
        // rows must use that same character, or outgoing amounts lose their warning colour.
        QLabel* amount = figure(shift_rules::pcAmount(r), 15, 700, r.sign == QStringLiteral("\u2212") ? t.badStrong : t.text);
        amount->setObjectName(QStringLiteral("shiftPcAmount"));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // One width for all rows, so the amounts form a straight column whatever the notes beside
        // them take.
        amount->setFixedWidth(130);
        rl->addWidget(amount);
        lay->addWidget(row);
    }
    // Takes up the spare height, which keeps the total at the bottom of the card when there are
    // few rows.
    lay->addStretch(1);
    QLabel* total = figure(i18n::group(s.expectedCash()), 28, 800, t.text);
    total->setObjectName(QStringLiteral("shiftPcTotal"));
    lay->addWidget(hbox(10, {{text(stx("Jami", "Итого"), 15, 700, t.muted), 1}, {total, 0}}, Qt::AlignBottom));
    DsCard* c = card("shiftPcBreakdown");
    c->setChild(inner);
    // Lets the card grow into the height the fixed block gives it.
    c->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return c;
}

// The wide counterpart of _countedBlock() together with the bottom bar. Two empty hosts are left
// for syncTyped(), one for the quick amounts and one for the result box.
QWidget* ShiftScreen::_pcClosePanel() {
    const AppTokens& t = tk();
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 12);
    lay->addWidget(text(tr_("shiftClose"), 20, 700, t.text, true));
    lay->addWidget(text(tr_("shiftCountedHint"), 13, 400, t.muted, true));
    auto* boxInner = new QWidget;
    auto* bl = ds::column(boxInner, 4);
    bl->addWidget(text(tr_("shiftCounted"), 12.5, 600, t.muted));
    auto* field = new AmountField({.big = true});
    field->box()->setBare(true);
    field->setObjectName(QStringLiteral("shiftCountedField"));
    // The same name as in the narrow layout: setCounted() and the focus handling in rebuild() look
    // the field up by it.
    field->edit()->setObjectName(QStringLiteral("shiftCountedEdit"));
    field->setText(state_->countedText());
    QPointer<ShiftScreenState> st(state_);
    connect(field, &FieldBase::changed, state_, [st](const QString& tx) {
        if (st) st->setCountedText(tx);
    });
    bl->addWidget(field);
    QWidget* counting = box(boxInner, t.surface, 16, 12, t.accent);
    counting->setObjectName(QStringLiteral("shiftCountingBox"));
    lay->addWidget(counting);
    auto* chips = new QWidget;
    chipsHost_ = ds::column(chips, 0);
    lay->addWidget(chips);
    auto* diff = new QWidget;
    diffHost_ = ds::column(diff, 0);
    lay->addWidget(diff);
    lay->addWidget(noteField());
    lay->addStretch(1);
    // Made without a tap. syncCloseButtons() reaches it through panelClose_ and supplies the tap
    // and the loading state.
    auto* close = new DsButton(tr_("shiftClose"));
    close->setObjectName(QStringLiteral("shiftClosePanelButton"));
    close->setIcon(QStringLiteral("lock"));
    close->setExpand(true);
    panelClose_ = close;
    lay->addWidget(close);
    DsCard* c = card("shiftClosePanel", true);
    c->setChild(inner);
    return c;
}

// The recent closings, up to four. The wide layout shows them both beside an open shift and beside
// the opening form.
QWidget* ShiftScreen::_pcClosed() {
    const AppTokens& t = tk();
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 12);
    const QList<Shift>& history = state_->_history;
    const int n = int(std::min<qsizetype>(4, history.size()));
    // Stays null when there is no history; hbox() then puts a stretch in its place.
    QWidget* link = nullptr;
    if (n > 0) {
        // The label states the number of tiles shown, not the length of the history: ten shifts
        // still give 4, and two give 2.
        auto* l = new DsButton(i18n::tx(QStringLiteral("Oxirgi ") + QString::number(n) + QStringLiteral(" ta"),
                                        QStringLiteral("Последние ") + QString::number(n)),
                               {}, DsButtonKind::ghost);
        l->setButtonHeight(32);
        l->setObjectName(QStringLiteral("shiftHistoryLink"));
        QPointer<ShiftScreen> self(this);
        l->setOnTap([self] {
            if (self) self->state_->_openHistory(self);
        });
        link = l;
    }
    lay->addWidget(hbox(10, {{text(tr_("shiftHistory"), 16, 700, t.text), 1}, {link, 0}}, Qt::AlignVCenter));
    if (n == 0) {
        QLabel* empty = text(tr_("shiftEmpty"), 13.5, 400, t.muted, true);
        empty->setObjectName(QStringLiteral("shiftClosedEmpty"));
        lay->addWidget(empty);
    } else {
        auto* tiles = new QWidget;
        auto* tl = new QHBoxLayout(tiles);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(theme::space::md);
        // Four equal places are laid out however many shifts there are. With two, a pair of blank
        // widgets fills the rest, so a tile stays a quarter of the row instead of stretching to
        // half.
        for (int i = 0; i < 4; ++i) {
            if (i < n) {
                tl->addWidget(_pcClosedTile(history[i]), 1);
            } else {
                auto* slot = new QWidget;
                slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                tl->addWidget(slot, 1);
            }
        }
        lay->addWidget(tiles);
    }
    DsCard* c = card("shiftPcClosed");
    c->setChild(inner);
    return c;
}

// As in the history rows, a shift without a recorded difference is shown as an exact count.
QWidget* ShiftScreen::_pcClosedTile(const Shift& s) {
    const AppTokens& t = tk();
    const double d = s.difference().value_or(0);
    const shift_rules::DiffLook look = shift_rules::diffLook(d);
    const ToneColors c = tone(look.tone);
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 6);
    auto* by = new DsElidedText(s.closedByName().value_or(QString()), DsType::text(11.5, {.color = t.muted}));
    by->setObjectName(QStringLiteral("shiftTileBy"));
    QLabel* day = text(shift_rules::tileDay(s), 11.5, 600, t.muted);
    day->setObjectName(QStringLiteral("shiftTileDay"));
    lay->addWidget(hbox(6, {{day, 0}, {by, 1}}, Qt::AlignVCenter));
    auto* amount = new DsElidedText(shift_rules::tileAmount(s), DsType::text(18, {.color = t.text, .weight = 700}).withTabularFigures());
    amount->setSmallestSize(12);
    amount->setObjectName(QStringLiteral("shiftTileAmount"));
    lay->addWidget(amount);
    // The colour is captured by value, because the painter runs long after the local c is gone.
    auto* dot = new PaintedBox([fg = c.fg](QPainter& p, const QRectF& r) {
        p.setBrush(fg);
        p.setPen(Qt::NoPen);
        p.drawEllipse(r.center(), 3, 3);
    });
    dot->setFixedSize(8, 8);
    auto* word = new DsElidedText(tr_(look.wordKey.toLatin1().constData()), DsType::text(11.5, {.color = c.strong, .weight = 600}));
    word->setMaxLines(2);
    QWidget* pill = box(hbox(6, {{dot, 0}, {word, 1}}, Qt::AlignVCenter), c.soft, 10, 6);
    pill->setObjectName(QStringLiteral("shiftTilePill"));
    pill->setProperty("tone", look.tone);
    lay->addWidget(pill);
    QWidget* tile = box(inner, t.surface2, 14, 12);
    tile->setObjectName(QStringLiteral("shiftClosedTile"));
    // Matches the blank slots: with the width hint ignored, a long name or amount can't make one
    // tile wider than the others.
    tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return tile;
}
