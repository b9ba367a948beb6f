/*
 * Shows desktop notifications through one of three Notifier forms: PowerShell toasts, the
 * freedesktop service over D-Bus, or a stand-by that refuses. sharedNotifier picks one on first
 * use according to windowsIntegration and keeps it in a global until setNotifier replaces it. For
 * Windows, init writes the registry identity, and show passes the text through toastXml,
 * toastScript and powershellArgs to the process runner. For D-Bus, init should come before show,
 * because it learns whether the server reads markup.
 */
#include "core/platform/notifications.h"

#include "core/platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef ZELMORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>
#endif

namespace platform {
namespace {

// SystemProcesses applies a timeout to the start and again to the finish, so one reg run can block
// for about twice this, and init makes up to two runs.
constexpr int kRegTimeoutMs = 15'000;
constexpr int kPowerShellTimeoutMs = 30'000;

// Empty leaves the choice to the build platform; a value overrides it.
std::optional<bool> g_forcedWindows;
std::shared_ptr<Notifier> g_notifier;

// The last part must equal kToastAppId, since Windows looks up the name and icon of a toast under
// the id that toastScript passes.
const QString kRegKey = QStringLiteral("HKCU\\Software\\Classes\\AppUserModelId\\Uz.Zelmora.App");

class WindowsNotifier final : public Notifier {
public:
    explicit WindowsNotifier(std::function<QString()> icon) : icon_(std::move(icon)) {}

    bool init(QString* error) override {
        if (!reg(QStringLiteral("DisplayName"), QStringLiteral("Zelmora"), error)) return false;
        // The callback runs at init, not at construction; without one the bundled icon is used. A
        // missing icon file is skipped and init still succeeds with the name alone.
        const QString icon = icon_ ? icon_() : appIconPath();
        if (!icon.isEmpty() && QFileInfo::exists(icon)) {
            if (!reg(QStringLiteral("IconUri"), QDir::toNativeSeparators(QFileInfo(icon).absoluteFilePath()), error))
                return false;
        }
        return true;
    }

    bool show(const QString& title, const QString& body, QString* error) override {
        const ProcessResult r = processes().run(QStringLiteral("powershell.exe"),
                                                powershellArgs(toastScript(toastXml(title, body))),
                                                kPowerShellTimeoutMs);
        // Only a failed start counts as failure: true means PowerShell started, as its exit code
        // and error output are not read.
        if (!r.started) {
            if (error) *error = QStringLiteral("powershell.exe could not be started");
            return false;
        }
        return true;
    }

private:
    // The exit code of reg is not looked at: a value that exists already is fine.
    static bool reg(const QString& name, const QString& data, QString* error) {
        // /f overwrites without asking; otherwise reg would prompt when the value exists.
        const ProcessResult r = processes().run(
            QStringLiteral("reg"),
            {QStringLiteral("add"), kRegKey, QStringLiteral("/v"), name, QStringLiteral("/d"), data, QStringLiteral("/f")},
            kRegTimeoutMs);
        if (!r.started) {
            if (error) *error = QStringLiteral("reg could not be started");
            return false;
        }
        return true;
    }

    std::function<QString()> icon_;
};

#ifdef ZELMORA_HAVE_DBUS
const QString kNotifService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kBusTimeoutMs = 3000;

class DesktopNotifier final : public Notifier {
public:
    bool init(QString* error) override {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            if (error) *error = QStringLiteral("no session bus");
            return false;
        }
        auto msg = QDBusMessage::createMethodCall(kNotifService, kNotifPath, kNotifService,
                                                  QStringLiteral("GetCapabilities"));
        // The call both proves that a service answers and fetches its capabilities. A reply
        // without arguments gives an empty list, so markup_ stays false.
        const QDBusMessage reply = bus.call(msg, QDBus::Block, kBusTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (error) *error = reply.errorMessage().isEmpty() ? QStringLiteral("no notification service")
                                                                : reply.errorMessage();
            return false;
        }
        const QStringList caps = reply.arguments().value(0).toStringList();
        markup_ = caps.contains(QStringLiteral("body-markup"));
        return true;
    }

    bool show(const QString& title, const QString& body, QString* error) override {
        auto bus = QDBusConnection::sessionBus();
        // The arguments follow Notify's fixed D-Bus signature, hence the explicit uint and int. Id
        // 0 opens a new notification instead of replacing one, and -1 leaves the display time to
        // the server. With markup_ set, a body "a < b" is sent as "a &lt; b".
        auto msg = QDBusMessage::createMethodCall(kNotifService, kNotifPath, kNotifService, QStringLiteral("Notify"));
        // A server that reads markup in the body must not turn service text into markup.
        msg << QStringLiteral("Zelmora") << uint(0) << QString() << title << (markup_ ? xmlEscape(body) : body)
            << QStringList() << QVariantMap() << int(-1);
        const QDBusMessage reply = bus.call(msg, QDBus::Block, kBusTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (error) *error = reply.errorMessage();
            return false;
        }
        return true;
    }

private:
    bool markup_ = false;
};
#endif

class NoNotifier final : public Notifier {
public:
    bool init(QString* error) override {
        if (error) *error = QStringLiteral("no notification service on this platform");
        return false;
    }
    bool show(const QString&, const QString&, QString*) override { return false; }
};

} // namespace

bool windowsIntegration() {
    if (g_forcedWindows) return *g_forcedWindows;
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

void setWindowsIntegration(std::optional<bool> forced) { g_forcedWindows = forced; }

QString xmlEscape(const QString& text) {
    QString s = text;
    // Replaced first, because a later pass would also hit the entities made below: "<" would end
    // as "&amp;lt;".
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return s;
}

QString toastXml(const QString& title, const QString& body) {
    QString x = QStringLiteral("<toast><visual><binding template=\"ToastGeneric\"><text>") + xmlEscape(title) +
                QStringLiteral("</text>");
    if (!body.isEmpty()) x += QStringLiteral("<text>") + xmlEscape(body) + QStringLiteral("</text>");
    x += QStringLiteral("</binding></visual></toast>");
    return x;
}

QString encodedCommand(const QString& script) {
    QByteArray bytes;
    bytes.reserve(script.size() * 2);
    // Low byte first: U+20AC is appended as AC 20. A character beyond U+FFFF is two surrogates in
    // a QString and so becomes four bytes.
    for (QChar c : script) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return QString::fromLatin1(bytes.toBase64());
}

QStringList powershellArgs(const QString& script) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-WindowStyle"),
            QStringLiteral("Hidden"), QStringLiteral("-EncodedCommand"), encodedCommand(script)};
}

QString toastScript(const QString& xml) {
    // Base64 contains no apostrophe, so the text cannot end the single-quoted PowerShell literal
    // it is placed in, although xmlEscape leaves apostrophes alone. The script decodes it as
    // UTF-8, matching toUtf8 here.
    const QString b64 = QString::fromLatin1(xml.toUtf8().toBase64());
    // The first two statements load the Windows Runtime types that the later ones use, so they
    // must stay in front; assigning to $null discards their output.
    return QStringList{
        QStringLiteral("$null = [Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
                       "ContentType = WindowsRuntime]"),
        QStringLiteral("$null = [Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, "
                       "ContentType = WindowsRuntime]"),
        QStringLiteral("$x = New-Object Windows.Data.Xml.Dom.XmlDocument"),
        QStringLiteral("$x.LoadXml([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('") + b64 +
            QStringLiteral("')))"),
        QStringLiteral("[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier('") +
            QLatin1String(kToastAppId) +
            QStringLiteral("').Show([Windows.UI.Notifications.ToastNotification]::new($x))"),
    }
        .join(QStringLiteral("; "));
}

std::shared_ptr<Notifier> windowsNotifier(std::function<QString()> iconPath) {
    return std::make_shared<WindowsNotifier>(std::move(iconPath));
}

std::shared_ptr<Notifier> desktopNotifier() {
#ifdef ZELMORA_HAVE_DBUS
    return std::make_shared<DesktopNotifier>();
#else
    return std::make_shared<NoNotifier>();
#endif
}

std::shared_ptr<Notifier> sharedNotifier() {
    // The choice is made once. A later setWindowsIntegration takes effect here only after
    // setNotifier has cleared the global with a null pointer.
    if (!g_notifier) g_notifier = windowsIntegration() ? windowsNotifier() : desktopNotifier();
    return g_notifier;
}

// The reference does not keep the object alive: setNotifier may destroy it, so longer work should
// hold sharedNotifier's pointer.
Notifier& notifier() { return *sharedNotifier(); }

void setNotifier(std::shared_ptr<Notifier> n) { g_notifier = std::move(n); }

QString appIconPath() {
    const QString dir = QCoreApplication::applicationDirPath();
    // The directory is empty when no application object exists, and QDir would take an empty path
    // as the current directory.
    if (dir.isEmpty()) return {};
    return QDir(dir).filePath(QStringLiteral("assets/app_icon.png"));
}

} // namespace platform
