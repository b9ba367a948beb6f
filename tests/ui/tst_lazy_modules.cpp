// The print and unpack modules as the program reaches them: through the
// loader, from the build's module folder, on the first call that needs them.
// A folder without them, a module lacking its entry, and a file that is no
// library each give the interface's own failure, never a crash.
#include "core/module_loader.h"
#include "core/updater/release.h"
#include "core/updater/unpack.h"
#include "core/updater/zip_reader.h"
#include "ui/print/pdf_print.h"

#include "support/wait.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One A6 page with a black square in its top left quarter.
QByteArray squarePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A6));
        writer.setResolution(72);
        QPainter p(&writer);
        p.fillRect(QRect(10, 10, 100, 100), Qt::black);
    }
    return bytes;
}

bool writeZip(const QString& path, const QString& name, const QByteArray& data) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return false;
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) return false;
    f.write(data);
    f.close();
    zip.close();
    return zip.getZipError() == 0;
}

QString moduleFile(const char* name) { return module_loader::fileName(QLatin1String(name)); }

} // namespace

class TstLazyModules : public QObject {
    Q_OBJECT

    QStringList buildFolders;
    QTemporaryDir scratch;

    // The loader sees only `folder`; the engine loaded before is forgotten.
    void onlyIn(const QString& folder) {
        module_loader::setFolders({folder});
        pdf_print::setEngine_(nullptr);
    }

private slots:
    void initTestCase() {
        buildFolders = module_loader::folders();
        QVERIFY(scratch.isValid());
    }

    void cleanup() {
        module_loader::setFolders(buildFolders);
        pdf_print::setEngine_(nullptr);
    }

    void eachModuleLoadsFromTheBuild_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("print") << QString(pdf_print::kModule) << QByteArray(pdf_print::kEngineEntry);
        QTest::newRow("unpack") << QString(updater::kUnpackModule) << QByteArray(updater::kZipEntry);
    }
    void eachModuleLoadsFromTheBuild() {
        QFETCH(QString, module);
        QFETCH(QByteArray, entry);
        const module_loader::Entry found = module_loader::resolve(module, entry.constData());
        QVERIFY2(found.function, qPrintable(found.error));
        // Asked again, the same entry without a second look.
        QVERIFY(module_loader::resolve(module, entry.constData()).function == found.function);
    }

    // The service draws page pictures through the module it loads.
    void printModuleAnswers() {
        QString why;
        QVERIFY2(pdf_print::engine(&why), qPrintable(why));
        pdf_print::SystemService svc;
        const QList<QImage> pages = support::await(svc.rasterise(squarePdf(), {0, 5}, 72));
        QCOMPARE(pages.size(), 1);
        // A6 at 72 dpi, give or take the writer's rounding to whole points.
        QVERIFY(qAbs(pages[0].width() - 298) <= 1 && qAbs(pages[0].height() - 420) <= 1);
        QCOMPARE(QColor(pages[0].pixel(50, 50)), QColor(Qt::black));
        QCOMPARE(QColor(pages[0].pixel(200, 300)), QColor(Qt::white));
        // What is not a PDF is the module's answer too, not a crash.
        QVERIFY_THROWS_EXCEPTION(pdf_print::Error, support::await(svc.rasterise("not a pdf", {0}, 72)));
    }

    // The updater reads an archive through the module it loads.
    void unpackModuleAnswers() {
        const QString zip = scratch.filePath("release.zip");
        const QByteArray program("MZ the program");
        QVERIFY(writeZip(zip, "app/zelmora.exe", program));
        const auto digests = updater::archiveDigests(zip);
        const QString hex = QString::fromLatin1(QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex().toUpper());
        QCOMPARE(digests, (QList<QPair<QString, QString>>{{"app/zelmora.exe", hex}}));
        const QString work = scratch.filePath("work");
        QVERIFY(QDir().mkpath(work));
        const auto written = updater::unpackSafely(zip, work);
        QCOMPARE(written.size(), 1);
        QFile out(written[0].first);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), program);
    }

    // What the folder holds under each module's file name.
    void withoutAUsableModuleEachInterfaceFails_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no module") << "none";
        QTest::newRow("a module lacking the entry") << "swapped";
        QTest::newRow("a file that is no library") << "junk";
    }
    void withoutAUsableModuleEachInterfaceFails() {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString printFile = moduleFile(pdf_print::kModule);
        const QString unpackFile = moduleFile(updater::kUnpackModule);
        if (kind == "swapped") {
            // Each file holds the other module: loadable, without the entry asked for.
            QVERIFY(QFile::copy(QDir(buildFolders[0]).filePath(unpackFile), folder.filePath(printFile)));
            QVERIFY(QFile::copy(QDir(buildFolders[0]).filePath(printFile), folder.filePath(unpackFile)));
        } else if (kind == "junk") {
            for (const QString& f : {printFile, unpackFile}) {
                QFile junk(folder.filePath(f));
                QVERIFY(junk.open(QIODevice::WriteOnly));
                junk.write("not a library");
            }
        }
        onlyIn(folder.path());

        const module_loader::Entry print = module_loader::resolve(pdf_print::kModule, pdf_print::kEngineEntry);
        QVERIFY(!print.function);
        QVERIFY(!print.error.isEmpty());
        QString why;
        QVERIFY(!pdf_print::engine(&why));
        QVERIFY(!why.isEmpty());

        // Printing says it is unavailable; a direct print reaches no printer.
        pdf_print::SystemService::Hooks hooks;
        hooks.printers = [] { return QList<pdf_print::Printer>{{"Xprinter_58", "XP-58"}}; };
        pdf_print::SystemService svc(hooks);
        auto build = [](pdf::PageFormat) -> QCoro::Task<QByteArray> { co_return squarePdf(); };
        QVERIFY(!support::await(svc.printDirect(build, "Xprinter_58", "XP-58", "Chek", pdf::PageFormat::a4())));
        for (int step = 0; step < 2; ++step) {
            try {
                if (step == 0) support::await(svc.printDialog(build, "Chek", pdf::PageFormat::a4()));
                else support::await(svc.rasterise(squarePdf(), {0}, 72));
                QFAIL("printing went on without its module");
            } catch (const pdf_print::Error& e) {
                QCOMPARE(QString::fromStdString(e.what()), pdf_print::unavailableText());
            }
        }
        pdf_print::SystemService plain;
        QCOMPARE(support::await(plain.info()).direct, false);

        // The update fails as a failed update does.
        const QString zip = scratch.filePath("release-" + kind + ".zip");
        QVERIFY(writeZip(zip, "zelmora.exe", "MZ"));
        QVERIFY_THROWS_EXCEPTION(updater::UpdateError, updater::archiveDigests(zip));
        QVERIFY_THROWS_EXCEPTION(updater::UpdateError, updater::unpackSafely(zip, folder.path()));

        // Once the modules are back, the next call finds them.
        module_loader::setFolders(buildFolders);
        QVERIFY(pdf_print::engine());
        QCOMPARE(updater::archiveDigests(zip).size(), 1);
    }
};

QTEST_MAIN(TstLazyModules)
#include "tst_lazy_modules.moc"
