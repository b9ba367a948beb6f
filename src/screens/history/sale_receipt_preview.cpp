/*
 * Shows one sale as a paper-like receipt with a status pill above it and return, send and print
 * buttons below. The state object holds the loaded detail, the last failure and the busy flags,
 * and signals each change; the panel answers by throwing its widget tree away and building a new
 * one from that state. Button taps start coroutines that set a flag, wait for the work and clear
 * the flag, so a tap leads back to a rebuild. Widgets can go away during any of those waits, hence
 * the guarded pointers checked after them. The small widgets at the top and bottom paint or
 * arrange parts of the panel and know nothing of loading.
 */
#include "screens/history/sale_receipt_preview.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/payments.h"
#include "core/receipt_data.h"
#include "core/units.h"
#include "screens/history/sale_card_bits.h"
#include "screens/history/sale_detail.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/print/print_service.h"
#include "ui/receipt_not_sent.h"
#include "ui/receipt_send.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

QString pvTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The laser's sweep (4.2 s): hidden, then from near the top down to 90 % of the height and out.
const KfSpec& aQr() {
    // Both tracks end on the value they start with, so the loop has no jump. The line is visible
    // from about 0.55 to 0.84 of the period; the sweep from 0.08 to 0.9 takes the stretch from 0.6
    // to 0.78, about 756 ms of 4200. The way back to 0.5 runs while the opacity is 0.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aQr");
        k.period = 4200ms;
        k.curve = anim::Curve::easeInOut();
        k.opacity = anim::Track{{0, 0}, {0.55, 0}, {0.6, 0.9}, {0.78, 0.9}, {0.84, 0}, {1.0, 0}};
        k.scan = anim::Track{{0, 0.5}, {0.55, 0.5}, {0.6, 0.08}, {0.78, 0.9}, {0.84, 0.9}, {1.0, 0.5}};
        k.scanRelative = true;
        return k;
    }();
    return s;
}

// A rounded panel: a fill, an optional border and the given shadow.
class PvPanel : public QWidget {
public:
    PvPanel(bool paper) : paper_(paper) {
        const QMargins room = paper ? theme::shadowRoom(&raised) : theme::cardShadowRoom();
        // The shadow's room is kept as contents margins, so paintEvent can draw the box inside
        // them and the shadow around it without leaving the widget's own rectangle.
        setContentsMargins(room);
    }
    QMargins room() const { return contentsMargins(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(contentsMargins()));
        const qreal r = paper_ ? 18 : 24;
        theme::paintShadows(p, box, r, paper_ ? t.raisedShadow : t.cardShadow);
        p.setPen(paper_ ? Qt::NoPen : QPen(t.accentSoft, 1));
        p.setBrush(paper_ ? t.surface : t.surface2);
        // The half pixel inset puts the 1 px border on whole pixels instead of smearing it over
        // two.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    static DsShadows raised(const AppTokens& t) { return t.raisedShadow; }
    bool paper_;
};

// The status pill: a dot and a bold label on the tone's soft fill.
class PvPill : public QWidget {
public:
    PvPill(QString tone, QString text) : tone_(std::move(tone)), text_(std::move(text)) {
        setObjectName(QStringLiteral("pv-pill"));
        // Tone and text are also set as dynamic properties, so code that holds the pill as a plain
        // QWidget can read them.
        setProperty("tone", tone_);
        setProperty("text", text_);
        setFixedHeight(26);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // The 32 px beside the text are a 10 px edge, the 6 px dot, a 6 px gap and 10 px at the
        // right. A 50 px label asks for 82 px; paintEvent then leaves it 82 - 30 = 52 px, so it is
        // not cut at this width. Change these numbers together with those in paintEvent.
        return {int(std::ceil(QFontMetricsF(DsType::font(12, 700)).horizontalAdvance(text_))) + 6 + 6 + 20, 26};
    }
    // The pill may be squeezed below its hint; the label is then elided.
    QSize minimumSizeHint() const override { return {40, 26}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ToneColors c = tk(this).tone(tone_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.soft);
        p.drawRoundedRect(QRectF(rect()), 13, 13);
        p.setBrush(c.fg);
        p.drawEllipse(QRectF(10, 10, 6, 6));
        const QFont f = DsType::font(12, 700);
        p.setFont(f);
        p.setPen(c.strong);
        const QString shown = QFontMetricsF(f).elidedText(text_, Qt::ElideRight, width() - 30);
        p.drawText(QRectF(22, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString tone_, text_;
};

DsElidedText* mono(const QString& text, const QColor& color, qreal size = 13, int weight = 400) {
    return new DsElidedText(text, DsType::mono(color, size, 0, weight));
}

// The paper's two columns: the left cut with an ellipsis, 8 px, the right.
QWidget* twoColumns(const QString& left, const QString& right, const char* name, DsElidedText* rightView = nullptr) {
    // When rightView is given it becomes the right column and the text in right is not used;
    // callers pass it to get another size, weight or colour. The row takes it over as a child.
    const AppTokens& t = tk();
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    auto* l = mono(left, t.muted);
    l->setObjectName(QStringLiteral("pv-left"));
    row->addWidget(l, 1);
    auto* r = rightView ? rightView : mono(right, t.muted);
    r->setObjectName(QStringLiteral("pv-right"));
    // The right column never grows past its hint, so the spare width goes to the left one, which
    // has the stretch.
    r->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(r, 0);
    return w;
}

// The cashier and the customer share a row while both fit whole; a long customer name takes the
// next line instead, as the printed receipt gives each its own, rather than cutting the cashier.
class PvPeople : public QWidget {
public:
    PvPeople(const QString& left, const QString& right) {
        setObjectName(QStringLiteral("pv-people"));
        const AppTokens& t = tk();
        left_ = mono(left, t.muted);
        left_->setObjectName(QStringLiteral("pv-left"));
        left_->setParent(this);
        right_ = mono(right, t.muted);
        right_->setObjectName(QStringLiteral("pv-right"));
        right_->setAlignment(Qt::AlignRight);
        // On its own line a long name may take a second one before it is cut.
        right_->setMaxLines(2);
        right_->setParent(this);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on the width here, because stacking adds a line. Without this flag a
        // parent layout would not ask heightForWidth and could leave too little room for the
        // stacked form.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // True when both texts and the gap do not fit in w. With an 8 px gap, a 120 px cashier and a
    // 150 px customer need 278 px: one row at 300, stacked at 260. An empty cashier never stacks,
    // so a lone customer name stays on the first row however long it is.
    bool stacked(int w) const {
        return !left_->text().isEmpty() && left_->sizeHint().width() + theme::space::sm + right_->sizeHint().width() > w;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int line = left_->sizeHint().height();
        // This must agree with the geometry set in resizeEvent: the same test, the same gap and
        // the same height for the customer, who may take two lines when stacked.
        return stacked(w) ? line + theme::space::xs + right_->heightForWidth(w) : line;
    }
    QSize sizeHint() const override {
        return {left_->sizeHint().width() + theme::space::sm + right_->sizeHint().width(), heightForWidth(width())};
    }
    QSize minimumSizeHint() const override { return {0, left_->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const int w = width(), line = left_->sizeHint().height();
        // There is no layout in this widget; both labels are placed by hand on each resize.
        if (stacked(w)) {
            left_->setGeometry(0, 0, w, line);
            right_->setGeometry(0, line + theme::space::xs, w, right_->heightForWidth(w));
        } else {
            // In one row the customer gets its full hint at the right edge and the cashier the
            // rest. With w = 300 and a 150 px customer the cashier gets 300 - 150 - 8 = 142 px.
            // Both widths are kept from going negative or past the widget.
            const int rw = std::min(w, right_->sizeHint().width());
            left_->setGeometry(0, 0, std::max(0, w - rw - theme::space::sm), line);
            right_->setGeometry(w - rw, 0, rw, line);
        }
    }

private:
    DsElidedText* left_ = nullptr;
    DsElidedText* right_ = nullptr;
};

// The callback is taken by value, so it lives in this coroutine's frame until it is handed on to
// the opened card.
QCoro::Task<void> openCardFor(QWidget* context, int64_t saleId, std::optional<bool> showSeller, std::function<void()> onChanged) {
    QCoro::Task<void> open = sale_detail::openSale(context, saleId, showSeller, std::move(onChanged));
    co_await std::move(open);
}

// The return, send and print buttons share one row while their labels fit whole; a narrower
// panel (the wide card's preview column) gives the return a row of its own above the other two.
class PvButtons : public QWidget {
public:
    PvButtons() {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::md);
        top_ = new QHBoxLayout;
        top_->setSpacing(0);
        bottom_ = new QHBoxLayout;
        bottom_->setSpacing(theme::space::md);
        col->addLayout(top_);
        col->addLayout(bottom_);
    }
    QHBoxLayout* bottomRow() const { return bottom_; }
    void setParts(QWidget* ret, QWidget* send, QWidget* print) {
        // Without a return button nothing is ever arranged: the bottom row simply holds the other
        // two, and arrange leaves at once.
        ret_ = ret;
        if (!ret_) return;
        // The narrowest width for one row, measured once. Say the hints are 140, 56 and 110: the
        // limit is 326, so a 320 px panel uses two rows. Texts, icons and heights must be set
        // before this call, as later changes to the buttons are not measured again.
        oneRow_ = ret_->sizeHint().width() + send->sizeHint().width() + print->minimumSizeHint().width() + 20;
        // The width passed is at least oneRow_, so the first arrangement is always the single row;
        // the next resizeEvent corrects it for the real width.
        arrange(std::max(width(), oneRow_));
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        arrange(e->size().width());
    }

private:
    void arrange(int width) {
        if (!ret_ || width <= 0) return;
        const bool together = width >= oneRow_;
        // Resizes that stay on the same side of the limit change nothing, which avoids needless
        // relayouts. placed_ marks that an arrangement was made, so the initial value of together_
        // is not taken for one.
        if (placed_ && together == together_) return;
        placed_ = true;
        together_ = together;
        // The button sits in at most one of the rows; removing it from a layout that does not hold
        // it has no effect, so both are cleared without asking which.
        top_->removeWidget(ret_);
        bottom_->removeWidget(ret_);
        if (together) {
            // With the Ignored policy the button's hint does not count in the row's minimum width.
            // Otherwise the row could keep the panel from shrinking below the limit, and the split
            // would never come. The stretch of 1 lets it share the spare width with the print
            // button.
            ret_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            bottom_->insertWidget(0, ret_, 1);
        } else {
            ret_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            top_->addWidget(ret_);
        }
    }

    QHBoxLayout* top_;
    QHBoxLayout* bottom_;
    QWidget* ret_ = nullptr;
    int oneRow_ = 0;
    bool placed_ = false;
    bool together_ = false;
};

} // namespace

// ---- the state -------------------------------------------------------------------------------

ReceiptPreviewState::ReceiptPreviewState(int64_t saleId, QObject* parent) : QObject(parent), saleId_(saleId) {}

// Only switches the id and drops the old failure; the caller has to start _load. The former sale's
// detail stays stored, but shown() hides it because its id no longer matches. The busy flags stay
// too, since a print or send already started is still running.
void ReceiptPreviewState::setSaleId(int64_t saleId) {
    if (saleId == saleId_) return;
    saleId_ = saleId;
    error_ = nullptr;
    emit changed();
}

// The detail is handed out only while it belongs to the current id, so one sale's receipt is never
// drawn under another's after a switch.
std::optional<SaleDetail> ReceiptPreviewState::shown() const {
    if (detail_ && detail_->id() == saleId_) return detail_;
    return std::nullopt;
}

void ReceiptPreviewState::applyDetail(const SaleDetail& d) {
    detail_ = d;
    error_ = nullptr;
    emit changed();
}

void ReceiptPreviewState::applyError(std::exception_ptr e) {
    // The detail is kept: when a reload of the same sale fails, the receipt already on view stays,
    // and the retry button shows only if there is nothing to draw.
    error_ = std::move(e);
    emit changed();
}

QCoro::Task<void> ReceiptPreviewState::_load() {
    // Each load takes a number, and only the answer to the latest one is applied. If load 1 is
    // still waiting when load 2 starts, answer 1 finds loadSeq_ at 2 and is dropped, whichever
    // arrives first.
    const int seq = ++loadSeq_;
    error_ = nullptr;
    // Sent before the request, so a sale without a detail shows its skeleton during the wait,
    // while a reload of the shown sale keeps its paper.
    emit changed();
    QCoro::Task<SaleDetail> call = Api::sale(saleId_);
    auto answer = async::attempt(this, std::move(call));
    const auto got = co_await std::move(answer);
    // gone has to be tested first: once this object is destroyed, loadSeq_ can no longer be read.
    if (got.gone || seq != loadSeq_) co_return;
    if (got.error) applyError(got.error);
    else applyDetail(*got.value);
}

QCoro::Task<void> ReceiptPreviewState::_print(SaleDetail detail) {
    // A second print is ignored while one runs. The flag is set and signalled before the wait, so
    // the rebuilt button already shows as loading and has no tap action.
    if (printing_) co_return;
    printing_ = true;
    emit changed();
    QPointer<ReceiptPreviewState> self(this);
    QCoro::Task<void> printing = sale_card::printSale(std::move(detail));
    co_await std::move(printing);
    // The panel, and this state with it, may have been closed during printing; no member may be
    // touched before this check.
    if (!self) co_return;
    printing_ = false;
    emit changed();
}

QCoro::Task<void> ReceiptPreviewState::_send(QWidget* context, int64_t saleId) {
    // Sending has its own flag, so it can run beside a print but not beside another send.
    if (sending_) co_return;
    sending_ = true;
    emit changed();
    QPointer<ReceiptPreviewState> self(this);
    QCoro::Task<bool> flow = sale_detail::_sendReceiptFlow(context, saleId);
    // The flow's yes or no is not used; the button becomes free again either way.
    co_await std::move(flow);
    if (!self) co_return;
    sending_ = false;
    emit changed();
}

// ---- the panel -------------------------------------------------------------------------------

SaleReceiptPreview::SaleReceiptPreview(int64_t saleId, std::optional<bool> showSeller, std::function<void()> onChanged,
                                       OnReturn onReturn, QWidget* parent)
    : SaleReceiptPreview(saleId, showSeller, std::move(onChanged), std::move(onReturn), Opts{}, parent) {}

SaleReceiptPreview::SaleReceiptPreview(int64_t saleId, std::optional<bool> showSeller, std::function<void()> onChanged,
                                       OnReturn onReturn, Opts opts, QWidget* parent)
    : QWidget(parent), st_(new ReceiptPreviewState(saleId, this)), showSeller_(showSeller),
      onChanged_(std::move(onChanged)), onReturn_(std::move(onReturn)) {
    setObjectName(QStringLiteral("saleReceiptPreview"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    // Connected before the load starts, because _load signals its first change before it waits.
    // The rebuild below draws the empty panel, so the widget has content even when autoLoad is off
    // and the state is handed in later.
    connect(st_, &ReceiptPreviewState::changed, this, &SaleReceiptPreview::rebuild);
    rebuild();
    if (opts.autoLoad) async::detach(st_->_load(), QStringLiteral("receipt preview load"));
}

void SaleReceiptPreview::setSaleId(int64_t saleId) {
    if (saleId == st_->saleId()) return;
    // The id has to change before the load, which reads it when it starts.
    st_->setSaleId(saleId);
    async::detach(st_->_load(), QStringLiteral("receipt preview load"));
}

QString SaleReceiptPreview::moneyText(double x) {
    // Rounding comes before the sign test, so -0.3 becomes 0 and gets no minus. The sign is split
    // off so that only digits are grouped: -1234.4 gives "-" and then 1234 with its separator.
    const int64_t r = json::jsRound(x);
    const QString digits = QString::number(r < 0 ? -r : r);
    return (r < 0 ? QStringLiteral("-") : QString()) + i18n::thousands(digits);
}

QString SaleReceiptPreview::lineLeft(const SaleItem& item) {
    // The quantity is the one sold; what came back is added behind it, not subtracted. Three
    // pieces at 500 with one returned read "3 × 500 · −1".
    QString s = units::qtyText(item.qty()) + QStringLiteral(" × ") + moneyText(item.price());
    if (item.returnedQty() > 0) s += QStringLiteral(" · \u2212") + units::qtyText(item.returnedQty());
    return s;
}

QPair<QString, QString> SaleReceiptPreview::pill(const SaleDetail& d) {
    // A return outranks the payment: one returned line is enough for the bad tone, even if the
    // rest of the sale stands. Otherwise the payment icon's colour picks the tone, and colours not
    // named below fall to ok.
    if (sale_card::someReturned(d)) return {QStringLiteral("bad"), i18n::t(QStringLiteral("returned"))};
    const Json& list = d["payments"];
    const QString colour = payments::payIcon(d.paymentType(), list).first;
    const QString tone = colour == QLatin1String("pink")     ? QStringLiteral("bad")
                         : colour == QLatin1String("yellow") ? QStringLiteral("warn")
                         : colour == QLatin1String("indigo") ? QStringLiteral("accent")
                                                             : QStringLiteral("ok");
    return {tone, payments::payLabel(d.paymentType(), list)};
}

QCoro::Task<void> SaleReceiptPreview::_return(SaleDetail detail) {
    QPointer<SaleReceiptPreview> self(this);
    if (onReturn_) {
        // The local copy keeps the callback alive while its coroutine runs, even if this panel is
        // destroyed meanwhile; a coroutine lambda reads its captures from the callable itself.
        const OnReturn take = onReturn_;
        QCoro::Task<void> taking = take(detail);
        co_await std::move(taking);
    } else {
        QCoro::Task<void> open = openCardFor(this, detail.id(), showSeller_, onChanged_);
        co_await std::move(open);
    }
    if (!self) co_return;
    // The sale is loaded again after either way, without asking whether anything was returned, so
    // the paper and the return button follow what the server now holds.
    QCoro::Task<void> reload = self->st_->_load();
    co_await std::move(reload);
}

void SaleReceiptPreview::rebuild() {
    if (content_) {
        // The old tree is deleted later, not at once, because a rebuild can start inside a tap on
        // one of its own buttons: the tap starts a send, which signals a change at once. Hiding it
        // takes it out of the layout until then.
        content_->hide();
        content_->deleteLater();
    }
    const std::optional<SaleDetail> d = st_->shown();
    auto* frame = new PvPanel(false);
    frame->setObjectName(QStringLiteral("pv-frame"));
    auto* col = new QVBoxLayout(frame);
    const QMargins room = frame->room();
    col->setContentsMargins(room.left() + 20, room.top() + 20, room.right() + 20, room.bottom() + 20);
    col->setSpacing(theme::space::lg);
    col->addWidget(header(d));
    // A short column scrolls the paper whole instead of pressing its rows into each other.
    QScrollArea* paperScroll = verticalScroller(nullptr, paper(d));
    paperScroll->setObjectName(QStringLiteral("pv-paper-scroll"));
    // The paper takes all spare height; the header and the buttons keep theirs.
    col->addWidget(paperScroll, 1);
    col->addWidget(buttons(d));
    content_ = frame;
    lay_->addWidget(frame);
    frame->show();
    // Child widgets looked up before this signal belong to the discarded tree and have to be found
    // again.
    emit rebuilt();
}

QWidget* SaleReceiptPreview::header(const std::optional<SaleDetail>& d) {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    auto* caption = mono(pvTx("CHEK KO‘RINISHI", "ВИД ЧЕКА"), t.accentStrong, 13, 700);
    // mono() passes 0 as the third style argument, so the caption's style is set again with 0.06
    // there.
    caption->setStyle(DsType::mono(t.accentStrong, 13, 0.06, 700));
    caption->setObjectName(QStringLiteral("pv-caption"));
    row->addWidget(caption, 1);
    if (d) {
        const auto [tone, text] = pill(*d);
        row->addWidget(new PvPill(tone, text), 0, Qt::AlignVCenter);
    }
    return w;
}

QWidget* SaleReceiptPreview::paper(const std::optional<SaleDetail>& d) {
    const AppTokens& t = tk(this);
    auto* sheet = new PvPanel(true);
    sheet->setObjectName(QStringLiteral("pv-paper"));
    auto* col = new QVBoxLayout(sheet);
    const QMargins room = sheet->room();
    col->setContentsMargins(room.left() + 20, room.top() + 20, room.right() + 20, room.bottom() + 18);
    col->setSpacing(theme::space::xs);
    // Three cases in order: no detail and no failure is a load in progress, no detail with a
    // failure offers a retry, and any detail is drawn even if a later load failed.
    if (!d && !st_->error()) {
        auto* skeleton = new DsSkeletonList(4, QMargins(0, 0, 0, 0));
        skeleton->setObjectName(QStringLiteral("pv-loading"));
        col->addWidget(skeleton);
        col->addStretch(1);
        return sheet;
    }
    if (!d) {
        // The tap holds the state, not the sheet: the retry signals a change at once, and the
        // rebuild discards this button while the state lives on.
        QPointer<ReceiptPreviewState> st(st_);
        auto* retry = new DsButton(i18n::t(QStringLiteral("retry")), [st] {
            if (st) async::detach(st->_load(), QStringLiteral("receipt preview retry"));
        }, DsButtonKind::ghost);
        retry->setObjectName(QStringLiteral("pv-retry"));
        retry->setIcon(QStringLiteral("refresh"));
        retry->setButtonHeight(44);
        col->addStretch(1);
        col->addWidget(retry, 0, Qt::AlignCenter);
        col->addStretch(1);
        return sheet;
    }
    const SaleDetail& s = *d;
    auto* cart = new DsIcon(QStringLiteral("shopping_cart"), 26);
    cart->setColor(t.ok);
    cart->setObjectName(QStringLiteral("pv-cart"));
    col->addWidget(cart, 0, Qt::AlignHCenter);
    const std::optional<JsonView> shop = s.shop();
    const QString shopName = shop ? shop->s("name") : QString();
    if (!shopName.isEmpty()) {
        auto* name = mono(shopName, t.text, 15, 700);
        name->setObjectName(QStringLiteral("pv-shop"));
        name->setAlignment(Qt::AlignHCenter);
        col->addWidget(name);
    }
    // Only non-empty parts are collected, so a shop with just an address or just a phone gets no
    // stray separator, and one with neither gets no line.
    QStringList contacts;
    if (shop) {
        if (!shop->s("address").isEmpty()) contacts << shop->s("address");
        const QString phone = format::formatPhoneSoft(shop->s("phone"));
        if (!phone.isEmpty()) contacts << phone;
    }
    if (!contacts.isEmpty()) {
        auto* line = mono(contacts.join(QStringLiteral(" · ")), t.muted, 12);
        line->setObjectName(QStringLiteral("pv-contacts"));
        line->setMaxLines(2);
        line->setAlignment(Qt::AlignHCenter);
        col->addWidget(line);
    }
    col->addWidget(new ReceiptDash);
    col->addWidget(twoColumns(i18n::t(QStringLiteral("receipt")) + QStringLiteral(" #") + QString::number(s.id()),
                              format::fmtDateTime(s.createdAt()), "pv-number"));
    const std::optional<JsonView> seller = s.seller();
    const QString sellerName = seller ? seller->s("name") : QString();
    const std::optional<JsonView> customer = s.customer();
    const QString customerName = customer ? customer->s("name") : QString();
    // Without a cashier the left text is empty, which also keeps PvPeople in one row; without a
    // customer a fixed text stands in for the name.
    col->addWidget(new PvPeople(sellerName.isEmpty() ? QString() : pvTx("Kassir", "Кассир") + QStringLiteral(": ") + sellerName,
                                customerName.isEmpty() ? pvTx("Mijoz tanlanmagan", "Клиент не выбран") : customerName));
    col->addWidget(new ReceiptDash);

    auto* lines = new QWidget;
    lines->setObjectName(QStringLiteral("pv-lines"));
    auto* ll = new QVBoxLayout(lines);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(theme::space::xs);
    for (const SaleItem& item : s.items()) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("pv-line"));
        auto* bl = new QVBoxLayout(block);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(theme::space::hair);
        auto* name = mono(item.name(), t.text, 13, 600);
        name->setObjectName(QStringLiteral("pv-line-name"));
        bl->addWidget(name);
        // The amount is quantity times price as sold, with neither returns nor the discount taken
        // off; the discount has its own row further down.
        bl->addWidget(twoColumns(lineLeft(item), QString(), "pv-line-row",
                                 mono(moneyText(item.qty() * item.price()), t.text, 13, 700)));
        ll->addWidget(block);
    }
    // Keeps a few lines at the top of a tall area instead of spreading them over it.
    ll->addStretch(1);
    QScrollArea* scroll = verticalScroller(nullptr, lines);
    scroll->setObjectName(QStringLiteral("pv-lines-scroll"));
    col->addWidget(scroll, 1);

    col->addWidget(new ReceiptDash);
    col->addWidget(twoColumns(pvTx("Chegirma", "Скидка"), i18n::group(s.discount()), "pv-discount"));
    auto* totalRow = twoColumns(QString(), QString(), "pv-total", mono(i18n::fmt(s.total()), t.text, 18, 700));
    // twoColumns makes its left label small and muted, so the total's label is found by name and
    // given the text and size of its amount.
    if (auto* left = totalRow->findChild<DsElidedText*>(QStringLiteral("pv-left"))) {
        left->setText(pvTx("JAMI", "ИТОГО"));
        left->setStyle(DsType::mono(t.text, 18, 0, 700));
    }
    col->addWidget(totalRow);

    auto* thanks = new QWidget;
    auto* tl = new QHBoxLayout(thanks);
    tl->setContentsMargins(0, theme::space::xs, 0, 0);
    tl->setSpacing(theme::space::base);
    tl->addWidget(new ReceiptQrMark, 0, Qt::AlignVCenter);
    auto* text = new DsElidedText(pvTx("Xaridingiz uchun rahmat! Chekni Telegram orqali saqlang",
                                       "Спасибо за покупку! Сохраните чек в Telegram"),
                                  DsType::text(12, {.color = t.muted}));
    text->setMaxLines(3);
    text->setObjectName(QStringLiteral("pv-thanks"));
    tl->addWidget(text, 1);
    col->addWidget(thanks);
    // Every row but the lines keeps its own height; the lines give way first.
    for (int i = 0; i < col->count(); ++i)
        if (QWidget* row = col->itemAt(i)->widget(); row && row != scroll)
            row->setMinimumHeight(row->sizeHint().height());
    return sheet;
}

QWidget* SaleReceiptPreview::buttons(const std::optional<SaleDetail>& d) {
    auto* w = new PvButtons;
    w->setObjectName(QStringLiteral("pv-buttons"));
    QHBoxLayout* row = w->bottomRow();
    QPointer<SaleReceiptPreview> self(this);
    ReturnTile* ret = nullptr;
    // The return is offered only while some line has something left to give back; otherwise ret
    // stays null and setParts leaves the other two alone.
    if (d && sale_card::canReturn(*d)) {
        // The tap acts on the detail drawn with this button, not on whatever the state holds at
        // the time of the tap.
        const SaleDetail copy = *d;
        ret = new ReturnTile(pvTx("Qaytarish", "Возврат"), 56, [self, copy] {
            if (self) async::detach(self->_return(copy), QStringLiteral("receipt preview return"));
        });
        ret->setObjectName(QStringLiteral("pv-return"));
    }
    const bool sending = st_->sending();
    // Stays empty while there is no detail or a send is running, so the button then has no action;
    // the rebuild after the send gives it one again.
    DsTap sendTap;
    if (d && !sending) {
        const int64_t id = d->id();
        sendTap = [self, id] {
            if (self) async::detach(self->st_->_send(self, id), QStringLiteral("receipt preview send"));
        };
    }
    auto* send = new DsButton(QString(), sendTap, DsButtonKind::secondary);
    send->setObjectName(QStringLiteral("pv-send"));
    send->setIcon(QStringLiteral("send"));
    send->setIconWrapper([](QWidget* icon) -> QWidget* { return new Kf(receipt_not_sent::aFly(), icon); });
    send->setButtonHeight(56);
    send->setFixedSize(56, 56);
    send->setLoading(sending);
    send->setToolTip(i18n::t(QStringLiteral("sendReceipt")));
    row->addWidget(send);

    DsTap printTap;
    if (d && !st_->printing()) {
        const SaleDetail copy = *d;
        printTap = [self, copy] {
            if (self) async::detach(self->st_->_print(copy), QStringLiteral("receipt preview print"));
        };
    }
    auto* print = new DsButton(pvTx("Chop etish", "Печать"), printTap);
    print->setObjectName(QStringLiteral("pv-print"));
    print->setIcon(QStringLiteral("print"));
    print->setButtonHeight(56);
    print->setExpand(true);
    print->setLoading(st_->printing());
    print->setMinimumWidth(90);
    row->addWidget(print, 1);
    // Comes last because it measures the finished buttons. It also puts the return button into a
    // row, which gives it its parent.
    w->setParts(ret, send, print);
    return w;
}

// ---- the paper's decoration -------------------------------------------------------------------

ReceiptDash::ReceiptDash(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pv-dash"));
    // An odd height leaves 4 px above and 4 px below the 1 px line drawn at y = 4.
    setFixedHeight(9);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QList<QPair<int, int>> ReceiptDash::dashes(int width) {
    QList<QPair<int, int>> out;
    // Dashes of 6 px start every 10 px, as pairs of start and excluded end, and the last one is
    // cut at the edge. A width of 25 gives 0 to 6, 10 to 16 and 20 to 25; a width of 0 gives none.
    for (int x = 0; x < width; x += 10) out << qMakePair(x, qMin(x + 6, width));
    return out;
}

void ReceiptDash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(tk(this).line);
    for (const auto& [a, b] : dashes(width())) p.drawRect(QRect(a, 4, b - a, 1));
}

ReceiptQrMark::ReceiptQrMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pv-qr"));
    setFixedSize(64, 64);
    // As a child widget the laser lies over the squares painted below. Its colour is read once
    // here, while the squares take theirs on each paint.
    auto* laser = new Laser(aQr(), Laser::Opts{.color = tk(this).accent, .inset = 4}, this);
    laser->setObjectName(QStringLiteral("pv-laser"));
    laser->setGeometry(rect());
}

void ReceiptQrMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setClipRect(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(tk(this).text, 0.85));
    // A row is a step in y, a column a step in x, 4 px each, so the 64 px mark has room for 16 by
    // 16 squares; the clip cuts anything beyond. The mark receives no sale data, so its pattern
    // does not depend on the sale shown.
    const int n = cells(width());
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (filled(r, c)) p.drawRect(QRect(c * 4, r * 4, 4, 4));
}
