/*
 * Looks up the sign-in settings afresh on each call: the stored override wins, then the
 * environment variable, then the built-in text.
 */
#include "ui/login_settings.h"

#include <QUrl>

namespace login_screen {

namespace {

Settings& overrides() {
    static Settings s;
    return s;
}

QString pick(const QString& set, const char* env, const char* fallback) {
    if (!set.isEmpty()) return set;
    // A variable holding only spaces counts as unset after trimming.
    const QString fromEnv = qEnvironmentVariable(env).trimmed();
    return fromEnv.isEmpty() ? QString::fromUtf8(fallback) : fromEnv;
}

} // namespace

QString botName() { return pick(overrides().botName, "ZELMORA_BOT_NAME", "@zelmora_bot"); }
QString siteUrl() { return pick(overrides().siteUrl, "ZELMORA_SITE_URL", "https://zelmora.uz/"); }
QString siteDomain() {
    // An address without a scheme parses with an empty host, so the whole setting is returned.
    const QString host = QUrl(siteUrl()).host();
    return host.isEmpty() ? siteUrl() : host;
}
QString telegramHost() { return pick(overrides().telegramHost, "ZELMORA_TELEGRAM_HOST", "t.me"); }

void setSettings(const Settings& s) { overrides() = s; }
void resetSettings() { overrides() = Settings{}; }

} // namespace login_screen
