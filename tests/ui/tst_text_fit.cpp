// Fitting short texts into their room: a smaller step, then two lines, an
// ellipsis only when neither holds the text; and the controls that use it.

#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/fonts.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include "support/fixtures.h"

#include <QFontMetricsF>
#include <QtTest>

namespace {
qreal advance(const QString& text, int size, int weight) {
    return QFontMetricsF(DsType::font(size, weight)).horizontalAdvance(text);
}
} // namespace

class TstTextFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fonts::loadBundled(); }
    void init() { support::resetAll(); }

    // Room is given relative to the text's own width, so that the cases hold for any font.
    void fit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("room");  // "own", "small", "half", "word"
        QTest::addColumn<int>("size");      // the font size chosen
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits at its size") << "Chekni ulashish" << "own" << 15 << 1 << false;
        QTest::newRow("fits a step smaller") << "Chekni ulashish" << "small" << 13 << 1 << false;
        QTest::newRow("two lines") << "Chekni ulashish" << "half" << 13 << 2 << false;
        QTest::newRow("three words, two lines") << "Qarz yozish · 12.03gacha" << "half" << 13 << 2 << false;
        QTest::newRow("one long word is cut") << "Sozlamalar" << "half" << 13 << 1 << true;
        QTest::newRow("no room for any word") << "Chekni ulashish" << "word" << 13 << 2 << true;
    }
    void fit() {
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(int, size);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        qreal w = advance(text, 15, 700) + 1;
        if (room == "small") w = advance(text, 13, 700) + 1;
        if (room == "half") w = std::max(advance(text, 13, 700) * 0.6, advance("ulashish", 13, 700) + 1);
        if (room == "half" && !text.contains(' ')) w = advance(text, 13, 700) * 0.6;
        if (room == "word") w = advance("Chek", 13, 700);
        const text_fit::Fit f = text_fit::fit(text, w, 15, 700);
        QCOMPARE(f.font.pixelSize() > 0 ? f.font.pixelSize() : qRound(f.font.pointSizeF()), size);
        QCOMPARE(f.lines.size(), lines);
        QCOMPARE(f.cut, cut);
        if (!cut) QCOMPARE(f.shown(), text);
        const QFontMetricsF fm(f.font);
        for (const QString& l : f.lines) QVERIFY2(fm.horizontalAdvance(l) <= w + 0.5, qPrintable(l));
    }

    // A text in its own font (a page title: display family, tight spacing)
    // steps down the scale in that font, then is cut at the smallest step.
    void fitInOwnFont_data() {
        QTest::addColumn<int>("roomAt");  // the room is the text's width at this size (0: a third of it at 15)
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits at its own size") << 22 << 22 << false;
        QTest::newRow("a step smaller") << 18 << 18 << false;
        QTest::newRow("the smallest step") << 15 << 15 << false;
        QTest::newRow("too long even then") << 0 << 15 << true;
    }
    void fitInOwnFont() {
        QFETCH(int, roomAt);
        QFETCH(int, size);
        QFETCH(bool, cut);
        const QString text = QStringLiteral("Sozlamalar · Do'kon ma'lumotlari");
        const QFont own = DsType::title(Qt::black).font;
        auto at = [&](int px) {
            QFont g = own;
            g.setPixelSize(px);
            g.setLetterSpacing(QFont::AbsoluteSpacing, own.letterSpacing() * px / own.pixelSize());
            return QFontMetricsF(g).horizontalAdvance(text);
        };
        QCOMPARE(own.pixelSize(), 22);
        const qreal w = roomAt > 0 ? at(roomAt) + 0.5 : at(15) / 3;
        const text_fit::Fit f = text_fit::fit(text, w, own, 15);
        QCOMPARE(f.font.pixelSize(), size);
        QCOMPARE(f.font.family(), own.family());
        QCOMPARE(f.cut, cut);
        QCOMPARE(f.lines.size(), 1);
        if (!cut) QCOMPARE(f.shown(), text);
        QVERIFY(QFontMetricsF(f.font).horizontalAdvance(f.lines.first()) <= w + 0.5);
    }

    // A page's header title at a phone's width: the shop settings' title was cut.
    void headerTitleTakesASmallerStep() {
        DsHeader header({.title = QStringLiteral("Sozlamalar · Do'kon ma'lumotlari"), .back = true});
        header.resize(390, 80);
        header.show();
        QCoreApplication::processEvents();
        QLabel* title = header.titleLabel();
        QCOMPARE(title->text(), QStringLiteral("Sozlamalar · Do'kon ma'lumotlari"));
        QVERIFY(title->font().pixelSize() < 22);
        header.resize(900, 80);
        QCoreApplication::processEvents();
        QCOMPARE(title->font().pixelSize(), 22);  // with room again, its own size
    }

    // Controls give a text too long for its size the next step or two lines before an ellipsis.
    void controlsKeepTheirTextWhole_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("button, a step smaller") << "button" << "To‘lov olish" << 150;
        QTest::newRow("button, two lines") << "button" << "Qarz yozish · 12.03gacha" << 150;
        QTest::newRow("segmented tab, two lines") << "tabs" << "Jurnal (5)|Eslatma sozlamalari" << 250;
        QTest::newRow("segmented tab, smaller") << "tabs" << "Jurnal (5)|Sozlamalar" << 250;
        QTest::newRow("text on two lines") << "text" << "Chekni ulashish" << 90;
    }
    void controlsKeepTheirTextWhole() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(int, width);
        QWidget host;
        theme::setTokens(&host, AppTokens::lightSet());
        QStringList shown, whole;
        if (control == "button") {
            auto* b = new DsButton(text, [] {}, DsButtonKind::primary, &host);
            b->setButtonHeight(56);
            b->resize(width, b->sizeHint().height());
            shown << b->shownLabel();
            whole << text;
        } else if (control == "tabs") {
            DsSegTabs::Items items;
            for (const QString& l : text.split('|')) items << qMakePair(l, l);
            auto* tabs = new DsSegTabs(items.first().first, items, {}, std::nullopt, &host);
            tabs->resize(width, tabs->sizeHint().height());
            for (int i = 0; i < items.size(); ++i) {
                shown << tabs->labelLines(i).join(' ');
                whole << items[i].second;
            }
        } else {
            auto* l = new DsElidedText(text, DsTextStyle{DsType::font(13, 600)}, &host);
            l->setMaxLines(2);
            l->resize(width, l->heightForWidth(width));
            QVERIFY(!l->isCut());
            QCOMPARE(l->heightForWidth(width), 2 * QFontMetrics(DsType::font(13, 600)).height());
            shown << l->shownText().replace('\n', ' ');
            whole << text;
        }
        QCOMPARE(shown, whole);
    }

    // The lines kept for a width follow every change of what they are made of.
    void elidedLinesFollowEachChange() {
        QWidget host;
        const QFont f = DsType::font(13, 600);
        const QString shortText = QStringLiteral("Non");
        const QString longText = QStringLiteral("Kungaboqar yog'i oliy nav 1 litr");
        const int width = int(QFontMetricsF(f).horizontalAdvance(longText) * 0.7);
        auto* l = new DsElidedText(shortText, DsTextStyle{f}, &host);
        l->setMaxLines(2);
        l->resize(width, 100);
        const int one = l->heightForWidth(width);
        QCOMPARE(l->shownText(), shortText);
        l->setText(longText);
        QCOMPARE(l->heightForWidth(width), 2 * one);
        QVERIFY(l->shownText().contains('\n'));
        l->setMaxLines(1);
        QVERIFY(!l->shownText().contains('\n'));
        QVERIFY(l->isCut());
        l->setMaxLines(2);
        l->setStyle(DsTextStyle{DsType::font(8, 600)});
        QCOMPARE(l->shownText(), longText);
        l->setStyle(DsTextStyle{f});
        l->setSmallestSize(8);
        QCOMPARE(l->shownText(), longText);
        QVERIFY(l->shownFont().pixelSize() < f.pixelSize());
        l->setText(shortText);
        QCOMPARE(l->shownText(), shortText);
    }

    // A text that some allowed size draws whole is never drawn cut: with letter spacing (the
    // phone numbers' mono style) the advance said "fits" where the drawing cut the last digits.
    void smallerSizeDrawsWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("phone, mono, spaced") << QStringLiteral("+998 97 700 20 30");
        QTest::newRow("name, mono, spaced") << QStringLiteral("Bekzod Toshmatov");
    }
    void smallerSizeDrawsWhole() {
        QFETCH(QString, text);
        QWidget host;
        const DsTextStyle style = DsType::mono(Qt::black, 13, 0.02, 500);
        auto* l = new DsElidedText(text, style, &host);
        l->setSmallestSize(10);
        const int natural = QFontMetrics(style.font).horizontalAdvance(text);
        int checked = 0;
        for (int w = natural * 3 / 4; w <= natural + 2; ++w) {
            bool someSizeWhole = false;
            for (int px = 10; px <= 13 && !someSizeWhole; ++px) {
                QFont f = style.font;
                f.setPixelSize(px);
                someSizeWhole = QFontMetrics(f).elidedText(text, Qt::ElideRight, w) == text;
            }
            if (!someSizeWhole) continue;
            l->resize(w, 20);
            QVERIFY2(!l->isCut(), qPrintable(QStringLiteral("cut at %1 px: %2").arg(w).arg(l->shownText())));
            ++checked;
        }
        QVERIFY(checked > 0);
    }

    // The figure and its unit shrink by one factor, never below the floor, and only when too wide.
    void shrinkToWidth_data() {
        QTest::addColumn<qreal>("natural");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<int>("figurePx");
        QTest::addColumn<int>("unitPx");
        QTest::newRow("fits") << 200.0 << 200.0 << 1.0 << 40 << 16;
        QTest::newRow("half") << 400.0 << 200.0 << 0.5 << 20 << 8;
        QTest::newRow("floor") << 2000.0 << 200.0 << 0.35 << 14 << 5;
        QTest::newRow("no width yet") << 0.0 << 0.0 << 1.0 << 40 << 16;
    }
    void shrinkToWidth() {
        QFETCH(qreal, natural);
        QFETCH(qreal, width);
        QFETCH(qreal, factor);
        QFont figure, unit;
        figure.setPixelSize(40);
        unit.setPixelSize(16);
        QCOMPARE(text_fit::shrinkToWidth(figure, unit, natural, width), factor);
        QTEST(figure.pixelSize(), "figurePx");
        QTEST(unit.pixelSize(), "unitPx");
    }
};

QTEST_MAIN(TstTextFit)
#include "tst_text_fit.moc"
