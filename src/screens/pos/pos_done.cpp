/*
 * Shows a finished sale: a card with the total and the receipt question on the left, a preview of
 * the paper receipt on the right. The view keeps no sale data of its own but reads PosDoneState,
 * whose changed signal leads to refresh. Two size classes, taken from height and width, decide the
 * layout; when one changes, build throws the whole body away and makes a new one. build creates
 * the widgets with the texts that stay fixed for the sale, and refresh fills in the question, the
 * status and the receipt buttons, so it can run only after build has set those pointers.
 */
#include "screens/pos/pos_done.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/pos/pos_line_list.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/frames.h"
#include "ui/receipt_send.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace pos_ui;

namespace {

QString ntx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// A card of the desk's look (its shadows inside its margins).
class DoneCard : public QWidget {
public:
    explicit DoneCard(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The painted card stops short of the widget's edge by the shadow's room. Contents must
        // add the same room to their margins, as leftCard and preview do, or they would sit over
        // the card's edge.
        posCard(tk(this)).paint(p, QRectF(rect().marginsRemoved(theme::cardShadowRoom())));
    }
};

PaintedBox* donePill(const QColor& fill, const QColor& ink, const QString& text, const QString& name, bool small) {
    // Half the height as radius gives fully round ends, 20 for a pill 40 high.
    auto* pill = new PaintedBox([fill](QPainter& p, const QRectF& r) { pos_ui::posFill(p, r, r.height() / 2, fill); });
    pill->setFixedHeight(small ? 34 : 40);
    auto* label = new PosLabel(text, posText(ink, small ? 14 : 16, {.weight = 700}));
    label->setObjectName(name);
    // The label may be squeezed down to 260 px but no further: a 200 px text keeps its full 200, a
    // 400 px one can give way to its neighbours.
    label->setMinimumWidth(std::min(label->sizeHint().width(), 260));
    pos_ui::posRow(pill, QMargins(small ? 12 : 16, 0, small ? 12 : 16, 0))->addWidget(label, 0, Qt::AlignVCenter);
    return pill;
}

// The view as wide as the column allows up to its maximum, in the middle.
QWidget* centred(QWidget* w) {
    auto* row = new QWidget;
    auto* r = pos_ui::posRow(row);
    w->setSizePolicy(QSizePolicy::Expanding, w->sizePolicy().verticalPolicy());
    r->addStretch(1);
    // The factor 1000 against 1 and 1 gives the widget nearly the whole row until it meets its
    // maximum width; what is left then goes evenly to both sides. A 560 px maximum in an 800 px
    // row leaves about 120 px on each side.
    r->addWidget(w, 1000);
    r->addStretch(1);
    return row;
}

// A row of the paper: the left text and, at the right, its value.
QWidget* paperRow(const QString& left, const QString& right, const DsTextStyle& style, const QString& name) {
    auto* w = new QWidget;
    auto* r = pos_ui::posRow(w, {}, 8);
    auto* l = new PosLabel(left, style);
    r->addWidget(l, 1);
    auto* v = new PosLabel(right, style, 1, Qt::AlignRight | Qt::AlignVCenter);
    // The value keeps its own width up to 220 px, while the left text has the stretch and takes
    // the rest of the row.
    v->setMinimumWidth(std::min(v->sizeHint().width(), 220));
    r->addWidget(v);
    w->setObjectName(name);
    l->setObjectName(name + QStringLiteral("Label"));
    v->setObjectName(name + QStringLiteral("Value"));
    return w;
}

} // namespace

// The two results double as the size class: code that tests mark_ < 168 means the compact layout.
// A height of 699 gives 88, 700 gives 168.
int PosDone::markSize(int height) { return height >= 700 ? 168 : 88; }

PosDone::PosDone(const PosSaleResult& result, const QString& seller, std::function<void()> onNext, QWidget* parent)
    : QWidget(parent), state_(new PosDoneState(result, seller, this)), onNext_(std::move(onNext)) {
    setObjectName(QStringLiteral("posScreen-done"));
    // The column has to exist before build, which adds the body through layout(). The signal is
    // connected last because build already ends with a refresh.
    pos_ui::posColumn(this);
    build();
    connect(state_, &PosDoneState::changed, this, [this] { refresh(); });
}

// The state is a child and is destroyed after this destructor's body, in the base class. Closing
// it first keeps it from emitting changed to a view that is already half gone.
PosDone::~PosDone() { state_->close(); }

void PosDone::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int mark = markSize(e->size().height());
    const bool narrow = e->size().width() < kNarrowBelow;
    // Most resizes stay within the same size class and end here; rebuilding on each of them would
    // replace the widgets at every step of a window drag.
    if (mark == mark_ && narrow == narrow_) return;
    mark_ = mark;
    narrow_ = narrow;
    build();
}

void PosDone::build() {
    if (body_) {
        // Deletion waits for the event loop, so the old body is hidden and taken out of the layout
        // now; otherwise both bodies would share the column until then.
        body_->hide();
        layout()->removeWidget(body_);
        body_->deleteLater();
    }
    // The new body starts with an empty button row. With the old key left in place refresh would
    // see no change and leave the row empty.
    buttonsKey_.clear();
    body_ = new QWidget;
    const int pad = mark_ < 168 ? 14 : 20;
    auto* row = pos_ui::posRow(body_, QMargins(pad, pad, pad, pad), 20);
    // leftCard sets question_ and receiptButtons_, preview sets status_. Both must run before the
    // refresh below, which uses all three and would otherwise reach into the old body.
    row->addWidget(leftCard(), 1);
    row->addWidget(preview());
    layout()->addWidget(body_);
    body_->show();
    refresh();
}

QWidget* PosDone::leftCard() {
    const AppTokens& t = tk();
    const PosDoneState& s = *state_;
    const bool small = mark_ < 168;
    auto* card = new DoneCard;
    card->setObjectName(QStringLiteral("posDoneCard"));
    const QMargins room = theme::cardShadowRoom();
    auto* col = pos_ui::posColumn(card, QMargins(room.left() + 24, room.top() + 16, room.right() + 24, room.bottom() + 20),
                                     small ? 6 : 12);
    col->addStretch(1);

    // The ring's box leaves it room to grow; the check sits in its middle.
    auto* mark = new QWidget;
    auto* grid = new QGridLayout(mark);
    grid->setContentsMargins(0, 0, 0, 0);
    // Both widgets go into the same grid cell, so they overlap; the check is added second and lies
    // above the ring.
    grid->addWidget(new PosRingPulse(t.ok, mark_), 0, 0, Qt::AlignCenter);
    grid->addWidget(new PosDrawCheck(mark_, QColor(Qt::white), t.ok, true), 0, 0, Qt::AlignCenter);
    col->addWidget(mark, 0, Qt::AlignHCenter);

    auto* title = new PosLabel(ntx("Sotuv saqlandi", "Продажа сохранена"), DsType::title(t.text, small ? 22 : 26), 1,
                               Qt::AlignCenter);
    title->setObjectName(QStringLiteral("posDoneTitle"));
    col->addWidget(title);
    auto* total = new PosLabel(i18n::group(double(s.result().total)) + QLatin1Char(' ') + ntx("so'm", "сум"),
                               DsType::big(small ? 34 : 48, t.text), 1, Qt::AlignCenter);
    total->setObjectName(QStringLiteral("posDoneTotal"));
    col->addWidget(total);

    auto* pills = new QWidget;
    auto* pr = pos_ui::posRow(pills, {}, narrow_ ? 8 : 10);
    pr->addStretch(1);
    pr->addWidget(donePill(t.surface2, t.text, s.methodPill(), QStringLiteral("posDoneMethodPill"), narrow_));
    // The change pill's text is empty for a sale not paid in cash, and the method pill then stands
    // alone between the stretches.
    if (!s.changePill().isEmpty())
        pr->addWidget(donePill(t.okSoft, t.okStrong, s.changePill(), QStringLiteral("posDoneChangePill"), narrow_));
    pr->addStretch(1);
    col->addWidget(pills);

    // The receipt box.
    // A hairline frame: the plain button inside keeps its own fill.
    auto* box = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        // The frame is two fills: the line colour over the full box, then the surface 1 px further
        // in. The inner radius is smaller by the same 1 px, so the line keeps its thickness around
        // the corners.
        pos_ui::posFill(p, r, 20, tt.line);
        pos_ui::posFill(p, r.adjusted(1, 1, -1, -1), 19, tt.surface);
    });
    box->setObjectName(QStringLiteral("posDoneReceiptBox"));
    box->setMaximumWidth(kBoxMaxWidth);
    auto* bc = pos_ui::posColumn(box, small ? QMargins(12, 10, 12, 12) : QMargins(16, 14, 16, 16), small ? 8 : 10);
    // Left empty here; refresh sets the text, as it changes with the receipt step.
    question_ = new PosLabel(QString(), posText(t.text, 16, {.weight = 700}), 2, Qt::AlignCenter);
    question_->setObjectName(QStringLiteral("posDoneQuestion"));
    bc->addWidget(question_);
    auto* buttons = new QWidget;
    receiptButtons_ = pos_ui::posRow(buttons, {}, 10);
    bc->addWidget(buttons);
    col->addWidget(centred(box));

    // The next customer: an accent border around the arrow and the text.
    auto* face = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        pos_ui::posFill(p, r, 20, tt.accent);
        pos_ui::posFill(p, r.adjusted(2, 2, -2, -2), 18, tt.surface);
    });
    face->setFixedHeight(small ? 56 : 64);
    auto* fr = pos_ui::posRow(face, QMargins(16, 0, 16, 0), 10);
    fr->addStretch(1);
    fr->addWidget(new PosLabel(ntx("Keyingi xaridor", "Следующий покупатель"), posText(t.accentStrong, 18, {.weight = 700})),
                  0, Qt::AlignVCenter);
    fr->addWidget(new PosIcon(icons::arrowRight, 24, t.accentStrong), 0, Qt::AlignVCenter);
    fr->addStretch(1);
    // The tap gets its own copy of the callback and does not reach back into this view. An empty
    // callback makes the tap do nothing.
    const std::function<void()> next = onNext_;
    auto* nextTap = new PosTap(face, [next] { if (next) next(); }, 0.98);
    nextTap->setObjectName(QStringLiteral("posDoneNext"));
    nextTap->setMaximumWidth(kBoxMaxWidth);
    col->addWidget(centred(nextTap));
    col->addStretch(1);
    return card;
}

QWidget* PosDone::preview() {
    const AppTokens& t = tk();
    const PosDoneState& s = *state_;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("posDonePreview"));
    w->setFixedWidth(kPreviewWidth);
    auto* col = pos_ui::posColumn(w, {}, 10);

    auto* head = new QWidget;
    auto* hr = pos_ui::posRow(head, QMargins(4, 0, 4, 0), 8);
    auto* title = new PosLabel(ntx("Chek ko'rinishi", "Вид чека") + QStringLiteral(" · ") +
                                   QString::number(PosDoneState::paperMm()) + QStringLiteral(" mm"),
                               posText(t.muted, 15, {.weight = 700}));
    title->setObjectName(QStringLiteral("posDonePaperHeader"));
    hr->addWidget(title, 1);
    status_ = new PosLabel(QString(), posText(t.muted, 14, {.weight = 700}), 1, Qt::AlignRight | Qt::AlignVCenter);
    status_->setObjectName(QStringLiteral("posDoneStatus"));
    hr->addWidget(status_);
    col->addWidget(head);

    // The paper.
    auto* paper = new DoneCard;
    paper->setObjectName(QStringLiteral("posDonePaper"));
    const QMargins room = theme::cardShadowRoom();
    auto* pc = pos_ui::posColumn(paper, QMargins(room.left() + 20, room.top() + 18, room.right() + 20, room.bottom() + 18), 4);
    const DsTextStyle mono = DsType::mono(t.text, 13, 0, 400);
    const DsTextStyle monoMuted = DsType::mono(t.muted, 13, 0, 400);
    const auto& shop = Session::shop();
    // Without a signed-in shop the name is blank but its label stays, unlike the contact line
    // below, which is left out.
    auto* name = new PosLabel(shop ? shop->s("name") : QString(), DsType::mono(t.text, 15, 0, 700), 1, Qt::AlignCenter);
    name->setObjectName(QStringLiteral("posDoneShopName"));
    pc->addWidget(name);
    const QString contact = PosDoneState::shopContact();
    if (!contact.isEmpty()) {
        auto* c = new PosLabel(contact, monoMuted, 2, Qt::AlignCenter);
        c->setObjectName(QStringLiteral("posDoneContact"));
        pc->addWidget(c);
    }
    pc->addSpacing(theme::space::xxs);
    pc->addWidget(new PosDashLine(t.line, 2));
    pc->addWidget(paperRow(s.receiptNo(), s.receiptTime(), mono, QStringLiteral("posDoneNo")));
    pc->addWidget(paperRow(ntx("Sotuvchi", "Продавец"), s.seller(), mono, QStringLiteral("posDoneSeller")));
    pc->addWidget(new PosDashLine(t.line, 2));
    auto* lines = new PosLineList(PosLineList::Look::receipt);
    lines->setObjectName(QStringLiteral("posDoneLines"));
    QList<PosLineList::Row> rows;
    for (const PosDoneState::Line& l : s.previewLines()) rows.push_back({l.name, l.detail, l.sum});
    lines->setRows(rows);
    // The list has the stretch inside the paper, so spare height goes to it and the totals stay at
    // the bottom.
    pc->addWidget(lines, 1);
    pc->addWidget(new PosDashLine(t.line, 2));
    for (const auto& [label, value] : s.discountRows())
        pc->addWidget(paperRow(label, value, mono, QStringLiteral("posDoneDiscount")));
    pc->addWidget(paperRow(ntx("JAMI", "ИТОГО"), i18n::group(double(s.result().total)), DsType::mono(t.text, 18, 0, 700),
                           QStringLiteral("posDoneJami")));
    // The index keeps the object names apart: a cash sale gives posDoneMoney0 for the money given
    // and posDoneMoney1 for the change, other methods just posDoneMoney0.
    const auto money = s.moneyRows();
    for (int i = 0; i < money.size(); ++i)
        pc->addWidget(paperRow(money[i].first, money[i].second, mono, QStringLiteral("posDoneMoney%1").arg(i)));
    pc->addSpacing(theme::space::xs);
    auto* thanks = new PosLabel(ntx("Xaridingiz uchun rahmat!", "Спасибо за покупку!"), monoMuted, 1, Qt::AlignCenter);
    thanks->setObjectName(QStringLiteral("posDoneThanks"));
    pc->addWidget(thanks);
    col->addWidget(paper, 1);

    // canSend is true when the sale has its detail, which the next line dereferences without a
    // further check. The id is copied, so the button's handler needs nothing from the state later.
    if (s.canSend()) {
        const int64_t id = s.result().detail->id();
        QPointer<PosDone> self(this);
        auto* send = new PosButton({.label = ntx("Telegramga yuborish", "Отправить в Telegram"), .icon = icons::send,
                                    .onTap = [self, id] { if (self) sale_detail::startReceiptSend(self, id); },
                                    .height = 56, .radius = theme::radius::x3l, .fontSize = 16, .tinted = true});
        send->setObjectName(QStringLiteral("posDoneTelegram"));
        col->addWidget(send);
    }
    return w;
}

// Brings the changing parts in line with the state. Texts and colour are set on every call, while
// the buttons are replaced only when their label or busy mark differs from what is shown.
void PosDone::refresh() {
    const AppTokens& t = tk();
    const PosDoneState& s = *state_;
    question_->setText(s.question());
    status_->setText(s.status());
    status_->setColor(s.receiptState() == QLatin1String("printed") ? t.okStrong : t.muted);
    // During a successful first print the key goes from the label to the label with "|busy", then
    // to the "print again" label, so the row is made anew twice. A skip from the asking step
    // leaves the key as it was and touches just the texts.
    const QString key = s.printText() + (s.printing() ? QStringLiteral("|busy") : QString());
    if (key == buttonsKey_) return;
    buttonsKey_ = key;
    while (QLayoutItem* item = receiptButtons_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater, not delete: a tap on print reaches this loop through the changed signal
            // while that button's own handler is still running. Deleting the layout item does not
            // delete its widget.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // The handlers hold a guarded pointer, since an old button lives on until the event loop
    // deletes it, and the state may be gone when one fires.
    QPointer<PosDoneState> st(state_);
    const bool small = mark_ < 168;
    auto* skip = new PosButton({.label = ntx("Kerak emas", "Не нужен"), .onTap = [st] { if (st) st->skip(); },
                                .height = small ? 50 : 56, .radius = theme::radius::x3l, .fontSize = small ? 15.0 : 16.0});
    skip->setObjectName(QStringLiteral("posDoneSkip"));
    // Stretch 2 here and 3 for print: the two buttons share the row's width 2 to 3.
    receiptButtons_->addWidget(skip, 2);
    skip->show();
    auto* print = new PosButton({.label = s.printText(), .icon = icons::printer,
                                 .onTap = [st] { if (st) async::detach(st->print(), QStringLiteral("pos: print the receipt")); },
                                 .height = small ? 50 : 56, .radius = theme::radius::x3l, .fontSize = narrow_ ? 14.0 : 16.0, .primary = true,
                                 .busy = s.printing()});
    print->setObjectName(QStringLiteral("posDonePrint"));
    print->setProperty("label", s.printText());
    receiptButtons_->addWidget(print, 3);
    print->show();
}
