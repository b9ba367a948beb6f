/*
 * Shows one sale as a page from which it can be printed, sent or returned. SaleCardState fetches
 * the sale and the seller list and holds the loading, error and busy flags; its changed signal
 * makes SaleDetailPage build its content anew, while busyChanged just updates the buttons. On a
 * wide page a receipt preview stands beside the card, on a narrow one the buttons sit under it. A
 * saved return goes through afterReturn, which tells the opener, bumps the session's data and
 * loads the sale again. Answers can come after the page has closed, so the coroutines check that
 * it is still there before they use it.
 */
#include "screens/history/sale_detail.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/payments.h"
#include "core/receipt_data.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "screens/history/sale_card_bits.h"
#include "screens/history/sale_receipt_preview.h"
#include "screens/history/sale_return_form.h"
#include "shell/nav.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/print/print_service.h"
#include "ui/pull_refresh.h"
#include "ui/receipt_send.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Page width in pixels from which the two-column layout is used; rebuild and resizeEvent must
// compare against the same value, or a resize would miss the switch.
constexpr int kWide = 1000;

// A missing, non-numeric, NaN or infinite value counts as 0, so one bad entry can't spoil a whole
// sum.
double finiteOr0(const Json& v) {
    const std::optional<double> d = json::asDouble(v);
    return d && std::isfinite(*d) ? *d : 0;
}

QString cardTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// A payment pill: a glyph and the text in the tone's strong colour on its soft fill.
class PayChipView : public QWidget {
public:
    // Tone, glyph and text are worked out once here; a changed sale gets new chips through the
    // page's rebuild.
    PayChipView(const sale_card::PayChip& chip)
        : tone_(sale_card::chipTone(chip)), glyph_(sale_card::chipGlyph(chip.method)), text_(sale_card::chipText(chip)) {
        setObjectName(QStringLiteral("sd-chip"));
        setProperty("tone", tone_);
        setProperty("text", text_);
        setFixedHeight(32);
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(font());
        // The 16 px glyph and 6 px gap make up the 22 that paintEvent moves the text by, so these
        // numbers have to change together. Rounding up keeps a 70.3 px text from being cut: it
        // gets 71.
        return {int(std::ceil(fm.horizontalAdvance(text_))) + 16 + 6 + 2 * theme::space::base, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ToneColors c = tk(this).tone(tone_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.soft);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const qreal x = theme::space::base;
        glyph::paintIcon(p, QRectF(x, 8, 16, 16), glyph::glyphIcon(glyph_), 16, c.strong);
        p.setFont(font());
        p.setPen(c.strong);
        p.drawText(QRectF(x + 22, 0, width() - x - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QFont font() const { return DsType::text(13, {.weight = 600}).withTabularFigures().font; }
    QString tone_, glyph_, text_;
};

// An already finished task, for a callback that has to hand back something awaitable when there is
// nothing left to do.
QCoro::Task<void> noReturn() { co_return; }

} // namespace

// ---- rules ------------------------------------------------------------------------------------

namespace sale_card {

// Adds up the totals of the recorded returns, not quantity times price of the returned items; no
// returns give 0.
double returnedSum(const SaleDetail& d) {
    double sum = 0;
    for (const JsonView& r : d.returns()) sum += finiteOr0(r["total"]);
    return sum;
}

bool someReturned(const SaleDetail& d) {
    for (const SaleItem& item : d.items())
        if (item.returnedQty() > 0) return true;
    return false;
}

// Needs at least one returned piece and nothing left on any line. With 3 of 3 back on one line and
// 1 of 2 on another it is false. The first check keeps a sale without items from counting as
// returned.
bool fullyReturned(const SaleDetail& d) {
    if (!someReturned(d)) return false;
    for (const SaleItem& item : d.items())
        if (item.qty() - item.returnedQty() > 0) return false;
    return true;
}

// Not the plain opposite of fullyReturned: for a sale without items both are false, so it gets
// neither the badge nor the return tile.
bool canReturn(const SaleDetail& d) {
    for (const SaleItem& item : d.items())
        if (item.qty() - item.returnedQty() > 0) return true;
    return false;
}

// The id inside the customer object wins; the sale's own customer_id is the fallback, also when
// there is a customer object without a usable id.
std::optional<int64_t> customerId(const SaleDetail& d) {
    if (const auto c = d.customer())
        if (const auto id = json::asInt((*c)["id"])) return id;
    return json::asInt(d["customer_id"]);
}

// Gives one chip per payment for a split sale and a single chip otherwise, so the result is never
// empty. The two kinds are filled differently, and chipTone and chipText tell them apart by
// whether tone and label are set.
QList<PayChip> chips(const SaleDetail& d) {
    QList<PayChip> out;
    const Json& list = d["payments"];
    const QList<JsonView> entries = d.payments();
    // With no or one payment entry the chip stands for the whole sale: it takes the sale's total,
    // and the label and tone come from the payments helpers. The method falls back to the sale's
    // payment type when no method is found.
    if (entries.size() < 2) {
        const QStringList methods = payments::methodsOf(d.paymentType(), list);
        PayChip c;
        c.method = methods.isEmpty() ? d.paymentType() : methods.first();
        c.amount = d.total();
        c.label = payments::payLabel(d.paymentType(), list);
        c.tone = payments::payIcon(d.paymentType(), list).first;
        out << c;
        return out;
    }
    // Label and tone stay unset here, so each chip is named and coloured by its own method and
    // shows its own amount. A payment without a method gets an empty one, which falls to the
    // default tone and glyph.
    for (const JsonView& e : entries) {
        PayChip c;
        c.method = json::asStr(e["method"]).value_or(QString());
        c.amount = finiteOr0(e["amount"]);
        out << c;
    }
    return out;
}

// A ready tone is mapped first, and one that isn't listed becomes ok; only without it does the
// method decide. Card then gives accent, debt gives warn, and everything else ok.
QString chipTone(const PayChip& c) {
    if (c.tone) {
        if (*c.tone == QLatin1String("pink")) return QStringLiteral("bad");
        if (*c.tone == QLatin1String("yellow")) return QStringLiteral("warn");
        if (*c.tone == QLatin1String("indigo")) return QStringLiteral("accent");
        return QStringLiteral("ok");
    }
    if (c.method == QLatin1String("card")) return QStringLiteral("accent");
    if (c.method == QLatin1String("debt")) return QStringLiteral("warn");
    return QStringLiteral("ok");
}

// Goes by the method even when the chip has a ready tone, so glyph and colour may come from
// different sources.
QString chipGlyph(const QString& method) {
    if (method == QLatin1String("card")) return QStringLiteral("card");
    if (method == QLatin1String("debt")) return QStringLiteral("note");
    return QStringLiteral("banknote");
}

// A ready label is shown as it stands, with no amount added; otherwise the text is the method's
// name, a space and the grouped amount.
QString chipText(const PayChip& c) {
    if (c.label) return *c.label;
    return payments::payMethodName(c.method) + QLatin1Char(' ') + i18n::group(c.amount);
}

QString sellerLine(const SaleDetail& d) {
    const auto seller = d.seller();
    const QString name = seller ? seller->s("name") : QString();
    return i18n::t(QStringLiteral("seller")) + QStringLiteral(": ") +
           (name.isEmpty() ? i18n::t(QStringLiteral("staffOwner")) : name);
}

// Nothing returned gives no badge at all. For a sale of one line of 3 pieces, 1 back gives the
// partial text and 3 back the full one.
std::optional<QString> badgeText(const SaleDetail& d) {
    if (!someReturned(d)) return std::nullopt;
    if (fullyReturned(d)) return i18n::t(QStringLiteral("returned"));
    return cardTx("Qisman qaytgan", "Частичный возврат");
}

} // namespace sale_card

// ---- the state --------------------------------------------------------------------------------

SaleCardState::SaleCardState(int64_t saleId, std::optional<bool> showSeller, QObject* parent)
    : QObject(parent), saleId_(saleId), showSeller_(showSeller) {}

// The opener's explicit choice wins, even over a seller named in the sale. Without one the seller
// stays hidden until the seller list has arrived, then shows if the shop has sellers or this sale
// names one.
bool SaleCardState::_showSeller(const SaleDetail& d) const {
    if (showSeller_) return *showSeller_;
    if (!sellersLoaded_) return false;
    return hasSellers_ || d.seller().has_value();
}

// Error and loading are cleared before the signal, because the page rebuilds from these fields
// while the signal is being sent.
void SaleCardState::applyDetail(const SaleDetail& d) {
    detail_ = d;
    error_ = nullptr;
    loading_ = false;
    emit changed();
}

// Leaves an earlier detail in place, and since the page prefers a detail to an error, the error
// view appears only when no sale was ever loaded.
void SaleCardState::applyError(std::exception_ptr e) {
    error_ = std::move(e);
    loading_ = false;
    emit changed();
}

void SaleCardState::applySellers(bool any) {
    sellersLoaded_ = true;
    hasSellers_ = any;
    emit changed();
}

QCoro::Task<void> SaleCardState::_load() {
    // Numbered: a reload started after a return must not be overtaken by an older one.
    const int seq = ++loadSeq_;
    // Only a load without a sale to show counts as loading; a reload keeps the card on screen
    // while it waits.
    loading_ = !detail_.has_value();
    error_ = nullptr;
    if (loading_) emit changed();
    QCoro::Task<SaleDetail> call = Api::sale(saleId_);
    auto answer = async::attempt(this, std::move(call));
    const auto got = co_await std::move(answer);
    // If load 2 starts while load 1 waits, the answer to 1 finds loadSeq_ at 2 and is dropped. It
    // leaves the loading flag alone, since the newer load will settle it.
    if (got.gone || seq != loadSeq_ || !shown()) co_return;
    if (got.error) {
        const bool hadDetail = detail_.has_value();
        error_ = got.error;
        loading_ = false;
        // With a card already on screen a failed reload is told in a toast and changed is not
        // sent, so the content stays; without one the signal brings up the error view.
        if (hadDetail) toast::loadFailed(got.error);
        else emit changed();
        co_return;
    }
    applyDetail(*got.value);
}

// A failure is silent and leaves sellersLoaded_ as it was, so on a first load that fails the
// seller line stays hidden unless the opener asked for it. The sale itself is loaded separately
// and doesn't wait for this.
QCoro::Task<void> SaleCardState::loadSellers() {
    QCoro::Task<QList<SaleSeller>> call = Api::salesSellers();
    auto answer = async::attempt(this, std::move(call));
    const auto got = co_await std::move(answer);
    if (got.gone || got.error || !shown()) co_return;
    applySellers(!got.value->isEmpty());
}

// Takes the sale by value so that it lives in the coroutine while the caller's copy may go away. A
// second call during printing returns at once, which keeps a double tap from printing twice.
QCoro::Task<void> SaleCardState::_print(SaleDetail detail) {
    if (printing_) co_return;
    printing_ = true;
    emit busyChanged();
    QPointer<SaleCardState> self(this);
    QCoro::Task<void> printing = sale_card::printSale(std::move(detail));
    co_await std::move(printing);
    // The state is owned by the page and may be destroyed while the print runs; its members can be
    // touched only after this check.
    if (!self) co_return;
    printing_ = false;
    emit busyChanged();
}

// Guarded like _print but with a flag of its own, so a receipt can be sent while another is
// printing. The context widget is handed on before the wait and not used after it.
QCoro::Task<void> SaleCardState::_sendReceipt(QWidget* context, int64_t saleId) {
    if (sending_) co_return;
    sending_ = true;
    emit busyChanged();
    QPointer<SaleCardState> self(this);
    QCoro::Task<bool> flow = sale_detail::_sendReceiptFlow(context, saleId);
    co_await std::move(flow);
    if (!self) co_return;
    sending_ = false;
    emit busyChanged();
}

// ---- the page ---------------------------------------------------------------------------------

SaleDetailPage::SaleDetailPage(int64_t saleId, std::optional<bool> showSeller, std::function<void()> onChanged,
                               QWidget* parent)
    : SaleDetailPage(saleId, showSeller, std::move(onChanged), Opts{}, parent) {}

// The order matters: the shown check and the connections have to stand before _load starts, since
// the task runs up to its first wait right here and can already send changed. The seller list is
// asked for only when the opener left the choice open.
SaleDetailPage::SaleDetailPage(int64_t saleId, std::optional<bool> showSeller, std::function<void()> onChanged,
                               Opts opts, QWidget* parent)
    : QWidget(parent), saleId_(saleId), showSeller_(showSeller), onChanged_(std::move(onChanged)),
      st_(new SaleCardState(saleId, showSeller, this)), autoLoad_(opts.autoLoad) {
    setObjectName(QStringLiteral("saleDetailPage"));
    st_->setShownCheck([this] { return stillShown(); });
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    connect(st_, &SaleCardState::changed, this, &SaleDetailPage::rebuild);
    connect(st_, &SaleCardState::busyChanged, this, &SaleDetailPage::syncBusy);
    rebuild();
    if (opts.autoLoad) {
        async::detach(st_->_load(), QStringLiteral("sale card load"));
        if (!showSeller) async::detach(st_->loadSellers(), QStringLiteral("sale card sellers"));
    }
}

// Looks for the nearest Navigator above and asks whether it still has a route for this page.
// Without a Navigator the answer is true, so a page that stands alone, or isn't placed yet, still
// accepts its answers.
bool SaleDetailPage::stillShown() const {
    for (const QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (const auto* nav = qobject_cast<const Navigator*>(p)) return nav->routeOf(this) != nullptr;
    return true;
}

int SaleDetailPage::bodyWidth() const { return width(); }

void SaleDetailPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Builds again only when the width crosses the limit: 990 to 1010 does, 1010 to 1400 doesn't.
    // Without a sale the loading and error views are the same at both widths; rebuild itself
    // updates wide_.
    if (st_->detail() && (bodyWidth() >= kWide) != wide_) rebuild();
}

// Reaches afterReturn in one of two ways: directly when the form answers that it saved, or through
// the callback when the save ends later. The page may be destroyed while the form is open, so both
// go through a guarded pointer.
QCoro::Task<void> SaleDetailPage::_openReturn(SaleDetail detail) {
    QPointer<SaleDetailPage> self(this);
    // A save that ends after the sheet was dismissed still changed the sale: the card and the
    // lists behind it must not keep showing what was there before the return.
    auto savedAfterClose = [self] {
        if (self) async::detach(self->afterReturn(), QStringLiteral("sale card after return"));
        else Session::bumpData();
    };
    QCoro::Task<bool> form = sale_return::openReturnForm(this, detail, savedAfterClose);
    const bool saved = co_await std::move(form);
    if (!saved || !self) co_return;
    QCoro::Task<void> after = self->afterReturn();
    co_await std::move(after);
}

// Tells the opener, then the rest of the app, and reloads this sale last. The data bump happens
// even when the page is no longer shown, since other views depend on it.
QCoro::Task<void> SaleDetailPage::afterReturn() {
    QPointer<SaleDetailPage> self(this);
    // Read before the callbacks run, because they may close or destroy the page; after them self
    // is checked before st_ is used.
    const bool shown = stillShown();
    if (shown && onChanged_) onChanged_();
    Session::bumpData();
    if (!self || !shown) co_return;
    QCoro::Task<void> reload = st_->_load();
    co_await std::move(reload);
}

// The buttons exist only in the narrow layout, so both may be null. rebuild calls this at its end,
// or buttons built during a running print would look idle.
void SaleDetailPage::syncBusy() {
    if (print_) print_->setLoading(st_->printing());
    if (send_) send_->setLoading(st_->sending());
}

// Replaces the whole page content from the current state. wide_ is set first because body()
// chooses its layout by it, and the preview is taken care of before the old content goes.
void SaleDetailPage::rebuild() {
    wide_ = bodyWidth() >= kWide;
    // The preview of the desk layout lives across builds (it loads on its own); the phone layout has none.
    if (preview_) {
        if (wide_ && st_->detail()) {
            preview_->hide();
            // Moves the preview out of the old page; left there it would be deleted with it and
            // lose the receipt it has loaded.
            preview_->setParent(this);
        } else {
            preview_->deleteLater();
            preview_ = nullptr;
        }
    }
    if (page_) {
        // Deleted later because the call may come from a tap inside this very page, such as the
        // error view's retry; hiding it takes it out of sight and out of the layout at once.
        page_->hide();
        page_->deleteLater();
    }
    // The old buttons go away with the old page, so syncBusy must not reach them; actions() sets
    // both again if the new layout has them.
    print_ = nullptr;
    send_ = nullptr;
    const std::optional<SaleDetail>& d = st_->detail();
    SubPage::Params p;
    p.title = d ? i18n::t(QStringLiteral("receipt")) + QStringLiteral(" #") + QString::number(saleId_)
                : i18n::t(QStringLiteral("receipt"));
    if (d) p.subtitle = format::fmtDateTime(d->createdAt());
    if (d)
        if (const auto badge = sale_card::badgeText(*d)) {
            auto* pill = new DsBadge(*badge, QStringLiteral("bad"), std::nullopt, 28);
            pill->setObjectName(QStringLiteral("sd-badge"));
            auto* glow = new GlowPulse(Glows::aPill(), pill, GlowPulse::Opts{.period = 3600ms});
            glow->setObjectName(QStringLiteral("sd-badge-glow"));
            p.actions << glow;
        }
    // A loaded sale comes before both other views, so neither a reload nor its failure replaces
    // the card.
    if (st_->loading() && !d) {
        auto* view = new LoadingView(4);
        view->setObjectName(QStringLiteral("sd-loading"));
        p.body = view;
    } else if (!d) {
        QPointer<SaleCardState> st(st_);
        auto* view = new ErrorView(st_->error(), [st] {
            if (st) async::detach(st->_load(), QStringLiteral("sale card retry"));
        });
        view->setObjectName(QStringLiteral("sd-error"));
        p.body = view;
    } else {
        p.body = body(*d);
    }
    page_ = new SubPage(p);
    lay_->addWidget(page_);
    page_->show();
    syncBusy();
    emit rebuilt();
}

// Wide puts the card and return history on the left and the preview on the right; narrow stacks
// card, buttons and history. The actions are built only in the narrow case.
QWidget* SaleDetailPage::body(const SaleDetail& d) {
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("sd-body"));
    QWidget* constrained = nullptr;
    if (wide_) {
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::x4l);
        row->setSpacing(theme::space::xl);
        auto* left = new QWidget;
        auto* col = new QVBoxLayout(left);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::base);
        col->addWidget(card(d));
        if (QWidget* h = history(d)) col->addWidget(h);
        col->addStretch(1);
        row->addWidget(left, 1, Qt::AlignTop);
        if (!preview_) {
            QPointer<SaleDetailPage> self(this);
            // A plain lambda that returns a task and isn't a coroutine itself: a coroutine lambda
            // would read its captures from the closure after a wait, when the closure might be
            // gone.
            SaleReceiptPreview::OnReturn onReturn = [self](SaleDetail sale) -> QCoro::Task<void> {
                if (!self) return noReturn();
                return self->_openReturn(std::move(sale));
            };
            preview_ = new SaleReceiptPreview(saleId_, st_->_showSeller(d), {}, std::move(onReturn),
                                              SaleReceiptPreview::Opts{.autoLoad = autoLoad_});
            // Handed in by the gallery: the preview shows the card's own sale.
            if (!autoLoad_) preview_->state()->applyDetail(d);
        }
        preview_->setFixedSize(380, 640);
        row->addWidget(preview_, 0, Qt::AlignTop);
        // rebuild hides a kept preview, and a widget hidden explicitly doesn't reappear along with
        // its new parent.
        preview_->show();
        constrained = new Constrained(inner, 1200);
    } else {
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::x4l);
        col->setSpacing(0);
        col->addWidget(card(d));
        col->addSpacing(theme::space::base);
        col->addWidget(actions(d));
        if (QWidget* h = history(d)) {
            col->addSpacing(theme::space::base);
            col->addWidget(h);
        }
        col->addStretch(1);
        constrained = new Constrained(inner, 860);
    }
    QScrollArea* scroll = verticalScroller(nullptr, constrained);
    scroll->setObjectName(QStringLiteral("sd-scroll"));
    QPointer<SaleCardState> st(st_);
    // Pulling down runs the same numbered load as a retry; the guarded pointer covers a pull that
    // outlives the state.
    new PullToRefresh(scroll, [st] {
        if (st) async::detach(st->_load(), QStringLiteral("sale card refresh"));
    });
    return scroll;
}

QWidget* SaleDetailPage::card(const SaleDetail& d) {
    const AppTokens& t = tk(this);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const QList<SaleItem> items = d.items();
    // The first row has no line above it and only the first five hop. Row 1 starts 180 ms late and
    // row 2 360 ms; row 5 and later stand still.
    for (int i = 0; i < items.size(); ++i) col->addWidget(_itemRow(items[i], i > 0, i < 5, i));

    auto* totalRow = new DividedRow(true);
    totalRow->setObjectName(QStringLiteral("sd-total-row"));
    auto* tr = new QHBoxLayout(totalRow);
    tr->setContentsMargins(0, theme::space::base, 0, theme::space::xs);
    tr->addWidget(ds::plainLabel(i18n::t(QStringLiteral("total")), DsType::text(15, {.color = t.muted, .weight = 600})));
    tr->addStretch(1);
    auto* total = ds::plainLabel(i18n::fmt(d.total()), DsType::text(18, {.color = t.text, .weight = 800}).withTabularFigures());
    total->setObjectName(QStringLiteral("sd-total"));
    tr->addWidget(total);
    col->addWidget(totalRow);

    // Returns of 20000 and 5000 make one row of minus 25000. The total above is shown as the sale
    // gives it, with nothing taken off here, and without returns the row is left out.
    const double back = sale_card::returnedSum(d);
    if (back > 0) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("sd-returned-row"));
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
        rl->addWidget(ds::plainLabel(i18n::t(QStringLiteral("returned")), DsType::text(14, {.color = t.badStrong, .weight = 600})));
        rl->addStretch(1);
        auto* sum = ds::plainLabel(QStringLiteral("\u2212") + i18n::group(back),
                                   DsType::text(15, {.color = t.badStrong, .weight = 700}).withTabularFigures());
        sum->setObjectName(QStringLiteral("sd-returned"));
        rl->addWidget(sum);
        col->addWidget(row);
    }

    auto* chipsBox = new QWidget;
    chipsBox->setObjectName(QStringLiteral("sd-chips"));
    auto* flow = new FlowLayout(chipsBox, 8, 8);
    flow->setContentsMargins(0, theme::space::sm, 0, theme::space::xxs);
    for (const sale_card::PayChip& c : sale_card::chips(d)) flow->addWidget(new PayChipView(c));
    col->addWidget(chipsBox);

    if (QWidget* people = customerBlock(d)) col->addWidget(people);

    auto* card = new DsCard(inner);
    card->setObjectName(QStringLiteral("sd-card"));
    card->setRadius(24);
    return card;
}

// Returns null when there is neither a customer nor a seller to show, so the card gets no empty
// block with a stray divider.
QWidget* SaleDetailPage::customerBlock(const SaleDetail& d) {
    const std::optional<JsonView> customer = d.customer();
    const bool seller = st_->_showSeller(d);
    if (!customer && !seller) return nullptr;
    const AppTokens& t = tk(this);
    auto* block = new DividedRow(true);
    block->setObjectName(QStringLiteral("sd-people"));
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, theme::space::base, 0, 0);
    col->setSpacing(theme::space::xs);
    if (customer) {
        // The id decides whether the row is a link: with one it gets the accent colour, the hand
        // cursor and a tap, without one it is plain text.
        const std::optional<int64_t> id = sale_card::customerId(d);
        auto* row = new DsTappable;
        row->setObjectName(QStringLiteral("sd-customer"));
        row->setProperty("link", id.has_value());
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
        rl->setSpacing(theme::space::sm);
        const QColor nameColor = id ? t.accentStrong : t.text;
        rl->addWidget(new Glyph(QStringLiteral("person"), 18, id ? t.accentStrong : t.muted), 0, Qt::AlignVCenter);
        auto* name = new DsElidedText(customer->s("name"), DsType::text(15, {.color = nameColor, .weight = 600}));
        name->setObjectName(QStringLiteral("sd-customer-name"));
        rl->addWidget(name, 0);
        const QString phone = customer->s("phone");
        auto* contact = new DsElidedText(QStringLiteral(" · ") + (phone.isEmpty() ? i18n::t(QStringLiteral("noPhone"))
                                                                                 : format::formatPhoneSoft(phone)),
                                         DsType::text(14, {.color = t.muted}));
        contact->setObjectName(QStringLiteral("sd-customer-phone"));
        rl->addWidget(contact, 1);
        if (id) {
            const int64_t cid = *id;
            QPointer<SaleDetailPage> self(this);
            row->setOnTap([self, cid] {
                // The opener is looked up at the tap, not when the row is built, and a tap does
                // nothing while none is set.
                const auto& open = shell_screens::makers().openCustomer;
                if (self && open) async::detach(open(self, cid), QStringLiteral("sale card customer"));
            });
            row->setCursor(Qt::PointingHandCursor);
        }
        col->addWidget(row);
    }
    if (seller) {
        auto* line = new DsElidedText(sale_card::sellerLine(d), DsType::text(14, {.color = t.muted, .weight = 500}));
        line->setObjectName(QStringLiteral("sd-seller"));
        col->addWidget(line);
    }
    return block;
}

// One line of the sale: thumbnail, texts and sum. index counts from 0 and only sets the hop's
// delay; whether the row hops at all is up to animate.
QWidget* SaleDetailPage::_itemRow(const SaleItem& item, bool divider, bool animate, int index) {
    const AppTokens& t = tk(this);
    auto* row = new DividedRow(divider);
    row->setObjectName(QStringLiteral("sd-item"));
    row->setMinimumHeight(52);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
    rl->setSpacing(theme::space::base);
    auto* thumb = new ProductThumb(item.sN("image_url"), item.name(), 40);
    KfOptions ko;
    ko.delay = std::chrono::milliseconds(sale_card::hopDelayMs(index));
    ko.enabled = animate;
    auto* hop = new Kf(sale_card::aHop(), thumb, ko);
    hop->setObjectName(QStringLiteral("sd-hop"));
    rl->addWidget(hop, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(item.name(), DsType::text(15, {.color = t.text, .weight = 600}));
    name->setObjectName(QStringLiteral("sd-item-name"));
    name->setMaxLines(2);
    texts->addWidget(name);
    // Extra details depend on the shop's type; when nothing comes back the line is left out, so
    // the row doesn't keep an empty gap.
    const QString extra = shop_types::itemLine(session::shopType.value_or(QString()), item.s("proba"), item.s("size"),
                                               item.s("stone"), item.nN("weight_g"));
    if (!extra.isEmpty()) {
        auto* l = new DsElidedText(extra, DsType::text(13, {.color = t.muted, .weight = 500}));
        l->setObjectName(QStringLiteral("sd-item-line"));
        texts->addWidget(l);
    }
    auto* qtyRow = new QHBoxLayout;
    qtyRow->setSpacing(0);
    auto* qty = ds::plainLabel(units::qtyWithUnit(item.qty(), item.unit()) + QStringLiteral(" × ") + i18n::group(item.price()),
                               DsType::text(13, {.color = t.muted}).withTabularFigures());
    qty->setObjectName(QStringLiteral("sd-item-qty"));
    qtyRow->addWidget(qty);
    if (item.returnedQty() > 0) {
        auto* back = ds::plainLabel(QStringLiteral(" · ") + i18n::t(QStringLiteral("returned")) + QLatin1Char(' ') +
                                        units::qtyText(item.returnedQty()),
                                    DsType::text(13, {.color = t.badStrong, .weight = 600}));
        back->setObjectName(QStringLiteral("sd-item-returned"));
        qtyRow->addWidget(back);
    }
    qtyRow->addStretch(1);
    texts->addLayout(qtyRow);
    rl->addLayout(texts, 1);
    // Counts the full sold quantity: 3 pieces at 20000 with 1 returned still show 60000, and the
    // returned piece is told beside the quantity.
    auto* sum = ds::plainLabel(i18n::group(item.qty() * item.price()),
                               DsType::text(15, {.color = t.text, .weight = 800}).withTabularFigures());
    sum->setObjectName(QStringLiteral("sd-item-sum"));
    rl->addWidget(sum, 0, Qt::AlignVCenter);
    return row;
}

QWidget* SaleDetailPage::actions(const SaleDetail& d) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("sd-actions"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    QPointer<SaleDetailPage> self(this);
    // The taps come long after this call, when the reference may no longer hold, so they keep a
    // sale of their own.
    const SaleDetail copy = d;
    auto* print = new DsButton(i18n::t(QStringLiteral("printReceipt")), [self, copy] {
        if (self) async::detach(self->st_->_print(copy), QStringLiteral("sale card print"));
    });
    print->setObjectName(QStringLiteral("sd-print"));
    print->setIcon(QStringLiteral("receipt_long"));
    print->setButtonHeight(56);
    print->setExpand(true);
    print_ = print;
    col->addWidget(print);
    const int64_t id = d.id();
    auto* send = new DsButton(i18n::t(QStringLiteral("sendReceipt")), [self, id] {
        if (self) async::detach(self->st_->_sendReceipt(self, id), QStringLiteral("sale card send"));
    }, DsButtonKind::outline);
    send->setObjectName(QStringLiteral("sd-send"));
    send->setIcon(QStringLiteral("send"));
    send->setButtonHeight(48);
    send->setExpand(true);
    send_ = send;
    // The outline button keeps to the primary's sides.
    auto* sendBox = new QWidget;
    auto* sl = new QVBoxLayout(sendBox);
    // The filled button keeps room for its shadow inside its own width, so the outline button and
    // the tile below are inset by the same amount to line up with its visible edges.
    sl->setContentsMargins(print->shadowRoom().left(), 0, print->shadowRoom().right(), 0);
    sl->addWidget(send);
    col->addWidget(sendBox);
    // The tile is missing once no line has pieces left; the reload after a return builds this
    // again and so removes it.
    if (sale_card::canReturn(d)) {
        auto* tile = new ReturnTile(i18n::t(QStringLiteral("returnDo")), 48, [self, copy] {
            if (self) async::detach(self->_openReturn(copy), QStringLiteral("sale card return"));
        });
        tile->setObjectName(QStringLiteral("sd-return"));
        auto* tileBox = new QWidget;
        auto* tl = new QVBoxLayout(tileBox);
        tl->setContentsMargins(print->shadowRoom().left(), 0, print->shadowRoom().right(), 0);
        tl->addWidget(tile);
        col->addWidget(tileBox);
    }
    return w;
}

// Returns null for a sale without returns, and both layouts then leave out the block together with
// its spacing.
QWidget* SaleDetailPage::history(const SaleDetail& d) {
    const QList<JsonView> returns = d.returns();
    if (returns.isEmpty()) return nullptr;
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("sd-history"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    col->addWidget(new DsSectionLabel(i18n::t(QStringLiteral("returnHistory"))));
    auto* rows = new QWidget;
    auto* rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    for (int i = 0; i < returns.size(); ++i) {
        const JsonView& r = returns[i];
        const QString at = r.s("created_at");
        // A date that can't be read gives an empty title, not a wrong day; the row with its sum is
        // still shown.
        const QString title = format::uzDate(at) ? format::fmtDay(at) + QLatin1Char(' ') + format::fmtTime(at) : QString();
        const std::optional<QString> reason = json::asStr(r["reason"]);
        auto* trailing = ds::plainLabel(QStringLiteral("\u2212") + i18n::group(finiteOr0(r["total"])) + QLatin1Char(' ') +
                                            i18n::t(QStringLiteral("currency")),
                                        DsType::text(15, {.color = t.badStrong, .weight = 700}).withTabularFigures());
        trailing->setObjectName(QStringLiteral("sd-return-sum"));
        auto* row = new DsListRow({.title = title,
                                   .subtitle = r["reason"].is_string() ? reason.value_or(QString()) : QString(),
                                   .glyph = QStringLiteral("undo"),
                                   .tone = QStringLiteral("bad"),
                                   .trailing = trailing,
                                   .chevron = false,
                                   .topDivider = i > 0});
        row->setObjectName(QStringLiteral("sd-return-row"));
        rl->addWidget(row);
    }
    auto* card = new DsCard(rows);
    card->setObjectName(QStringLiteral("sd-history-card"));
    card->setPadding(0);
    col->addWidget(card);
    return w;
}

namespace sale_detail {

// Without a Navigator above the context it ends at once: no page is built and onChanged is never
// called. The context is used only before the wait, so it may go away while the page is open.
QCoro::Task<void> openSale(QWidget* context, int64_t saleId, std::optional<bool> showSeller,
                           std::function<void()> onChanged) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    auto* page = new SaleDetailPage(saleId, showSeller, std::move(onChanged));
    auto pushed = nav->push(page, QStringLiteral("sale"));
    co_await std::move(pushed);
}

} // namespace sale_detail
