#include "app/startup.h"

#include "app/root.h"
#include "core/async.h"
#include "core/error_log.h"
#include "core/i18n.h"
#include "core/news.h"
#include "core/partner_attribution.h"
#include "core/win_shortcut.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/storage.h"
#include "core/updater/app_updater.h"
#include "shell/nav.h"
#include "screens/shell_screens.h"
#include "shell/offline_bar.h"
#include "ui/appearance.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/fonts.h"
#include "ui/news_dialog.h"
#include "ui/system_dialog.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/update_dialog.h"

#include <QApplication>

#include <QTimer>

#include <functional>

#include <exception>

namespace app {
namespace {

QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
thread_local bool g_inHandler = false;

void messageHook(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !g_inHandler) {
        g_inHandler = true;
        api::errorLog(QStringLiteral("FRAMEWORK ") + msg + QStringLiteral("\nnull"));
        g_inHandler = false;
    }
    if (g_previousHandler) g_previousHandler(type, ctx, msg);
}

void terminateHook() {
    if (auto ex = std::current_exception()) {
        QString text;
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = QStringLiteral("unknown error");
        }
        api::errorLog(QStringLiteral("ASYNC ") + text + QStringLiteral("\nnull"));
    }
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

// Calls `then` once, soon after a widget of the application first paints, or
// after fallbackMs when none has painted by then (a window started hidden).
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(std::function<void()> then, int fallbackMs) : QObject(qApp), then_(std::move(then)) {
        qApp->installEventFilter(this);
        QTimer::singleShot(fallbackMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && !painted_) {
            painted_ = true;
            qApp->removeEventFilter(this);
            // Two turns on: the first still belongs to the frame (what it queued, its flush).
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { run(); }); });
        }
        return false;
    }

private:
    void run() {
        if (!then_) return;
        qApp->removeEventFilter(this);
        auto then = std::move(then_);
        then_ = nullptr;
        then();
        deleteLater();
    }

    std::function<void()> then_;
    bool painted_ = false;
};

} // namespace

void afterFirstPaint(std::function<void()> then, int fallbackMs) { new AfterFirstPaint(std::move(then), fallbackMs); }

void installErrorHooks() {
    g_previousHandler = qInstallMessageHandler(messageHook);
    g_previousTerminate = std::set_terminate(terminateHook);
    async::onFailure = [](const QString& what, const QString& text) {
        api::errorLog(QStringLiteral("ASYNC ") + what + QStringLiteral(": ") + text + QStringLiteral("\nnull"));
    };
}

void removeErrorHooks() {
    qInstallMessageHandler(g_previousHandler);
    std::set_terminate(g_previousTerminate);
    g_previousHandler = nullptr;
    g_previousTerminate = nullptr;
    async::onFailure = nullptr;
}

void installOutboxNotices() {
    Outbox::onQueued = [](const QString& label) {
        QTimer::singleShot(400, [label] {
            Toast::info(i18n::tx(QStringLiteral("Oflayn saqlandi"), QStringLiteral("Сохранено офлайн")),
                        label + QStringLiteral(" · ") +
                            i18n::tx(QStringLiteral("internet kelganda yuboriladi"),
                                     QStringLiteral("отправится, когда появится интернет")));
        });
    };
    Outbox::onSynced = [](int sent, int failed) {
        if (failed > 0) {
            Toast::error(i18n::tx(QStringLiteral("{n} ta amal yuborilmadi"), QStringLiteral("Не отправлено: {n}"),
                                  {{QStringLiteral("n"), QString::number(failed)}}),
                         i18n::tx(QStringLiteral("Menyu → Kutilayotgan amallar"),
                                  QStringLiteral("Меню → Ожидающие операции")));
        } else if (sent > 0) {
            Toast::success(i18n::tx(QStringLiteral("Oflayn amallar yuborildi: {n} ta"),
                                    QStringLiteral("Офлайн-операции отправлены: {n}"),
                                    {{QStringLiteral("n"), QString::number(sent)}}));
        }
    };
}

QCoro::Task<void> startUp(std::unique_ptr<ZelmoraApp>& holder) {
    // 5. The preferences, before anything reads one.
    co_await Store::init();
    // 6. Install attribution and the desktop shortcut: in the background once the window is up (below).
    // 7. The last shop's offline cache and outbox are in memory before any screen exists.
    co_await Offline::init();
    // 8.
    installOutboxNotices();
    // The language tables are read on a worker thread while the fonts load here.
    QCoro::Task<void> tables = I18n::load();
    // 9. The appearance, with the toolkit theme following its darkness.
    // Signed out, the first frame is the sign-in: its faces now, the rest once it has painted.
    fonts::loadSignInFaces();
    Appearance::instance().start();
    auto applyLooks = [] {
        const bool dark = Appearance::instance().isDark();
        theme::applyTheme(theme::buildThemeFor(dark ? AppTokens::darkSet() : AppTokens::lightSet()));
    };
    applyLooks();
    QObject::connect(&Appearance::instance(), &Appearance::changed, qApp, applyLooks);
    // 10.
    co_await std::move(tables);
    // The toolkit's own texts (context menus, system dialogs) in the stored language where it has them.
    system_dialog::syncQtTranslation();
    // 11.
    Session::init();
    // Signed in, the first frame is a shell drawn with any of the faces.
    const bool authedAtStart = Session::authed();
    if (authedAtStart) fonts::loadBundled();
    // 12. A desktop window has no status bar to colour.
    // 13. Sub-pages carry the offline bar, and page headers give way to the desk's top bar.
    SubPage::setOfflineBarFactory([](QWidget* parent) -> QWidget* { return new OfflineBar(parent); });
    DsHeader::setDeskHides(&DeskChrome::hides);
    shell_screens::install();
    holder = std::make_unique<ZelmoraApp>();
    holder->resize(1100, 720);
    holder->show();
    // 14. The self-updater, then the news watcher.
    // A process that exits for an update writes the offline cache first.
    AppUpdater::beforeExit = [] { OfflineCache::flushSave(); };
    news_dialog::install();
    // None of these shows in the first frame, and each would start a thread, a
    // connection or a file write while it is drawn: they follow it, in their order.
    afterFirstPaint([authedAtStart] {
        async::detach(I18n::completeTables(), QStringLiteral("language tables"));
        if (!authedAtStart) fonts::loadBundled();
        async::detach(PartnerAttribution::start(), QStringLiteral("partner claim"));
        async::detach(WinShortcut::ensure(), QStringLiteral("shortcut"));
        startAppUpdater();
        NewsWatcher::start();
    });
    // 15.
    if (Session::authed()) {
        async::detach(Session::refreshMe(), QStringLiteral("refreshMe"));
        async::detach(Offline::kick(), QStringLiteral("offline kick"));
    }
}

} // namespace app
