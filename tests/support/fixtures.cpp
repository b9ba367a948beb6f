/*
 * Gives a test a clean process: shared state is put back, and files, settings and time are
 * replaced by ones the test controls. TempHome redirects the environment and the platform folders
 * to its directory, then runs resetAll() and starts the store there; its destructor resets once
 * more and restores the environment. ManualClock replaces the time in the same scoped way. Both
 * change process-wide state, so two objects of one kind should not overlap.
 */
#include "support/fixtures.h"
#include "ui/image_cache.h"

#include "screens/inventory/inv_common.h"
#include "ui/print/print_service.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/sale_core.h"
#include "core/i18n.h"
#include "core/beep.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/news.h"
#include "core/partner_attribution.h"
#include "core/platform/notifications.h"
#include "core/platform/platform.h"
#include "core/win_shortcut.h"
#include "core/platform/secret_store.h"
#include "core/platform/speech.h"
#include "core/print_settings.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "core/storage.h"
#include "ui/appearance.h"
#include "ui/perf.h"
#include "screens/customers/customers_screen.h"
#include "screens/kassa/sale_mode.h"
#include "screens/onboarding/onb_state.h"
#include "screens/pos/pos_prefs.h"
#include "shell/nav.h"
#include "shell/command_palette.h"
#include "screens/shell_screens.h"
#include "screens/warranty/warranty_state.h"
#include "ui/toast.h"
#include "core/voice.h"
#include "core/updater/app_updater.h"
#include "ui/scanner/hardware_scanner.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>

namespace support {

// Process-wide state that is not put back here carries over into the next test, so a new singleton
// needs its line in this list.
void resetAll() {
    Store::reset();
    Api::reset();
    Net::reset();
    OfflineCache::reset();
    Outbox::reset();
    Offline::reset();
    I18n::reset();
    Perf::reset();
    Appearance::reset();
    Session::reset();
    Carts::reset();
    sale_core::resetHooks();
    PrintPrefs::reset();
    print_service::reset();
    ReceiptLogo::reset();
    PosPrefs::reset();
    Onb::resetState();
    Shell::resetState();
    sale_mode::resetScanHandled();
    CustomersScreen::resetSelection();
    WarrantyState::resetRecent();
    TourTargets::reset();
    DeskChrome::clear();
    command_palette::reset();
    shell_screens::install();
    // Comes after I18n::reset(), so that a test starts in Uzbek whatever language the one before
    // it chose.
    I18n::setLang(QStringLiteral("uz"));
    // A hook may refer to objects of the finished test; clearing it keeps later code from calling
    // into them.
    async::onFailure = nullptr;
    Store::onRemoved = nullptr;
    platform::setSecrets(nullptr);
    platform::setUrls(nullptr);
    platform::setClipboard(nullptr);
    HardwareScanner::reset();
    Beep::reset();
    platform::setSpeech(nullptr);
    Voice::reset();
    toast::reset();
    NewsWatcher::reset();
    ImageCache::instance().clear();
    PartnerAttribution::reset();
    WinShortcut::executablePath = nullptr;
    platform::setNotifier(nullptr);
    platform::setWindowsIntegration(std::nullopt);
    AppUpdater::reset();
}

TempHome::TempHome() {
    // Read before the variables are overwritten below, for the destructor to put back.
    oldHome_ = qgetenv("HOME");
    oldData_ = qgetenv("XDG_DATA_HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_DATA_HOME", QDir(dir_.path()).filePath("local").toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(dir_.path()).filePath("config").toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    // The folders must point into the temporary directory before the reset and the store's start,
    // so that these work on the test's own files.
    platform::setFolders(platform::foldersUnder(dir_.path()));
    resetAll();
    Store::initSync();
}

TempHome::~TempHome() {
    // Runs while the folders still point into the temporary home. The directory itself goes only
    // after this body, when the member dir_ is destroyed.
    resetAll();
    platform::setFolders(nullptr);
    qputenv("HOME", oldHome_);
    qputenv("XDG_DATA_HOME", oldData_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
}

QString TempHome::file(const QString& rel) const { return QDir(dir_.path()).filePath(rel); }

// The second reading starts at 0, so it stands at 250 after advance(250).
ManualClock::ManualClock(int64_t wallMs) { clock_::setManual(wallMs, 0); }
ManualClock::~ManualClock() { clock_::reset(); }
void ManualClock::advance(int64_t ms) { clock_::advance(ms); }

QString sourceDir() {
    const QString env = qEnvironmentVariable("ZELMORA_SOURCE_DIR");
    // Without the variable, the tests have to be started from the root of the source tree.
    return env.isEmpty() ? QDir::currentPath() : env;
}

int bundledFontFileCount() {
    int n = 0;
    // Looks directly in :/fonts and not in folders below it; with no such resources the count is
    // 0.
    QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace support
