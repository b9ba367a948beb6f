/*
 * Draws the lock screen and the dialog that asks for the owner's code. Taps on tiles and keys go
 * to the PosLockState, and its changed signal leads back to refresh(), which copies the state into
 * the labels, tiles, dots and keypad. Parts that can't be altered in place, such as the tiles, the
 * shift pill and the keypad, are retired and built anew inside small host layouts that keep their
 * position. The tiles' height and the window's height together decide how tall the keys are. When
 * the state needs the owner's code, it calls back into askOwnerCode(), a coroutine that waits for
 * the dialog to close.
 */
#include "screens/pos/pos_lock.h"

#include "core/async.h"
#include "core/i18n.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/decor.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace pos_ui;

namespace {

QString ltx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

const Icon kPadlock{QStringLiteral("rect:5,11,14,10,2"), QStringLiteral("M8 11V8a4 4 0 0 1 8 0v3")};

// Out of the layout at once, deleted later: the tap that got us here may be inside it.
void retire(QWidget* w) {
    // The first build of each part comes here with nothing to retire.
    if (!w) return;
    w->hide();
    // Until the event loop deletes it, the old widget lives beside its replacement; without a name
    // it can't be found by findChild() in the new one's stead.
    w->setObjectName(QString());
    w->deleteLater();
}

QWidget* pill(const QColor& fill, QWidget* content, const QString& name) {
    // A radius of half the height makes the ends full half circles: 22 for the fixed height of 44.
    auto* box = new PaintedBox([fill](QPainter& p, const QRectF& r) { posFill(p, r, r.height() / 2, fill); });
    box->setObjectName(name);
    box->setFixedHeight(44);
    posRow(box, QMargins(16, 0, 18, 0), 8)->addWidget(content, 0, Qt::AlignVCenter);
    return box;
}

QColor toneColor(const AppTokens& t, PosLockState::Tone tone) {
    switch (tone) {
    case PosLockState::Tone::bad: return t.badStrong;
    case PosLockState::Tone::accent: return t.accentStrong;
    case PosLockState::Tone::muted: return t.muted;
    }
    return t.muted;
}

// The clock's figures in the title face, a smaller step when the column is narrow.
class LockClock : public PosLabel {
public:
    explicit LockClock(const DsTextStyle& style) : PosLabel(QString(), style), style_(style) {
        // Ignored across, so the wide figures don't force a minimum width on the column;
        // paintEvent() shrinks them to the width they are given.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(int(style.size * 1.05));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f = style_.font;
        // Steps down by 4 from the style's size until the text fits. From 112 the last size tried
        // is 44, and a text still too wide there is drawn at that size. The letter spacing shrinks
        // in proportion, from -4.48 at 112.
        for (qreal size = style_.size; size > 40; size -= 4) {
            f.setPixelSize(int(size));
            f.setLetterSpacing(QFont::AbsoluteSpacing, -0.04 * size);
            if (QFontMetricsF(f).horizontalAdvance(text()) <= width()) break;
        }
        p.setFont(f);
        p.setPen(style_.colorOr(tk(this).text));
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    DsTextStyle style_;
};

} // namespace

// ---- the dots -------------------------------------------------------------------------------

PosPinDots::PosPinDots(int count, QWidget* parent) : QWidget(parent), count_(count) {
    setObjectName(QStringLiteral("posLockDots"));
    setAttribute(Qt::WA_TranslucentBackground);
    // count_ is already set by the initializer list, so sizeHint() can be used here.
    setFixedSize(sizeHint());
    // One tween for each dot, all starting empty, so that each dot fades by itself.
    for (int i = 0; i < count_; ++i) fills_.push_back(pos_onoff::make(kFillMs, false, this));
}

double PosPinDots::fillOf(int i) const { return pos_onoff::value(fills_.value(i)); }

// Gaps lie between dots only: four dots take 4 * 20 + 3 * 18 = 134.
QSize PosPinDots::sizeHint() const { return {count_ * kDot + (count_ - 1) * kGap, kDot}; }

// Takes the number of digits typed, held to 0..count_. With 2 of 4, the tweens of dots 0 and 1 are
// set on and the others off, so deleting a digit fades its dot out the same way.
void PosPinDots::setFilled(int n) {
    n = std::clamp(n, 0, count_);
    if (n == filled_) return;
    filled_ = n;
    for (int i = 0; i < count_; ++i) pos_onoff::set(fills_.at(i), i < filled_);
    update();
}

void PosPinDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTokens& t = tk(this);
    for (int i = 0; i < count_; ++i) {
        const QRectF r(i * (kDot + kGap), 0, kDot, kDot);
        // The ring turns to the accent as the fill comes in over it.
        const double k = fillOf(i);
        // Between 0 and 1 both parts are drawn, the ring below and the fill above; at the ends
        // just one of them is.
        if (k < 1) {
            p.setPen(QPen(ColorTween::mix({t.line}, {t.accent}, k).value(0), 2));
            p.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on its path, so the ring is drawn 1 further in to stay
            // within the dot's square.
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
        }
        if (k > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(t.accent, k));
            p.drawEllipse(r);
        }
    }
}

// ---- the screen -----------------------------------------------------------------------------

PosLock::PosLock(PosController* controller, const QString& seller, std::function<void()> onUnlock, QWidget* parent)
    : QWidget(parent), state_(new PosLockState(controller, seller, std::move(onUnlock), this)) {
    setObjectName(QStringLiteral("posLock"));
    QPointer<PosLock> self(this);
    // The state may call this later, so it holds a guarded pointer, which turns null once the
    // screen is gone.
    state_->setAskCode([self] { return pos_lock::askOwnerCode(self.data()); });
    auto* row = posRow(this);
    // The panel has a fixed width and the info column takes all that remains.
    row->addWidget(infoColumn(), 1);
    row->addWidget(sellerPanel(), 0);
    // The order matters: refresh() writes to widgets that the two builders above create, and the
    // connection stands before start(), so a change signalled while starting already reaches the
    // view.
    connect(state_, &PosLockState::changed, this, [this] { refresh(); });
    refresh();
    state_->start();
}

// Runs while the child widgets still exist; refresh() turns back when the state reports itself
// closed.
PosLock::~PosLock() { state_->close(); }

// Null for an index outside the tiles now shown.
PosTap* PosLock::tile(int index) const { return index >= 0 && index < tileTaps_.size() ? tileTaps_.at(index) : nullptr; }

double PosLock::tileBorder(int index) const { return pos_onoff::value(tileLooks_.value(index)); }

// Builds the left column with empty texts and keeps pointers to the labels, which refresh() fills.
QWidget* PosLock::infoColumn() {
    const AppTokens& t = tk();
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("posLockInfo"));
    col->setMinimumWidth(280);
    auto* lay = posColumn(col, QMargins(48, 40, 40, 40), 0);
    lay->addWidget(new PosLogo(96, 56), 0, Qt::AlignLeft);
    lay->addStretch(1);

    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::md);
    head->addWidget(new PosIcon(kPadlock, 22, t.muted), 0, Qt::AlignVCenter);
    auto* locked = new PosLabel(ltx("Kassa qulflangan", "Касса заблокирована"), posText(t.muted, 18, {.weight = 600}));
    locked->setObjectName(QStringLiteral("posLockTitle"));
    head->addWidget(locked, 1, Qt::AlignVCenter);
    lay->addLayout(head);
    lay->addSpacing(theme::space::xs);

    DsTextStyle big = DsType::title(t.text, 112);
    // -4.48 is -0.04 * 112, the same proportion LockClock uses when it picks a smaller size.
    big.spacing = -4.48;
    big.height = 1;
    big.font.setLetterSpacing(QFont::AbsoluteSpacing, -4.48);
    clock_ = new LockClock(big);
    clock_->setObjectName(QStringLiteral("posLockClock"));
    lay->addWidget(clock_);
    date_ = new PosLabel(QString(), posText(t.text, 22, {.weight = 600}), 2, Qt::AlignLeft | Qt::AlignTop);
    date_->setObjectName(QStringLiteral("posLockDate"));
    lay->addWidget(date_);
    lay->addSpacing(22);

    pills_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* pills = pills_;
    pills->setSpacing(theme::space::md);
    shop_ = new PosLabel(QString(), posText(t.text, 15, {.weight = 700}));
    shop_->setObjectName(QStringLiteral("posLockShop"));
    const QColor surface = t.surface;
    // The colours are looked up at painting time, not captured, so a repaint uses the tokens then
    // in force.
    auto* shopPill = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        posFill(p, r, r.height() / 2, tt.surface, tt.line, 1);
    });
    Q_UNUSED(surface);
    shopPill->setFixedHeight(44);
    auto* sp = posRow(shopPill, QMargins(16, 0, 18, 0), 8);
    sp->addWidget(new PosIcon(icons::shop, 18, t.accentStrong), 0, Qt::AlignVCenter);
    sp->addWidget(shop_, 1, Qt::AlignVCenter);
    pills->addWidget(shopPill, 0, Qt::AlignLeft);
    // An empty layout that holds the shift pill's place in the row, as refresh() swaps the pill
    // itself.
    shiftHost_ = new QVBoxLayout;
    shiftHost_->setContentsMargins(0, 0, 0, 0);
    pills->addLayout(shiftHost_);
    pills->addStretch(1);
    info_ = col;
    lay->addLayout(pills);
    lay->addStretch(1);

    saved_ = new PosLabel(QString(), posText(t.muted, 15, {.weight = 600}), 2, Qt::AlignLeft | Qt::AlignBottom);
    saved_->setObjectName(QStringLiteral("posLockSavedCart"));
    lay->addWidget(saved_);
    return col;
}

// Builds the right panel from top to bottom. The tiles and the keypad each get a host layout of
// their own, so a rebuilt one lands in the same place. The keypad is made here, while the tiles
// wait for the first refresh().
QWidget* PosLock::sellerPanel() {
    const AppTokens& t = tk();
    auto* panel = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        p.fillRect(r, tt.glass);
        p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), tt.hairline);
    });
    panel->setObjectName(QStringLiteral("posLockPanel"));
    panel->setFixedWidth(kPanelWidth);
    panel_ = panel;
    auto* lay = posColumn(panel, QMargins(32, 28, 32, 20), 0);
    auto* heading = new PosLabel(ltx("Sotuvchi", "Продавец"), posText(t.muted, 15, {.weight = 700}));
    lay->addWidget(heading);
    lay->addSpacing(theme::space::base);
    tilesLay_ = new QVBoxLayout;
    tilesLay_->setContentsMargins(0, 0, 0, 0);
    lay->addLayout(tilesLay_);
    lay->addSpacing(18);
    prompt_ = new PosLabel(QString(), posText(t.text, 20, {.weight = 700}), 1, Qt::AlignCenter);
    prompt_->setObjectName(QStringLiteral("posLockPrompt"));
    lay->addWidget(prompt_);
    lay->addSpacing(theme::space::xxs);
    line_ = new PosLabel(QString(), posText(t.muted, 15, {.weight = 600}), 2, Qt::AlignCenter);
    line_->setObjectName(QStringLiteral("posLockMessage"));
    lay->addWidget(line_);
    lay->addSpacing(theme::space::lg);
    dots_ = new PosPinDots;
    lay->addWidget(dots_, 0, Qt::AlignHCenter);
    lay->addStretch(1);
    keypadLay_ = new QVBoxLayout;
    keypadLay_->setContentsMargins(0, 0, 0, 0);
    lay->addLayout(keypadLay_);
    rebuildKeypad();
    return panel;
}

// The key height is passed when a keypad is made, so another height means another keypad.
void PosLock::rebuildKeypad() {
    retire(keypad_);
    QPointer<PosLock> self(this);
    keypad_ = new PosKeypad([self](const QString& k) { if (self) self->state_->key(k); }, keyHeight_, QStringLiteral("×"));
    keypad_->setObjectName(QStringLiteral("posLockKeypad"));
    keypadLay_->addWidget(keypad_);
    // A keypad replaced in the middle of a check must start disabled too, as refresh() would only
    // set it at the next change.
    keypad_->setEnabled(!state_->busy());
}

void PosLock::fitKeys() {
    // A short window gets shorter keys rather than a keypad cut at its foot.
    const QMargins room = theme::cardShadowRoom();
    // Rounds up to whole rows of four: 5 sellers give (5 + 3) / 4 = 2. With no sellers the result
    // is still 1, the row the loading spinner takes.
    const int rows = std::max<int>(1, (int(state_->sellers().size()) + 3) / 4);
    // Everything in the panel that isn't a key: margins, labels, tiles, dots, spacings, the three
    // gaps between the four rows of keys and the room for the card's shadow. It repeats the
    // numbers used in sellerPanel() and rebuildTiles(), so a spacing changed there has to be
    // changed here.
    const int fixed = 28 + 20 + 20 + 12 + rows * tileHeight() + (rows - 1) * 10 + 18 + 28 + 4 + 22 + 14 + PosPinDots::kDot + 16 +
                      3 * 10 + room.top() + room.bottom();
    // One row of full tiles makes the fixed part 336 before the shadow's room. Leaving that room
    // out, a height of 600 gives (600 - 336) / 4 = 66, 500 gives 41, raised to 44, and 800 gives
    // 116, held at 84.
    const int next = std::clamp((height() - fixed) / 4, kMinKeyHeight, kKeyHeight);
    // An unchanged height keeps the keypad, so resizing doesn't replace it needlessly.
    if (next == keyHeight_) return;
    keyHeight_ = next;
    rebuildKeypad();
    // The screen may already be visible, and a child added then isn't shown along with its parent.
    keypad_->show();
}

int PosLock::tileHeight() const {
    // Two rows of tiles on a short window leave the keypad its room.
    return height() < kShortBelow && state_->sellers().size() > 4 ? kShortTileHeight : kTileHeight;
}

void PosLock::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A narrow desk: a narrower panel, and the pills one over the other.
    const bool compact = width() < kCompactBelow;
    // The layout is touched only when the width crosses 1100, not at each step of a resize.
    if (compact != compact_) {
        compact_ = compact;
        panel_->setFixedWidth(compact ? kCompactPanelWidth : kPanelWidth);
        pills_->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        info_->layout()->setContentsMargins(compact ? QMargins(theme::space::x4l, theme::space::x4l, theme::space::page, theme::space::x4l) : QMargins(48, theme::space::x5l, theme::space::x5l, theme::space::x5l));
    }
    // The tiles' height follows the window's.
    if (tiles_) rebuildTiles();
    // Needed even after rebuildTiles(), which returns before its own fitKeys() when the tiles are
    // unchanged.
    fitKeys();
}

// Either moves the selection on the tiles already there or builds them anew. Which one depends on
// a key made of all that shapes the tiles: readiness, height, language and the sellers' names in
// order. The selection is left out of the key on purpose, since a rebuild would cut the border's
// fade short.
void PosLock::rebuildTiles() {
    QString key = QString::number(state_->ready()) + QLatin1Char('|') + QString::number(tileHeight()) + I18n::lang();
    for (const PosSeller& s : state_->sellers()) key += QLatin1Char('|') + s.name;
    if (tiles_ && key == tilesShown_) {
        // Only the selection moved: the borders change over their time.
        for (int i = 0; i < tileTaps_.size(); ++i) {
            const bool on = i == state_->selected();
            pos_onoff::set(tileLooks_.value(i), on);
            tileTaps_.at(i)->setProperty("selected", on);
        }
        return;
    }
    tilesShown_ = key;
    // The lists below point into the old tiles, so they are emptied along with them.
    retire(tiles_);
    tileTaps_.clear();
    tileLooks_.clear();
    tiles_ = new QWidget;
    tiles_->setObjectName(QStringLiteral("posLockTiles"));
    auto* col = posColumn(tiles_, {}, 10);
    if (!state_->ready()) {
        // The tiles are on their way (the owner's list of employees).
        auto* wait = new QWidget;
        // As tall as a full tile, which is the one row fitKeys() counts while there are no
        // sellers.
        wait->setFixedHeight(kTileHeight);
        auto* spin = new PosSpinner(32, 3, tk().accent);
        spin->setObjectName(QStringLiteral("posLockLoading"));
        posRow(wait)->addWidget(spin, 0, Qt::AlignCenter);
        col->addWidget(wait);
    }
    const QList<PosSeller>& sellers = state_->sellers();
    QPointer<PosLock> self(this);
    QHBoxLayout* row = nullptr;
    for (int i = 0; i < sellers.size(); ++i) {
        if (i % 4 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(theme::space::md);
            col->addLayout(row);
        }
        const bool on = i == state_->selected();
        // The painter needs the tween, but the tween is made with the face, which needs the
        // painter first. The shared cell breaks the circle: it is captured empty and filled once
        // the face exists. The guarded pointer inside it turns null if the tween is deleted.
        auto look = std::make_shared<QPointer<ColorTween>>();
        auto* face = new PaintedBox([this, look](QPainter& p, const QRectF& r) {
            const AppTokens& tt = tk(this);
            posFill(p, r, 20, tt.surface, tt.line, 1);
            // The accent border fades in over the hairline.
            const double k = pos_onoff::value(*look);
            if (k > 0) posFill(p, r, 20, Qt::transparent, theme::withOpacity(tt.accent, k), 2);
        });
        *look = pos_onoff::make(kTileMs, on, face);
        tileLooks_.push_back(*look);
        face->setFixedHeight(tileHeight());
        auto* fc = posColumn(face, QMargins(6, 12, 6, 10), 8);
        fc->addWidget(new PosAvatar(sellers[i].name, 52, 18, PosLockState::avatarColors(i)), 0, Qt::AlignHCenter);
        auto* name = new PosLabel(PosLockState::firstWord(sellers[i].name), posText(tk().text, 15, {.weight = 700}), 1,
                                  Qt::AlignCenter);
        fc->addWidget(name);
        // The index is fixed at build time; it stays right because a change in the names or their
        // order changes the key and rebuilds the tiles.
        auto* tap = new PosTap(face, [self, i] { if (self) self->state_->select(i); }, 0.94);
        tap->setObjectName(QStringLiteral("posLockTile-%1").arg(i));
        tap->setProperty("selected", on);
        tap->setToolTip(sellers[i].name);
        row->addWidget(tap, 1);
        tileTaps_.push_back(tap);
    }
    // The last row filled with empty places, so that every tile keeps a quarter of the row.
    if (row)
        for (int i = int(sellers.size()); i % 4 != 0; ++i) row->addStretch(1);
    tilesLay_->addWidget(tiles_);
    tiles_->show();
    // The number of rows or their height may have changed, and the keys get what is left.
    fitKeys();
}

// Brings the whole view in line with the state. It runs at each change, so the costly parts, the
// shift pill and the tiles, are compared with what is shown before being replaced.
void PosLock::refresh() {
    if (state_->closed()) return;
    const AppTokens& t = tk();
    clock_->setText(state_->clockText());
    date_->setText(state_->dateText());
    shop_->setText(state_->shopName());

    const bool open = state_->shiftOpen();
    // The text plus 0 or 1 for open: the flag decides the colours and the live dot, so it counts
    // even if the text stays the same.
    const QString shiftKey = state_->shiftText() + QString::number(open);
    if (!shiftPill_ || shiftKey != shiftShown_) {
        shiftShown_ = shiftKey;
        retire(shiftPill_);
        auto* content = new QWidget;
        auto* cr = posRow(content, {}, 8);
        if (open) cr->addWidget(new PosLiveDot(10), 0, Qt::AlignVCenter);
        auto* label = new PosLabel(state_->shiftText(), posText(open ? t.okStrong : t.warnStrong, 15, {.weight = 700}));
        label->setObjectName(QStringLiteral("posLockShift"));
        // Keeps a narrow column from squeezing the label below its full text.
        label->setMinimumWidth(label->sizeHint().width());
        cr->addWidget(label, 0, Qt::AlignVCenter);
        shiftPill_ = pill(open ? t.okSoft : t.warnSoft, content, QStringLiteral("posLockShiftPill"));
        shiftHost_->addWidget(shiftPill_, 0, Qt::AlignLeft);
        shiftPill_->show();
    }

    const QString saved = state_->savedCartText();
    saved_->setText(saved);
    // Hidden when there is nothing saved, so the empty label takes no space.
    saved_->setVisible(!saved.isEmpty());

    rebuildTiles();
    prompt_->setText(state_->prompt());
    const PosLockState::Line line = state_->messageLine();
    line_->setText(line.text);
    line_->setColor(toneColor(t, line.tone));
    // The view is told just the number of digits, not which ones.
    dots_->setFilled(int(state_->pin().size()));
    // No keys are taken while the state is busy.
    if (keypad_) keypad_->setEnabled(!state_->busy());
}

// ---- the owner's code -----------------------------------------------------------------------

PosOwnerCode::PosOwnerCode(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("posOwnerCode"));
    const AppTokens& t = tk();
    auto* col = posColumn(this, {}, 0);
    auto* head = new PosDialogHead(kPadlock, t.accentSoft, t.accentStrong, ltx("Kassani ochish", "Открыть кассу"),
                                   ltx("Do'kon egasining Telegramiga yuborilgan 6 xonali kodni kiriting",
                                       "Введите 6-значный код, отправленный владельцу магазина в Telegram"));
    col->addWidget(head);
    col->addSpacing(theme::space::xxl);
    // All six boxes are one widget painted from code_, so a new digit needs a repaint and no new
    // widgets.
    boxes_ = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        const qreal gap = 10;
        // In a width of 560, (560 - 50) / 6 = 85 is capped at 64; the boxes and gaps then take
        // 434, and the row starts at 63 to stand in the middle. Narrower widths shrink the boxes
        // instead.
        const qreal w = std::min<qreal>(64, (r.width() - gap * (kLength - 1)) / kLength);
        const qreal left = r.left() + (r.width() - (w * kLength + gap * (kLength - 1))) / 2;
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(DsType::font(28, 700, true));
        for (int i = 0; i < kLength; ++i) {
            const QRectF box(left + i * (w + gap), r.top(), w, r.height());
            // The box awaiting the next digit gets the accent; with all six typed, no index
            // matches and none is marked.
            const bool current = i == code_.size();
            posFill(p, box, 16, tt.surface2, current ? tt.accent : tt.line, current ? 2 : 1);
            if (i < code_.size()) {
                p.setPen(tt.text);
                p.drawText(box, Qt::AlignCenter, code_.mid(i, 1));
            }
        }
    });
    boxes_->setObjectName(QStringLiteral("posOwnerCodeBoxes"));
    boxes_->setFixedHeight(68);
    col->addWidget(boxes_);
    col->addSpacing(theme::space::xl);
    QPointer<PosOwnerCode> self(this);
    auto* pad = new PosKeypad([self](const QString& k) { if (self) self->key(k); }, 60, QStringLiteral("×"));
    pad->setObjectName(QStringLiteral("posOwnerCodeKeypad"));
    col->addWidget(pad);
    col->addSpacing(theme::space::xl);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(theme::space::base);
    col->addLayout(buttons_);
    refresh();
}

// The cast holds because refresh() stores nothing but PosButtons in open_ and cancel_.
PosTap* PosOwnerCode::openButton() const { return open_ ? static_cast<PosButton*>(open_)->tapper() : nullptr; }
PosTap* PosOwnerCode::cancelButton() const { return cancel_ ? static_cast<PosButton*>(cancel_)->tapper() : nullptr; }

void PosOwnerCode::key(const QString& k) {
    // The code is text and not a number: 012345 has to keep its leading zero to be six digits
    // long.
    QString next = posKeyApply(code_, k, {.max = kLength, .keepZeros = true});
    // Whatever the key put into the text, only the digits 0 to 9 stay.
    next.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    // A key that changes nothing leaves the buttons as they are.
    if (next == code_) return;
    code_ = next;
    refresh();
}

// Repaints the boxes and replaces both buttons, because a button gets its tap handler when it is
// made and the open button's depends on the length of the code.
void PosOwnerCode::refresh() {
    boxes_->update();
    retire(cancel_);
    retire(open_);
    QPointer<PosOwnerCode> self(this);
    auto* cancel = new PosButton({.label = i18n::t(QStringLiteral("cancel")),
                                  .onTap = [self] { if (self) self->finish(std::nullopt); }});
    cancel->setObjectName(QStringLiteral("posOwnerCodeCancel"));
    DsTap open;
    // Below six digits the handler stays empty, so the button has nothing to run. The code is read
    // at the tap, through the guarded pointer.
    if (code_.size() == kLength) open = [self] { if (self) self->finish(self->code_); };
    auto* ok = new PosButton({.label = ltx("Ochish", "Открыть"), .icon = icons::lock, .onTap = open, .primary = true});
    ok->setObjectName(QStringLiteral("posOwnerCodeOpen"));
    // The stretches share the width 10 to 14, so the open button is the wider one.
    buttons_->addWidget(cancel, 10);
    buttons_->addWidget(ok, 14);
    cancel_ = cancel;
    open_ = ok;
    // In the constructor the widget isn't visible yet and the buttons appear with it; later ones
    // are added to a visible dialog and have to be shown.
    if (isVisible()) {
        cancel->show();
        ok->show();
    }
}

// Closes the dialog's route with the code, or with an invalid QVariant for a cancel. Without a
// navigator or a route of its own it does nothing.
void PosOwnerCode::finish(std::optional<QString> code) {
    if (Navigator* nav = Navigator::of(this))
        if (Route* r = nav->routeOf(this)) nav->close(r, code ? QVariant(*code) : QVariant());
}

namespace pos_lock {

// Opens the dialog and suspends until it closes, then returns the six digits or nothing.
QCoro::Task<std::optional<QString>> askOwnerCode(QWidget* context) {
    auto build = [](QWidget*) -> QWidget* { return new PosOwnerCode; };
    QCoro::Task<std::optional<QString>> shown = pos_dialog::showPosDialog<QString>(context, build, PosOwnerCode::kWidth);
    std::optional<QString> code = co_await std::move(shown);
    // A result of another length counts as a cancel, so the caller gets either a full code or
    // none.
    if (code && code->size() != PosOwnerCode::kLength) code.reset();
    co_return code;
}

} // namespace pos_lock
