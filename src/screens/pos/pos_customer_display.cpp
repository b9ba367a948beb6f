/*
 * Shows the customer the sale beside the cashier's desk: the cart's lines and total, and either a
 * code to pay by or a thank-you once the sale is done. The state object chooses between the live
 * active cart and a finished sale's result and turns both into display texts. The widget builds
 * its fixed frame once in the constructor. After that, a change of the controller or of the mode
 * leads to refresh(), which pushes texts and lines into that frame and lets the mode switch and
 * the side card rebuild themselves when their own content differs. Resizing across one width swaps
 * between a wide and a compact set of measures.
 */
#include "screens/pos/pos_customer_display.h"

#include "core/i18n.h"
#include "core/narx.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/pos/pos_kassa.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/decor.h"
#include "ui/frames.h"
#include "ui/qr_image.h"
#include "ui/row_list.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace pos_ui;
using namespace std::chrono_literals;

namespace {

// The language is looked up at the moment of the call, so texts set from refresh() are chosen anew
// each time it runs.
QString dtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The modes are strings because they also go into the buttons' object names and into the key that
// decides whether the side card is rebuilt.
const QString kPay = QStringLiteral("pay");
const QString kThanks = QStringLiteral("thanks");

// Takes a widget off the screen at once but deletes it from the event loop, since the call may
// come from a signal or a tap still running. Its name is cleared so that a lookup finds the
// replacement and not the widget waiting for deletion. Null is accepted, which the first build
// relies on.
void retire(QWidget* w) {
    if (!w) return;
    w->hide();
    w->setObjectName(QString());
    w->deleteLater();
}

QString som() { return dtx("so'm", "сум"); }

// A card of the display; its shadow lies in the room kept inside the widget.
class DisplayCard : public QWidget {
public:
    explicit DisplayCard(qreal radius = 24) : radius_(radius) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    // The card is painted inside the shadow margins, so a layout on it must add
    // theme::cardShadowRoom() to its own margins, or its children would lie over the shadow.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        posCard(tk(this), {.r = radius_}).paint(p, QRectF(rect()).marginsRemoved(QMarginsF(theme::cardShadowRoom())));
    }

private:
    qreal radius_;
};

// The amount in white, bold, shrunk until it fits its width.
class FitAmount : public QWidget {
public:
    FitAmount() {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height comes from the largest size, 64 * 1.1 = 70.4 rounded up to 71, so a shrunken
        // amount does not move what lies below it.
        setFixedHeight(int(std::ceil(kSize * 1.1)));
    }
    void setText(const QString& t) {
        if (t == text_) return;
        text_ = t;
        // The amount is only painted, so the accessible name is what carries it to a screen
        // reader.
        setAccessibleName(t);
        update();
    }
    const QString& text() const { return text_; }
    static constexpr qreal kSize = 64;
    // Tries 64, 62 and so on down to 22 and takes the first size whose text fits. The letter
    // spacing shrinks in proportion, from -1.92 at 64 to -0.96 at 32, and is part of the measured
    // width. Size 20 is the floor and is returned without measuring.
    QFont fontFor(qreal w) const {
        for (qreal s = kSize; s > 20; s -= 2) {
            QFont f = DsType::font(s, 800, true);
            f.setLetterSpacing(QFont::AbsoluteSpacing, -1.92 * s / kSize);
            if (QFontMetricsF(f).horizontalAdvance(text_) <= w) return f;
        }
        return DsType::font(20, 800, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(fontFor(width()));
        p.setPen(Qt::white);
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
};

} // namespace

// ---- the state ------------------------------------------------------------------------------

PosCustomerDisplayState::PosCustomerDisplayState(PosController* controller, QString seller,
                                                 std::optional<PosSaleResult> result, QObject* parent)
    : QObject(parent), controller_(controller), seller_(std::move(seller)), result_(std::move(result)),
      mode_(result_ ? kThanks : kPay) {}

// An unknown mode or the current one is ignored, so changed() is emitted only for a real switch.
// The thank-you mode can be chosen by hand without a finished sale; changeText() is then empty.
void PosCustomerDisplayState::setMode(const QString& mode) {
    if ((mode != kPay && mode != kThanks) || mode == mode_) return;
    mode_ = mode;
    emit changed();
}

// lines(), total() and discount() make the same choice of source, so the figures shown together
// belong to one sale. With no controller or no active cart the list is empty and both amounts are
// 0.
QList<CartLine> PosCustomerDisplayState::lines() const {
    if (showsResult()) return result_->lines;
    const Cart* cart = controller_ ? controller_->active() : nullptr;
    return cart ? cart->lines : QList<CartLine>{};
}

int64_t PosCustomerDisplayState::total() const {
    if (showsResult()) return result_->total;
    const Cart* cart = controller_ ? controller_->active() : nullptr;
    return cart ? carts::cartTotal(*cart) : 0;
}

int64_t PosCustomerDisplayState::discount() const {
    if (showsResult()) return result_->discount;
    const Cart* cart = controller_ ? controller_->active() : nullptr;
    return cart ? carts::cartDiscount(*cart) : 0;
}

// This reads the live cart even while a finished sale is on show, so callers must check for the
// pay mode before they use it, as lit() and refresh() do.
std::optional<CartLine> PosCustomerDisplayState::lastAdded() const {
    return controller_ ? controller_->lastAdded() : std::nullopt;
}

// The match is by product id, so it does not depend on the line's position or quantity.
bool PosCustomerDisplayState::lit(const CartLine& line) const {
    if (mode_ != kPay) return false;
    const std::optional<CartLine> last = lastAdded();
    return last && last->product.id() == line.product.id();
}

QString PosCustomerDisplayState::shopName() const {
    const auto& shop = Session::shop();
    return shop ? shop->s("name") : QString();
}

// Only the first word of the seller's name is shown; simplified() turns tabs and runs of spaces
// into single spaces first. A blank name leaves just the role word.
QString PosCustomerDisplayState::registerText() const {
    const QStringList words = seller_.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return dtx("Kassa", "Касса") + QStringLiteral(" 1 · ") + dtx("Sotuvchi", "Продавец") + QLatin1Char(' ') +
           (words.isEmpty() ? QString() : words.first());
}

// Keeps the ASCII digits and drops everything else: "12 34-56" gives "123456". The explicit range
// is narrower than QChar::isDigit(), which also accepts digits of other scripts.
QString PosCustomerDisplayState::cardDigits(const QString& cardNumber) {
    QString out;
    for (const QChar c : cardNumber)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

// The code holds the bare card digits. With no shop, or with fewer than kMinCardDigits digits, the
// text is empty and rebuildSide() leaves the code's box out.
QString PosCustomerDisplayState::qrText() const {
    const auto& shop = Session::shop();
    const QString digits = cardDigits(shop ? shop->s("card_number") : QString());
    return digits.size() >= kMinCardDigits ? digits : QString();
}

// Change is told only for a finished sale paid wholly in cash, so a card, debt or mixed sale gives
// an empty text. A cash sale with nothing to return still shows 0.
QString PosCustomerDisplayState::changeText() const {
    if (mode_ != kThanks || !result_ || result_->method != QLatin1String("cash")) return {};
    return dtx("Qaytim", "Сдача") + QStringLiteral(": ") + i18n::group(double(result_->change)) + QLatin1Char(' ') + som();
}

// The discount is named only from 1 upwards; at 0 the line is the currency alone.
QString PosCustomerDisplayState::currencyText() const {
    const int64_t d = discount();
    QString out = som();
    if (d >= 1) out += QStringLiteral(" · ") + dtx("chegirma", "скидка") + QLatin1Char(' ') + i18n::group(double(d));
    return out;
}

// The price starts from the product's sell_price and its own discount_percent; the quantity of the
// line plays no part in it.
QString PosCustomerDisplayState::unitPriceText(const Product& p) {
    const double price = narx::priceAfter(p.n("sell_price"), p.n("discount_percent"));
    return i18n::group(price) + QLatin1Char(' ') + som() + QStringLiteral(" / ") + units::unitName(pos_kassa::unitOf(p));
}

QString PosCustomerDisplayState::qtyText(const CartLine& line) {
    return units::qtyText(line.qty) + QLatin1Char(' ') + units::unitName(pos_kassa::unitOf(line.product));
}

// The rounding is left to pos_kassa, so this display adds no rounding rule of its own.
QString PosCustomerDisplayState::sumText(const CartLine& line) { return i18n::group(double(pos_kassa::jsRoundLine(line))); }

// ---- the lines ------------------------------------------------------------------------------

int PosDisplayLineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// The delegate paints from at() and not from these roles. The accessible text joins the name with
// the same quantity and sum texts that the row paints.
QVariant PosDisplayLineModel::data(const QModelIndex& index, int role) const {
    const CartLine* l = at(index.row());
    if (!l) return {};
    if (role == Qt::DisplayRole) return l->product.name();
    if (role == Qt::AccessibleTextRole)
        return l->product.name() + QStringLiteral(", ") + PosCustomerDisplayState::qtyText(*l) + QStringLiteral(", ") +
               PosCustomerDisplayState::sumText(*l);
    return {};
}

// The rows and the highlighted product change inside one reset, so the view cannot paint new rows
// with an old highlight.
void PosDisplayLineModel::setLines(const QList<CartLine>& lines, std::optional<int64_t> litProduct) {
    beginResetModel();
    rows_ = lines;
    lit_ = litProduct;
    endResetModel();
}

// The pointer leads into rows_ and holds only until the next setLines(); a row out of range gives
// null, which callers must check.
const CartLine* PosDisplayLineModel::at(int row) const { return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr; }

// The highlight is kept as a product id, not as a row, so if two lines hold the same product both
// are lit.
bool PosDisplayLineModel::litAt(int row) const {
    const CartLine* l = at(row);
    return l && lit_ && l->product.id() == *lit_;
}

QSize PosDisplayLineRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, kHeight}; }

void PosDisplayLineRow::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    // These locals hide the class constants of the same names: they carry the widths for the
    // current compact or wide form, which the column heads take as well.
    const int kQtyWidth = qtyWidth(), kSumWidth = sumWidth();
    const auto* model = qobject_cast<const PosDisplayLineModel*>(index.model());
    const CartLine* line = model ? model->at(index.row()) : nullptr;
    if (!line) return;
    const AppTokens& t = tk(opt.widget);
    // The view passes one painter from row to row, so the font, pen and hints set here must be
    // restored at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(opt.rect);
    // The highlight is filled first, so that the separating line stays visible on top of it.
    if (model->litAt(index.row())) p->fillRect(r, t.okSoft);
    p->fillRect(QRectF(r.left(), r.bottom() - 0.5, r.width(), 1), t.line);
    const qreal pad = this->pad();
    // The columns are placed from the right edge and the name gets what is left. In a row 700 wide
    // with a pad of 24, a sum of 160 and a quantity of 120, the sum starts at 516, the quantity at
    // 396 with 108 usable, and the name runs from 24 to 384.
    const QRectF sum(r.right() - pad - kSumWidth, r.top(), kSumWidth, r.height());
    const QRectF qty(sum.left() - kQtyWidth, r.top(), kQtyWidth - 12, r.height());
    // On a very narrow row the remainder would turn negative; the lower bound of 0 keeps the
    // rectangle valid for eliding and drawing.
    const QRectF name(r.left() + pad, r.top() + 10, std::max<qreal>(0, qty.left() - r.left() - pad - 12), 32);
    const QRectF sub(name.left(), name.bottom() + 2, name.width(), 22);

    QFont nf = DsType::font(22, 600);
    p->setFont(nf);
    p->setPen(t.text);
    // The text is cut with the metrics of the very font it is drawn in; other metrics would cut
    // too early or run into the quantity.
    p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(nf).elidedText(line->product.name(), Qt::ElideRight, name.width()));
    QFont sf = DsType::font(15, 400, true);
    p->setFont(sf);
    p->setPen(t.muted);
    p->drawText(sub, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(sf).elidedText(PosCustomerDisplayState::unitPriceText(line->product), Qt::ElideRight, sub.width()));
    // The quantity and the sum give way by a smaller step before they are cut.
    const text_fit::Fit q = text_fit::fit(PosCustomerDisplayState::qtyText(*line), qty.width(), 22, 500, 14, 1);
    p->setPen(t.text);
    text_fit::draw(*p, qty, q, Qt::AlignRight | Qt::AlignVCenter);
    const text_fit::Fit s = text_fit::fit(PosCustomerDisplayState::sumText(*line), sum.width(), 24, 800, 14, 1);
    text_fit::draw(*p, sum, s, Qt::AlignRight | Qt::AlignVCenter);
    p->restore();
}

// ---- the screen -----------------------------------------------------------------------------

PosCustomerDisplay::PosCustomerDisplay(PosController* controller, const QString& seller,
                                       const std::optional<PosSaleResult>& result, std::function<void()> onClose,
                                       QWidget* parent)
    : QWidget(parent), state_(new PosCustomerDisplayState(controller, seller, result, this)), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("posCustomerDisplay"));
    setFocusPolicy(Qt::StrongFocus);
    auto* row = posRow(this, QMargins(32, 28, 32, 28), 28);
    auto* cartCol = new QWidget;
    auto* cc = posColumn(cartCol, {}, 16);
    cc->addWidget(topBar());
    cc->addWidget(cartCard(), 1);
    row->addWidget(cartCol, 1);
    payColumn_ = new QWidget;
    payColumn_->setObjectName(QStringLiteral("posDisplayPay"));
    payColumn_->setFixedWidth(kPayWidth);
    auto* pc = posColumn(payColumn_, {}, 16);
    pc->addWidget(totalCard());
    auto* sideCard = new DisplayCard;
    sideCard->setObjectName(QStringLiteral("posDisplaySide"));
    sideLay_ = posColumn(sideCard, theme::cardShadowRoom() + QMargins(24, 24, 24, 24), 0);
    pc->addWidget(sideCard, 1);
    row->addWidget(payColumn_, 0);
    // A mode change and a cart change share one path. Both connections have this widget as
    // context, so they end with it. Without a controller only the mode can trigger a refresh.
    connect(state_, &PosCustomerDisplayState::changed, this, [this] { refresh(); });
    if (controller) connect(controller, &PosController::changed, this, [this] { refresh(); });
    // This must come last: refresh() uses the labels, the model, the strip and the side layout
    // without checking them, and the builders above create them.
    refresh();
}

// The cast holds because totalCard() is the one place that sets amount_, and it stores a FitAmount
// there.
QString PosCustomerDisplay::amountText() const { return static_cast<FitAmount*>(amount_)->text(); }

QWidget* PosCustomerDisplay::topBar() {
    const AppTokens& t = tk();
    auto* bar = new QWidget;
    bar->setFixedHeight(64);
    auto* row = posRow(bar, {}, kBarGap);
    topRow_ = row;
    row->addWidget(new PosLogo(64, 38), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(theme::space::hair);
    shop_ = new PosLabel(QString(), DsType::title(t.text, 22));
    shop_->setObjectName(QStringLiteral("posDisplayShop"));
    // Beside the mode switch of a narrow display the name takes a smaller size before it is cut.
    shop_->setSmallest(kShopSmallest);
    names->addWidget(shop_);
    register_ = new PosLabel(QString(), posText(t.muted, 15));
    register_->setObjectName(QStringLiteral("posDisplayRegister"));
    register_->setSmallest(kRegisterSmallest);
    names->addWidget(register_);
    row->addLayout(names, 1);
    // The holder starts empty; rebuildSwitch() puts the mode buttons into it and can replace them
    // without touching the rest of the bar.
    switchLay_ = new QHBoxLayout;
    switchLay_->setContentsMargins(0, 0, 0, 0);
    row->addLayout(switchLay_);
    auto* closeFace = new PaintedBox([this](QPainter& p, const QRectF& r) {
        // The tokens are read at each paint, so the box follows the theme in force at that moment
        // and not the one it was built under.
        const AppTokens& tt = tk(this);
        posFill(p, r, 16, tt.surface, tt.line, 1);
    });
    closeFace->setFixedSize(48, 48);
    posRow(closeFace)->addWidget(new PosIcon(icons::close, 22, t.text), 0, Qt::AlignCenter);
    QPointer<PosCustomerDisplay> self(this);
    auto* close = new PosTap(closeFace, [self] { if (self && self->onClose_) self->onClose_(); }, 0.94);
    close->setObjectName(QStringLiteral("posDisplayClose"));
    close->setToolTip(dtx("Yopish", "Закрыть"));
    row->addWidget(close, 0, Qt::AlignVCenter);
    return bar;
}

// Used both when the buttons are built and when the width class changes, so a switch rebuilt on a
// narrow display gets the narrow sides at once.
QMargins PosCustomerDisplay::modePad() const {
    const int side = compact_ ? kCompactModePad : kModePad;
    return {side, 0, side, 0};
}

double PosCustomerDisplay::modeFill(const QString& mode) const { return pos_onoff::value(modeLooks_.value(mode)); }

// Builds the buttons on the first call and again when the language changes. A plain mode change
// only moves the existing tweens, because new buttons would start at their final look and the fade
// would be lost.
void PosCustomerDisplay::rebuildSwitch() {
    const QString key = I18n::lang();
    if (switch_ && key == switchShown_) {
        // Only the mode moved: the fills change over their time.
        for (auto it = modeLooks_.cbegin(); it != modeLooks_.cend(); ++it) pos_onoff::set(it.value(), it.key() == state_->mode());
        // The buttons are told apart by their object names, such as "posDisplayMode-pay", which
        // must stay in step with the names given below.
        for (auto* tap : switch_->findChildren<PosTap*>())
            tap->setProperty("selected", tap->objectName() == QStringLiteral("posDisplayMode-") + state_->mode());
        return;
    }
    switchShown_ = key;
    retire(switch_);
    // The tweens in the map drove the retired buttons, so the map is emptied before the new ones
    // are entered.
    modeLooks_.clear();
    const AppTokens& t = tk();
    auto* card = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        posFill(p, r, 16, tt.surface, tt.line, 1);
    });
    card->setObjectName(QStringLiteral("posDisplayModes"));
    card->setFixedHeight(48);
    auto* row = posRow(card, QMargins(4, 4, 4, 4), 4);
    QPointer<PosCustomerDisplay> self(this);
    for (const auto& [mode, label] : {std::pair{kPay, dtx("QR to'lov", "QR оплата")}, std::pair{kThanks, dtx("Rahmat", "Спасибо")}}) {
        const bool on = state_->mode() == mode;
        // The face's painter needs the tween, yet the tween is made with the face. The shared
        // holder breaks this circle: the painter captures it empty and it is filled once the tween
        // exists.
        auto look = std::make_shared<QPointer<ColorTween>>();
        auto* face = new PaintedBox([this, look](QPainter& p, const QRectF& r) {
            const double k = pos_onoff::value(*look);
            if (k > 0) posFill(p, r, 12, theme::withOpacity(tk(this).accent, k));
        });
        auto* text = new PosLabel(label, posText(on ? QColor(Qt::white) : t.text, 15, {.weight = 700}), 1, Qt::AlignCenter);
        posRow(face, modePad())->addWidget(text);
        // The text turns white as the fill comes in.
        QPointer<PosLabel> textRef(text);
        // At 0 the text has this colour, at 1 it is white, and at 0.5 it is halfway, in step with
        // the fill's opacity.
        const QColor plain = t.text;
        auto* tween = pos_onoff::make(kModeMs, on, face, [textRef, plain](double k) {
            if (textRef) textRef->setColor(ColorTween::mix({plain}, {QColor(Qt::white)}, k).value(0));
        });
        *look = tween;
        modeLooks_.insert(mode, tween);
        // The callback takes its own copy, since the loop's binding is gone by the time the button
        // is tapped.
        const QString m = mode;
        auto* tap = new PosTap(face, [self, m] { if (self) self->state_->setMode(m); }, 0.94);
        tap->setObjectName(QStringLiteral("posDisplayMode-") + mode);
        tap->setProperty("selected", on);
        row->addWidget(tap);
    }
    switchLay_->addWidget(card);
    // A child added to a parent that is already visible does not appear at once, so it is shown
    // explicitly.
    card->show();
    switch_ = card;
}

QWidget* PosCustomerDisplay::cartCard() {
    const AppTokens& t = tk();
    auto* card = new DisplayCard;
    card->setObjectName(QStringLiteral("posDisplayCart"));
    auto* col = posColumn(card, theme::cardShadowRoom(), 0);
    auto* heads = new PaintedBox([this](QPainter& p, const QRectF& r) {
        p.fillRect(QRectF(r.left(), r.bottom() - 0.5, r.width(), 1), tk(this).line);
    });
    heads->setFixedHeight(52);
    auto* hr = posRow(heads, QMargins(24, 0, 24, 0), 0);
    const DsTextStyle head = posText(t.muted, 14, {.weight = 600});
    hr->addWidget(new PosLabel(dtx("Tovar", "Товар"), head), 1);
    qtyHead_ = new PosLabel(dtx("Miqdor", "Кол-во"), head, 1, Qt::AlignRight | Qt::AlignVCenter);
    // The heads start with the wide widths; resizeEvent() replaces them with the delegate's own
    // whenever the compact form changes.
    qtyHead_->setFixedWidth(PosDisplayLineRow::kQtyWidth);
    hr->addWidget(qtyHead_);
    sumHead_ = new PosLabel(dtx("Summa", "Сумма"), head, 1, Qt::AlignRight | Qt::AlignVCenter);
    sumHead_->setFixedWidth(PosDisplayLineRow::kSumWidth);
    hr->addWidget(sumHead_);
    heads_ = heads;
    col->addWidget(heads);
    model_ = new PosDisplayLineModel(this);
    PaintedListView::Options o;
    // The list takes no keyboard focus, so the keys stay with the display, whose keyPressEvent()
    // handles Escape.
    o.focusable = false;
    list_ = new PaintedListView(o);
    list_->setObjectName(QStringLiteral("posDisplayLines"));
    list_->setModel(model_);
    // A view does not own its delegate, so the list is made its parent. The delegate paints
    // nothing unless the model is a PosDisplayLineModel.
    rows_ = new PosDisplayLineRow(list_);
    list_->setItemDelegate(rows_);
    list_->setFrameShape(QFrame::NoFrame);
    // Without its own background the viewport lets the card behind it show through.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    col->addWidget(list_, 1);
    strip_ = new PaintedBox([this](QPainter& p, const QRectF& r) {
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), tk(this).line);
    });
    strip_->setObjectName(QStringLiteral("posDisplayLast"));
    strip_->setFixedHeight(52);
    auto* sr = posRow(strip_, QMargins(24, 0, 24, 0), 10);
    sr->addWidget(new PosLiveDot(10), 0, Qt::AlignVCenter);
    stripText_ = new PosLabel(QString(), posText(t.okStrong, 16, {.weight = 600}));
    stripText_->setObjectName(QStringLiteral("posDisplayLastText"));
    sr->addWidget(stripText_, 1, Qt::AlignVCenter);
    col->addWidget(strip_);
    return card;
}

QWidget* PosCustomerDisplay::totalCard() {
    auto* card = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const QRectF box = r.marginsRemoved(QMarginsF(theme::cardShadowRoom()));
        theme::paintShadows(p, box, 28, tk(this).raisedShadow);
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, QColor::fromRgba(0xFF3D6BFF));
        g.setColorAt(1, QColor::fromRgba(0xFF1546E8));
        QPainterPath path;
        path.addRoundedRect(box, 28, 28);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, g);
    });
    card->setObjectName(QStringLiteral("posDisplayTotal"));
    totalCard_ = card;
    auto* col = posColumn(card, theme::cardShadowRoom() + QMargins(26, 26, 26, 26), 4);
    // White at 217 of 255, about 85 percent opaque, sets the captions back from the pure white
    // amount.
    const QColor soft = QColor(255, 255, 255, 217);
    col->addWidget(new PosLabel(dtx("Jami to'lov", "К оплате"), posText(soft, 18, {.weight = 600})));
    auto* amount = new FitAmount;
    amount->setObjectName(QStringLiteral("posDisplayAmount"));
    amount_ = amount;
    // The first amount shown does not pop; each change after it does.
    pop_ = new PopOnChange(i18n::group(double(state_->total())), amount);
    col->addWidget(pop_);
    currency_ = new PosLabel(QString(), posText(soft, 18, {.weight = 600}));
    currency_->setObjectName(QStringLiteral("posDisplayCurrency"));
    col->addWidget(currency_);
    return card;
}

void PosCustomerDisplay::rebuildSide() {
    const QString qr = state_->mode() == kPay ? state_->qrText() : QString();
    // The key joins what the side card depends on: the mode, the code's text, the change text and
    // the language. Adding goods to the cart alters none of them, so the code and its moving beam
    // are not rebuilt with each scan.
    const QString key = state_->mode() + QLatin1Char('|') + qr + QLatin1Char('|') + state_->changeText() + I18n::lang();
    if (side_ && key == sideShown_) return;
    sideShown_ = key;
    // The old side stays in the layout until it is deleted, but a hidden widget takes no room
    // there, so the new one gets the whole card.
    retire(side_);
    const AppTokens& t = tk();
    side_ = new QWidget;
    auto* col = posColumn(side_, {}, 0);
    col->addStretch(1);
    if (state_->mode() == kPay) {
        if (!qr.isEmpty()) {
            const int inner = 14;
            auto* box = new PaintedBox([this](QPainter& p, const QRectF& r) {
                const QRectF b = r.marginsRemoved(QMarginsF(theme::cardShadowRoom()));
                theme::paintShadows(p, b, 22, tk(this).cardShadow);
                // Fixed white, not a theme colour, keeps a light margin around the code under any
                // theme.
                posFill(p, b, 22, Qt::white);
            });
            box->setObjectName(QStringLiteral("posDisplayQrBox"));
            const QMargins room = theme::cardShadowRoom();
            // The box has no layout, so its size is summed by hand: a code of 200 with 14 on both
            // sides and a shadow room of 10 each way makes 248. The image and the beam are then
            // placed from the same room and inner offsets.
            box->setFixedSize(kQrSize + 2 * inner + room.left() + room.right(), kQrSize + 2 * inner + room.top() + room.bottom());
            auto* image = new QrImage(qr, kQrSize, box);
            image->setObjectName(QStringLiteral("posDisplayQr"));
            image->move(room.left() + inner, room.top() + inner);
            const QColor accent = t.accent;
            auto* beam = new PaintedBox([accent](QPainter& p, const QRectF& r) {
                QColor glow = accent;
                glow.setAlphaF(0.25f);
                p.fillRect(r, glow);
                QColor c = accent;
                c.setAlphaF(0.7f);
                p.fillRect(QRectF(r.left(), r.center().y() - 1.5, r.width(), 3), c);
            });
            beam->setFixedSize(kQrSize, 15);
            auto* blink = new Blink(beam, 1400ms, 0.4, box);
            blink->setObjectName(QStringLiteral("posDisplayBeam"));
            // The band is 15 high, so taking 7 from the middle centres it: on a code of 200 it
            // covers 93 to 108. Being made after the image, it lies above it.
            blink->setGeometry(room.left() + inner, room.top() + inner + kQrSize / 2 - 7, kQrSize, 15);
            col->addWidget(box, 0, Qt::AlignHCenter);
            col->addSpacing(theme::space::lg);
        }
        auto* scan = new PosLabel(dtx("Kamera bilan skanerlang", "Отсканируйте камерой"), posText(t.text, 22, {.weight = 700}), 2,
                                  Qt::AlignCenter);
        scan->setObjectName(QStringLiteral("posDisplayScan"));
        col->addWidget(scan);
        col->addSpacing(theme::space::lg);
        col->addWidget(new PosLabel(dtx("Click, Payme yoki bank ilovasi orqali to'lang", "Оплатите через Click, Payme или банк"),
                                    posText(t.muted, 16), 3, Qt::AlignCenter));
    } else {
        col->addWidget(new PosDrawCheck(140, t.ok, t.okSoft, false), 0, Qt::AlignHCenter);
        col->addSpacing(18);
        auto* thanks = new PosLabel(dtx("Xaridingiz uchun rahmat!", "Спасибо за покупку!"), DsType::title(t.text, 28), 3,
                                    Qt::AlignCenter);
        thanks->setObjectName(QStringLiteral("posDisplayThanks"));
        col->addWidget(thanks);
        if (const QString change = state_->changeText(); !change.isEmpty()) {
            col->addSpacing(theme::space::base);
            auto* c = new PosLabel(change, posText(t.muted, 18, {.weight = 600}), 2, Qt::AlignCenter);
            c->setObjectName(QStringLiteral("posDisplayChange"));
            col->addWidget(c);
        }
    }
    col->addStretch(1);
    sideLay_->addWidget(side_);
    side_->show();
}

// Runs in full on every change; the switch, the side card and the amount compare with what they
// already show and skip needless work.
void PosCustomerDisplay::refresh() {
    shop_->setText(state_->shopName());
    register_->setText(state_->registerText());
    rebuildSwitch();
    const QList<CartLine> lines = state_->lines();
    const std::optional<CartLine> last = state_->lastAdded();
    std::optional<int64_t> lit;
    if (state_->mode() == kPay && last) lit = last->product.id();
    model_->setLines(lines, lit);
    // The search gives the first line of the product. If the product is not among the lines, row
    // equals their count and nothing scrolls. It has to follow setLines(), because the index must
    // belong to the new rows.
    if (lit)
        if (const int row = int(std::find_if(lines.begin(), lines.end(), [&](const CartLine& l) { return l.product.id() == *lit; }) -
                                lines.begin());
            row < lines.size())
            list_->scrollTo(model_->index(row), QAbstractItemView::EnsureVisible);
    const bool strip = state_->mode() == kPay && last.has_value();
    // The strip goes away with the thank-you even if the live cart still has a last added line.
    strip_->setVisible(strip);
    if (strip)
        stripText_->setText(dtx("Oxirgi qo'shilgan", "Последний товар") + QStringLiteral(": ") + last->product.name() +
                            QStringLiteral(" × ") + units::qtyText(last->qty));
    // The text is formatted exactly as the one PopOnChange was created with in totalCard();
    // another format would count as a change and pop on the first refresh.
    const QString amount = i18n::group(double(state_->total()));
    static_cast<FitAmount*>(amount_)->setText(amount);
    pop_->setValue(amount);
    currency_->setText(state_->currencyText());
    rebuildSide();
}

void PosCustomerDisplay::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Keys reach only the focused widget, so without this Escape would not close a display that
    // has just been shown.
    setFocus();
}

void PosCustomerDisplay::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool compact = width() < kCompactBelow;
    // The measures are set only when the width crosses kCompactBelow, not at each step of a drag.
    // A width equal to the limit counts as wide.
    if (compact == compact_) return;
    compact_ = compact;
    // A narrow display: less room at the edges and between the columns, a narrower payment
    // column and narrower figures, so that the names and the code keep theirs.
    payColumn_->setFixedWidth(compact ? kCompactPayWidth : kPayWidth);
    layout()->setContentsMargins(compact ? QMargins(theme::space::xxl, theme::space::xl, theme::space::xxl, theme::space::xl) : QMargins(theme::space::x4l, theme::space::x3l, theme::space::x4l, theme::space::x3l));
    layout()->setSpacing(compact ? theme::space::xxl : theme::space::x3l);
    totalCard_->layout()->setContentsMargins(theme::cardShadowRoom() +
                                             (compact ? QMargins(theme::space::xxl, theme::space::xl, theme::space::xxl, theme::space::xl) : QMargins(26, 26, 26, 26)));
    sideLay_->setContentsMargins(theme::cardShadowRoom() + (compact ? QMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::base) : QMargins(theme::space::page, theme::space::page, theme::space::page, theme::space::page)));
    // The top bar's gaps and the mode buttons' sides close up, leaving the shop's name and the register line their room.
    topRow_->setSpacing(compact ? kCompactBarGap : kBarGap);
    // Existing buttons get their new sides here. modePad() reads compact_, so it must already hold
    // the new value.
    if (switch_)
        for (auto* tap : switch_->findChildren<PosTap*>()) tap->child()->layout()->setContentsMargins(modePad());
    // The delegate must switch first: the head widths and the pads below are read from it, which
    // keeps the heads and the strip in line with the painted columns.
    rows_->setCompact(compact);
    qtyHead_->setFixedWidth(rows_->qtyWidth());
    sumHead_->setFixedWidth(rows_->sumWidth());
    const int pad = rows_->pad();
    heads_->layout()->setContentsMargins(pad, 0, pad, 0);
    strip_->layout()->setContentsMargins(pad, 0, pad, 0);
    // The view is not told that its delegate changed. The row height is the same in both forms, so
    // a repaint is enough and no new layout is needed.
    list_->viewport()->update();
}

// Escape is consumed even when no close callback was given.
void PosCustomerDisplay::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        if (onClose_) onClose_();
        e->accept();
        return;
    }
    // Every other key is the frame's: its scanner keeps reading codes.
    e->ignore();
}
