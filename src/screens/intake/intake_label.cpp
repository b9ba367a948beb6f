#include "screens/intake/intake_label.h"

#include "core/barcode.h"

namespace intake_label {

QList<Product>& shownForTest() {
    static QList<Product> shown;
    return shown;
}

QCoro::Task<void> showIntakeLabelSheet(QWidget* context, Product product) {
    (void)context;
    shownForTest().append(product);
    co_return;
}

std::optional<QString> labelCodeFor(const Product& product, bool gold) {
    const QString code = product.barcode().value_or(QString()).trimmed();
    if (code.isEmpty()) return std::nullopt;
    if (gold) return product.barcode();
    return barcode::labelEan13(code);
}

} // namespace intake_label
