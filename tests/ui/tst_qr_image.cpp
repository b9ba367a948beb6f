// The QR view: its size with and without a symbol, the cells and quiet zone
// it paints, and the picture read back by zbarimg.
#include "ui/qr_image.h"

#include "support/fixtures.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The red ground is a colour the view never paints, so a pixel it leaves out stays red and fails
// the black-or-white sweep in cells(). The picture takes the view's own size, so the view needs a
// symbol.
QImage drawn(QrImage& view) {
    QImage img(view.size(), QImage::Format_RGB32);
    img.fill(Qt::red);
    view.render(&img);
    return img;
}

} // namespace

class TstQrImage : public QObject {
    Q_OBJECT

private slots:
    void sizes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("a text") << "Chek #1042" << 200 << QSize(200, 200);
        // Blanks alone count as no text: no matrix and a size of 0 x 0, whatever size was asked
        // for.
        QTest::newRow("blank text: nothing") << "   " << 200 << QSize(0, 0);
        QTest::newRow("too long: nothing") << QString(272, QLatin1Char('a')) << 210 << QSize(0, 0);
    }
    void sizes() {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(QSize, expected);
        QrImage view(text, size);
        QCOMPARE(view.sizeHint(), expected);
        QCOMPARE(view.size(), expected);
        QCOMPARE(bool(view.matrix()), !expected.isEmpty());
    }

    // Version 1 at 200 px: 25 cells of 8 px, the finder 16 px from the edge.
    void cells() {
        QrImage view(QStringLiteral("Chek #1042"), 200);
        // 21 cells and a quiet zone of 2 on each side make 25, and 200 / 25 = 8 px a cell; every
        // coordinate below rests on this.
        QCOMPARE(int(view.matrix()->size()), 21);
        const QImage img = drawn(view);
        QCOMPARE(QColor(img.pixel(0, 0)), QColor(Qt::white));
        QCOMPARE(QColor(img.pixel(15, 15)), QColor(Qt::white));
        QCOMPARE(QColor(img.pixel(16, 16)), QColor(Qt::black));
        // The finder's outer ring is 7 cells: dark to x = 16 + 56 - 1, then the light separator.
        QCOMPARE(QColor(img.pixel(71, 16)), QColor(Qt::black));
        QCOMPARE(QColor(img.pixel(73, 20)), QColor(Qt::white));
        // The ring's inside light, the centre dark.
        QCOMPARE(QColor(img.pixel(28, 28)), QColor(Qt::white));
        // Pixel 44 lies (44 - 16) / 8 = 3.5 cells into the finder, the middle of its 7; pixel 28
        // above lies 1.5 cells in, inside the light ring.
        QCOMPARE(QColor(img.pixel(44, 44)), QColor(Qt::black));
        // The quiet zone on the right and at the bottom.
        for (int i = 185; i < 200; ++i) {
            QCOMPARE(QColor(img.pixel(i, 100)), QColor(Qt::white));
            QCOMPARE(QColor(img.pixel(100, i)), QColor(Qt::white));
        }
        // Without anti-aliasing: black and white only.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) {
                // Steps of 3 px put at least two samples across each 8 px cell, so no cell is
                // missed.
                const QRgb p = img.pixel(x, y);
                QVERIFY(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255));
            }
    }

    void repaintsOnlyForANewMatrix() {
        QrImage view(QStringLiteral("Salom"), 120);
        // Holding the first matrix keeps its address taken, so the pointer comparison below cannot
        // match a new matrix by chance.
        const auto first = view.matrix();
        view.setText(QStringLiteral("Salom"));
        QCOMPARE(view.matrix().get(), first.get());
        view.setText(QStringLiteral("Xayr"));
        QVERIFY(view.matrix().get() != first.get());
        const QrPainter_ a(first), b(first), c(view.matrix());
        QVERIFY(!b.shouldRepaint(a));
        QVERIFY(c.shouldRepaint(a));
        view.setText(QString());
        QCOMPARE(view.size(), QSize(0, 0));
    }

    void readBack_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::newRow("latin") << "https://zelmora.uz/r/1042" << 200;
        QTest::newRow("cyrillic") << QStringLiteral("Чек №1042 — Барака дўкони") << 210;
        // 15 characters times 15 is 225; the last blank is trimmed, so 224 bytes are expected
        // back.
        QTest::newRow("long") << QString(QStringLiteral("Baraka do'koni ")).repeated(15) << 300;
    }
    void readBack() {
        QFETCH(QString, text);
        QFETCH(int, size);
        QrImage view(text, size);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("view.png"));
        // The default scaling takes the nearest pixel, so the doubled cells keep hard edges.
        QVERIFY(drawn(view).scaled(size * 2, size * 2).save(file));
        QProcess p;
        p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
        p.waitForFinished(30000);
        QByteArray out = p.readAllStandardOutput();
        // One closing newline is the tool's, not the symbol's. If zbarimg cannot start, the output
        // is empty and the comparison fails.
        if (out.endsWith('\n')) out.chop(1);
        QCOMPARE(out, text.trimmed().toUtf8());
    }
};

QTEST_MAIN(TstQrImage)
#include "tst_qr_image.moc"
