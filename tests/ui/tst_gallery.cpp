// Runs the gallery program and checks that it drew every picture it lists with
// content, and wrote each scene's first picture as a readable file.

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
            p->start(program_, {"--out", QDir(out.path()).filePath(QString::number(k)), "--part", partArg(k, parts), "--check"});
            running << p;
        }
        auto textOf = [&](const QString& name) {
            QFile f(QDir(out.path()).filePath(name));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // Every picture is measured by the program ("picture FILE W H COLOURS OFF SAMPLES"); each scene's first
        // picture is also written, and read back here, so the files are checked as well as the drawing.
        struct Measured {
            int width = 0, height = 0, colours = 0, off = 0, samples = 0;
        };
        QMap<QString, Measured> measured;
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
            const QStringList lines = textOf(QStringLiteral("out%1.txt").arg(k)).trimmed().split('\n');
            for (const QString& line : lines) {
                if (!line.startsWith(QLatin1String("picture "))) continue;
                const QStringList f = line.split(' ');
                QCOMPARE(f.size(), 7);
                QVERIFY2(!measured.contains(f[1]), qPrintable(f[1]));  // no picture in two parts
                measured.insert(f[1], {f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt()});
            }
            const QString runDir = lines.last();
            if (k == first) firstRunDir = runDir;
            QVERIFY2(runDir.startsWith(out.path()), qPrintable(runDir));
            const QDir dir(runDir);
            QVERIFY(dir.exists());
            for (const QString& f : dir.entryList({"*.png"}, QDir::Files)) {
                QVERIFY2(!written.contains(f), qPrintable(f));
                written.insert(f, dir.filePath(f));
            }
        }
        qDeleteAll(running);
        QCOMPARE(measured.keys(), expected.keys());

        auto drawn = [](const Measured& m) {
            // Drawn content: many colours, and at least half a percent of pixels off the background.
            return m.colours >= 8 && m.off * 200 >= m.samples;
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const Measured m = measured.value(it.key());
            QCOMPARE(m.width, it.value());
            QVERIFY2(m.height >= 100, qPrintable(it.key()));
            QVERIFY2(drawn(m), qPrintable(it.key()));
        }

        // One file for each scene of the part, its first picture, read back as it was measured.
        const QRegularExpression shape(QStringLiteral("^(.+)-(dark|light)-(uz|uz_cyrl|ru)-([a-z0-9]+)\\.png$"));
        QSet<QString> scenes, writtenScenes;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) scenes.insert(shape.match(it.key()).captured(1));
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
            const QString scene = shape.match(it.key()).captured(1);
            QVERIFY2(!writtenScenes.contains(scene), qPrintable(it.key()));
            writtenScenes.insert(scene);
            const QImage img = QImage(it.value()).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(!img.isNull(), qPrintable(it.key()));
            const Measured m = measured.value(it.key());
            QCOMPARE(img.size(), QSize(m.width, m.height));
            const QRgb bg = img.pixel(img.width() - 1, img.height() - 1);
            Measured read{img.width(), img.height()};
            QSet<QRgb> colours;
            for (int y = 0; y < img.height(); y += 3) {
                for (int x = 0; x < img.width(); x += 3) {
                    const QRgb c = img.pixel(x, y);
                    if (colours.size() < 64) colours.insert(c);
                    read.off += c != bg;
                    ++read.samples;
                }
            }
            read.colours = int(colours.size());
            QCOMPARE(read.off, m.off);
            QCOMPARE(read.samples, m.samples);
            QCOMPARE(read.colours, m.colours);
        }
        QCOMPARE(writtenScenes, scenes);
        if (first != 0) return;
        // A second run gets a folder of its own.
        const QString second = run({"--out", QDir(out.path()).filePath("0"), "--only", "ds-buttons"}, 30000).trimmed().split('\n').last();
        QVERIFY(second != firstRunDir);
        QCOMPARE(int(QDir(second).entryList({"*.png"}, QDir::Files).size()), 12);
    }

    // The pictures are a function of the program: two runs of the same scenes give the same bytes. The
    // scenes are ones that once differed: a marquee moving on the wall clock, and a tab whose load raced
    // the picture (its skeleton or its answer, by luck).
    void twoRunsDrawTheSamePictures_data() {
        QTest::addColumn<QString>("only");
        QTest::newRow("marquee") << QStringLiteral("announce-bars");
        QTest::newRow("load") << QStringLiteral("kassa-history");
    }
    void twoRunsDrawTheSamePictures() {
        const QString part = qEnvironmentVariable("ZELMORA_GALLERY_PART");
        if (!part.isEmpty() && !part.startsWith(QLatin1String("0/"))) QSKIP("the first part runs it");
        QFETCH(QString, only);
        QTemporaryDir out;
        QStringList dirs;
        for (int i = 0; i < 2; ++i) {
            const QString text = run({"--out", QDir(out.path()).filePath(QString::number(i)), "--only", only}, 60000);
            QVERIFY2(!text.isEmpty(), qPrintable(only));
            dirs << text.trimmed().split('\n').last();
        }
        const QStringList files = QDir(dirs[0]).entryList({"*.png"}, QDir::Files);
        QCOMPARE(files.size(), 12);
        QCOMPARE(QDir(dirs[1]).entryList({"*.png"}, QDir::Files), files);
        auto bytes = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        for (const QString& f : files) {
            const QByteArray a = bytes(QDir(dirs[0]).filePath(f));
            QVERIFY2(!a.isEmpty(), qPrintable(f));
            QVERIFY2(a == bytes(QDir(dirs[1]).filePath(f)), qPrintable(f));
        }
    }
};

QTEST_GUILESS_MAIN(TstGallery)
#include "tst_gallery.moc"
