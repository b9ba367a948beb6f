#pragma once
// Stand-in for the stocktake page: a labelled page given the whole product
// list and the number of pending transfers.

#include "core/i18n.h"
#include "core/models/goods.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class StocktakePage : public SubPage {
public:
    StocktakePage(const QList<Product>& products, int pendingTransfers, QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("stocktake")),
                   .body = new StandInBody(i18n::t(QStringLiteral("stocktake")),
                                           {QStringLiteral("products: ") + QString::number(products.size()),
                                            QStringLiteral("pending: ") + QString::number(pendingTransfers)})},
                  parent),
          count_(int(products.size())), pending_(pendingTransfers) {
        setObjectName(QStringLiteral("stocktakePage"));
    }
    int productCount() const { return count_; }
    int pending() const { return pending_; }

private:
    int count_, pending_;
};
