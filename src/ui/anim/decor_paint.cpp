#include "ui/anim/decor_paint.h"

#include <QEvent>
#include <QImage>
#include <QCache>
#include <QMap>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPathStroker>
#include <QVBoxLayout>

#include <algorithm>
#include <typeinfo>
#include <cmath>
#include <numbers>
#include <vector>

namespace decor {

QPainterPath roundedShape(const QRectF& r, std::optional<double> radius) {
    QPainterPath p;
    const double rad = radius ? std::max(0.0, *radius) : std::min(r.width(), r.height()) / 2.0;
    p.addRoundedRect(r, rad, rad);
    return p;
}

QPainterPath grownShape(const QRectF& box, std::optional<double> radius, double by) {
    const QRectF r = box.adjusted(-by, -by, by, by);
    if (r.width() <= 0 || r.height() <= 0) return {};
    if (!radius) return roundedShape(r, std::nullopt);
    return roundedShape(r, std::max(0.0, *radius + by));
}

// ---- blur ------------------------------------------------------------------

namespace {

// Box sizes whose three passes approximate a gaussian of sigma.
std::array<int, 3> boxesFor(double sigma) {
    const int n = 3;
    const double wIdeal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(wIdeal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> out{};
    for (int i = 0; i < n; ++i) out[size_t(i)] = i < m ? wl : wu;
    return out;
}

void boxPass(const uchar* src, uchar* dst, int len, int stride, int r) {
    if (r <= 0) {
        for (int i = 0; i < len; ++i) dst[i * stride] = src[i * stride];
        return;
    }
    const uint inv = (1u << 16) / uint(2 * r + 1);
    int sum = 0;
    for (int i = 0; i <= r && i < len; ++i) sum += src[i * stride];
    for (int i = 0; i < len; ++i) {
        dst[i * stride] = uchar((uint(sum) * inv + (1u << 15)) >> 16);
        const int add = i + r + 1;
        const int sub = i - r;
        if (add < len) sum += src[add * stride];
        if (sub >= 0) sum -= src[sub * stride];
    }
}

} // namespace

void blurAlpha(uchar* a, int w, int h, double sigma) {
    if (sigma <= 0 || w <= 0 || h <= 0) return;
    std::vector<uchar> tmp(size_t(w) * size_t(h));
    std::vector<int> sums(size_t(w), 0);
    for (int b : boxesFor(sigma)) {
        const int r = (b - 1) / 2;
        for (int y = 0; y < h; ++y) boxPass(a + size_t(y) * w, tmp.data() + size_t(y) * w, w, 1, r);
        // The vertical pass walks whole rows, column sums side by side.
        const uint inv = (1u << 16) / uint(2 * r + 1);  // a multiply instead of a division per pixel
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = 0; y <= r && y < h; ++y) {
            const uchar* row = tmp.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) sums[size_t(x)] += row[x];
        }
        for (int y = 0; y < h; ++y) {
            uchar* out = a + size_t(y) * w;
            for (int x = 0; x < w; ++x) out[x] = uchar((uint(sums[size_t(x)]) * inv + (1u << 15)) >> 16);
            if (y + r + 1 < h) {
                const uchar* add = tmp.data() + size_t(y + r + 1) * w;
                for (int x = 0; x < w; ++x) sums[size_t(x)] += add[x];
            }
            if (y - r >= 0) {
                const uchar* sub = tmp.data() + size_t(y - r) * w;
                for (int x = 0; x < w; ++x) sums[size_t(x)] -= sub[x];
            }
        }
    }
}

void fillBlurred(QPainter& p, const QPainterPath& path, const QColor& color, double sigma,
                 std::optional<QRectF> within, Cut cut) {
    if (color.alpha() == 0 || path.isEmpty()) return;
    if (sigma <= 0 && !cut.shape) {
        p.fillPath(path, color);
        return;
    }
    blurred(path, color, sigma, within, cut).draw(p);
}

void Blurred::draw(QPainter& p) const {
    if (image.isNull()) return;
    if (factor == 1) {
        // The raster engine hands a blend of 96 rows or more to its thread
        // pool; for a small picture drawn on every frame the hand-over costs
        // more than the blend, so it goes in bands the painting thread does alone.
        constexpr int kBand = 64;
        for (int y = 0; y < image.height(); y += kBand)
            p.drawImage(QPoint(topLeft.x(), topLeft.y() + y), image, QRect(0, y, image.width(), std::min(kBand, image.height() - y)));
        return;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(topLeft, QSizeF(image.width() * factor, image.height() * factor)), image);
    p.restore();
}

Blurred sharpPicture(const QPainterPath& path, const QColor& color) {
    if (path.isEmpty() || color.alpha() == 0) return {};
    const QRect at = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (at.isEmpty()) return {};
    QImage image(at.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.translate(-at.topLeft());
        ip.fillPath(path, color);
    }
    return Blurred{std::move(image), at.topLeft(), 1};
}

void Blurred::unscale() {
    if (factor == 1 || image.isNull()) return;
    QImage full(image.width() * factor, image.height() * factor, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    {
        QPainter fp(&full);
        fp.setRenderHint(QPainter::SmoothPixmapTransform);
        fp.drawImage(QRectF(0, 0, full.width(), full.height()), image);
    }
    image = std::move(full);
    factor = 1;
}

Blurred blurred(const QPainterPath& path, const QColor& color, double sigma, std::optional<QRectF> within, Cut cut) {
    if (color.alpha() == 0 || path.isEmpty()) return {};
    sigma = std::max(0.0, sigma);
    const int m = int(std::ceil(sigma * 3.0)) + 2;
    QRect br = path.boundingRect().toAlignedRect().adjusted(-m, -m, m, m);
    // Beyond 3 sigma of the area asked for, nothing reaches it.
    if (within) br &= within->toAlignedRect().adjusted(-m, -m, m, m);
    if (br.isEmpty()) return {};
    // A wide blur has no fine detail: work it out at a lower resolution
    // (not when a sharp edge is cut out of it afterwards).
    const int f = cut.shape ? 1 : std::clamp(int(sigma / 2.0), 1, 4);
    const QSize small((br.width() + f - 1) / f, (br.height() + f - 1) / f);
    // The shape is drawn into a colour image (the raster engine's own format)
    // and its alpha blurred in a plain buffer.
    QImage mask(small, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.scale(1.0 / f, 1.0 / f);
        mp.translate(-br.topLeft());
        mp.fillPath(path, Qt::black);
    }
    const int w = small.width(), h = small.height();
    std::vector<uchar> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = uchar(qAlpha(row[x]));
    }
    blurAlpha(alpha.data(), w, h, sigma / f);
    // Colour the mask by hand, in the same image.
    QImage& out = mask;
    const QRgb pm = qPremultiply(color.rgba());
    const uint ca = qAlpha(pm), cr = qRed(pm), cg = qGreen(pm), cb = qBlue(pm);
    for (int y = 0; y < h; ++y) {
        const uchar* a = alpha.data() + size_t(y) * w;
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint k = a[x];
            o[x] = qRgba(int(cr * k / 255), int(cg * k / 255), int(cb * k / 255), int(ca * k / 255));
        }
    }
    {
        QPainter op(&out);
        if (cut.shape) {
            // Cutting in the image is far cheaper than clipping the device to a path.
            op.setRenderHint(QPainter::Antialiasing);
            op.translate(-br.topLeft());
            if (cut.keepInside) {
                QPainterPath outside;
                outside.setFillRule(Qt::OddEvenFill);
                outside.addRect(QRectF(br));
                outside.addPath(*cut.shape);
                op.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                op.fillPath(outside, Qt::black);
            } else {
                op.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                op.fillPath(*cut.shape, Qt::black);
            }
        }
    }
    return Blurred{std::move(out), br.topLeft(), f};
}

// ---- kept pictures -------------------------------------------------------------

size_t qHash(const KeptKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.kind, k.a, k.b, k.c, k.d, k.e, k.f, k.sigmaStep, k.flag, k.rgb);
}

namespace {
struct KeptPicture {
    Blurred picture;
    qint64 usedMs = 0;
};
struct KeptPictures {
    QMutex lock;
    QCache<KeptKey, KeptPicture> cache{kept::kBudgetBytes};
    QMap<int, qint64> made;
    qint64 noneStaleBefore = 0;  // no picture turns stale before then: no need to look
};
// A picture not drawn for this long belongs to no running loop (the slowest
// loop draws each of its pictures once a round).
constexpr qint64 kStaleMs = 8000;

// Room for cost bytes, made only from pictures nobody drew lately: when the
// pictures in use outgrow the budget, those kept stay kept and the rest are
// drawn without keeping, rather than each new one pushing out the one needed
// next (a loop's pictures come round in order, the worst case of dropping the
// least recently used).
bool makeRoom(KeptPictures& kept, qsizetype cost, qint64 now) {
    auto& cache = kept.cache;
    if (cache.totalCost() + cost <= cache.maxCost()) return true;
    if (now < kept.noneStaleBefore) return false;
    qint64 oldest = now;
    const auto keys = cache.keys();
    for (const KeptKey& key : keys) {
        // The cache's own order does not matter: it never drops a picture itself.
        const KeptPicture* k = cache.object(key);
        if (!k) continue;
        if (now - k->usedMs > kStaleMs) {
            cache.remove(key);
            if (cache.totalCost() + cost <= cache.maxCost()) return true;
        } else {
            oldest = std::min(oldest, k->usedMs);
        }
    }
    kept.noneStaleBefore = oldest + kStaleMs + 1;
    return false;
}
KeptPictures& keptPictures() {
    static KeptPictures k;
    return k;
}
} // namespace

namespace kept {

qint64 sixtyFourths(double v) { return qint64(std::llround(v * 64.0)); }
int sigmaStepOf(double sigma) { return sigma > 0 ? int(std::lround(std::log(sigma) * 32.0)) + 100000 : 0; }
double sigmaOfStep(int step) { return step == 0 ? 0.0 : std::exp(double(step - 100000) / 32.0); }
double eighthStep(double v) { return std::round(v * 8.0) / 8.0; }

qint64 blurSignature(double sigma) {
    if (sigma <= 0) return 0;
    // What blurred() takes from the sigma without a cut: the resolution, the margin and the three boxes.
    const int f = std::clamp(int(sigma / 2.0), 1, 4);
    const int m = int(std::ceil(sigma * 3.0)) + 2;
    const auto b = boxesFor(sigma / f);
    return qint64(f) | (qint64(m & 0xffff) << 4) | (qint64(b[0] & 0xff) << 20) | (qint64(b[1] & 0xff) << 28) |
           (qint64(b[2] & 0xff) << 36);
}

void draw(QPainter& p, const KeptKey& key, double alpha, const std::function<Blurred()>& make) {
    if (alpha <= 0) return;
    // A picture made of kept pictures (a disc with its kept shadow) is made
    // while the store is locked: the inner ones are drawn, not kept.
    thread_local bool making = false;
    if (making) {
        const Blurred alone = make();
        p.save();
        p.setOpacity(p.opacity() * alpha);
        alone.draw(p);
        p.restore();
        return;
    }
    KeptPictures& k = keptPictures();
    QMutexLocker l(&k.lock);
    const qint64 now = anim::AnimClock::nowMs();
    KeptPicture* hit = k.cache.object(key);
    const Blurred* found = hit ? &hit->picture : nullptr;
    std::unique_ptr<KeptPicture> alone;
    if (hit) {
        hit->usedMs = now;
    } else {
        ++k.made[key.kind];
        making = true;
        auto made = std::make_unique<KeptPicture>(KeptPicture{make(), now});
        making = false;
        // Kept at full size: each frame is then a plain blit, not a smooth scaling.
        made->picture.unscale();
        const qsizetype cost = std::max<qsizetype>(1, made->picture.bytes());
        found = &made->picture;
        if (cost > k.cache.maxCost() || !makeRoom(k, cost, now)) {
            // Larger than the whole budget, or no room left by pictures in use: drawn, not kept.
            alone = std::move(made);
        } else {
            k.cache.insert(key, made.release(), cost);
        }
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    found->draw(p);
    p.restore();
}

bool onWholePixels(const QPainter& p) {
    const QTransform t = p.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy());
}

qsizetype bytes() {
    QMutexLocker l(&keptPictures().lock);
    return keptPictures().cache.totalCost();
}

int count() {
    QMutexLocker l(&keptPictures().lock);
    return int(keptPictures().cache.count());
}

qint64 made(int kind) {
    QMutexLocker l(&keptPictures().lock);
    const auto& m = keptPictures().made;
    if (kind >= 0) return m.value(kind);
    qint64 n = 0;
    for (qint64 v : m) n += v;
    return n;
}

QList<QPair<int, qint64>> madeByKind() {
    QMutexLocker l(&keptPictures().lock);
    QList<QPair<int, qint64>> out;
    const auto& m = keptPictures().made;
    for (auto it = m.begin(); it != m.end(); ++it) out.append({it.key(), it.value()});
    return out;
}

void clear() {
    QMutexLocker l(&keptPictures().lock);
    keptPictures().cache.clear();
    keptPictures().made.clear();
    keptPictures().noneStaleBefore = 0;
}

} // namespace kept

// ---- painters -----------------------------------------------------------------

void BandPainter::paint(QPainter& p, const QSizeF& size) const {
    if (color.alpha() == 0 || width <= 0) return;
    // Over a tall child (an order text of two thousand lines) only the rows being painted are
    // filled: the skew keeps every row's y, so the clip's rows are the band's rows.
    qreal top = 0, bottom = size.height();
    if (p.hasClipping()) {
        const QRectF c = p.clipBoundingRect();
        top = std::max(top, std::floor(c.top()) - 1);
        bottom = std::min(bottom, std::ceil(c.bottom()) + 1);
        if (bottom <= top) return;
        // Leaning across a tall child, the band is often wholly beside the rows being painted.
        const qreal mid = size.height() / 2;
        const qreal a = skew * (top - mid), b = skew * (bottom - mid);
        const qreal left = x + std::min(a, b) - 1, right = x + width + std::max(a, b) + 1;
        if (right < c.left() || left > c.right()) return;
    }
    p.save();
    if (skew != 0) {
        p.translate(0, size.height() / 2);
        p.setTransform(QTransform(1, 0, skew, 1, 0, 0), true);
        p.translate(0, -size.height() / 2);
    }
    QLinearGradient g(QPointF(x, 0), QPointF(x + width, 0));
    QColor clear = color;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(0.5, color);
    g.setColorAt(1, clear);
    p.fillRect(QRectF(x, top, width, bottom - top), g);
    p.restore();
}

void RingPainter::paint(QPainter& p, const QSizeF& size) const {
    if (color.alpha() == 0) return;
    const QRectF box(QPointF(0, 0), size);
    QPainterPath shape;
    if (radius) {
        shape = grownShape(box, radius, growth);
    } else {
        const QRectF r = box.adjusted(-growth, -growth, growth, growth);
        if (r.width() > 0 && r.height() > 0) shape.addEllipse(r);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double sigma = sigmaOfRadius(blur);
    if (!cached || (sigma <= 0 && !kept::onWholePixels(p))) {
        fillBlurred(p, shape, color, sigma);
    } else {
        // The growth is kept exact: it moves the picture's grid, which a wide blur is worked out on.
        const double g = double(kept::sixtyFourths(growth)) / 64.0;
        // Keyed by what the blur takes from its sigma: a picture found is the one this sigma makes.
        const KeptKey key{1, kept::sixtyFourths(size.width()), kept::sixtyFourths(size.height()),
                          radius ? kept::sixtyFourths(*radius) : -1, kept::sixtyFourths(g), 0, kept::blurSignature(sigma), 0,
                          false, color.rgb()};
        kept::draw(p, key, color.alphaF(), [&] {
            QPainterPath at;
            if (radius) {
                at = grownShape(box, radius, g);
            } else {
                const QRectF r = box.adjusted(-g, -g, g, g);
                if (r.width() > 0 && r.height() > 0) at.addEllipse(r);
            }
            QColor opaque = color;
            opaque.setAlpha(255);
            // Without a blur the fill's many spans still cost more than a blit of its picture.
            return sigma > 0 ? blurred(at, opaque, sigma) : sharpPicture(at, opaque);
        });
    }
    p.restore();
}

void OutlinePainter::paint(QPainter& p, const QSizeF& size) const {
    if (color.alpha() == 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.0));
    p.setBrush(Qt::NoBrush);
    const QRectF r = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    const double rad = std::clamp(radius - 0.5, 0.0, std::min(r.width(), r.height()) / 2.0);
    p.drawRoundedRect(r, rad, rad);
    p.restore();
}

void DrawPathPainter::paint(QPainter& p, const QSizeF& size) const {
    if (!path || color.alpha() == 0 || progress <= 0) return;
    const QPainterPath part = anim::partialPath(path(size), progress);
    if (part.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(part);
    p.restore();
}

QPainterPath checkPath(const QSizeF& s) {
    QPainterPath p;
    p.moveTo(0.2 * s.width(), 0.52 * s.height());
    p.lineTo(0.42 * s.width(), 0.72 * s.height());
    p.lineTo(0.8 * s.width(), 0.3 * s.height());
    return p;
}

QRectF fracClip(double fraction, const QSizeF& size) {
    return QRectF(0, 0, std::max(0.0, fraction) * size.width(), size.height());
}

void ArcPainter::paint(QPainter& p, const QSizeF& size) const {
    const QRectF r = QRectF(QPointF(0, 0), size).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QPen pen(track, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (!kept::onWholePixels(p) || track.alpha() == 0) {
        p.drawEllipse(r);
    } else {
        // The track never moves: its stroke's many spans are drawn once and kept.
        const KeptKey key{4, kept::sixtyFourths(size.width()), kept::sixtyFourths(size.height()),
                          kept::sixtyFourths(stroke), 0, 0, 0, 0, false, track.rgb()};
        kept::draw(p, key, track.alphaF(), [&] {
            QPainterPath ring;
            ring.addEllipse(r);
            QPainterPathStroker stroker(pen);
            QColor opaque = track;
            opaque.setAlpha(255);
            return sharpPicture(stroker.createStroke(ring), opaque);
        });
    }
    if (progress > 0) {
        pen.setColor(arc);
        p.setPen(pen);
        // Qt counts angles anticlockwise from three o'clock in 1/16 degree.
        const int span = int(std::lround(-std::clamp(progress, 0.0, 1.0) * 360.0 * 16.0));
        p.drawArc(r, 90 * 16, span);
    }
    p.restore();
}

double DashedRingPainter::radiusFor(const QSizeF& size) { return (std::min(size.width(), size.height()) - 1.0) / 2.0; }

int DashedRingPainter::dashCount(const QSizeF& size) {
    const double r = radiusFor(size);
    if (r <= 0) return 0;
    return int(std::floor(r * 2.0 * std::numbers::pi / 6.0));
}

void DashedRingPainter::paint(QPainter& p, const QSizeF& size) const {
    const int n = dashCount(size);
    if (n <= 0 || color.alpha() == 0) return;
    const double r = radiusFor(size);
    const QPointF c(size.width() / 2, size.height() / 2);
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPainterPath dashes;
    const double step = 360.0 / n;
    for (int i = 0; i < n; ++i) {
        // Clockwise on screen is a negative angle for Qt.
        dashes.arcMoveTo(circle, -(i * step));
        dashes.arcTo(circle, -(i * step), -step / 2);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, stroke));
    p.setBrush(Qt::NoBrush);
    p.drawPath(dashes);
    p.restore();
}

QPainterPath CheckPainter::part(const QPainterPath& path, double progress) {
    const double f = std::clamp(progress, 0.0, 1.0);
    if (f >= 1.0) return path;
    QPainterPath out;
    if (f <= 0.0) return out;
    QPainterPath contour;
    auto flush = [&] {
        if (contour.elementCount() > 1) out.addPath(anim::partialPath(contour, f));
        contour = QPainterPath();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.isMoveTo()) {
            flush();
            contour.moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            contour.lineTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const auto c2 = path.elementAt(i + 1);
            const auto end = path.elementAt(i + 2);
            contour.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
        }
    }
    flush();
    return out;
}

void CheckPainter::paint(QPainter& p, const QSizeF& size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double k = size.width() / 100.0;
    p.scale(k, k);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QPointF(50, 50), 44, 44);
    p.setBrush(Qt::NoBrush);
    QPen pen(stroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (ring) {
        QPainterPath circle;
        const QRectF sq(6, 6, 88, 88);
        // From the top (-1.5708 rad), clockwise through the full turn.
        circle.arcMoveTo(sq, 90.0);
        circle.arcTo(sq, 90.0, -360.0);
        pen.setWidthF(5);
        p.setPen(pen);
        p.drawPath(part(circle, progress));
    }
    QPainterPath mark;
    mark.moveTo(30, 51);
    mark.lineTo(43, 64);
    mark.lineTo(70, 36);
    pen.setWidthF(8);
    p.setPen(pen);
    p.drawPath(part(mark, progress));
    p.restore();
}

// ---- layers ---------------------------------------------------------------------

PaintLayer::PaintLayer(QWidget* parent, PaintFn fn) : QWidget(parent), fn_(std::move(fn)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
    show();
}

bool PaintLayer::eventFilter(QObject* o, QEvent* e) {
    if (o == parent()) {
        if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (e->type() == QEvent::ChildAdded) raise();
    }
    return false;
}

void PaintLayer::paintEvent(QPaintEvent* e) {
    if (!fn_) return;
    QPainter p(this);
    p.setClipRect(e->rect());
    fn_(p, size());
}

Halo::Halo(QWidget* host, int bleed, PaintFn fn) : host_(host), bleed_(bleed), fn_(std::move(fn)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    host->installEventFilter(this);
    connect(host, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void Halo::setBleed(int bleed) {
    if (bleed == bleed_) return;
    bleed_ = bleed;
    follow();
}

void Halo::refresh() {
    if (attached_) update();
    else if (host_) host_->update();
}

void Halo::paintInto(QPainter& p) const {
    if (fn_ && host_) fn_(p, host_->size());
}

QMargins bodyMargins(const QWidget* w) {
    if (!w) return {};
    const QVariant v = w->property(kBodyMarginsProperty);
    return v.canConvert<QMargins>() ? v.value<QMargins>() : QMargins();
}

bool Halo::eventFilter(QObject* o, QEvent* e) {
    const bool holder = std::any_of(holders_.cbegin(), holders_.cend(), [o](const QPointer<QWidget>& h) { return h == o; });
    if (o == host_ || holder) {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default: break;
        }
    }
    return false;
}

namespace {

// A container that only lays out its children: nothing of its own is painted
// under them (a plain QWidget; a subclass may paint even without a meta-object of its own).
bool bareHolder(const QWidget* w) {
    const bool plain = typeid(*w) == typeid(QWidget) || w->property(kBareHolderProperty).toBool();
    return plain && !w->isWindow() && !w->autoFillBackground() &&
           !w->testAttribute(Qt::WA_StyledBackground) && !w->testAttribute(Qt::WA_OpaquePaintEvent) &&
           w->parentWidget();
}

} // namespace

void Halo::watch(const QList<QWidget*>& holders) {
    for (const QPointer<QWidget>& h : std::as_const(holders_))
        if (h && !holders.contains(h.data())) h->removeEventFilter(this);
    QList<QPointer<QWidget>> next;
    for (QWidget* h : holders) {
        if (!std::any_of(holders_.cbegin(), holders_.cend(), [h](const QPointer<QWidget>& o) { return o == h; }))
            h->installEventFilter(this);
        next << h;
    }
    holders_ = next;
}

void Halo::follow() {
    if (!host_) return;
    QWidget* parent = host_->parentWidget();
    if (!parent || host_->isWindow()) {
        if (parentWidget()) setParent(nullptr);
        watch({});
        attached_ = false;
        return;
    }
    // Up through bare holders as tight as the host, to the first with room or that paints.
    QRect box = host_->geometry().adjusted(-bleed_, -bleed_, bleed_, bleed_);
    QWidget* under = host_;  // the parent's child that holds the host
    QList<QWidget*> holders;
    while (!parent->rect().contains(box) && bareHolder(parent)) {
        holders << parent;
        box.translate(parent->pos());
        under = parent;
        parent = parent->parentWidget();
    }
    watch(holders);
    if (parentWidget() != parent) setParent(parent);
    attached_ = true;
    setGeometry(box);
    stackUnder(under);
    // Follow the host's own showing and hiding (and its holders'); otherwise show with the parent.
    auto shut = [](const QWidget* w) { return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide); };
    const bool hidden = shut(host_) || std::any_of(holders.cbegin(), holders.cend(), shut);
    if (hidden) hide();
    else if (host_->isVisible()) show();
}

void Halo::paintEvent(QPaintEvent*) {
    if (!fn_ || !host_) return;
    QPainter p(this);
    p.translate(bleed_, bleed_);
    fn_(p, host_->size());
}

// ---- one-shot ---------------------------------------------------------------------

OneShot::OneShot(std::chrono::milliseconds duration, Fn fn, QObject* parent)
    : QObject(parent), duration_(duration), fn_(std::move(fn)) {
    connect(&anim::AnimClock::instance(), &anim::AnimClock::frame, this, &OneShot::onFrame);
}

OneShot::~OneShot() {
    if (running_) anim::AnimClock::instance().unsubscribe();
}

void OneShot::start() {
    startMs_ = anim::AnimClock::nowMs();
    value_ = 0;
    if (!running_) {
        running_ = true;
        anim::AnimClock::instance().subscribe();
    }
    if (fn_) fn_(value_);
}

void OneShot::stop() {
    if (!running_) return;
    running_ = false;
    anim::AnimClock::instance().unsubscribe();
}

void OneShot::set(double v) {
    stop();
    value_ = std::clamp(v, 0.0, 1.0);
    if (fn_) fn_(value_);
}

void OneShot::onFrame() {
    if (!running_) return;
    const double d = double(std::max<int64_t>(1, duration_.count()));
    value_ = std::clamp(double(anim::AnimClock::nowMs() - startMs_) / d, 0.0, 1.0);
    if (value_ >= 1.0) stop();
    if (fn_) fn_(value_);
}

// ---- clip effect ------------------------------------------------------------------

void FracClipEffect::setFraction(double f) {
    f = std::clamp(f, 0.0, 1.0);
    if (f == fraction_) return;
    fraction_ = f;
    update();
}

void FracClipEffect::draw(QPainter* painter) {
    if (fraction_ >= 1.0) {
        drawSource(painter);
        return;
    }
    if (fraction_ <= 0.0) return;
    const QRectF r = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setClipRect(QRectF(r.left(), r.top(), r.width() * fraction_, r.height()), Qt::IntersectClip);
    drawSource(painter);
    painter->restore();
}

// ---- frame -----------------------------------------------------------------------------

QWidget* hostChild(QWidget* host, QWidget* child) {
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    if (child) lay->addWidget(child);
    return child;
}

DecorBox::DecorBox(QWidget* child, QWidget* parent) : QWidget(parent), child_(hostChild(this, child)) {}

void DecorBox::setBehind(int bleed, PaintFn fn) {
    if (halo_) {
        halo_->setBleed(bleed);
        delete halo_;
    }
    halo_ = new Halo(this, bleed, std::move(fn));
    refreshBehind();
}

void DecorBox::setOver(PaintFn fn) {
    if (!over_) over_ = new PaintLayer(this, std::move(fn));
    else over_->setPaint(std::move(fn));
    refreshOver();
}

void DecorBox::clearLayers() {
    delete halo_;
    halo_ = nullptr;
    delete over_;
    over_ = nullptr;
    update();
}

void DecorBox::refreshBehind() {
    if (halo_) halo_->refresh();
}

void DecorBox::refreshOver() {
    if (over_) over_->update();
}

void DecorBox::paintEvent(QPaintEvent*) {
    if (!halo_ || halo_->attached()) return;
    QPainter p(this);
    halo_->paintInto(p);
}

} // namespace decor
