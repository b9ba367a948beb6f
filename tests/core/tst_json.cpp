/*
 * Pins down how loosely typed JSON is read: which C++ value each getter yields when the stored
 * value is text, a real, a flag, null, a container or absent. The slots ending in _data fill
 * tables, and QtTest then runs the slot of the same base name once per row. The getter tests share
 * one path: a row's JSON text is parsed, stored under "k" in a fresh object, wrapped in a JsonView
 * and read back. The remaining slots use fixed documents for lists and maps, document lifetime,
 * rounding, hostile values and nesting depth.
 */
#include "core/json.h"
#include "support/json_metatype.h"
#include "core/json_view.h"

#include <QtTest>

namespace {
Json parseJ(const char* s) { return Json::parse(s); }
using OptI = std::optional<int64_t>;
} // namespace

class TstJson : public QObject {
    Q_OBJECT
private slots:
    void intGetter_data() {
        QTest::addColumn<QString>("value");  // JSON text of the value; empty = absent key
        QTest::addColumn<qint64>("i");
        // Tells a real 0 from a failed read: "false" and "word" both give i = 0, but iN must hold
        // a value for the first and be empty for the second.
        QTest::addColumn<bool>("iNull");
        QTest::newRow("text") << "\"42\"" << qint64(42) << false;
        QTest::newRow("padded text") << "\" 42 \"" << qint64(42) << false;
        QTest::newRow("whole real") << "42.0" << qint64(42) << false;
        QTest::newRow("half up") << "42.5" << qint64(43) << false;
        QTest::newRow("text half up") << "\"12.5\"" << qint64(13) << false;
        // Halves go towards positive infinity, not away from zero: 42.5 becomes 43, yet -12.5
        // becomes -12.
        QTest::newRow("negative half") << "-12.5" << qint64(-12) << false;
        QTest::newRow("negative 2.6") << "-2.6" << qint64(-3) << false;
        QTest::newRow("true") << "true" << qint64(1) << false;
        QTest::newRow("false") << "false" << qint64(0) << false;
        QTest::newRow("word") << "\"abc\"" << qint64(0) << true;
        QTest::newRow("hex") << "\"0x1F\"" << qint64(31) << false;
        QTest::newRow("signed") << "\"-7\"" << qint64(-7) << false;
        QTest::newRow("NaN text") << "\"NaN\"" << qint64(0) << true;
        QTest::newRow("Infinity text") << "\"Infinity\"" << qint64(0) << true;
        QTest::newRow("exponent") << "\"1e3\"" << qint64(1000) << false;
        QTest::newRow("null") << "null" << qint64(0) << true;
        QTest::newRow("list") << "[1]" << qint64(0) << true;
        QTest::newRow("absent") << "" << qint64(0) << true;
        // This is 2^53 + 1, which a double cannot hold. A getter that went through double would
        // return 9007199254740992 and fail here.
        QTest::newRow("big int") << "9007199254740993" << qint64(9007199254740993LL) << false;
    }
    void intGetter() {
        QFETCH(QString, value);
        QFETCH(qint64, i);
        QFETCH(bool, iNull);
        Json m = Json::object();
        // Empty text is not valid JSON, so it must not reach the parser; skipping the assignment
        // is what makes the key absent.
        if (!value.isEmpty()) m["k"] = Json::parse(value.toStdString());
        JsonView v(m);
        QCOMPARE(v.i("k"), i);
        QCOMPARE(!v.iN("k").has_value(), iNull);
    }

    void numGetter_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("n");
        QTest::addColumn<bool>("nNull");
        QTest::newRow("text") << "\"12.5\"" << 12.5 << false;
        QTest::newRow("int") << "3" << 3.0 << false;
        // -1.0 is the fallback that numGetter passes, so in this table it means that no finite
        // number was found.
        QTest::newRow("NaN") << "\"NaN\"" << -1.0 << true;
        QTest::newRow("Infinity") << "\"-Infinity\"" << -1.0 << true;
        QTest::newRow("absent") << "" << -1.0 << true;
        // The whole text has to be a number; reading up to the comma and returning 1 would fail
        // this row.
        QTest::newRow("comma is not a point") << "\"1,5\"" << -1.0 << true;
        QTest::newRow("leading point") << "\".5\"" << 0.5 << false;
        QTest::newRow("flag") << "true" << 1.0 << false;
    }
    void numGetter() {
        QFETCH(QString, value);
        QFETCH(double, n);
        QFETCH(bool, nNull);
        Json m = Json::object();
        if (!value.isEmpty()) m["k"] = Json::parse(value.toStdString());
        JsonView v(m);
        QCOMPARE(v.n("k", -1.0), n);
        QCOMPARE(!v.nN("k").has_value(), nNull);
        QCOMPARE(v.n("nothing"), 0.0);
    }

    void boolGetter_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("b");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("\"1\"") << "\"1\"" << true;
        QTest::newRow("TRUE") << "\"TRUE\"" << true;
        QTest::newRow("padded") << "\" true \"" << true;
        QTest::newRow("yes") << "\"yes\"" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("0.0") << "0.0" << false;
        QTest::newRow("2") << "2" << true;
        // A number is true when it is not zero. Truncating to an integer first would turn 0.5 into
        // 0 and give false.
        QTest::newRow("0.5") << "0.5" << true;
        QTest::newRow("absent") << "" << false;
        QTest::newRow("map") << "{}" << false;
    }
    void boolGetter() {
        QFETCH(QString, value);
        QFETCH(bool, b);
        Json m = Json::object();
        if (!value.isEmpty()) m["k"] = Json::parse(value.toStdString());
        QCOMPARE(JsonView(m).b("k"), b);
    }

    void strGetter_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("s");
        QTest::newRow("whole real") << "3.0" << "3";
        QTest::newRow("fraction") << "3.5" << "3.5";
        QTest::newRow("tenth") << "0.1" << "0.1";
        QTest::newRow("int") << "7" << "7";
        QTest::newRow("flag") << "true" << "true";
        QTest::newRow("text") << "\"x y\"" << "x y";
        QTest::newRow("absent") << "" << "dflt";
        QTest::newRow("null") << "null" << "dflt";
        // 1e20 is beyond the int64_t range (about 9.2e18), so dropping the fraction by a cast to
        // int64_t cannot produce these digits.
        QTest::newRow("big whole real") << "1e20" << "100000000000000000000";
    }
    void strGetter() {
        QFETCH(QString, value);
        QFETCH(QString, s);
        Json m = Json::object();
        if (!value.isEmpty()) m["k"] = Json::parse(value.toStdString());
        QCOMPARE(JsonView(m).s("k", "dflt"), s);
        // Without a fallback argument an absent key reads as an empty string.
        if (value.isEmpty()) QCOMPARE(JsonView(m).s("k"), QString());
    }

    void listsAndMaps() {
        JsonView v(parseJ(R"({"l":[{"a":1},5,{"a":2},null],"m":{"x":1},"n":null,"s":["a",null,2,2.0]})"));
        const auto l = v.l("l");
        // The 5 and the null are dropped and the order is kept, so l[1] is the item at index 2 of
        // the source list.
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0].i("a"), 1);
        QCOMPARE(l[1].i("a"), 2);
        QVERIFY(v.l("m").isEmpty());
        QVERIFY(v.l("absent").isEmpty());
        QVERIFY(v.m("m").has_value());
        QVERIFY(!v.m("l").has_value());
        QCOMPARE(v.m("m")->i("x"), 1);
        // A key holding null counts as not present.
        QVERIFY(!v.has("n"));
        QVERIFY(v.has("m"));
        // Null is skipped, while 2 and 2.0 both turn into "2", the same whole-number form that s()
        // gives.
        QCOMPARE(json::asStrList(v["s"]), (QStringList{"a", "2", "2"}));
        QCOMPARE(json::asMapList(v["l"]).size(), size_t(2));
        QVERIFY(json::asMap(Json::array()).is_object());
        QVERIFY(!json::asMapOrNull(Json(3)).has_value());
    }

    // A view of a list item keeps the shared document alive after the owner is gone.
    void sharedDocument() {
        struct Item : JsonView { using JsonView::JsonView; explicit Item(const JsonView& v) : JsonView(v) {} QString name() const { return s("name"); } };
        QList<Item> items;
        {
            // The parsed document is a temporary that ends with this statement, so the name() call
            // below works only if the items share ownership of it. The 7 is not a map and is
            // skipped, which puts "b" at index 1.
            items = models::mapList<Item>(parseJ(R"([{"name":"a"},7,{"name":"b"}])"));
        }
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1].name(), QString("b"));
        QVERIFY(models::mapList<Item>(Json("x")).isEmpty());
        QVERIFY(JsonView(Json(5)).map().is_object());
    }

    void rounding_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("r");
        QTest::newRow("2.5") << 2.5 << qint64(3);
        // The rows agree with floor(x + 0.5): -2.5 gives floor(-2.0) = -2 and -2.6 gives
        // floor(-2.1) = -3. std::round would give -3 for both.
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("-2.6") << -2.6 << qint64(-3);
        QTest::newRow("-0.5") << -0.5 << qint64(0);
        QTest::newRow("0.49999") << 0.49999 << qint64(0);
    }
    void rounding() {
        QFETCH(double, x);
        QFETCH(qint64, r);
        QCOMPARE(json::jsRound(x), r);
    }

    void neverThrows() {
        // Mistyped and odd values in every getter.
        const char* docs[] = {R"({"k":[1,2]})", R"({"k":{"a":1}})", R"({"k":""})", R"({"k":"  "})",
                              R"({"k":"-"})", R"({"k":"0x"})", R"({"k":"1e"})", R"({"k":1e308})",
                              R"({"k":-1e308})", R"({"k":18446744073709551615})"};
        // Results are discarded because returning at all is the check; an exception escaping from
        // a getter fails the test.
        for (const char* d : docs) {
            JsonView v(parseJ(d));
            (void)v.s("k"); (void)v.i("k"); (void)v.n("k"); (void)v.b("k"); (void)v.m("k"); (void)v.l("k");
            (void)v.iN("k"); (void)v.nN("k"); (void)v.toString();
        }
        // 2^64 - 1 does not fit int64_t. Passing through a signed integer would wrap it to -1, so
        // n() must convert from the unsigned value.
        QCOMPARE(JsonView(parseJ(R"({"k":18446744073709551615})")).n("k"), 18446744073709551615.0);
    }

    // Nesting: up to the limit a document parses, one level more (or a
    // stack-breaking 200 KB of brackets) is refused like malformed text, by
    // every form of the parser. Brackets inside texts do not count.
    void nestingLimit_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("parses");
        // Wraps inner in depth levels of brackets. Maps need a key at each level, so nested(2,
        // '{', '}') gives {"k":{"k":1}}.
        auto nested = [](int depth, char open, char close, const QByteArray& inner = "1") {
            QByteArray t;
            for (int i = 0; i < depth; ++i) t += open == '{' ? QByteArray("{\"k\":") : QByteArray(1, open);
            t += inner;
            for (int i = 0; i < depth; ++i) t += close;
            return t;
        };
        QTest::newRow("lists at the limit") << nested(json::kMaxDepth, '[', ']') << true;
        QTest::newRow("lists one deeper") << nested(json::kMaxDepth + 1, '[', ']') << false;
        QTest::newRow("maps one deeper") << nested(json::kMaxDepth + 1, '{', '}') << false;
        QTest::newRow("200 KB of lists") << nested(100'000, '[', ']') << false;
        // Malformed in any case; the point is that the parser must return a refusal without
        // recursing once per bracket and exhausting the stack.
        QTest::newRow("200 KB of lists, never closed") << QByteArray(200'000, '[') << false;
        // The real depth is exactly at the limit, so counting even one bracket inside the text
        // would refuse it. The escaped quote checks that the text is not taken as ended before the
        // last two brackets.
        QTest::newRow("brackets in a text") << nested(json::kMaxDepth, '[', ']', "\"[[[[{{{{\\\"[[\"") << true;
    }
    void nestingLimit() {
        QFETCH(QByteArray, text);
        QFETCH(bool, parses);
        // The three overloads take bytes, a QString and a pointer range with an exclusive end.
        // They must agree on each row, and a refusal is an empty result.
        QCOMPARE(json::parse(text).has_value(), parses);
        QCOMPARE(json::parse(QString::fromUtf8(text)).has_value(), parses);
        QCOMPARE(json::parse(text.constData(), text.constData() + text.size()).has_value(), parses);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below is
// required because a Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TstJson)
#include "tst_json.moc"
