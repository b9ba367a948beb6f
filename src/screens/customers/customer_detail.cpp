/*
 * Shows one customer's card and rebuilds its whole body whenever the card state says it changed.
 * CustomerCardState holds the loaded customer, the mode and what is typed into the debt form; the
 * page holds widgets and the hidden due-date field. rebuild() picks a layout from the mode, the
 * embedded flag and the window width, then fills it from the builder methods, whose taps write
 * back to the state. Payments and the Telegram sheet run as coroutines that may outlast the page,
 * so pointers are checked before and after waiting. The small widgets at the top keep long names
 * and large figures inside narrow columns.
 */
#include "screens/customers/customer_detail.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/customers/customer_desk_panel.h"
#include "screens/customers/customer_edit_form.h"
#include "screens/customers/customer_telegram_sheet.h"
#include "ui/due_picker.h"
#include "ui/links.h"
#include "screens/customers/reminder_modes.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Both texts are UTF-8 literals and must be decoded as such, since they hold letters outside
// ASCII.
QString cdTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

QLabel* cdLabel(const QString& text, qreal size, int weight, const QColor& color, bool wrap = false) {
    return ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}), wrap);
}

// The call button's swing: still, then a short ring at the end of each 6 s.
const KfSpec& cdSwing() {
    // Built on the first call and kept for the life of the program, so callers share one spec
    // through the returned reference.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Swing");
        k.period = 6000ms;
        k.curve = anim::Curve::linear();
        k.origin = {0, 0};
        // Keys are fractions of the period: 0.84 of 6000 ms keeps the button still for 5040 ms,
        // and the ring uses the remaining 960 ms. The last key is back at 0, so the loop restarts
        // without a jump.
        k.rotate = anim::Track{{0, 0}, {0.84, 0}, {0.87, 14}, {0.90, -11}, {0.93, 7}, {0.96, -3}, {1, 0}};
        return k;
    }();
    return s;
}

// The Telegram button's flight: off to the upper right, gone, back (5 s).
const KfSpec& cdFly() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Fly");
        k.period = 5000ms;
        k.curve = anim::Curve::linear();
        k.origin = {0, 0};
        // The three tracks share their key times and must be changed together. From 0.78 to 0.8
        // (100 ms) the icon moves from the upper right to the lower left while its opacity falls
        // to 0, which hides the jump; by 0.86, or 4300 ms, it is back in place.
        k.tx = anim::Track{{0, 0}, {0.7, 0}, {0.78, 3}, {0.8, -2}, {0.86, 0}, {1, 0}};
        k.ty = anim::Track{{0, 0}, {0.7, 0}, {0.78, -3}, {0.8, 2}, {0.86, 0}, {1, 0}};
        k.opacity = anim::Track{{0, 1}, {0.7, 1}, {0.78, 0.6}, {0.8, 0}, {0.86, 1}, {1, 1}};
        return k;
    }();
    return s;
}

// A child scaled down as a whole when the width is short of its natural
// width; aligned left, sitting on its bottom edge.
class CdFitBox : public QWidget {
public:
    // The box becomes the child's parent, so the child is deleted with it. The fixed vertical
    // policy keeps the box at the child's natural height even when the drawing is scaled down.
    explicit CdFitBox(QWidget* child) : child_(child) {
        child_->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return child_->sizeHint(); }
    // A least width of 40 lets a layout make the box narrower than its child. Without it the width
    // would not fall short and the scaling would not start.
    QSize minimumSizeHint() const override { return {40, child_->sizeHint().height()}; }
    // Gives the share of natural size that fits: a child 400 wide in a box of 300 gives 0.75. It
    // stops at 1.0, so a child is not enlarged, and a box without a width yet also counts as 1.0.
    double scale() const {
        const int natural = child_->sizeHint().width();
        return width() > 0 && natural > width() ? double(width()) / natural : 1.0;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize n = child_->sizeHint();
        // The child keeps at least its natural width even in a narrower box, so its own layout is
        // not squeezed and paintEvent can scale a complete picture of it.
        child_->setGeometry(0, height() - n.height(), qMax(n.width(), width()), n.height());
        // A child that does not fit is hidden and drawn by paintEvent instead; if it stayed
        // visible, the clipped widget would show over its scaled copy.
        child_->setVisible(scale() >= 1.0);
    }
    void paintEvent(QPaintEvent*) override {
        const double k = scale();
        if (k >= 1.0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The order matters: move to the box's bottom edge, scale, then go up by the child's
        // height in scaled units. With box and child 40 high and a scale of 0.75, the drawing is
        // 30 high and starts at y = 10, resting on the bottom.
        p.translate(0, height());
        p.scale(k, k);
        p.translate(0, -child_->height());
        // render() also works on a hidden widget. DrawChildren alone leaves out the window
        // background, so what lies behind the box shows through.
        child_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    QWidget* child_;
};

// Plain text on at most `lines` lines, the last cut with an ellipsis.
class CdClampText : public QWidget {
public:
    CdClampText(const QString& text, const DsTextStyle& style, int lines)
        : text_(text), font_(style.font), color_(style.color), lines_(lines) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QString text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    // The height comes from a real layout at the asked width: two lines of 21.4 give 42.8, rounded
    // up to 43 so the last line is not cut.
    int heightForWidth(int w) const override { return int(std::ceil(layOut(w).size() * lineHeight())); }
    QSize sizeHint() const override {
        const QFontMetricsF fm(font_);
        // The hint is the whole text on one line. The extra pixel leaves room for rounding, so
        // text given its full hint does not wrap.
        return {int(std::ceil(fm.horizontalAdvance(text_))) + 1, int(std::ceil(lineHeight()))};
    }
    QSize minimumSizeHint() const override { return {40, int(std::ceil(lineHeight()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        // A style without a colour takes the theme's text colour, looked up on each paint.
        p.setPen(color_.value_or(tk(this).text));
        const QStringList shown = layOut(width());
        for (int i = 0; i < shown.size(); ++i)
            p.drawText(QRectF(0, i * lineHeight(), width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, shown[i]);
    }
    // A new width can change the number of lines, so the parent layout is told to ask for the
    // height again.
    void resizeEvent(QResizeEvent*) override { updateGeometry(); }

private:
    qreal lineHeight() const { return QFontMetricsF(font_).lineSpacing(); }
    // The one source of line breaks for both the height and the painting, so the two agree on how
    // many lines there are.
    QStringList layOut(int w) const {
        QStringList out;
        // Before the widget has a width the text counts as a single line, which gives a usable
        // height instead of a layout at width 0.
        if (w <= 0) return {text_};
        QTextLayout layout(text_, font_);
        layout.beginLayout();
        int start = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(w);
            // The last allowed line takes all the text that is left, not just what QTextLayout put
            // on it, so elidedText can tell whether something is cut. With a limit of 2, this
            // branch runs once one line is stored. simplified() turns line breaks in the rest into
            // spaces.
            if (out.size() == lines_ - 1) {
                const QFontMetricsF fm(font_);
                out << fm.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, w);
                break;
            }
            out << text_.mid(line.textStart(), line.textLength()).trimmed();
            start = line.textStart() + line.textLength();
        }
        layout.endLayout();
        Q_UNUSED(start);
        // The result holds at least one entry, an empty string if need be, so an empty name still
        // takes up one line.
        return out.isEmpty() ? QStringList{QString()} : out;
    }
    QString text_;
    QFont font_;
    std::optional<QColor> color_;
    int lines_;
};

// A vertical scroll area over a column, transparent, without a frame.
QScrollArea* cdScroll(QWidget* column) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cd-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width but is not made smaller than its least size; what
    // does not fit in height is scrolled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    column->setAutoFillBackground(false);
    // setWidget makes the scroll area the owner of the column, so deleting the scroll area deletes
    // the content too.
    scroll->setWidget(column);
    return scroll;
}

// The desk panel in a scroll area that never gives it less than its least height: a
// short window scrolls the panel instead of squashing the balance block under the debt rows.
QScrollArea* cdDeskRoom(QWidget* panel) {
    QScrollArea* scroll = cdScroll(panel);
    // Replaces the name set by cdScroll, so the desk panel's scroll area can be told from the
    // ordinary list by object name.
    scroll->setObjectName(QStringLiteral("cdp-scroll"));
    return scroll;
}

} // namespace

// ---- rules ------------------------------------------------------------------------------------

bool CustomerDetailPage::hasPhone(const Customer& c) { return !c.s("phone").isEmpty(); }

// Whatever is not "paid" counts as open, overdue debts included, and a debt without a status is
// taken as active. The order of the customer's list is kept.
QList<Debt> CustomerDetailPage::openDebts(const CustomerDetail& d) {
    QList<Debt> out;
    for (const Debt& debt : d.debts())
        if (debt.s("status", QStringLiteral("active")) != QLatin1String("paid")) out << debt;
    return out;
}

// Paid debts and debts without a date are left out; with none remaining the result is empty. Dates
// are compared as text, which gives date order for ISO strings: "2024-03-09" comes before
// "2024-11-01".
std::optional<QString> CustomerDetailPage::earliestDue(const CustomerDetail& d) {
    std::optional<QString> best;
    for (const Debt& debt : openDebts(d)) {
        const QString due = debt.dueDate().value_or(QString());
        if (due.isEmpty()) continue;
        if (!best || due < *best) best = due;
    }
    return best;
}

// The debt list and the payment sheet both take their rows from here, so a debt looks the same in
// each. The missing status falls back to "active", as in openDebts.
DebtRowData CustomerDetailPage::_rowOf(const Debt& debt) {
    DebtRowData r;
    r.id = debt.id();
    r.amount = debt.amount();
    r.paidAmount = debt.paidAmount();
    r.note = debt.sN("note");
    r.dueDate = debt.dueDate();
    r.status = debt.s("status", QStringLiteral("active"));
    return r;
}

// Both bounds belong to the stronger tone: 600 of 1000 is "warn" and 1000 of 1000 is "bad". A
// limit of 0 or less means no limit, so the ratio stays 0 and the tone is "accent" whatever the
// balance.
QString CustomerDetailPage::limitTone(double balance, double creditLimit) {
    const double ratio = creditLimit > 0 ? balance / creditLimit : 0;
    if (ratio >= 1) return QStringLiteral("bad");
    if (ratio >= 0.6) return QStringLiteral("warn");
    return QStringLiteral("accent");
}

QString CustomerDetailPage::overdueText(int64_t days) {
    const QString n = QString::number(days);
    return i18n::tx(n + QStringLiteral(" kun kechikdi"), QStringLiteral("Просрочено на ") + n + QStringLiteral(" дн."));
}

// Only the parts that exist are joined, so a debt with just a note or just a date gets no stray
// separator, and one with neither gets an empty line.
QString CustomerDetailPage::chooserSub(const Debt& d) {
    QStringList parts;
    const QString note = d.s("note");
    if (!note.isEmpty()) parts << note;
    const QString due = d.dueDate().value_or(QString());
    if (!due.isEmpty()) parts << i18n::t(QStringLiteral("dueDate")) + QStringLiteral(": ") + format::isoToMasked(due);
    return parts.join(QStringLiteral(" · "));
}

// Returns true when it has shown a toast for the error. On false nothing was shown, and telling
// the user is left to the caller. A null error, another exception type or an API error without a
// code all give false.
bool customer_detail::explainDebtError(const std::exception_ptr& error) {
    const ApiError* api = nullptr;
    ApiError held;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        // Copied out because it is read after the handler has ended; api doubles as the sign that
        // an ApiError was caught.
        held = e;
        api = &held;
    } catch (...) {
    }
    if (!api || !api->code) return false;
    if (*api->code == QLatin1String("customer_blocked")) {
        Toast::error(i18n::t(QStringLiteral("blockedCustomer")));
        return true;
    }
    if (*api->code == QLatin1String("credit_limit_exceeded")) {
        const Json& body = api->details;
        // The figures sit one level down, under "details" in the error body. If that level is
        // missing, inner is a null Json and numberOf gives 0 for both, so the toast still appears.
        const Json inner = body.is_object() && body.contains("details") ? body["details"] : Json();
        auto numberOf = [&inner](const char* key) {
            if (!inner.is_object() || !inner.contains(key)) return 0.0;
            return json::asDouble(inner[key]).value_or(0.0);
        };
        Toast::error(i18n::t(QStringLiteral("limitExceeded")),
                     i18n::t(QStringLiteral("limitDetail"),
                             {{"limit", i18n::fmt(numberOf("limit"))}, {"current", i18n::fmt(numberOf("current"))}}));
        return true;
    }
    return false;
}

// ---- the debt chooser ---------------------------------------------------------------------------

DebtChooser::DebtChooser(const QList<Debt>& open, std::function<void(int64_t id)> onPick, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("debtChooser"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (int i = 0; i < open.size(); ++i) {
        const Debt& d = open[i];
        const QString status = d.s("status", QStringLiteral("active"));
        const QString tone = ds_bits::debtStatusTone(status);
        const QString text = status == QLatin1String("paid")      ? i18n::t(QStringLiteral("statusPaid"))
                             : status == QLatin1String("overdue") ? i18n::t(QStringLiteral("statusOverdue"))
                                                                  : i18n::t(QStringLiteral("statusActive"));
        // Taken by value for the tap, which runs long after the loop's reference to the debt has
        // ended.
        const int64_t id = d.id();
        // The title shows what is still owed rather than the original sum: 500 000 with 200 000
        // paid is listed as 300 000.
        auto* row = new DsListRow({.title = i18n::group(d.amount() - d.paidAmount()) + QLatin1Char(' ') + i18n::t(QStringLiteral("currency")),
                                   .subtitle = CustomerDetailPage::chooserSub(d),
                                   .trailing = new DsBadge(text, tone, std::nullopt, 24),
                                   .onTap = [onPick, id] { if (onPick) onPick(id); },
                                   .chevron = true,
                                   .topDivider = i > 0});
        row->setObjectName(QStringLiteral("debtChoice"));
        row->setProperty("debtId", QVariant::fromValue<qlonglong>(id));
        rows_ << row;
        col->addWidget(row);
    }
    auto* card = new DsCard(body);
    // No padding, so the rows and their dividers reach the card's edges.
    card->setPadding(0);
    outer->addWidget(card);
}

// ---- the card ---------------------------------------------------------------------------------

CustomerDetailPage::CustomerDetailPage(int64_t customerId, bool embedded, QWidget* parent)
    : CustomerDetailPage(customerId, embedded, Opts{}, parent) {}

// The due-date field belongs to the page and not to the debt form, because each rebuild throws the
// form away while the picker needs a field that stays. The state is made first, since the
// connections and the first rebuild use it.
CustomerDetailPage::CustomerDetailPage(int64_t customerId, bool embedded, Opts opts, QWidget* parent)
    : QWidget(parent), customerId_(customerId), embedded_(embedded), st_(new CustomerCardState(customerId, this)),
      due_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("customerDetailPage"));
    due_->hide();
    due_->setObjectName(QStringLiteral("cd-due-text"));
    // Field and state are tied both ways: typing goes to the state here, and the handler below
    // writes the state's value back. The comparison there stops the two from answering each other
    // endlessly.
    connect(due_, &QLineEdit::textChanged, st_, &CustomerCardState::setDebtDue);
    connect(st_, &CustomerCardState::changed, this, [this] {
        // A saved debt empties the form, the due date with it.
        if (due_->text() != st_->debtDue()) due_->setText(st_->debtDue());
        rebuild();
    });
    // Only the save button is refreshed on this signal. Going through rebuild() would replace the
    // fields, and with them the focus and cursor, while the user types.
    connect(st_, &CustomerCardState::saveAllowedChanged, this, &CustomerDetailPage::syncSave);
    st_->setShownCheck([this] { return stillShown(); });
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    // Needs lay_ in place, as rebuild() adds the body to it. With nothing loaded yet it shows the
    // placeholder.
    rebuild();
    // Loading starts after the first build and is not awaited; its outcome reaches the page
    // through the state's changed signal.
    if (opts.autoLoad) async::detach(st_->load(), QStringLiteral("customer card load"));
}

CustomerDetailPage::~CustomerDetailPage() = default;

// Measures the top-level window, since the page itself may fill only a part of it. A page that is
// its own window uses its own width. 1000 already counts as wide, 999 does not.
bool CustomerDetailPage::wideWindow() const {
    const QWidget* w = window();
    return w && w != this ? w->width() >= 1000 : width() >= 1000;
}

// An embedded card always counts as shown. A pushed page counts as shown while its navigator still
// has a route for it, or when it has no navigator at all.
bool CustomerDetailPage::stillShown() const {
    if (embedded_) return true;
    Navigator* nav = Navigator::of(const_cast<CustomerDetailPage*>(this));
    return !nav || nav->routeOf(const_cast<CustomerDetailPage*>(this)) != nullptr;
}

QCoro::Task<void> CustomerDetailPage::_openTelegram() {
    if (!st_->detail()) co_return;
    // The sheet can report a change after the card is gone, so its callback holds a guarded
    // pointer to the state and does nothing once that is null.
    QPointer<CustomerCardState> st(st_);
    // A copy, because a reload while the sheet is open can replace the state's customer.
    const CustomerDetail d = *st_->detail();
    std::function<void()> onChanged = [st] {
        if (st) async::detach(st->load(), QStringLiteral("customer card reload"));
    };
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("tgSheetTitle"));
    opts.subtitle = i18n::t(QStringLiteral("tgSheetHint"));
    sheets::ContentBuilder build = [d, onChanged](QWidget*) -> QWidget* { return new CustomerTelegramSheet(d, onChanged); };
    auto shown = sheets::showSheetValue(this, build, opts);
    co_await std::move(shown);
}

// Asks which debt to pay and returns it, or nothing when the sheet closes without a choice or the
// page has gone. The list is taken by value: it lives in the coroutine and can still be read after
// the wait.
QCoro::Task<std::optional<Debt>> CustomerDetailPage::chooseDebt(QList<Debt> open, QString subtitle) {
    QPointer<CustomerDetailPage> self(this);
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("acceptPayment"));
    opts.subtitle = subtitle;
    sheets::ContentBuilder build = [open](QWidget* sheet) -> QWidget* {
        QPointer<QWidget> panel(sheet);
        return new DebtChooser(open, [panel](int64_t id) {
            if (!panel) return;
            Navigator* nav = Navigator::of(panel);
            // Closes the route the sheet is on and hands over the id as its result. The QVariant
            // must hold a qlonglong, the type showSheet is asked for below.
            if (nav) nav->close(nav->routeOf(panel), QVariant::fromValue<qlonglong>(id));
        });
    };
    auto chosen = sheets::showSheet<qlonglong>(this, build, opts);
    const std::optional<qlonglong> id = co_await std::move(chosen);
    // The page may have been destroyed while the sheet was open, so it is checked first after the
    // wait.
    if (!id || !self) co_return std::nullopt;
    for (const Debt& d : open)
        if (d.id() == *id) co_return d;
    co_return std::nullopt;
}

// The payment's path: collect the open debts, let the user choose if there are several, then open
// the payment sheet. A single open debt skips the chooser. Taking the detail by value keeps it
// valid across the waits, even if the state reloads.
QCoro::Task<void> CustomerDetailPage::_payPick(CustomerDetail detail) {
    const QList<Debt> open = openDebts(detail);
    if (open.isEmpty()) co_return;
    QPointer<CustomerDetailPage> self(this);
    std::optional<Debt> picked;
    if (open.size() == 1) {
        picked = open.first();
    } else {
        auto chosen = chooseDebt(open, detail.s("name"));
        picked = co_await std::move(chosen);
        if (!picked) co_return;
    }
    // Must come before st_ is used: the chooser may have outlasted the page.
    if (!self) co_return;
    const DebtPayFn pay = st_->payFn();
    const DebtRowData row = _rowOf(*picked);
    auto sheet = debt_rows::showDebtPaySheet(this, pay, i18n::t(QStringLiteral("acceptPayment")), row, detail.s("name"));
    co_await std::move(sheet);
}

// ---- building ----------------------------------------------------------------------------------

void CustomerDetailPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Only a pushed page in view mode has separate wide and narrow layouts, so edit and debt forms
    // are not rebuilt under the user's hands. Comparing with wide_ limits the work to crossing the
    // bound: 990 to 1010 rebuilds, 1010 to 1200 does not.
    if (!embedded_ && st_->detail() && st_->mode() == Mode::view && wideWindow() != wide_) rebuild();
}

void CustomerDetailPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The page can be built before it is put into its window, so the width found then may be out
    // of date by the time it is shown.
    if (!embedded_ && st_->detail() && st_->mode() == Mode::view && wideWindow() != wide_) rebuild();
}

// Replaces the body as a whole; nothing is updated in place. What must survive, such as typed text
// and the due date, therefore has to live in the state or the page, and the scroll position is
// carried over by hand.
void CustomerDetailPage::rebuild() {
    ++rebuilds_;
    // Has to be read before scroll_ is cleared below.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    if (body_) {
        // Hidden at once but deleted later: a rebuild often starts from a tap inside this very
        // body, and deleting it right away would destroy the button while its handler is still
        // running.
        body_->hide();
        body_->deleteLater();
    }
    body_ = nullptr;
    scroll_ = nullptr;
    // Cleared so that syncSave() cannot reach the old button; debtForm() sets it again if the new
    // body has a form.
    save_ = nullptr;
    // Remembers the width class this body was built for; the resize and show handlers compare
    // against it.
    wide_ = wideWindow();

    QWidget* next = nullptr;
    if (!st_->detail()) {
        next = embedded_ ? placeholder() : new SubPage({.title = i18n::t(QStringLiteral("tabCustomers")), .body = placeholder()});
    } else {
        // A reference into the state, meant for this build only. Taps that run later need their
        // own copy, as in detailView().
        const CustomerDetail& d = *st_->detail();
        const Mode m = st_->mode();
        if (embedded_ && m == Mode::view) {
            // A short window scrolls the panel rather than pressing its blocks into each other.
            scroll_ = cdDeskRoom(new CustomerDeskPanel(this, d));
            next = scroll_;
        } else if (!embedded_ && m == Mode::view && wide_) {
            scroll_ = cdDeskRoom(new CustomerDeskPanel(this, d));
            auto* card = new DsCard(scroll_);
            card->setObjectName(QStringLiteral("cd-desk-card"));
            card->setPadding(0);
            card->setMaximumWidth(560);
            // The panel keeps to its height: the card takes the page's, centred at 560 at most.
            auto* box = new QWidget;
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(theme::space::xl, theme::space::xl, theme::space::xl, theme::space::xl);
            // The stretches of 1, 1000 and 1 give the card nearly the whole row until it reaches
            // its cap of 560; the width left over is then split evenly, which centres it.
            row->addStretch(1);
            row->addWidget(card, 1000);
            row->addStretch(1);
            next = new SubPage({.title = QString(), .actions = actions(d), .body = box});
        } else if (embedded_) {
            // Reached by the embedded card in edit or debt mode only. In edit mode a title stands
            // in for the customer's identity block.
            auto* column = new QWidget;
            auto* col = new QVBoxLayout(column);
            col->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::xxl);
            col->setSpacing(theme::space::lg);
            auto* top = new QWidget;
            auto* flow = new FlowLayout(top, 8);
            if (m == Mode::edit) {
                auto* title = ds::plainLabel(i18n::t(QStringLiteral("editCustomer")), DsType::title(tk(this).text, 18));
                title->setObjectName(QStringLiteral("cd-edit-title"));
                flow->addWidget(title);
                for (QWidget* a : actions(d)) flow->addWidget(a);
            } else {
                col->addWidget(identity(d, 52));
                for (QWidget* a : actions(d)) flow->addWidget(a);
            }
            col->addWidget(top);
            col->addWidget(content(d));
            col->addStretch(1);
            next = refreshList(column, 0);
        } else {
            // The pushed page's single column: view mode in a narrow window, and edit or debt mode
            // at any width.
            auto* column = new QWidget;
            auto* col = new QVBoxLayout(column);
            col->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::page);
            col->setSpacing(theme::space::xl);
            if (m != Mode::edit) col->addWidget(identity(d, 60));
            col->addWidget(content(d));
            col->addStretch(1);
            // 860 caps the column on wide windows; the embedded card passes 0 for no cap, as its
            // column is already narrow.
            auto* list = refreshList(column, 860);
            next = new SubPage({.title = m == Mode::edit ? i18n::t(QStringLiteral("editCustomer")) : QString(), .actions = actions(d), .body = list});
        }
    }
    body_ = next;
    lay_->addWidget(next);
    // A widget added under a parent that is already visible does not appear at once, so it is
    // shown explicitly.
    next->show();
    if (scroll_) {
        // Another rebuild may delete this scroll area before the queued call runs, so that call
        // checks a guarded pointer.
        QPointer<QScrollArea> s(scroll_);
        // A scroll bar clamps to its present range: with a range still at 0, a position of 300
        // would end up as 0. That is why the same value is set again in the queued call.
        scroll_->verticalScrollBar()->setValue(scrolled);
        // The new column gets its height in the next layout pass.
        QMetaObject::invokeMethod(
            this, [s, scrolled] { if (s) s->verticalScrollBar()->setValue(scrolled); }, Qt::QueuedConnection);
    }
    emit rebuilt();
}

QWidget* CustomerDetailPage::placeholder() {
    // Without a loaded customer there are two cases: the last load failed, which gives an error
    // with a retry, or it is still under way.
    if (st_->loadError()) {
        QPointer<CustomerCardState> st(st_);
        auto* view = new ErrorView(st_->loadError(), [st] {
            if (st) async::detach(st->retry(), QStringLiteral("customer card retry"));
        });
        view->setObjectName(QStringLiteral("cd-error"));
        return view;
    }
    auto* view = new LoadingView(4);
    view->setObjectName(QStringLiteral("cd-loading"));
    return view;
}

// Besides returning the scroll area it stores it in scroll_, which is how rebuild() finds it to
// restore the position.
QWidget* CustomerDetailPage::refreshList(QWidget* column, int maxWidth) {
    QWidget* inner = column;
    if (maxWidth > 0) inner = new Constrained(column, maxWidth);
    scroll_ = cdScroll(inner);
    QPointer<CustomerCardState> st(st_);
    new PullToRefresh(scroll_, [st] {
        if (st) async::detach(st->load(), QStringLiteral("customer card refresh"));
    });
    return scroll_;
}

// Edit mode swaps the whole content for the form. Debt mode keeps the detail view, which inserts
// its form between the buttons and the history.
QWidget* CustomerDetailPage::content(const CustomerDetail& d) {
    if (st_->mode() == Mode::edit) return new CustomerEditForm(this, d);
    return detailView(d);
}

QWidget* CustomerDetailPage::identity(const CustomerDetail& d, int size) {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("cd-identity"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::lg);
    std::optional<QColor> dot;
    // Without a trust record the dot stays unset and the avatar gets no colour for it.
    if (const auto tr = d.trust()) dot = t.tone(trust::trustTone(tr->level())).fg;
    auto* avatar = new InitialsAvatar({.name = d.s("name"), .size = qreal(size), .dotColor = dot});
    avatar->setObjectName(QStringLiteral("cd-avatar"));
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(theme::space::xxs);
    // The name's size follows the avatar's: 60 gives 22, 52 gives 18. A long name is cut with an
    // ellipsis on its second line.
    auto* name = new CdClampText(d.s("name"), DsType::title(t.text, size >= 60 ? 22 : 18), 2);
    name->setObjectName(QStringLiteral("cd-name"));
    col->addWidget(name);

    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("cd-contact"));
    // No horizontal spacing, because each separator text already carries the gap.
    auto* flow = new FlowLayout(line, 0, 2);
    auto part = [&](const QString& text, const QColor& color, const char* objectName) {
        auto* l = cdLabel(text, 14, 500, color);
        l->setObjectName(QString::fromLatin1(objectName));
        flow->addWidget(l);
    };
    // Each separator ends the part before it, so a wrapped line never starts with one.
    const QString sep = QStringLiteral("\u00a0· ");
    // A customer without a number gets a warning-coloured text in the same place, so this line is
    // not left without its first part.
    if (hasPhone(d)) part(format::formatPhoneSoft(d.s("phone")) + sep, t.muted, "cd-phone");
    else part(i18n::t(QStringLiteral("noPhone")) + sep, t.badStrong, "cd-no-phone");
    const ReminderModeInfo& mode = reminder_modes::reminderModeOf(d.s("reminder_mode", QStringLiteral("soft")));
    const bool linked = d.telegramUserId().has_value();
    // The reminder is the last part unless Telegram is linked, so it takes a separator only in
    // that case.
    part(i18n::t(mode.labelKey) + (linked ? sep : QString()), t.muted, "cd-reminder");
    if (linked) part(i18n::t(QStringLiteral("tgLinked")), t.okStrong, "cd-tg-linked");
    col->addWidget(line);
    col->addStretch(1);
    row->addLayout(col, 1);
    return w;
}

// Returns the buttons without placing them; the caller puts them in its row or page header. Edit
// mode offers only the button that leaves it.
QList<QWidget*> CustomerDetailPage::actions(const CustomerDetail& d) {
    QPointer<CustomerDetailPage> self(this);
    auto button = [](const QString& icon, const QString& tip, const char* objectName, DsTap tap) {
        auto* b = new DsIconButton(icon, std::move(tap));
        b->setObjectName(QString::fromLatin1(objectName));
        b->setTip(tip);
        return b;
    };
    QList<QWidget*> out;
    if (st_->mode() == Mode::edit) {
        out << button(QStringLiteral("close"), i18n::t(QStringLiteral("cancel")), "cd-close", [self] { if (self) self->_toggleEdit(); });
        return out;
    }
    // The call and SMS taps keep their own copy of the number, as they can run after the customer
    // has been reloaded.
    const QString phone = d.s("phone");
    if (hasPhone(d)) {
        auto* call = button(QStringLiteral("call"), i18n::t(QStringLiteral("chCall")), "cd-call",
                            [phone] { async::detach(links::callPhone(phone), QStringLiteral("customer call")); });
        // The animation wraps the button, so the list holds the wrapper while the object name
        // stays on the button inside.
        out << new Kf(cdSwing(), call);
        out << button(QStringLiteral("sms"), QStringLiteral("SMS"), "cd-sms",
                      [phone] { async::detach(links::sendSms(phone, QString()), QStringLiteral("customer sms")); });
    }
    // Offered with or without a phone number, unlike the call and SMS buttons.
    auto* tg = button(QStringLiteral("send"), i18n::t(QStringLiteral("tgLinkAction")), "cd-telegram", [self] {
        if (self) async::detach(self->_openTelegram(), QStringLiteral("customer telegram"));
    });
    out << new Kf(cdFly(), tg);
    out << button(QStringLiteral("edit"), i18n::t(QStringLiteral("edit")), "cd-edit", [self] { if (self) self->_toggleEdit(); });
    return out;
}

QWidget* CustomerDetailPage::detailView(const CustomerDetail& d) {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("cd-detail"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);
    col->addWidget(balanceCard(d));
    if (const auto tr = d.trust()) col->addWidget(new TrustCard(tr));

    QPointer<CustomerDetailPage> self(this);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::md);
    const bool anyOpen = !openDebts(d).isEmpty();
    // The tap runs later, when the state may already hold a newer customer, so it pays from the
    // copy it was built with.
    const CustomerDetail copy = d;
    // With no open debt the button stays in place but gets an empty tap, which leaves it without
    // an action.
    auto* pay = new DsButton(cdTx("To‘lov olish", "Принять оплату"),
                             anyOpen ? DsTap([self, copy] {
                                 if (self) async::detach(self->_payPick(copy), QStringLiteral("customer payment"));
                             })
                                     : DsTap());
    pay->setObjectName(QStringLiteral("cd-pay"));
    pay->setIcon(QStringLiteral("south_west"));
    pay->setButtonHeight(56);
    pay->setExpand(true);
    // While the debt form is open the button has no tap, so it cannot start the form a second
    // time.
    auto* add = new DsButton(i18n::t(QStringLiteral("addDebtBtn")),
                             st_->mode() == Mode::debt ? DsTap() : DsTap([self] { if (self) self->startDebt(); }),
                             DsButtonKind::secondary);
    add->setObjectName(QStringLiteral("cd-add-debt"));
    add->setIcon(QStringLiteral("add"));
    add->setButtonHeight(56);
    add->setExpand(true);
    // Long labels (Russian) are cut rather than widening the page.
    pay->setMinimumWidth(80);
    add->setMinimumWidth(80);
    // The secondary button stands in the same room as the primary's shadow, so both bodies line up.
    auto* addBox = new QWidget;
    auto* addLay = new QVBoxLayout(addBox);
    addLay->setContentsMargins(pay->shadowRoom());
    addLay->addWidget(add);
    buttons->addWidget(pay, 1);
    buttons->addWidget(addBox, 1);
    col->addLayout(buttons);

    if (st_->mode() == Mode::debt) col->addWidget(debtForm(d));

    auto* heading = ds::plainLabel(i18n::t(QStringLiteral("debtHistory")), DsType::title(t.text, 18));
    heading->setObjectName(QStringLiteral("cd-history"));
    col->addWidget(heading);
    QList<DebtRowData> rows;
    // The history lists every debt, paid ones too, in the order the customer's data gives.
    for (const Debt& debt : d.debts()) rows << _rowOf(debt);
    auto* list = new DebtRows(rows, i18n::t(QStringLiteral("acceptPayment")), st_->payFn(), false);
    list->setObjectName(QStringLiteral("cd-debts"));
    col->addWidget(list);
    return w;
}

QWidget* CustomerDetailPage::balanceCard(const CustomerDetail& d) {
    const AppTokens& t = tk(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    col->addWidget(cdLabel(cdTx("Qarzi", "Долг"), 14, 500, t.muted));

    // The figure is the customer's own balance field; it is not added up from the debts listed
    // below it.
    const double balance = d.n("balance");
    // Only a balance above 0 is coloured as debt; 0 and a negative balance both get the good
    // colour.
    auto* figure = new DsBigNumber(i18n::group(balance), i18n::t(QStringLiteral("currency")), 32, balance > 0 ? t.badStrong : t.okStrong);
    figure->setObjectName(QStringLiteral("cd-balance"));
    // A long sum shrinks as a whole instead of being cut off when the card is narrow.
    auto* fit = new CdFitBox(figure);
    auto* pop = new Pop(fit, 6000ms);
    col->addWidget(pop);

    const std::optional<Trust> tr = d.trust();
    // Overdue days come from the trust record, so a customer without one shows no overdue badge
    // even if a due date has passed.
    const int64_t overdue = tr ? tr->overdueDays() : 0;
    const std::optional<QString> due = earliestDue(d);
    // The row is built only when it will hold something; an empty one would still add its spacing
    // to the card.
    if (overdue > 0 || due || d.isBlocked()) {
        auto* wrap = new QWidget;
        wrap->setObjectName(QStringLiteral("cd-badges"));
        auto* flow = new FlowLayout(wrap, 8);
        if (overdue > 0) {
            auto* badge = new DsBadge(overdueText(overdue), QStringLiteral("bad"), std::nullopt, 26);
            badge->setObjectName(QStringLiteral("cd-overdue"));
            auto* blink = new Blink(badge, 2400ms);
            blink->setObjectName(QStringLiteral("cd-overdue-blink"));
            flow->addWidget(blink);
        }
        if (d.isBlocked()) {
            auto* badge = new DsBadge(i18n::t(QStringLiteral("blockCustomer")), QStringLiteral("bad"), std::nullopt, 26);
            badge->setObjectName(QStringLiteral("cd-blocked"));
            flow->addWidget(badge);
        }
        if (due) {
            auto* l = cdLabel(cdTx("Muddat", "Срок") + QStringLiteral(": ") + ds_bits::dayMonth(due), 14, 500, t.muted);
            l->setObjectName(QStringLiteral("cd-due"));
            flow->addWidget(l);
        }
        col->addWidget(wrap);
    }

    const double limit = d.creditLimit();
    // Guards the division below as well as hiding the row: without a positive limit there is no
    // share to show.
    if (limit > 0) {
        auto* row = new QHBoxLayout;
        row->addWidget(cdLabel(cdTx("Qarz limiti", "Лимит долга"), 14, 500, t.muted));
        row->addStretch(1);
        auto* value = cdLabel(i18n::group(limit), 14, 700, t.text);
        value->setObjectName(QStringLiteral("cd-limit"));
        row->addWidget(value);
        col->addLayout(row);
        const QString tone = limitTone(balance, limit);
        const QColor color = tone == QLatin1String("bad") ? t.bad : tone == QLatin1String("warn") ? t.warn : t.accent;
        // The share is passed on as it is and can exceed 1: a balance of 1 200 000 on a limit of 1
        // 000 000 gives 1.2, with the "bad" tone.
        auto* bar = new ThinBar(balance / limit, color, false);
        bar->setObjectName(QStringLiteral("cd-limit-bar"));
        bar->setProperty("tone", tone);
        col->addWidget(bar);
    }
    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("cd-balance-card"));
    return card;
}

// Each field starts from the state and writes its changes back there, so a rebuild in the middle
// of typing brings the same values up again. The due date goes through the page's hidden field
// instead.
QWidget* CustomerDetailPage::debtForm(const CustomerDetail& d) {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("cd-debt-form"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    // The widget itself decides whether the trust record calls for a warning, so it is built first
    // and dropped again if it has nothing to show.
    auto* warning = new TrustWarning(d.trust(), std::nullopt, false);
    if (warning->shown()) col->addWidget(warning);
    else warning->deleteLater();

    auto* amount = new BigAmountInput({.caption = i18n::t(QStringLiteral("amount")), .autofocus = true, .fontSize = 32,
                                       .hint = QStringLiteral("120 000")});
    amount->setObjectName(QStringLiteral("cd-debt-amount"));
    // Set before the signal is connected, so restoring the text is not reported back to the state
    // as typing.
    amount->edit()->setText(st_->debtAmount());
    connect(amount, &BigAmountInput::changed, this, [this, amount](const QString&) { st_->setDebtAmount(amount->edit()->text()); });
    QPointer<CustomerCardState> st(st_);
    connect(amount, &BigAmountInput::submitted, this,
            [st] { if (st) async::detach(st->addDebt(), QStringLiteral("customer debt")); });
    col->addWidget(amount);

    const QString optional = QStringLiteral(" (") + i18n::t(QStringLiteral("optional")) + QStringLiteral(")");
    // The picker works on the page's own field, whose connection to the state was made in the
    // constructor; no further wiring is needed here.
    auto* picker = new DuePicker(due_, i18n::t(QStringLiteral("dueDate")) + optional);
    picker->setObjectName(QStringLiteral("cd-due-picker"));
    col->addWidget(picker);

    col->addWidget(new FieldLabel(i18n::t(QStringLiteral("note")) + optional));
    auto* note = new InputBox;
    note->setObjectName(QStringLiteral("cd-debt-note"));
    note->edit()->setPlaceholderText(i18n::t(QStringLiteral("tdDebtNote")) + QStringLiteral("..."));
    note->edit()->setText(st_->debtNote());
    connect(note->edit(), &QLineEdit::textChanged, st_, &CustomerCardState::setDebtNote);
    col->addWidget(note);

    // The state decides whether a phone number is asked for; the field is not built otherwise.
    if (st_->phoneFieldShown()) {
        auto* phone = new PhoneField({.label = i18n::t(QStringLiteral("debtorPhone")), .note = i18n::t(QStringLiteral("phoneWhy"))});
        phone->setObjectName(QStringLiteral("cd-debt-phone"));
        if (!st_->debtPhone().isEmpty()) phone->setText(st_->debtPhone());
        connect(phone, &FieldBase::changed, st_, &CustomerCardState::setDebtPhone);
        col->addWidget(phone);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::md);
    // While the debt is being saved, cancel has no tap, so the form cannot be closed under a
    // running request.
    auto* cancel = new DsButton(i18n::t(QStringLiteral("cancel")), st_->savingDebt() ? DsTap() : DsTap([st] { if (st) st->cancelDebt(); }),
                                DsButtonKind::outline);
    cancel->setObjectName(QStringLiteral("cd-debt-cancel"));
    cancel->setButtonHeight(56);
    // Made without a tap on purpose: syncSave() below gives it one if saving is allowed.
    auto* save = new DsButton(i18n::t(QStringLiteral("save")), {}, DsButtonKind::primary);
    save->setObjectName(QStringLiteral("cd-debt-save"));
    save->setIcon(QStringLiteral("check"));
    save->setButtonHeight(56);
    save->setExpand(true);
    save->setLoading(st_->savingDebt());
    // Must be set before syncSave() is called, which returns at once while save_ is null.
    save_ = save;
    cancel->setMinimumWidth(80);
    save->setMinimumWidth(80);
    auto* cancelBox = new QWidget;
    auto* cancelLay = new QVBoxLayout(cancelBox);
    cancelLay->setContentsMargins(save->shadowRoom());
    cancelLay->addWidget(cancel);
    buttons->addWidget(cancelBox);
    buttons->addWidget(save, 1);
    col->addLayout(buttons);
    syncSave();

    if (!st_->formError().isEmpty()) {
        auto* err = cdLabel(st_->formError(), 14, 600, t.badStrong, true);
        err->setObjectName(QStringLiteral("cd-form-error"));
        err->setAlignment(Qt::AlignCenter);
        col->addWidget(err);
    }
    return w;
}

// Matches the save button's tap to whether the state allows saving. It runs once when the form is
// built and again on each saveAllowedChanged; outside debt mode there is no button and it does
// nothing.
void CustomerDetailPage::syncSave() {
    if (!save_) return;
    QPointer<CustomerCardState> st(st_);
    // Not allowed means an empty tap. The handler is replaced each time, not added to, so one tap
    // saves once.
    save_->setOnTap(st_->saveAllowed() ? DsTap([st] {
        if (st) async::detach(st->addDebt(), QStringLiteral("customer debt"));
    })
                                       : DsTap());
    save_->update();
}

namespace customer_detail {

// Opens the customer as a page of its own, not embedded, on the navigator around the given widget.
// Without a navigator it ends before making a page, so none is left with nowhere to go.
QCoro::Task<void> openCustomer(QWidget* context, int64_t id) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    auto* page = new CustomerDetailPage(id, false);
    auto pushed = nav->push(page, QStringLiteral("customer"));
    co_await std::move(pushed);
}

} // namespace customer_detail
