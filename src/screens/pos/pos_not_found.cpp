/*
 * Offers the ways out when a scanned code matches no product: attach it to a listed product, take
 * in a new one, or scan again. The state holds the filter and the picked row and derives the list
 * from the controller's products on demand; its changed signal makes the view rebuild its rows and
 * the attach button. A choice goes from the state through the close callback to the view, which
 * closes its route with the action as an integer, and showPosNotFound() turns that integer back
 * into an action for its caller. Attaching is asynchronous and may outlive the dialog, so it works
 * on copies and guarded pointers.
 */
#include "screens/pos/pos_not_found.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace pos_ui;
using namespace std::chrono_literals;

QString posNotFoundActionText(PosNotFoundAction action) {
    switch (action) {
    case PosNotFoundAction::Intake: return QStringLiteral("PosNotFoundAction.intake");
    case PosNotFoundAction::Rescan: return QStringLiteral("PosNotFoundAction.rescan");
    case PosNotFoundAction::Attached: return QStringLiteral("PosNotFoundAction.attached");
    }
    // Reached only by a value outside the listed actions, such as one cast from an integer.
    return {};
}

namespace {

QString pnfTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

const Icon kPnfBarcode{QStringLiteral("M3 5v14"), QStringLiteral("M7 5v14"), QStringLiteral("M10 5v14"),
                    QStringLiteral("M14 5v14"), QStringLiteral("M17 5v14"), QStringLiteral("M21 5v14")};

// The laser's sweep down the scanner panel and back.
const anim::Track& pnfLaserTrack() {
    // The values are pixels added to the line's top edge at 26, so the laser travels from 26 down
    // to 66 and back within the 128 pixel panel.
    static const anim::Track t{{0, 0}, {0.5, 40}, {1, 0}};
    return t;
}

// "nShake": the panel's jolt once every four seconds.
const KfSpec& pnfShake() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("nShake");
        k.period = 4000ms;
        k.curve = anim::Curve::easeInOut();
        // Most of the period is rest: of 4000 ms the panel stands still until 0.7 (2800 ms),
        // swings 4 pixels left and right, then 2 left, and is back in place at 0.82 (3280 ms). The
        // first and last values are equal, so the repeat shows no jump.
        k.tx = KfSpec::Track{{0, 0}, {0.7, 0}, {0.73, -4}, {0.76, 4}, {0.79, -2}, {0.82, 0}, {1, 0}};
        return k;
    }();
    return s;
}

// A missing barcode and an empty one count the same.
bool pnfHasBarcode(const Product& p) { return !p.barcode().value_or(QString()).isEmpty(); }

// The scanner panel: the code under a barcode, crossed by the moving laser.
class PnfScanPanel : public QWidget {
public:
    explicit PnfScanPanel(const QString& code, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("posNotFoundScanner"));
        setFixedHeight(128);
        const AppTokens& t = tk();
        auto* col = posColumn(this, QMargins(16, 18, 16, 14), 8);
        col->addStretch(1);
        col->addWidget(new PosIcon(kPnfBarcode, 56, t.muted), 0, Qt::AlignHCenter);
        auto* label = new PosLabel(code, DsType::mono(t.text, 18, 0.08, 700), 1, Qt::AlignCenter);
        label->setObjectName(QStringLiteral("posNotFoundCode"));
        col->addWidget(label);
        col->addStretch(1);
        // Each beat only stores the new offset and asks for a repaint; the drawing itself reads
        // offset_ in paintEvent().
        loop_ = new anim::Loop(this, 2400ms, [this](double v) {
            offset_ = anim::keyframes(pnfLaserTrack(), v, anim::Curve::easeInOut());
            update();
        });
    }
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        posFill(p, QRectF(rect()), 20, t.surface2);
        const QRectF line(24, 26 + offset_, width() - 48, 2);
        // The soft glow first, in the laser's own colour.
        QColor glow = t.bad;
        // Three strips from the widest to the narrowest: 6 pixels beyond the line at alpha 0.12, 4
        // at 0.24 and 2 at 0.36. They overlap, so the glow grows denser towards the line.
        for (int i = 3; i >= 1; --i) {
            glow.setAlphaF(0.12 * (4 - i));
            p.fillRect(line.adjusted(0, -2.0 * i, 0, 2.0 * i), glow);
        }
        p.fillRect(line, t.bad);
    }

private:
    anim::Loop* loop_ = nullptr;
    double offset_ = 0;
};

} // namespace

// ---- the state ---------------------------------------------------------------------------

PosNotFoundState::PosNotFoundState(PosController* controller, QString code, QObject* parent)
    : QObject(parent), controller_(controller), code_(std::move(code)) {}

// Products without a barcode come first, as they are the likely targets, and each group keeps its
// incoming order: A with a code, then B and C without, gives B, C, A. The limit is applied after
// joining, so products that have a code are the first to be cut. An empty filter lets every
// product through.
QList<Product> PosNotFoundState::rowsFor(const QList<Product>& products, const QString& filter) {
    const QString q = filter.trimmed().toLower();
    QList<Product> without, with;
    for (const Product& p : products) {
        const QString code = p.barcode().value_or(QString());
        if (!q.isEmpty() && !p.name().toLower().contains(q) && !code.contains(q)) continue;
        (code.isEmpty() ? without : with) << p;
    }
    without << with;
    return without.mid(0, kMaxRows);
}

// Worked out anew on each call, so a row number has meaning only against the products and the
// filter of that moment.
QList<Product> PosNotFoundState::list() const {
    return controller_ ? rowsFor(controller_->products(), filter_) : QList<Product>{};
}

// The product list can shrink after a pick, so the row is held within the current list: a pick of
// 4 with three rows left gives 2. The stored pick is not changed by this. An empty list gives -1,
// which matches no row in refresh().
int PosNotFoundState::chosenRow() const {
    const qsizetype n = list().size();
    if (n == 0) return -1;
    return std::clamp(picked_, 0, int(n - 1));
}

std::optional<Product> PosNotFoundState::chosen() const {
    const QList<Product> rows = list();
    if (rows.isEmpty()) return std::nullopt;
    // The same clamp as in chosenRow(), so the product attached is the one highlighted; change the
    // two together.
    return rows.at(std::clamp(picked_, 0, int(rows.size() - 1)));
}

void PosNotFoundState::setFilter(const QString& text) {
    filter_ = text;
    // The old row number belonged to the previous list, so a new filter starts again from the
    // first row.
    picked_ = 0;
    emit changed();
}

void PosNotFoundState::pick(int row) {
    picked_ = row;
    emit changed();
}

void PosNotFoundState::attachChosen() {
    // The product is looked up at the tap, not remembered from the pick. With no rows nothing
    // happens.
    if (const auto p = chosen()) async::detach(attach(*p), QStringLiteral("pos: attach code"));
}

void PosNotFoundState::choose(PosNotFoundAction action) {
    if (close_) close_(action);
}

QCoro::Task<void> PosNotFoundState::attach(Product product) {
    // A second tap during the request is dropped, and a product without an id cannot be named to
    // the service.
    if (busy_ || !product.id()) co_return;
    QPointer<PosNotFoundState> self(this);
    // What is needed after the wait is copied out first, because the dialog, and this state with
    // it, may be gone when the answer arrives. The product is a copy already, being passed by
    // value.
    QPointer<PosController> controller = controller_;
    const QString code = code_;
    busy_ = true;
    emit changed();
    // Keeps the error beyond the catch blocks, so that every kind of failure is reported in one
    // place below.
    std::exception_ptr failure;
    bool taken = false;
    try {
        QCoro::Task<Product> sent = Api::attachBarcode(*product.id(), code);
        co_await std::move(sent);
    } catch (const ApiError& e) {
        // Only this refusal has its own text; an error without a code compares unequal and falls
        // to the general report.
        taken = e.code == QStringLiteral("barcode_taken");
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The toast and the cart use local copies only, so an attached code is announced and the
    // product added even if the dialog was closed meanwhile.
    if (!failure) {
        const i18n::Params fill{{QStringLiteral("name"), product.name()}};
        Toast::success(i18n::t(QStringLiteral("barcodeAttached"), fill), code);
        // The cart's stock check applies; the code stays attached either way.
        if (controller) {
            QCoro::Task<void> added = controller->add(product, 1);
            co_await std::move(added);
        }
        // Busy stays set: the dialog is on its way out.
        if (self) self->choose(PosNotFoundAction::Attached);
        co_return;
    }
    if (taken) Toast::error(i18n::t(QStringLiteral("barcodeTaken")));
    else toast::actionFailed(failure, i18n::t(QStringLiteral("barcodeNotAttached")));
    // On failure the dialog stays open, and clearing the flag lets the user try another row.
    if (!self) co_return;
    self->busy_ = false;
    emit self->changed();
}

// ---- the view ----------------------------------------------------------------------------

PosNotFound::PosNotFound(PosNotFoundState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("posNotFoundDialog"));
    // The state arrives without a parent, and the view takes ownership of it here, so both go
    // together.
    state_->setParent(this);
    QPointer<PosNotFound> self(this);
    // The callback is kept by the state and holds the view weakly, so a late choice finds nothing
    // to close instead of a dead widget.
    state_->setClose([self](PosNotFoundAction a) { if (self) self->closeWith(a); });
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    connect(state_, &PosNotFoundState::changed, this, [this] { refresh(); });
    // Products may arrive or change while the dialog is open, and the rows have to follow them.
    if (PosController* c = state_->controller()) connect(c, &PosController::changed, this, [this] { refresh(); });
    // Comes after the holder layout is set, since build() puts the body into layout().
    build();
}

// Builds the whole body for the current form. It runs once at the start and again whenever
// compact_ changes, because heights and spacings are fixed as the widgets are made.
void PosNotFound::build() {
    if (body_) {
        body_->hide();
        layout()->removeWidget(body_);
        body_->deleteLater();
        // The old button belongs to the body being discarded. If the pointer were kept, refresh()
        // would try to take that button out of the new holder.
        attach_ = nullptr;
    }
    const AppTokens& t = tk();
    body_ = new QWidget;
    auto* col = posColumn(body_, {}, compact_ ? 10 : 16);
    auto* head = new PosDialogHead(kPnfBarcode, t.badSoft, t.badStrong, pnfTx("Bu kod omborda topilmadi", "Этот код не найден на складе"),
                                   pnfTx("Kodni tovarga biriktiring yoki yangi tovar sifatida kirim qiling",
                                       "Привяжите код к товару или оформите приход нового"),
                                   56, 22);
    head->setObjectName(QStringLiteral("posNotFoundHead"));
    col->addWidget(head);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::xxl);
    row->addWidget(leftColumn(), 0);
    row->addWidget(rightColumn(), 1);
    col->addLayout(row);
    layout()->addWidget(body_);
    body_->show();
    // Has to follow rightColumn(), which creates the row layout and the button holder that
    // refresh() fills.
    refresh();
}

void PosNotFound::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The window's height decides the form; it is followed while the dialog is open.
    if (!watched_) {
        // The real window is known only once the dialog is shown, not in the constructor. The test
        // around it keeps repeated show events from looking it up again.
        watched_ = window();
        if (watched_ && watched_ != this) watched_->installEventFilter(this);
    }
    fitWindow();
}

bool PosNotFound::eventFilter(QObject* o, QEvent* e) {
    if (o == watched_ && e->type() == QEvent::Resize) fitWindow();
    // The resize is only observed; the window still receives it.
    return QWidget::eventFilter(o, e);
}

void PosNotFound::fitWindow() {
    if (!watched_) return;
    const bool shortWindow = watched_->height() < kShortWindow;
    // Rebuilds only when the height crosses the limit. Without this test each step of a window
    // resize would replace every widget.
    if (shortWindow == compact_) return;
    compact_ = shortWindow;
    build();
}

// The route's result is an integer, so the action is passed as its number; showPosNotFound() does
// the reverse. Outside a navigator, or without a route of its own, the call does nothing.
void PosNotFound::closeWith(PosNotFoundAction action) {
    if (Navigator* nav = Navigator::of(this))
        if (Route* r = nav->routeOf(this)) nav->close(r, int(action));
}

QWidget* PosNotFound::leftColumn() {
    const AppTokens& t = tk();
    auto* host = new QWidget;
    host->setFixedWidth(kLeftWidth);
    auto* col = posColumn(host, {}, 12);
    col->addWidget(new Kf(pnfShake(), new PnfScanPanel(state_->code())));

    // The colours are looked up at each painting, unlike those of the labels, which are fixed when
    // the column is built.
    auto* notice = new PaintedBox([this](QPainter& p, const QRectF& r) { posFill(p, r, 16, tk(this).badSoft); });
    notice->setObjectName(QStringLiteral("posNotFoundNotice"));
    auto* nr = posRow(notice, QMargins(14, 12, 14, 12), 10);
    nr->addWidget(new Kf(PosKfs::pBlink(1800ms), new PosIcon(icons::warning, 20, t.badStrong)), 0, Qt::AlignVCenter);
    nr->addWidget(new PosLabel(pnfTx("Savatga hech narsa qo'shilmadi", "В корзину ничего не добавлено"),
                               posText(t.badStrong, 15, {.weight = 700}), 2),
                  1, Qt::AlignVCenter);
    col->addWidget(notice);

    // The button handlers hold the state weakly, so a tap delivered after it is gone has no
    // effect.
    QPointer<PosNotFoundState> st(state_);
    auto* intake = new PosButton({.label = pnfTx("Yangi tovar — kirim", "Новый товар — приход"),
                                  .icon = icons::plus,
                                  .onTap = [st] { if (st) st->choose(PosNotFoundAction::Intake); },
                                  .height = 60,
                                  .primary = true});
    intake->setObjectName(QStringLiteral("posNotFoundIntake"));
    col->addWidget(intake);
    auto* rescan = new PosButton({.label = pnfTx("Qayta skanerlash", "Сканировать заново"),
                                  .icon = icons::scanFrame,
                                  .onTap = [st] { if (st) st->choose(PosNotFoundAction::Rescan); },
                                  .height = 56});
    rescan->setObjectName(QStringLiteral("posNotFoundRescan"));
    col->addWidget(rescan);
    col->addStretch(1);
    return host;
}

// Lays out the fixed parts and leaves the row list and the button holder empty; refresh() fills
// them and may do so many times without touching the filter field.
QWidget* PosNotFound::rightColumn() {
    const AppTokens& t = tk();
    auto* host = new QWidget;
    auto* col = posColumn(host, {}, compact_ ? 8 : 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(theme::space::xxs);
    titles->addWidget(new PosLabel(pnfTx("Mavjud tovarga biriktirish", "Привязать к товару"), posText(t.text, 18, {.weight = 800})));
    auto* hint = new PosLabel(pnfTx("Quyidagi ro'yxatdan mahsulotni tanlang — kod o'shanga biriktiriladi va keyingi safar "
                                       "skaner darhol topadi",
                                       "Выберите товар — код привяжется к нему, и в следующий раз сканер найдёт его сразу"),
                                   posText(t.muted, 14), 3, Qt::AlignLeft | Qt::AlignTop);
    // A short window keeps the rows and the button on screen: the hint gives way.
    hint->setVisible(!compact_);
    titles->addWidget(hint);
    col->addLayout(titles);

    auto* bar = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        posFill(p, r, 16, tt.surface2, tt.line, 1);
    });
    bar->setFixedHeight(compact_ ? 46 : 52);
    auto* br = posRow(bar, QMargins(16, 0, 16, 0), 10);
    br->addWidget(new PosIcon(icons::search, 20, t.muted), 0, Qt::AlignVCenter);
    // Starts with the state's text, so what was typed survives a rebuild of the body.
    filter_ = new QLineEdit(state_->filter());
    filter_->setObjectName(QStringLiteral("posNotFoundFilter"));
    filter_->setPlaceholderText(pnfTx("Mahsulot nomi yoki shtrix-kod...", "Название товара или штрих-код..."));
    filter_->setFrame(false);
    filter_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    filter_->setFont(DsType::font(16, 600));
    QPalette pal = filter_->palette();
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, t.muted);
    filter_->setPalette(pal);
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& s) {
        // The state is told only of a real difference, as setFilter() also resets the picked row.
        if (s != state_->filter()) state_->setFilter(s);
    });
    br->addWidget(filter_, 1);
    col->addWidget(bar);

    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("posNotFoundRows"));
    rowsLay_ = posColumn(rows_, {}, compact_ ? 6 : 10);
    col->addWidget(rows_);
    col->addStretch(1);
    // The attach button has a holder of its own because it is replaced on every refresh and must
    // keep its place below the stretch.
    attachHolder_ = new QVBoxLayout;
    attachHolder_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(attachHolder_);
    return host;
}

// Throws away the rows and the attach button and makes them again from the state. The filter field
// is left alone, so typing, which leads here through setFilter(), keeps its cursor and focus.
void PosNotFound::refresh() {
    const AppTokens& t = tk();
    // takeAt() hands the layout item over to the caller, hence the delete at the end. The widget
    // is deleted later instead, because a tap on one of these rows leads here through pick() and
    // its handler may still be running; hiding it removes it from view at once.
    while (QLayoutItem* item = rowsLay_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<Product> rows = state_->list();
    const int chosen = state_->chosenRow();
    QPointer<PosNotFoundState> st(state_);
    for (int i = 0; i < rows.size(); ++i) {
        const Product& p = rows.at(i);
        const bool on = i == chosen;
        // The flag is captured by value: a face keeps the look it was made with, and a new pick
        // makes new faces.
        auto* face = new PaintedBox([this, on](QPainter& pp, const QRectF& r) {
            const AppTokens& tt = tk(this);
            if (on) posFill(pp, r, 16, tt.accentSoft, tt.accent, 2);
            else posFill(pp, r, 16, tt.surface2);
        });
        face->setFixedHeight(compact_ ? 50 : 60);
        auto* fr = posRow(face, QMargins(16, 0, 16, 0), 12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(theme::space::hair);
        texts->addWidget(new PosLabel(p.name(), posText(t.text, 16, {.weight = 700})));
        // The note only informs. A row that already has a code can be picked like the others, and
        // attach() sends it to the service all the same.
        const bool free = !pnfHasBarcode(p);
        auto* sub = new PosLabel(free ? pnfTx("kodsiz — biriktirish mumkin", "без кода — можно привязать")
                                      : pnfTx("Bu kod boshqa mahsulotga biriktirilgan", "Код уже есть у товара"),
                                 posText(free ? t.okStrong : t.muted, 13, {.weight = free ? 700 : 500}));
        sub->setObjectName(QStringLiteral("posNotFoundRowNote"));
        texts->addWidget(sub);
        fr->addLayout(texts, 1);
        // Rounds to the nearest whole number with halves going up: 1249.5 becomes 1250 and 1249.4
        // becomes 1249.
        auto* price = new PosLabel(i18n::group(std::floor(p.sellPrice() + 0.5)), posText(t.text, 17, {.weight = 800}), 1,
                                   Qt::AlignRight | Qt::AlignVCenter);
        price->setObjectName(QStringLiteral("posNotFoundRowPrice"));
        // Holds the price at its full width, so a long product name gives way and not the figure.
        price->setMinimumWidth(price->sizeHint().width());
        fr->addWidget(price, 0, Qt::AlignVCenter);
        // The index fits the list these rows were made from; a change of filter or products
        // replaces the rows along with their indexes.
        auto* tap = new PosTap(face, [st, i] { if (st) st->pick(i); }, 0.98);
        tap->setObjectName(QStringLiteral("posNotFoundRow-") + QString::number(i));
        tap->setProperty("selected", on);
        rowsLay_->addWidget(tap);
        // At once, not on the next turn: the dialog is sized by what shows.
        tap->show();
    }
    if (rows.isEmpty()) {
        PosController* c = state_->controller();
        // The spinner is for a first load with no products yet. When products exist and the filter
        // matches none of them, the text below shows even during a reload.
        if (c && c->loading() && c->products().isEmpty()) {
            auto* wait = new QWidget;
            posRow(wait, QMargins(0, 12, 0, 12))->addWidget(new PosSpinner(28, 2.6, t.accent), 0, Qt::AlignCenter);
            wait->setObjectName(QStringLiteral("posNotFoundLoading"));
            rowsLay_->addWidget(wait);
            wait->show();
        } else {
            auto* none = new PosLabel(pnfTx("Mos tovar topilmadi", "Подходящий товар не найден"), posText(t.muted, 15), 1,
                                      Qt::AlignCenter);
            none->setObjectName(QStringLiteral("posNotFoundNone"));
            none->setFixedHeight(60);
            rowsLay_->addWidget(none);
            none->show();
        }
    }

    // The busy look is given to the button when it is made, so a change of state needs a new
    // button. The old one is deleted later, as its own tap can lead here through attach().
    if (attach_) {
        attach_->hide();
        attachHolder_->removeWidget(attach_);
        attach_->deleteLater();
    }
    auto* button = new PosButton({.label = pnfTx("Kodni biriktirish", "Привязать код"),
                                  .icon = icons::link,
                                  .onTap = [st] { if (st) st->attachChosen(); },
                                  .height = compact_ ? 52 : 56,
                                  .tinted = true,
                                  .busy = state_->busy()});
    button->setObjectName(QStringLiteral("posNotFoundAttach"));
    attachHolder_->addWidget(button);
    button->show();
    attach_ = button;
}

namespace pos_not_found {

// Gives the chosen action, or nothing when the dialog closes without one. The caller carries out
// an intake or a new scan; an attachment is already done by the time its action is returned.
QCoro::Task<std::optional<PosNotFoundAction>> showPosNotFound(QWidget* context, PosController* controller, QString code) {
    QPointer<PosController> ctl(controller);
    // The controller is held weakly because the dialog is built by a callback; the state and the
    // view both cope with its absence.
    auto build = [ctl, code](QWidget*) -> QWidget* { return new PosNotFound(new PosNotFoundState(ctl, code)); };
    QCoro::Task<std::optional<int>> shown = pos_dialog::showPosDialog<int>(context, build, PosNotFound::kWidth);
    const std::optional<int> n = co_await std::move(shown);
    // The number is checked before the cast, so only 0 to 2, the three actions, can become an
    // action; an absent or different result counts as no choice.
    if (!n || *n < 0 || *n > 2) co_return std::nullopt;
    co_return PosNotFoundAction(*n);
}

} // namespace pos_not_found
