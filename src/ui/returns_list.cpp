#include "ui/returns_list.h"

#include "core/i18n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace returns_list {

QString refundLabel(const QString& refundType) {
    if (refundType == QLatin1String("card")) return i18n::t(QStringLiteral("payCard"));
    if (refundType == QLatin1String("debt")) return i18n::t(QStringLiteral("returnToDebt"));
    return i18n::t(QStringLiteral("payCash"));
}

} // namespace returns_list

// Stand-in until the list is drawn: the count only.
ReturnsList::ReturnsList(std::optional<ReturnsInfo> returns, OpenSale openSale, QWidget* parent)
    : QWidget(parent), returns_(std::move(returns)), openSale_(std::move(openSale)), col_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("returnsList"));
    rebuild();
}

void ReturnsList::setReturns(std::optional<ReturnsInfo> returns) {
    returns_ = std::move(returns);
    rebuild();
}

void ReturnsList::rebuild() {
    while (QLayoutItem* it = col_->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    auto* l = new QLabel(this);
    l->setTextFormat(Qt::PlainText);
    l->setText(returns_ ? QString::number(returns_->items().size()) : QString());
    col_->addWidget(l);
}
