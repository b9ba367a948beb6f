#include "screens/history/sale_detail.h"

#include "core/i18n.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"

namespace sale_detail {

// Stand-in until the card is drawn.
QCoro::Task<void> openSale(QWidget* context, int64_t saleId, std::optional<bool> showSeller,
                           std::function<void()> onChanged) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    QWidget* page = standInPage(QStringLiteral("saleDetailPage"),
                                i18n::t(QStringLiteral("receipt")) + QStringLiteral(" #") + QString::number(saleId),
                                {QStringLiteral("sale: ") + QString::number(saleId)});
    co_await nav->push(page, QStringLiteral("sale"));
}

} // namespace sale_detail
