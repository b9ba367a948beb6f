#pragma once
// Stand-in for the product card: a labelled page over one product. It closes
// with true when the user saved (the "Saqlash" button), else with nothing.

#include "core/i18n.h"
#include "core/models/goods.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"

#include <QVBoxLayout>

class ProductEditPage : public SubPage {
public:
    explicit ProductEditPage(const Product& product, QWidget* parent = nullptr)
        : SubPage({.title = product.name(), .body = makeBody(product)}, parent), product_(product) {
        setObjectName(QStringLiteral("productEditPage"));
        if (auto* save = findChild<DsButton*>(QStringLiteral("productEditSave")))
            save->setOnTap([this] {
                if (auto* nav = Navigator::of(this)) nav->pop(true);
            });
    }
    const Product& product() const { return product_; }

private:
    static QWidget* makeBody(const Product& p) {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->addWidget(new StandInBody(QStringLiteral("ProductEditPage"),
                                     {QStringLiteral("id: ") + QString::number(p.id().value_or(0)),
                                      QStringLiteral("name: ") + p.name()}));
        auto* save = new DsButton(i18n::t(QStringLiteral("save")));
        save->setObjectName(QStringLiteral("productEditSave"));
        v->addWidget(save);
        return w;
    }
    Product product_;
};
