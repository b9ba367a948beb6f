/*
 * Checks the error log through the file it leaves on disk: the shape of a record, the size at
 * which the file starts over, and silence when nothing can be written. Each test creates its
 * TempHome first, because errorLogPath() resolves against the folders in force at that moment.
 * errorLog() reports nothing back to these tests, so they judge it by reading the bytes or
 * searching the folder afterwards.
 */
#include "core/clock.h"
#include "core/error_log.h"
#include "core/platform/platform.h"

#include "support/fixtures.h"

#include <QtTest>

namespace {
// Known folders without a local application-data folder.
class NoLocal final : public platform::KnownFolders {
public:
    explicit NoLocal(QString root) : root_(std::move(root)) {}
    QString appSupport() const override { return root_; }
    QString documents() const override { return root_; }
    QString downloads() const override { return root_; }
    QString temp() const override { return root_; }
    // The empty text stands for a missing folder and must lead to an empty log path. The other
    // folders still point into the home, so a log written to one of them as a substitute would be
    // found by the search in noFolderNoLog().
    QString localAppData() const override { return {}; }
    QString root_;
};

// A file that cannot be opened reads as empty, so a missing log shows up as a failed comparison in
// the caller.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TstErrorLog : public QObject {
    Q_OBJECT
private slots:
    void recordFormat() {
        support::TempHome home;
        // Time stands still while this object is not advanced, so the stamp computed after the
        // writes equals the one in the first record.
        support::ManualClock clock;
        api::errorLog(QStringLiteral("first line\nsecond line"));
        api::errorLog(QStringLiteral("next"));
        const QString path = api::errorLogPath();
        QCOMPARE(path, home.file(QStringLiteral("local/Zelmora/errors.log")));
        const QString text = QString::fromUtf8(readAll(path));
        // The pattern spans the whole file: a line break inside a message is kept, and its second
        // line gets no stamp of its own.
        const QRegularExpression record(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} first line\nsecond line\n"
                           "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} next\n$"));
        QVERIFY2(record.match(text).hasMatch(), qPrintable(text));
        // Local time, no zone designator.
        const QString stamp = clock_::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        QVERIFY(text.startsWith(stamp + QLatin1Char(' ')));
    }

    void sizeLimit_data() {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<bool>("emptied");
        // 512 * 1024 = 524288. The size before the write decides, and the limit itself still
        // grows; 524289 is the first size that empties the file.
        QTest::newRow("exactly 512 KiB grows") << qint64(524'288) << false;
        QTest::newRow("one byte more starts afresh") << qint64(524'289) << true;
        QTest::newRow("small grows") << qint64(10) << false;
    }
    void sizeLimit() {
        QFETCH(qint64, before);
        QFETCH(bool, emptied);
        support::TempHome home;
        const QString path = api::errorLogPath();
        // The log is filled by hand before errorLog() has run, so its folder has to be made here.
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(before, 'x'));
        }
        api::errorLog(QStringLiteral("boom"));
        const QByteArray after = readAll(path);
        // The new record starts at byte 0 if the file was emptied, otherwise right behind the
        // filler, at byte 10 for the small row.
        const QByteArray record = after.mid(emptied ? 0 : before);
        QVERIFY(record.endsWith(" boom\n"));
        QCOMPARE(after.size(), (emptied ? 0 : before) + record.size());
        // The record holds no "x" of its own, so one found here would be left over from the
        // filler.
        QCOMPARE(record.count('x'), 0);
    }

    void noFolderNoLog() {
        support::TempHome home;
        platform::setFolders(std::make_shared<NoLocal>(home.path()));
        QVERIFY(api::errorLogPath().isEmpty());
        api::errorLog(QStringLiteral("nowhere"));  // must not throw or write anywhere
        QDirIterator it(home.path(), QStringList{QStringLiteral("errors.log")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }

    void unwritableIsSwallowed() {
        support::TempHome home;
        // A folder where the file should be: opening fails, nothing escapes.
        QDir().mkpath(api::errorLogPath());
        api::errorLog(QStringLiteral("cannot be written"));
        QVERIFY(QFileInfo(api::errorLogPath()).isDir());
    }
};

QTEST_GUILESS_MAIN(TstErrorLog)
#include "tst_error_log.moc"
