// Awaiting a call for an object that may go during the wait: the value or
// the failure comes back, and a gone owner is told apart from one still there.
#include "core/api_error.h"
#include "core/async.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <qcoro/qcorosignal.h>

#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Holds a call open until the test lets it go.
class Gate : public QObject {
    Q_OBJECT
public:
    // Called from the event loop through a zero timer, once the coroutine is already waiting on
    // opened(). A signal emitted before that would be lost and the wait would not end.
    void release() { emit opened(); }
signals:
    void opened();
};

enum class Outcome { value, apiError, otherError, notStd };

// QCoro tasks start at once, so the body runs up to its co_await within the call itself and is
// listening by the time the task is returned. The frame holds only the raw pointer, so the gate
// must outlive the task.
QCoro::Task<int> call(Gate* gate, Outcome outcome) {
    co_await qCoro(gate, &Gate::opened);
    switch (outcome) {
    case Outcome::value: co_return 42;
    case Outcome::apiError: {
        ApiError::Opts o;
        o.status = 409;
        throw ApiError(QStringLiteral("Limit oshdi"), o);
    }
    // The matching row expects "disk full", so errorText() has to drop the leading "Exception: ".
    case Outcome::otherError: throw std::runtime_error("Exception: disk full");
    // An int is no std::exception, so only a catch-all handler can turn this into an error.
    case Outcome::notStd: throw 7;
    }
    co_return 0;
}

QCoro::Task<void> voidCall(Gate* gate, bool fail) {
    co_await qCoro(gate, &Gate::opened);
    if (fail) throw ApiError(QStringLiteral("Tarmoq xatosi"));
}

// Starts the attempt, lets the owner go first when asked, then opens the gate.
template <class T>
async::Attempt<T> run(QCoro::Task<T> task, Gate& gate, bool ownerGoes) {
    // On the heap so that it can be destroyed in the middle of the call. When it is not asked to
    // go, it lives until the awaited result is there.
    auto owner = std::make_unique<QObject>();
    auto attempt = async::attempt(owner.get(), std::move(task));
    // Must come after the attempt has started and before the gate opens, so that the owner goes
    // during the wait.
    if (ownerGoes) owner.reset();
    QTimer::singleShot(0, &gate, &Gate::release);
    return support::await(std::move(attempt));
}

} // namespace

class TstAsync : public QObject {
    Q_OBJECT

private slots:
    void init() { support::resetAll(); }

    // The outcome travels as an int, which Qt Test columns know without a metatype declaration. In
    // an error row an empty text means that any non-empty message will do.
    void attemptGivesValueOrError_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("ownerGoes");
        QTest::addColumn<QString>("text");
        QTest::newRow("value") << int(Outcome::value) << false << QString();
        QTest::newRow("api error") << int(Outcome::apiError) << false << QStringLiteral("Limit oshdi");
        QTest::newRow("other error") << int(Outcome::otherError) << false << QStringLiteral("disk full");
        QTest::newRow("not an exception class") << int(Outcome::notStd) << false << QString();
        QTest::newRow("value, owner gone") << int(Outcome::value) << true << QString();
        QTest::newRow("api error, owner gone") << int(Outcome::apiError) << true << QStringLiteral("Limit oshdi");
    }
    // Owner and call are judged apart: with a value and no owner, gone is true, value is still 42
    // and ok() is false.
    void attemptGivesValueOrError() {
        QFETCH(int, outcome);
        QFETCH(bool, ownerGoes);
        QFETCH(QString, text);
        const auto o = Outcome(outcome);
        Gate gate;
        const auto r = run(call(&gate, o), gate, ownerGoes);
        QCOMPARE(r.gone, ownerGoes);
        QCOMPARE(bool(r.error), o != Outcome::value);
        QCOMPARE(r.ok(), o == Outcome::value && !ownerGoes);
        if (o == Outcome::value) {
            QCOMPARE(r.value, std::optional<int>(42));
            QVERIFY(!r.apiError());
            return;
        }
        QVERIFY(!r.value);
        QCOMPARE(bool(r.apiError()), o == Outcome::apiError);
        // A failed QCOMPARE leaves the function, so this dereference is reached only when an
        // ApiError was found.
        if (o == Outcome::apiError) QCOMPARE(r.apiError()->status, std::optional<int>(409));
        if (!text.isEmpty()) QCOMPARE(r.errorText(), text);
        else QVERIFY(!r.errorText().isEmpty());  // a generic text, never an empty message
    }

    void attemptOnVoidCalls_data() {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<bool>("ownerGoes");
        QTest::newRow("done") << false << false;
        QTest::newRow("failed") << true << false;
        QTest::newRow("done, owner gone") << false << true;
    }
    void attemptOnVoidCalls() {
        QFETCH(bool, fail);
        QFETCH(bool, ownerGoes);
        Gate gate;
        const auto r = run(voidCall(&gate, fail), gate, ownerGoes);
        // A void call has no result to keep, so value is a flag here: true once the call has
        // completed, even with the owner gone.
        QCOMPARE(r.value, !fail);
        QCOMPARE(bool(r.error), fail);
        QCOMPARE(r.gone, ownerGoes);
        QCOMPARE(r.ok(), !fail && !ownerGoes);
        if (fail) QCOMPARE(r.errorText(), QStringLiteral("Tarmoq xatosi"));
    }

    // A null owner means nobody is watched, which differs from an owner that went away: gone stays
    // false and the failure still comes through.
    void withoutOwnerNothingIsGone() {
        Gate gate;
        auto attempt = async::attempt(nullptr, call(&gate, Outcome::apiError));
        QTimer::singleShot(0, &gate, &Gate::release);
        const auto r = support::await(std::move(attempt));
        QVERIFY(!r.gone);
        QCOMPARE(r.errorText(), QStringLiteral("Limit oshdi"));
    }

    // The owner going away does not cut the call short: it still runs to its end.
    void callRunsOnAfterOwnerGoes() {
        Gate gate;
        bool finished = false;
        // Named, so that the captures outlive the coroutine.
        const auto body = [&]() -> QCoro::Task<int> {
            co_await qCoro(&gate, &Gate::opened);
            finished = true;
            co_return 1;
        };
        const auto r = run(body(), gate, true);
        // Set after the wait, so it shows that the coroutine was resumed and not dropped along
        // with the owner.
        QVERIFY(finished);
        QVERIFY(r.gone);
        QCOMPARE(r.value, std::optional<int>(1));
    }
};

QTEST_MAIN(TstAsync)
#include "tst_async.moc"
