/*
 * Lets a cashier open or close a shift: three cards show the shift's figures, the typed amount and
 * a keypad. PosShiftState holds the mode, amount, note, chips and figures; keys, chips, tabs and
 * the note field call into it, and its change signal leads back to refresh(), which copies the
 * state into the widgets. The entry card's labels and note field are built once and updated in
 * place, while the info body and the foot are rebuilt only when a text key of their content
 * changes. The cards must exist before the first refresh(), which uses their widgets unchecked.
 */
#include "screens/pos/pos_shift.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/frames.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

using namespace std::chrono_literals;
using namespace pos_ui;

namespace {

// Both literals go through fromUtf8 because the Russian one is not ASCII; the Uzbek text is the
// first argument and the Russian the second.
QString stx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// fillPath uses neither the painter's pen nor its brush, so callers need not reset them. No render
// hint is set here, so smooth corners depend on the painter passed in.
void fill(QPainter& p, const QRectF& r, qreal radius, const QColor& c) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

// A tone other than these three, the empty string included, gets the plain text colour.
QColor toneInk(const AppTokens& t, const QString& tone) {
    if (tone == QLatin1String("ok")) return t.okStrong;
    if (tone == QLatin1String("bad")) return t.badStrong;
    if (tone == QLatin1String("warn")) return t.warnStrong;
    return t.text;
}

// A card of the desk; its shadow lies in the room kept inside the widget.
class DeskCard : public QWidget {
public:
    // The card is painted smaller than the widget, so the strip around it has to let the parent
    // show through.
    DeskCard() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same cardShadowRoom() is added to the content margins in the three card builders.
        // The two must stay equal, or the content shifts against the painted card.
        posCard(tk(this)).paint(p, QRectF(rect()).marginsRemoved(QMarginsF(theme::cardShadowRoom())));
    }
};

// The typed amount in large figures, shrinking until it fits its width.
class AmountLabel : public QWidget {
public:
    // Without a colour the theme's text colour is looked up at each paint; a colour passed in
    // stays fixed for the label's life.
    explicit AmountLabel(int size = 56, int smallest = 26, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr)
        : QWidget(parent), kSize(size), kSmallest(smallest), color_(color) {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setText(const QString& t) {
        // refresh() calls this on every change of the state, so an equal text returns before it
        // costs a new layout.
        if (t == text_) return;
        text_ = t;
        setAccessibleName(t);
        // The size hint depends on the text, so the layout has to ask again; in the entry card
        // this also moves the caret that stands after the digits.
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        // The width is measured at the full size, not the shrunk one, so the label asks for room
        // to grow back. The height depends on the size alone: 56 gives 67.2, rounded up to 68, so
        // the rows below stay put while digits are typed.
        const QFontMetricsF fm(DsType::font(kSize, 700, true));
        return {int(std::ceil(fm.horizontalAdvance(text_))) + 2, int(std::ceil(kSize * 1.2))};
    }
    // The small minimum width lets the layout squeeze the label below its text, which is when
    // shownSize() starts to shrink the figures.
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }
    // The size the text is drawn at in the current width.
    int shownSize() const {
        // Tries sizes in steps of 2 and takes the first that fits. With the defaults it measures
        // 56, 54 and so on down to 28, then returns 26 unmeasured, so the text may still be too
        // wide at that size.
        for (int s = kSize; s > kSmallest; s -= 2)
            if (QFontMetricsF(DsType::font(s, 700, true)).horizontalAdvance(text_) <= width()) return s;
        return kSmallest;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont f = DsType::font(shownSize(), 700, true);
        p.setFont(f);
        p.setPen(color_.value_or(tk(this).text));
        const QFontMetricsF fm(f);
        // The ellipsis appears only when even the smallest size is too wide; otherwise elidedText
        // returns the text unchanged.
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text_, Qt::ElideRight, width()));
    }

private:
    const int kSize, kSmallest;
    std::optional<QColor> color_;
    QString text_;
};

// One labelled figure: the label on the left, the value right-aligned.
QWidget* figureRow(const QString& name, const QString& label, const QString& value, const QColor& ink, int size) {
    const AppTokens& t = tk();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("posShiftRow-") + name);
    auto* lay = pos_ui::posRow(row, QMargins(0, 6, 0, 6), 12);
    auto* l = new PosLabel(label, posText(t.muted, size, {.weight = 600}), 2, Qt::AlignLeft | Qt::AlignVCenter);
    lay->addWidget(l, 1, Qt::AlignVCenter);
    auto* v = new PosLabel(value, posText(ink, size + 1, {.weight = 700}), 1, Qt::AlignRight | Qt::AlignVCenter);
    v->setObjectName(QStringLiteral("posShiftValue-") + name);
    // The value keeps its full width, so in a narrow card it is the label that wraps or is cut,
    // not the figure.
    v->setMinimumWidth(v->sizeHint().width());
    lay->addWidget(v, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// ---- the difference box ---------------------------------------------------------------------

PosShiftDiffBox::PosShiftDiffBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("posShiftDiff"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The animation writes its progress into mix_ and repaints; colorsNow() turns that into
    // colours, so no colour is stored per step.
    fade_ = new decor::OneShot(std::chrono::milliseconds(kFadeMs), [this](double v) {
        mix_ = v;
        update();
    }, this);
}

PosShiftDiffBox::Colors PosShiftDiffBox::target() const {
    // Looked up again at each call, so the box follows the current theme rather than colours saved
    // when the tone was set.
    const ToneColors c = tk(this).tone(tone_);
    return {c.soft, c.strong};
}

namespace {
QColor mixed(const QColor& a, const QColor& b, double f) {
    // Moves each channel, alpha too, in a straight line: f of 0 gives a and 1 gives b. A red of
    // 0.2 going to 0.6 is 0.3 at f of 0.25.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f), float(a.greenF() + (b.greenF() - a.greenF()) * f),
                            float(a.blueF() + (b.blueF() - a.blueF()) * f),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}
} // namespace

PosShiftDiffBox::Colors PosShiftDiffBox::colorsNow() const {
    const Colors to = target();
    // A finished fade, or one with no valid colour to start from, shows the target directly.
    if (mix_ >= 1 || !from_.soft.isValid()) return to;
    return {mixed(from_.soft, to.soft, mix_), mixed(from_.strong, to.strong, mix_)};
}

void PosShiftDiffBox::setDifference(const PosShiftState::Difference& d) {
    heading_ = d.heading();
    amount_ = d.amount;
    symbol_ = d.symbol;
    if (d.tone != tone_) {
        const bool first = tone_.isEmpty();
        // Must come before tone_ changes, because colorsNow() depends on it. If a fade is still
        // running, the new one starts from the mixed colours on screen, so the box does not jump.
        from_ = colorsNow();
        tone_ = d.tone;
        // The first tone, reduced motion and a hidden box go straight to the end colours. Only the
        // colours fade; the heading, amount and symbol change at once.
        if (first || anim::reduceMotion(this) || !isVisible()) fade_->set(1);
        else fade_->start();
    }
    update();
}

// The vertical policy is Fixed, so 80 is the height the layout gives. The painting counts on it:
// the heading takes 8 to 42 and the amount 44 to 72.
QSize PosShiftDiffBox::sizeHint() const { return {280, 80}; }

void PosShiftDiffBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTokens& t = tk(this);
    const Colors c = colorsNow();
    const QRectF box = QRectF(rect());
    fill(p, box, 18, c.soft);
    const qreal d = 40;
    // The disc spans 16 to 56 from the left, so the text starts at 70. In a box 280 wide that
    // leaves 280 - 16 - 70 = 194 for the text.
    const QRectF disc(box.left() + 16, box.center().y() - d / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(c.strong);
    p.drawEllipse(disc);
    p.setPen(QColor(Qt::white));
    p.setFont(DsType::font(22, 800));
    p.drawText(disc, Qt::AlignCenter, symbol_);
    const qreal textL = disc.right() + 14;
    // A box narrower than 86 would give a negative width, so it is held at zero.
    const qreal textW = std::max<qreal>(0, box.right() - 16 - textL);
    // A narrow box gives the heading a smaller step and a second line before it cuts it.
    const text_fit::Fit head = text_fit::fit(heading_, textW, 14, 700, 11, 2);
    p.setPen(t.text);
    text_fit::draw(p, QRectF(textL, box.top() + 8, textW, 34), head, Qt::AlignLeft | Qt::AlignBottom);
    const text_fit::Fit f = text_fit::fit(amount_, textW, 22, 800, 15, 1);
    p.setPen(c.strong);
    text_fit::draw(p, QRectF(textL, box.top() + 44, textW, 28), f, Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- the reason field -----------------------------------------------------------------------

PosShiftNote::PosShiftNote(QWidget* parent) : QLineEdit(parent) {
    // The whole box's height, so that a hint of two lines has room.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PosShiftNote::setHint(const QString& hint) {
    // Not the field's own placeholder, which would be cut with an ellipsis.
    hint_ = hint;
    // The hint is painted by hand and is no placeholder, so assistive tools learn of it only
    // through this description.
    setAccessibleDescription(hint);
    update();
}

QRectF PosShiftNote::hintBox() const {
    // Where the field draws its text (its fixed inner margin of 2 px each side).
    const QMargins m = textMargins();
    return QRectF(contentsRect()).adjusted(m.left() + 2, m.top(), -m.right() - 2, -m.bottom());
}

text_fit::Fit PosShiftNote::hintFit() const {
    // Fitted again at each paint, so the size and the line breaks follow the field's current
    // width.
    return text_fit::fit(hint_, hintBox().width(), kHintSize, 500, kHintSmallest, 2);
}

void PosShiftNote::paintEvent(QPaintEvent* e) {
    // The base class paints first and its painter has ended by the time the second one opens; a
    // widget can have only one active painter at a time.
    QLineEdit::paintEvent(e);
    if (!text().isEmpty() || hint_.isEmpty()) return;
    QPainter p(this);
    p.setPen(tk(this).muted);
    text_fit::draw(p, hintBox(), hintFit(), Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- the screen -----------------------------------------------------------------------------

PosShift::PosShift(PosController* controller, const QString& seller, QWidget* parent)
    : QWidget(parent), state_(new PosShiftState(controller, this)), seller_(seller) {
    setObjectName(QStringLiteral("posScreen-shift"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::md, theme::space::md, theme::space::md, theme::space::md);
    row->setSpacing(theme::space::xxs);
    // The first two cards share the free width equally; the keypad card has stretch 0 and a fixed
    // width of its own.
    row->addWidget(infoCard(), 1);
    row->addWidget(entryCard(), 1);
    row->addWidget(keypadCard(), 0);
    // Connected before start(), so that changes it announces reach refresh(). The call to
    // refresh() at the end fills the cards even if none was announced.
    connect(state_, &PosShiftState::changed, this, [this] { refresh(); });
    connect(state_, &PosShiftState::noteReplaced, this, [this](const QString& text) {
        // setText does not emit textEdited, so the replaced text is not sent back to the state.
        // Skipping an equal text leaves the cursor where it is.
        if (note_->text() != text) note_->setText(text);
    });
    // A new shift or figures from a reload show, whatever the mode does.
    if (controller) connect(controller, &PosController::changed, this, [this] { refresh(); });
    state_->start();
    refresh();
}

// state_ is a child, so it is still alive here and is deleted only after this body. Once it is
// closed, refresh() returns at its first line.
PosShift::~PosShift() { state_->close(); }

// The cast holds because entryCard() alone sets amount_, and it sets an AmountLabel.
QString PosShift::amountText() const { return static_cast<AmountLabel*>(amount_)->text(); }

QWidget* PosShift::infoCard() {
    auto* box = new DeskCard;
    box->setObjectName(QStringLiteral("posShiftInfo"));
    infoCard_ = box;
    box->setMinimumWidth(200);
    // Only the frame and its layout are made here; rebuildInfo() puts the body in and swaps it
    // later.
    infoLay_ = new QVBoxLayout(box);
    infoLay_->setContentsMargins(theme::cardShadowRoom() + QMargins(18, 18, 18, 18));
    infoLay_->setSpacing(0);
    return box;
}

QWidget* PosShift::entryCard() {
    const AppTokens& t = tk();
    auto* box = new DeskCard;
    box->setObjectName(QStringLiteral("posShiftEntry"));
    entryCard_ = box;
    box->setMinimumWidth(200);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(theme::cardShadowRoom() + QMargins(18, 18, 18, theme::space::lg));
    col->setSpacing(0);

    entryLabel_ = new PosLabel(QString(), posText(t.muted, 16, {.weight = 700}));
    entryLabel_->setObjectName(QStringLiteral("posShiftEntryLabel"));
    col->addWidget(entryLabel_);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(0);
    amount_ = new AmountLabel;
    amount_->setObjectName(QStringLiteral("posShiftAmount"));
    valueRow->addWidget(amount_, 0, Qt::AlignVCenter);
    valueRow->addWidget(new PosCaret(kCaretHeight), 0, Qt::AlignVCenter);
    // Takes the spare width, so the amount keeps to its hint and the caret stands right after the
    // last digit.
    valueRow->addStretch(1);
    col->addLayout(valueRow);
    caption_ = new PosLabel(QString(), posText(t.muted, 14), 2, Qt::AlignLeft | Qt::AlignTop);
    caption_->setObjectName(QStringLiteral("posShiftCaption"));
    col->addWidget(caption_);
    col->addSpacing(theme::space::md);

    // Holds the difference box and the reason field together, so that refresh() shows or hides
    // them with one call when the mode changes.
    closeOnly_ = new QWidget;
    auto* cc = new QVBoxLayout(closeOnly_);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(0);
    diff_ = new PosShiftDiffBox;
    cc->addWidget(diff_);
    cc->addSpacing(theme::space::md);
    cc->addWidget(new PosLabel(stx("Farq sababi", "Причина разницы"), posText(t.muted, 14, {.weight = 700})));
    cc->addSpacing(theme::space::xs);
    // The reason's one-line field on the desk's surface.
    auto* fbox = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        fill(p, r, 14, tt.surface2);
        p.setPen(QPen(tt.line, 1));
        p.setBrush(Qt::NoBrush);
        // Moved in by half a pixel, so the one-pixel line falls on whole pixels and is not cut at
        // the widget's edge.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    });
    fbox->setFixedHeight(48);
    note_ = new PosShiftNote;
    note_->setObjectName(QStringLiteral("posShiftNote"));
    note_->setFrame(false);
    // No padding of the application's field style: the box is the field.
    note_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; margin: 0px; }"));
    note_->setFont(DsType::font(16, 500));
    note_->setTextMargins(0, 0, 0, 0);
    note_->setHint(stx("masalan: 5 000 non oldim, chekini yo'qotdim", "например: купил хлеб на 5 000, потерял чек"));
    QPalette pal = note_->palette();
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::Base, Qt::transparent);
    note_->setPalette(pal);
    // textEdited fires for the user's typing only, not for setText, so a note written by refresh()
    // does not come back here as an edit.
    connect(note_, &QLineEdit::textEdited, this, [this](const QString& s) { state_->setNote(s); });
    pos_ui::posRow(fbox, QMargins(14, 0, 14, 0))->addWidget(note_);
    cc->addWidget(fbox);
    col->addWidget(closeOnly_);
    col->addStretch(1);
    col->addSpacing(theme::space::md);

    // Left empty here; rebuildFoot() fills it. The foot stays apart from the note field, so
    // replacing the chips and button does not disturb typing.
    footLay_ = new QVBoxLayout;
    footLay_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(footLay_);
    return box;
}

QWidget* PosShift::keypadCard() {
    auto* box = new DeskCard;
    box->setObjectName(QStringLiteral("posShiftKeypadCard"));
    const QMargins room = theme::cardShadowRoom();
    // kKeypadCardWidth is the width of the visible card; the room for the shadow is added on both
    // sides.
    box->setFixedWidth(kKeypadCardWidth + room.left() + room.right());
    keypadCard_ = box;
    keypadLay_ = new QVBoxLayout(box);
    keypadLay_->setContentsMargins(room + QMargins(theme::space::lg, 18, theme::space::lg, theme::space::lg));
    keypadLay_->setSpacing(theme::space::sm);
    keypadHeading_ = new PosLabel(QString(), posText(tk().text, 17, {.weight = 700}), 2, Qt::AlignLeft | Qt::AlignTop);
    keypadHeading_->setObjectName(QStringLiteral("posShiftKeypadHeading"));
    keypadLay_->addWidget(keypadHeading_);
    // Pushes the keypad to the foot of the card. rebuildKeypad() appends after this stretch, so a
    // replacement lands in the same place.
    keypadLay_->addStretch(1);
    rebuildKeypad();
    return box;
}

void PosShift::rebuildKeypad() {
    if (keypad_) {
        keypad_->hide();
        keypadLay_->removeWidget(keypad_);
        keypad_->deleteLater();
    }
    QPointer<PosShift> self(this);
    // The key height is handed over at construction, so a new height means a new keypad. The
    // pointer is checked at each key, in case this screen is already gone.
    keypad_ = new PosKeypad([self](const QString& k) { if (self) self->state_->key(k); }, keyHeight_, QStringLiteral("00"));
    keypad_->setObjectName(QStringLiteral("posShiftKeypad"));
    keypadLay_->addWidget(keypad_);
}

void PosShift::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Four rows of keys under the heading; a short window gets shorter keys
    // rather than a keypad cut at its foot.
    const QMargins room = theme::cardShadowRoom();
    const int free = height() - 20 - room.top() - room.bottom() - 32 - 56 - 3 * 10 - room.top() - room.bottom();
    // A quarter of the free height per row, held between 64 and kKeyHeight. A free height of 200
    // gives 50, which is raised to 64; 280 gives 70, kept if kKeyHeight allows it. The upper bound
    // must not fall below 64, or std::clamp is undefined.
    const int next = std::clamp(free / 4, 64, kKeyHeight);
    // Resizing by dragging sends many events, so the keypad is replaced only when the height of
    // its keys really changes.
    if (next != keyHeight_) {
        keyHeight_ = next;
        rebuildKeypad();
        // A child added after its parent was shown starts hidden, so it is shown explicitly.
        keypad_->show();
    }
    // A narrow desk: a narrower keypad, so that the two cards keep readable rows.
    const bool compact = width() < kCompactBelow;
    if (compact != compact_) {
        compact_ = compact;
        keypadCard_->setFixedWidth((compact ? kCompactKeypadWidth : kKeypadCardWidth) + room.left() + room.right());
        const int pad = compact ? 12 : 18;
        infoCard_->layout()->setContentsMargins(room + QMargins(pad, 18, pad, 18));
        entryCard_->layout()->setContentsMargins(room + QMargins(pad, 18, pad, theme::space::lg));
        // compact_ is part of infoKey(), so this rebuilds the info body with its smaller figures.
        refresh();
    }
}

QString PosShift::infoKey() const {
    const std::optional<Shift> s = state_->shift();
    const std::optional<Shift>& last = state_->lastShift();
    // A fingerprint of what the info body is built from; a missing shift or count is written as
    // "-". The language belongs to it because the texts are fixed when the body is built. Whatever
    // new state the body comes to show must be added here, or it stays stale on screen.
    return QString::number(state_->closeMode()) + QString::number(state_->isOpen()) +
           QString::number(state_->tabReacts(false)) + (s ? s->toString() : QStringLiteral("-")) + QLatin1Char('|') +
           (last && last->countedCash() ? QString::number(*last->countedCash(), 'f', 3) : QStringLiteral("-")) +
           I18n::lang() + QString::number(compact_);
}

void PosShift::rebuildInfo() {
    const QString key = infoKey();
    // The typed amount is not itself in the key, so refresh() can run on every keystroke without
    // replacing the tabs and figures.
    if (infoBody_ && key == infoShown_) return;
    infoShown_ = key;
    if (infoBody_) {
        // Out of the tree at once, deleted later: the tap that got us here may be inside it.
        infoBody_->hide();
        infoLay_->removeWidget(infoBody_);
        infoBody_->setParent(nullptr);
        infoBody_->deleteLater();
    }
    infoBody_ = new QWidget;
    auto* col = new QVBoxLayout(infoBody_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(tabs());
    col->addSpacing(18);
    // The close mode without a shift shows the prompt too, as there are no figures to list.
    const bool prompt = !state_->closeMode() || !state_->shift();
    col->addWidget(prompt ? openPrompt() : openShift(), 1);
    infoLay_->addWidget(infoBody_);
    infoBody_->show();
}

QWidget* PosShift::tabs() {
    const AppTokens& t = tk();
    auto* bar = new PaintedBox([this](QPainter& p, const QRectF& r) { fill(p, r, 16, tk(this).surface2); });
    bar->setObjectName(QStringLiteral("posShiftTabs"));
    bar->setFixedHeight(56);
    auto* row = pos_ui::posRow(bar, QMargins(4, 4, 4, 4), 4);
    QPointer<PosShift> self(this);
    // False is the opening tab and true the closing one, the same meaning as closeMode(), so the
    // comparison below finds the raised tab.
    for (const bool closeTab : {false, true}) {
        const bool raised = state_->closeMode() == closeTab;
        auto* face = new PaintedBox([this, raised](QPainter& p, const QRectF& r) {
            // The tab that is not raised paints nothing, so the bar's own colour shows through.
            if (!raised) return;
            const AppTokens& tt = tk(this);
            p.setRenderHint(QPainter::Antialiasing);
            fill(p, r, 12, tt.surface);
        });
        face->setMinimumWidth(40);
        const QString label = closeTab ? stx("Smenani yopish", "Закрыть смену") : stx("Smenani ochish", "Открыть смену");
        const QColor ink = raised ? t.text : t.muted;
        // A narrow card gives the label a smaller step and a second line before it cuts it.
        auto* text = new PaintedBox([label, ink](QPainter& p, const QRectF& r) {
            const text_fit::Fit f = text_fit::fit(label, r.width(), 15, 700, 12, 2);
            p.setPen(ink);
            text_fit::draw(p, r, f, Qt::AlignCenter);
        });
        pos_ui::posRow(face, QMargins(6, 0, 6, 0))->addWidget(text);
        DsTap onTap;
        // A tab that does not react keeps an empty callback but is still built, so both halves of
        // the bar stay in place.
        if (state_->tabReacts(closeTab)) onTap = [self, closeTab] { if (self) self->state_->tapTab(closeTab); };
        auto* tap = new PosTap(face, onTap, 0.94);
        tap->setObjectName(closeTab ? QStringLiteral("posShiftTab-close") : QStringLiteral("posShiftTab-open"));
        tap->setProperty("raised", raised);
        tap->setToolTip(label);
        row->addWidget(tap, 1);
    }
    return bar;
}

QWidget* PosShift::openPrompt() {
    const AppTokens& t = tk();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("posShiftPrompt"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new PosLabel(stx("Kassada hozir qancha pul bor?", "Сколько денег в кассе?"),
                               posText(t.text, 22, {.weight = 800}), 3, Qt::AlignLeft | Qt::AlignTop);
    col->addWidget(title);
    col->addSpacing(theme::space::sm);
    col->addWidget(new PosLabel(stx("Smena boshida kassadagi pulni yozing. Kun oxirida shu raqamdan hisoblab beramiz.",
                                    "Введите сумму в кассе на начало смены. Вечером посчитаем от неё."),
                                posText(t.muted, 15), 5, Qt::AlignLeft | Qt::AlignTop));
    col->addSpacing(theme::space::xl);
    const std::optional<Shift>& last = state_->lastShift();
    // With no earlier shift, or one closed without a count, the row is left out rather than shown
    // as zero.
    if (last && last->countedCash())
        col->addWidget(figureRow(QStringLiteral("last"), stx("Kecha yopilganda qoldi", "Осталось при закрытии"),
                                 i18n::group(double(PosShiftState::roundAway(*last->countedCash()))), t.text, 15));
    QWidget* seller = figureRow(QStringLiteral("seller"), stx("Sotuvchi", "Продавец"), seller_, t.text, 15);
    col->addWidget(seller);
    col->addStretch(1);
    return w;
}

QWidget* PosShift::openShift() {
    const AppTokens& t = tk();
    // rebuildInfo() calls this only when there is a shift; the empty one merely avoids reading an
    // unset optional.
    const Shift s = state_->shift().value_or(Shift());
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("posShiftOpen"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* lineRow = new QHBoxLayout;
    lineRow->setSpacing(theme::space::md);
    lineRow->addWidget(new PosLiveDot(10), 0, Qt::AlignVCenter);
    const QString who = s.openedByName().value_or(QString()).trimmed();
    QString line = stx("Smena ochiq", "Смена открыта") + QStringLiteral(" · ") + stx("Ochdi", "Открыл") +
                   QStringLiteral(": ") + (who.isEmpty() ? seller_ : who);
    // The time is added only when it formats to something, so the line does not end in a bare
    // separator.
    if (const QString when = format::fmtWhen(s.openedAt()); !when.isEmpty()) line += QStringLiteral(" · ") + when;
    auto* label = new PosLabel(line, posText(t.text, 14, {.weight = 700}), 2, Qt::AlignLeft | Qt::AlignVCenter);
    label->setObjectName(QStringLiteral("posShiftLine"));
    label->setToolTip(line);
    lineRow->addWidget(label, 1, Qt::AlignVCenter);
    col->addLayout(lineRow);
    col->addSpacing(theme::space::md);
    // The rows keep the order the state gives; its tone picks the ink of the value, and the label
    // stays muted.
    for (const PosShiftState::Figure& f : state_->figures())
        col->addWidget(figureRow(f.key, f.label, f.value, toneInk(t, f.tone), compact_ ? 14 : 15));
    col->addStretch(1);
    col->addSpacing(theme::space::md);
    const QColor soft = t.accentSoft;
    auto* box = new PaintedBox([soft](QPainter& p, const QRectF& r) { fill(p, r, 18, soft); });
    box->setObjectName(QStringLiteral("posShiftExpectedBox"));
    auto* bc = new QVBoxLayout(box);
    bc->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::base);
    bc->setSpacing(theme::space::hair);
    bc->addWidget(new PosLabel(stx("Kassada bo'lishi kerak", "Должно быть в кассе"),
                               posText(t.accentStrong, 14, {.weight = 700}), 2, Qt::AlignLeft | Qt::AlignVCenter));
    // Starts at 32, or 26 on a narrow desk, and may shrink to 18 before the figure is cut.
    auto* expected = new AmountLabel(compact_ ? 26 : 32, 18, t.accentStrong);
    expected->setText(i18n::group(double(state_->expectedRounded())));
    expected->setObjectName(QStringLiteral("posShiftExpected"));
    bc->addWidget(expected);
    col->addWidget(box);
    return w;
}

QString PosShift::footKey() const {
    // The busy flag is in the key so that the button is rebuilt when a submit starts or ends. Each
    // chip adds its label and value, as in "|5 000:5000", so a new set of chips also replaces the
    // foot.
    QString k = QString::number(state_->closeMode()) + QString::number(state_->busy()) + I18n::lang();
    for (const PosShiftState::Chip& c : state_->chips()) k += QLatin1Char('|') + c.label + QLatin1Char(':') + QString::number(c.value);
    return k;
}

void PosShift::rebuildFoot() {
    const QString key = footKey();
    if (foot_ && key == footShown_) return;
    footShown_ = key;
    if (foot_) {
        // The tap that led here may come from a chip or the button inside this foot, so it leaves
        // the layout now and is deleted only once control is back in the event loop.
        foot_->hide();
        footLay_->removeWidget(foot_);
        foot_->setParent(nullptr);
        foot_->deleteLater();
    }
    foot_ = new QWidget;
    auto* col = new QVBoxLayout(foot_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(theme::space::sm);
    QPointer<PosShift> self(this);
    const QList<PosShiftState::Chip> list = state_->chips();
    for (int i = 0; i < list.size(); ++i) {
        const PosShiftState::Chip c = list[i];
        auto* face = new PaintedBox([this](QPainter& p, const QRectF& r) { fill(p, r, 14, tk(this).surface2); });
        face->setFixedHeight(52);
        face->setMinimumWidth(30);
        const QString label = c.label;
        auto* text = new PaintedBox([this, label](QPainter& p, const QRectF& r) {
            const text_fit::Fit f = text_fit::fit(label, r.width(), 15, 700, 11, 1);
            p.setPen(tk(this).text);
            text_fit::draw(p, r, f, Qt::AlignCenter);
        });
        pos_ui::posRow(face, QMargins(3, 0, 3, 0))->addWidget(text);
        // Copied by value, because the callback runs long after this pass of the loop has ended.
        const int64_t v = c.value;
        auto* tap = new PosTap(face, [self, v] { if (self) self->state_->chip(v); }, 0.94);
        tap->setObjectName(QStringLiteral("posShiftChip-") + QString::number(i));
        tap->setProperty("label", c.label);
        tap->setToolTip(c.label);
        chips->addWidget(tap, 1);
    }
    col->addLayout(chips);
    const bool closing = state_->closeMode();
    auto* primary = new PosPrimary({.label = closing ? stx("Smenani yopish", "Закрыть смену") : stx("Smenani ochish", "Открыть смену"),
                                    .icon = icons::check,
                                    .onTap = [self] {
                                        // Submitting is a coroutine, so the tap returns without
                                        // waiting for it. Both modes use this one call; only the
                                        // label differs here.
                                        if (self) async::detach(self->state_->submit(), QStringLiteral("pos shift: submit"));
                                    },
                                    .height = 72,
                                    .fontSize = 19,
                                    .radius = theme::radius::x4l,
                                    .busy = state_->busy()});
    primary->setObjectName(QStringLiteral("posShiftPrimary"));
    col->addWidget(primary);
    footLay_->addWidget(foot_);
    foot_->show();
}

void PosShift::refresh() {
    // Signals can still arrive after close(), and a closed state must not be read into the
    // widgets.
    if (state_->closed()) return;
    const bool closing = state_->closeMode();
    entryLabel_->setText(closing ? stx("Sanadim", "Посчитал") : stx("Boshlang'ich pul", "Начальная сумма"));
    static_cast<AmountLabel*>(amount_)->setText(i18n::group(double(state_->value())));
    caption_->setText(closing ? stx("Kassadagi pulni sanang va shu yerga yozing.", "Посчитайте деньги в кассе и введите сумму.")
                              : stx("so'm · naqd pul", "сум · наличные"));
    // Comes before setDifference(), which checks whether the box is visible: switching to the
    // close mode on a shown screen can then fade, while in the open mode the colours are set at
    // once.
    closeOnly_->setVisible(closing);
    diff_->setDifference(state_->difference());
    // Typing reaches the state first and may come back here with the same text; writing it again
    // would move the cursor to the end.
    if (note_->text() != state_->note()) note_->setText(state_->note());
    keypadHeading_->setText(closing ? stx("Sanalgan pulni tering", "Введите посчитанную сумму")
                                    : stx("Kassadagi pulni tering", "Введите сумму в кассе"));
    // Both compare their keys first and usually return at once, so calling them on every change is
    // cheap.
    rebuildInfo();
    rebuildFoot();
}
