// The QR encoder: versions and sizes, the Reed-Solomon code, format and
// version bits, function patterns, the penalty's four parts, the mask
// choice, and symbols read back by an independent decoder (zbarimg).
#include "core/qr.h"

#include "support/fixtures.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int moduleCount(int version) { return 4 * version + 17; }

// The matrix on white with a quiet zone of that many modules.
QImage picture(const qr::Matrix& m, int quiet = 4, int scale = 4) {
    const int n = int(m.size());
    QImage img((n + 2 * quiet) * scale, (n + 2 * quiet) * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (m[r][c])
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x) img.setPixel((c + quiet) * scale + x, (r + quiet) * scale + y, 0xff000000);
    return img;
}

// What zbarimg reads from the picture, as raw bytes.
QByteArray decode(const QImage& img) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    img.save(file);
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    p.waitForFinished(30000);
    QByteArray out = p.readAllStandardOutput();
    if (out.endsWith('\n')) out.chop(1);
    return out;
}

// The mask a symbol was written with, from its top-left format copy.
int maskOf(const qr::Matrix& m) {
    int bits = 0;
    for (int i = 0; i < 15; ++i) {
        const int row = i <= 5 ? i : i == 6 ? 7 : 8;
        const int col = i <= 7 ? 8 : i == 8 ? 7 : 14 - i;
        if (i <= 7 ? m[row][8] : m[8][col]) bits |= 1 << i;
    }
    for (int mask = 0; mask < 8; ++mask)
        if (qr::formatBits_(mask) == bits) return mask;
    return -1;
}

qr::Grid grid(const QStringList& rows) {
    qr::Grid g(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) g.modules[r][c] = rows[r][c] == QLatin1Char('#');
    return g;
}

} // namespace

class TstQr : public QObject {
    Q_OBJECT

private slots:
    void versions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");  // 0: none
        const int capacity[] = {17, 32, 53, 78, 106, 134, 154, 192, 230, 271};
        for (int v = 1; v <= 10; ++v) {
            const QByteArray tag = QByteArray::number(v);
            QTest::newRow("version " + tag + " full") << QString(capacity[v - 1], QLatin1Char('a')) << moduleCount(v);
            if (v < 10)
                QTest::newRow("version " + tag + " plus one") << QString(capacity[v - 1] + 1, QLatin1Char('a'))
                                                               << moduleCount(v + 1);
        }
        QTest::newRow("272 bytes") << QString(272, QLatin1Char('a')) << 0;
        QTest::newRow("100 Cyrillic letters are 200 bytes") << QString(100, QChar(0x0416)) << moduleCount(9);
        QTest::newRow("136 Cyrillic letters: 272 bytes") << QString(136, QChar(0x0416)) << 0;
        QTest::newRow("blanks around are not counted") << "   " + QString(17, QLatin1Char('a')) + "\n\t " << 21;
        QTest::newRow("blanks only") << " \t\n " << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one character") << "1" << 21;
    }
    void versions() {
        QFETCH(QString, text);
        QFETCH(int, size);
        const std::optional<qr::Matrix> m = qr::qrMatrix(text);
        QCOMPARE(m.has_value(), size > 0);
        if (!m) return;
        QCOMPARE(int(m->size()), size);
        for (const auto& row : *m) QCOMPARE(int(row.size()), size);
    }

    void trimmedTextGivesTheSameSymbol() {
        QCOMPARE(*qr::qrMatrix(QStringLiteral("  Salom  ")), *qr::qrMatrix(QStringLiteral("Salom")));
    }

    void field() {
        qr::gfInit_();
        QCOMPARE(qr::exp_(0), 1);
        QCOMPARE(qr::exp_(8), 29);  // x^8 = x^4 + x^3 + x^2 + 1
        QCOMPARE(qr::exp_(255), 1);
        QCOMPARE(qr::exp_(300), qr::exp_(45));
        for (int v = 1; v < 256; ++v) QCOMPARE(qr::exp_(qr::log_(v)), v);
        QCOMPARE(qr::gfMul_(0, 7), 0);
        QCOMPARE(qr::gfMul_(2, 128), 29);
        QCOMPARE(qr::gfMul_(3, 7), 9);  // (x + 1)(x^2 + x + 1) = x^3 + 1
    }

    // The generators of the standard's annex, written as powers of alpha.
    void generators_data() {
        QTest::addColumn<int>("degree");
        QTest::addColumn<QList<int>>("powers");
        QTest::newRow("7") << 7 << QList<int>{0, 87, 229, 146, 149, 238, 102, 21};
        QTest::newRow("10") << 10 << QList<int>{0, 251, 67, 46, 61, 118, 70, 64, 94, 32, 45};
        QTest::newRow("2") << 2 << QList<int>{0, 25, 1};
    }
    void generators() {
        QFETCH(int, degree);
        QFETCH(QList<int>, powers);
        const std::vector<int> g = qr::rsGenerator_(degree);
        QCOMPARE(int(g.size()), degree + 1);
        for (int i = 0; i <= degree; ++i) QCOMPARE(qr::log_(g[i]), powers[i]);
    }

    // Every generator in use vanishes at alpha^0 .. alpha^(k-1).
    void generatorRoots() {
        for (int k : {7, 10, 15, 18, 20, 24, 26, 30}) {
            const std::vector<int> g = qr::rsGenerator_(k);
            QCOMPARE(g.front(), 1);
            for (int i = 0; i < k; ++i) {
                int value = 0;
                for (int c : g) value = qr::gfMul_(value, qr::exp_(i)) ^ c;
                QCOMPARE(value, 0);
            }
        }
    }

    // The worked example of the standard: "01234567" as 1-M, 16 data and 10 error correction codewords.
    void knownBlock() {
        const std::vector<int> data{16, 32, 12, 86, 97, 128, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17};
        QCOMPARE(qr::rsEncode_(data, 10), (std::vector<int>{165, 36, 212, 193, 237, 54, 199, 135, 44, 85}));
        // A block times x^k plus its remainder is a multiple of the generator: zero at every root.
        std::vector<int> all = data;
        const std::vector<int> ec = qr::rsEncode_(data, 10);
        all.insert(all.end(), ec.begin(), ec.end());
        for (int i = 0; i < 10; ++i) {
            int value = 0;
            for (int c : all) value = qr::gfMul_(value, qr::exp_(i)) ^ c;
            QCOMPARE(value, 0);
        }
    }

    // "HELLO" in byte mode, version 1: 0100, count 00000101, the five bytes,
    // the terminator 0000, then the pad codewords.
    void dataCodewords() {
        const std::vector<uint8_t> bytes{'H', 'E', 'L', 'L', 'O'};
        QCOMPARE(qr::versionFor_(5), 1);
        const std::vector<int> words = qr::codewords_(bytes, 1);
        QCOMPARE(int(words.size()), 26);
        const std::vector<int> data(words.begin(), words.begin() + 19);
        QCOMPARE(data, (std::vector<int>{0x40, 0x54, 0x84, 0x54, 0xC4, 0xC4, 0xF0, 236, 17, 236, 17, 236, 17, 236, 17,
                                         236, 17, 236, 17}));
        // 271 bytes in version 10: 16-bit count, a terminator of 4 bits fills the 274 codewords exactly;
        // the four blocks (68, 68, 69, 69) are interleaved.
        const std::vector<uint8_t> big(271, 'a');
        const std::vector<int> v10 = qr::codewords_(big, 10);
        QCOMPARE(int(v10.size()), 274 + 4 * 18);
        // Stream: 0x40 0x10 0xF6 then 0x16 ... 0x16, last 0x10.
        QCOMPARE(v10[0], 0x40);  // block 1, codeword 1
        QCOMPARE(v10[1], 0x16);  // block 2
        QCOMPARE(v10[4], 0x10);  // block 1, codeword 2
        QCOMPARE(v10[8], 0xF6);  // block 1, codeword 3
        QCOMPARE(v10[272], 0x16);  // codeword 69 of block 3
        QCOMPARE(v10[273], 0x10);  // codeword 69 of block 4: the stream's last
        QCOMPARE(qr::blockSizes_(10), (std::vector<int>{68, 68, 69, 69}));
        QCOMPARE(qr::ecPerBlock_(10), 18);
    }

    // The standard's table of format information for level L, and of version information.
    void formatAndVersionBits() {
        const int format[] = {0x77C4, 0x72F3, 0x7DAA, 0x789D, 0x662F, 0x6318, 0x6C41, 0x6976};
        for (int mask = 0; mask < 8; ++mask) QCOMPARE(qr::formatBits_(mask), format[mask]);
        QCOMPARE(qr::versionBits_(7), 0x07C94);
        QCOMPARE(qr::versionBits_(8), 0x085BC);
        QCOMPARE(qr::versionBits_(9), 0x09A99);
        QCOMPARE(qr::versionBits_(10), 0x0A4D3);
        QCOMPARE(qr::bchDigit_(0), 0);
        QCOMPARE(qr::bchDigit_(1), 1);
        QCOMPARE(qr::bchDigit_(0x537), 11);
        QCOMPARE(qr::bchDigit_(0x1F25), 13);
    }

    void functionPatterns() {
        const qr::Matrix m = *qr::qrMatrix(QString(140, QLatin1Char('x')));  // version 7
        const int n = 45;
        QCOMPARE(int(m.size()), n);
        // Finders: the outer ring and the centre dark, the ring between light, the separator light.
        for (auto [r0, c0] : {std::pair{0, 0}, std::pair{0, n - 7}, std::pair{n - 7, 0}})
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 7; ++c) {
                    const bool ring = r == 0 || r == 6 || c == 0 || c == 6;
                    const bool centre = r >= 2 && r <= 4 && c >= 2 && c <= 4;
                    QCOMPARE(bool(m[r0 + r][c0 + c]), ring || centre);
                }
        for (int i = 0; i < 8; ++i) {
            QVERIFY(!m[7][i] && !m[i][7] && !m[7][n - 1 - i] && !m[n - 8][i]);
        }
        // Timing, the dark module.
        for (int i = 8; i <= n - 9; ++i) {
            QCOMPARE(bool(m[6][i]), i % 2 == 0);
            QCOMPARE(bool(m[i][6]), i % 2 == 0);
        }
        QVERIFY(m[n - 8][8]);
        // Version 7's bits in both blocks.
        const int bits = qr::versionBits_(7);
        for (int i = 0; i < 18; ++i) {
            QCOMPARE(bool(m[i / 3][n - 11 + i % 3]), bool((bits >> i) & 1));
            QCOMPARE(bool(m[n - 11 + i % 3][i / 3]), bool((bits >> i) & 1));
        }
        // Alignment patterns at 6/22/38 where no finder is: 22,22 and 6,22 among them.
        for (auto [r, c] : {std::pair{22, 22}, std::pair{6, 22}, std::pair{38, 38}, std::pair{22, 6}}) {
            QVERIFY(m[r][c]);
            QVERIFY(!m[r - 1][c] && !m[r + 1][c - 1]);
            QVERIFY(m[r - 2][c - 2] && m[r + 2][c + 2]);
        }
        // Both format copies agree.
        const int mask = maskOf(m);
        QVERIFY(mask >= 0);
        const int f = qr::formatBits_(mask);
        for (int i = 0; i < 8; ++i) QCOMPARE(bool(m[8][n - 1 - i]), bool((f >> i) & 1));
        for (int i = 8; i < 15; ++i) QCOMPARE(bool(m[n - 15 + i][8]), bool((f >> i) & 1));
    }

    void penaltyParts_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("parts");  // runs, blocks, finder-like, balance
        // 5 x 5 light: a run of 5 in every row and column, 16 squares, 0 % dark.
        QTest::newRow("all light") << QStringList(5, QStringLiteral(".....")) << QList<int>{30, 48, 0, 100};
        QTest::newRow("checkerboard") << QStringList{"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"}
                                      << QList<int>{0, 0, 0, 0};
        // Runs of 7 give 5 each (7 rows; columns read 3, 1, 3); 2 x 6 light squares above and
        // below the dark row; 7 of 49 = 14 % -> 7 steps of 5 from 50.
        QTest::newRow("runs of seven") << QStringList{".......", ".......", ".......", "#######", ".......", ".......",
                                                      "......."}
                                       << QList<int>{35, 72, 0, 70};
        // A run of 6 gives 4; squares that overlap count each; 22 of 36 dark is 61 %.
        QTest::newRow("run of six, overlapping squares")
            << QStringList{"######", "###.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#."} << QList<int>{4, 6, 0, 20};
    }
    void penaltyParts() {
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, parts);
        const qr::Grid g = grid(rows);
        QCOMPARE(qr::penaltyRuns_(g), parts[0]);
        QCOMPARE(qr::penaltyBlocks_(g), parts[1]);
        QCOMPARE(qr::penaltyFinders_(g), parts[2]);
        QCOMPARE(qr::penaltyBalance_(g), parts[3]);
        QCOMPARE(qr::penalty_(g), parts[0] + parts[1] + parts[2] + parts[3]);
    }

    // The finder-like rule on one row; the other rows are dark, so no column reads a pattern.
    void finderLike_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("expected");
        QTest::newRow("light before") << "....#.###.#" << 40;
        QTest::newRow("light after") << "#.###.#...." << 40;
        QTest::newRow("light on both sides: once") << "....#.###.#...." << 40;
        QTest::newRow("at the edge, outside is not light") << "#.###.#...#" << 0;
        QTest::newRow("three light before, edge after") << "...#.###.#" << 0;
        QTest::newRow("two places") << "#.###.#....#.###.#" << 80;
        QTest::newRow("no pattern") << "#.##.##...." << 0;
    }
    void finderLike() {
        QFETCH(QString, row);
        QFETCH(int, expected);
        QStringList rows{row};
        while (rows.size() < row.size()) rows << QString(row.size(), QLatin1Char('#'));
        QCOMPARE(qr::penaltyFinders_(grid(rows)), expected);
        // The same along a column.
        qr::Grid t(int(row.size()));
        const qr::Grid g = grid(rows);
        for (int r = 0; r < t.size; ++r)
            for (int c = 0; c < t.size; ++c) t.modules[r][c] = g.modules[c][r];
        QCOMPARE(qr::penaltyFinders_(t), expected);
    }

    void balance_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("dark");
        QTest::addColumn<int>("expected");
        QTest::newRow("50 %") << 10 << 50 << 0;
        QTest::newRow("54 %") << 10 << 54 << 0;
        QTest::newRow("55 %") << 10 << 55 << 10;
        QTest::newRow("46 %") << 10 << 46 << 0;
        QTest::newRow("45 %") << 10 << 45 << 10;
        QTest::newRow("44 %") << 10 << 44 << 10;
        QTest::newRow("40 %") << 10 << 40 << 20;
        QTest::newRow("none dark") << 10 << 0 << 100;
        QTest::newRow("all dark") << 10 << 100 << 100;
        // 22 of 49 is 44.9 %: floored to 44 before the distance is taken.
        QTest::newRow("floor first") << 7 << 22 << 10;
        QTest::newRow("25 of 49") << 7 << 25 << 0;
    }
    void balance() {
        QFETCH(int, side);
        QFETCH(int, dark);
        QFETCH(int, expected);
        qr::Grid g(side);
        for (int i = 0; i < dark; ++i) g.modules[i / side][i % side] = true;
        QCOMPARE(qr::penaltyBalance_(g), expected);
    }

    // The lowest score wins, a tie goes to the lower mask.
    void maskChoice() {
        int ties = 0;
        for (int k = 0; k < 300 && ties < 3; ++k) {
            const QString text = QStringLiteral("Chek %1").arg(k);
            const QByteArray utf8 = text.toUtf8();
            const std::vector<uint8_t> bytes(utf8.begin(), utf8.end());
            const int version = qr::versionFor_(int(bytes.size()));
            const std::vector<int> words = qr::codewords_(bytes, version);
            std::vector<int> scores;
            for (int mask = 0; mask < 8; ++mask) {
                qr::Grid g(moduleCount(version));
                qr::placeFunction_(g, version);
                qr::placeData_(g, words, mask);
                qr::placeFormat_(g, mask);
                scores.push_back(qr::penalty_(g));
            }
            const int best = int(std::min_element(scores.begin(), scores.end()) - scores.begin());
            QCOMPARE(maskOf(*qr::qrMatrix(text)), best);
            if (std::count(scores.begin(), scores.end(), scores[best]) > 1) ++ties;
        }
        QVERIFY2(ties > 0, "no tie met among the texts tried");
    }

    // Read back by zbarimg: ASCII, Cyrillic, digits and long texts in every version.
    void decodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        QTest::newRow("digits") << "998901234567" << 1;
        QTest::newRow("address") << "https://zelmora.uz/r/1042" << 2;
        QTest::newRow("uzbek") << "Baraka do'koni, Chilonzor 9-kvartal, chek #1042" << 3;
        QTest::newRow("cyrillic") << QStringLiteral("Чек №1042, Баракa дўкони, Тошкент") << 4;  // 55 bytes
        const int capacity[] = {17, 32, 53, 78, 106, 134, 154, 192, 230, 271};
        for (int v = 1; v <= 10; ++v) {
            QString s;
            for (int i = 0; s.toUtf8().size() < capacity[v - 1]; ++i) s += QChar(QLatin1Char('A' + i % 26));
            QTest::newRow(qPrintable(QStringLiteral("full version %1").arg(v))) << s << v;
            QString cyr;
            while (cyr.toUtf8().size() + 2 <= capacity[v - 1]) cyr += QChar(char16_t(0x0430 + cyr.size() % 32));
            QTest::newRow(qPrintable(QStringLiteral("cyrillic version %1").arg(v))) << cyr << v;
        }
    }
    void decodes() {
        QFETCH(QString, text);
        QFETCH(int, version);
        const std::optional<qr::Matrix> m = qr::qrMatrix(text);
        QVERIFY(m);
        QCOMPARE(int(m->size()), moduleCount(version));
        QCOMPARE(decode(picture(*m)), text.trimmed().toUtf8());
    }
};

QTEST_MAIN(TstQr)
#include "tst_qr.moc"
