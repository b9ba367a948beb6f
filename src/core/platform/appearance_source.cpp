#include "core/platform/appearance_source.h"

#include <QDebug>

#ifdef Q_OS_WIN
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <windows.h>
#endif

#ifdef ZELMORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace platform {

void FixedAppearance::setDark(bool d) {
    if (d == dark_) return;
    dark_ = d;
    emit brightnessChanged();
}

void FixedAppearance::setReduceMotion(bool r) {
    if (r == reduce_) return;
    reduce_ = r;
    emit reduceMotionChanged();
}

namespace {

#ifdef Q_OS_WIN
// Windows keeps the app brightness in the registry and the animation switch
// in the system parameters. Neither read blocks for long; a slow poll picks
// up changes made in the Settings app while we run.
class WindowsAppearance final : public AppearanceSource {
public:
    WindowsAppearance() {
        read();
        auto* t = new QTimer(this);
        t->setInterval(2000);
        connect(t, &QTimer::timeout, this, [this] {
            const bool d = dark_, r = reduce_;
            read();
            if (d != dark_) emit brightnessChanged();
            if (r != reduce_) emit reduceMotionChanged();
        });
        t->start();
    }
    bool prefersDark() const override { return dark_; }
    bool reduceMotion() const override { return reduce_; }

private:
    void read() {
        QSettings s(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                    QSettings::NativeFormat);
        dark_ = s.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
        BOOL animations = TRUE;
        if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0)) reduce_ = !animations;
    }
    bool dark_ = false;
    bool reduce_ = false;
};
#endif

#if defined(ZELMORA_HAVE_DBUS) && !defined(Q_OS_WIN)
// The desktop portal answers "color-scheme" (1 = prefer dark, 2 = prefer
// light, 0 = no preference) and, on GNOME, "enable-animations". Both are read
// asynchronously; until an answer arrives (or when no portal answers) the
// platform counts as light with animations on.
class PortalAppearance final : public AppearanceSource {
    Q_OBJECT
public:
    PortalAppearance() {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        bus.connect(kService, kPath, kIface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QDBusMessage)));
        read(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
        read(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
    }
    bool prefersDark() const override { return dark_; }
    bool reduceMotion() const override { return reduce_; }

public slots:
    void onSettingChanged(const QDBusMessage& msg) {
        const auto args = msg.arguments();
        if (args.size() < 3) return;
        apply(args[0].toString(), args[1].toString(), args[2]);
    }

private:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kIface = "org.freedesktop.portal.Settings";

    void read(const QString& ns, const QString& key) {
        auto msg = QDBusMessage::createMethodCall(kService, kPath, kIface, QStringLiteral("Read"));
        msg << ns << key;
        auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(msg, 3000), this);
        connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, ns, key] {
            w->deleteLater();
            QDBusPendingReply<QVariant> r = *w;
            if (r.isError()) return;  // no portal, or it does not know the key
            QVariant v = r.value();
            // Read wraps the value in one more variant.
            while (v.canConvert<QDBusVariant>()) v = qvariant_cast<QDBusVariant>(v).variant();
            apply(ns, key, v);
        });
    }

    void apply(const QString& ns, const QString& key, QVariant v) {
        while (v.canConvert<QDBusVariant>()) v = qvariant_cast<QDBusVariant>(v).variant();
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
            const bool d = v.toUInt() == 1;
            if (d == dark_) return;
            dark_ = d;
            emit brightnessChanged();
        } else if (ns == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations")) {
            const bool r = !v.toBool();
            if (r == reduce_) return;
            reduce_ = r;
            emit reduceMotionChanged();
        }
    }

    bool dark_ = false;
    bool reduce_ = false;
};
#endif

std::shared_ptr<AppearanceSource> makeSystem() {
#if defined(Q_OS_WIN)
    return std::make_shared<WindowsAppearance>();
#else
    if (auto portal = makeDesktopPortalAppearance()) return portal;
    return std::make_shared<FixedAppearance>(false, false);
#endif
}

std::shared_ptr<AppearanceSource>& installed() {
    static std::shared_ptr<AppearanceSource> s;
    return s;
}

} // namespace

std::shared_ptr<AppearanceSource> makeDesktopPortalAppearance() {
#if defined(ZELMORA_HAVE_DBUS) && !defined(Q_OS_WIN)
    return std::make_shared<PortalAppearance>();
#else
    return nullptr;
#endif
}

AppearanceSource& appearance() {
    auto& s = installed();
    if (!s) s = makeSystem();
    return *s;
}

void setAppearance(std::shared_ptr<AppearanceSource> source) { installed() = std::move(source); }

} // namespace platform

// Its only QObject is the portal reader; a Windows build has none to moc.
#if defined(ZELMORA_HAVE_DBUS) && !defined(Q_OS_WIN)
#include "appearance_source.moc"
#endif
