// The type scale as it is really drawn: the fonts that fields end up with under
// the application's style sheet, the coverage of every translated text by the
// face of each text style, tabular figures in the money styles, and emoji.

#include "core/i18n.h"
#include "ui/common_views.h"
#include "ui/ds_labels.h"
#include "ui/fonts.h"
#include "ui/inputs/fields.h"
#include "ui/theme.h"

#include "support/fixtures.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QtTest>

#include <functional>

namespace {

// Every text of a translation table.
QStringList tableTexts(const QString& resource) {
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isString()) out << it.value().toString();
    return out;
}

// The characters of the texts that the style's own face does not draw.
QString uncovered(const QStringList& texts, const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    QString missing;
    for (const QString& text : texts) {
        for (char32_t c : text.toUcs4()) {
            if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control) continue;
            if (raw.supportsCharacter(c)) continue;
            const QString ch = QString::fromUcs4(&c, 1);
            if (!missing.contains(ch)) missing += ch;
        }
    }
    return missing;
}

} // namespace

class TstTypeScale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fonts::loadBundled(); }
    void init() { support::resetAll(); }
    void cleanup() { qApp->setStyleSheet({}); }

    // The style sheet of the application must not beat a field's own font.
    void fieldFontsUnderTheStyleSheet_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("px");
        QTest::addColumn<QString>("family");
        QTest::newRow("amount") << 0 << 16 << fonts::kText;
        QTest::newRow("big amount field") << 1 << 26 << fonts::kDisplayTabular;
        QTest::newRow("phone") << 2 << 16 << fonts::kText;
        QTest::newRow("prefixed phone") << 3 << 16 << fonts::kMono;
        QTest::newRow("search") << 4 << 16 << fonts::kText;
        QTest::newRow("date") << 5 << 16 << fonts::kText;
        QTest::newRow("big amount input") << 6 << 32 << fonts::kDisplayTabular;
    }
    void fieldFontsUnderTheStyleSheet() {
        QFETCH(int, kind);
        QFETCH(int, px);
        QFETCH(QString, family);
        for (bool dark : {false, true}) {
            theme::applyTheme(dark ? theme::buildDarkTheme() : theme::buildTheme());
            QWidget page;
            QLineEdit* edit = nullptr;
            switch (kind) {
            case 0: edit = (new AmountField({.label = QString("Summa")}, &page))->edit(); break;
            case 1: edit = (new AmountField({.big = true}, &page))->edit(); break;
            case 2: edit = (new PhoneField({}, &page))->edit(); break;
            case 3: edit = (new PhoneField({.prefixed = true}, &page))->edit(); break;
            case 4: edit = (new SearchField({}, &page))->edit(); break;
            case 5: edit = (new DateField({.label = "Sana"}, &page))->edit(); break;
            case 6: edit = (new BigAmountInput({.caption = "Summa", .fontSize = 32}, &page))->edit(); break;
            }
            page.show();
            edit->ensurePolished();
            const QFontInfo fi = edit->fontInfo();
            QCOMPARE(fi.pixelSize(), px);
            QCOMPARE(fi.family(), family);
        }
    }

    void styleSheetSetsNoFont() {
        for (const DsTheme& th : {theme::buildTheme(), theme::buildDarkTheme()}) {
            QVERIFY(!th.styleSheet.contains("font"));
            theme::applyTheme(th);
            // The stock widgets get the type scale as class fonts instead.
            QPushButton b("Saqlash");
            b.ensurePolished();
            QCOMPARE(b.fontInfo().pixelSize(), 17);
            QCOMPARE(b.fontInfo().family(), fonts::kText);
        }
    }

    // Every text of the three tables, character by character, in the face of
    // each style (section captions are shown in capitals).
    void translatedTextsAreCovered_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("uz") << "uz";
        QTest::newRow("uz_cyrl") << "uz_cyrl";
        QTest::newRow("ru") << "ru";
    }
    void translatedTextsAreCovered() {
        QFETCH(QString, table);
        QStringList texts = tableTexts(table == "ru" ? ":/i18n/ru.json" : ":/i18n/uz.json");
        QVERIFY(texts.size() > 20);
        if (table == "uz_cyrl")
            for (QString& t : texts) t = i18n::toCyrillic(t);
        // What the Uzbek Cyrillic table must be able to show, whatever its keys hold now.
        if (table == "uz_cyrl") texts << QString::fromUtf8("Маҳсулотлар Қарз Ғалла Ҳисоб қўшиш ғишт ҳа Ўзбек") << i18n::toCyrillic("oʻgʻil");
        QStringList upper;
        for (const QString& t : texts) upper << t.toUpper();
        const struct {
            const char* name;
            QFont font;
            const QStringList* texts;
        } styles[] = {
            {"text 400", DsType::text(15).font, &texts},
            {"text 500", DsType::text(15, {.weight = 500}).font, &texts},
            {"text 600", DsType::text(15, {.weight = 600}).font, &texts},
            {"text 700", DsType::text(15, {.weight = 700}).font, &texts},
            {"text 800", DsType::text(15, {.weight = 800}).font, &texts},
            {"title", DsType::title(Qt::black).font, &texts},
            {"big", DsType::big(32).font, &texts},
            {"mono", DsType::mono(Qt::black, 12).font, &upper},
            {"mono 400", DsType::mono(Qt::black, 16, 0, 400).font, &texts},
        };
        QStringList faults;
        for (const auto& s : styles) {
            const QString miss = uncovered(*s.texts, s.font);
            if (!miss.isEmpty()) faults << QString("%1 lacks %2").arg(s.name, miss);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    // Money figures: all ten digits share one advance, and the grouping space stays visible.
    void moneyFiguresAreTabular_data() {
        QTest::addColumn<int>("style");
        QTest::newRow("big 32") << 0;
        QTest::newRow("big 44") << 1;
        QTest::newRow("stat value") << 2;
        QTest::newRow("mono") << 3;
    }
    void moneyFiguresAreTabular() {
        QFETCH(int, style);
        DsTextStyle s;
        switch (style) {
        case 0: s = DsType::big(32); break;
        case 1: s = DsType::big(44); break;
        case 2: s = DsType::text(22, {.spacing = -0.44, .weight = 700}).withTabularFigures(); break;
        case 3: s = DsType::mono(Qt::black, 16); break;
        }
        const QFontMetricsF fm(s.font);
        const qreal zero = fm.horizontalAdvance(QChar('0'));
        for (char d = '1'; d <= '9'; ++d)
            QVERIFY2(qAbs(fm.horizontalAdvance(QChar(d)) - zero) < 0.01, qPrintable(QString("digit %1").arg(d)));
        // "1 250 000" is as wide as seven digits plus two spaces that can be seen.
        const qreal gap = fm.horizontalAdvance("1 250 000") - fm.horizontalAdvance("1250000");
        QVERIFY2(gap >= 0.2 * s.size, qPrintable(QString::number(gap)));
        QVERIFY(qAbs(fm.horizontalAdvance("1111") - fm.horizontalAdvance("0000")) < 0.05);
    }

    void bigNumberDrawsTabularDigits() {
        DsBigNumber ones("1 111 111", "so'm", 32), zeros("0 000 000", "so'm", 32);
        QCOMPARE(ones.sizeHint().width(), zeros.sizeHint().width());
    }

    // Names made of emoji: the text faces fall back on the colour emoji font.
    void emojiComeFromTheEmojiFace() {
        const QFont f = DsType::text(15).font;
        QVERIFY(f.families().contains(fonts::emojiFamily()));
        if (!QFontDatabase::families().contains(fonts::emojiFamily()))
            QSKIP("the emoji font is not installed (scripts/deps.sh installs it)");
        QFont emoji(fonts::emojiFamily());
        emoji.setPixelSize(15);
        QVERIFY(QRawFont::fromFont(emoji).supportsCharacter(char32_t(0x1F6D2)));
        QVERIFY(QFontMetrics(f).inFontUcs4(0x1F6D2));
    }
};

QTEST_MAIN(TstTypeScale)
#include "tst_type_scale.moc"
