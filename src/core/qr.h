#pragma once
// A QR Code encoder of our own (ISO/IEC 18004): byte mode without ECI,
// error correction level L, versions 1 to 10, all eight masks scored and the
// lowest score taken. No widgets: views and documents share it.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qr {

// n rows of n flags (true = dark), row 0 at the top; no quiet zone.
using Matrix = std::vector<std::vector<bool>>;

constexpr int kMaxBytes = 271;

// None for a text that is empty after trimming or longer than 271 UTF-8 bytes.
std::optional<Matrix> qrMatrix(const QString& text);

// ---- the steps, open for tests

struct Grid {
    explicit Grid(int n) : size(n), modules(n, std::vector<bool>(n)), reserved(n, std::vector<bool>(n)) {}
    int size;
    Matrix modules;
    Matrix reserved;
    void set(int row, int col, bool dark) {
        modules[row][col] = dark;
        reserved[row][col] = true;
    }
};

void gfInit_();
int exp_(int i);  // alpha^i, 0 <= i < 512
int log_(int v);  // 1 <= v < 256
int gfMul_(int a, int b);
// Coefficients from the highest power down; the first is 1.
std::vector<int> rsGenerator_(int count);
std::vector<int> rsEncode_(const std::vector<int>& data, int count);

// The version that holds that many bytes (0: none).
int versionFor_(int bytes);
// Data codewords of a version, and its blocks: (data codewords, count) per block.
int dataCodewords_(int version);
std::vector<int> blockSizes_(int version);
int ecPerBlock_(int version);
// The interleaved data and error correction codewords of the bytes.
std::vector<int> codewords_(const std::vector<uint8_t>& bytes, int version);

void finder_(Grid& g, int row, int col);
void placeFunction_(Grid& g, int version);
void placeData_(Grid& g, const std::vector<int>& codewords, int mask);
void placeFormat_(Grid& g, int mask);
int formatBits_(int mask);
int versionBits_(int version);
int bchDigit_(int value);
bool maskHolds_(int mask, int i, int j);
// The score of a symbol: the sum of the four parts below.
int penalty_(const Grid& g);
int penaltyRuns_(const Grid& g);
int penaltyBlocks_(const Grid& g);
int penaltyFinders_(const Grid& g);
int penaltyBalance_(const Grid& g);

} // namespace qr
