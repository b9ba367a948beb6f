// The application's own start-up (the steps of src/app/main.cpp) until its
// window has painted its first frame.
#include "first_frame.h"

#include "app/root.h"
#include "app/startup.h"
#include "core/api.h"
#include "core/async.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmora"));
    QApplication::setOrganizationName(QStringLiteral("Zelmora"));
    Api::setBaseEndpoint(Api::resolveBaseEndpoint(QApplication::arguments()));
    app::installErrorHooks();
    bench::FirstFrame watch;
    std::unique_ptr<ZelmoraApp> root;
    async::detach(app::startUp(root), QStringLiteral("start-up"));
    return app.exec();
}
