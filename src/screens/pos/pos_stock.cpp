/*
 * Builds the dialog shown when the cart asks for more than the stock holds, and returns the
 * cashier's choice. showPosStock() wraps the cart and the short rows in a PosStockState, which
 * works out its figures once; PosStock draws them and rebuilds its whole body when the choice
 * changes or the window crosses the height limit. A button closes the route with the choice as an
 * int, and showPosStock() turns it back into the enum.
 */
#include "screens/pos/pos_stock.h"

#include "core/i18n.h"
#include "core/units.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace pos_ui;
using namespace std::chrono_literals;

namespace {

QString stx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// A row that isn't an object, or lacks the key, yields the shared null value, so callers can chain
// the json readers without checks. The reference may point into the row and then lives no longer
// than it.
const Json& stockRowField(const Json& row, const char* key) {
    if (!row.is_object()) return json::nullValue();
    auto it = row.find(key);
    return it == row.end() ? json::nullValue() : *it;
}

// Trimmed and lowercased to match the cart side in posStockLine(); a row without a usable name
// gives an empty string, which that lookup treats as no name.
QString stockRowName(const Json& row) {
    return json::asStr(stockRowField(row, "name")).value_or(QString()).trimmed().toLower();
}

// NaN and infinity count as missing, so figuresFor() falls through to the cart line instead of
// carrying them into its arithmetic.
std::optional<double> stockFinite(const Json& v) {
    const std::optional<double> d = json::asDouble(v);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

const pos_ui::Icon& stockWarnIcon() {
    static const pos_ui::Icon i{QStringLiteral("M12 3 2 20h20z"), QStringLiteral("M12 10v4M12 17h.01")};
    return i;
}

const pos_ui::Icon& stockBoxIcon() {
    static const pos_ui::Icon i{QStringLiteral("M3 7l9-4 9 4v10l-9 4-9-4z"), QStringLiteral("M3 7l9 4 9-4M12 11v10")};
    return i;
}

// The meter: the bad soft track, the ok fill from the left, dipping on its loop.
class StockMeter : public QWidget {
public:
    explicit StockMeter(double fill) : fill_(fill) {
        setObjectName(QStringLiteral("posStockMeter"));
        setProperty("fill", fill);
        setFixedHeight(10);
        loop_ = new anim::Loop(this, PosKfs::sMeter().period, [this](double t) {
            dip_ = PosKfs::sMeter().at(t).scaleX;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        pos_ui::posFill(p, r, 5, t.badSoft);
        // With r 500 wide, a fill of 0.4 draws 200 at rest and 30 at the bottom of the dip, where
        // the scale is 0.15.
        const qreal w = r.width() * fill_ * dip_;
        if (w > 0) pos_ui::posFill(p, QRectF(r.left(), r.top(), w, r.height()), 5, t.ok);
    }

private:
    double fill_;
    double dip_ = 1;
    anim::Loop* loop_;
};

} // namespace

QString posStockChoiceText(PosStockChoice c) {
    switch (c) {
    case PosStockChoice::Trim: return QStringLiteral("PosStockChoice.trim");
    case PosStockChoice::Sell: return QStringLiteral("PosStockChoice.sell");
    case PosStockChoice::Remove: return QStringLiteral("PosStockChoice.remove");
    case PosStockChoice::Intake: return QStringLiteral("PosStockChoice.intake");
    }
    return QString();
}

namespace PosKfs {
const KfSpec& sMeter() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("sMeter");
        k.period = 5000ms;
        k.curve = anim::Curve::easeInOut();
        k.origin = QPointF(-1, 0);
        // Each pair is a position in the period and a scale: full up to 0.6, down to 0.15 at 0.64,
        // then a slow climb back to full at the end.
        k.scaleX = KfSpec::Track{{0, 1}, {0.6, 1}, {0.64, 0.15}, {1, 1}};
        return k;
    }();
    return s;
}
} // namespace PosKfs

// ---- the state ---------------------------------------------------------------------------------

PosStockState::PosStockState(QList<Json> rows, Cart cart, QString cartName, QObject* parent)
    : QObject(parent), rows_(std::move(rows)), cart_(std::move(cart)), cartName_(std::move(cartName)),
      f_(figuresFor(rows_, cart_)) {}

// Only the first row is described; the others are just counted. Name, quantity and stock each come
// from the row when it has them, then from the matching cart line, and otherwise stay at their
// defaults. The line points into the cart passed in, so its values are copied out and the pointer
// is not kept.
PosStockFigures PosStockState::figuresFor(const QList<Json>& rows, const Cart& cart) {
    PosStockFigures f;
    const Json first = rows.isEmpty() ? Json::object() : rows.first();
    const CartLine* line = pos_stock::posStockLine(cart, first);
    f.hasLine = line != nullptr;
    if (const std::optional<QString> n = json::asStr(stockRowField(first, "name"))) f.name = *n;
    else if (line) f.name = line->product.name();
    if (const std::optional<double> q = stockFinite(stockRowField(first, "qty"))) f.inCart = *q;
    else if (line) f.inCart = line->qty;
    if (const std::optional<double> s = stockFinite(stockRowField(first, "stock"))) f.stock = *s;
    else if (line) f.stock = std::isfinite(line->product.stock()) ? line->product.stock() : 0;
    f.stock = std::clamp(f.stock, -kStockLimit, kStockLimit);
    if (line) {
        const QString unit = line->product.s("unit").trimmed();
        f.unit = unit.isEmpty() ? QStringLiteral("dona") : unit;
        const double price = carts::productLinePrice(line->product);
        // The price is known only from the cart line. A non-finite one becomes 0, since casting it
        // to an integer is undefined.
        f.price = std::isfinite(price) ? int64_t(std::round(price)) : 0;
    } else {
        f.unit = stx("dona", "шт");
    }
    // Stock 3 for 5 in the cart fills 0.6. Negative stock clamps to 0, and a quantity of 0 skips
    // the division.
    f.fill = f.inCart > 0 ? std::clamp(f.stock / f.inCart, 0.0, 1.0) : 0;
    // Three short rows read as the first name followed by +2.
    if (rows.size() >= 2) f.more = QStringLiteral(" +") + QString::number(rows.size() - 1);
    return f;
}

void PosStockState::select(int choice) {
    // Choosing the same option again stops here, as changed() makes the view rebuild itself
    // completely.
    if (choice < 0 || choice > 2 || choice == choice_) return;
    choice_ = choice;
    emit changed();
}

QString PosStockState::qty(double v) const { return units::qtyText(v) + QLatin1Char(' ') + f_.unit; }

QString PosStockState::optionTitle(int choice) const {
    switch (choice) {
    case 0: return stx("Qoldiqcha qo'yish", "Поставить остаток") + QStringLiteral(" — ") + qty(f_.stock);
    case 1: return stx("Baribir sotilsinmi?", "Всё равно продать?");
    case 2: return stx("Savatdan olib tashlash", "Убрать из корзины");
    }
    return QString();
}

QString PosStockState::optionSubtitle(int choice) const {
    const QString stock = units::qtyText(f_.stock);
    switch (choice) {
    case 0:
        // The pair is made with the figure inside, so the Cyrillic form reads it whole.
        return i18n::tx(QStringLiteral("Savatdagi miqdor ") + stock + QStringLiteral(" ga tushiriladi"),
                        QStringLiteral("Количество в корзине станет ") + stock);
    // With 5 in the cart and 3 in stock this names -2, the stock left after the sale.
    case 1: return stx("Ombor minusga tushadi: qoldiq", "Склад уйдёт в минус: остаток") + QLatin1Char(' ') + qty(f_.stock - f_.inCart);
    case 2: return f_.name + QLatin1Char(' ') + stx("savatdan olinadi", "будет убран из корзины");
    }
    return QString();
}

QString PosStockState::confirmLabel() const {
    switch (choice_) {
    case 1: return stx("Minusga sotish", "Продать в минус");
    case 2: return stx("Olib tashlash", "Убрать");
    // Choice 0 falls here: the label carries the amount that would stay in the cart.
    default: return qty(f_.stock) + QLatin1Char(' ') + stx("bilan davom etish", "— продолжить");
    }
}

QString PosStockState::shortfallText() const {
    return qty(f_.inCart - f_.stock) + QLatin1Char(' ') + stx("yetmaydi", "не хватает");
}

QString PosStockState::summaryText() const {
    return f_.name + QLatin1Char(' ') + stx("omborda yetarli emas, qoldiq", "не хватает, остаток") + QLatin1Char(' ') +
           qty(f_.stock);
}

QString PosStockState::priceLine() const {
    return i18n::group(double(f_.price)) + QLatin1Char(' ') + stx("so'm", "сум") + QStringLiteral(" / ") + f_.unit +
           QStringLiteral(" · ") + cartName_;
}

// ---- the view ----------------------------------------------------------------------------------

PosStock::PosStock(PosStockState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("posStockDialog"));
    // The state arrives without a parent from showPosStock(); taking it over here ties its life to
    // the view.
    state_->setParent(this);
    lay_ = pos_ui::posColumn(this);
    connect(state_, &PosStockState::changed, this, [this] { rebuild(); });
    rebuild();
}

void PosStock::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The window's height decides the form; it is followed while the dialog is open.
    if (!watched_) {
        // Looked up on show because window() gives the real host only once the dialog sits in it.
        // The filter goes on once, and not on this widget when it is its own window.
        watched_ = window();
        if (watched_ && watched_ != this) watched_->installEventFilter(this);
    }
    fitWindow();
}

bool PosStock::eventFilter(QObject* o, QEvent* e) {
    if (o == watched_ && e->type() == QEvent::Resize) fitWindow();
    return QWidget::eventFilter(o, e);
}

void PosStock::fitWindow() {
    if (!watched_) return;
    const bool shortWindow = watched_->height() < kShortWindow;
    // A resize that stays on the same side of the limit ends here, without a rebuild.
    if (shortWindow == compact_) return;
    compact_ = shortWindow;
    rebuild();
}

// Does nothing when the dialog has no navigator or route. The int sent is what showPosStock()
// checks and casts back.
void PosStock::closeWith(PosStockChoice c) {
    if (Navigator* nav = Navigator::of(this))
        if (Route* r = nav->routeOf(this)) nav->close(r, QVariant(int(c)));
}

// Makes the body anew from the state, since the marked option, the confirm label and the spacing
// depend on the choice or on the compact form.
void PosStock::rebuild() {
    if (body_) {
        // Out of the tree at once, deleted later: the tap that got us here is inside it.
        body_->hide();
        lay_->removeWidget(body_);
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    const AppTokens& t = tk();
    const PosStockFigures& f = state_->figures();
    body_ = new QWidget;
    auto* col = pos_ui::posColumn(body_, {}, compact_ ? theme::space::sm : theme::space::lg);
    // The button and option callbacks hold this guarded pointer and check it, so a tap arriving
    // after the view is gone does nothing.
    QPointer<PosStock> self(this);

    auto* head = new PosDialogHead(stockWarnIcon(), t.warnSoft, t.warnStrong,
                                   stx("Omborda yetarli tovar yo'q", "На складе не хватает товара"),
                                   stx("Qoldiq yetmaydi — avval tovar kirimini qiling yoki miqdorni kamaytiring",
                                       "Остатка не хватает — оформите приход или уменьшите количество"));
    head->setObjectName(QStringLiteral("posStockHead"));
    col->addWidget(head);

    // The product card.
    auto* card = new PaintedBox([this](QPainter& p, const QRectF& r) {
        // Read again at each paint, unlike the colours handed to the labels below, which are
        // picked when the body is built.
        const AppTokens& tt = tk(this);
        pos_ui::posFill(p, r, 20, tt.surface2);
    });
    card->setObjectName(QStringLiteral("posStockCard"));
    auto* cr = pos_ui::posRow(card, compact_ ? QMargins(14, 8, 16, 8) : QMargins(14, 12, 16, 12), theme::space::base);
    auto* tile = new PaintedBox([this](QPainter& p, const QRectF& r) { pos_ui::posFill(p, r, 16, tk(this).warnSoft); });
    tile->setFixedSize(52, 52);
    pos_ui::posRow(tile)->addWidget(new PosIcon(stockBoxIcon(), 26, t.warnStrong), 0, Qt::AlignCenter);
    cr->addWidget(tile, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(theme::space::hair);
    auto* name = new PosLabel(f.name + f.more, posText(t.text, 17, {.weight = 800}));
    name->setObjectName(QStringLiteral("posStockName"));
    names->addWidget(name);
    auto* price = new PosLabel(state_->priceLine(), posText(t.muted, 13, {.weight = 600}));
    price->setObjectName(QStringLiteral("posStockPrice"));
    names->addWidget(price);
    cr->addLayout(names, 1);
    auto figure = [&](const QString& label, const QString& value, const QColor& color, const QString& objName,
                      bool blink) {
        auto* box = new QVBoxLayout;
        box->setSpacing(0);
        box->addWidget(new PosLabel(label, posText(t.muted, 12, {.weight = 700}), 1, Qt::AlignRight | Qt::AlignVCenter));
        auto* v = new PosLabel(value, posText(color, 20, {.weight = 800}), 1, Qt::AlignRight | Qt::AlignVCenter);
        v->setObjectName(objName);
        // Kept at its full width so that a long product name gives way, not the figure.
        v->setMinimumWidth(v->sizeHint().width());
        QWidget* shown = v;
        if (blink) shown = new Kf(PosKfs::pBlink(1600ms), v);
        box->addWidget(shown, 0, Qt::AlignRight);
        cr->addLayout(box);
    };
    figure(stx("Savatda", "В корзине"), units::qtyText(f.inCart), t.text, QStringLiteral("posStockInCart"), false);
    figure(stx("Omborda", "На складе"), units::qtyText(f.stock), t.badStrong, QStringLiteral("posStockStock"), true);
    col->addWidget(card);

    col->addWidget(new StockMeter(f.fill));

    auto* summary = new QHBoxLayout;
    summary->setSpacing(theme::space::base);
    auto* sumText = new PosLabel(state_->summaryText(), posText(t.text, 14, {.weight = 600}));
    sumText->setObjectName(QStringLiteral("posStockSummary"));
    summary->addWidget(sumText, 1);
    auto* shortfall = new PosLabel(state_->shortfallText(), posText(t.badStrong, 14, {.weight = 800}), 1,
                                   Qt::AlignRight | Qt::AlignVCenter);
    shortfall->setObjectName(QStringLiteral("posStockShortfall"));
    shortfall->setMinimumWidth(shortfall->sizeHint().width());
    summary->addWidget(shortfall);
    col->addLayout(summary);

    for (int i = 0; i < 3; ++i) {
        // The index is the state's choice number and goes into the callback by value, as the loop
        // variable is gone by the time of a tap. Option 1, selling below zero, is the one coloured
        // as bad.
        auto* row = new PosRadioRow(state_->choice() == i, state_->optionTitle(i), state_->optionSubtitle(i),
                                    i == 1 ? std::optional<QColor>(t.badStrong) : std::nullopt,
                                    [self, i] { if (self) self->state_->select(i); }, 68, true);
        row->setObjectName(QStringLiteral("posStockOption-") + QString::number(i));
        col->addWidget(row);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::base);
    // Leaves at once whichever option is marked, while the confirm button asks the state at the
    // moment of the tap.
    auto* intake = new PosButton({.label = stx("Tovar kirimi", "Приход товара"), .icon = stockBoxIcon(),
                                  .onTap = [self] { if (self) self->closeWith(PosStockChoice::Intake); },
                                  .height = 60, .fontSize = 16});
    intake->setObjectName(QStringLiteral("posStockIntake"));
    buttons->addWidget(intake, 10);
    auto* ok = new PosButton({.label = state_->confirmLabel(), .icon = icons::check,
                              .onTap = [self] { if (self) self->closeWith(self->state_->confirmValue()); },
                              .height = 60, .fontSize = 17, .primary = true});
    ok->setObjectName(QStringLiteral("posStockConfirm"));
    buttons->addWidget(ok, 14);
    col->addLayout(buttons);

    lay_->addWidget(body_);
    // Shown right away instead of waiting for the layout, which shows a child added under a
    // visible parent only on a later event loop pass.
    body_->show();
}

namespace pos_stock {

// Tries product_id, then id when the first gives no number, and then the name. An id that matches
// no line isn't final: the name is still tried. The first match wins, and the pointer is good only
// while the cart's lines stay unchanged.
const CartLine* posStockLine(const Cart& cart, const Json& row) {
    std::optional<int64_t> id = json::asInt(stockRowField(row, "product_id"));
    if (!id) id = json::asInt(stockRowField(row, "id"));
    if (id)
        for (const CartLine& l : cart.lines)
            if (l.product.id() == id) return &l;
    const QString name = stockRowName(row);
    if (name.isEmpty()) return nullptr;
    for (const CartLine& l : cart.lines)
        if (l.product.name().trimmed().toLower() == name) return &l;
    return nullptr;
}

CartLine* posStockLine(Cart& cart, const Json& row) {
    // Casting const away is allowed here because the cart came in as non-const.
    return const_cast<CartLine*>(posStockLine(static_cast<const Cart&>(cart), row));
}

QCoro::Task<std::optional<PosStockChoice>> showPosStock(QWidget* context, Cart cart, QString cartName,
                                                        QList<Json> rows) {
    auto build = [cart, cartName, rows](QWidget*) -> QWidget* {
        return new PosStock(new PosStockState(rows, cart, cartName));
    };
    QCoro::Task<std::optional<int>> shown = pos_dialog::showPosDialog<int>(context, build, PosStock::kWidth);
    const std::optional<int> v = co_await std::move(shown);
    // A dismissed dialog and an int outside 0 to 3 both come back as no choice, so the cast below
    // sees only the codes 0 to 3.
    if (!v || *v < 0 || *v > 3) co_return std::nullopt;
    co_return PosStockChoice(*v);
}

} // namespace pos_stock
