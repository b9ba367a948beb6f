// The one saver of exports and downloads: the extension of a workbook, a name
// that cannot leave the folder or name a device, the spreadsheet-only rule,
// the free name beside taken files, the exclusive write, and the folder
// fallback from Downloads to the documents folder.
#include "core/export_file.h"
#include "core/platform/platform.h"

#include "support/fake_folders.h"
#include "support/fixtures.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The content "old" is what freeName() looks for later to prove that a taken file was not
// overwritten. A failed QVERIFY here leaves just this helper, though the test is still marked as
// failed.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
}

} // namespace

class TstExportFile : public QObject {
    Q_OBJECT

private slots:
    void init() { support::resetAll(); }
    // Takes back the folders that folderFallback() and noFolderAtAll() put in place, so that they
    // do not reach the next test.
    void cleanup() { platform::setFolders(nullptr); }

    void fixExt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("want");
        // An xlsx workbook is a zip archive and opens with the bytes PK 03 04. The length is 8:
        // four for the signature and four for "rest".
        const QByteArray zip("PK\x03\x04rest", 8);
        QTest::newRow("csv of a workbook") << "hisobot-day.csv" << zip << "hisobot-day.xlsx";
        QTest::newRow("last dot only") << "a.b.csv" << zip << "a.b.xlsx";
        QTest::newRow("no extension") << "hisobot" << zip << "hisobot.xlsx";
        // A dot at index 0 belongs to the name, so ".csv" gains an extension where "a.csv" would
        // have its own replaced.
        QTest::newRow("dot at 0 is no extension") << ".csv" << zip << ".csv.xlsx";
        QTest::newRow("xlsx in capitals stays") << "Hisobot.XLSX" << zip << "Hisobot.XLSX";
        // The first two bytes of the signature are not enough; all other content keeps the name as
        // it came.
        QTest::newRow("two bytes only") << "a.csv" << QByteArray("PK") << "a.csv";
        QTest::newRow("other bytes") << "a.csv" << QByteArray("Sana;Summa") << "a.csv";
        // Blanks are not trimmed at this step; that is the work of _safeName().
        QTest::newRow("blank of a workbook") << "   " << zip << "   .xlsx";
    }
    void fixExt() {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(QString, want);
        QCOMPARE(export_file::_fixExt(name, body), want);
    }

    void safeName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("want");
        QTest::newRow("path and wildcards") << "a/b:c?.csv" << "a_b_c_.csv";
        // Nine forbidden signs give nine underscores: each is replaced one for one, and runs are
        // not merged.
        QTest::newRow("every forbidden sign") << "\\/:*?\"<>|x" << "_________x";
        // The slashes are replaced and the dots remain. With no separator left, the dots are just
        // part of a single file name.
        QTest::newRow("climbing out") << "../../etc/passwd" << ".._.._etc_passwd";
        // The literal is split after \x01 because a "c" directly behind it would be read as
        // another hex digit of the escape.
        QTest::newRow("line breaks and controls") << QString("a\r\nb\x01" "c\tz.csv") << "a__b_c_z.csv";
        // Trimming leaves nothing, and a name that is empty, "." or ".." falls back to "export".
        QTest::newRow("only blanks") << "    " << "export";
        QTest::newRow("dot") << "." << "export";
        QTest::newRow("dot dot") << ".." << "export";
        QTest::newRow("device") << "CON" << "_CON";
        // Windows reserves device names in any case and also with an extension, so the part before
        // the dot is what counts. "console" merely begins with one and is left alone.
        QTest::newRow("device with an extension") << "nul.csv" << "_nul.csv";
        QTest::newRow("port") << "com1.xlsx" << "_com1.xlsx";
        QTest::newRow("not a device") << "console.csv" << "console.csv";
        QTest::newRow("cyrillic kept") << "  Отчёт декабрь.xlsx " << "Отчёт декабрь.xlsx";
    }
    void safeName() {
        QFETCH(QString, name);
        QFETCH(QString, want);
        QCOMPARE(export_file::_safeName(name), want);
    }

    void spreadsheetOnly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("want");
        QTest::newRow("csv stays") << "x.csv" << "x.csv";
        QTest::newRow("XLSX stays") << "x.XLSX" << "x.XLSX";
        QTest::newRow("a program is not opened") << "run.exe" << "run.csv";
        QTest::newRow("a script neither") << "a.b.bat" << "a.b.csv";
        QTest::newRow("no extension") << "export" << "export.csv";
    }
    // The second argument does not replace the name: "run.exe" keeps its "run" and has just the
    // last extension swapped, while an accepted extension keeps its capitals.
    void spreadsheetOnly() {
        QFETCH(QString, name);
        QFETCH(QString, want);
        QCOMPARE(export_file::spreadsheetName(name, "xarajatlar-month.csv"), want);
    }

    void freeName_data() {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("want");
        QTest::newRow("free") << QStringList{} << "a.csv" << "a.csv";
        // Numbering starts at 2 and goes up until a name is free; with the plain name and (2)
        // taken, the answer is (3).
        QTest::newRow("two taken") << QStringList{"hisobot-day.csv", "hisobot-day (2).csv"} << "hisobot-day.csv" << "hisobot-day (3).csv";
        QTest::newRow("no extension") << QStringList{"export"} << "export" << "export (2)";
        // As in fixExt(), a dot at index 0 starts no extension, so the number goes to the very end
        // and not in front of ".xlsx".
        QTest::newRow("dot at 0") << QStringList{".xlsx"} << ".xlsx" << ".xlsx (2)";
        QTest::newRow("last dot") << QStringList{"a.b.csv"} << "a.b.csv" << "a.b (2).csv";
    }
    void freeName() {
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QFETCH(QString, want);
        QTemporaryDir dir;
        for (const QString& t : taken) touch(QDir(dir.path()).filePath(t));
        QCOMPARE(export_file::freeName(dir.path(), name), want);
        // freeName() must leave the folder as it was: had it created the file, writeNew() would
        // move on to the next number and miss the same expected name.
        const QString path = export_file::writeNew(dir.path(), name, "new");
        QCOMPARE(QFileInfo(path).fileName(), want);
        // Nothing taken was written over.
        for (const QString& t : taken) {
            QFile f(QDir(dir.path()).filePath(t));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
    }

    void writeFailsCleanly() {
        QTemporaryDir dir;
        // writeNew() does not make its folder and throws when it is missing. Making folders falls
        // to saveBytes(), as folderFallback() shows.
        QVERIFY_THROWS_EXCEPTION(export_file::Error, export_file::writeNew(dir.filePath("missing"), "a.csv", "x"));
        // A name that is a folder cannot be opened for writing: the next number is not tried over it.
        QVERIFY(QDir(dir.path()).mkdir("a.csv"));
        // The folder counts as a taken name just as a file would, so the number moves on to 2.
        const QString path = export_file::writeNew(dir.path(), "a.csv", "x");
        QCOMPARE(QFileInfo(path).fileName(), QString("a (2).csv"));
    }

    void folderFallback_data() {
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<QString>("want");
        QTest::newRow("downloads made with its parents") << true << "down/deep";
        QTest::newRow("documents when there is none") << false << "docs/z";
    }
    void folderFallback() {
        QFETCH(bool, downloads);
        QFETCH(QString, want);
        QTemporaryDir root;
        auto f = std::make_shared<support::ChosenFolders>();
        f->root = root.path();
        // An empty path stands for a system without Downloads. The documents folder is set in both
        // rows, so the first one also proves that Downloads is preferred.
        f->down = downloads ? root.filePath("down/deep") : QString();
        f->docs = root.filePath("docs/z");
        platform::setFolders(f);
        // Neither target folder exists yet; the call has to create it along with its parents.
        auto saved = support::await(export_file::saveBytes("Sana;Summa\r\n", "xarajatlar-month.csv"));
        QCOMPARE(saved, QDir(root.filePath(want)).filePath("xarajatlar-month.csv"));
        QFile back(saved);
        QVERIFY(back.open(QIODevice::ReadOnly));
        // Read back as raw bytes, so the CR LF pair must have been stored exactly as given.
        QCOMPARE(back.readAll(), QByteArray("Sana;Summa\r\n"));
    }

    // With no folder chosen there is nowhere to fall back to, and the caller must learn of it by
    // export_file::Error; an exception of another type would escape the catch and not count.
    void noFolderAtAll() {
        auto f = std::make_shared<support::ChosenFolders>();
        platform::setFolders(f);
        bool threw = false;
        try {
            support::await(export_file::saveBytes("x", "a.csv"));
        } catch (const export_file::Error&) {
            threw = true;
        }
        QVERIFY(threw);
    }
};

QTEST_MAIN(TstExportFile)
#include "tst_export_file.moc"
