/*
 * Lets the user set or remove one percentage discount on a batch of products, from a bottom sheet
 * that answers whether anything was saved. The body owns the product list, the ticked ids and the
 * chosen percent, while the row list only reads them through pointers and reports taps back. Each
 * change of state ends in refresh(), which pushes it into the chips, buttons and rows. Saving runs
 * as a coroutine that marks the body busy, sends the ticked ids, and then either closes the sheet
 * with true or unlocks it for another try.
 */
#include "screens/dashboard/discount_sheet.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/narx.h"
#include "core/units.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/anim/motions.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/toast.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }
const QString kMinus = QStringLiteral("−");

// The tick box pops now and then; the new price hops.
const KfSpec& axPop() {
    // Built once on first use and shared by the rows. The box rests for the first 72 % of the
    // period (3240 ms of 4500), dips to 0.86 at 3510 ms, overshoots to 1.08 at 3870 ms and settles
    // back at 1, so the cycle repeats without a jump.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("axPop");
        k.period = 4500ms;
        k.curve = anim::Curve::easeInOut();
        k.scale = anim::Track{{0, 1}, {0.72, 1}, {0.78, 0.86}, {0.86, 1.08}, {1, 1}};
        return k;
    }();
    return s;
}
const KfSpec& axBlip() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("axBlip");
        k.period = 4500ms;
        k.curve = anim::Curve::easeInOut();
        // Offsets are in pixels and negative is up: the price stays still until 3690 ms, rises 3
        // px by 3870 ms, drops 1 px below its line by 4140 ms and ends at 0.
        k.ty = anim::Track{{0, 0}, {0.82, 0}, {0.86, -3}, {0.92, 1}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace

namespace discount_sheet {

// Zero and negative day counts both give the "today" text. Without a day count the raw expiry date
// is used, and an empty result tells the row to leave out its second line.
QString expiryText(const Product& p) {
    if (const auto days = p.daysLeft()) return *days > 0 ? QString::number(*days) + QLatin1Char(' ') + t("daysShort") : t("expiryToday");
    return p.expiryDate().value_or(QString());
}

// True for one day left, today or already past; a product without a day count is not urgent.
bool expiryUrgent(const Product& p) {
    const auto days = p.daysLeft();
    return days && *days <= 1;
}

// With 20 percent and 3 ticked ids the translated verb is followed by "−20% (3)".
QString applyLabel(int percent, int ticked) {
    return t("discountApply") + QLatin1Char(' ') + kMinus + QString::number(percent) + QStringLiteral("% (") +
           QString::number(ticked) + QLatin1Char(')');
}

// The list is taken by value because the coroutine outlives the caller's expression. A sheet that
// closes without a result counts as false; true comes from the close at the end of _apply().
QCoro::Task<bool> showDiscountSheet(QWidget* context, QList<Product> products) {
    sheets::SheetOpts opts;
    opts.title = t("discountTitle");
    opts.handleAnim = motions::axFade();
    auto build = [products](QWidget* sheet) -> QWidget* { return new DiscountBody(products, sheet); };
    auto got = co_await sheets::showSheet<bool>(context, build, opts);
    co_return got.value_or(false);
}

} // namespace discount_sheet

// ---- the rows -------------------------------------------------------------------

DiscountRows::DiscountRows(const QList<Product>* products, const QList<int64_t>* picked, const int* percent, QWidget* parent)
    : QWidget(parent), products_(products), picked_(picked), percent_(percent) {
    setObjectName(QStringLiteral("discountRows"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Just the top five rows are invalidated on a tick, matching the i < 5 tests in paintEvent();
    // raise both together or further rows will not move. With no products neither loop is started.
    auto repaint = [this](double) { update(QRect(0, 0, width(), 5 * kRowH)); };
    pop_ = new anim::Loop(this, axPop().period, repaint, !products_->isEmpty());
    blip_ = new anim::Loop(this, axBlip().period, repaint, !products_->isEmpty());
}

QSize DiscountRows::sizeHint() const { return QSize(320, int(products_->size()) * kRowH); }

QRect DiscountRows::rowRect(int i) const { return QRect(0, i * kRowH, width(), kRowH); }

void DiscountRows::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int i = int(e->position().y()) / kRowH;
    if (i >= 0 && i < products_->size()) emit rowTapped(i);
}

void DiscountRows::paintEvent(QPaintEvent* ev) {
    const AppTokens& c = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Paints just the rows the dirty rectangle touches. A loop tick covers 0 to 5 * kRowH - 1,
    // which gives rows 0 to 4, cut to the last product when there are fewer.
    const int first = std::max(0, ev->rect().top() / kRowH);
    const int last = std::min(int(products_->size()) - 1, ev->rect().bottom() / kRowH);
    for (int i = first; i <= last; ++i) {
        const Product& pr = (*products_)[i];
        const QRect r = rowRect(i);
        // Ticks are matched by id, so a product without one is drawn unticked, and products
        // sharing an id tick together.
        const bool ticked = pr.id() && picked_->contains(*pr.id());
        if (i > 0) p.fillRect(QRectF(14, r.top(), r.width() - 28, 1), c.line);
        // The tick box.
        QRectF box(14, r.center().y() - 12, 24, 24);
        p.save();
        if (ticked && i < 5) {
            // Odd rows pop a quarter second after even ones.
            double tt = pop_->t() - (i % 2 ? 250.0 / axPop().period.count() : 0);
            // Wraps the delayed phase back into 0..1. The delay is 250 / 4500, about 0.056, so an
            // odd row at t = 0.02 gets -0.036, which becomes 0.964.
            tt -= std::floor(tt);
            const double k = pop_->running() ? axPop().at(tt).scaleX : 1.0;
            // Scaling happens around the painter's origin, so the origin is moved to the box
            // centre and back; otherwise the box would slide as it pops.
            p.translate(box.center());
            p.scale(k, k);
            p.translate(-box.center());
        }
        p.setPen(QPen(ticked ? c.accent : c.line, 2));
        p.setBrush(ticked ? QBrush(c.accent) : Qt::NoBrush);
        // The 2 px pen straddles its path, so the 1 px inset keeps the outer edge inside the 24 px
        // box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), theme::radius::md, theme::radius::md);
        if (ticked) {
            QPainterPath tick;
            tick.moveTo(box.left() + 6.5, box.center().y() + 0.5);
            tick.lineTo(box.left() + 10.5, box.center().y() + 4.5);
            tick.lineTo(box.right() - 6, box.center().y() - 4);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
        p.restore();
        // The prices at the right.
        const double sell = pr.sellPrice();
        const QString oldPrice = i18n::fmt(sell);
        const QString newPrice = i18n::fmt(narx::priceAfter(sell, *percent_));
        const QFont oldF = DsType::font(13, 500, true), newF = DsType::font(15, 700, true);
        // Both prices share the wider one's width, which also fixes where the name must stop.
        const double pw = std::max(QFontMetricsF(oldF).horizontalAdvance(oldPrice), QFontMetricsF(newF).horizontalAdvance(newPrice));
        const double right = r.right() - 14;
        QFont struck = oldF;
        struck.setStrikeOut(true);
        p.setFont(struck);
        p.setPen(c.muted);
        p.drawText(QRectF(right - pw, r.top() + 10, pw, 18), Qt::AlignRight | Qt::AlignVCenter, oldPrice);
        p.save();
        // The save and restore around this keep the hop on the new price alone.
        if (i < 5 && blip_->running()) p.translate(0, axBlip().at(blip_->t()).ty);
        p.setFont(newF);
        p.setPen(ticked ? c.okStrong : c.muted);
        p.drawText(QRectF(right - pw, r.top() + 29, pw, 20), Qt::AlignRight | Qt::AlignVCenter, newPrice);
        p.restore();
        // The name and the expiry line.
        const double left = 50, room = std::max(0.0, right - pw - 10 - left);
        const QString expiry = discount_sheet::expiryText(pr);
        const QFont nameF = DsType::font(15, 600);
        p.setFont(nameF);
        p.setPen(ticked ? c.text : c.muted);
        // The name starts at 50, 12 px past the tick box, and stops 10 px before the prices. In a
        // 320 px row with prices 60 px wide, room is 305 - 60 - 10 - 50 = 185.
        const QString name = QFontMetricsF(nameF).elidedText(pr.name(), Qt::ElideRight, room);
        // Without an expiry text the name is centred over the full row height and the stock is
        // left out too.
        if (expiry.isEmpty()) {
            p.drawText(QRectF(left, r.top(), room, kRowH), Qt::AlignLeft | Qt::AlignVCenter, name);
            continue;
        }
        p.drawText(QRectF(left, r.top() + 9, room, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
        const QFont subF = DsType::font(13, 600);
        const QString sub = expiry + QStringLiteral(" · ") + units::qtyWithUnit(pr.stock(), pr.s("unit", QStringLiteral("dona")));
        p.setFont(subF);
        p.setPen(discount_sheet::expiryUrgent(pr) ? c.badStrong : c.warnStrong);
        p.drawText(QRectF(left, r.top() + 31, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(subF).elidedText(sub, Qt::ElideRight, room));
    }
}

// ---- the body -------------------------------------------------------------------

DiscountBody::DiscountBody(QList<Product> products, QWidget* sheet, QWidget* parent)
    : QWidget(parent), products_(std::move(products)), sheet_(sheet) {
    setObjectName(QStringLiteral("discountSheet"));
    // Everything with an id starts ticked. A repeated id is stored once, so the count on the apply
    // button is of distinct ids, not rows.
    for (const Product& p : products_)
        if (p.id() && !picked_.contains(*p.id())) picked_ << *p.id();
    const AppTokens& c = tk(this);
    auto* col = ds::column(this, 12, QMargins(16, 4, 16, 16));

    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("discountHint"));
    auto* bannerBg = new PaintedBox([banner](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(banner).warnSoft);
        p.drawRoundedRect(r, theme::radius::card, theme::radius::card);
    }, banner);
    auto* br = ds::rowOf(banner, 10);
    br->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
    auto* icon = new DsIcon(QStringLiteral("warning"), 20);
    icon->setColor(c.warnStrong);
    br->addWidget(new Kf(motions::axSwing(), icon, {.period = 5000ms}), 0, Qt::AlignTop);
    br->addWidget(ds::plainLabel(t("discountHint"), DsType::text(13, {.color = c.warnStrong, .height = 1.4}), true), 1);
    ds::fillBehind(bannerBg, banner);
    col->addWidget(banner);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(theme::space::sm);
    for (int pct : discount_sheet::kPercents) {
        auto* chip = new DsChip(kMinus + QString::number(pct) + QLatin1Char('%'), pct == percent_, [this, pct] { setPercent(pct); });
        chip->setObjectName(QStringLiteral("discountPercent-%1").arg(pct));
        chip->setChipHeight(44);
        chip->setBreathing(true);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chips->addWidget(chip, 1);
        // refresh() reads this property to decide which chip is selected.
        chip->setProperty("percent", pct);
        chips_ << chip;
    }
    col->addLayout(chips);

    if (!products_.isEmpty()) {
        auto* list = new QWidget;
        auto* listBg = new PaintedBox([list](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tk(list).surface2);
            p.drawRoundedRect(r, theme::radius::x4l, theme::radius::x4l);
        }, list);
        auto* ll = ds::column(list, 0, QMargins(0, 2, 0, 2));
        // The rows keep pointers to these members and read them at each paint, so a change needs a
        // repaint but no copying.
        rows_ = new DiscountRows(&products_, &picked_, &percent_);
        connect(rows_, &DiscountRows::rowTapped, this, [this](int i) { _toggle(products_[i].id()); });
        ll->addWidget(rows_);
        ds::fillBehind(listBg, list);
        col->addWidget(list);
    }

    // Label and tap are left empty here; the refresh() at the end of the constructor fills them
    // in.
    apply_ = new DsButton(QString(), {}, DsButtonKind::primary);
    apply_->setObjectName(QStringLiteral("discountApply"));
    apply_->setIcon(QStringLiteral("check"));
    apply_->setExpand(true);
    apply_->setButtonHeight(56);
    col->addWidget(apply_);
    // Decided once, when the body is built: removal is offered if at least one product already
    // carries a discount, ticked or not.
    const bool anyDiscount = std::any_of(products_.begin(), products_.end(), [](const Product& p) { return p.discountPercent() > 0; });
    if (anyDiscount) {
        remove_ = new DsButton(t("discountRemove"), {}, DsButtonKind::danger);
        remove_->setObjectName(QStringLiteral("discountRemove"));
        remove_->setExpand(true);
        remove_->setButtonHeight(52);
        col->addWidget(remove_);
    }
    refresh();
}

// Locked while a request runs, so the label keeps showing the percent being sent.
void DiscountBody::setPercent(int p) {
    if (busy_ || p == percent_) return;
    percent_ = p;
    refresh();
}

// Ids not in the list are ignored. Ticking again appends, so unticking and reticking 1 in 1, 2, 3
// leaves 2, 3, 1.
void DiscountBody::_toggle(std::optional<int64_t> id) {
    if (!id || busy_) return;
    const bool listed = std::any_of(products_.begin(), products_.end(), [&](const Product& p) { return p.id() == id; });
    if (!listed) return;
    if (picked_.contains(*id))
        picked_.removeAll(*id);
    else
        picked_ << *id;
    refresh();
}

void DiscountBody::refresh() {
    for (DsChip* chip : chips_) chip->setSelected(chip->property("percent").toInt() == percent_);
    // With nothing ticked or a request under way, both buttons get an empty tap handler.
    const bool can = !busy_ && !picked_.isEmpty();
    apply_->setLabel(discount_sheet::applyLabel(percent_, int(picked_.size())));
    // lastRemove_ picks which of the two buttons shows the loading state.
    apply_->setLoading(busy_ && !lastRemove_);
    apply_->setOnTap(can ? DsTap([this] { async::detach(_apply(percent_), QStringLiteral("discount apply")); }) : DsTap{});
    if (remove_) {
        remove_->setLoading(busy_ && lastRemove_);
        remove_->setOnTap(can ? DsTap([this] { async::detach(_apply(0), QStringLiteral("discount remove")); }) : DsTap{});
    }
    if (rows_) rows_->update();
}

// A percent of 0 or less means removal. busy_ is set before the first suspension, so a second tap
// returns at the guard.
QCoro::Task<void> DiscountBody::_apply(int percent) {
    if (busy_ || picked_.isEmpty()) co_return;
    busy_ = true;
    lastRemove_ = percent <= 0;
    refresh();
    QCoro::Task<Json> call = Api::setDiscount(picked_, percent);
    auto got = co_await async::attempt<Json>(this, std::move(call));
    // Once the body is gone no member may be touched, so this check must stay directly after the
    // await.
    if (got.gone) co_return;
    if (got.error) {
        toast::actionFailed(got.error, t("discountNotSaved"));
        // busy_ is cleared before refresh() so the buttons get their handlers back; ticks and
        // percent are kept for another try.
        busy_ = false;
        refresh();
        co_return;
    }
    const Json& answer = *got.value;
    // An answer without a readable "changed" counts as 0 and is still reported as a success.
    const int64_t changed = answer.is_object() && answer.contains("changed") ? json::asInt(answer["changed"]).value_or(0) : 0;
    QString second = QString::number(changed) + QLatin1Char(' ') + t("itemsShort");
    if (percent > 0) second += QStringLiteral(" · ") + kMinus + QString::number(percent) + QLatin1Char('%');
    Toast::success(percent <= 0 ? t("discountRemoved") : t("discountApplied"), second);
    // busy_ stays set on success, so nothing can be sent while the sheet closes. A route that is
    // missing or no longer open is left alone; otherwise the true passed here becomes the result
    // of showDiscountSheet().
    if (sheet_)
        if (Navigator* n = Navigator::of(sheet_))
            if (Route* r = n->routeOf(sheet_); r && r->isOpen()) n->close(r, QVariant(true));
}
