/*
 * Prints a sale's receipt and paints small parts that sale views are put together from. printSale
 * turns a thrown failure into a toast, so a caller can await it without a handler of its own. aHop
 * and hopDelayMs describe one animation between them: the shared motion and the offset per line.
 * The widgets keep what they were built with and look up theme colours while painting, so new
 * colours need just a repaint.
 */
#include "screens/history/sale_card_bits.h"

#include "core/api_error.h"
#include "core/i18n.h"
#include "core/receipt_data.h"
#include "ui/ds_icons.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <chrono>

using namespace std::chrono_literals;

namespace sale_card {

QCoro::Task<void> printSale(SaleDetail detail) {
    std::exception_ptr failure;
    try {
        // Inside the try as well, so a sale that can't be turned into receipt data ends in the
        // same toast as a failed print.
        const ReceiptData data = ReceiptData::fromSale(detail);
        QCoro::Task<bool> printing = print_service::printReceipt(data);
        co_await std::move(printing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) Toast::error(i18n::t(QStringLiteral("error")), api::errorText(failure));
}

const KfSpec& aHop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aHop");
        k.period = 5000ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        k.origin = {0, 0};
        // Of the 5000 ms the thumbnail rests until 3500, is 4 px up at 3800, lands at 4200 and
        // rests again.
        k.ty = anim::Track{{0, 0}, {0.7, 0}, {0.76, -4}, {0.84, 0}, {1.0, 0}};
        return k;
    }();
    return s;
}

int hopDelayMs(int index) { return index == 1 ? 180 : index == 2 ? 360 : 0; }

} // namespace sale_card

ReturnTile::ReturnTile(const QString& label, int height, DsTap tap, QWidget* parent)
    : DsTappable(parent), label_(label), height_(height) {
    setOnTap(std::move(tap));
    setPressScale(0.97);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize ReturnTile::sizeHint() const {
    const QFontMetricsF fm(DsType::font(15, 700));
    return {int(fm.horizontalAdvance(label_)) + 20 + 8 + 2 * theme::space::xl, height_};
}

QSize ReturnTile::minimumSizeHint() const { return {height_, height_}; }

void ReturnTile::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    p.setPen(Qt::NoPen);
    p.setBrush(t.badSoft);
    p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
    const QFont font = DsType::font(15, 700);
    const QFontMetricsF fm(font);
    const qreal icon = 20, gap = 8;
    const qreal room = width() - 2 * theme::space::base - icon - gap;
    const QString text = fm.elidedText(label_, Qt::ElideRight, qMax<qreal>(0, room));
    const qreal textW = fm.horizontalAdvance(text);
    // Centres icon, gap and text as one group: 300 wide with a 72 px text gives x = 100, and the
    // text starts at 128.
    const qreal x = (width() - icon - gap - textW) / 2;
    ds::paintIcon(p, QRectF(x, (height() - icon) / 2, icon, icon), QStringLiteral("undo"), t.badStrong, icon);
    p.setFont(font);
    p.setPen(t.badStrong);
    p.drawText(QRectF(x + icon + gap, 0, textW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void DividedRow::paintEvent(QPaintEvent*) {
    if (!divider_) return;
    QPainter p(this);
    p.setPen(QPen(tk(this).line, 1));
    // Half a pixel down puts the 1 px pen exactly on the top pixel row.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}
