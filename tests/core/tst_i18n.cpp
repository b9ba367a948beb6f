/*
 * Checks the translation layer end to end: Latin to Cyrillic conversion, key lookups, slot
 * filling, Russian plural forms, money formatting, and the text tables themselves. Two kinds of
 * test work together here: data-driven ones that pin exact outputs, and audits that walk the JSON
 * tables or scan the source tree and collect offenders into a list, which must be empty at the
 * end. The language and its memo are state shared by the whole process, so a test sets the
 * language before it asks for a text. The audits also check that they found a plausible amount to
 * look at, since an empty scan would otherwise pass.
 */
#include "core/i18n.h"
#include "core/storage.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/expense_cats.h"
#include "core/shop_types.h"
#include "core/units.h"
#include <QtTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// What readers met in generated Cyrillic: letters of a digraph converted one
// by one, borrowed words spelt letter by letter, format names in Cyrillic.
const QStringList& cyrillicMisspellings() {
    // Entries are matched as case-sensitive substrings, so a fragment is listed in each letter
    // case that matters. The two "ҚР" entries carry a space or a hyphen, so the same two letters
    // inside a longer word do not count.
    static const QStringList wrong = {
        // letters of a digraph converted one by one
        "ЙА", "ЙО", "ЙУ", "ЙЕ", "СҲ", "Йа", "Йо", "Йу",
        // borrowed words spelt letter by letter
        "оставшик", "ОСТАВШИК", "анзаксия", "аратсетамол", "ксия", "КСИЯ", "Семент", "семент",
        // format and standard names
        "ПНГ", "ЖПГ", "ЕАН", "ЭАН", "ПЛУ", "ИМЕИ", "СМС", "ПДФ", "Эксел", "ҚР ", "ҚР-",
        // Telegram with an apostrophe before its ending
        "Telegram'", "Telegram’",
    };
    return wrong;
}
const QStringList& russianMisspellings() {
    static const QStringList wrong = {"штрихкод", "Штрихкод", "Telegram'", "Telegram’", "Чек #", "чек #"};
    return wrong;
}
// Gives one entry for each wrong spelling the text contains, so a text with two of them is
// reported twice. A text with none gives an empty list, and appending that to the caller's list
// adds nothing.
QStringList misspelt(const QString& where, const QString& text, const QStringList& wrong) {
    QStringList bad;
    for (const QString& w : wrong)
        if (text.contains(w)) bad << where + ": " + text + "  [" + w + "]";
    return bad;
}

// The Uzbek/Russian pairs written in the code (i18n::tx, i18n::txn, a screen's
// own wrapper of them, rows of texts in a table): two literals side by side,
// the first without Cyrillic, the second with it, read as the compiler does.
struct InlinePair {
    // `where` is the file name and a line number joined by a colon, used only to point at the pair
    // in a failure message. `uz` and `ru` hold the texts with their escapes already resolved.
    QString where, uz, ru;
};
QString unescapeLiteral(const QString& body) {
    QString out;
    for (int i = 0; i < body.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is copied as it is;
        // without the bound the next read would run past the end.
        if (body[i] != '\\' || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const QChar c = body[++i];
        if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if ((c == 'u' || c == 'U') && i + (c == 'u' ? 4 : 8) < body.size()) {
            const int len = c == 'u' ? 4 : 8;
            bool ok = false;
            // `i` is on the letter u here, so the digits start one further on. The condition above
            // has already made sure that the last of the 4 or 8 digits lies inside the body.
            const uint code = body.mid(i + 1, len).toUInt(&ok, 16);
            if (ok) {
                const char32_t cp = code;
                // Going through UCS-4 lets an eight-digit escape above U+FFFF become the two
                // UTF-16 units it needs; a single QChar could not hold it.
                out += QString::fromUcs4(&cp, 1);
                i += len;
            }
        } else out += c;
    }
    return out;
}
// Reads each .cpp and .h file under src as plain text, finds two string literals with a comma
// between them, and keeps the pair when the scripts fit: Latin first, Cyrillic second. It knows
// nothing of the function called, so rows of a table are found as well as calls.
QList<InlinePair> inlinePairsInSource() {
    // One literal, bare or inside QStringLiteral( or QString::fromUtf8(, with an optional u8 or u
    // prefix. The only capturing group is the body between the quotes, so joining two of these in
    // `call` gives captures 1 and 2. A backslash is consumed together with the character after it,
    // so \" does not end the literal.
    static const QString lit = QStringLiteral("(?:QStringLiteral\\(\\s*|QString::fromUtf8\\(\\s*)?(?:u8|u)?\"((?:[^\"\\\\\\n]|\\\\.)*)\"\\s*\\)?");
    static const QRegularExpression call(lit + QStringLiteral("\\s*,\\s*") + lit);
    // The block U+0400 to U+04FF holds the Russian letters and also the Uzbek ones, ў, қ, ғ and ҳ.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QList<InlinePair> pairs;
    QDirIterator it(QDir(support::sourceDir()).filePath("src"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        // A literal continued on the next line ("..." "...") is one text, as the compiler reads it.
        static const QRegularExpression continued(QStringLiteral("(?<!\\\\)\"[ \\t]*\\n\\s*\""));
        // Removes the closing quote, the line break and the opening quote, which leaves one
        // literal for the pattern to match. The lookbehind in `continued` spares an escaped quote,
        // which does not end a literal.
        const QString src = QString::fromUtf8(f.readAll()).replace(continued, QString());
        for (auto m = call.globalMatch(src); m.hasNext();) {
            const auto hit = m.next();
            const QString uz = unescapeLiteral(hit.captured(1)), ru = unescapeLiteral(hit.captured(2));
            // Most neighbouring literals in code are not translations. Requiring no Cyrillic on
            // the left and some on the right drops pairs such as two file names or two Latin keys.
            if (uz.contains(cyrillic) || !ru.contains(cyrillic)) continue;
            const int line = src.left(hit.capturedStart()).count('\n') + 1;
            pairs.push_back({QFileInfo(f.fileName()).fileName() + ":" + QString::number(line), uz, ru});
        }
    }
    return pairs;
}

} // namespace

// QtTest runs each private slot as a test. A slot named with the suffix _data fills the table for
// the slot of the same name, which then runs once for each row and reads its columns with QFETCH,
// so the column names and types in the two must agree.
class TstI18n : public QObject {
    Q_OBJECT

    std::unique_ptr<support::TempHome> home_;

private slots:
    // QtTest calls this before every test and before every data row. Some tests leave the language
    // at "ru" or "uz_cyrl" while others expect "uz" at their start, so they depend on this fresh
    // home and on the cleanup below.
    void init() { home_ = std::make_unique<support::TempHome>(); }
    // Destroys the old home before the next init builds another. Assignment alone would construct
    // the new one first, and the two would exist at the same time.
    void cleanup() { home_.reset(); }

    // ---- Latin to Cyrillic -----------------------------------------------------

    void toCyrillic_data() {
        // The rows pin rules that compete for the same letters, so a change in the order in which
        // the converter applies them shows up here as a wrong neighbour. The groups go from single
        // letters to digraphs, initial e, protected words and borrowed words.
        QTest::addColumn<QString>("latin");
        QTest::addColumn<QString>("cyrillic");
        // apostrophe letters, in all five apostrophe forms
        QTest::newRow("o' straight") << "o'zbekcha" << "ўзбекча";
        QTest::newRow("G' capital") << "G'alaba" << "Ғалаба";
        QTest::newRow("o right quote") << "O’zbekiston" << "Ўзбекистон";
        QTest::newRow("g turned comma") << "tog\u02BB" << "тоғ";
        QTest::newRow("o left quote") << "bo\u2018lim" << "бўлим";
        QTest::newRow("o grave") << "so`m" << "сўм";
        // digraphs
        QTest::newRow("sh") << "shahar" << "шаҳар";
        // The whole word must come out in capitals: SH gives the one letter Ш, not a Ш followed by
        // a lower-case remainder. The title-case form in the next row gives the same capital.
        QTest::newRow("SH caps") << "SHAHAR" << "ШАҲАР";
        QTest::newRow("Sh") << "Shirin" << "Ширин";
        QTest::newRow("ch") << "choy" << "чой";
        QTest::newRow("CH caps") << "CHEK" << "ЧЕК";
        QTest::newRow("yo") << "yoz" << "ёз";
        QTest::newRow("Yo") << "Yoqimli" << "Ёқимли";
        QTest::newRow("yu") << "yurak" << "юрак";
        QTest::newRow("Yu") << "Yusuf" << "Юсуф";
        QTest::newRow("ya") << "yaxshi" << "яхши";
        QTest::newRow("Ya") << "Yangi" << "Янги";
        // "ts" endings come before "yu"
        QTest::newRow("tsiya after yu") << "revolyutsiya" << "революция";
        QTest::newRow("Tsiya") << "Tsiyaning" << "Циянинг";
        QTest::newRow("tsion") << "funktsional" << "функционал";
        // Guards the other side of the rule: without a t before it, siya keeps its с. Compare
        // "aksiya" below, where the same ending does become ция.
        QTest::newRow("siya is not tsiya") << "stansiya" << "стансия";
        // initial e and ye
        QTest::newRow("initial e") << "eshik" << "эшик";
        QTest::newRow("inner e") << "telefon" << "телефон";
        QTest::newRow("ye") << "yer" << "ер";
        QTest::newRow("Ye") << "Yevro" << "Евро";
        // Inside a word ye also gives one letter: ki + ye + yman becomes ки + е + йман, while the
        // y that follows becomes й by itself.
        QTest::newRow("ye mid word") << "kiyeyman" << "киейман";
        QTest::newRow("E after space") << "Yangi Eshik" << "Янги Эшик";
        QTest::newRow("e after bracket") << "(eski)" << "(эски)";
        QTest::newRow("e after guillemet") << "«eski»" << "«эски»";
        QTest::newRow("e after double quote") << "\"eski\"" << "\"эски\"";
        // The opening apostrophe is not a letter, so the e after it still counts as initial and
        // gives э. Neither apostrophe stands between two letters, so neither turns into a hard
        // sign.
        QTest::newRow("e after apostrophe") << "'eski'" << "'эски'";
        QTest::newRow("e after tab and newline") << "a\teshik\nelak" << "а\tэшик\nэлак";
        // The е that comes from ye must not be taken for an initial e afterwards, or yelka would
        // become элка. The second word shows that a true initial e in the same text still gives э.
        QTest::newRow("ye at start stays") << "yelka eshik" << "елка эшик";
        // hard sign
        QTest::newRow("hard sign") << "ma'lumot" << "маълумот";
        QTest::newRow("hard sign right quote") << "san’at" << "санъат";
        // Only the first apostrophe becomes ъ. The b has served as the letter after it and does
        // not serve again as the letter before the second one.
        QTest::newRow("hard sign no overlap") << "a'b'c" << "аъб'c";
        QTest::newRow("apostrophe at word end stays") << "ma' lumot" << "ма' лумот";
        // letters without a Cyrillic form
        QTest::newRow("c and w stay") << "wc" << "wc";
        QTest::newRow("h and q and x") << "hoxqa" << "ҳохқа";
        // slots are kept as written
        QTest::newRow("slot") << "{n} ta" << "{n} та";
        QTest::newRow("slot with letters") << "{shop_name} do'koni" << "{shop_name} дўкони";
        QTest::newRow("two slots") << "{a}dan {b_2}gacha" << "{a}дан {b_2}гача";
        // A slot name cannot begin with a digit, so these braces are ordinary text and the x
        // between them is converted. The expected string holds the Cyrillic х, which looks the
        // same as the Latin one.
        QTest::newRow("not a slot") << "{1x} shu" << "{1х} шу";
        // protected words, also inside longer words
        QTest::newRow("PDF") << "Chek PDF" << "Чек PDF";
        QTest::newRow("Telegram") << "Telegram orqali" << "Telegram орқали";
        QTest::newRow("Zelmora and Click") << "Zelmora, Click va Payme" << "Zelmora, Click ва Payme";
        QTest::newRow("Coca-Cola") << "Coca-Cola 1.5 l" << "Coca-Cola 1.5 л";
        QTest::newRow("inside a word") << "SMSlar" << "SMSлар";
        // PIN, SMS and the like are protected by their neighbours: AI between other capitals is
        // part of a word and is converted. A space, as in "SMS KODI", or a lower-case ending, as
        // in "PINni", leaves the acronym in Latin.
        QTest::newRow("acronym inside an upper-case word converts") << "MAIL" << "МАИЛ";
        QTest::newRow("acronym beside an upper-case word stays") << "SMS KODI" << "SMS КОДИ";
        QTest::newRow("acronym with a lower-case ending stays") << "PINni" << "PINни";
        QTest::newRow("case matters") << "pdf" << "пдф";
        QTest::newRow("iPhone and IMEI") << "iPhone IMEI" << "iPhone IMEI";
        QTest::newRow("word and slot") << "{n} ta PIN" << "{n} та PIN";
        // month names
        QTest::newRow("sentabr") << "sentabr" << "сентябр";
        // Letter by letter this would give Октабр; the month name takes я, as in Russian.
        QTest::newRow("Oktabr") << "Oktabr" << "Октябр";
        QTest::newRow("Sentabr") << "15-Sentabr" << "15-Сентябр";
        // upper case converts as lower case does
        QTest::newRow("YA caps") << "YANGI" << "ЯНГИ";
        // O' has to be recognised before YO. Taken the other way round, YO would be consumed as Ё
        // and leave a stray apostrophe, where the right reading is Й, Ў, Қ.
        QTest::newRow("YO caps") << "YO'Q" << "ЙЎҚ";
        QTest::newRow("YO caps word") << "YORLIQ" << "ЁРЛИҚ";
        QTest::newRow("YU caps") << "YUK" << "ЮК";
        QTest::newRow("YE caps") << "YER" << "ЕР";
        QTest::newRow("E caps initial") << "ESKI YER" << "ЭСКИ ЕР";
        QTest::newRow("SH caps mid") << "BOSHQA" << "БОШҚА";
        QTest::newRow("CH caps mid") << "ICHIMLIK" << "ИЧИМЛИК";
        QTest::newRow("TSIYA caps") << "POZITSIYA" << "ПОЗИЦИЯ";
        // The double Y tests the reading order: the first Y stands alone as Й and the second joins
        // the O to give Ё.
        QTest::newRow("caps after title") << "Yangi TAYYOR" << "Янги ТАЙЁР";
        // words borrowed through Russian keep their Russian letters
        QTest::newRow("postavshik") << "Postavshiklar" << "Поставщиклар";
        QTest::newRow("postavshik lower") << "postavshik nomi" << "поставщик номи";
        // Here ks before iya gives кц, although the Latin spelling has no t. Conversion by sound
        // alone would give the ксия that cyrillicMisspellings() lists.
        QTest::newRow("tranzaksiya") << "Tranzaksiyalar" << "Транзакциялар";
        QTest::newRow("aksiya") << "aksiyalar" << "акциялар";
        QTest::newRow("paratsetamol") << "Paratsetamol 500 mg" << "Парацетамол 500 мг";
        QTest::newRow("borrowed in caps") << "POSTAVSHIK" << "ПОСТАВЩИК";
        QTest::newRow("sement") << "Sement M400" << "Цемент М400";
        // Shows that ts is not ц everywhere. In ketsa the t and the s stay two letters, while
        // paratsetamol above takes ц.
        QTest::newRow("ts of a verb stays") << "ketsa" << "кетса";
        // names of formats and standards stay Latin
        QTest::newRow("PNG or JPG") << "PNG yoki JPG" << "PNG ёки JPG";
        QTest::newRow("EAN-13") << "EAN-13 kodi" << "EAN-13 коди";
        QTest::newRow("JPEG") << "JPEG fayl" << "JPEG файл";
        // other text untouched
        QTest::newRow("digits and symbols") << "12 500 - 3%" << "12 500 - 3%";
        QTest::newRow("already Cyrillic") << "Привет" << "Привет";
        QTest::newRow("empty") << "" << "";
    }
    void toCyrillic() {
        QFETCH(QString, latin);
        QFETCH(QString, cyrillic);
        QCOMPARE(i18n::toCyrillic(latin), cyrillic);
    }

    // ---- lookups and slots ----------------------------------------------------

    void translate_data() {
        // The same three languages are asked for a built-in key, an asset key and a key that does
        // not exist. An unknown key comes back as its own name.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("uz built-in") << "uz" << "yes" << "Ha";
        QTest::newRow("ru built-in") << "ru" << "yes" << "Да";
        QTest::newRow("uz_cyrl built-in") << "uz_cyrl" << "emptyList" << "Ҳозирча бўш";
        QTest::newRow("uz asset") << "uz" << "currency" << "so'm";
        QTest::newRow("ru asset") << "ru" << "currency" << "сум";
        QTest::newRow("uz_cyrl asset") << "uz_cyrl" << "currency" << "сўм";
        QTest::newRow("missing uz") << "uz" << "noSuchKey" << "noSuchKey";
        QTest::newRow("missing ru") << "ru" << "noSuchKey" << "noSuchKey";
        // In uz_cyrl even the key that comes back has passed through the converter: ch gives ч and
        // y gives й. Comparing a result with its key therefore detects a missing text only in uz
        // and ru.
        QTest::newRow("missing uz_cyrl converted") << "uz_cyrl" << "noSuchKey" << "ноСучКей";
    }
    void translate() {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // Neither lookup takes a language argument; both read the one set here, so this call has
        // to come first.
        I18n::setLang(lang);
        QCOMPARE(I18n::translate(key), text);
        QCOMPARE(i18n::t(key), text);
        // the memo gives the same text the second time
        QCOMPARE(i18n::t(key), text);
    }

    void slotsAreFilled() {
        QCOMPARE(i18n::t(QStringLiteral("min_amount"), {{"min", "15 000 so'm"}}),
                 QStringLiteral("Summa juda kichik — kamida 15 000 so'm"));
        // The text is not a key of a table, so it comes back as itself and its slots are filled,
        // both occurrences of {name} included.
        QCOMPARE(i18n::t(QStringLiteral("{name} va {name}"), {{"name", "Ali"}}), QStringLiteral("Ali va Ali"));
        // a null value empties the slot, an unknown slot stays
        QCOMPARE(i18n::t(QStringLiteral("[{name}] {other}"), {{"name", QString()}}), QStringLiteral("[] {other}"));
        I18n::setLang(QStringLiteral("uz_cyrl"));
        QCOMPARE(i18n::t(QStringLiteral("min_amount"), {{"min", "15 000"}}),
                 QStringLiteral("Сумма жуда кичик — камида 15 000"));
        // a slot value is not converted
        QCOMPARE(i18n::tx(QStringLiteral("{name} keldi"), QStringLiteral("{name} пришёл"), {{"name", "Shavkat"}}),
                 QStringLiteral("Shavkat келди"));
    }

    // Slots are filled in the caller's order, not sorted by name: a value that
    // holds the text of a slot filled later is filled too.
    void slotsFollowTheCallersOrder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<i18n::Params>("params");
        QTest::addColumn<QString>("filled");
        // Filling {z} first gives "{a} {a}", and filling {a} then gives "1 1". Parameters sorted
        // by name would fill {a} first and end with "{a} 1", so Params must keep the order it was
        // given.
        QTest::newRow("later name first") << "{z} {a}" << i18n::Params{{"z", "{a}"}, {"a", "1"}} << "1 1";
        QTest::newRow("value names an earlier slot") << "{a} {z}" << i18n::Params{{"z", "{a}"}, {"a", "1"}} << "1 1";
        // {b} becomes {a}, giving "{a}/{a}", and then both become x. The last parameter, c, finds
        // no slot, so its value "{b}" never enters the text.
        QTest::newRow("value filled after its slot") << "{b}/{a}" << i18n::Params{{"b", "{a}"}, {"a", "x"}, {"c", "{b}"}} << "x/x";
        // Replacing {a} inside the outer braces creates a new slot: "{{a}} {a}" becomes "{n} n",
        // and the later parameter n turns that into "5 n".
        QTest::newRow("value completes a slot around it") << "{{a}} {a}" << i18n::Params{{"a", "n"}, {"n", "5"}} << "5 n";
        QTest::newRow("plain values, many slots") << "{a}{b} {a}, {c}" << i18n::Params{{"a", "1"}, {"b", ""}, {"c", "3"}} << "1 1, 3";
        QTest::newRow("unknown slot kept") << "{a} {x} {a}" << i18n::Params{{"a", "1"}} << "1 {x} 1";
    }
    void slotsFollowTheCallersOrder() {
        QFETCH(QString, text);
        QFETCH(i18n::Params, params);
        QFETCH(QString, filled);
        QCOMPARE(i18n::t(text, params), filled);
        // Both sides get the same text, so it does not matter which of them the language picks.
        // This shows that tx fills slots by the same order rule as t.
        QCOMPARE(i18n::tx(text, text, params), filled);
    }

    void inlinePairs_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        // Three languages but only two texts: uz_cyrl has no text of its own and is converted from
        // the Uzbek side, with the slot filled in.
        QTest::newRow("uz") << "uz" << "Savdo 3 ta";
        QTest::newRow("ru") << "ru" << "Продажа 3 шт";
        QTest::newRow("uz_cyrl") << "uz_cyrl" << "Савдо 3 та";
    }
    void inlinePairs() {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        I18n::setLang(lang);
        QCOMPARE(i18n::tx(QStringLiteral("Savdo {n} ta"), QStringLiteral("Продажа {n} шт"), {{"n", "3"}}), text);
    }

    // Inline texts may be made at run time: their memo answers as a fresh
    // conversion would, and many distinct texts do not grow it without end.
    void inlineMemoIsRightAndBounded() {
        // Starts from an empty memo, so the sizes checked below come from this test alone. Since
        // reset also puts the language back to "uz", the language is set after it.
        I18n::reset();
        I18n::setLang(QStringLiteral("uz_cyrl"));
        const QString kept = QStringLiteral("Qarz {n} so'm qoldi");
        const QString keptCyr = i18n::toCyrillic(kept);
        // If the converter returned this text unchanged, the comparisons below could not tell a
        // converted answer from the raw one.
        QVERIFY(keptCyr != kept);
        // 5000 different texts are well above the limit of 2048 checked after the loop, so the
        // memo cannot keep them all and still pass.
        for (int i = 0; i < 5000; ++i) {
            const QString uz = QStringLiteral("Chek %1: to'lov qabul qilindi").arg(i);
            const QString first = i18n::tx(uz, QStringLiteral("Чек"));
            QCOMPARE(first, i18n::toCyrillic(uz));
            // The second request may be answered from the memo and must equal the fresh
            // conversion. A memo that mixed up two of these nearly equal texts would fail here or
            // one line above.
            QCOMPARE(i18n::tx(uz, QStringLiteral("Чек")), first);
            // A text in steady use, with its slot filled after the conversion.
            if (i % 100 == 0) QCOMPARE(i18n::tx(kept, QStringLiteral("Долг"), {{"n", "5 000"}}), QStringLiteral("Қарз 5 000 сўм қолди"));
        }
        // A lower bound is needed as well: a memo that stored nothing would satisfy the upper one.
        QVERIFY2(I18n::inlineMemoSize() > 0, "inline texts are memoised");
        QVERIFY2(I18n::inlineMemoSize() <= 2048, qPrintable(QString::number(I18n::inlineMemoSize())));

        // One huge text is converted but not kept.
        const int before = I18n::inlineMemoSize();
        // Six characters repeated 20000 times make 120000 characters. The Russian side can stay
        // empty below because uz_cyrl takes its text from the Uzbek side.
        const QString huge = QStringLiteral("savdo ").repeated(20000);
        QCOMPARE(i18n::tx(huge, QString()), i18n::toCyrillic(huge));
        QCOMPARE(I18n::inlineMemoSize(), before);

        // The memo does not leak into the other languages, and reset empties it.
        I18n::setLang(QStringLiteral("uz"));
        // The Cyrillic form of this text was requested many times above, yet plain Uzbek must show
        // the Latin original.
        QCOMPARE(i18n::tx(kept, QStringLiteral("Долг"), {{"n", "1"}}), QStringLiteral("Qarz 1 so'm qoldi"));
        I18n::setLang(QStringLiteral("ru"));
        QCOMPARE(i18n::tx(kept, QStringLiteral("Долг {n}"), {{"n", "1"}}), QStringLiteral("Долг 1"));
        I18n::reset();
        QCOMPARE(I18n::inlineMemoSize(), 0);
    }

    void hasKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("known");
        QTest::newRow("built-in") << "today" << true;
        QTest::newRow("asset") << "min_amount" << true;
        QTest::newRow("unknown") << "noSuchKey" << false;
        QTest::newRow("empty") << "" << false;
    }
    void hasKey() {
        QFETCH(QString, key);
        QFETCH(bool, known);
        // Whether a key is known must not depend on the language, so each row is checked in all
        // three.
        for (const char* lang : {"uz", "ru", "uz_cyrl"}) {
            I18n::setLang(QString::fromLatin1(lang));
            QCOMPARE(I18n::hasKey(key), known);
        }
    }

    void languageIsStoredAndLoaded() {
        // With nothing stored yet, the language is Uzbek.
        QCOMPARE(I18n::lang(), QStringLiteral("uz"));
        I18n::setLang(QStringLiteral("ru"));
        QCOMPARE(Store::get(QStringLiteral("lang")).value_or(QString()), QStringLiteral("ru"));
        // "en" is not one of the supported codes. The call must change neither the language in use
        // nor the stored one, which the two checks after it confirm.
        I18n::setLang(QStringLiteral("en"));
        QCOMPARE(I18n::lang(), QStringLiteral("ru"));
        QCOMPARE(Store::get(QStringLiteral("lang")).value_or(QString()), QStringLiteral("ru"));

        // Resets the language in memory but leaves the stored value alone, so the "ru" that
        // appears after load can only have come from the store.
        I18n::reset();
        QCOMPARE(I18n::lang(), QStringLiteral("uz"));
        support::await(I18n::load());
        QCOMPARE(I18n::lang(), QStringLiteral("ru"));
        QCOMPARE(i18n::t(QStringLiteral("error")), QStringLiteral("Произошла ошибка"));
    }

    // A start reads the Russian table with the rest only when it starts in Russian; any
    // other start has Russian texts all the same, at once when asked for before the rest came.
    void russianTableFollowsTheStart_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("readAtLoad");
        QTest::newRow("nothing stored") << QString() << false;
        QTest::newRow("uz") << QStringLiteral("uz") << false;
        QTest::newRow("uz_cyrl") << QStringLiteral("uz_cyrl") << false;
        QTest::newRow("ru") << QStringLiteral("ru") << true;
    }
    void russianTableFollowsTheStart() {
        QFETCH(QString, stored);
        QFETCH(bool, readAtLoad);
        // Tables read by earlier tests would still be in memory and make tablesComplete() true for
        // every row, so this start has to begin without them.
        I18n::forgetTables();
        // For the first row nothing is written, which leaves the key absent, as on a first start.
        if (!stored.isEmpty()) Store::set(QStringLiteral("lang"), stored);
        support::await(I18n::load());
        QCOMPARE(I18n::tablesComplete(), readAtLoad);
        I18n::setLang(QStringLiteral("uz"));
        QCOMPARE(i18n::t(QStringLiteral("error")), QStringLiteral("Xatolik yuz berdi"));
        I18n::setLang(QStringLiteral("ru"));
        // Asking for a Russian text is enough to bring in the table that was left out at load, so
        // tablesComplete() holds on the next line even in the rows where it was false before.
        QCOMPARE(i18n::t(QStringLiteral("error")), QStringLiteral("Произошла ошибка"));
        QVERIFY(I18n::tablesComplete());
        // Read later on a worker: the same texts.
        I18n::forgetTables();
        // setLang also stores the language. Without this line the "ru" set above would still be
        // stored, the load would start in Russian and read everything, and the next check would
        // fail.
        I18n::setLang(QStringLiteral("uz"));
        support::await(I18n::load());
        QVERIFY(!I18n::tablesComplete());
        support::await(I18n::completeTables());
        QVERIFY(I18n::tablesComplete());
        I18n::setLang(QStringLiteral("ru"));
        QCOMPARE(i18n::t(QStringLiteral("error")), QStringLiteral("Произошла ошибка"));
        I18n::reset();
    }

    void invalidStoredLanguageIsIgnored() {
        // Written straight to the store because setLang does not accept unsupported codes, as
        // languageIsStoredAndLoaded shows for "en".
        Store::set(QStringLiteral("lang"), QStringLiteral("de"));
        support::await(I18n::load());
        QCOMPARE(I18n::lang(), QStringLiteral("uz"));
    }

    // Every key the code passes to i18n::t (or to I18n::translate) is in both asset tables.
    // Keys built from a prefix at run time: every one the tables must hold.
    void builtKeysAreInBothTables() {
        // These keys are put together at run time, so the source scan in
        // everyUsedKeyIsInBothTables cannot see them. The lists they are built from are walked
        // instead: a unit gives one key and a shop type gives two, exCat_ and exName_.
        QStringList keys;
        for (const QString& u : units::keys()) keys << "unit_" + u;
        for (const QString& t : shop_types::shopTypes()) keys << "exCat_" + t << "exName_" + t;
        for (const auto& c : expense_cats::expenseCats()) keys << c.labelKey;
        QStringList missing;
        for (const QString& k : keys) {
            for (const QString& lang : {QStringLiteral("uz"), QStringLiteral("ru")}) {
                I18n::setLang(lang);
                // A missing key comes back as itself, which is the sign used here. That works for
                // uz and ru only; in uz_cyrl the returned key would be converted and no longer
                // equal k.
                if (I18n::translate(k) == k) missing << lang + ":" + k;
            }
        }
        // Placed before the check because QVERIFY2 returns from the test when it fails, and the
        // language would then stay at "ru".
        I18n::setLang("uz");
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }

    // The tables hold every text of the bundled files as it is written there.
    void tablesHoldEveryTextAsWritten_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("uz") << QStringLiteral("uz");
        QTest::newRow("ru") << QStringLiteral("ru");
    }
    void tablesHoldEveryTextAsWritten() {
        QFETCH(QString, lang);
        QFile f(QDir(support::sourceDir()).filePath("assets/i18n/" + lang + ".json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject file = QJsonDocument::fromJson(f.readAll()).object();
        // A file that does not parse gives an empty object, and the loop below would then pass
        // without comparing anything.
        QVERIFY(file.size() > 100);
        I18n::setLang(lang);
        // Puts the language back on every way out, including the early return of a failed
        // QVERIFY2.
        const auto restore = qScopeGuard([] { I18n::setLang(QStringLiteral("uz")); });
        QStringList wrong;
        // translateForms is used because it gives a counted text with all its forms and
        // separators, as the file has it, whereas t shows a single form and would differ.
        for (auto it = file.begin(); it != file.end(); ++it)
            if (I18n::translateForms(it.key()) != it.value().toString()) wrong << it.key();
        // Names at most ten keys, so a table that is wrong throughout still gives a readable
        // message.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(", ")));
    }

    void everyUsedKeyIsInBothTables() {
        const QString root = support::sourceDir();
        // Gives an empty object both when the file cannot be opened and when it does not parse, so
        // the one check below covers the two cases.
        auto readTable = [&](const QString& name) {
            QFile f(QDir(root).filePath("assets/i18n/" + name));
            if (!f.open(QIODevice::ReadOnly)) return QJsonObject();
            QJsonParseError err;
            const auto doc = QJsonDocument::fromJson(f.readAll(), &err);
            return doc.object();
        };
        const QJsonObject uz = readTable("uz.json");
        const QJsonObject ru = readTable("ru.json");
        QVERIFY2(!uz.isEmpty() && !ru.isEmpty(), "the asset tables are missing or damaged");

        // Capture 1 is a key inside QStringLiteral or QLatin1String, capture 2 a bare literal. The
        // bracket right after i18n::t keeps tx, tn and txn out. The closing bracket or comma
        // required after the literal leaves out keys joined with +, such as a prefix and a
        // variable.
        static const QRegularExpression call(QStringLiteral(
            "(?:\\bi18n::t|I18n::translate)\\(\\s*(?:(?:QStringLiteral|QLatin1String)\\(\\s*\"([^\"\\\\]*)\"\\s*\\)|u?\"([^\"\\\\]*)\")\\s*[),]"));
        // Only whole literal keys count; a key built from a prefix is checked where it is built.
        QSet<QString> keys;
        QDirIterator it(QDir(root).filePath("src"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString src = QString::fromUtf8(f.readAll());
            for (auto m = call.globalMatch(src); m.hasNext();) {
                const auto hit = m.next();
                // Only one of the two alternatives takes part in a match, and the capture of the
                // other one is empty.
                keys.insert(hit.captured(1).isEmpty() ? hit.captured(2) : hit.captured(1));
            }
        }
        // Two keys known to be in use show that the pattern still matches the way calls are
        // written; otherwise an empty set would report nothing missing.
        QVERIFY2(keys.contains("netError") && keys.contains("currency"), "the source scan found nothing");

        QStringList missing;
        for (const QString& k : std::as_const(keys)) {
            if (!uz.contains(k)) missing << "uz:" + k;
            if (!ru.contains(k)) missing << "ru:" + k;
        }
        // Compares the tables with each other, used or not: a key that only one of them holds is
        // reported under the language that lacks it.
        for (auto k = uz.begin(); k != uz.end(); ++k)
            if (!ru.contains(k.key())) missing << "ru:" + k.key();
        for (auto k = ru.begin(); k != ru.end(); ++k)
            if (!uz.contains(k.key())) missing << "uz:" + k.key();
        // The iteration order of a QSet can differ from run to run, so sorting keeps the message
        // the same.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("missing translations: " + missing.join(", ")));

        // The compiled-in tables are the ones checked in.
        for (const QString& k : {QStringLiteral("netError"), QStringLiteral("thousand")})
            QCOMPARE(I18n::translate(k), uz.value(k).toString());
    }

    // A key written twice hides its first text without a word (the later wins):
    // two screens that took one key for two texts would both show the second.
    void eachKeyOnce() {
        for (const QString& name : {QStringLiteral("uz.json"), QStringLiteral("ru.json")}) {
            QFile f(QDir(support::sourceDir()).filePath("assets/i18n/" + name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QMap<QString, int> seen;
            QStringList twice;
            const std::string text = f.readAll().toStdString();
            // The parsed object keeps one value for a repeated key, so duplicates cannot be found
            // in it afterwards. The callback sees each key while the text is being read. Depth 1
            // means the keys of the outermost object, so an equal name in a nested object would
            // not count.
            const nlohmann::json table = nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                if (event == nlohmann::json::parse_event_t::key && depth == 1) {
                    const QString key = QString::fromStdString(parsed.get<std::string>());
                    // The counter is compared before it grows: 0 at the first sight of a key, 1 at
                    // the second, which reports it, and 2 or more later, so a key written three
                    // times is still listed once.
                    if (seen[key]++ == 1) twice << key;
                }
                // Returning false would make the parser discard the element, and the size check
                // below needs the full table.
                return true;
            });
            QVERIFY(table.size() > 100);
            QVERIFY2(twice.isEmpty(), qPrintable(name + ": " + twice.join(", ")));
        }
    }

    // The converter over every Uzbek text of the table: none of the misspellings
    // readers met, no upper-case digraph split in two, no format name in Cyrillic.
    void everyUzbekTextConvertsCleanly() {
        QFile f(QDir(support::sourceDir()).filePath("assets/i18n/uz.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject uz = QJsonDocument::fromJson(f.readAll()).object();
        QVERIFY(uz.size() > 100);
        QStringList bad;
        // Calls the converter directly, so the language in use does not matter. A counted text
        // would be checked with everything it holds, since the raw value from the file is used.
        for (auto it = uz.begin(); it != uz.end(); ++it)
            bad << misspelt(it.key(), i18n::toCyrillic(it.value().toString()), cyrillicMisspellings());
        QVERIFY2(bad.isEmpty(), qPrintable("\n" + bad.join("\n")));
    }

    // The same for the pairs written in the code, which no table holds: their
    // Uzbek side converted, their Russian side spelt as the Russian table is.
    void everyInlinePairConvertsCleanly() {
        const QList<InlinePair> pairs = inlinePairsInSource();
        // the scan must find the pairs (a changed call shape would leave it empty)
        QVERIFY2(pairs.size() > 300, qPrintable(QString::number(pairs.size())));
        // Looks for an exact match of both sides in one pair. The two calls below stand for two
        // different shapes in the code, so losing either shape fails even if the total stays above
        // 300.
        auto found = [&](const char* uz, const char* ru) {
            return std::any_of(pairs.begin(), pairs.end(), [&](const InlinePair& p) {
                return p.uz == QString::fromUtf8(uz) && p.ru == QString::fromUtf8(ru);
            });
        };
        QVERIFY(found("Tushunarli", "Понятно"));                      // i18n::tx
        QVERIFY(found("Profil va sozlamalar", "Профиль и настройки"));  // a row of a page table
        QStringList bad;
        for (const InlinePair& p : pairs) {
            // The two sides are treated differently: the Uzbek one is converted first and checked
            // for conversion faults, the Russian one is checked as it is written.
            bad << misspelt(p.where, i18n::toCyrillic(p.uz), cyrillicMisspellings());
            bad << misspelt(p.where, p.ru, russianMisspellings());
            // the Russian side is Russian: a Latin Uzbek word there is a slip of the pair
            if (p.ru.contains(QRegularExpression(QStringLiteral("\\b(?:va|yoki|uchun|bilan|so['‘’`]m)\\b"))))
                bad << p.where + ": " + p.ru + "  [Uzbek in the Russian side]";
        }
        QVERIFY2(bad.isEmpty(), qPrintable("\n" + bad.join("\n")));
    }

    // The scan reads literals as the compiler does.
    void inlineLiteralsAreRead_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Chek" << "Chek";
        QTest::newRow("quote") << "\\\"Zelmora\\\"" << "\"Zelmora\"";
        QTest::newRow("newline") << "bir\\nikki" << "bir\nikki";
        QTest::newRow("u escape") << "bo\\u2018lim" << "bo\u2018lim";
    }
    void inlineLiteralsAreRead() {
        QFETCH(QString, body);
        QFETCH(QString, text);
        QCOMPARE(unescapeLiteral(body), text);
    }

    // One spelling of a word across the Russian table: a reader meets "штрих-код"
    // on one screen and "штрихкод" on the next otherwise.
    void everyRussianTextSpellsOneWay() {
        QFile f(QDir(support::sourceDir()).filePath("assets/i18n/ru.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject ru = QJsonDocument::fromJson(f.readAll()).object();
        QVERIFY(ru.size() > 100);
        QStringList bad;
        // Takes the raw values from the file, so all forms of a counted text are checked, not only
        // the one shown without a count.
        for (auto it = ru.begin(); it != ru.end(); ++it)
            bad << misspelt(it.key(), it.value().toString(), russianMisspellings());
        QVERIFY2(bad.isEmpty(), qPrintable("\n" + bad.join("\n")));
    }

    // ---- counted texts --------------------------------------------------------

    void ruPluralForm_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("form");  // 0 one, 1 few, 2 many
        // The last digit decides, except that 11 to 14 take the third form: 21 gives 0 but 11
        // gives 2, and 111 and 112 follow their last two digits in the same way. Zero takes the
        // third form, and a negative number is judged without its sign, so -22 behaves as 22.
        const std::pair<qint64, int> cases[] = {{1, 0},   {2, 1},   {5, 2},   {11, 2},  {12, 2},  {14, 2},
                                                {21, 0},  {22, 1},  {25, 2},  {101, 0}, {111, 2}, {0, 2},
                                                {4, 1},   {112, 2}, {1001, 0}, {-1, 0}, {-22, 1}};
        for (const auto& [n, form] : cases) QTest::newRow(qPrintable(QString::number(n))) << n << form;
    }
    void ruPluralForm() {
        QFETCH(qint64, n);
        QFETCH(int, form);
        QCOMPARE(int(i18n::ruPluralForm(n)), form);
    }

    // Every counted text of the tables in Russian by the number; Uzbek keeps its one form.
    void countedTexts_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        const QString r = QStringLiteral("remindersPrepared");
        // Covers the numbers where a simpler rule goes wrong: 11, 12 and 14 against 1, 2 and 5,
        // then the same endings again above 20 and above 100.
        const std::pair<qint64, const char*> reminders[] = {
            {1, "напоминание подготовлено"},  {2, "напоминания подготовлено"},  {5, "напоминаний подготовлено"},
            {11, "напоминаний подготовлено"}, {12, "напоминаний подготовлено"}, {14, "напоминаний подготовлено"},
            {21, "напоминание подготовлено"}, {22, "напоминания подготовлено"}, {25, "напоминаний подготовлено"},
            {101, "напоминание подготовлено"}, {111, "напоминаний подготовлено"}};
        for (const auto& [n, text] : reminders)
            QTest::newRow(qPrintable("ru reminders " + QString::number(n))) << "ru" << r << n << QString::fromUtf8(text);
        // The same expected text for all of these numbers: Uzbek does not choose a form by count.
        for (const qint64 n : {1, 2, 5, 11, 21, 111})
            QTest::newRow(qPrintable("uz reminders " + QString::number(n))) << "uz" << r << n << "ta eslatma tayyorlandi";
        QTest::newRow("uz_cyrl reminders") << "uz_cyrl" << r << qint64(22) << "та эслатма тайёрланди";
        QTest::newRow("ru no phone 1") << "ru" << "remindersNoPhone" << qint64(1) << "клиент без телефона";
        QTest::newRow("ru no phone 3") << "ru" << "remindersNoPhone" << qint64(3) << "клиента без телефона";
        // A form is a whole phrase, not just a noun: the verb changes along with it, from
        // изменился at 1 to изменилось at 13 and 24.
        QTest::newRow("ru stocktake 1") << "ru" << "stocktakeDone" << qint64(1) << "товар изменился";
        QTest::newRow("ru stocktake 24") << "ru" << "stocktakeDone" << qint64(24) << "товара изменилось";
        QTest::newRow("ru stocktake 13") << "ru" << "stocktakeDone" << qint64(13) << "товаров изменилось";
        QTest::newRow("ru debts 21") << "ru" << "trustOfDebts" << qint64(21) << "долг, из них";
        QTest::newRow("ru kinds 2") << "ru" << "invKinds" << qint64(2) << "вида товара";
        // Here the count stands inside the sentence, so tn has to fill {n} as well as choose the
        // form. The texts without the slot, like those above, leave it to the caller to show the
        // number.
        QTest::newRow("ru no price slot 1") << "ru" << "invNoPriceWarn" << qint64(1) << "У 1 товара не указана цена";
        QTest::newRow("ru no price slot 5") << "ru" << "invNoPriceWarn" << qint64(5) << "У 5 товаров не указана цена";
        QTest::newRow("uz slot") << "uz" << "invNoPriceWarn" << qint64(1) << "1 ta tovarning narxi kiritilmagan";
        QTest::newRow("ru checks 1") << "ru" << "staffChecks" << qint64(1) << "чек";
        QTest::newRow("ru checks 3") << "ru" << "staffChecks" << qint64(3) << "чека";
        QTest::newRow("ru checks 11") << "ru" << "staffChecks" << qint64(11) << "чеков";
        QTest::newRow("ru goods 21") << "ru" << "aiPriceItems" << qint64(21) << "товар";
        QTest::newRow("ru taken in 2") << "ru" << "draftItems" << qint64(2) << "товара";
        QTest::newRow("ru taken in 11") << "ru" << "draftItems" << qint64(11) << "товаров";
        QTest::newRow("ru records 21") << "ru" << "expenseCount" << qint64(21) << "21 запись";
        QTest::newRow("ru records 14") << "ru" << "expenseCount" << qint64(14) << "14 записей";
        QTest::newRow("ru more goods 2") << "ru" << "aiPriceMore" << qint64(2) << "Ещё 2 товара не показаны в списке";
        QTest::newRow("ru more goods 1") << "ru" << "aiPriceMore" << qint64(1) << "Ещё 1 товар не показан в списке";
        QTest::newRow("ru branch limit 1") << "ru" << "branchLimitNote" << qint64(1)
                                           << "Ваш тариф позволяет до 1 филиала. Чтобы открыть новый, повысьте тариф";
        // The noun after this preposition is филиалов for 3 as well as for larger counts. The
        // table still needs three forms, because the form is picked by position.
        QTest::newRow("ru branch limit 3") << "ru" << "branchLimitNote" << qint64(3)
                                           << "Ваш тариф позволяет до 3 филиалов. Чтобы открыть новый, повысьте тариф";
        QTest::newRow("uz records") << "uz" << "expenseCount" << qint64(21) << "21 ta yozuv";
    }

    // A counted Russian text has its three forms, each with the count's slot when one has it;
    // its Uzbek text has one form. Two forms, or a slot lost in one, shows a wrong text for some numbers.
    void everyCountedTextHasThreeForms() {
        QFile fr(QDir(support::sourceDir()).filePath("assets/i18n/ru.json"));
        QFile fu(QDir(support::sourceDir()).filePath("assets/i18n/uz.json"));
        QVERIFY(fr.open(QIODevice::ReadOnly) && fu.open(QIODevice::ReadOnly));
        const QJsonObject ru = QJsonDocument::fromJson(fr.readAll()).object(), uz = QJsonDocument::fromJson(fu.readAll()).object();
        // Collects counted texts from both places they can live, the Russian table and the pairs
        // in the code, and recognises them by the separator.
        QList<std::pair<QString, QString>> counted;  // where, Russian forms
        for (auto it = ru.begin(); it != ru.end(); ++it)
            if (it.value().toString().contains('|')) counted.push_back({it.key(), it.value().toString()});
        for (const InlinePair& p : inlinePairsInSource())
            if (p.ru.contains('|')) counted.push_back({p.where, p.ru});
        QVERIFY2(counted.size() > 20, qPrintable(QString::number(counted.size())));
        QStringList bad;
        for (const auto& [where, text] : counted) {
            const QStringList forms = text.split('|');
            // Counts the forms that hold the slot. The result has to be 0 or 3: in "{n} шт|{n}
            // шт|шт" it is 2, and the number would vanish for counts that take the third form.
            const int withCount = int(std::count_if(forms.begin(), forms.end(), [](const QString& f) { return f.contains("{n}"); }));
            // split keeps empty parts, so "a||b" has three forms and passes the first test; the
            // search for an empty string is what catches it.
            if (forms.size() != 3 || forms.contains(QString()) || (withCount != 0 && withCount != 3)) bad << where + ": " + text;
        }
        // Uzbek has one form, so a separator in its table would be a mistake and is reported.
        for (auto it = uz.begin(); it != uz.end(); ++it)
            if (it.value().toString().contains('|')) bad << "uz " + it.key() + ": " + it.value().toString();
        QVERIFY2(bad.isEmpty(), qPrintable("\n" + bad.join("\n")));
    }
    void countedTexts() {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(qint64, n);
        QFETCH(QString, text);
        I18n::setLang(lang);
        // tn uses `n` twice: to choose the form in Russian and to fill {n} where the text has it.
        QCOMPARE(i18n::tn(key, n), text);
    }

    // A counted text read without a count shows one form, never the separator.
    void countedTextReadPlainShowsOneForm() {
        I18n::setLang("ru");
        // With no count to go by, the third form is shown, the one used for 5 or 11.
        QCOMPARE(i18n::t("remindersPrepared"), QStringLiteral("напоминаний подготовлено"));
        QFile f(QDir(support::sourceDir()).filePath("assets/i18n/ru.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject ru = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = ru.begin(); it != ru.end(); ++it) {
            QVERIFY2(!i18n::t(it.key()).contains('|'), qPrintable(it.key()));
            QVERIFY2(it.value().toString().count('|') == 0 || it.value().toString().count('|') == 2,
                     qPrintable(it.key() + ": a counted text has three forms"));
        }
    }

    void inlineCountedPairs_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("ru 1") << "ru" << qint64(1) << "1 новое";
        QTest::newRow("ru 3") << "ru" << qint64(3) << "3 новых";
        QTest::newRow("uz") << "uz" << qint64(3) << "3 ta yangi";
        QTest::newRow("uz_cyrl") << "uz_cyrl" << qint64(3) << "3 та янги";
    }
    void inlineCountedPairs() {
        QFETCH(QString, lang);
        QFETCH(qint64, n);
        QFETCH(QString, text);
        I18n::setLang(lang);
        // The Russian side holds all three forms in one literal. For 1 the first is chosen and for
        // 3 the second; the Uzbek side is used whole, converted first for uz_cyrl.
        QCOMPARE(i18n::txn(QStringLiteral("{n} ta yangi"), QStringLiteral("{n} новое|{n} новых|{n} новых"), n), text);
        // a caller's own value of the slot wins (a grouped number)
        QCOMPARE(i18n::txn(QStringLiteral("{n} ta"), QStringLiteral("{n} шт|{n} шт|{n} шт"), 1000, {{"n", "1 000"}}).left(5),
                 QStringLiteral("1 000"));
    }

    // ---- money ----------------------------------------------------------------

    void group_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("millions half up") << 1234567.5 << "1 234 568";
        // Halves round upward, not away from zero: 1234567.5 gives 1 234 568, while -2.5 gives -2
        // and not -3.
        QTest::newRow("negative half") << -2.5 << "-2";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("three digits") << 999.0 << "999";
        QTest::newRow("four digits") << 1000.0 << "1 000";
        QTest::newRow("negative grouped") << -1234567.0 << "-1 234 567";
        // The value rounds to zero from below, and the minus sign must not survive as "-0".
        QTest::newRow("small negative rounds to 0") << -0.4 << "0";
        QTest::newRow("trillion") << 999999999999.0 << "999 999 999 999";
    }
    void group() {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(i18n::group(x), text);
    }

    void thousands_data() {
        // Takes digits as text and does not read them as a number, which is why leading zeros stay
        // and an empty string stays empty: "0012" is grouped from the right into "0 012".
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one") << "7" << "7";
        QTest::newRow("three") << "123" << "123";
        QTest::newRow("four") << "1234" << "1 234";
        QTest::newRow("seven") << "1234567" << "1 234 567";
        QTest::newRow("leading zeros kept") << "0012" << "0 012";
    }
    void thousands() {
        QFETCH(QString, digits);
        QFETCH(QString, text);
        QCOMPARE(i18n::thousands(digits), text);
    }

    void fmtShort_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 mln") << "uz" << 1500000.0 << "1.5 mln";
        QTest::newRow("2 mln, no .0") << "uz" << 2000000.0 << "2 mln";
        // From ten million up the value is shown without a decimal, so 12.6 becomes 13, while 1.5
        // million keeps its one decimal.
        QTest::newRow("12.6 mln rounds") << "uz" << 12600000.0 << "13 mln";
        // The value is below ten but rounds to 10.0, and the result must read "10 mln" without the
        // ".0".
        QTest::newRow("9.96 mln to 10") << "uz" << 9960000.0 << "10 mln";
        // 1.25 is held exactly in binary, so this is a true tie and it goes up.
        QTest::newRow("exact tie up") << "uz" << 1250000.0 << "1.3 mln";
        QTest::newRow("1.05 mln") << "uz" << 1050000.0 << "1.1 mln";
        // The nearest double to 1.15 lies slightly below it, so it rounds down to 1.1, while the
        // one for 1.05 lies slightly above and also gives 1.1. A change in the way the value is
        // divided or rounded can flip these rows.
        QTest::newRow("1.15 mln") << "uz" << 1150000.0 << "1.1 mln";
        // The unit is chosen from the value before rounding. 999 999 is under a million, so it is
        // counted in thousands, and 999.999 rounds to 1000 without moving on to "1 mln".
        QTest::newRow("999 999 is 1000 thousand") << "uz" << 999999.0 << "1000 ming";
        // Below 10 000 the number is written in full with its groups; the next row is the first
        // value that is shortened.
        QTest::newRow("9 999 grouped") << "uz" << 9999.0 << "9 999";
        QTest::newRow("10 000") << "uz" << 10000.0 << "10 ming";
        // The limits apply to the size of the number without its sign, so -15 000 is shortened
        // just as 15 000 is.
        QTest::newRow("negative thousands") << "uz" << -15000.0 << "-15 ming";
        QTest::newRow("negative mln") << "uz" << -2500000.0 << "-2.5 mln";
        QTest::newRow("negative small") << "uz" << -250.0 << "-250";
        QTest::newRow("tiny negative") << "uz" << -0.2 << "0";
        // NaN fails every ordinary comparison, so it has to be handled on purpose to give "0".
        QTest::newRow("not a number") << "uz" << std::numeric_limits<double>::quiet_NaN() << "0";
        QTest::newRow("ru mln") << "ru" << 1500000.0 << "1.5 млн";
        QTest::newRow("ru thousand") << "ru" << 15000.0 << "15 тыс.";
        QTest::newRow("uz_cyrl thousand") << "uz_cyrl" << 15000.0 << "15 минг";
    }
    void fmtShort() {
        QFETCH(QString, lang);
        QFETCH(double, x);
        QFETCH(QString, text);
        I18n::setLang(lang);
        QCOMPARE(i18n::fmtShort(x), text);
    }

    void fmtHasTheCurrencyWord_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("uz") << "uz" << "15 000 so'm";
        QTest::newRow("ru") << "ru" << "15 000 сум";
        QTest::newRow("uz_cyrl") << "uz_cyrl" << "15 000 сўм";
    }
    void fmtHasTheCurrencyWord() {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        I18n::setLang(lang);
        // The amount is rounded before it is grouped: 14999.5 becomes 15000 and then "15 000",
        // followed by the currency word of the language.
        QCOMPARE(i18n::fmt(14999.5), text);
    }
};

QTEST_GUILESS_MAIN(TstI18n)
#include "tst_i18n.moc"
