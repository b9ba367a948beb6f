#include "app/root.h"
#include "app/startup.h"
#include "core/api.h"
#include "core/async.h"
#include "core/updater/apply.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>

#include <memory>

int main(int argc, char** argv) {
    // The install step of an update: no window, no service, possibly elevated.
    if (argc >= 2 && std::strcmp(argv[1], updater::kApplyOption) == 0) {
        QCoreApplication core(argc, argv);
        return *updater::runApplyMode(QCoreApplication::arguments(),
                                      QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    }
    // 1. The toolkit's binding.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmora"));
    QApplication::setOrganizationName(QStringLiteral("Zelmora"));
    Api::setBaseEndpoint(Api::resolveBaseEndpoint(QApplication::arguments()));
    // 2. and 3. Framework and asynchronous error hooks.
    // 4. A view whose construction fails is replaced by the red card (app::guardedBuild).
    app::installErrorHooks();

    std::unique_ptr<ZelmoraApp> root;
    async::detach(app::startUp(root), QStringLiteral("start-up"));
    const int rc = app.exec();
    root.reset();
    return rc;
}
