// A child for the crash test: loads the outbox of shop 1 under the given
// folder, then queues operations forever, printing each number once its
// save is on disk. The parent kills it at random moments.

#include "core/async.h"
#include "core/offline.h"
#include "core/platform/platform.h"
#include "core/storage.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QCoro::Task<void> run() {
    co_await Outbox::load(1);
    int next = 0;
    for (const Json& op : Outbox::ops()) next = std::max(next, int(json::asInt(op["label"]).value_or(0)));
    std::printf("ready %d\n", Outbox::total());
    std::fflush(stdout);
    for (;;) {
        ++next;
        Json body = Json::object();
        body["client_uid"] = "uid-" + std::to_string(next);
        body["n"] = next;
        co_await Outbox::add(QStringLiteral("sale"), QStringLiteral("/sales"), body, true, std::nullopt,
                             QString::number(next), Json(next));
        std::printf("%d\n", next);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    platform::setFolders(platform::foldersUnder(QString::fromLocal8Bit(argv[1])));
    Store::initSync();
    async::detach(run(), QStringLiteral("crash child"));
    return app.exec();
}
