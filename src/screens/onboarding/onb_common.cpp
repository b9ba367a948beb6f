/*
 * Builds the localised duration estimate; n is incremented first, so 4 reads as 5 minutes.
 */
#include "screens/onboarding/onb_common.h"

#include "core/i18n.h"

namespace onb_common {

QString onbMinutes(int n) {
    const QString m = QString::number(n + 1);
    return i18n::tx(QStringLiteral("taxminan ") + m + QStringLiteral(" daqiqa"),
                    QStringLiteral("примерно ") + m + QStringLiteral(" мин"));
}

} // namespace onb_common
