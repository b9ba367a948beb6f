/*
 * Runs a goods intake at the desk: holds the four typed fields, works out stock, margin and sums
 * from them, draws them and sends the result. PosIntakeState owns the data, and its changed signal
 * makes PosIntake throw its content away and build it again. Taps on tiles and keys go back into
 * the state through guarded pointers. save() is a coroutine that checks name and quantity, sends
 * the intake, then writes the threshold, reloads the controller, opens the label sheet if asked
 * and calls onDone. State, view and controller may be gone after a co_await, so they are held by
 * QPointer across it.
 */
#include "screens/pos/pos_intake.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/units.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "shell/nav.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/frames.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace pos_ui;
using namespace std::chrono_literals;

namespace {

QString pinTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
QString pinSom() { return pinTx("so'm", "сум"); }

// Grouped in whole numbers: eight digits times eight overflow a double's exact range.
QString pinGroup(int64_t v) {
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it
    // signed would overflow.
    const uint64_t a = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    // The sign is put on after grouping, so -1234567 groups the digits 1234567 and gets its minus
    // in front.
    return (v < 0 ? QStringLiteral("-") : QString()) + i18n::thousands(QString::number(a));
}

// A function-local static, built on first use and empty until setLabelSheet() fills it. save()
// tests it for emptiness and falls back to the shell's sheet.
PosIntakeState::LabelSheet& pinLabelSheetHook() {
    static PosIntakeState::LabelSheet hook;
    return hook;
}

// Plain digits only: "120" passes, while an empty text, "2.5" and "-3" fail. n(), shown() and
// key() all use this to tell a typed number from a stored fraction.
bool pinWhole(const QString& s) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(s).hasMatch();
}

// A stored price as the field's text: a whole number, halves up; empty unless above 0.
QString pinPriceText(const std::optional<Product>& p, std::string_view key) {
    if (!p) return {};
    const double v = p->n(key);
    // Written as a negated comparison so that NaN is turned away too. Infinity has to go before
    // the cast below, which is undefined for it.
    if (!(v > 0) || !std::isfinite(v)) return {};
    // 1249.5 becomes "1250" and 1249.4 becomes "1249". A price below one half, such as 0.4,
    // becomes "0".
    return QString::number(int64_t(std::floor(v + 0.5)));
}

// "kFill": the profit bar shrinks and grows back every six seconds.
const anim::Track& pinFillTrack() {
    // Pairs of time and scale over one loop of 6000 ms: full until 3.6 s, down to a fifth at 3.84
    // s, back to full at 6 s.
    static const anim::Track t{{0, 1}, {0.6, 1}, {0.64, 0.2}, {1, 1}};
    return t;
}

// A rounded track with a coloured fill over it. The fraction is fixed when the bar is built; the
// loop changes only scale_, which paintEvent() multiplies in, so a new margin needs a new bar.
class PinFillBar : public QWidget {
public:
    PinFillBar(double fraction, QColor color, QWidget* parent = nullptr)
        : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)), color_(color) {
        setObjectName(QStringLiteral("posIntakeBar"));
        setFixedHeight(10);
        loop_ = new anim::Loop(this, 6000ms, [this](double t) {
            scale_ = anim::keyframes(pinFillTrack(), t, anim::Curve::easeOut());
            update();
        });
    }
    // The clamped share as given, without the animation's scale.
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        posFill(p, r, 5, tk(this).surface2);
        // At a width of 300, a fraction of 0.4 fills 120, and 24 at the low point of the loop,
        // where the scale is 0.2.
        const qreal w = r.width() * fraction_ * scale_;
        // With a margin of 0 only the track is drawn.
        if (w > 0) posFill(p, QRectF(r.left(), r.top(), w, r.height()), 5, color_);
    }

private:
    double fraction_;
    QColor color_;
    double scale_ = 1;
    anim::Loop* loop_ = nullptr;
};

// Adds a muted caption and a bold figure to a row. Both get their size hint as minimum width, so
// the layout cannot squeeze them. Only the figure carries the object name.
void pinAddBold(QHBoxLayout* row, const QString& label, const QString& value, const QString& name) {
    const AppTokens& t = tk();
    auto* l = new PosLabel(label + QStringLiteral(": "), posText(t.muted, 14, {.weight = 600}));
    l->setMinimumWidth(l->sizeHint().width());
    row->addWidget(l, 0, Qt::AlignVCenter);
    auto* v = new PosLabel(value, posText(t.text, 14, {.weight = 800}));
    v->setObjectName(name);
    v->setMinimumWidth(v->sizeHint().width());
    row->addWidget(v, 0, Qt::AlignVCenter);
}

} // namespace

// ---- the state ---------------------------------------------------------------------------

void PosIntakeState::setLabelSheet(LabelSheet sheet) { pinLabelSheetHook() = std::move(sheet); }

PosIntakeState::PosIntakeState(PosController* controller, std::optional<Product> product, std::optional<QString> code,
                               std::function<void()> onDone, QObject* parent)
    : QObject(parent), controller_(controller), product_(std::move(product)), code_(std::move(code)),
      onDone_(std::move(onDone)) {
    // Reads product_, so it has to run after the initialisers above have moved the product in. It
    // emits nothing; the view makes its own first build.
    reset();
}

// The order also places the tiles, two to a row, and the list is what activate() checks a key
// against.
const QStringList& PosIntakeState::fields() {
    static const QStringList keys{QStringLiteral("qty"), QStringLiteral("cost"), QStringLiteral("sell"), QStringLiteral("min")};
    return keys;
}

// An unknown key gives an empty label.
QString PosIntakeState::fieldLabel(const QString& key) {
    if (key == QLatin1String("qty")) return pinTx("Qancha keldi", "Сколько пришло");
    if (key == QLatin1String("cost")) return pinTx("Kirim narxi", "Цена прихода");
    if (key == QLatin1String("sell")) return pinTx("Sotuv narxi", "Цена продажи");
    if (key == QLatin1String("min")) return pinTx("Kam qoldi chegarasi", "Порог «мало»");
    return {};
}

// Called on every redraw of the desk, so the usual case must cost nothing and must not disturb
// what is being typed.
void PosIntakeState::configure(std::optional<Product> product, std::optional<QString> code, std::function<void()> onDone) {
    // Taken over before the early return, so that the newest callback is the one save() calls even
    // when product and code are the same.
    onDone_ = std::move(onDone);
    // The same object shares its document: a new look-up answer is another one, even when equal.
    const bool sameProduct = product.has_value() == product_.has_value() &&
                             (!product || &product->map() == &product_->map());
    // Returning here keeps the typed values and emits no signal, so the view is not rebuilt.
    if (sameProduct && code == code_) return;
    product_ = std::move(product);
    code_ = std::move(code);
    reset();
    emit changed();
}

// Fills the fields from the product, or leaves them empty for a new one, and makes the quantity
// active. It leaves busy_ alone: a save that is still running keeps its lock when the desk
// switches to another product.
void PosIntakeState::reset() {
    v_.clear();
    v_.insert(QStringLiteral("qty"), QString());
    v_.insert(QStringLiteral("cost"), pinPriceText(product_, "cost_price"));
    v_.insert(QStringLiteral("sell"), pinPriceText(product_, "sell_price"));
    // No stored threshold leaves the field empty, which save() treats differently from a typed 0.
    const std::optional<double> low = product_ ? product_->lowStockThreshold() : std::nullopt;
    v_.insert(QStringLiteral("min"), low ? units::qtyText(*low) : QString());
    active_ = QStringLiteral("qty");
    name_ = product_ ? product_->name() : QString();
    saved_ = false;
    // The text put in above is not typing; with the flag left set, save() could send a threshold
    // nobody entered for this product.
    minTyped_ = false;
}

// Never negative, since only digits pass the check. A key that is not in the hash reads as empty
// and so as 0, and toLongLong() gives 0 for digits too many for 64 bits.
int64_t PosIntakeState::n(const QString& key) const {
    const QString s = v_.value(key);
    if (!pinWhole(s)) return 0;
    return s.toLongLong();
}

QString PosIntakeState::unit() const {
    if (!product_) return pinTx("dona", "шт");
    const QString u = product_->s("unit");
    return u.isEmpty() ? QStringLiteral("dona") : u;
}

// Trimmed before the test, so a product code made of spaces counts as none and the scanned code is
// used.
QString PosIntakeState::barcode() const {
    const QString own = product_ ? product_->barcode().value_or(QString()).trimmed() : QString();
    if (!own.isEmpty()) return own;
    return code_.value_or(QString()).trimmed();
}

QString PosIntakeState::codeLine() const {
    QStringList parts;
    const QString code = barcode();
    if (!code.isEmpty()) parts << code;
    const QString cat = product_ ? product_->category().value_or(QString()) : QString();
    if (!cat.isEmpty()) parts << cat;
    return parts.join(QStringLiteral(" · "));
}

// A new product starts from 0, so its stock after the intake equals the typed quantity.
double PosIntakeState::stockNow() const { return product_ ? product_->stock() : 0; }

// The profit as a share of the sell price, not of the cost. Without a sell price it is 0, which
// also keeps the division below from dividing by zero.
int PosIntakeState::margin() const {
    const int64_t sell = n(QStringLiteral("sell"));
    if (sell <= 0) return 0;
    // profit / sell x 100 to a whole number, halves away from zero, in integers.
    const int64_t p100 = profit() * 100;
    // Adding one half before an integer division, with both sides doubled to stay whole. Cost 175
    // and sell 200 give a profit of 25 and p100 of 2500; (5000 + 200) / 400 is 13, the rounded
    // 12.5.
    const int64_t mag = (2 * (p100 < 0 ? -p100 : p100) + sell) / (2 * sell);
    const int64_t m = p100 < 0 ? -mag : mag;
    // A loss reads as 0, just like selling at cost, so callers that need to see a loss must ask
    // profit().
    return int(std::clamp<int64_t>(m, 0, 100));
}

// The loss is tested first because margin() would show it as 0 and it would pass for "warn". The
// limit applies to the rounded margin: cost 855 and sell 1000 make 14.5, rounded to 15, hence
// "ok". Empty prices give "warn".
QString PosIntakeState::tone() const {
    if (profit() < 0) return QStringLiteral("bad");
    return margin() >= 15 ? QStringLiteral("ok") : QStringLiteral("warn");
}

QString PosIntakeState::shown(const QString& key) const {
    const QString s = v_.value(key);
    // A stored threshold with a fraction is shown as stored; it reads as 0.
    if (!s.isEmpty() && !pinWhole(s)) return s;
    // An empty field comes through here as well and is shown as 0.
    return pinGroup(n(key));
}

// Built from the current fields without changing them. The low-stock threshold is not part of it;
// save() sends that in a request of its own.
Json PosIntakeState::body() const {
    Json b = Json::object();
    const QString code = barcode();
    // The key is left out altogether when there is no code, as the category is below.
    if (!code.isEmpty()) b["barcode"] = code.toStdString();
    b["name"] = name_.trimmed().toStdString();
    b["cost_price"] = n(QStringLiteral("cost"));
    b["sell_price"] = n(QStringLiteral("sell"));
    // A new product gets the fixed "dona" and not unit(), whose text for a new product goes
    // through pinTx() and is meant for the screen.
    b["unit"] = product_ ? unit().toStdString() : std::string("dona");
    const std::optional<double> per = product_ ? product_->priceQty() : std::nullopt;
    // A missing or non-finite value falls back to 1.
    b["price_qty"] = per && std::isfinite(*per) ? *per : 1.0;
    b["qty"] = n(QStringLiteral("qty"));
    const QString cat = product_ ? product_->category().value_or(QString()) : QString();
    if (!cat.isEmpty()) b["category"] = cat.toStdString();
    return b;
}

// Applies one keypad key to the active field. It does not look at busy_, so typing can go on
// during a save, which works on its own copies.
void PosIntakeState::key(const QString& k) {
    // The next input starts a new intake, so the save button gives up its "saved" caption.
    saved_ = false;
    // Set by any key sent to this field, even one that leaves the text as it was; save() compares
    // the value with the stored one later.
    if (active_ == QLatin1String("min")) minTyped_ = true;
    QString current = v_.value(active_);
    // A stored fraction is replaced by what is typed, not appended to.
    if (!current.isEmpty() && !pinWhole(current)) current.clear();
    v_.insert(active_, posKeyApply(current, k, {.max = kMaxDigits}));
    emit changed();
}

// A key outside fields() is ignored, so key() cannot start writing to an entry no tile shows.
void PosIntakeState::activate(const QString& key) {
    if (!fields().contains(key)) return;
    active_ = key;
    emit changed();
}

// Asks for the name in a dialog and stores it trimmed. A blank answer is accepted here and empties
// the name; save() checks for that itself.
QCoro::Task<void> PosIntakeState::rename(QWidget* context) {
    // The state can be destroyed while the dialog is open, so members are reached only through
    // this pointer afterwards.
    QPointer<PosIntakeState> self(this);
    const QString label = pinTx("Tovar nomi", "Название товара");
    sheets::PromptOpts opts;
    opts.initial = name_;
    QCoro::Task<std::optional<QString>> asked = sheets::promptDialog(context, label, label, opts);
    const std::optional<QString> answer = co_await std::move(asked);
    // A cancelled dialog leaves the name as it was.
    if (!self || !answer) co_return;
    self->name_ = answer->trimmed();
    emit self->changed();
}

// Sends the intake and does what follows from it. Only a failed intake counts as a failed save;
// trouble with the threshold, the reload or the label comes after the goods are in and does not
// stop the later steps.
QCoro::Task<void> PosIntakeState::save(QWidget* context, bool label) {
    // busy_ stays set until the label sheet has closed, so a tap during the request or the steps
    // after it does nothing.
    if (busy_) co_return;
    QPointer<PosIntakeState> self(this);
    QPointer<QWidget> view(context);
    if (name_.trimmed().isEmpty()) {
        QCoro::Task<void> asked = rename(context);
        co_await std::move(asked);
        // self is tested first, since the state may have gone with the dialog. No name after the
        // prompt ends the save with nothing sent.
        if (!self || self->name_.trimmed().isEmpty()) co_return;
    }
    if (n(QStringLiteral("qty")) <= 0) {
        Toast::error(pinTx("Miqdorni kiriting", "Введите количество"));
        // Makes the quantity active, so the next key goes where the number is missing.
        active_ = QStringLiteral("qty");
        emit changed();
        co_return;
    }
    // Set before the request is awaited; the signal then redraws the panel with its save button
    // busy.
    busy_ = true;
    emit changed();
    // Everything needed later is copied before the request, because key(), rename() and
    // configure() can change the fields, the name and the product while it runs.
    const QString name = name_.trimmed();
    const int64_t qty = n(QStringLiteral("qty"));
    const std::optional<Product> given = product_;
    // A prefilled threshold is not sent back, and one that was typed and then cleared leaves the
    // stored value alone.
    const bool writeMin = minTyped_ && !v_.value(QStringLiteral("min")).isEmpty();
    const int64_t min = n(QStringLiteral("min"));
    QPointer<PosController> controller = controller_;
    const Json sent = body();

    std::optional<Product> answer;
    try {
        // A throw leaves answer empty, and that is how the code below tells a refusal from
        // success.
        QCoro::Task<Product> asked = Api::intake(sent);
        answer = co_await std::move(asked);
    } catch (...) {
        toast::actionFailed(std::current_exception(), pinTx("Kirim saqlanmadi", "Приход не сохранён"));
    }
    if (!answer) {
        // Refused: the typed values stay for another try.
        if (self) {
            self->busy_ = false;
            emit self->changed();
        }
        co_return;
    }

    // From here the goods are in: nothing below may send them twice.
    const std::optional<int64_t> id = answer->id() ? answer->id() : (given ? given->id() : std::nullopt);
    // -1 stands for no stored threshold. A typed value is never negative, so it differs from -1
    // and even a typed 0 is written; typing 5 over a stored 5 sends nothing.
    const double stored = given ? given->lowStockThreshold().value_or(-1) : -1;
    if (id && writeMin && double(min) != stored) {
        try {
            Json change = {{"low_stock_threshold", min}};
            QCoro::Task<Product> patched = Api::updateProduct(*id, change);
            co_await std::move(patched);
        } catch (const std::exception& e) {
            // The threshold is not queued; offline it simply stays as it was.
            qInfo() << "pos intake: threshold not written:" << e.what();
        }
    }
    // Shown even when the state is gone, which is why it uses the copies of name and quantity.
    Toast::success(pinTx("Kirim saqlandi", "Приход сохранён"), name + QStringLiteral(" · +") + QString::number(qty));
    if (!self) co_return;
    // Turns the button's caption to "saved" while busy_ still holds for the reload and the label.
    self->saved_ = true;
    emit self->changed();
    if (controller) {
        QCoro::Task<void> loaded = controller->load();
        co_await std::move(loaded);
        // The controller is tested again because it may have gone during the load. A load failure
        // is read from loadError() here and ends in a toast.
        if (controller && controller->loadError()) toast::loadFailed(controller->loadError());
    }
    if (!self) co_return;
    // Needs a living view to open over and at least one source for the sheet; otherwise the label
    // is passed over and the save still finishes.
    if (label && view && (pinLabelSheetHook() || shell_screens::makers().intakeLabelSheet)) {
        // The sheet belongs to the intake screens: the shell hands it over.
        const LabelSheet sheet = pinLabelSheetHook() ? pinLabelSheetHook() : shell_screens::makers().intakeLabelSheet;
        try {
            QCoro::Task<void> shownSheet = sheet(view, *answer);
            co_await std::move(shownSheet);
        } catch (...) {
            // Only reported: the intake stands, and onDone still runs.
            toast::actionFailed(std::current_exception(), pinTx("Yorliq chop etilmadi", "Этикетка не напечатана"));
        }
    }
    if (!self) co_return;
    // Copied out because the signal below or the callback itself may lead to configure(), which
    // replaces onDone_, or to the end of this object.
    const std::function<void()> done = self->onDone_;
    self->busy_ = false;
    emit self->changed();
    // Comes last, with busy_ already off, and nothing touches the state after it.
    if (done) done();
}

// ---- the view ----------------------------------------------------------------------------

PosIntake::PosIntake(PosController* controller, const std::optional<Product>& product, const std::optional<QString>& code,
                     std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), state_(new PosIntakeState(controller, product, code, std::move(onDone), this)) {
    setObjectName(QStringLiteral("posScreen-intake"));
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    // Connected once the state exists. Each change rebuilds the whole content, so no widget has to
    // be updated by hand.
    connect(state_, &PosIntakeState::changed, this, [this] { refresh(); });
    // Built in the full-size form first; the window's size is looked at in showEvent().
    build();
}

void PosIntake::configure(const std::optional<Product>& product, const std::optional<QString>& code,
                          std::function<void()> onDone) {
    // The view is rebuilt through the changed signal, and so only if the state finds another
    // product or code.
    state_->configure(product, code, std::move(onDone));
}

// The top-level window is looked up on showing, as the widget may be placed into its parents after
// construction.
void PosIntake::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!watched_) {
        watched_ = window();
        // When this widget is itself the window, no filter is put on it.
        if (watched_ && watched_ != this) watched_->installEventFilter(this);
    }
    fitWindow();
}

bool PosIntake::eventFilter(QObject* o, QEvent* e) {
    if (o == watched_ && e->type() == QEvent::Resize) fitWindow();
    // The resize is only observed; the window still gets it.
    return QWidget::eventFilter(o, e);
}

// Picks the short and narrow forms from the window's size. A height of 759 is short and 760 is
// not, and the width works the same way.
void PosIntake::fitWindow() {
    if (!watched_) return;
    const bool shortWindow = watched_->height() < kShortWindow;
    const bool narrowWindow = watched_->width() < kNarrowWindow;
    // Rebuilds only when a limit is crossed, not on every step of a resize.
    if (shortWindow == compact_ && narrowWindow == narrow_) return;
    compact_ = shortWindow;
    narrow_ = narrowWindow;
    build();
}

void PosIntake::refresh() { build(); }

// Replaces the whole content with widgets for the current state. Pointers to anything inside body_
// are good only until the next call.
void PosIntake::build() {
    // Read while the old scroller still exists; without this each key press would throw the list
    // back to the top.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    if (body_) {
        body_->hide();
        layout()->removeWidget(body_);
        // Deleted later, because the rebuild is often started by a tap on a widget inside this
        // body, whose handler is still running. Hidden first, so that old and new are not seen
        // together.
        body_->deleteLater();
    }
    body_ = new QWidget;
    const int pad = compact_ ? 16 : 20;
    auto* row = posRow(body_, QMargins(pad, pad, pad, pad), 18);

    auto* left = new QWidget;
    auto* col = posColumn(left, {}, compact_ ? 10 : 12);
    col->addWidget(productCard());
    col->addWidget(tiles());
    col->addWidget(profitCard());
    // The warning strip appears as soon as the cost exceeds the sell price; saving is not blocked
    // by it.
    if (state_->profit() < 0) {
        const AppTokens& t = tk();
        auto* loss = new PaintedBox([this](QPainter& p, const QRectF& r) { posFill(p, r, 16, tk(this).badSoft); });
        loss->setObjectName(QStringLiteral("posIntakeLoss"));
        auto* lr = posRow(loss, QMargins(16, 12, 16, 12), 10);
        lr->addWidget(new PosIcon(icons::warning, 20, t.badStrong), 0, Qt::AlignVCenter);
        lr->addWidget(new PosLabel(pinTx("Sotuv narxi kirimdan past", "Цена продажи ниже прихода"),
                                   posText(t.badStrong, 15, {.weight = 700}), 2),
                      1, Qt::AlignVCenter);
        auto* lossRow = new QWidget;
        // Same side room as the cards' shadows take, so the strip lines up with their painted
        // edges.
        const QMargins room = theme::cardShadowRoom();
        posRow(lossRow, QMargins(room.left(), 0, room.right(), 0))->addWidget(loss);
        col->addWidget(lossRow);
    }
    col->addWidget(infoTiles());
    col->addStretch(1);
    scroll_ = verticalScroller(body_, left);
    scroll_->setObjectName(QStringLiteral("posIntakeScroll"));
    // Has to follow the scroller: QScrollArea turns automatic background filling on for the widget
    // it is given.
    left->setAutoFillBackground(false);
    row->addWidget(scroll_, 1);
    row->addWidget(panel());
    layout()->addWidget(body_);
    body_->show();
    // Done after show(), since a scroll bar cuts its value to the range it has at that moment.
    if (scrolled) scroll_->verticalScrollBar()->setValue(scrolled);
}

// Shows which product the intake goes to: a found one in the "ok" tone with a fixed name, a new
// one in the accent tone with a name that can be tapped.
QWidget* PosIntake::productCard() {
    const AppTokens& t = tk();
    const bool found = state_->found();
    const ToneColors tone = t.tone(found ? QStringLiteral("ok") : QStringLiteral("accent"));
    auto* card = new PaintedBox([this](QPainter& p, const QRectF& r) {
        // The card is painted inside the widget by the shadow's room, and the same room is added
        // to the layout's margins to keep the content within the painted edge. The tokens are
        // fetched at each paint.
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(theme::cardShadowRoom())));
    });
    card->setObjectName(QStringLiteral("posIntakeCard"));
    auto* row = posRow(card, theme::cardShadowRoom() + QMargins(18, 16, 18, 16), 16);

    // tone is captured by value, because painting happens long after this method has returned.
    auto* box = new PaintedBox([tone](QPainter& p, const QRectF& r) { posFill(p, r, 18, tone.soft); });
    box->setFixedSize(64, 64);
    posRow(box)->addWidget(new PosIcon(icons::box, 30, tone.strong), 0, Qt::AlignCenter);
    row->addWidget(new Kf(PosKfs::kBox(), box), 0, Qt::AlignVCenter);

    auto* mid = new QVBoxLayout;
    mid->setSpacing(theme::space::xxs);
    auto* line = new QHBoxLayout;
    line->setSpacing(theme::space::sm);
    auto* pill = new PaintedBox([tone](QPainter& p, const QRectF& r) { posFill(p, r, r.height() / 2, tone.soft); });
    pill->setObjectName(QStringLiteral("posIntakePill"));
    pill->setFixedHeight(24);
    auto* pillText = new PosLabel(found ? pinTx("Omborda bor", "Есть на складе") : pinTx("Yangi tovar", "Новый товар"),
                                  posText(tone.strong, 12, {.weight = 800}));
    pillText->setMinimumWidth(pillText->sizeHint().width());
    posRow(pill, QMargins(10, 0, 10, 0))->addWidget(pillText, 0, Qt::AlignVCenter);
    line->addWidget(pill, 0, Qt::AlignVCenter);
    auto* what = new PosLabel(found ? pinTx("Shu tovarga qo'shiladi — yangi partiya", "Добавится к этому товару — новая партия")
                                    : pinTx("Ombor kartochkasi ochiladi", "Будет создана карточка"),
                              posText(t.muted, 13, {.weight = 600}), 2);
    if (narrow_) {
        // A narrow desk gives the line its own row rather than cutting it.
        line->addStretch(1);
        mid->addLayout(line);
        mid->addWidget(what);
    } else {
        line->addWidget(what, 1, Qt::AlignVCenter);
        mid->addLayout(line);
    }

    const QString name = state_->name();
    const bool placeholder = !found && name.isEmpty();
    auto* nameLabel = new PosLabel(placeholder ? pinTx("Nomini yozing…", "Введите название…") : name,
                                   posText(placeholder ? t.accentStrong : t.text, 20, {.weight = 800}));
    nameLabel->setObjectName(QStringLiteral("posIntakeName"));
    // A found product keeps its name here; only a new one gets the tap that opens rename().
    if (found) {
        mid->addWidget(nameLabel);
    } else {
        QPointer<PosIntakeState> st(state_);
        QPointer<PosIntake> self(this);
        auto* tap = new PosTap(nameLabel, [st, self] {
            // The view is passed as the dialog's context rather than the label, which the next
            // rebuild replaces.
            if (st && self) async::detach(st->rename(self), QStringLiteral("pos intake: name"));
        }, 0.98);
        tap->setObjectName(QStringLiteral("posIntakeRename"));
        mid->addWidget(tap);
    }
    auto* code = new PosLabel(state_->codeLine(), DsType::mono(t.muted, 13, 0.04, 600));
    code->setObjectName(QStringLiteral("posIntakeCode"));
    // Hidden when there is neither code nor category, so it takes no room in the column.
    code->setVisible(!state_->codeLine().isEmpty());
    mid->addWidget(code);
    row->addLayout(mid, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(theme::space::hair);
    right->addWidget(new PosLabel(pinTx("Hozir qoldiq", "Сейчас остаток"), posText(t.muted, 13, {.weight = 600}), 1,
                                  Qt::AlignRight | Qt::AlignVCenter));
    auto* stock = new QHBoxLayout;
    stock->setSpacing(0);
    stock->addStretch(1);
    // Together with the next label this reads as before and after: a stock of 12 and a typed 5
    // show 12 → 17.
    auto* now = new PosLabel(units::qtyText(state_->stockNow()) + QStringLiteral(" → "), posText(t.text, 18, {.weight = 800}));
    now->setMinimumWidth(now->sizeHint().width());
    stock->addWidget(now);
    auto* after = new PosLabel(units::qtyText(state_->stockAfter()), posText(t.okStrong, 18, {.weight = 800}));
    after->setObjectName(QStringLiteral("posIntakeStockAfter"));
    after->setMinimumWidth(after->sizeHint().width());
    stock->addWidget(after);
    right->addLayout(stock);
    right->addWidget(new PosLabel(state_->unit(), posText(t.muted, 13), 1, Qt::AlignRight | Qt::AlignVCenter));
    row->addLayout(right);
    return card;
}

// One tile for each field; the active one has a thicker accent border and a blinking caret. A tap
// only moves the active field, and the rebuild that follows draws the new highlight.
QWidget* PosIntake::tiles() {
    const AppTokens& t = tk();
    auto* host = new QWidget;
    auto* grid = new QGridLayout(host);
    // In line with the cards, whose shadows take room at their sides.
    const QMargins room = theme::cardShadowRoom();
    grid->setContentsMargins(room.left(), 0, room.right(), 0);
    grid->setSpacing(compact_ ? theme::space::md : theme::space::base);
    QPointer<PosIntakeState> st(state_);
    const QStringList& keys = PosIntakeState::fields();
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        const bool on = state_->active() == key;
        auto* face = new PaintedBox([this, on](QPainter& p, const QRectF& r) {
            const AppTokens& tt = tk(this);
            if (on) posFill(p, r, 18, tt.surface, tt.accent, 2);
            else posFill(p, r, 18, tt.surface, tt.line, 1);
        });
        face->setFixedHeight(84);
        auto* fc = posColumn(face, QMargins(16, 10, 16, 10), 2);
        fc->addWidget(new PosLabel(PosIntakeState::fieldLabel(key), posText(t.muted, 13, {.weight = 700})));
        auto* vr = new QHBoxLayout;
        vr->setSpacing(3);
        auto* value = new PosLabel(state_->shown(key), posText(t.text, 28, {.weight = 800}));
        value->setObjectName(QStringLiteral("posIntakeValue-") + key);
        value->setMinimumWidth(value->sizeHint().width());
        vr->addWidget(value, 0, Qt::AlignVCenter);
        if (on) {
            auto* caret = new Caret(24, 2, t.accent);
            caret->setObjectName(QStringLiteral("posIntakeCaret"));
            caret->loop()->setPeriod(1100ms);
            vr->addWidget(caret, 0, Qt::AlignVCenter);
        }
        vr->addStretch(1);
        // The two prices are in money, the quantity and the threshold in the product's unit.
        const QString suffix = key == QLatin1String("cost") || key == QLatin1String("sell") ? pinSom() : state_->unit();
        vr->addWidget(new PosLabel(suffix, posText(t.muted, 14, {.weight = 600}), 1, Qt::AlignRight | Qt::AlignVCenter), 0,
                      Qt::AlignVCenter);
        fc->addLayout(vr);
        auto* tap = new PosTap(face, [st, key] { if (st) st->activate(key); }, 0.98);
        tap->setObjectName(QStringLiteral("posIntakeField-") + key);
        tap->setProperty("active", on);
        // Two columns filled row by row: "sell", at index 2, lands in row 1, column 0.
        grid->addWidget(tap, i / 2, i % 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return host;
}

// The figures are read from the state while the card is built, so they follow each key through the
// rebuild.
QWidget* PosIntake::profitCard() {
    const AppTokens& t = tk();
    const ToneColors tone = t.tone(state_->tone());
    auto* card = new PaintedBox([this](QPainter& p, const QRectF& r) {
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(theme::cardShadowRoom())));
    });
    card->setObjectName(QStringLiteral("posIntakeProfit"));
    card->setProperty("tone", state_->tone());
    auto* col = posColumn(card, theme::cardShadowRoom() + QMargins(18, 14, 18, 14), 10);
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::md);
    top->addWidget(new PosLabel(pinTx("Foyda (bir donadan)", "Прибыль (за единицу)"), posText(t.text, 15, {.weight = 700})), 1,
                   Qt::AlignVCenter);
    const int64_t profit = state_->profit();
    // pinGroup() brings its own minus, so only the plus is added here, for 0 as well. Cost 8000
    // and sell 10000 give +2000, grouped, and 20%.
    const QString figure = (profit < 0 ? QString() : QStringLiteral("+")) + pinGroup(profit) + QLatin1Char(' ') +
                           pinSom() + QStringLiteral(" · ") + QString::number(state_->margin()) + QLatin1Char('%');
    auto* value = new PosLabel(figure, posText(tone.strong, 18, {.weight = 800}), 1, Qt::AlignRight | Qt::AlignVCenter);
    value->setObjectName(QStringLiteral("posIntakeProfitValue"));
    value->setMinimumWidth(value->sizeHint().width());
    top->addWidget(value, 0, Qt::AlignVCenter);
    col->addLayout(top);
    // The margin of 0 to 100 becomes a share of 0 to 1; a loss leaves the bar empty.
    col->addWidget(new PinFillBar(state_->margin() / 100.0, tone.fg));
    auto* sums = new QHBoxLayout;
    sums->setSpacing(0);
    pinAddBold(sums, pinTx("Partiya summasi", "Сумма партии"), pinGroup(state_->batchSum()) + QLatin1Char(' ') + pinSom(),
            QStringLiteral("posIntakeBatch"));
    sums->addStretch(1);
    // On a wide desk both sums share one row, parted by the stretch above. On a narrow one this
    // pointer moves to a second row, and either way each layout is added to the column once.
    auto* expected = sums;
    if (narrow_) {
        // One sum a line on a narrow desk.
        col->addLayout(sums);
        expected = new QHBoxLayout;
        expected->setSpacing(0);
    }
    pinAddBold(expected, pinTx("Kutilgan foyda", "Ожидаемая прибыль"),
            pinGroup(state_->expectedProfit()) + QLatin1Char(' ') + pinSom(), QStringLiteral("posIntakeExpected"));
    if (narrow_) expected->addStretch(1);
    col->addLayout(expected);
    return card;
}

// Read-only facts about the product. For a new one the first two tiles show a dash and the third
// the default unit.
QWidget* PosIntake::infoTiles() {
    const AppTokens& t = tk();
    auto* host = new QWidget;
    const QMargins room = theme::cardShadowRoom();
    auto* row = posRow(host, QMargins(room.left(), 0, room.right(), 0), 12);
    const std::optional<Product>& p = state_->product();
    // A missing value and an empty one look the same, a dash.
    auto filled = [](const std::optional<QString>& s) { return s && !s->isEmpty() ? *s : QStringLiteral("—"); };
    const QList<std::pair<QString, QString>> tiles{
        {pinTx("Srok", "Срок"), filled(p ? p->expiryDate() : std::nullopt)},
        {pinTx("Ta'minotchi", "Поставщик"), filled(p ? p->supplierName() : std::nullopt)},
        {pinTx("Ombor birligi", "Единица склада"), state_->unit()},
    };
    int i = 0;
    for (const auto& [label, value] : tiles) {
        auto* tile = new PaintedBox([this](QPainter& pp, const QRectF& r) { posFill(pp, r, 16, tk(this).surface2); });
        tile->setFixedHeight(72);
        tile->setObjectName(QStringLiteral("posIntakeInfo-") + QString::number(i++));
        auto* c = posColumn(tile, QMargins(14, 10, 14, 10), 2);
        c->addWidget(new PosLabel(label, posText(t.muted, 12, {.weight = 700})));
        auto* v = new PosLabel(value, posText(t.text, 16, {.weight = 700}));
        v->setObjectName(QStringLiteral("posIntakeInfoValue"));
        c->addWidget(v);
        row->addWidget(tile, 1);
    }
    return host;
}

// The fixed-width side with the active field's name, the keypad and the two save buttons. Being
// outside the scroller, it stays in view while the cards scroll.
QWidget* PosIntake::panel() {
    const AppTokens& t = tk();
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("posIntakePanel"));
    host->setFixedWidth(narrow_ ? kNarrowPanelWidth : kPanelWidth);
    auto* col = posColumn(host, {}, compact_ ? 8 : 12);
    auto* entering = new PaintedBox([this](QPainter& p, const QRectF& r) {
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(theme::cardShadowRoom())));
    });
    auto* ec = posColumn(entering, theme::cardShadowRoom() + (compact_ ? QMargins(16, 8, 16, 8) : QMargins(16, 12, 16, 12)), 2);
    ec->addWidget(new PosLabel(pinTx("Kiritilmoqda", "Вводится"), posText(t.muted, 13, {.weight = 700})));
    auto* active = new PosLabel(PosIntakeState::fieldLabel(state_->active()), posText(t.accentStrong, 18, {.weight = 800}));
    active->setObjectName(QStringLiteral("posIntakeActive"));
    ec->addWidget(active);
    col->addWidget(entering);

    QPointer<PosIntakeState> st(state_);
    QPointer<PosIntake> self(this);
    // Each key goes to the field that is active in the state, and the signal it raises replaces
    // this very keypad, so the handler holds nothing but the guarded state.
    auto* pad = new PosKeypad([st](const QString& k) { if (st) st->key(k); }, compact_ ? 54 : 72, QStringLiteral("00"));
    pad->setObjectName(QStringLiteral("posIntakeKeypad"));
    col->addWidget(pad);
    col->addStretch(1);

    const bool busy = state_->busy();
    auto* label = new PosButton({.label = pinTx("Saqlash va yorliq", "Сохранить и этикетка"),
                                 .icon = icons::tag,
                                 .onTap = [st, self] {
                                     // This button is given no busy flag, so its handler asks the
                                     // state at the moment of the tap.
                                     if (st && self && !st->busy())
                                         async::detach(st->save(self, true), QStringLiteral("pos intake: save with label"));
                                 },
                                 .height = 56,
                                 .fontSize = 16});
    label->setObjectName(QStringLiteral("posIntakeSaveLabel"));
    col->addWidget(label);
    // Keeps the "saved" caption until a key is pressed or another product or code resets the
    // state.
    auto* save = new PosPrimary({.label = state_->saved() ? pinTx("Kirim saqlandi", "Приход сохранён")
                                                          : pinTx("Kirimni saqlash", "Сохранить приход"),
                                 .icon = icons::check,
                                 .onTap = [st, self] {
                                     // No busy test is needed in the handler, since save() returns
                                     // at once while another one is running.
                                     if (st && self) async::detach(st->save(self, false), QStringLiteral("pos intake: save"));
                                 },
                                 .height = 60,
                                 .busy = busy});
    save->setObjectName(QStringLiteral("posIntakeSave"));
    col->addWidget(save);
    return host;
}
