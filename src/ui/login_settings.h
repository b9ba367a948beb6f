#pragma once
// Settings of the sign-in views: the service's Telegram bot and web site.
// Each has a built-in default and may be overridden from the environment
// (ZELMORA_BOT_NAME, ZELMORA_SITE_URL, ZELMORA_TELEGRAM_HOST) or by tests.

#include <QString>

namespace login_screen {

// Shown in bold exactly as configured.
QString botName();
// The site's root address and the domain name shown for it.
QString siteUrl();
QString siteDomain();
// The host of Telegram links that a code request may hand out.
QString telegramHost();

struct Settings {
    QString botName, siteUrl, telegramHost;
};
// Replaces the settings (tests); an empty field keeps its default.
void setSettings(const Settings& s);
void resetSettings();

} // namespace login_screen
