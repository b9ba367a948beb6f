// zelmora-idle: the real application window, driven to one screen of the
// shopkeeper's road and then left alone, so that a script can measure what the
// idle window costs (scripts/idle-cpu.sh).
//
//   zelmora-idle --api URL --screen NAME [--lite] [--settle MS] [--shot FILE] [--paints SECONDS]
//
// NAME is signin, home, kassa, kassa-cart, customers or stock. The program
// starts as the application does (src/app/main.cpp), signs the demo owner in
// through the same requests as the sign-in screen (all but sign-in), opens the
// screen through the shell's openers, puts one product in the cart by typing
// its code as a hardware scanner does (kassa-cart), switches lite mode on as
// the settings do (--lite), waits for the screen to settle, and prints
// "idle: ready NAME". From then on it only runs its event loop. With --paints
// it also counts the paint events of the next seconds and prints the views
// that painted most (by painted area), to find what keeps an idle window busy.
#include "app/root.h"
#include "app/startup.h"
#include "core/api.h"
#include "core/async.h"
#include "core/session.h"
#include "shell/nav.h"
#include "ui/anim/decor_paint.h"
#include "ui/perf.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QGraphicsEffect>
#include <QHash>
#include <QPaintEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace {

struct Options {
    QString screen = QStringLiteral("home");
    bool lite = false;
    int settleMs = 4000;
    QString shot;
    int paintsSeconds = 0;
};

Options parse(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--screen")) { o.screen = next; ++i; }
        else if (a == QLatin1String("--lite")) o.lite = true;
        else if (a == QLatin1String("--settle")) { o.settleMs = next.toInt(); ++i; }
        else if (a == QLatin1String("--shot")) { o.shot = next; ++i; }
        else if (a == QLatin1String("--paints")) { o.paintsSeconds = next.toInt(); ++i; }
    }
    return o;
}

void say(const QString& line) {
    std::fprintf(stdout, "idle: %s\n", qPrintable(line));
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "idle: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(2);
}

QString currentView(ZelmoraApp* app) {
    QWidget* w = app && app->rootSwitch() ? app->rootSwitch()->current() : nullptr;
    return w ? w->objectName() : QString();
}

QCoro::Task<bool> waitFor(std::function<bool()> cond, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (cond()) co_return true;
        co_await QCoro::sleepFor(50ms);
    }
    co_return cond();
}

// A hardware scanner types the code's characters quickly, then Enter.
void typeAsScanner(const QString& code, QWidget* window) {
    // Without a window manager nothing is active: the keys go to the window.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = window;
    if (!target) fail(QStringLiteral("no window to type into"));
    auto send = [target](int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
    };
    for (const QChar c : code) send(Qt::Key_0 + (c.unicode() - '0'), QString(c));
    send(Qt::Key_Return, QStringLiteral("\r"));
}

int cartLines(QWidget* root) {
    int n = 0;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("line-")) && w->isVisible()) ++n;
    return n;
}

// Paint events per view: how many, and how many pixels they covered.
class PaintCounter : public QObject {
public:
    struct Count {
        qint64 events = 0;
        qint64 pixels = 0;
        QRect largest;  // the bounding box of the largest single paint
    };
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            Count& c = counts_[pathOf(static_cast<QWidget*>(o))];
            ++c.events;
            const QRegion& region = static_cast<QPaintEvent*>(e)->region();
            for (const QRect& r : region) c.pixels += qint64(r.width()) * r.height();
            const QRect box = region.boundingRect();
            if (qint64(box.width()) * box.height() > qint64(c.largest.width()) * c.largest.height()) c.largest = box;
        }
        return false;
    }
    void print(int seconds) const {
        QList<QPair<QString, Count>> rows;
        for (auto it = counts_.begin(); it != counts_.end(); ++it) rows.append({it.key(), it.value()});
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.pixels > b.second.pixels; });
        say(QStringLiteral("paints over %1 s (events, kilopixels, largest paint, view):").arg(seconds));
        for (int i = 0; i < rows.size() && i < 30; ++i) {
            const Count& c = rows[i].second;
            const QString largest = QStringLiteral("%1x%2+%3+%4")
                                        .arg(c.largest.width()).arg(c.largest.height()).arg(c.largest.x()).arg(c.largest.y());
            say(QStringLiteral("  %1 %2 %3 %4").arg(c.events, 6).arg(c.pixels / 1000, 8).arg(largest, 16).arg(rows[i].first));
        }
    }

    static QString nameOf(const QWidget* w) {
        const QString n = w->objectName();
        return QString::fromLatin1(w->metaObject()->className()) + (n.isEmpty() ? QString() : QLatin1Char('#') + n);
    }
    static QString pathOf(const QWidget* w) {
        QStringList parts;
        for (const QWidget* p = w; p && parts.size() < 4; p = p->parentWidget()) parts.prepend(nameOf(p));
        return parts.join(QLatin1String(" > "));
    }

private:
    QHash<QString, Count> counts_;
};

QCoro::Task<void> drive(std::unique_ptr<ZelmoraApp>& app, Options o) {
    co_await app::startUp(app);
    if (!co_await waitFor([&] { return currentView(app.get()) == QLatin1String("loginScreen"); }, 15000))
        fail(QStringLiteral("the sign-in screen did not show (view: %1)").arg(currentView(app.get())));
    if (o.screen != QLatin1String("signin")) {
        // The demo owner, as the sign-in screen signs in: a code is asked for and accepted.
        const QString phone = QStringLiteral("+998901234567");
        co_await Api::requestOtp(phone);
        const Json answer = co_await Api::verify(phone, QStringLiteral("482913"));
        co_await Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]);
        if (!co_await waitFor([&] { return currentView(app.get()) == QLatin1String("appShell"); }, 15000))
            fail(QStringLiteral("the main window did not show (view: %1)").arg(currentView(app.get())));
        co_await QCoro::sleepFor(1500ms);
        if (o.screen == QLatin1String("kassa") || o.screen == QLatin1String("kassa-cart")) {
            Shell::goTab(AppTab::Kassa);
        } else if (o.screen == QLatin1String("customers")) {
            Shell::goTab(AppTab::Customers);
        } else if (o.screen == QLatin1String("stock")) {
            Shell::goTab(AppTab::Stock);
        } else if (o.screen != QLatin1String("home")) {
            fail(QStringLiteral("unknown screen %1").arg(o.screen));
        }
        if (o.screen == QLatin1String("kassa-cart")) {
            if (!co_await waitFor([&] { return bool(app->findChild<QWidget*>(QStringLiteral("kassa-sale"))); }, 10000))
                fail(QStringLiteral("the sale screen did not show"));
            co_await QCoro::sleepFor(1500ms);
            typeAsScanner(QStringLiteral("4780000100013"), app.get());  // Non
            if (!co_await waitFor([&] { return cartLines(app.get()) > 0; }, 10000))
                say(QStringLiteral("warning: no cart line seen after the scan"));
        }
    }
    if (o.lite) Perf::setLite(true);
    co_await QCoro::sleepFor(std::chrono::milliseconds(o.settleMs));
    if (!o.shot.isEmpty()) app->grab().save(o.shot);
    say(QStringLiteral("ready %1 view=%2 lite=%3 pid=%4")
            .arg(o.screen, currentView(app.get()), QLatin1String(Perf::lite() ? "1" : "0"))
            .arg(QCoreApplication::applicationPid()));
    if (o.paintsSeconds > 0) {
        auto* counter = new PaintCounter;
        qApp->installEventFilter(counter);
        const int keptBefore = decor::kept::count();
        const auto madeBefore = decor::kept::madeByKind();
        co_await QCoro::sleepFor(std::chrono::seconds(o.paintsSeconds));
        qApp->removeEventFilter(counter);
        counter->print(o.paintsSeconds);
        // Kept decoration pictures: a count still growing, or bytes at the budget, means frames blur anew.
        say(QStringLiteral("  kept pictures %1 -> %2, %3 of %4 kB")
                .arg(keptBefore).arg(decor::kept::count())
                .arg(decor::kept::bytes() / 1024).arg(decor::kept::kBudgetBytes / 1024));
        QStringList made;
        for (const auto& [kind, n] : decor::kept::madeByKind()) {
            qint64 was = 0;
            for (const auto& [k, m] : madeBefore)
                if (k == kind) was = m;
            if (n > was) made << QStringLiteral("kind %1: %2").arg(kind).arg(n - was);
        }
        say(QStringLiteral("  pictures made meanwhile: %1").arg(made.isEmpty() ? QStringLiteral("none") : made.join(QLatin1String(", "))));
        delete counter;
        // An effect draws its whole widget again whenever anything inside it changes.
        for (QWidget* w : app->findChildren<QWidget*>())
            if (w->graphicsEffect() && w->graphicsEffect()->isEnabled() && w->isVisible())
                say(QStringLiteral("  effect %1 on %2x%3 %4")
                        .arg(QString::fromLatin1(w->graphicsEffect()->metaObject()->className()))
                        .arg(w->width()).arg(w->height()).arg(PaintCounter::pathOf(w)));
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmora"));
    QApplication::setOrganizationName(QStringLiteral("Zelmora"));
    Api::setBaseEndpoint(Api::resolveBaseEndpoint(QApplication::arguments()));
    app::installErrorHooks();
    const Options o = parse(QApplication::arguments());
    std::unique_ptr<ZelmoraApp> app;
    async::detach(drive(app, o), QStringLiteral("idle drive"));
    const int rc = qapp.exec();
    app.reset();
    return rc;
}
