#pragma once
// Texts by key or by an inline Uzbek/Russian pair, with "{name}" slots.
// (Stand-in: a few built-in keys; the full tables and the Cyrillic
// conversion come with the translation module.)

#include <QMap>
#include <QString>

namespace i18n {
using Params = QMap<QString, QString>;

QString t(const QString& key, const Params& params = {});
QString tx(const QString& uz, const QString& ru, const Params& params = {});
QString group(double number);
QString fmt(double number);
QString thousands(const QString& digits);
} // namespace i18n

class I18n {
public:
    static QString lang();
    static void setLang(const QString& code);
    static QString translate(const QString& key);
    static bool hasKey(const QString& key);
};
