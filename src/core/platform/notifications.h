#pragma once
// Desktop notifications and the Windows integration commands. On Windows a
// toast goes through PowerShell under the application's own notification
// identity, registered with reg.exe; elsewhere the desktop's notification
// service is used when one answers, or nothing is shown. Every process start
// goes through platform::processes(), so tests record the exact commands.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The toast application id under which the news notifications appear.
inline constexpr const char* kToastAppId = "Uz.Zelmora.App";

// Whether the Windows tools (reg.exe, PowerShell, .lnk shortcuts) are used;
// true on Windows. Tests force either form.
bool windowsIntegration();
void setWindowsIntegration(std::optional<bool> forced);

// "&" first, then "<", ">" and the double quote; apostrophes stay.
QString xmlEscape(const QString& text);
// One toast element for the title and, when not empty, the body; both escaped here.
QString toastXml(const QString& title, const QString& body);
// The script as PowerShell's -EncodedCommand wants it: UTF-16LE bytes in Base64.
QString encodedCommand(const QString& script);
// "-NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand <encoded>".
QStringList powershellArgs(const QString& script);
// The PowerShell statements that show one toast with the given XML.
QString toastScript(const QString& xml);

// Shows notifications. Both calls block (they start processes or talk to the
// session bus) and are meant to run off the UI thread.
struct Notifier {
    virtual ~Notifier() = default;
    // Prepares the notification identity; false (with a reason) when nothing can be shown.
    virtual bool init(QString* error) = 0;
    // Shows one notification; false (with a reason) when it could not be shown.
    virtual bool show(const QString& title, const QString& body, QString* error) = 0;
};

// The reg.exe + PowerShell toasts; iconPath gives the icon file written as
// the identity's IconUri when it exists.
std::shared_ptr<Notifier> windowsNotifier(std::function<QString()> iconPath = {});
// The freedesktop notification service on the session bus (nothing without D-Bus).
std::shared_ptr<Notifier> desktopNotifier();

// The notifier of this platform; tests install their own.
Notifier& notifier();
// The same, held: work on another thread keeps it alive while it is replaced.
std::shared_ptr<Notifier> sharedNotifier();
void setNotifier(std::shared_ptr<Notifier> n);

// The application icon file in the asset folder beside the executable.
QString appIconPath();

} // namespace platform
