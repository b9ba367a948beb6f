/*
 * Loads one product's sales for a period and shows them as two figure cards, an optional line of
 * purity marks and a painted list of rows. The state object runs the request, keeps the last
 * answer or failure and emits changed(). The page answers that signal by throwing away its content
 * widget and building a new one from what the state holds. Rows are drawn by a delegate from texts
 * worked out at paint time, and one loop drives the pulse of the first few rows.
 */
#include "screens/reports/product_sales.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/reports/report_rules.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/anim/motions.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/plain_label.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// The chart glyph as the empty view's icon font names it.
const QString kChartIcon = QStringLiteral("insert_chart");
constexpr int kMax = 860;
constexpr int kPressRows = 4;
// A delay as a fraction of one loop round, because pressScale works on positions from 0 to 1: 350
// / 6000 is about 0.058, so row 3 runs about 0.175 of a round behind row 0.
constexpr double kPressStep = 350.0 / 6000.0;
} // namespace

// ---- state ----------------------------------------------------------------------------------

ProductSalesState::ProductSalesState(Params p, bool load, QObject* parent) : QObject(parent), p_(std::move(p)) {
    // The parameter hides the method of the same name, hence this->.
    if (load) this->load();
}

void ProductSalesState::load() { async::detach(_load(), QStringLiteral("product sales load")); }

QCoro::Task<void> ProductSalesState::_load() {
    // _answer is left alone, so a reload that fails still has the earlier answer to show.
    _failed = false;
    emit changed();
    // The object may be destroyed while the request is pending. After the co_await, members may be
    // touched only once this pointer has been checked.
    QPointer<ProductSalesState> self(this);
    QCoro::Task<Json> call = Api::productSales(p_.period, p_.from, p_.to, p_.name, p_.productId);
    auto got = co_await async::attempt<Json>(this, std::move(call));
    if (got.ok()) {
        if (!self) co_return;
        _answer = JsonView(std::move(*got.value));
        emit changed();
        co_return;
    }
    // The notice is told even when the page has gone meanwhile.
    toast::loadFailed(got.error);
    // Checked after the notice and before the members: the failure can be told without the object
    // but not stored in it.
    if (got.gone || !self) co_return;
    _failed = true;
    _failure = got.error;
    emit changed();
}

// ---- views ----------------------------------------------------------------------------------

Duo::Duo(const QString& label, const QString& value, std::chrono::milliseconds delay, QWidget* parent) : QWidget(parent) {
    auto* card = new DsCard;
    card->setRadius(theme::radius::x4l);
    card->setPadding(theme::space::lg);
    card->setShadow(true);
    auto* inner = new QWidget;
    auto* lay = new QVBoxLayout(inner);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::xxs);
    lay->addWidget(ds::plainLabel(label, DsType::text(13, {.color = tk().muted, .weight = 600})));
    QLabel* v = ds::plainLabel(value, DsType::text(18, {.color = tk().text, .weight = 800}).withTabularFigures(), true);
    v->setObjectName(QStringLiteral("duoValue"));
    // The delay goes to the animation alone; the figure itself is there from the start.
    lay->addWidget(new Kf(motions::axBlip(), v, {.delay = delay}));
    card->setChild(inner);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

namespace product_sales {
// The amount is price × qty, so 2 pieces at 250 000 give 500 000. The returned part stays a text
// of its own, because the delegate paints it in another colour.
RowTexts rowTexts(const JsonView& item) {
    const report_rules::SaleRowText d = report_rules::saleDetail(item);
    return {format::fmtDateTime(item.s("at")), d.main, d.returned, i18n::fmt(item.n("price") * item.n("qty"))};
}
} // namespace product_sales

double SaleRowDelegate::pressScale(int row, double t) {
    if (row < 0 || row >= kPressRows || t < 0) return 1;
    // Each row lags the one above by kPressStep, and a negative position wraps into the end of the
    // round: row 2 at t = 0.05 gives 0.05 − 0.117 = −0.067, which becomes 0.933.
    double k = t - row * kPressStep;
    k -= std::floor(k);
    return motions::axPress().at(k).scaleX;
}

QSize SaleRowDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const {
    return {opt.rect.width(), kRow};
}

void SaleRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    // The cast is unchecked, so this delegate may only be set on a view whose model is a
    // RowListModel<JsonView>.
    const auto* model = static_cast<const RowListModel<JsonView>*>(index.model());
    const JsonView* item = model->at(index.row());
    if (!item) return;
    const AppTokens& t = tk(opt.widget);
    const product_sales::RowTexts tx = product_sales::rowTexts(*item);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(opt.rect);
    // Drawn before the scaling below, so the separator stands still while its row pulses. The
    // first row has none.
    if (index.row() > 0) p->fillRect(QRectF(r.left() + 14, r.top(), r.width() - 14, 1), t.line);
    const double s = pressScale(index.row(), pressT);
    if (s != 1) {
        // Moving the origin to the row's centre and back makes the row shrink around its middle
        // instead of the viewport's corner.
        p->translate(r.center());
        p->scale(s, s);
        p->translate(-r.center());
    }
    // A row of 64 leaves 44 px inside these insets, which the two text lines share as 22 px each.
    const QRectF in = r.adjusted(14, 10, -14, -10);
    // The amount stands at the right of the date, so the detail line has the whole width.
    const QFont amountFont = DsType::font(15, 700, true);
    const QFontMetricsF am(amountFont);
    // At most half the row, so a long amount cannot push out the date. The 2 px spare keeps
    // rounding from eliding a text that fits.
    const double amountW = std::min(in.width() * 0.5, am.horizontalAdvance(tx.amount) + 2);
    const QRectF top(in.left(), in.top(), in.width(), in.height() / 2);
    p->setFont(amountFont);
    p->setPen(t.text);
    p->drawText(QRectF(top.right() - amountW, top.top(), amountW, top.height()), Qt::AlignRight | Qt::AlignVCenter,
                am.elidedText(tx.amount, Qt::ElideLeft, amountW));
    p->setFont(DsType::font(15, 600));
    const QRectF titleBox = top.adjusted(0, 0, -amountW - 12, 0);
    p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(p->font()).elidedText(tx.title, Qt::ElideRight, titleBox.width()));
    const QRectF bottom(in.left(), in.center().y(), in.width(), in.height() / 2);
    const QFont small = DsType::font(13, 400), smallBold = DsType::font(13, 600);
    const QFontMetricsF fm(small), fmb(smallBold);
    // The returned part takes its room first, up to 60 %, and the detail gets the rest: 300 px
    // with a returned text of 100 leaves 199 for the detail.
    const double backW = tx.returned.isEmpty() ? 0 : std::min(bottom.width() * 0.6, fmb.horizontalAdvance(tx.returned) + 1);
    p->setFont(small);
    p->setPen(t.muted);
    const QString main = fm.elidedText(tx.detail, Qt::ElideRight, bottom.width() - backW);
    p->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, main);
    if (!tx.returned.isEmpty()) {
        p->setFont(smallBold);
        p->setPen(t.badStrong);
        // Starts where the detail as drawn ends, so the elided text has to be measured. No gap is
        // added here; any space between the two must be part of the texts.
        const QRectF back(bottom.left() + fm.horizontalAdvance(main), bottom.top(), backW, bottom.height());
        p->drawText(back, Qt::AlignLeft | Qt::AlignVCenter, fmb.elidedText(tx.returned, Qt::ElideRight, backW));
    }
    p->restore();
}

namespace {

// The sales list: as tall as its rows, inside the page's scroll.
class SalesList : public PaintedListView {
public:
    explicit SalesList(QList<JsonView> items)
        : PaintedListView({.pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff, .editTriggers = false}) {
        setObjectName(QStringLiteral("productSalesRows"));
        auto* model = new RowListModel<JsonView>(this);
        model->setRows(std::move(items));
        setModel(model);
        delegate_ = new SaleRowDelegate(this);
        setItemDelegate(delegate_);
        // Full height for the rows, 12 of them making 768 px, so the page scrolls and the list
        // does not. The height is set once; changed figures come with a new list.
        setFixedHeight(model->rowCount() * SaleRowDelegate::kRow);
        const int pressed = std::min(kPressRows, model->rowCount());
        // The callback may run while the Loop is still being constructed. loop_ is null then,
        // which the test inside reads as standing still.
        loop_ = new anim::Loop(this, motions::axPress().period, [this, pressed](double t) {
            // At rest (lite mode, out of sight) every row stands still.
            delegate_->pressT = loop_ && loop_->running() ? t : -1;
            // Just the strip of pulsing rows is repainted, not the whole list on every frame.
            viewport()->update(QRect(0, 0, viewport()->width(), pressed * SaleRowDelegate::kRow));
        }, true, 0.0);
    }

private:
    SaleRowDelegate* delegate_;
    anim::Loop* loop_ = nullptr;
};

} // namespace

// p is read for the title and again for the state, so it is copied and not moved.
ProductSalesPage::ProductSalesPage(Params p, bool load, QWidget* parent)
    : SubPage({.title = p.name, .body = new QWidget}, parent), state_(new ProductSalesState(p, load, this)) {
    setObjectName(QStringLiteral("productSalesPage"));
    host_ = new QVBoxLayout(body());
    host_->setContentsMargins(0, 0, 0, 0);
    connect(state_, &ProductSalesState::changed, this, [this] { rebuild(); });
    // The state may already have emitted changed() inside its constructor, before the connection
    // above existed, and with load off it emits nothing. The first view therefore needs this
    // direct call.
    rebuild();
}

void ProductSalesPage::rebuild() {
    if (content_) {
        content_->hide();
        // Not deleted at once: the retry handler of the error view calls load(), which emits
        // changed() and lands here while that view's own callback is still running. Hidden, the
        // old view takes no room until it goes.
        content_->deleteLater();
    }
    // An answer outranks a failure: the error view comes up only while there is nothing to show,
    // and loading likewise.
    if (!state_->_answer && state_->_failed) {
        QPointer<ProductSalesState> st(state_);
        content_ = new ErrorView(state_->_failure, [st] {
            if (st) st->load();
        });
    } else if (!state_->_answer) {
        content_ = new LoadingView(4);
    } else if (state_->_answer->l("items").isEmpty()) {
        content_ = new EmptyState(kChartIcon, tr_("noSalesPeriod"), tr_("noSalesPeriodSub"));
        content_->setObjectName(QStringLiteral("productSalesEmpty"));
    } else {
        content_ = loaded(*state_->_answer);
    }
    host_->addWidget(content_);
    content_->show();
}

QWidget* ProductSalesPage::loaded(const JsonView& a) {
    auto* col = new QWidget;
    QVBoxLayout* lay = ds::column(col, theme::space::base, QMargins(16, 8, 16, 24));
    auto* duos = new QWidget;
    auto* dl = new QHBoxLayout(duos);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(theme::space::sm);
    auto* sold = new Duo(tr_("soldTotal"), report_rules::productSoldText(a), 0ms);
    sold->setObjectName(QStringLiteral("productSalesSold"));
    // Starts 300 ms after the sold card, so the two figures blip one after the other.
    auto* revenue = new Duo(tr_("revenue"), i18n::fmt(a.n("revenue")), 300ms);
    revenue->setObjectName(QStringLiteral("productSalesRevenue"));
    dl->addWidget(sold, 1);
    dl->addWidget(revenue, 1);
    lay->addWidget(duos);
    const QStringList marks = report_rules::probaMarks(a.s("probas"), false);
    if (!marks.isEmpty()) {
        QLabel* pr = ds::plainLabel(tr_("probaShort") + QStringLiteral(": ") + marks.join(QStringLiteral(" · ")),
                                    DsType::text(14, {.color = tk().muted}), true);
        pr->setObjectName(QStringLiteral("productSalesProbas"));
        lay->addWidget(pr);
    }
    lay->addWidget(new DsSectionLabel(tr_("salesList")));
    auto* card = new DsCard(new SalesList(a.l("items")));
    // No padding, since the delegate insets its own texts and its separators run to the card's
    // right edge.
    card->setPadding(0);
    card->setShadow(true);
    lay->addWidget(card);
    lay->addStretch(1);
    QScrollArea* s = verticalScroller(nullptr, new Constrained(col, kMax));
    s->setObjectName(QStringLiteral("productSalesScroll"));
    return s;
}
