/*
 * Maps a trust level to a tone and a translated label, and builds a card from these and the
 * figures of the record. A level other than the three known ones, the empty text included, falls
 * through to the muted tone and the trustNew label.
 */
#include "core/trust.h"

#include "core/format.h"
#include "core/i18n.h"

#include <QStringList>

#include <algorithm>

namespace trust {

QString trustTone(const QString& level) {
    if (level == QLatin1String("good")) return QStringLiteral("ok");
    if (level == QLatin1String("warn")) return QStringLiteral("warn");
    if (level == QLatin1String("bad")) return QStringLiteral("bad");
    return QStringLiteral("muted");
}

QString trustLabel(const QString& level) {
    if (level == QLatin1String("good")) return i18n::t(QStringLiteral("trustGood"));
    if (level == QLatin1String("warn")) return i18n::t(QStringLiteral("trustWarn"));
    if (level == QLatin1String("bad")) return i18n::t(QStringLiteral("trustBad"));
    return i18n::t(QStringLiteral("trustNew"));
}

// Each line appears when its own figure is above zero, so a customer can have an overdue line
// without any closed debts.
CardContent cardContent(const Trust& tr) {
    const auto t = [](const char* key) { return i18n::t(QString::fromLatin1(key)); };
    QStringList lines;
    if (tr.overdueDays() > 0)
        lines << t("trustOverdueNow") + QStringLiteral(": ") + QString::number(tr.overdueDays()) + QLatin1Char(' ') +
                     t("daysShort");
    if (tr.closed() > 0)
        lines << t("trustTitle") + QStringLiteral(": ") + QString::number(tr.closed()) + QLatin1Char(' ') +
                     i18n::tn(QStringLiteral("trustOfDebts"), tr.closed()) + QLatin1Char(' ') + QString::number(tr.onTime()) + QLatin1Char(' ') +
                     t("trustOnTime");
    if (tr.late() > 0)
        lines << t("trustAvgLate") + QStringLiteral(": ") + format::numText(tr.avgLateDays()) + QLatin1Char(' ') +
                     t("daysShort");
    if (lines.isEmpty()) lines << t("trustNoHistory");
    CardContent c;
    c.title = trustLabel(tr.level());
    c.tone = trustTone(tr.level());
    c.text = lines.join(QStringLiteral(" · "));
    // Green and red together come to at most 5, and green is served first. With 8 closed and 3 on
    // time, green is 3 and red is 5 cut to 2; with 6 on time, green is 5 and red 0.
    c.green = int(std::clamp<int64_t>(tr.onTime(), 0, 5));
    c.red = int(std::clamp<int64_t>(tr.closed() - tr.onTime(), 0, 5 - c.green));
    return c;
}

} // namespace trust
