// The receipt design's lenient parser, its JSON form and editing operations,
// and the preparation of a chosen picture as the receipt logo.
#include "core/receipt_layout.h"

#include "support/fixtures.h"
#include "support/images.h"
#include "support/wait.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <utility>

namespace {


// The default layout changed by a small description: "order" (ids, the rest
// in default order is not filled in), "blocks" {id: {field: value}}, and the
// three plain fields.
ReceiptLayout expected(const Json& patch) {
    // Starts from the default layout, so a row states just its differences. Values are written as
    // given, without clamping or cutting: a row must name the final result, such as width 20 for
    // an input of 10.
    ReceiptLayout out;
    if (patch.contains("order")) {
        QList<ReceiptBlock> blocks;
        // Each id must exist in the default layout because the result is dereferenced. The copies
        // are collected apart, since the lookup still needs the old list.
        for (const auto& id : patch["order"]) blocks.push_back(*out.block(json::qs(id.get<std::string>())));
        out.blocks = blocks;
    }
    if (patch.contains("blocks")) {
        for (const auto& [id, change] : patch["blocks"].items()) {
            // setBlock() returns a changed copy, so the result has to be assigned back. An id left
            // out of "order" is no longer found, and its change would have no effect.
            out = out.setBlock(json::qs(id), [&](const ReceiptBlock& b) {
                ReceiptBlock c = b;
                if (change.contains("show")) c.show = change["show"].get<bool>();
                if (change.contains("size")) c.size = json::qs(change["size"].get<std::string>());
                if (change.contains("align")) c.align = json::qs(change["align"].get<std::string>());
                if (change.contains("line")) c.line = change["line"].get<bool>();
                return c;
            });
        }
    }
    if (patch.contains("logoWidth")) out.logoWidth = patch["logoWidth"].get<int>();
    if (patch.contains("note")) out.note = json::qs(patch["note"].get<std::string>());
    if (patch.contains("thanks")) out.thanks = json::qs(patch["thanks"].get<std::string>());
    return out;
}

// Comparing layouts as JSON text makes a failed check print the differing fields.
QString dump(const ReceiptLayout& l) { return QString::fromStdString(l.toJson().dump()); }

// The CRC-32 that PNG chunks carry, computed a byte at a time from a table that is built on the
// first call.
quint32 crc32(const QByteArray& data) {
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            // Eight shift steps, one per bit, applying the reflected polynomial whenever a set bit
            // drops out. For n = 128 seven shifts leave 1, and the eighth gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    // The register starts with all bits set and is inverted at the end, as PNG requires; empty
    // data therefore gives 0. Without either step a decoder would see a wrong checksum.
    quint32 c = 0xFFFFFFFFu;
    for (uchar b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, the order PNG uses for its integers: 6000 is 0x1770 and becomes 00
// 00 17 70.
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char(v >> (24 - 8 * i));
    return b;
}

// The length counts the data alone, while the checksum covers the four type bytes as well. IEND
// thus has length 0 but still a checksum over its name.
QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

// A valid black RGB PNG of the given size, built without holding the image:
// a picture far beyond what may be held in memory stays a small file.
QByteArray bigBlackPng(int w, int h) {
    // The header must come to exactly 13 bytes: two sizes of 4, depth, colour type, and three zero
    // bytes for compression, filter and interlace method.
    QByteArray ihdr = be32(quint32(w)) + be32(quint32(h));
    ihdr += char(8);  // bit depth
    ihdr += char(2);  // RGB
    ihdr += QByteArray(3, '\0');
    // One filter byte plus three bytes per pixel in each row: 6000 x 6000 gives 6000 * 18001 =
    // 108,006,000 bytes. The casts do the product in qsizetype, so larger sizes do not overflow
    // int. Being all zeros, it compresses very well.
    const QByteArray raw(qsizetype(h) * (1 + 3 * qsizetype(w)), '\0');  // filter byte 0, black pixels
    const QByteArray z = qCompress(raw, 9).mid(4);                     // the zlib stream without Qt's length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", {});
}

// Turns the outcome into a text that can be compared. Just LogoError is caught, so another
// exception still surfaces as an error. Success returns a marker that cannot be mistaken for a
// code such as "decode".
QString failureOf(QCoro::Task<receipt_layout::PreparedLogo>&& task) {
    try {
        support::await(std::move(task), 20000);
    } catch (const receipt_layout::LogoError& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

// Prepares a logo and decodes it again for inspection. A null image means the data URL and the
// bytes disagree or the bytes are not a PNG; callers notice it through isNull() or a wrong size.
QImage prepared(const QByteArray& input) {
    const auto logo = support::await(receipt_layout::prepareReceiptLogo(input), 20000);
    // The data URL carries the very same PNG bytes.
    if (logo.dataUrl != receipt_layout::kPngDataUrlPrefix + QString::fromLatin1(logo.bytes.toBase64())) return {};
    if (!logo.bytes.startsWith("\x89PNG")) return {};
    return QImage::fromData(logo.bytes, "png");
}

} // namespace

// Layout rows are written as small patches of the default: expected() builds the wanted layout
// from them and the test compares it with what parse() returns. Logo tests encode a generated
// picture, send it through prepareReceiptLogo() and look at sizes and pixels of the decoded
// result. A new TempHome surrounds each test row.
class TstReceiptLayout : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home;

private slots:
    void init();
    void cleanup();
    void defaultLayout();
    // QtTest pairs the slots by name: parse_data() fills the table and parse() then runs once per
    // row. The other _data slots work the same way.
    void parse_data();
    void parse();
    void roundTrip_data();
    void roundTrip();
    void keyOrders();
    void move_data();
    void move();
    void setBlockAndCopies();
    void equalityAndHash();
    void logoSizes_data();
    void logoSizes();
    void greyValues_data();
    void greyValues();
    void greyOfOneChannelAndScaledPictures();
    void exifOrientation_data();
    void exifOrientation();
    void notAPicture_data();
    void notAPicture();
    void largeInputsGoToTheWorker();
};

// Kept from moc, which misreads some raw string literals.
#ifndef Q_MOC_RUN

void TstReceiptLayout::init() { home = std::make_unique<support::TempHome>(); }

// Destroys the directory object before the next init(). Assignment alone would construct the new
// TempHome while the old one was still alive.
void TstReceiptLayout::cleanup() { home.reset(); }

// Spells the default out literally, because expected() starts from it: a changed default would
// otherwise move both sides of the parse tests together. The order here also supplies the indexes
// used to put missing blocks back.
void TstReceiptLayout::defaultLayout() {
    const ReceiptLayout d;
    QCOMPARE(dump(d),
             QString(R"({"blocks":[)"
                     R"({"id":"logo","show":true,"size":"m","align":"center","line":false},)"
                     R"({"id":"shop","show":true,"size":"m","align":"center","line":false},)"
                     R"({"id":"address","show":true,"size":"m","align":"center","line":false},)"
                     R"({"id":"phone","show":true,"size":"m","align":"center","line":false},)"
                     R"({"id":"meta","show":true,"size":"m","align":"center","line":false},)"
                     R"({"id":"seller","show":true,"size":"m","align":"center","line":false},)"
                     R"({"id":"items","show":true,"size":"m","align":"center","line":true},)"
                     R"({"id":"totals","show":true,"size":"m","align":"center","line":true},)"
                     R"({"id":"customer","show":true,"size":"m","align":"center","line":true},)"
                     R"({"id":"note","show":true,"size":"m","align":"center","line":false},)"
                     R"({"id":"thanks","show":true,"size":"m","align":"center","line":false}],)"
                     R"("logoWidth":60,"note":"","thanks":""})"));
}

// Each row pairs an input with the patch that turns the default into the expected layout, so "{}"
// means that nothing of the input was taken.
void TstReceiptLayout::parse_data() {
    QTest::addColumn<QByteArray>("value");  // a JSON value; a JSON string is parsed as text
    QTest::addColumn<QByteArray>("patch");  // the expected layout as a change of the default

    // Anything that is not a usable object gives the default.
    QTest::newRow("number") << QByteArray("5") << QByteArray("{}");
    QTest::newRow("null") << QByteArray("null") << QByteArray("{}");
    QTest::newRow("flag") << QByteArray("true") << QByteArray("{}");
    QTest::newRow("empty text") << QByteArray(R"("")") << QByteArray("{}");
    QTest::newRow("blank text") << QByteArray(R"("  \n ")") << QByteArray("{}");
    // After the outer JSON string is decoded, the text is an object that breaks off inside its
    // list.
    QTest::newRow("text that is not JSON") << QByteArray("\"{\\\"blocks\\\": [\"") << QByteArray("{}");
    QTest::newRow("JSON array as text") << QByteArray("\"[{\\\"id\\\":\\\"shop\\\"}]\"") << QByteArray("{}");
    {
        // asText is a JSON string holding an object. Dumping it and storing the result adds a
        // second layer of quotes, so a single decoding yields a string again, not an object, and
        // the default applies.
        const Json asText = std::string(R"({"blocks":[{"id":"thanks","size":"l"}]})");
        const Json textOfText = asText.dump();
        QTest::newRow("text holding a text is decoded once") << QByteArray::fromStdString(textOfText.dump()) << QByteArray("{}");
    }
    QTest::newRow("array value") << QByteArray(R"([{"id":"shop"}])") << QByteArray("{}");
    // Without a "blocks" list the value is not taken as a layout at all, so even a good note and
    // width are ignored.
    QTest::newRow("no blocks list: other fields dropped too")
        << QByteArray(R"({"note":"n","logoWidth":80})") << QByteArray("{}");
    QTest::newRow("blocks not a list") << QByteArray(R"({"blocks":{"id":"shop"},"note":"n"})") << QByteArray("{}");

    // An empty list is enough to make the value a layout. The blocks are filled in from the
    // default and the other fields survive.
    QTest::newRow("empty blocks keep the other fields")
        << QByteArray(R"({"blocks":[],"logoWidth":80,"note":"n","thanks":"t"})")
        << QByteArray(R"({"logoWidth":80,"note":"n","thanks":"t"})");
    QTest::newRow("object given as its text")
        << QByteArray("\"{\\\"blocks\\\":[{\\\"id\\\":\\\"thanks\\\",\\\"size\\\":\\\"l\\\"}],\\\"note\\\":\\\"x\\\"}\"")
        << QByteArray(R"({"blocks":{"thanks":{"size":"l"}},"note":"x"})");

    // Completion: each missing default block at min(its index, length).
    QTest::newRow("two blocks")
        << QByteArray(R"({"blocks":[{"id":"items"},{"id":"shop"}]})")
        << QByteArray(R"({"order":["logo","items","address","phone","meta","seller","shop","totals","customer","note","thanks"],)"
                      R"("blocks":{"items":{"line":false}}})");
    // Missing blocks go in one by one: shop belongs at index 1 and lands between thanks and logo,
    // address at 2, and so on up to note at 9. Each insertion pushes logo back, until it ends
    // last.
    QTest::newRow("last and first swapped")
        << QByteArray(R"({"blocks":[{"id":"thanks","line":true},{"id":"logo"}]})")
        << QByteArray(R"({"order":["thanks","shop","address","phone","meta","seller","items","totals","customer","note","logo"],)"
                      R"("blocks":{"thanks":{"line":true}}})");
    // A block that is given without "line" gets false, not its default, so items, totals and
    // customer lose their rule here. Blocks filled in by completion keep the default true.
    QTest::newRow("all eleven reversed stay reversed")
        << QByteArray(R"({"blocks":[{"id":"thanks"},{"id":"note"},{"id":"customer"},{"id":"totals"},{"id":"items"},)"
                      R"({"id":"seller"},{"id":"meta"},{"id":"phone"},{"id":"address"},{"id":"shop"},{"id":"logo"}]})")
        << QByteArray(R"({"order":["thanks","note","customer","totals","items","seller","meta","phone","address","shop","logo"],)"
                      R"("blocks":{"items":{"line":false},"totals":{"line":false},"customer":{"line":false}}})");

    // Which elements are taken.
    QTest::newRow("first of a repeated id wins")
        << QByteArray(R"({"blocks":[{"id":"shop","size":"l"},{"id":"shop","size":"s","show":false}]})")
        << QByteArray(R"({"order":["logo","shop","address","phone","meta","seller","items","totals","customer","note","thanks"],)"
                      R"("blocks":{"shop":{"size":"l"}}})");
    // "Logo" and "total" are unknown ids and are dropped with their sizes; the real logo and
    // totals come back from the default. The explicit line on items keeps its default rule.
    QTest::newRow("ids are case-sensitive and exact")
        << QByteArray(R"({"blocks":[{"id":"Logo","size":"xl"},{"id":"total","size":"s"},{"id":"items","size":"l","line":true}]})")
        << QByteArray(R"({"blocks":{"items":{"size":"l"}}})");
    QTest::newRow("elements that are not blocks")
        << QByteArray(R"({"blocks":[5,"logo",null,{"id":5},{"id":null},{"size":"l"},["shop"]]})")
        << QByteArray("{}");

    // Field values.
    QTest::newRow("sizes")
        << QByteArray(R"({"blocks":[{"id":"logo","size":"s"},{"id":"shop","size":"xl"},{"id":"address","size":"XL"},)"
                      R"({"id":"phone","size":2},{"id":"meta","size":null},{"id":"seller","size":"l"}]})")
        << QByteArray(R"({"blocks":{"logo":{"size":"s"},"shop":{"size":"xl"},"seller":{"size":"l"}}})");
    // An unknown word, a different case or a wrong type falls back to center, but the block itself
    // is still accepted.
    QTest::newRow("aligns")
        << QByteArray(R"({"blocks":[{"id":"logo","align":"left"},{"id":"shop","align":"right"},)"
                      R"({"id":"address","align":"middle"},{"id":"phone","align":"RIGHT"},{"id":"meta","align":1}]})")
        << QByteArray(R"({"blocks":{"logo":{"align":"left"},"shop":{"align":"right"}}})");
    // Zero, null and the text "false" leave a block visible, and 1, null and the text "true" draw
    // no rule. Items and totals show that such a value gives false even where the default is true.
    QTest::newRow("only false hides, only true draws a rule")
        << QByteArray(R"({"blocks":[{"id":"logo","show":false},{"id":"shop","show":0},{"id":"address","show":"false"},)"
                      R"({"id":"phone","show":null},{"id":"meta","line":true},{"id":"seller","line":1},)"
                      R"({"id":"items","line":"true"},{"id":"totals","line":null},{"id":"customer","line":false}]})")
        << QByteArray(R"({"blocks":{"logo":{"show":false},"meta":{"line":true},"items":{"line":false},)"
                      R"("totals":{"line":false},"customer":{"line":false}}})");

    // Logo width.
    QTest::newRow("width 10") << QByteArray(R"({"blocks":[],"logoWidth":10})") << QByteArray(R"({"logoWidth":20})");
    QTest::newRow("width 150") << QByteArray(R"({"blocks":[],"logoWidth":150})") << QByteArray(R"({"logoWidth":100})");
    // A fraction is rounded to the nearest whole width, with the half going up; 20.4 in the next
    // row goes down to 20.
    QTest::newRow("width 54.5 rounds up") << QByteArray(R"({"blocks":[],"logoWidth":54.5})") << QByteArray(R"({"logoWidth":55})");
    QTest::newRow("width 20.4") << QByteArray(R"({"blocks":[],"logoWidth":20.4})") << QByteArray(R"({"logoWidth":20})");
    QTest::newRow("width as text") << QByteArray(R"({"blocks":[],"logoWidth":" 70 "})") << QByteArray(R"({"logoWidth":70})");
    // An unreadable width keeps the default 60 instead of being pulled to the minimum. The
    // negative number below is readable and so is clamped to 20.
    QTest::newRow("width not a number") << QByteArray(R"({"blocks":[],"logoWidth":"wide"})") << QByteArray("{}");
    QTest::newRow("width null") << QByteArray(R"({"blocks":[],"logoWidth":null})") << QByteArray("{}");
    QTest::newRow("width negative") << QByteArray(R"({"blocks":[],"logoWidth":-5})") << QByteArray(R"({"logoWidth":20})");

    // Note and thanks: cut, never trimmed.
    const QByteArray n301(301, 'n');
    QTest::newRow("note of 301 keeps 300")
        << QByteArray(R"({"blocks":[],"note":")") + n301 + R"("})"
        << QByteArray(R"({"note":")") + n301.left(300) + R"("})";
    const QByteArray t120(120, 't');
    QTest::newRow("thanks of 120 stays whole")
        << QByteArray(R"({"blocks":[],"thanks":")") + t120 + R"("})"
        << QByteArray(R"({"thanks":")") + t120 + R"("})";
    // The literal after the text begins with an x, which makes 121 characters; the cut removes
    // just that x.
    QTest::newRow("thanks of 121 keeps 120")
        << QByteArray(R"({"blocks":[],"thanks":")") + t120 + R"(x"})"
        << QByteArray(R"({"thanks":")") + t120 + R"("})";
    // The \n is a JSON escape inside a raw literal, so the text is a single newline. It must
    // survive although it is blank.
    QTest::newRow("spaces kept") << QByteArray(R"({"blocks":[],"note":"  a  ","thanks":"\n"})")
                                 << QByteArray(R"({"note":"  a  ","thanks":"\n"})");
    // A number is accepted as its text, and null leaves the field empty.
    QTest::newRow("note as number, thanks null") << QByteArray(R"({"blocks":[],"note":5,"thanks":null})")
                                                 << QByteArray(R"({"note":"5"})");
    // The emoji takes two UTF-16 units, so 299 letters plus it make 301. Cutting at 300 would
    // leave half a surrogate pair; the whole character is dropped and 299 letters remain.
    QTest::newRow("a cut never splits a character")
        << QByteArray(R"({"blocks":[],"note":")") + QByteArray(299, 'a') + "\xF0\x9F\x98\x80" + R"("})"
        << QByteArray(R"({"note":")") + QByteArray(299, 'a') + R"("})";
}

// The value goes through Json::parse first, so a row written as a JSON string reaches
// ReceiptLayout::parse() as a string and tests its text branch.
void TstReceiptLayout::parse() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, patch);
    const ReceiptLayout got = ReceiptLayout::parse(Json::parse(value.toStdString()));
    const ReceiptLayout want = expected(Json::parse(patch.toStdString()));
    // The dump is compared before operator== because it shows what differs. The equality check
    // then also covers the operator itself.
    QCOMPARE(dump(got), dump(want));
    QVERIFY(got == want);
    QCOMPARE(got.blocks.size(), 11);
}

void TstReceiptLayout::roundTrip_data() {
    QTest::addColumn<QByteArray>("patch");
    QTest::newRow("default") << QByteArray("{}");
    QTest::newRow("reordered with every field set")
        << QByteArray(R"({"order":["thanks","note","logo","shop","items","totals","address","phone","meta","seller","customer"],)"
                      R"("blocks":{"logo":{"show":false,"size":"xl","align":"left","line":true},)"
                      R"("items":{"line":false,"size":"s"},"thanks":{"align":"right","size":"l"}},)"
                      R"("logoWidth":20,"note":"Qaytarish 3 kun ichida","thanks":"Rahmat! \u0022Yana\u0022 keling"})");
    // Width and both texts sit exactly at their upper limits, so reading them back must not cut or
    // clamp anything.
    QTest::newRow("longest texts") << QByteArray(R"({"logoWidth":100,"note":")") + QByteArray(300, 'n') +
                                          R"(","thanks":")" + QByteArray(120, 't') + R"("})";
}

void TstReceiptLayout::roundTrip() {
    QFETCH(QByteArray, patch);
    const ReceiptLayout l = expected(Json::parse(patch.toStdString()));
    QVERIFY(ReceiptLayout::parse(l.toJson()) == l);
    // Print settings keep it as text.
    QVERIFY(ReceiptLayout::parse(QString::fromStdString(l.toJson().dump())) == l);
    // Equal layouts must hash equally, or a lookup in a hashed container would miss them.
    QCOMPARE(qHash(ReceiptLayout::parse(l.toJson())), qHash(l));
}

void TstReceiptLayout::keyOrders() {
    const ReceiptLayout l = ReceiptLayout{}.copyWith(std::nullopt, 42, QStringLiteral("n"), QStringLiteral("t"));
    QStringList keys;
    // Held in a variable because items() refers to the object it came from; a temporary would be
    // gone while the loop still reads it.
    const Json j = l.toJson();
    for (const auto& [k, v] : j.items()) keys << QString::fromStdString(k);
    QCOMPARE(keys, (QStringList{"blocks", "logoWidth", "note", "thanks"}));
    // The arguments run align, line, show, size, which differs from the written order id, show,
    // size, align, line. The expected text catches a mix-up of the two.
    const ReceiptBlock b = l.blocks[0].copyWith(QStringLiteral("right"), true, false, QStringLiteral("xl"));
    QCOMPARE(QString::fromStdString(b.toJson().dump()), QString(R"({"id":"logo","show":false,"size":"xl","align":"right","line":true})"));
}

void TstReceiptLayout::move_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QStringList>("firstAndLast");  // ids at 0, 1, 9, 10 afterwards
    const QStringList same{"logo", "shop", "note", "thanks"};
    QTest::newRow("first up") << 0 << -1 << same;
    QTest::newRow("last down") << 10 << 1 << same;
    // Here and in the next row the target index would be valid, but the starting index is not, so
    // both ends of a move have to be checked.
    QTest::newRow("before the first") << -1 << 1 << same;
    QTest::newRow("after the last") << 11 << -1 << same;
    // 3 + 20 lies outside the list, and the move is ignored rather than stopped at the last place.
    QTest::newRow("far past the end") << 3 << 20 << same;
    QTest::newRow("first down") << 0 << 1 << QStringList{"shop", "logo", "note", "thanks"};
    QTest::newRow("last up") << 10 << -1 << QStringList{"logo", "shop", "thanks", "note"};
    // The blocks at 1 and 10 trade places. Shifting the ones between them instead would put
    // address at 1 and thanks at 9.
    QTest::newRow("a long jump swaps") << 1 << 9 << QStringList{"logo", "thanks", "note", "shop"};
}

void TstReceiptLayout::move() {
    QFETCH(int, index);
    QFETCH(int, delta);
    QFETCH(QStringList, firstAndLast);
    const ReceiptLayout start;
    const ReceiptLayout moved = start.move(index, delta);
    // Looks at both ends of the list, where the rows make their moves; the size check shows that
    // no block was lost or added.
    QCOMPARE((QStringList{moved.blocks[0].id, moved.blocks[1].id, moved.blocks[9].id, moved.blocks[10].id}), firstAndLast);
    QCOMPARE(moved.blocks.size(), 11);
    QVERIFY(start == ReceiptLayout{});  // a value: the original is untouched
}

void TstReceiptLayout::setBlockAndCopies() {
    const ReceiptLayout start;
    // The skipped arguments are align and line; nullopt means the field keeps its value.
    const auto hide = [](const ReceiptBlock& b) { return b.copyWith(std::nullopt, std::nullopt, false); };
    const ReceiptLayout changed = start.setBlock("seller", hide);
    QVERIFY(!changed.block("seller")->show);
    QCOMPARE(changed.blocks.indexOf(*changed.block("seller")), 5);  // stays in place
    for (const auto& b : changed.blocks)
        if (b.id != QLatin1String("seller")) QVERIFY(b == *start.block(b.id));
    QVERIFY(start.setBlock("Seller", hide) == start);  // no such id
    // Returning the block unchanged gives a layout equal to the original.
    QVERIFY(start.setBlock("seller", [](const ReceiptBlock& b) { return b; }) == start);

    // A block copy keeps its id and every field not given.
    const ReceiptBlock items = *start.block("items");
    const ReceiptBlock big = items.copyWith(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("l"));
    QCOMPARE(big.id, QStringLiteral("items"));
    // Items is used because its line is true by default: a copy that reset the omitted field to
    // false would be noticed.
    QVERIFY(big.line && big.show && big.align == QLatin1String("center") && big.size == QLatin1String("l"));
    const ReceiptLayout noted = start.copyWith(std::nullopt, std::nullopt, QStringLiteral("Izoh"));
    QVERIFY(noted.blocks == start.blocks && noted.logoWidth == 60 && noted.thanks.isEmpty());
    QCOMPARE(noted.note, QStringLiteral("Izoh"));
}

void TstReceiptLayout::equalityAndHash() {
    const ReceiptLayout a;
    // Built through the parser, so equality is tested between layouts that came about in different
    // ways.
    const ReceiptLayout b = ReceiptLayout::parse(QStringLiteral(R"({"blocks":[]})"));
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    QCOMPARE(qHash(a, 7), qHash(b, 7));
    // One variant for each property that counts: order, align, line, show, size, width, note and
    // thanks. A field forgotten in operator== would make its variant equal to the default.
    const QList<ReceiptLayout> others{
        a.move(2, 1),
        a.setBlock("note", [](const ReceiptBlock& x) { return x.copyWith(QStringLiteral("left")); }),
        a.setBlock("note", [](const ReceiptBlock& x) { return x.copyWith(std::nullopt, true); }),
        a.setBlock("note", [](const ReceiptBlock& x) { return x.copyWith(std::nullopt, std::nullopt, false); }),
        a.setBlock("note", [](const ReceiptBlock& x) { return x.copyWith(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("s")); }),
        a.copyWith(std::nullopt, 61),
        a.copyWith(std::nullopt, std::nullopt, QStringLiteral(" ")),
        a.copyWith(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Rahmat")),
    };
    // a and b are equal and take one place, so the final size is 1 + 8 = 9, provided the variants
    // also differ from each other.
    QSet<ReceiptLayout> set{a, b};
    for (const auto& o : others) {
        QVERIFY(!(o == a));
        set.insert(o);
    }
    QCOMPARE(set.size(), 1 + others.size());
    QVERIFY(set.contains(ReceiptLayout{}.copyWith(std::nullopt, 61)));
}

// ---- the logo picture ----
void TstReceiptLayout::logoSizes_data() {
    QTest::addColumn<QSize>("in");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("out");
    // The longer side is brought down to 480 and the other follows in proportion: 1000 * 480 /
    // 2000 = 240. Smaller pictures are not enlarged.
    QTest::newRow("wide") << QSize(2000, 1000) << QByteArray("png") << QSize(480, 240);
    QTest::newRow("small stays") << QSize(300, 200) << QByteArray("png") << QSize(300, 200);
    QTest::newRow("exactly 480") << QSize(480, 480) << QByteArray("bmp") << QSize(480, 480);
    QTest::newRow("tall sliver") << QSize(1, 5000) << QByteArray("png") << QSize(1, 480);
    QTest::newRow("wide sliver keeps one pixel") << QSize(5000, 1) << QByteArray("png") << QSize(480, 1);
    // 1 * 480 / 1500 is 0.32 and would round to an empty height, so at least one pixel is kept.
    QTest::newRow("rounds to zero, kept at one") << QSize(1500, 1) << QByteArray("png") << QSize(480, 1);
    // 481 * 480 / 960 is exactly 240.5; rounding down or to even would give 240.
    QTest::newRow("half rounds away from zero") << QSize(960, 481) << QByteArray("png") << QSize(480, 241);
    QTest::newRow("JPEG") << QSize(1200, 900) << QByteArray("jpeg") << QSize(480, 360);
}

void TstReceiptLayout::logoSizes() {
    QFETCH(QSize, in);
    QFETCH(QByteArray, format);
    QFETCH(QSize, out);
    QImage img(in, QImage::Format_RGB32);
    img.fill(QColor(200, 100, 50));
    const QImage got = prepared(support::encoded(img, format));
    QVERIFY2(!got.isNull(), "not a PNG with the same data URL");
    QCOMPARE(got.size(), out);
    QVERIFY(!got.hasAlphaChannel());
    const QColor c = got.pixelColor(out.width() / 2, out.height() / 2);
    QVERIFY(c.red() == c.green() && c.green() == c.blue());
    // The fill gives 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124.2. One step of tolerance remains
    // for scaling, and JPEG is left out because its compression may alter the colour.
    if (format != "jpeg") QVERIFY(qAbs(c.red() - 124) <= 1);
}

void TstReceiptLayout::greyValues_data() {
    QTest::addColumn<QColor>("pixel");  // straight alpha, as a PNG stores it
    QTest::addColumn<int>("grey");
    QTest::newRow("transparent") << QColor(0, 0, 0, 0) << 255;
    // The colour hidden under full transparency must not show through; the result is plain white
    // paper.
    QTest::newRow("transparent red") << QColor(255, 0, 0, 0) << 255;
    QTest::newRow("red") << QColor(255, 0, 0) << 76;
    QTest::newRow("green") << QColor(0, 255, 0) << 150;
    QTest::newRow("blue") << QColor(0, 0, 255) << 29;
    QTest::newRow("black") << QColor(0, 0, 0) << 0;
    QTest::newRow("white") << QColor(255, 255, 255) << 255;
    QTest::newRow("brown") << QColor(200, 100, 50) << 124;
    // Coverage 128/255 is blended over white: 76.245 * 128 / 255 is about 38.3, plus 127 of white
    // gives 165.
    QTest::newRow("half-covered red") << QColor(255, 0, 0, 128) << 165;
    QTest::newRow("quarter-covered blue") << QColor(0, 0, 255, 64) << 198;
}

void TstReceiptLayout::greyValues() {
    QFETCH(QColor, pixel);
    QFETCH(int, grey);
    // ARGB32 stores colour apart from alpha. A premultiplied format would lose the red of a fully
    // transparent pixel before it was encoded.
    QImage img(3, 2, QImage::Format_ARGB32);
    img.fill(pixel);
    const QImage got = prepared(support::encoded(img, "png"));
    // At 3 x 2 nothing is scaled, so the grey can be compared exactly.
    QCOMPARE(got.size(), QSize(3, 2));
    const QColor c = got.pixelColor(1, 1);
    QCOMPARE(c.alpha(), 255);
    QCOMPARE(c.red(), grey);
    QCOMPARE(c.green(), grey);
    QCOMPARE(c.blue(), grey);
}

void TstReceiptLayout::greyOfOneChannelAndScaledPictures() {
    QImage g(4, 4, QImage::Format_Grayscale8);
    g.fill(QColor(100, 100, 100));
    QCOMPARE(prepared(support::encoded(g, "png")).pixelColor(2, 2).red(), 100);
    // Scaling averages coverage: a transparent picture stays white, a half-covered one stays in between.
    QImage t(1000, 1000, QImage::Format_ARGB32);
    t.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of the statement, which finishes the painting
    // before the picture is encoded.
    QPainter(&t).fillRect(0, 0, 1000, 500, QColor(0, 0, 0));
    const QImage out = prepared(support::encoded(t, "png"));
    QCOMPARE(out.size(), QSize(480, 480));
    // Row 100 of 480 comes from about row 208 of the source, inside the black half; row 400 comes
    // from the transparent half and must be white.
    QCOMPARE(out.pixelColor(240, 100).red(), 0);
    QCOMPARE(out.pixelColor(240, 400).red(), 255);
}

void TstReceiptLayout::exifOrientation_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("out");
    QTest::addColumn<QPointF>("darkAt");  // where the stored top-left corner ends up
    QTest::newRow("upright") << 1 << QSize(480, 240) << QPointF(0.1, 0.1);
    QTest::newRow("upside down") << 3 << QSize(480, 240) << QPointF(0.9, 0.9);
    // A quarter turn swaps the sides, so 1000 x 500 ends as 240 x 480, and the stored top-left
    // corner moves to the top right.
    QTest::newRow("turned right") << 6 << QSize(240, 480) << QPointF(0.9, 0.1);
    QTest::newRow("turned left") << 8 << QSize(240, 480) << QPointF(0.1, 0.9);
}

void TstReceiptLayout::exifOrientation() {
    QFETCH(int, orientation);
    QFETCH(QSize, out);
    QFETCH(QPointF, darkAt);
    QImage stored(1000, 500, QImage::Format_RGB32);
    stored.fill(Qt::white);
    QPainter(&stored).fillRect(0, 0, 500, 250, Qt::black);
    const QImage img = prepared(support::jpegWithOrientation(stored, orientation));
    QCOMPARE(img.size(), out);
    // Takes fractions of the output size, so one set of checks fits both upright and turned
    // pictures: 0.9 of a width of 480 is column 432.
    auto at = [&](double fx, double fy) { return img.pixelColor(int(fx * img.width()), int(fy * img.height())).red(); };
    // The limits 60 and 200 leave room for JPEG losses. The two white corners that follow rule out
    // a wholly dark picture and a dark corner that reaches too far.
    QVERIFY(at(darkAt.x(), darkAt.y()) < 60);
    QVERIFY(at(1 - darkAt.x(), 1 - darkAt.y()) > 200);
    QVERIFY(at(1 - darkAt.x(), darkAt.y()) > 200);
}

void TstReceiptLayout::notAPicture_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("text") << QByteArray("logotip emas");
    QTest::newRow("PNG signature, then rubbish") << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x');
    // Large enough to be handed to the worker, so the failure has to travel back through the task
    // as a LogoError.
    QTest::newRow("large rubbish on the worker") << QByteArray(receipt_layout::kWorkerFrom + 10, 'x');
    // Valid, but beyond the memory a picture may take: refused before it is held.
    QTest::newRow("6000 x 6000") << bigBlackPng(6000, 6000);
}

void TstReceiptLayout::notAPicture() {
    QFETCH(QByteArray, bytes);
    // The rows expect the same code whether the input is empty, damaged or too large.
    QCOMPARE(failureOf(receipt_layout::prepareReceiptLogo(bytes)), QStringLiteral("decode"));
}

void TstReceiptLayout::largeInputsGoToTheWorker() {
    QImage img(600, 300, QImage::Format_RGB32);
    img.fill(Qt::black);
    const QByteArray png = support::encoded(img, "png");
    // The padding length is a size minus png.size(), so the encoded picture must be smaller than
    // both sizes tried.
    QVERIFY(png.size() < receipt_layout::kWorkerFrom - 1);
    for (const qsizetype size : {receipt_layout::kWorkerFrom - 1, receipt_layout::kWorkerFrom}) {
        // Bytes after the end of a PNG are not read.
        const QByteArray padded = png + QByteArray(size - png.size(), '\0');
        // The logo's one worker held busy: a job sent to it cannot finish before
        // the check below, however the threads are scheduled (on a loaded machine
        // it could otherwise finish first and the task be ready all the same).
        QThreadPool own;
        own.setMaxThreadCount(1);
        QSemaphore gate;
        // Occupies the single thread until the gate opens. The job refers to gate, so it must have
        // finished before this loop pass ends.
        own.start([&gate] { gate.acquire(); });
        // Replaces the pool pointer for this pass and keeps the old one. It has to be put back
        // before own is destroyed, or later calls would use a dead pool.
        QThreadPool* const before = std::exchange(receipt_layout::logoWorkers(), &own);
        auto task = receipt_layout::prepareReceiptLogo(padded);
        // The small one is done before the call returns; the large one waits for the worker.
        const bool ready = task.isReady();
        // No check may stand between starting the blocker and this release: a failing QCOMPARE
        // returns early, and the pool's destructor would then wait forever for the blocked job.
        // That is why readiness was stored first.
        gate.release();
        own.waitForDone();
        receipt_layout::logoWorkers() = before;
        // Pins the boundary: one byte below kWorkerFrom is handled within the call, while exactly
        // kWorkerFrom already goes to the worker.
        QCOMPARE(ready, size < receipt_layout::kWorkerFrom);
        const auto logo = support::await(std::move(task), 20000);
        // Both routes must produce the same size, 600 x 300 scaled to 480 x 240.
        QCOMPARE(QImage::fromData(logo.bytes, "png").size(), QSize(480, 240));
    }
}

#endif


QTEST_MAIN(TstReceiptLayout)
#include "tst_receipt_layout.moc"
