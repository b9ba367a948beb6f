// Random JSON values fed to every getter of every model class: nothing may
// throw or crash, and no number that a getter gives may be NaN or infinite.
// The seed is fixed; ZELMORA_FUZZ_SEED picks another one to explore.

#include "model_getters.h"

#include <QtTest>

#include <limits>
#include <random>

namespace {

class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}

    // An object over the getters' own keys, so that the values reach them.
    // Nested objects get a few keys only, which keeps the documents small.
    Json object(int depth) {
        Json o = Json::object();
        const auto& keys = modeltest::keys();
        if (depth >= 2) {
            for (const char* k : keys)
                if (chance(35)) o[k] = value(depth);
        } else {
            for (int n = pick(8); n > 0; --n) o[keys[pick(int(keys.size()))]] = value(depth);
        }
        if (chance(10)) o["\xef\xbf\xbd key"] = value(depth);
        return o;
    }

    Json value(int depth) {
        switch (pick(depth > 0 ? 9 : 7)) {
        case 0: return nullptr;
        case 1: return chance(50);
        case 2: return integer();
        case 3: return real();
        case 4:
        case 5:
        case 6: return text();
        case 7: {
            Json a = Json::array();
            const int n = pick(5);
            for (int k = 0; k < n; ++k) a.push_back(chance(60) ? object(depth - 1) : value(depth - 1));
            return a;
        }
        default: return object(depth - 1);
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }

    Json integer() {
        static const int64_t fixed[] = {0, 1, -1, 2, std::numeric_limits<int64_t>::max(),
                                        std::numeric_limits<int64_t>::min(), 9007199254740993LL};
        switch (pick(4)) {
        case 0: return fixed[pick(int(std::size(fixed)))];
        case 1: return std::numeric_limits<uint64_t>::max();
        case 2: return uint64_t(1) << 63;
        default: return std::uniform_int_distribution<int64_t>(-1000000, 1000000)(rng_);
        }
    }

    Json real() {
        static const double fixed[] = {0.5, -2.5, -0.0, 1e308, -1e308, 5e-324, 9.3e18, -9.3e18,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity()};
        if (chance(60)) return fixed[pick(int(std::size(fixed)))];
        return std::uniform_real_distribution<double>(-1e7, 1e7)(rng_);
    }

    Json text() {
        static const char* fixed[] = {"", " 42 ", "0x1F", "0x", "-", "+", "1e999", "-1e999", "1e", ".", "NaN",
                                      "Infinity", "-Infinity", "true", " TRUE ", "1", "0", "open", "in", "abc",
                                      "{\"blocks\":[]}", "\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd\x01", "9223372036854775808",
                                      "-9223372036854775809", "0xFFFFFFFFFFFFFFFFFF"};
        switch (pick(4)) {
        case 0: {
            // Random bytes as the request core hands them on: whatever is not
            // UTF-8 has become U+FFFD.
            QByteArray bytes(pick(12), '\0');
            for (auto& c : bytes) c = char(pick(256));
            return QString::fromUtf8(bytes).toStdString();
        }
        case 1: return std::string(size_t(2000 + pick(2000)), '9');
        default: return fixed[pick(int(std::size(fixed)))];
        }
    }

    std::mt19937 rng_;
};

uint32_t seed() {
    bool ok = false;
    const uint32_t s = qEnvironmentVariable("ZELMORA_FUZZ_SEED").toUInt(&ok);
    return ok ? s : 20261215u;
}

// Runs every getter over the view; the first failure names getter and input.
void readAll(const JsonView& view, const Json& input) {
    for (const auto& e : modeltest::getters()) {
        QString out;
        try {
            out = e.get(view);
        } catch (const std::exception& ex) {
            QFAIL(qPrintable(QStringLiteral("%1 threw %2 on %3")
                                 .arg(QLatin1String(e.name), QString::fromUtf8(ex.what()),
                                      QString::fromStdString(input.dump()).left(1500))));
        }
        QVERIFY2(!out.contains(QLatin1String("NOT FINITE")), e.name);
    }
}

} // namespace

class TstModelsFuzz : public QObject {
    Q_OBJECT
private slots:
    void randomObjects() {
        const uint32_t s = seed();
        qInfo("seed %u", s);
        Gen gen(s);
        for (int round = 0; round < 1000; ++round) {
            const Json input = gen.object(2);
            readAll(JsonView(input), input);
            if (QTest::currentTestFailed()) return;
        }
    }

    // Whole answers that are not objects at all.
    void randomValues() {
        Gen gen(seed() + 1);
        for (int round = 0; round < 500; ++round) {
            const Json input = gen.value(2);
            readAll(JsonView(input), input);
            if (QTest::currentTestFailed()) return;
        }
    }

    // Views over items of one shared document, as list answers give them.
    void itemsOfSharedList() {
        Gen gen(seed() + 2);
        Json list = Json::array();
        for (int k = 0; k < 200; ++k) list.push_back(gen.value(2));
        const auto views = models::mapList<JsonView>(list);
        for (const auto& v : views) {
            readAll(v, v.map());
            if (QTest::currentTestFailed()) return;
        }
    }
};

QTEST_GUILESS_MAIN(TstModelsFuzz)
#include "tst_models_fuzz.moc"
