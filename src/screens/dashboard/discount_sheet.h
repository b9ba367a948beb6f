#pragma once
// Stand-in for the bulk discount sheet: a page naming the goods it got; it
// answers true when closed with true, else false.

#include "core/i18n.h"
#include "core/models/goods.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

namespace discount_sheet {

inline QCoro::Task<bool> showDiscountSheet(QWidget* context, QList<Product> products) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return false;
    QWidget* page = standInPage(QStringLiteral("discountSheet"), i18n::t(QStringLiteral("discountAction")),
                                {QStringLiteral("products: ") + QString::number(products.size())});
    const QVariant v = co_await nav->push(page, QStringLiteral("discount"));
    co_return v.isValid() && v.toBool();
}

} // namespace discount_sheet
