#include "app/root.h"
#include "app/startup.h"
#include "core/api.h"
#include "core/async.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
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
