/*
 * Reads, edits and writes the receipt design, and turns a chosen picture into a small grey PNG.
 * Parsing accepts stored text or JSON and repairs what it finds, so its result holds every known
 * block exactly once. The editing methods leave their object alone and return a changed copy. The
 * picture part is one synchronous conversion, run on the calling thread for small inputs and on a
 * thread pool for large ones, where failures travel back as text and are thrown again in the
 * awaiting coroutine.
 */
#include "core/receipt_layout.h"

#include <qcoro/qcorofuture.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

// ---- ReceiptBlock ----------------------------------------------------------

double ReceiptBlock::k() const {
    if (size == QLatin1String("s")) return 0.85;
    if (size == QLatin1String("l")) return 1.25;
    if (size == QLatin1String("xl")) return 1.6;
    // "m" lands here, and so does any size not listed above.
    return 1.0;
}

bool ReceiptBlock::alignable() const {
    static const QStringList alignable{QStringLiteral("logo"),  QStringLiteral("shop"), QStringLiteral("address"),
                                       QStringLiteral("phone"), QStringLiteral("note"), QStringLiteral("thanks")};
    return alignable.contains(id);
}

ReceiptBlock ReceiptBlock::copyWith(std::optional<QString> align_, std::optional<bool> line_, std::optional<bool> show_,
                                    std::optional<QString> size_) const {
    ReceiptBlock b = *this;
    // An unset argument keeps the current value, so an empty text or false can still be set on
    // purpose.
    if (align_) b.align = *align_;
    if (line_) b.line = *line_;
    if (show_) b.show = *show_;
    if (size_) b.size = *size_;
    return b;
}

Json ReceiptBlock::toJson() const {
    Json j = Json::object();
    j["id"] = json::ss(id);
    j["show"] = show;
    j["size"] = json::ss(size);
    j["align"] = json::ss(align);
    j["line"] = line;
    return j;
}

// Covers the same five fields that the defaulted operator== compares. A new field that is compared
// may be left out here, but a field that is not compared must never be added, or equal blocks
// would hash differently.
size_t qHash(const ReceiptBlock& b, size_t seed) noexcept { return qHashMulti(seed, b.id, b.show, b.size, b.align, b.line); }

// ---- ReceiptLayout ---------------------------------------------------------

const QStringList& ReceiptLayout::ids() {
    static const QStringList ids{QStringLiteral("logo"),   QStringLiteral("shop"),     QStringLiteral("address"),
                                 QStringLiteral("phone"),  QStringLiteral("meta"),     QStringLiteral("seller"),
                                 QStringLiteral("items"),  QStringLiteral("totals"),   QStringLiteral("customer"),
                                 QStringLiteral("note"),   QStringLiteral("thanks")};
    return ids;
}

QList<ReceiptBlock> ReceiptLayout::defaultBlocks() {
    QList<ReceiptBlock> out;
    for (const QString& id : ids()) {
        ReceiptBlock b;
        b.id = id;
        b.line = id == QLatin1String("items") || id == QLatin1String("totals") || id == QLatin1String("customer");
        out.push_back(b);
    }
    return out;
}

namespace {

// At most max UTF-16 units, never half of a surrogate pair.
QString cut(const QString& s, int max) {
    if (s.size() <= max) return s;
    qsizetype n = max;
    // With max 300, a high surrogate at index 299 has its low half at index 300, beyond the cut,
    // so 299 units are kept. The early return above means that index exists.
    if (s.at(n - 1).isHighSurrogate()) --n;
    return s.left(n);
}

QString textOf(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    return json::asStr(*it).value_or(QString());
}

} // namespace

ReceiptLayout ReceiptLayout::parse(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    const auto decoded = json::parse(text);
    // Decoded once: a text inside the text is not a design.
    if (!decoded || !decoded->is_object()) return {};
    return parse(*decoded);
}

ReceiptLayout ReceiptLayout::parse(const Json& value) {
    // The text overload comes back here only with an object, so the two overloads cannot call each
    // other endlessly.
    if (value.is_string()) return parse(json::qs(value.get_ref<const std::string&>()));
    if (!value.is_object()) return {};
    auto blocksIt = value.find("blocks");
    // Without a block list the whole default layout is returned; a logo width or note beside it is
    // not read.
    if (blocksIt == value.end() || !blocksIt->is_array()) return {};

    static const QStringList sizes{QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("l"), QStringLiteral("xl")};
    static const QStringList aligns{QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
    const auto oneOf = [](const Json& obj, const char* key, const QStringList& allowed, const QString& fallback) {
        auto it = obj.find(key);
        if (it == obj.end() || !it->is_string()) return fallback;
        const QString v = json::qs(it->get_ref<const std::string&>());
        return allowed.contains(v) ? v : fallback;
    };

    ReceiptLayout out;
    // A new layout already holds the default blocks; kept, they would appear again beside the
    // parsed ones.
    out.blocks.clear();
    QStringList taken;
    for (const Json& el : *blocksIt) {
        if (!el.is_object()) continue;
        auto idIt = el.find("id");
        if (idIt == el.end() || !idIt->is_string()) continue;
        const QString id = json::qs(idIt->get_ref<const std::string&>());
        // Unknown ids are dropped, and of several entries with one id the first wins.
        if (!ids().contains(id) || taken.contains(id)) continue;
        taken << id;
        ReceiptBlock b;
        b.id = id;
        b.size = oneOf(el, "size", sizes, QStringLiteral("m"));
        b.align = oneOf(el, "align", aligns, QStringLiteral("center"));
        auto showIt = el.find("show");
        // Only an explicit false hides a block, while the rule below needs an explicit true. A
        // stored "items" block without "line" therefore has no rule, although the default one has.
        b.show = !(showIt != el.end() && showIt->is_boolean() && !showIt->get<bool>());
        auto lineIt = el.find("line");
        b.line = lineIt != el.end() && lineIt->is_boolean() && lineIt->get<bool>();
        out.blocks.push_back(b);
    }
    const QList<ReceiptBlock> defaults = defaultBlocks();
    for (qsizetype i = 0; i < defaults.size(); ++i) {
        if (taken.contains(defaults[i].id)) continue;
        // Missing blocks go in at their default index, in ascending order, so earlier insertions
        // count towards later positions. A design of "thanks", "logo" gets "shop" at 1 and
        // "address" at 2, giving "thanks", "shop", "address", "logo", and so on up to eleven
        // blocks.
        out.blocks.insert(std::min(i, out.blocks.size()), defaults[i]);
    }

    out.logoWidth = 60;
    if (auto it = value.find("logoWidth"); it != value.end()) {
        if (const auto n = json::asNum(*it)) {
            const double d = n->get<double>();
            // Clamped as a 64-bit value before narrowing to int: 5 becomes 20 and 250 becomes 100.
            // A value that is not finite leaves 60 in place.
            if (std::isfinite(d)) out.logoWidth = int(std::clamp<int64_t>(json::jsRound(d), 20, 100));
        }
    }
    out.note = cut(textOf(value, "note"), kNoteMax);
    out.thanks = cut(textOf(value, "thanks"), kThanksMax);
    return out;
}

Json ReceiptLayout::toJson() const {
    Json list = Json::array();
    for (const auto& b : blocks) list.push_back(b.toJson());
    Json j = Json::object();
    j["blocks"] = std::move(list);
    j["logoWidth"] = logoWidth;
    j["note"] = json::ss(note);
    j["thanks"] = json::ss(thanks);
    return j;
}

ReceiptLayout ReceiptLayout::move(int index, int delta) const {
    // Widened before adding, so a large delta cannot overflow int and slip past the range check.
    const qsizetype j = qsizetype(index) + delta;
    if (index < 0 || j < 0 || index >= blocks.size() || j >= blocks.size()) return *this;
    ReceiptLayout out = *this;
    out.blocks.swapItemsAt(index, j);
    return out;
}

ReceiptLayout ReceiptLayout::setBlock(const QString& id, const std::function<ReceiptBlock(const ReceiptBlock&)>& change) const {
    ReceiptLayout out = *this;
    // The result of change replaces the whole block, its id included. An unknown id gives an equal
    // copy.
    for (auto& b : out.blocks)
        if (b.id == id) b = change(b);
    return out;
}

ReceiptLayout ReceiptLayout::copyWith(std::optional<QList<ReceiptBlock>> blocks_, std::optional<int> logoWidth_,
                                      std::optional<QString> note_, std::optional<QString> thanks_) const {
    ReceiptLayout out = *this;
    if (blocks_) out.blocks = std::move(*blocks_);
    if (logoWidth_) out.logoWidth = *logoWidth_;
    if (note_) out.note = std::move(*note_);
    if (thanks_) out.thanks = std::move(*thanks_);
    return out;
}

const ReceiptBlock* ReceiptLayout::block(const QString& id) const {
    // The pointer refers into this layout's own list, so it lasts only as long as the layout lives
    // and its blocks stay unmodified.
    for (const auto& b : blocks)
        if (b.id == id) return &b;
    return nullptr;
}

size_t qHash(const ReceiptLayout& l, size_t seed) noexcept {
    size_t h = qHashRange(l.blocks.begin(), l.blocks.end(), seed);
    return qHashMulti(h, l.logoWidth, l.note, l.thanks);
}

// ---- The receipt logo picture ----------------------------------------------

namespace receipt_layout {

PreparedLogo prepareReceiptLogo_(const QByteArray& bytes) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    // Qt's allocation limit stays in force: a picture too large to hold fails
    // as "decode" instead of taking the memory.
    QImageReader reader(&buf);
    // The bytes come without a file name, so the format has to be found from their content.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);  // EXIF orientation
    QImage img;
    if (bytes.isEmpty() || !reader.read(&img) || img.isNull()) throw LogoError("decode");
    const int w = img.width();
    const int h = img.height();
    if (w <= 0 || h <= 0) throw LogoError("empty");

    // The tighter side decides, and 1.0 prevents enlarging: 960 x 320 gives 0.5 and so 480 x 160.
    const double s = std::min({double(kLogoMaxSide) / w, double(kLogoMaxSide) / h, 1.0});
    // A very thin picture could round to zero: 4800 x 2 scales by 0.1 to a height of 0.2, which is
    // raised to 1.
    const int W = std::max(int(std::lround(w * s)), 1);
    const int H = std::max(int(std::lround(h * s)), 1);
    // Read before scaling, so the choice below rests on the source picture and not on the format
    // scaled() returns.
    const bool alpha = img.hasAlphaChannel();
    if (W != w || H != h) img = img.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Straight alpha: the formula weighs each colour by its own coverage.
    img = img.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);

    QImage grey(W, H, QImage::Format_RGB888);
    for (int y = 0; y < H; ++y) {
        // Reading whole QRgb values relies on the conversion to a 32-bit format above.
        const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < W; ++x) {
            const QRgb p = in[x];
            const double a = alpha ? qAlpha(p) / 255.0 : 1.0;
            // Blends each channel over white. Black with alpha 128 gives 127/255 in all three
            // channels and so grey 127; a fully transparent pixel becomes 255 whatever its colour.
            const double r = qRed(p) / 255.0 * a + 1 - a;
            const double g = qGreen(p) / 255.0 * a + 1 - a;
            const double b = qBlue(p) / 255.0 * a + 1 - a;
            const long v = std::lround((r * 0.299 + g * 0.587 + b * 0.114) * 255);
            const uchar c = uchar(std::clamp<long>(v, 0, 255));
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = c;
        }
    }

    QByteArray png;
    QBuffer outBuf(&png);
    outBuf.open(QIODevice::WriteOnly);
    QImageWriter writer(&outBuf, "png");
    if (!writer.write(grey)) throw LogoError("decode");
    return {png, kPngDataUrlPrefix + QString::fromLatin1(png.toBase64())};
}

namespace {
// What crosses back from the worker: plain values only.
struct Outcome {
    PreparedLogo logo;
    // Empty means success; the awaiting side tests nothing else.
    QString error;
};
// Turns every exception into a value. One not derived from QException would leave the future as
// QUnhandledException, and the "decode" or "empty" reason would be lost to the caller.
Outcome guarded(const QByteArray& bytes) {
    try {
        return {prepareReceiptLogo_(bytes), {}};
    } catch (const LogoError& e) {
        return {{}, QString::fromUtf8(e.what())};
    } catch (...) {
        return {{}, QStringLiteral("decode")};
    }
}
} // namespace

QThreadPool*& logoWorkers() {
    // Callers get a reference to this static pointer, so assigning through it changes the pool for
    // later calls.
    static QThreadPool* pool = QThreadPool::globalInstance();
    return pool;
}

QCoro::Task<PreparedLogo> prepareReceiptLogo(QByteArray bytes) {
    if (bytes.size() < kWorkerFrom) co_return prepareReceiptLogo_(bytes);
    // The job holds its own copy of the byte array, so it does not depend on the coroutine's
    // parameter staying alive.
    auto job = [bytes] { return guarded(bytes); };
    QFuture<Outcome> work = QtConcurrent::run(logoWorkers(), job);
    Outcome o = co_await work;
    // Rebuilds the error on the awaiting side, so both routes report a bad picture with the same
    // type and text.
    if (!o.error.isEmpty()) throw LogoError(o.error.toStdString());
    co_return std::move(o.logo);
}

} // namespace receipt_layout
