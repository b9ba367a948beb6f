// Runs the gallery program and checks that it wrote every picture it lists
// and that each one has drawn content.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QtTest>

class TstGallery : public QObject {
    Q_OBJECT

    QString program_;

    QString run(const QStringList& args, int timeoutMs) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program_, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning().noquote() << p.readAllStandardError();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private slots:
    void initTestCase() {
        program_ = qEnvironmentVariable("ZELMORA_GALLERY");
        if (program_.isEmpty()) QSKIP("ZELMORA_GALLERY is not set (run through ctest)");
        QVERIFY2(QFileInfo(program_).isExecutable(), qPrintable(program_));
    }

    void everyPictureIsWrittenWithContent() {
        const QString listed = run({"--list"}, 20000);
        QVERIFY(!listed.isEmpty());
        QMap<QString, int> expected;  // file name -> width
        for (const QString& line : listed.split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(' ');
            QCOMPARE(parts.size(), 2);
            expected.insert(parts[0], parts[1].toInt());
        }
        // Every scene in two themes, three languages and two widths.
        QVERIFY(expected.size() >= 12 * 8);
        QCOMPARE(expected.size() % 12, 0);

        // The scenes in parts side by side, one per core: a single process would
        // take one core of a small machine for minutes.
        QTemporaryDir out;
        const int parts = qBound(1, QThread::idealThreadCount(), 4);
        QList<QProcess*> running;
        for (int k = 0; k < parts; ++k) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            p->setProcessEnvironment(env);
            // Into files: a pipe nobody reads while another part is waited for could fill and stall its writer.
            p->setStandardOutputFile(QDir(out.path()).filePath(QStringLiteral("out%1.txt").arg(k)));
            p->setStandardErrorFile(QDir(out.path()).filePath(QStringLiteral("err%1.txt").arg(k)));
            p->start(program_, {"--out", QDir(out.path()).filePath(QString::number(k)), "--part",
                                QStringLiteral("%1/%2").arg(k).arg(parts)});
            running << p;
        }
        auto textOf = [&](const QString& name) {
            QFile f(QDir(out.path()).filePath(name));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QMap<QString, QString> written;  // file name -> its path
        QString firstRunDir;
        for (int k = 0; k < parts; ++k) {
            QProcess* p = running[k];
            const bool finished = p->waitForFinished(290000);
            if (!finished) {
                p->kill();
                p->waitForFinished();
            }
            QVERIFY2(finished && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     qPrintable(textOf(QStringLiteral("err%1.txt").arg(k))));
            const QString runDir = textOf(QStringLiteral("out%1.txt").arg(k)).trimmed().split('\n').last();
            if (k == 0) firstRunDir = runDir;
            QVERIFY2(runDir.startsWith(out.path()), qPrintable(runDir));
            const QDir dir(runDir);
            QVERIFY(dir.exists());
            for (const QString& f : dir.entryList({"*.png"}, QDir::Files)) {
                QVERIFY2(!written.contains(f), qPrintable(f));  // no scene in two parts
                written.insert(f, dir.filePath(f));
            }
        }
        qDeleteAll(running);
        QCOMPARE(written.keys(), expected.keys());

        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QImage img(written.value(it.key()));
            QVERIFY2(!img.isNull(), qPrintable(it.key()));
            QCOMPARE(img.width(), it.value());
            QVERIFY(img.height() >= 100);
            // Drawn content: many colours, and a good share of pixels off the background.
            const QRgb bg = img.pixel(img.width() - 1, img.height() - 1);
            QSet<QRgb> colours;
            int off = 0, samples = 0;
            for (int y = 0; y < img.height(); y += 3) {
                for (int x = 0; x < img.width(); x += 3) {
                    const QRgb c = img.pixel(x, y);
                    colours.insert(c);
                    off += c != bg;
                    ++samples;
                }
            }
            QVERIFY2(colours.size() >= 8, qPrintable(it.key()));
            QVERIFY2(off * 200 >= samples, qPrintable(it.key()));  // at least half a percent
        }
        // A second run gets a folder of its own.
        const QString second = run({"--out", QDir(out.path()).filePath("0"), "--only", "ds-buttons"}, 30000).trimmed().split('\n').last();
        QVERIFY(second != firstRunDir);
        QCOMPARE(int(QDir(second).entryList({"*.png"}, QDir::Files).size()), 12);
    }
};

QTEST_GUILESS_MAIN(TstGallery)
#include "tst_gallery.moc"
