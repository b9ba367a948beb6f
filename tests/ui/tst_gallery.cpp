// Runs the gallery program and checks that it wrote every picture it lists
// and that each one has drawn content.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QRegularExpression>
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

    // "file width" lines of a --list run, or empty when it failed.
    QMap<QString, int> listed(const QStringList& extra) {
        const QString text = run(QStringList{"--list"} + extra, 20000);
        QMap<QString, int> files;
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(' ');
            if (parts.size() != 2) return {};
            files.insert(parts[0], parts[1].toInt());
        }
        return files;
    }
    static QString partArg(int k, int n) { return QStringLiteral("%1/%2").arg(k).arg(n); }

    void everyPictureIsWrittenWithContent() {
        // CI runs the parts as tests of their own (ZELMORA_GALLERY_PART=K/N), so no one test
        // renders every scene; run by hand, all parts go side by side, one per core.
        int first = 0, parts = qBound(1, QThread::idealThreadCount(), 4), last = parts;
        const QString only = qEnvironmentVariable("ZELMORA_GALLERY_PART");
        if (!only.isEmpty()) {
            const QStringList kn = only.split('/');
            QCOMPARE(kn.size(), 2);
            first = kn[0].toInt();
            parts = kn[1].toInt();
            last = first + 1;
            QVERIFY(0 <= first && first < parts);
        }

        const QMap<QString, int> all = listed({});
        if (first == 0) {
            // Every scene in two themes and three languages at each of its widths
            // (the desk and the phone, or the one width a scene was made for).
            QVERIFY(all.size() >= 12 * 8);
            const QRegularExpression shape(QStringLiteral("^(.+)-(dark|light)-(uz|uz_cyrl|ru)-([a-z0-9]+)\\.png$"));
            QMap<QString, int> perSceneWidth;
            for (auto it = all.cbegin(); it != all.cend(); ++it) {
                const QRegularExpressionMatch m = shape.match(it.key());
                QVERIFY2(m.hasMatch(), qPrintable(it.key()));
                ++perSceneWidth[m.captured(1) + QLatin1Char('|') + m.captured(4)];
            }
            for (auto it = perSceneWidth.cbegin(); it != perSceneWidth.cend(); ++it)
                QVERIFY2(it.value() == 6, qPrintable(it.key()));
            // The parts share the scenes out: each picture in exactly one.
            QMap<QString, int> shared;
            for (int k = 0; k < parts; ++k) {
                const QMap<QString, int> part = listed({"--part", partArg(k, parts)});
                QVERIFY(!part.isEmpty());
                for (auto it = part.cbegin(); it != part.cend(); ++it) {
                    QVERIFY2(!shared.contains(it.key()), qPrintable(it.key()));
                    shared.insert(it.key(), it.value());
                }
            }
            QCOMPARE(shared, all);
        }
        QMap<QString, int> expected;  // file name -> width
        for (int k = first; k < last; ++k) expected.insert(listed({"--part", partArg(k, parts)}));
        QVERIFY(!expected.isEmpty());

        QTemporaryDir out;
        QList<QProcess*> running;
        for (int k = first; k < last; ++k) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            p->setProcessEnvironment(env);
            // Into files: a pipe nobody reads while another part is waited for could fill and stall its writer.
            p->setStandardOutputFile(QDir(out.path()).filePath(QStringLiteral("out%1.txt").arg(k)));
            p->setStandardErrorFile(QDir(out.path()).filePath(QStringLiteral("err%1.txt").arg(k)));
            p->start(program_, {"--out", QDir(out.path()).filePath(QString::number(k)), "--part", partArg(k, parts)});
            running << p;
        }
        auto textOf = [&](const QString& name) {
            QFile f(QDir(out.path()).filePath(name));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QMap<QString, QString> written;  // file name -> its path
        QString firstRunDir;
        for (int k = first; k < last; ++k) {
            QProcess* p = running[k - first];
            const bool finished = p->waitForFinished(290000);
            if (!finished) {
                p->kill();
                p->waitForFinished();
            }
            QVERIFY2(finished && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     qPrintable(textOf(QStringLiteral("err%1.txt").arg(k))));
            const QString runDir = textOf(QStringLiteral("out%1.txt").arg(k)).trimmed().split('\n').last();
            if (k == first) firstRunDir = runDir;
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
        if (first != 0) return;
        // A second run gets a folder of its own.
        const QString second = run({"--out", QDir(out.path()).filePath("0"), "--only", "ds-buttons"}, 30000).trimmed().split('\n').last();
        QVERIFY(second != firstRunDir);
        QCOMPARE(int(QDir(second).entryList({"*.png"}, QDir::Files).size()), 12);
    }
};

QTEST_GUILESS_MAIN(TstGallery)
#include "tst_gallery.moc"
