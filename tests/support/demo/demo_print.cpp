#include "support/demo/demo_print.h"

#include "support/stub_service.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cmath>

namespace support {

Json demoPrintShopFields() {
    Json blocks = Json::array();
    // The shop's own order: name and logo side by side at the top, the seller left out.
    const struct {
        const char* id;
        bool show;
        const char* size;
        const char* align;
        bool line;
    } design[] = {
        {"logo", true, "m", "center", false},     {"shop", true, "xl", "center", false},
        {"address", true, "s", "center", false},  {"phone", true, "s", "center", false},
        {"meta", true, "m", "left", true},        {"seller", false, "m", "left", false},
        {"items", true, "m", "left", true},       {"totals", true, "l", "left", true},
        {"customer", true, "m", "left", false},   {"note", true, "s", "left", true},
        {"thanks", true, "m", "center", false},
    };
    for (const auto& b : design)
        blocks.push_back({{"id", b.id}, {"show", b.show}, {"size", b.size}, {"align", b.align}, {"line", b.line}});
    Json layout = {
        {"blocks", blocks},
        {"logoWidth", 50},
        {"note", "Mahsulotni 3 kun ichida chek bilan almashtirish mumkin."},
        {"thanks", "Xaridingiz uchun rahmat! Yana keling."},
    };
    return {
        {"receipt_paper_mm", 58}, {"label_w_mm", 40},   {"label_h_mm", 30},  {"label_gap_mm", 2},
        {"label_dx_mm", 0},       {"label_dy_mm", 0},   {"label_rot", 0},    {"label_font_pct", 100},
        {"receipt_layout", layout}, {"receipt_logo", kDemoLogoPath},
    };
}

QByteArray demoLogoPng() {
    // Drawn pixel by pixel: the stand-alone demo has no GUI application for a painter.
    constexpr int W = 240, H = 120;
    QImage img(W, H, QImage::Format_RGB888);
    for (int y = 0; y < H; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < W; ++x) {
            const double dx = x - 60.0, dy = y - 60.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            uchar v = 255;
            if (r >= 40 && r <= 52) v = 40;                                      // ring
            else if (r < 30 && std::abs(dx + dy * 0.5) < 8) v = 90;              // mark inside
            else if (x >= 130 && x <= 225 && (y / 12) % 2 == 1 && y > 30 && y < 92) v = 60;  // name bars
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "png").write(img);
    return png;
}

void installDemoPrint(StubService& svc) {
    const QByteArray png = demoLogoPng();
    const std::string body(png.constData(), size_t(png.size()));
    svc.on("GET", kDemoLogoPath, [body](const RecordedRequest&) { return StubReply::text(body, 200, "image/png"); });
}

} // namespace support
