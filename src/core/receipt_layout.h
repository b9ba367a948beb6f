#pragma once
// The shop's receipt design: eleven ordered blocks, each shown or hidden, with
// a text size, an alignment and an optional dashed rule above it, plus the
// logo width, a note and a thank-you text. Stored on the service as the shop
// field "receipt_layout" (an object, or its JSON text).
//
// Also the preparation of a picture chosen as the receipt logo.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class QThreadPool;

class ReceiptBlock {
public:
    QString id;
    bool show = true;
    QString size = QStringLiteral("m");     // "s", "m", "l", "xl"
    QString align = QStringLiteral("center");  // "left", "center", "right"
    bool line = false;

    // Text scale of the size step.
    double k() const;
    // Only these blocks follow align; the others have a fixed row layout.
    bool alignable() const;
    ReceiptBlock copyWith(std::optional<QString> align = std::nullopt, std::optional<bool> line = std::nullopt,
                          std::optional<bool> show = std::nullopt, std::optional<QString> size = std::nullopt) const;
    // {"id", "show", "size", "align", "line"} in this order.
    Json toJson() const;

    bool operator==(const ReceiptBlock&) const = default;
};

size_t qHash(const ReceiptBlock& b, size_t seed = 0) noexcept;

class ReceiptLayout {
public:
    static constexpr int kNoteMax = 300;
    static constexpr int kThanksMax = 120;

    QList<ReceiptBlock> blocks = defaultBlocks();
    int logoWidth = 60;  // percent of the printable width, 20..100
    QString note;
    QString thanks;  // empty: the translated default is printed

    // The eleven ids in the default print order.
    static const QStringList& ids();
    static QList<ReceiptBlock> defaultBlocks();

    // A JSON text, a map, or anything else (the default layout). Never fails.
    static ReceiptLayout parse(const Json& value);
    static ReceiptLayout parse(const QString& text);

    // {"blocks", "logoWidth", "note", "thanks"} in this order.
    Json toJson() const;

    // The blocks at index and index + delta swapped; unchanged when either is outside.
    ReceiptLayout move(int index, int delta) const;
    // Every block with that id replaced by change(block).
    ReceiptLayout setBlock(const QString& id, const std::function<ReceiptBlock(const ReceiptBlock&)>& change) const;
    ReceiptLayout copyWith(std::optional<QList<ReceiptBlock>> blocks = std::nullopt,
                           std::optional<int> logoWidth = std::nullopt, std::optional<QString> note = std::nullopt,
                           std::optional<QString> thanks = std::nullopt) const;

    // The block with that id, or null.
    const ReceiptBlock* block(const QString& id) const;

    bool operator==(const ReceiptLayout&) const = default;
};

size_t qHash(const ReceiptLayout& l, size_t seed = 0) noexcept;

namespace receipt_layout {

constexpr int kLogoMaxSide = 480;
// Inputs of this size or more are prepared on the background worker.
constexpr qsizetype kWorkerFrom = 262'144;
// The pool those are prepared on: the global one unless a test holds its own.
QThreadPool*& logoWorkers();
inline const QString kPngDataUrlPrefix = QStringLiteral("data:image/png;base64,");

// what() is "decode" (not a picture) or "empty" (a picture without pixels).
class LogoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PreparedLogo {
    QByteArray bytes;  // PNG file
    QString dataUrl;   // "data:image/png;base64," + Base64 of bytes
};

// Upright, fitted into 480 x 480 without enlarging, grey on white, as PNG.
// Throws LogoError. Safe on any thread.
PreparedLogo prepareReceiptLogo_(const QByteArray& bytes);

// The same; large inputs on the background worker. Fails with LogoError.
QCoro::Task<PreparedLogo> prepareReceiptLogo(QByteArray bytes);

} // namespace receipt_layout
