// The EAN-13 view: bars drawn from the code's modules that an independent
// decoder (zbarimg) reads back, and codes that cannot be drawn shown as text.
#include "screens/inventory/inv_common.h"

#include "support/fixtures.h"
#include "support/pdf_read.h"

#include <QLabel>
#include <QPainter>
#include <QtTest>

namespace {

// The view drawn on a white page with room around it, as a print preview would.
QImage onWhite(QWidget& w, int quiet = 24) {
    w.adjustSize();
    QImage img(w.size() + QSize(2 * quiet, 2 * quiet), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    w.render(&p, QPoint(quiet, quiet), QRegion(), QWidget::DrawChildren);
    return img;
}

} // namespace

class TstEan13View : public QObject {
    Q_OBJECT

private slots:
    void init() { support::resetAll(); }

    void barsReadBack_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qreal>("barHeight");
        QTest::newRow("Uzbek prefix") << "4780012345677" << 60.0;
        QTest::newRow("short bars") << "4600051000057" << 36.0;
        QTest::newRow("in-store code") << "2000000123455" << 80.0;
    }
    void barsReadBack() {
        QFETCH(QString, code);
        QFETCH(qreal, barHeight);
        Ean13View v(code, barHeight);
        QVERIFY(v.modules());
        QCOMPARE(v.modules()->size(), 95);
        QVERIFY(v.barsBox());
        QCOMPARE(v.barsBox()->size(), QSize(190 + 2 * 12, qCeil(barHeight) + 2 * 6));
        QCOMPARE(v.codeLabel()->text(), code);
        QCOMPARE(support::scanSymbols(onWhite(v)), QStringList{"EAN-13:" + code});

        // Each module is 2 px: the first bar of the start guard, then its gap.
        const QImage box = v.barsBox()->grab().toImage();
        const int y = 6 + int(barHeight / 2);
        QCOMPARE(QColor(box.pixel(12, y)), QColor(Qt::black));
        QCOMPARE(QColor(box.pixel(13, y)), QColor(Qt::black));
        QCOMPARE(QColor(box.pixel(14, y)), QColor(Qt::white));
        QCOMPARE(QColor(box.pixel(11, y)), QColor(Qt::white));   // the left margin
        QCOMPARE(QColor(box.pixel(12, 5)), QColor(Qt::white));   // the top margin
    }

    void textOnlyWithoutThirteenDigits_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << "";
        QTest::newRow("twelve digits") << "478001234567";
        QTest::newRow("fourteen digits") << "47800123456770";
        QTest::newRow("letters") << "47800123456A7";
        QTest::newRow("blank inside") << "478001 345677";
        QTest::newRow("markup") << "<b>4780012345677</b>";
    }
    void textOnlyWithoutThirteenDigits() {
        QFETCH(QString, code);
        Ean13View v(code, 60);
        QVERIFY(!v.modules());
        QVERIFY(!v.barsBox());
        QCOMPARE(v.codeLabel()->text(), code);
        QCOMPARE(v.codeLabel()->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TstEan13View)
#include "tst_ean13_view.moc"
