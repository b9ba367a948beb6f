#include "screens/onboarding/onb_welcome.h"

#include "core/i18n.h"
#include "core/session.h"
#include "screens/onboarding/onb_common.h"

#include <QRegularExpression>

#include <algorithm>

namespace onb_welcome {

QString bodyKey(const QList<TourChapter>& chapters) {
    QSet<QString> ids;
    for (const TourChapter& c : chapters) ids.insert(c.id);
    static const QStringList six{QStringLiteral("sale"),      QStringLiteral("intake"),  QStringLiteral("debt"),
                                 QStringLiteral("inventory"), QStringLiteral("reports"), QStringLiteral("ai")};
    const bool all = std::all_of(six.begin(), six.end(), [&](const QString& id) { return ids.contains(id); });
    return all ? QStringLiteral("tcWelcomeBody") : QStringLiteral("tcWelcomeBodyGeneric");
}

QString kicker(const std::optional<JsonView>& shop) { return onb_intro::shopTitle(shop).toUpper(); }

int minutes(int n) { return std::max(1, n * 7 / 10); }

QString countLine(int n) {
    const QString c = QString::number(n);
    const QString m = QString::number(minutes(n));
    return i18n::tx(c + QStringLiteral(" BO'LIM · TAXMINAN ") + m + QStringLiteral(" DAQIQA"),
                    c + QString::fromUtf8(" РАЗДЕЛОВ · ПРИМЕРНО ") + m + QString::fromUtf8(" МИН"));
}

int ringDone(const std::optional<QList<OnbCheckItem>>& items) { return items ? onb_intro::doneCount(*items) : 0; }

bool ownerPanel() { return !session::perms.has_value(); }

QString initials(const QString& name) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(space, Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < std::min<qsizetype>(2, words.size()); ++i) {
        // A whole character: a letter outside the basic plane is two code units.
        const QString& w = words[i];
        const int len = w.at(0).isHighSurrogate() && w.size() > 1 ? 2 : 1;
        out += w.left(len).toUpper();
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

QString greeting(const QString& name) {
    // The name is filled in after the text's conversion to Cyrillic: it stays as the owner wrote it.
    return i18n::tx(QStringLiteral("Xush kelibsiz, {name}!"), QString::fromUtf8("Добро пожаловать, {name}!"),
                    {{QStringLiteral("name"), name}});
}

QList<StaffRow> staffRows(const QStringList& runIds) {
    struct Fixed {
        const char* id;
        const char* key;
        const char* glyph;
    };
    static constexpr Fixed table[] = {
        {"home", "tcHomeTitle", "house"},        {"sale", "tcSaleTitle", "cart"},
        {"intake", "tcIntakeTitle", "boxes"},    {"debt", "tcDebtTitle", "note"},
        {"customers", "tcCustTitle", "people"},  {"inventory", "tcInvTitle", "boxes"},
        {"reports", "tcRepTitle", "chart"},      {"ai", "tcAiTitle", "sparkle"},
        {"staff", "tcStaffTitle", "employee"},   {"menu", "tcMenuTitle", "gear"},
    };
    QList<StaffRow> out;
    int k = 0;
    for (const Fixed& f : table) {
        StaffRow row{QString::fromLatin1(f.id), QString::fromLatin1(f.key), QString::fromLatin1(f.glyph), {}, false};
        if (runIds.contains(row.id)) {
            const QString n = QString::number(++k);
            row.label = i18n::tx(n + QStringLiteral("-bo'lim"), QString::fromUtf8("раздел ") + n);
            row.active = true;
        } else if (row.id == QLatin1String("staff")) {
            row.label = i18n::tx(QStringLiteral("Faqat egaga"), QString::fromUtf8("Только владельцу"));
        } else {
            row.label = i18n::tx(QStringLiteral("Ruxsat yo'q"), QString::fromUtf8("Нет доступа"));
        }
        out << row;
    }
    return out;
}

QString staffBottomLine(int n) {
    const QString c = QString::number(n);
    const QString m = onb_common::onbMinutes(n);
    return i18n::tx(c + QStringLiteral(" ta bo'lim · ") + m + QStringLiteral(" · namunalar saqlanmaydi"),
                    c + QString::fromUtf8(" разд. · ") + m + QString::fromUtf8(" · примеры не сохраняются"));
}

QString employeeName() {
    const auto emp = Session::employee();
    return emp ? emp->s("name").trimmed() : QString();
}

} // namespace onb_welcome
