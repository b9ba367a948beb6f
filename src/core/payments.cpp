/*
 * Turns a sale's payment data into one list of method codes and derives the debt test, the label
 * and the icon from it, so that the three agree on which source counts. Nothing is kept between
 * calls, and the label texts are looked up through i18n at each call.
 */
#include "core/payments.h"

#include "core/i18n.h"

namespace payments {

QStringList methodsOf(const QString& paymentType, const Json& payments, const QString& payMethods) {
    QStringList out;
    if (payments.is_array() && !payments.empty()) {
        for (const auto& p : payments) {
            // An entry without a method is not skipped: each payment adds one element, so the
            // count that payIcon tests equals the number of payments.
            const Json& m = p.is_object() && p.contains("method") ? p["method"] : json::nullValue();
            out << json::asStr(m).value_or(QString());
        }
        return out;
    }
    if (!payMethods.isEmpty()) {
        for (const QString& part : payMethods.split(QLatin1Char(',')))
            if (!part.isEmpty()) out << part;
        return out;
    }
    if (!paymentType.isEmpty() && paymentType != QLatin1String("mixed")) out << paymentType;
    return out;
}

bool hasDebtPart(const QString& paymentType, const Json& payments, const QString& payMethods) {
    const QStringList methods = methodsOf(paymentType, payments, payMethods);
    // For "cash,debt" the list holds both codes and the answer is true, although the payment type
    // may say "mixed".
    if (!methods.isEmpty()) return methods.contains(QStringLiteral("debt"));
    return paymentType == QLatin1String("debt");
}

QString payMethodName(const QString& method) {
    if (method == QLatin1String("cash")) return i18n::t(QStringLiteral("payCash"));
    if (method == QLatin1String("card")) return i18n::t(QStringLiteral("payCard"));
    return i18n::t(QStringLiteral("payDebt"));
}

QString payLabel(const QString& paymentType, const Json& payments, const QString& payMethods) {
    const QStringList methods = methodsOf(paymentType, payments, payMethods);
    if (methods.isEmpty()) return i18n::t(QStringLiteral("payMixed"));
    QStringList names;
    for (const QString& m : methods) names << payMethodName(m);
    return names.join(QStringLiteral(" + "));
}

Icon payIcon(const QString& paymentType, const Json& payments, const QString& payMethods) {
    const QStringList methods = methodsOf(paymentType, payments, payMethods);
    if (methods.size() > 1) return {QStringLiteral("pink"), QStringLiteral("wallet")};
    // With an empty list the payment type itself decides, so "mixed" alone falls through to the
    // green banknote.
    const QString method = methods.isEmpty() ? paymentType : methods.first();
    if (method == QLatin1String("debt")) return {QStringLiteral("yellow"), QStringLiteral("note")};
    if (method == QLatin1String("card")) return {QStringLiteral("indigo"), QStringLiteral("card")};
    return {QStringLiteral("green"), QStringLiteral("banknote")};
}

} // namespace payments
