/*
 * Shows the outcome of a recorded sale and runs the receipt action picked there. showAfterSale
 * opens the sheet around an AfterSaleBody and waits; the tiles and the button do no receipt work
 * themselves but pop the sheet's navigator with a string. That string comes back as the awaited
 * result, and the coroutine then shares, prints or downloads the receipt, or ends if there is
 * nothing to do. The body compares the booked and the collected total once, in its constructor,
 * and that result picks the badge, the title and the extra line of figures.
 */
#include "screens/kassa/after_sale_sheet.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/payments.h"
#include "core/receipt_data.h"
#include "core/sale_core.h"
#include "screens/kassa/receipt_actions.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/print/print_service.h"
#include "ui/sheets.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Diameter shared by the success and the warning disc, so the two badges take the same circle.
constexpr int kBadge = 76;
// Room around the circle for the widening ring (1.7 times), the glow and the confetti.
constexpr int kBadgeBox = 124;

// The ring around the badge: widens to 1.7 times its size and fades from 0.55 (2 s, ease-out).
const KfSpec& zmRing() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for the animations that use it.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("zmRing");
        k.period = 2000ms;
        k.curve = anim::Curve::easeOut();
        // Pairs of position in the period and value: halfway through the eased run the ring is at
        // 1.35 times its size, and the opacity track below is then at 0.275. Both tracks end
        // together, so the jump back to the start happens while the ring is invisible.
        k.scale = anim::Track{{0, 1}, {1, 1.7}};
        k.opacity = anim::Track{{0, 0.55}, {1, 0}};
        return k;
    }();
    return s;
}

// The sum's short pop every 6 s.
const KfSpec& a2Pop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Pop");
        k.period = 6000ms;
        k.curve = anim::Curve::easeInOut();
        // At rest until 0.7 of the period (4.2 s), at its peak of 1.06 at 4.56 s, slightly under
        // size at 4.92 s, then settling to 1 by 6 s. The first and last values are equal, so the
        // loop has no visible seam.
        k.scale = anim::Track{{0, 1}, {0.7, 1}, {0.76, 1.06}, {0.82, 0.99}, {1, 1}};
        return k;
    }();
    return s;
}

// The success circle with its soft shadow; the check mark is its child.
class SuccessDisc : public QWidget {
public:
    // The mark is a child widget and therefore paints above the circle drawn in paintEvent.
    explicit SuccessDisc(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(kBadge, kBadge);
        const QColor white(Qt::white);
        auto* mark = DrawPath::check(QSizeF(44, 44), white, 4.5, this);
        // Centred by the mark's real size, not by the 44 asked for, so it stays in the middle if
        // the drawing widget makes itself larger for its stroke.
        mark->move((kBadge - mark->width()) / 2, (kBadge - mark->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up at each paint, not stored, so a repaint picks up the current
        // tokens.
        p.setBrush(tk(this).ok);
        p.drawEllipse(QRectF(rect()));
    }
};

// Centred label for the sheet's texts. Plain text is forced because QLabel would otherwise guess
// the format and could read a value with tags in it as rich text.
QLabel* afterSaleText(const QString& text, const DsTextStyle& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    style.applyTo(l);
    return l;
}

// In place of the success badge when the service booked another total: a
// warning sign on the soft warning colour, without the celebration.
class WarnDisc : public QWidget {
public:
    // Has the same 76-px size as SuccessDisc but stands directly in the column, without the larger
    // box that the ring and glow need. The icon's colour is set here once, while the disc behind
    // it takes its colour at paint time.
    explicit WarnDisc(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("afterSaleWarnBadge"));
        setFixedSize(kBadge, kBadge);
        auto* icon = new DsIcon(QStringLiteral("warning"), 40, this);
        icon->setColor(tk(this).warnStrong);
        icon->move((kBadge - icon->width()) / 2, (kBadge - icon->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).warnSoft);
        p.drawEllipse(QRectF(rect()));
    }
};

// Label for a sale paid by one method. An unknown type gives an empty string, which detailLine
// leaves out together with its separator.
QString paymentLabel(const QString& type) {
    if (type == QLatin1String("cash")) return i18n::t(QStringLiteral("payCash"));
    if (type == QLatin1String("card")) return i18n::t(QStringLiteral("payCard"));
    if (type == QLatin1String("debt")) return i18n::t(QStringLiteral("payDebt"));
    return {};
}

} // namespace

// ---- SuccessBadge -------------------------------------------------------------------

SuccessBadge::SuccessBadge(QWidget* parent) : QWidget(parent) {
    // Stacks the moving parts over the same centred square: (124 - 76) / 2 = 24 px in from the top
    // and left. Children paint after their parent, so the shadow from paintEvent lies beneath them
    // all; among the children the creation order counts, with the ring lowest and the confetti on
    // top.
    setObjectName(QStringLiteral("afterSaleBadge"));
    setFixedSize(kBadgeBox, kBadgeBox);
    const AppTokens& t = tk(this);
    const int at = (kBadgeBox - kBadge) / 2;
    auto* ring = new RingPulse(kBadge, t.ok, zmRing(), 0ms, true, this);
    ring->setGeometry(at, at, kBadge, kBadge);
    // The radius is half the diameter, 38, so that the glow follows the circle and not a rounded
    // square.
    auto* glow = new GlowPulse(G1Glows::a2PingOk3(), new SuccessDisc, GlowPulse::Opts{.radius = kBadge / 2.0}, this);
    glow->setGeometry(at, at, kBadge, kBadge);
    auto* confetti = new SuccessConfetti(kBadge, t.ok, t.accent, t.warn, t.accentStrong, this);
    confetti->move(at, at);
}

void SuccessBadge::paintEvent(QPaintEvent*) {
    // The circle's soft shadow in its own colour, inside the box's margins.
    QPainter p(this);
    // The disc itself is drawn by SuccessDisc; this paints its shadow alone. The shadow has to be
    // drawn here because a child cannot paint outside its own 76-px square, and it is shifted 10
    // px down.
    p.setRenderHint(QPainter::Antialiasing);
    QColor soft = tk(this).ok;
    soft.setAlphaF(0.45);
    const int at = (kBadgeBox - kBadge) / 2;
    theme::paintShadows(p, QRectF(at, at, kBadge, kBadge), kBadge / 2.0, DsShadows{{soft, QPointF(0, 10), 28, 0}});
}

// ---- ReceiptTile --------------------------------------------------------------------

ReceiptTile::ReceiptTile(const QString& icon, const QString& label, std::function<void()> action, QWidget* parent)
    : QWidget(parent), label_(label), action_(std::move(action)) {
    // Lays out the icon and label and fixes the height, while the width is left to the row. The
    // colours of icon and text are taken now, the background at paint time.
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(60);
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::xs, theme::space::base, theme::space::xs, theme::space::md);
    col->setSpacing(theme::space::xs);
    auto* i = new DsIcon(icon, 24, this);
    i->setColor(t.text);
    col->addWidget(i, 0, Qt::AlignHCenter);
    // Two lines: a phone's third of a sheet holds "Chekni ulashish" whole only so.
    auto* text = new DsElidedText(label, DsType::text(13, {.color = t.text, .weight = 600}), this);
    text->setObjectName(QStringLiteral("receiptTileLabel"));
    text->setAlignment(Qt::AlignHCenter);
    text->setMaxLines(2);
    col->addWidget(text, 1);
    // Every tile keeps the two lines' room, so that a row of tiles stays even.
    const QFontMetrics fm(text->style().font);
    // Adds up the column set above: top margin, 24-px icon, gap, two text lines and bottom margin.
    // With a line height of 18 that is 12 + 24 + 6 + 36 + 10 = 88. The numbers are written out, so
    // a change to the margins, the spacing or the icon size has to be made here too.
    setFixedHeight(12 + 24 + 6 + 2 * fm.height() + 10);
    // The tile is a plain QWidget with painted content, so a screen reader gets its name from
    // here.
    setAccessibleName(label);
}

// Runs the action without needing a mouse event. The check matters because calling an empty
// std::function throws.
void ReceiptTile::tap() {
    if (action_) action_();
}

void ReceiptTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk(this).surface2);
    p.drawRoundedRect(QRectF(rect()), theme::radius::x3l, theme::radius::x3l);
}

void ReceiptTile::mouseReleaseEvent(QMouseEvent* e) {
    // Acts on release and not on press: a finger or pointer that slides off the tile before
    // letting go cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// ---- AfterSaleBody ------------------------------------------------------------------

AfterSaleBody::AfterSaleBody(const SaleDetail& detail, QWidget* sheet, std::optional<int64_t> collected,
                             QWidget* parent)
    : QWidget(parent), sheet_(sheet) {
    // Fills the column from top to bottom: badge, title, sum, the two differing figures if needed,
    // payment line, tiles and the button. The sheet is kept apart from the parent because it is
    // what gets closed and what the button is pinned to.
    setObjectName(QStringLiteral("afterSaleSheet"));
    const AppTokens& t = tk(this);
    const std::optional<double> booked = detail.nN("total");
    // A difference needs both figures. Without a collected sum, or with a sale that carries no
    // "total", the plain success is shown. The later uses of *collected and *booked stand under
    // differs_ and rely on this test having found both present.
    differs_ = collected && booked && sale_core::totalDiffers(*booked, *collected);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::xxl, 0, theme::space::xxl, theme::space::xl);
    col->setSpacing(0);
    if (differs_) {
        col->addSpacing(theme::space::base);
        col->addWidget(new WarnDisc(this), 0, Qt::AlignHCenter);
        col->addSpacing(theme::space::base);
    } else {
        col->addWidget(new SuccessBadge(this), 0, Qt::AlignHCenter);
    }
    title_ = afterSaleText(differs_ ? i18n::t(QStringLiteral("saleTotalDiffers"))
                                    : i18n::tx(QStringLiteral("Sotuv yakunlandi"), QStringLiteral("Продажа завершена")),
                           DsType::title(t.text, 22), this);
    title_->setObjectName(QStringLiteral("afterSaleTitle"));
    title_->setWordWrap(true);
    col->addWidget(title_);
    col->addSpacing(theme::space::md);

    auto* sumRow = new QWidget(this);
    auto* sumLay = new QHBoxLayout(sumRow);
    sumLay->setContentsMargins(0, 0, 0, 0);
    sumLay->setSpacing(theme::space::sm);
    sumLay->addStretch(1);
    // This is the sale's own total, also when it differs from the money collected; the collected
    // sum then appears in the line below.
    total_ = afterSaleText(i18n::group(detail.total()), DsType::big(34, t.text), sumRow);
    total_->setObjectName(QStringLiteral("afterSaleTotal"));
    // Kf wraps the label to scale it, so the wrapper goes into the layout and total_ stays the
    // label that totalShown() reads.
    auto* popped = new Kf(a2Pop(), total_, {}, sumRow);
    sumLay->addWidget(popped, 0, Qt::AlignBottom);
    auto* unit = afterSaleText(i18n::t(QStringLiteral("currency")), DsType::text(18, {.color = t.muted, .weight = 700}), sumRow);
    sumLay->addWidget(unit, 0, Qt::AlignBottom);
    sumLay->addStretch(1);
    col->addWidget(sumRow);
    col->addSpacing(theme::space::xs);

    if (differs_) {
        // One figure a line: each stays whole on a phone.
        difference_ = afterSaleText(sale_core::collectedAndBooked(double(*collected), *booked)
                                        .replace(QStringLiteral(" · "), QStringLiteral("\n")),
                                    DsType::text(14, {.color = t.warnStrong, .weight = 600}), this);
        difference_->setObjectName(QStringLiteral("afterSaleDifference"));
        difference_->setWordWrap(true);
        col->addWidget(difference_);
        col->addSpacing(theme::space::xs);
    }

    // Comes after the optional difference text, so how it was paid, the time and the receipt
    // number stay directly above the tiles in both cases.
    line_ = afterSaleText(after_sale::detailLine(detail), DsType::text(14, {.color = t.muted}), this);
    line_->setObjectName(QStringLiteral("afterSaleLine"));
    line_->setWordWrap(true);
    col->addWidget(line_);
    col->addSpacing(theme::space::xl);

    auto* tiles = new QWidget(this);
    auto* tilesLay = new QHBoxLayout(tiles);
    tilesLay->setContentsMargins(0, 0, 0, 0);
    tilesLay->setSpacing(theme::space::md);
    // The callbacks below hold this guarded pointer by value. It turns null when the sheet is
    // destroyed, so a late tap does nothing.
    QPointer<QWidget> sh(sheet);
    // Makes a callback that closes the sheet with the given value. The navigator is looked up at
    // the tap, not now, while the body is still being built and may not yet sit under one.
    const auto closing = [sh](const QString& what) {
        return [sh, what] {
            if (!sh) return;
            if (Navigator* nav = Navigator::of(sh)) nav->pop(what);
        };
    };
    // Here action is the string the sheet closes with, not a function; showAfterSale compares it
    // with the same constants.
    struct TileDef {
        const char* name;
        QString icon, label, action;
    };
    // The array order is the order on screen from left to right, and also the order of tiles().
    const TileDef defs[] = {
        {"afterSaleShare", QStringLiteral("share"),
         i18n::tx(QStringLiteral("Chekni ulashish"), QStringLiteral("Поделиться чеком")), after_sale::kShare},
        {"afterSalePrint", QStringLiteral("print"), i18n::t(QStringLiteral("printReceipt")), after_sale::kPrint},
        {"afterSaleDownload", QStringLiteral("download"),
         i18n::tx(QStringLiteral("Chekni yuklash"), QStringLiteral("Скачать чек")), after_sale::kDownload},
    };
    for (const TileDef& d : defs) {
        // The equal stretch given below, with the tile's expanding width, splits the row into
        // three equal parts.
        auto* tile = new ReceiptTile(d.icon, d.label, closing(d.action), tiles);
        tile->setObjectName(QString::fromLatin1(d.name));
        tilesLay->addWidget(tile, 1);
        tiles_ << tile;
    }
    col->addWidget(tiles);
    col->addSpacing(theme::space::lg);

    // Closes with an empty string, which showAfterSale takes as no receipt action, the same as
    // closing the sheet without a value.
    newCart_ = new DsButton(i18n::t(QStringLiteral("newCart")), closing(QString()), DsButtonKind::primary, this);
    newCart_->setObjectName(QStringLiteral("afterSaleNewCart"));
    newCart_->setIcon(QStringLiteral("add"));
    newCart_->setButtonHeight(56);
    newCart_->setExpand(true);
    col->addWidget(newCart_);
    // The next customer's button stays in sight under the scrolling figures.
    sheets::pinActions(sheet, newCart_);
}

QString AfterSaleBody::titleShown() const { return title_->text(); }
QString AfterSaleBody::totalShown() const { return total_->text(); }
QString AfterSaleBody::lineShown() const { return line_->text(); }
// difference_ is created only when the totals differ and is null otherwise.
QString AfterSaleBody::differenceShown() const { return difference_ ? difference_->text() : QString(); }

// ---- the sheet ----------------------------------------------------------------------

namespace after_sale {

// With no payments or just one, the sale's payment type is named without an amount, since the sum
// already stands above. From two payments on, the list is used and the payment type is ignored.
QString paidLine(const SaleDetail& detail) {
    const QList<JsonView> paid = detail.payments();
    if (paid.size() <= 1) return paymentLabel(detail.paymentType());
    // A split names each of its methods with the part it took, as the receipt does.
    QStringList parts;
    for (const JsonView& p : paid)
        parts << payments::payMethodName(p.s("method")) + QLatin1Char(' ') + i18n::group(p.n("amount"));
    return parts.join(QStringLiteral(" + "));
}

// Payment and time are dropped when empty, so no separator is left hanging. The receipt number is
// added in all cases and the line is never empty: an unknown payment type at 14:05 with id 312
// gives "14:05 · chek №312".
QString detailLine(const SaleDetail& detail) {
    QStringList parts;
    const QString pay = paidLine(detail);
    if (!pay.isEmpty()) parts << pay;
    const QString time = format::fmtTime(detail.createdAt());
    if (!time.isEmpty()) parts << time;
    parts << i18n::tx(QStringLiteral("chek"), QStringLiteral("чек")) + QStringLiteral(" №") + QString::number(detail.id());
    return parts.join(QStringLiteral(" · "));
}

// The sale is taken by value because the coroutine needs it after the caller's arguments may be
// gone. The context is watched by a QPointer, as the page can be destroyed while the sheet is
// open.
QCoro::Task<void> showAfterSale(QWidget* context, SaleDetail detail, std::optional<int64_t> collected) {
    QPointer<QWidget> view(context);
    const SaleDetail shown = detail;
    // The builder keeps its own copies of the sale and the collected sum, so it does not depend on
    // this coroutine's variables.
    sheets::ContentBuilder content = [shown, collected](QWidget* sheet) -> QWidget* {
        return new AfterSaleBody(shown, sheet, collected);
    };
    QCoro::Task<std::optional<QString>> open = sheets::showSheet<QString>(context, std::move(content));
    const std::optional<QString> picked = co_await std::move(open);
    // Three ways to end without an action: the page has gone, the sheet closed without a value, or
    // the button gave an empty string. Nothing suspends between this check and the calls below, so
    // the view passed to them is still alive at that moment.
    if (!view || !picked || picked->isEmpty()) co_return;
    // Built from the sale as it was handed in, and not before a choice is made, so going straight
    // to the next cart skips the work.
    const ReceiptData data = ReceiptData::fromSale(detail);
    if (*picked == kShare) {
        QCoro::Task<void> sharing = receipt_actions::shareReceipt(view.data(), data);
        co_await std::move(sharing);
    } else if (*picked == kPrint) {
        // Printing needs the receipt data alone, while sharing and downloading also take the page
        // as their context.
        QCoro::Task<bool> printing = print_service::printReceipt(data);
        co_await std::move(printing);
    } else if (*picked == kDownload) {
        QCoro::Task<void> saving = receipt_actions::downloadReceipt(view.data(), data);
        co_await std::move(saving);
    }
}

} // namespace after_sale
