/*
 * Builds the return screen: a bar with what was returned so far, a card with a prompt or the
 * return form, and a list of other sales the product may go back to. The form's values live in
 * PosReturnState, and taps call that state rather than change widgets. Its changed signal makes
 * rebuild throw the whole tree away and build a new one from the current values; crossing the
 * compact width does the same. Widgets therefore last only until the next rebuild, and the tap
 * handlers reach the screen through a guarded pointer instead of holding on to widgets.
 */
#include "screens/pos/pos_return.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/frames.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using namespace pos_ui;
using namespace std::chrono_literals;

namespace {

QString qtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Compared with the width of the whole screen: 999 is compact, 1000 is not.
constexpr int kCompactBelow = 1000;
// The visible width of the candidates card on a compact desk, before the room for its shadow is
// added.
constexpr int kCompactCard = 280;

PosLabel* label(const QString& text, const DsTextStyle& style, const QString& name = {}, int lines = 1,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new PosLabel(text, style, lines, align);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// A square tile of a tone with an icon in its middle.
QWidget* toneTile(const pos_ui::Icon& icon, int size, int iconSize, const QColor& fill, const QColor& stroke) {
    // The corner radius follows the size: the 96 px tile of the prompt gets 28, the 64 px tile of
    // the form gets 18.
    auto* tile = new PaintedBox([fill, size](QPainter& p, const QRectF& r) { posFill(p, r, size > 64 ? 28 : 18, fill); });
    tile->setFixedSize(size, size);
    posRow(tile)->addWidget(new PosIcon(icon, iconSize, stroke, 2.2), 0, Qt::AlignCenter);
    return tile;
}

// A chip or a segment: raised or filled when on.
PosTap* choice(const QString& text, bool on, bool segment, DsTap tap, const QString& name) {
    const AppTokens& t = tk();
    // Four looks from two flags. A chosen segment is raised with the surface colour and a thin
    // line colour, a chosen chip is filled with the soft accent; a segment that is off shows the
    // track behind it, while a chip that is off keeps its own grey fill.
    const QColor fill = on ? (segment ? t.surface : t.accentSoft) : (segment ? Qt::transparent : t.surface2);
    const QColor border = on ? (segment ? t.line : t.accent) : QColor(Qt::transparent);
    // The 2 px border is drawn only when its colour is visible; a transparent one gets width 0.
    auto* face = new PaintedBox([fill, border](QPainter& p, const QRectF& r) { posFill(p, r, 14, fill, border, border.alpha() ? 2 : 0); });
    face->setFixedHeight(segment ? 48 : 52);
    face->setMinimumWidth(40);
    posRow(face, QMargins(10, 0, 10, 0))
        ->addWidget(label(text, posText(on ? t.accentStrong : (segment ? t.muted : t.text), 15, {.weight = 700}), {}, 1,
                          Qt::AlignCenter));
    auto* tapper = new PosTap(face, std::move(tap), 0.96);
    tapper->setObjectName(name);
    // The chosen state is otherwise only painted, so it is also kept as a property that can be
    // read from the widget.
    tapper->setProperty("on", on);
    return tapper;
}

// The style sheet clears the scroll area, its viewport and the content widget together; an opaque
// one among them would cover the painted card behind. The rules are matched by type, so they also
// reach a content widget set later.
void transparent(QScrollArea* scroll) {
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport, "
                                         "QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
}

} // namespace

namespace PosKfs {

// The spec is built on first use and then shared, so the reference stays valid for the animations
// that use it.
const KfSpec& qCount() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("qCount");
        k.period = 4000ms;
        k.curve = anim::Curve::easeOut();
        // Pairs of a share of the period and an offset. Out of 4000 ms the count rests until 2400,
        // is 4 px up at 2560 and back down at 2800. Starting and ending at 0 keeps the repeat from
        // jumping.
        k.ty = KfSpec::Track{{0, 0}, {0.6, 0}, {0.64, -4}, {0.7, 0}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& qSpin() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("qSpin");
        k.period = 5000ms;
        k.curve = anim::Curve::easeInOut();
        // One full turn between 3100 and 3900 ms of the 5000, then rest. It holds at -360, which
        // looks the same as 0, so the next round starts without a visible jump.
        k.rotate = KfSpec::Track{{0, 0}, {0.62, 0}, {0.78, -360}, {1, -360}};
        return k;
    }();
    return s;
}

} // namespace PosKfs

PosReturn::PosReturn(PosCodeNotifier* codes, std::function<void()> onScan, QWidget* parent)
    : QWidget(parent), state_(new PosReturnState(codes, this)), onScan_(std::move(onScan)) {
    setObjectName(QStringLiteral("posScreen-return"));
    // The layout has to exist before the first rebuild, which puts the body into it. That rebuild
    // is called by hand because the state has not signalled anything yet.
    lay_ = posColumn(this, {}, 0);
    connect(state_, &PosReturnState::changed, this, [this] { rebuild(); });
    rebuild();
}

// The state is a child, so it is destroyed later, by the base class; it is closed here while the
// screen is still whole.
PosReturn::~PosReturn() { state_->close(); }

void PosReturn::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool compact = width() < kCompactBelow;
    // Rebuilds only when the limit is crossed: going from 1100 to 1010 keeps the widgets, going on
    // to 990 replaces them.
    if (compact != compact_) {
        compact_ = compact;
        rebuild();
    }
}

void PosReturn::rebuild() {
    if (body_) {
        // Out of the tree at once, deleted later: the tap that got us here may be inside it.
        body_->hide();
        lay_->removeWidget(body_);
        // With no parent left, the old body is no longer found by a search through the screen's
        // children, so object names lead to the new widgets alone.
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    body_ = new QWidget;
    auto* row = posRow(body_, QMargins(theme::space::xl, theme::space::xl, theme::space::xl, theme::space::xl), 18);
    auto* left = new QVBoxLayout;
    left->setSpacing(theme::space::base);
    left->addWidget(topRow());
    left->addWidget(mainCard(), 1);
    // The left column takes all spare width; the candidates card has a fixed one.
    row->addLayout(left, 1);
    row->addWidget(candidatesCard());
    lay_->addWidget(body_);
    // On later rebuilds the screen is already visible, and a child added to a visible parent does
    // not become visible at once by itself.
    body_->show();
}

QWidget* PosReturn::topRow() {
    const AppTokens& t = tk();
    auto* top = new QWidget;
    // A narrow desk puts the scan button under the bar: both keep their texts.
    auto* row = new QBoxLayout(compact_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::base);
    // The fill is looked up at each paint, while the labels and icons keep the colours read when
    // they were built.
    auto* bar = new PaintedBox([this](QPainter& p, const QRectF& r) { posFill(p, r, 18, tk(this).okSoft); });
    bar->setObjectName(QStringLiteral("posReturnDone"));
    bar->setFixedHeight(56);
    auto* br = posRow(bar, QMargins(18, 0, 18, 0), theme::space::sm);
    br->addWidget(new PosIcon(icons::returnIcon, 22, t.okStrong), 0, Qt::AlignVCenter);
    const DsTextStyle strong = posText(t.okStrong, 15, {.weight = 600});
    br->addWidget(label(qtx("Hozir qaytarildi", "Возвращено сейчас") + QStringLiteral(": "), strong), 0, Qt::AlignVCenter);
    auto* count = label(QString::number(state_->doneCount()), posText(t.okStrong, 16, {.weight = 800}), QStringLiteral("posReturnCount"));
    count->setMinimumWidth(count->sizeHint().width());
    auto* hop = new Kf(PosKfs::qCount(), count);
    // The animated wrapper is held to the exact size of the number, so the hop moves the count
    // without shifting its neighbours. The sum after it takes the remaining width.
    hop->setFixedSize(count->sizeHint());
    br->addWidget(hop, 0, Qt::AlignVCenter);
    auto* sum = label(QStringLiteral(" · ") + i18n::group(state_->doneSum()) + QLatin1Char(' ') + qtx("so'm", "сум"), strong,
                      QStringLiteral("posReturnSum"));
    br->addWidget(sum, 1, Qt::AlignVCenter);
    row->addWidget(bar, 1);
    QPointer<PosReturn> self(this);
    // The button is busy while the state is looking a product up. The handler checks both the
    // screen and the callback, because calling an empty std::function throws.
    auto* scan = new PosButton({.label = qtx("Tovarni skanerlash", "Сканировать товар"),
                                .icon = icons::scanFrame,
                                .onTap = [self] { if (self && self->onScan_) self->onScan_(); },
                                .height = 56,
                                .fontSize = 16,
                                .primary = true,
                                .busy = state_->looking()});
    scan->setObjectName(QStringLiteral("posReturnScan"));
    // The minimum applies only beside the bar; in the compact column the button spans the full
    // width.
    if (!compact_) scan->setMinimumWidth(260);
    row->addWidget(scan);
    return top;
}

QWidget* PosReturn::mainCard() {
    const AppTokens& t = tk();
    // The widget is larger than the card it paints, leaving a rim for the shadow. The same room is
    // added to the content margins, so the 24 and 22 of padding count from the visible edge.
    const QMargins room = theme::cardShadowRoom();
    auto* card = new PaintedBox([this, room](QPainter& p, const QRectF& r) {
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(room)));
    });
    card->setObjectName(QStringLiteral("posReturnCard"));
    auto* col = posColumn(card, room + QMargins(24, 22, 24, 22), 0);
    // Without data the card shows the prompt alone. A product for which no sale was found does
    // have data, and goes to the form, which says so itself.
    if (!state_->data()) {
        auto* prompt = new QWidget;
        prompt->setObjectName(QStringLiteral("posReturnPrompt"));
        auto* pc = posColumn(prompt, {}, theme::space::base);
        // Equal stretches above and below keep the prompt in the middle of the card's height.
        pc->addStretch(1);
        pc->addWidget(toneTile(icons::returnIcon, 96, 44, t.badSoft, t.badStrong), 0, Qt::AlignHCenter);
        pc->addSpacing(theme::space::sm);
        pc->addWidget(label(qtx("Qaytariladigan tovarni skanerlang", "Отсканируйте возвращаемый товар"), DsType::title(t.text, 22),
                            QStringLiteral("posReturnPromptTitle"), 2, Qt::AlignCenter));
        pc->addWidget(label(qtx("Skaner tovar qaysi sotuvda olinganini o\u2018zi topadi", "Сканер сам найдёт продажу с этим товаром"),
                            posText(t.muted, 15), {}, 2, Qt::AlignCenter));
        pc->addStretch(1);
        col->addWidget(prompt, 1);
        return card;
    }
    // A short desk scrolls the form rather than cutting its submit off.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("posReturnFormScroll"));
    // The form is stretched to the viewport when there is height to spare, which lets its inner
    // stretch push the submit to the bottom; it scrolls once it needs more height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transparent(scroll);
    scroll->setWidget(form());
    col->addWidget(scroll, 1);
    return card;
}

QWidget* PosReturn::form() {
    const AppTokens& t = tk();
    QPointer<PosReturn> self(this);
    // The values are read once here and stay fixed for the life of this form; a tap changes the
    // state, and the form built next shows the result.
    PosReturnState* s = state_;
    const std::optional<Product> product = s->product();
    const std::optional<ReturnCandidate> c = s->cand();
    const QString unit = s->unit();
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("posReturnForm"));
    form->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = posColumn(form, {}, 0);

    // 1. The product, and the sale it goes back to.
    auto* head = new QWidget;
    auto* hr = posRow(head, {}, theme::space::lg);
    hr->addWidget(toneTile(icons::box, 64, 30, t.badSoft, t.badStrong), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(theme::space::hair);
    names->addWidget(label(product ? product->name() : QString(), posText(t.text, 20, {.weight = 700}), QStringLiteral("posReturnName")));
    auto* sub = new QHBoxLayout;
    sub->setSpacing(0);
    sub->addWidget(label(i18n::group(s->price()) + QLatin1Char(' ') + qtx("so'm", "сум") + QStringLiteral(" / ") + unit,
                         posText(t.muted, 14), QStringLiteral("posReturnPrice")));
    // A missing product and a product without a barcode both end as an empty text, which leaves
    // out the separator as well.
    const QString barcode = product ? product->barcode().value_or(QString()) : QString();
    if (!barcode.isEmpty()) {
        sub->addWidget(label(QStringLiteral(" · "), posText(t.muted, 14)));
        sub->addWidget(label(barcode, DsType::mono(t.muted, 14, 0.04, 500), QStringLiteral("posReturnBarcode")));
    }
    sub->addStretch(1);
    names->addLayout(sub);
    hr->addLayout(names, 1);
    // A compact desk has no room for a column on the right, so the sale becomes one more line
    // under the name. Both layouts name the label posReturnSale, so it is found the same way in
    // either.
    if (c && compact_) {
        names->addWidget(label(qtx("Sotuv", "Продажа") + QStringLiteral(" #") + QString::number(c->saleId()) +
                                   QStringLiteral(" · ") + PosReturnState::when(c->createdAt()) + QStringLiteral(" · ") +
                                   PosReturnState::customerOf(*c),
                               posText(t.muted, 13, {.weight = 600}), QStringLiteral("posReturnSale")));
    } else if (c) {
        auto* sale = new QVBoxLayout;
        sale->setSpacing(1);
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        sale->addWidget(label(qtx("Chek", "Чек"), posText(t.muted, 13), {}, 1, right));
        sale->addWidget(label(qtx("Sotuv", "Продажа") + QStringLiteral(" #") + QString::number(c->saleId()),
                              posText(t.text, 17, {.weight = 700}), QStringLiteral("posReturnSale"), 1, right));
        sale->addWidget(label(PosReturnState::when(c->createdAt()) + QStringLiteral(" · ") + PosReturnState::customerOf(*c),
                              posText(t.muted, 13), QStringLiteral("posReturnSaleWhen"), 1, right));
        hr->addLayout(sale);
    }
    col->addWidget(head);
    col->addSpacing(theme::space::xxl);

    // Only the middle part depends on a sale. The sum and the submit below are built in both
    // cases, and canSubmit decides whether the button acts.
    if (!c) {
        // 2. Nothing of this product may go back.
        col->addWidget(label(qtx("Bu tovar uchun qaytariladigan sotuv topilmadi", "Продажа для возврата не найдена"),
                             posText(t.badStrong, 16, {.weight = 700}), QStringLiteral("posReturnNone"), 2));
    } else {
        // 3. Quantity, reason and refund.
        auto* qrow = new QHBoxLayout;
        qrow->setSpacing(theme::space::base);
        auto* qtext = new QVBoxLayout;
        qtext->setSpacing(theme::space::hair);
        qtext->addWidget(label(qtx("Qaytariladi", "Возвращается"), posText(t.text, 16, {.weight = 700})));
        qtext->addWidget(label(qtx("Ko'pi bilan", "Не более") + QStringLiteral(": ") + units::qtyWithUnit(c->leftQty(), unit),
                               posText(t.muted, 14), QStringLiteral("posReturnLeft")));
        // Compact puts the texts on their own line above the steppers; wide puts them in the same
        // row, where they take the spare width.
        if (compact_) {
            col->addLayout(qtext);
            col->addSpacing(theme::space::sm);
        } else {
            qrow->addLayout(qtext, 1);
        }
        // Captures by reference because it runs only inside this function. The tap it creates
        // outlives the call and so copies self and plus.
        auto stepBtn = [&](bool plus) {
            const bool on = plus ? s->canPlus() : s->canMinus();
            const QColor fill = plus ? t.accentSoft : t.surface2;
            const QColor stroke = plus ? t.accentStrong : t.text;
            // A step that is not possible is drawn at 0.4 opacity and gets an empty tap.
            auto* face = new PaintedBox([fill, on](QPainter& p, const QRectF& r) {
                p.setOpacity(on ? 1 : 0.4);
                posFill(p, r, 16, fill);
            });
            face->setFixedSize(56, 56);
            auto* icon = new PosIcon(plus ? icons::plus : icons::minus, 26, stroke, 2.6);
            // The fading above covers just the painted face; the icon is a widget of its own and
            // has to be disabled separately.
            if (!on) icon->setEnabled(false);
            posRow(face)->addWidget(icon, 0, Qt::AlignCenter);
            auto* tap = new PosTap(face, on ? DsTap([self, plus] {
                if (!self) return;
                if (plus) self->state_->plus();
                else self->state_->minus();
            })
                                             : DsTap{},
                                   0.94);
            tap->setObjectName(plus ? QStringLiteral("posReturnPlus") : QStringLiteral("posReturnMinus"));
            return tap;
        };
        qrow->addWidget(stepBtn(false), 0, Qt::AlignVCenter);
        auto* qty = label(units::qtyText(s->qty()), posText(t.text, 26, {.weight = 700}), QStringLiteral("posReturnQty"), 1,
                          Qt::AlignCenter);
        // At least 72 px wide, so the plus button stays put while the quantity changes between
        // short texts; a longer one widens it.
        qty->setMinimumWidth(qMax(72, qty->sizeHint().width()));
        qrow->addWidget(qty, 0, Qt::AlignVCenter);
        qrow->addWidget(stepBtn(true), 0, Qt::AlignVCenter);
        auto* allBtn = choice(qtx("Hammasini", "Всё"), false, false, [self] { if (self) self->state_->all(); },
                              QStringLiteral("posReturnAll"));
        allBtn->setMinimumWidth(110);
        qrow->addWidget(allBtn, 0, Qt::AlignVCenter);
        // With the texts moved out of this row nothing else takes the spare width, so a stretch
        // keeps the steppers to the left.
        if (compact_) qrow->addStretch(1);
        col->addLayout(qrow);
        col->addSpacing(theme::space::xxl);

        col->addWidget(label(qtx("Sababi", "Причина"), posText(t.text, 16, {.weight = 700})));
        col->addSpacing(theme::space::sm);
        auto* reasons = new QGridLayout;
        reasons->setSpacing(theme::space::sm);
        const QStringList texts = PosReturnState::reasons();
        const int perRow = compact_ ? 2 : 4;
        // The position in the list is both the grid place and the value given to setReason. Index
        // 5 lands in row 1, column 1 with four per row, and in row 2, column 1 with two.
        for (int i = 0; i < texts.size(); ++i)
            reasons->addWidget(choice(texts[i], s->reason() == i, false, [self, i] { if (self) self->state_->setReason(i); },
                                      QStringLiteral("posReturnReason-%1").arg(i)),
                               i / perRow, i % perRow);
        col->addLayout(reasons);
        col->addSpacing(theme::space::xxl);

        col->addWidget(label(qtx("Puli qanday qaytariladi", "Как вернуть деньги"), posText(t.text, 16, {.weight = 700})));
        col->addSpacing(theme::space::sm);
        auto* track = new PaintedBox([this](QPainter& p, const QRectF& r) { posFill(p, r, 18, tk(this).surface2); });
        track->setObjectName(QStringLiteral("posReturnRefunds"));
        auto* segs = posRow(track, QMargins(4, 4, 4, 4), 4);
        // The state decides which refund types are offered, and they share the track equally. The
        // raw type is compared and handed back; only the text on the segment comes from
        // refundName.
        for (const QString& type : s->refundTypes())
            segs->addWidget(choice(PosReturnState::refundName(type), s->refund() == type, true,
                                   [self, type] { if (self) self->state_->setRefund(type); },
                                   QStringLiteral("posReturnRefund-") + type),
                            1);
        col->addWidget(track);
    }
    // Takes the spare height, so the sum and submit sit at the foot of the card with or without
    // the fields above.
    col->addStretch(1);
    col->addSpacing(theme::space::base);

    // 4. The sum and the submit.
    auto* bottom = new QBoxLayout(compact_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    bottom->setSpacing(compact_ ? theme::space::base : theme::space::xl);
    auto* sumCol = new QVBoxLayout;
    sumCol->setSpacing(0);
    sumCol->addWidget(label(qtx("Qaytariladigan summa", "Сумма возврата"), posText(t.muted, 14)));
    auto* sumRow = new QHBoxLayout;
    sumRow->setSpacing(theme::space::xs);
    auto* sum = label(i18n::group(double(s->refundSum())), posText(t.text, 34, {.weight = 800}), QStringLiteral("posReturnRefundSum"));
    // Fixed to its own text, so a long sum is not squeezed and the currency stays right beside it.
    // The label is new on every rebuild, so the width follows the amount.
    sum->setFixedWidth(sum->sizeHint().width());
    sumRow->addWidget(sum, 0, Qt::AlignBottom);
    sumRow->addWidget(label(qtx("so'm", "сум"), posText(t.muted, 16, {.weight = 600})), 0, Qt::AlignBottom);
    sumRow->addStretch(1);
    sumCol->addLayout(sumRow);
    bottom->addLayout(sumCol, 1);
    const bool can = s->canSubmit();
    // The label repeats the sum about to be refunded. An empty tap stands in when the state
    // refuses a submit, and busy follows the save in progress.
    auto* submit = new PosButton({.label = qtx("Tovarni qaytarish", "Вернуть товар") + QStringLiteral(" · ") +
                                           i18n::group(double(s->refundSum())),
                                  .onTap = can ? DsTap([self] {
                                      if (self) async::detach(self->state_->submit(), QStringLiteral("pos return: submit"));
                                  })
                                               : DsTap{},
                                  .height = 60,
                                  .fontSize = 19,
                                  .primary = true,
                                  .leading = new Kf(PosKfs::qSpin(), new PosIcon(icons::returnIcon, 24, Qt::white)),
                                  .busy = s->saving()});
    submit->setObjectName(QStringLiteral("posReturnSubmit"));
    if (compact_) {
        bottom->addWidget(submit);
    } else {
        // Side by side, the fixed width keeps the button's size the same whatever the length of
        // the sum in its label.
        submit->setFixedWidth(kSubmitWidth);
        bottom->addWidget(submit, 0, Qt::AlignBottom);
    }
    col->addLayout(bottom);
    return form;
}

QWidget* PosReturn::candidatesCard() {
    const AppTokens& t = tk();
    const QMargins room = theme::cardShadowRoom();
    auto* card = new PaintedBox([this, room](QPainter& p, const QRectF& r) {
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(room)));
    });
    card->setObjectName(QStringLiteral("posReturnCandidates"));
    // The shadow room is added on both sides, so the visible card is exactly 280 px when compact
    // and kCardWidth otherwise.
    card->setFixedWidth((compact_ ? kCompactCard : kCardWidth) + room.left() + room.right());
    auto* col = posColumn(card, room + QMargins(20, 20, 20, 20), 0);
    col->addWidget(label(qtx("Boshqa sotuvdan", "Из другой продажи"), posText(t.text, 18, {.weight = 700})));
    col->addSpacing(theme::space::xxs);
    col->addWidget(label(qtx("Mijoz qaysi kuni olgan bo'lsa — o'shani tanlang", "Выберите день, когда клиент купил"),
                         posText(t.muted, 14), {}, 2));
    col->addSpacing(theme::space::lg);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("posReturnCandidateList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transparent(scroll);
    auto* list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->setAutoFillBackground(false);
    auto* lc = posColumn(list, {}, theme::space::md);
    QPointer<PosReturn> self(this);
    const QList<ReturnCandidate> cands = state_->candidates();
    const QString unit = state_->unit();
    const auto shown = state_->cand();
    for (int i = 0; i < cands.size(); ++i) {
        const ReturnCandidate& c = cands[i];
        // The index is brought into range before it is compared: 5 with three rows marks row 2. An
        // empty list would give std::clamp an upper bound below the lower one, which is undefined,
        // but then the loop does not run.
        const bool on = shown && i == std::clamp(state_->index(), 0, int(cands.size()) - 1);
        const QString title = qtx("Sotuv", "Продажа") + QStringLiteral(" #") + QString::number(c.saleId()) + QStringLiteral(" · ") +
                              PosReturnState::when(c.createdAt());
        const QString subtitle = PosReturnState::customerOf(c) + QStringLiteral(" · ") + PosReturnState::payName(c.paymentType()) +
                                 QStringLiteral(" · ") + units::qtyText(c.leftQty()) + QLatin1Char(' ') + unit + QLatin1Char(' ') +
                                 qtx("qaytarish mumkin", "можно вернуть");
        // A narrow card wraps the sale's texts rather than cutting them.
        auto* row = new PosRadioRow(on, title, subtitle, std::nullopt, [self, i] { if (self) self->state_->choose(i); }, 72,
                                    on && i < kGlowRows, nullptr, 3);
        // Numbered by place in the candidates, the same number the tap hands to choose.
        row->setObjectName(QStringLiteral("posReturnCandidate-%1").arg(i));
        lc->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    lc->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    return card;
}
