#pragma once
// Stand-in for the customer card: the page (or the desk's embedded panel) of
// one customer, and its opener, which pushes the page and completes when it closes.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"

#include <qcoro/qcorotask.h>

#include <cstdint>

class CustomerDetailPage : public StandInBody {
public:
    CustomerDetailPage(int64_t customerId, bool embedded, QWidget* parent = nullptr)
        : StandInBody(i18n::tx(QStringLiteral("Mijoz"), QStringLiteral("Клиент")),
                      {QStringLiteral("id: ") + QString::number(customerId),
                       QStringLiteral("embedded: ") + (embedded ? QStringLiteral("true") : QStringLiteral("false"))},
                      parent),
          customerId_(customerId) {
        setObjectName(QStringLiteral("customerDetailPage"));
    }
    int64_t customerId() const { return customerId_; }

private:
    int64_t customerId_;
};

namespace customer_detail {
inline QCoro::Task<void> openCustomer(QWidget* context, int64_t id) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    auto* page = new SubPage({.title = i18n::tx(QStringLiteral("Mijoz"), QStringLiteral("Клиент")),
                              .body = new CustomerDetailPage(id, false)});
    page->setObjectName(QStringLiteral("customerDetail"));
    co_await nav->push(page, QStringLiteral("customer"));
}
} // namespace customer_detail
