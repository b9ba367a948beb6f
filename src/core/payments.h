#pragma once
// How a sale was paid: its methods ("cash", "card", "debt"), a label and an
// icon. A sale gives its "payment_type" (one method or "mixed"), and may give
// "pay_methods" (comma-separated text, on sale rows) or "payments" (a list of
// objects with a "method", on a sale's detail).

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace payments {

// (palette colour name, glyph name)
using Icon = std::pair<QString, QString>;

// The payments list wins, then the pay_methods text, then a single payment
// type; "mixed" alone gives no methods.
QStringList methodsOf(const QString& paymentType, const Json& payments = Json(),
                      const QString& payMethods = QString());
bool hasDebtPart(const QString& paymentType, const Json& payments = Json(),
                 const QString& payMethods = QString());
QString payLabel(const QString& paymentType, const Json& payments = Json(),
                 const QString& payMethods = QString());
QString payMethodName(const QString& method);
Icon payIcon(const QString& paymentType, const Json& payments = Json(),
             const QString& payMethods = QString());

} // namespace payments
