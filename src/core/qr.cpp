/*
 * Turns text into the module matrix of a QR symbol, in byte mode at level L, for versions 1 to 10.
 * qrMatrix picks the smallest version that fits, and codewords_ builds the data and error
 * correction once. Then each of the eight masks gets its own grid, filled in a fixed order:
 * placeFunction_ reserves cells, placeData_ fills the rest, placeFormat_ records the mask. The
 * grid with the lowest penalty wins. The only shared state is the table of powers and logarithms
 * behind gfMul_, built on first use.
 */
#include "core/qr.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qr {

namespace {

// The powers are stored twice over so that gfMul_ can add two logarithms, at most 254 + 254 = 508,
// and index without a modulo. Zero is no power of 2 and has no logarithm, so gfMul_ answers for it
// before looking anything up.
struct Field {
    bool ready = false;
    std::array<int, 512> exp{};
    std::array<int, 256> log{};
};

Field& field() {
    static Field f;
    return f;
}

// Level L of the standard's table: groups of (blocks, data codewords per block).
struct LevelL {
    int ec;  // error correction codewords per block
    int blocks1, data1, blocks2, data2;
};

// Indexed by version - 1, so callers must keep the version within 1 to 10. The last row reads 2 *
// 68 + 2 * 69 = 274 data codewords, with 18 for error correction in each of the four blocks.
constexpr std::array<LevelL, 10> kLevelL{{
    {7, 1, 19, 0, 0},
    {10, 1, 34, 0, 0},
    {15, 1, 55, 0, 0},
    {20, 1, 80, 0, 0},
    {26, 1, 108, 0, 0},
    {18, 2, 68, 0, 0},
    {20, 2, 78, 0, 0},
    {24, 2, 97, 0, 0},
    {30, 2, 116, 0, 0},
    {18, 2, 68, 2, 69},
}};

const std::vector<int>& alignmentCentres(int version) {
    static const std::vector<int> table[10] = {
        {}, {6, 18}, {6, 22}, {6, 26}, {6, 30}, {6, 34}, {6, 22, 38}, {6, 24, 42}, {6, 26, 46}, {6, 28, 50},
    };
    return table[version - 1];
}

struct Bits {
    std::vector<bool> bits;
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
    }
};

int countBits(int version) { return version <= 9 ? 8 : 16; }

} // namespace

void gfInit_() {
    Field& f = field();
    if (f.ready) return;
    int x = 1;
    for (int i = 0; i < 255; ++i) {
        f.exp[i] = x;
        f.log[x] = i;
        x <<= 1;
        // Reduces the doubled value back to eight bits: 128 doubles to 256, and 256 ^ 285 gives
        // 29.
        if (x & 0x100) x ^= 285;
    }
    // Must run upwards, as the entry at 510 copies the one at 255, which this loop wrote first.
    for (int i = 255; i < 512; ++i) f.exp[i] = f.exp[i - 255];
    f.ready = true;
}

int exp_(int i) {
    gfInit_();
    return field().exp[i];
}

int log_(int v) {
    gfInit_();
    return field().log[v];
}

int gfMul_(int a, int b) {
    if (a == 0 || b == 0) return 0;
    gfInit_();
    const Field& f = field();
    return f.exp[f.log[a] + f.log[b]];
}

// Coefficients come highest power first with a leading 1; a count of 2 gives {1, 3, 2}.
std::vector<int> rsGenerator_(int count) {
    std::vector<int> g{1};
    for (int i = 0; i < count; ++i) {
        // g times (x + alpha^i)
        std::vector<int> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= gfMul_(g[j], exp_(i));
        }
        g = std::move(next);
    }
    return g;
}

// Polynomial division with a shift register: after the last data codeword, cells holds the
// remainder, which is the error correction. The generator's leading 1 is skipped by g[j + 1],
// since the shift already removed that term. Data {1} with a count of 2 gives {3, 2}.
std::vector<int> rsEncode_(const std::vector<int>& data, int count) {
    const std::vector<int> g = rsGenerator_(count);
    std::vector<int> cells(count, 0);
    for (int d : data) {
        const int factor = d ^ (count > 0 ? cells[0] : 0);
        if (count == 0) continue;
        std::rotate(cells.begin(), cells.begin() + 1, cells.end());
        cells.back() = 0;
        for (int j = 0; j < count; ++j) cells[j] ^= gfMul_(factor, g[j + 1]);
    }
    return cells;
}

int dataCodewords_(int version) {
    const LevelL& l = kLevelL[version - 1];
    return l.blocks1 * l.data1 + l.blocks2 * l.data2;
}

std::vector<int> blockSizes_(int version) {
    const LevelL& l = kLevelL[version - 1];
    std::vector<int> out(l.blocks1, l.data1);
    out.insert(out.end(), l.blocks2, l.data2);
    return out;
}

int ecPerBlock_(int version) { return kLevelL[version - 1].ec; }

int versionFor_(int bytes) {
    // Mode, length field and data must fit together. Version 1 has 152 bits: 17 bytes need 4 + 8 +
    // 136 = 148, while 18 need 156 and move on to version 2. Version 10 ends at 271 bytes; beyond
    // that the answer is 0.
    for (int v = 1; v <= 10; ++v)
        if (4 + countBits(v) + 8 * bytes <= 8 * dataCodewords_(v)) return v;
    return 0;
}

std::vector<int> codewords_(const std::vector<uint8_t>& bytes, int version) {
    const int total = dataCodewords_(version);
    Bits b;
    b.put(0b0100, 4);
    b.put(uint32_t(bytes.size()), countBits(version));
    for (uint8_t byte : bytes) b.put(byte, 8);
    const int room = 8 * total;
    // The terminator is up to four zero bits, cut short when less room is left.
    b.put(0, std::min<int>(4, room - int(b.bits.size())));
    while (b.bits.size() % 8) b.bits.push_back(false);
    std::vector<int> data;
    for (size_t i = 0; i < b.bits.size(); i += 8) {
        int c = 0;
        for (int k = 0; k < 8; ++k) c = (c << 1) | int(b.bits[i + k]);
        data.push_back(c);
    }
    // Fills the unused codewords with 236 and 17 in turn. A single byte in version 1 takes 3
    // codewords, so 16 of these follow.
    for (bool first = true; int(data.size()) < total; first = !first) data.push_back(first ? 236 : 17);

    const int ec = ecPerBlock_(version);
    std::vector<std::vector<int>> blocks, ecs;
    size_t at = 0;
    for (int len : blockSizes_(version)) {
        blocks.emplace_back(data.begin() + at, data.begin() + at + len);
        ecs.push_back(rsEncode_(blocks.back(), ec));
        at += len;
    }
    // Blocks are interleaved: the first codeword of each, then the second, and so on. In version
    // 10 the last round takes only from the two blocks of 69. Error correction follows in the same
    // manner.
    size_t longest = 0;
    for (const auto& bl : blocks) longest = std::max(longest, bl.size());
    std::vector<int> out;
    for (size_t i = 0; i < longest; ++i)
        for (const auto& bl : blocks)
            if (i < bl.size()) out.push_back(bl[i]);
    for (int i = 0; i < ec; ++i)
        for (const auto& e : ecs) out.push_back(e[i]);
    return out;
}

void finder_(Grid& g, int row, int col) {
    // Starts at -1 and ends at 7 to include the light border around the 7 by 7 pattern; the parts
    // outside the grid are skipped.
    for (int r = -1; r <= 7; ++r)
        for (int c = -1; c <= 7; ++c) {
            const int y = row + r, x = col + c;
            if (y < 0 || y >= g.size || x < 0 || x >= g.size) continue;
            const bool ring = (r == 0 || r == 6 || c == 0 || c == 6) && r >= 0 && r <= 6 && c >= 0 && c <= 6;
            const bool centre = r >= 2 && r <= 4 && c >= 2 && c <= 4;
            g.set(y, x, ring || centre);
        }
}

void placeFunction_(Grid& g, int version) {
    const int n = g.size;
    finder_(g, 0, 0);
    finder_(g, 0, n - 7);
    finder_(g, n - 7, 0);
    const std::vector<int>& centres = alignmentCentres(version);
    for (int r : centres)
        for (int c : centres) {
            // Skips centres that fall on a finder; version 2 keeps only (18, 18). The alignment
            // patterns must come before the timing lines, which would otherwise reserve centres
            // such as (6, 22) in version 7 and suppress their patterns.
            if (g.reserved[r][c]) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    g.set(r + dy, c + dx, std::max(std::abs(dy), std::abs(dx)) != 1);
        }
    for (int i = 8; i <= n - 9; ++i) {
        if (!g.reserved[6][i]) g.set(6, i, i % 2 == 0);
        if (!g.reserved[i][6]) g.set(i, 6, i % 2 == 0);
    }
    // Holds the format cells with a light value until placeFormat_ writes them, so that placeData_
    // does not put data there. The timing cells crossing here are left alone.
    for (int i = 0; i <= 8; ++i) {
        if (!g.reserved[8][i]) g.set(8, i, false);
        if (!g.reserved[i][8]) g.set(i, 8, false);
    }
    for (int i = 0; i < 8; ++i) {
        g.set(8, n - 1 - i, false);
        g.set(n - 1 - i, 8, false);
    }
    // This module is dark in every symbol. The loop above has just set it light, so the order
    // matters.
    g.set(n - 8, 8, true);
    if (version >= 7) {
        const int bits = versionBits_(version);
        // Two transposed copies of the 18 bits, lowest first, beside the top right and bottom left
        // finders.
        for (int i = 0; i < 18; ++i) {
            const bool dark = (bits >> i) & 1;
            g.set(i / 3, n - 11 + i % 3, dark);
            g.set(n - 11 + i % 3, i / 3, dark);
        }
    }
}

bool maskHolds_(int mask, int i, int j) {
    switch (mask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    case 7: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    default: return false;
    }
}

void placeData_(Grid& g, const std::vector<int>& codewords, int mask) {
    const int n = g.size;
    const size_t totalBits = codewords.size() * 8;
    size_t bit = 0;
    bool upwards = true;
    for (int x = n - 1; x >= 1; x -= 2) {
        // Columns are taken in pairs from the right, alternately up and down. Column 6 belongs to
        // the timing line, so the pairs after it are 5-4, 3-2 and 1-0.
        if (x == 6) x = 5;
        for (int k = 0; k < n; ++k) {
            const int row = upwards ? n - 1 - k : k;
            for (int c = x; c >= x - 1; --c) {
                if (g.reserved[row][c]) continue;
                bool dark = false;
                // Highest bit of each codeword first. Cells left over after the last bit count as
                // light but are still masked.
                if (bit < totalBits) dark = (codewords[bit / 8] >> (7 - bit % 8)) & 1;
                ++bit;
                if (maskHolds_(mask, row, c)) dark = !dark;
                g.modules[row][c] = dark;
            }
        }
        upwards = !upwards;
    }
}

int bchDigit_(int value) {
    int digits = 0;
    while (value != 0) {
        ++digits;
        value = int(unsigned(value) >> 1);
    }
    return digits;
}

namespace {

int bchRemainder(int value, int generator) {
    const int g = bchDigit_(generator);
    while (bchDigit_(value) >= g) value ^= generator << (bchDigit_(value) - g);
    return value;
}

} // namespace

int formatBits_(int mask) {
    const int data = (0b01 << 3) | mask;  // level L, then the mask
    const int v = data << 10;
    // For mask 0 the data is 8, shifted to 0x2000; the remainder 0x3D6 and the final XOR make
    // 0x77C4.
    return (v | bchRemainder(v, 0x537)) ^ 0x5412;
}

int versionBits_(int version) {
    const int v = version << 12;
    return v | bchRemainder(v, 0x1F25);
}

void placeFormat_(Grid& g, int mask) {
    const int n = g.size;
    const int bits = formatBits_(mask);
    for (int i = 0; i < 15; ++i) {
        const bool dark = (bits >> i) & 1;
        // Both copies step over the timing lines: the row goes from 5 to 7, and the column below
        // from 7 to 5.
        const int row = i <= 5 ? i : i == 6 ? 7 : i == 7 ? 8 : n - 15 + i;
        g.set(row, 8, dark);
        const int col = i <= 7 ? n - 1 - i : i == 8 ? 7 : 14 - i;
        g.set(8, col, dark);
    }
    g.set(n - 8, 8, true);
}

namespace {

bool moduleAt(const Grid& g, bool rows, int line, int k) { return rows ? g.modules[line][k] : g.modules[k][line]; }

} // namespace

int penaltyRuns_(const Grid& g) {
    const int n = g.size;
    int score = 0;
    for (const bool rows : {true, false})
        for (int line = 0; line < n; ++line) {
            int run = 1;
            // Runs one step past the end to close the last run; k < n is tested first, so nothing
            // outside the grid is read.
            for (int k = 1; k <= n; ++k) {
                if (k < n && moduleAt(g, rows, line, k) == moduleAt(g, rows, line, k - 1)) {
                    ++run;
                    continue;
                }
                // A run of 5 costs 3, and each further module one more.
                if (run >= 5) score += run - 2;
                run = 1;
            }
        }
    return score;
}

int penaltyBlocks_(const Grid& g) {
    const Matrix& m = g.modules;
    int score = 0;
    for (int r = 0; r + 1 < g.size; ++r)
        for (int c = 0; c + 1 < g.size; ++c) {
            const bool v = m[r][c];
            // Squares may overlap, so a plain 3 by 3 area counts four times and costs 12.
            if (m[r][c + 1] == v && m[r + 1][c] == v && m[r + 1][c + 1] == v) score += 3;
        }
    return score;
}

int penaltyFinders_(const Grid& g) {
    static constexpr bool kPattern[7] = {true, false, true, true, true, false, true};
    const int n = g.size;
    int score = 0;
    for (const bool rows : {true, false})
        for (int line = 0; line < n; ++line)
            for (int k = 0; k + 7 <= n; ++k) {
                bool match = true;
                for (int p = 0; p < 7 && match; ++p) match = moduleAt(g, rows, line, k + p) == kPattern[p];
                if (!match) continue;
                // Four light modules inside the symbol; outside ones do not count as light.
                auto lightFrom = [&](int from) {
                    if (from < 0 || from + 4 > n) return false;
                    for (int p = from; p < from + 4; ++p)
                        if (moduleAt(g, rows, line, p)) return false;
                    return true;
                };
                // Light on both sides still costs 40 only once.
                if (lightFrom(k - 4) || lightFrom(k + 7)) score += 40;
            }
    return score;
}

int penaltyBalance_(const Grid& g) {
    long dark = 0;
    for (const auto& row : g.modules)
        for (bool d : row) dark += d;
    const long cells = long(g.size) * g.size;
    if (cells == 0) return 0;
    const int p = int(100 * dark / cells);
    // Integer division makes steps of five percent: 54 percent dark costs nothing, 57 costs 10.
    return 10 * (std::abs(p - 50) / 5);
}

int penalty_(const Grid& g) { return penaltyRuns_(g) + penaltyBlocks_(g) + penaltyFinders_(g) + penaltyBalance_(g); }

std::optional<Matrix> qrMatrix(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    gfInit_();
    const QByteArray utf8 = trimmed.toUtf8();
    if (utf8.size() > kMaxBytes) return std::nullopt;
    const int version = versionFor_(int(utf8.size()));
    if (version == 0) return std::nullopt;
    const std::vector<uint8_t> bytes(utf8.begin(), utf8.end());
    const std::vector<int> words = codewords_(bytes, version);
    const int n = 4 * version + 17;
    std::optional<Grid> best;
    int bestScore = 0;
    for (int mask = 0; mask < 8; ++mask) {
        Grid g(n);
        placeFunction_(g, version);
        placeData_(g, words, mask);
        placeFormat_(g, mask);
        // Scored only when complete, because the format bits differ between masks and count too.
        // On a tie the lower mask stays, and the first pass always fills best, so it holds a grid
        // after the loop.
        const int s = penalty_(g);
        if (!best || s < bestScore) {
            best = std::move(g);
            bestScore = s;
        }
    }
    return best->modules;
}

} // namespace qr
