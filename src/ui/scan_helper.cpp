/*
 * Wraps the barcode dialog for callers that have a title, and gives none for a blank code just as
 * for a cancelled dialog.
 */
#include "ui/scan_helper.h"

#include "ui/scanner/scan_barcode.h"

namespace scan_helper {

QCoro::Task<std::optional<QString>> scanCode(QWidget* context, QString title) {
    const std::optional<QString> asked = title;
    const std::optional<QString> got = co_await scanner::scanBarcode(context, asked);
    if (!got) co_return std::nullopt;
    const QString code = got->trimmed();
    if (code.isEmpty()) co_return std::nullopt;
    co_return code;
}

} // namespace scan_helper
