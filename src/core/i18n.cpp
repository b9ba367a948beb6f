#include "core/i18n.h"

#include "core/json.h"

#include <QHash>

namespace {
QString g_lang = QStringLiteral("uz");

const QHash<QString, QPair<QString, QString>>& table() {
    static const QHash<QString, QPair<QString, QString>> t = {
        {"error", {"Xatolik yuz berdi", "Произошла ошибка"}},
        {"netError", {"Internet aloqasi yo'q", "Нет подключения к интернету"}},
        {"routeMissing", {"Server bu amalni bilmaydi", "Сервер не знает это действие"}},
        {"gatewayError", {"Server vaqtincha ishlamayapti", "Сервер временно недоступен"}},
        {"sessionExpired", {"Sessiya tugadi, qaytadan kiring", "Сессия истекла, войдите снова"}},
        {"shopBlocked", {"Do'kon bloklangan", "Магазин заблокирован"}},
        {"branch_closed", {"Filial yopilgan", "Филиал закрыт"}},
        {"min_amount", {"Summa juda kichik — kamida {min}", "Сумма слишком мала — не менее {min}"}},
    };
    return t;
}

QString fill(QString text, const i18n::Params& params) {
    for (auto it = params.begin(); it != params.end(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return text;
}
} // namespace

QString I18n::lang() { return g_lang; }
void I18n::setLang(const QString& code) {
    if (code == "uz" || code == "uz_cyrl" || code == "ru") g_lang = code;
}
QString I18n::translate(const QString& key) {
    auto it = table().constFind(key);
    if (it == table().constEnd()) return key;
    return g_lang == "ru" ? it->second : it->first;
}
bool I18n::hasKey(const QString& key) { return table().contains(key); }

namespace i18n {
QString t(const QString& key, const Params& params) { return fill(I18n::translate(key), params); }
QString tx(const QString& uz, const QString& ru, const Params& params) {
    return fill(I18n::lang() == "ru" ? ru : uz, params);
}
QString thousands(const QString& digits) {
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(' ');
        out += digits[i];
    }
    return out;
}
QString group(double number) {
    const int64_t r = json::jsRound(number);
    const QString digits = QString::number(r < 0 ? -r : r);
    return (r < 0 ? QStringLiteral("-") : QString()) + thousands(digits);
}
QString fmt(double number) { return group(number) + QLatin1Char(' ') + tx(QStringLiteral("so'm"), QStringLiteral("сум")); }
} // namespace i18n
