/*
 * Builds the print settings and the logo of the demo shop, and answers the HTTP routes that read,
 * replace and drop that logo. The settings point at kDemoLogoPath, where both install functions
 * can serve the same generated PNG. Uploaded images live in a store that the upload and read
 * handlers share through a shared_ptr, while the shop object in DemoState holds only the path of
 * its current logo. The handlers that write take the lock of the demo state first and that of the
 * store second; the handler that reads images takes the store's lock alone.
 */
#include "support/demo/demo_print.h"

#include "support/demo/demo_state.h"
#include "support/stub_service.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>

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
    // The position in the table is the position in the JSON array, so moving a row of the table
    // moves the block in the layout. A hidden block such as "seller" is still listed, with show
    // set to false.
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
    // Three bytes per pixel, which is why column x starts at byte 3 * x of its row.
    QImage img(W, H, QImage::Format_RGB888);
    for (int y = 0; y < H; ++y) {
        // Asked for anew on each row, because QImage may pad rows and the next one need not follow
        // directly in memory.
        uchar* row = img.scanLine(y);
        for (int x = 0; x < W; ++x) {
            // Offsets from the point (60, 60), the middle of the left 120 by 120 square. The
            // ring's outer radius of 52 keeps it within 8 to 112 on both axes.
            const double dx = x - 60.0, dy = y - 60.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            uchar v = 255;
            // The first matching branch wins. The bars are the odd 12-pixel bands between the two
            // limits: y / 12 is 3 for rows 36 to 47, 5 for rows 60 to 71 and 7 for rows 84 to 91,
            // where y < 92 cuts the last one short.
            if (r >= 40 && r <= 52) v = 40;                                      // ring
            else if (r < 30 && std::abs(dx + dy * 0.5) < 8) v = 90;              // mark inside
            else if (x >= 130 && x <= 225 && (y / 12) % 2 == 1 && y > 30 && y < 92) v = 60;  // name bars
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
    QByteArray png;
    // The buffer writes straight into png, so png has to be declared first and outlive it.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "png").write(img);
    return png;
}

void installDemoPrint(StubService& svc) {
    const QByteArray png = demoLogoPng();
    // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end.
    const std::string body(png.constData(), size_t(png.size()));
    svc.on("GET", kDemoLogoPath, [body](const RecordedRequest&) { return StubReply::text(body, 200, "image/png"); });
}

namespace {

StubReply demoPrintError(int status, const char* code, const char* message) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

// Logos sent while the demo runs, by path.
struct DemoLogoStore {
    std::mutex mu;
    std::map<std::string, std::string> bytes;
    int next = 1;
};

} // namespace

void installDemoReceiptLogo(StubService& svc, const std::shared_ptr<demo::DemoState>& st) {
    const auto store = std::make_shared<DemoLogoStore>();
    const QByteArray demoPng = demoLogoPng();
    const std::string demoBody(demoPng.constData(), size_t(demoPng.size()));

    // The owner's shop of a request, or the answer that refuses it.
    auto ownerShop = [st](const RecordedRequest& r, int64_t& shopId) -> std::optional<StubReply> {
        const auto it = st->tokens.find(demo::bearerOf(r.header("authorization").toStdString()));
        if (it == st->tokens.end()) return demoPrintError(401, "unauthorized", "Avtorizatsiya talab qilinadi");
        if (it->second.employeeId) return demoPrintError(403, "forbidden", "Faqat do'kon egasi uchun");
        shopId = it->second.shopId;
        return std::nullopt;
    };

    // The image is checked before the lock and the sign-in, so a malformed image gets 400 whoever
    // sends it. The order also keeps the base64 decoding outside the lock.
    svc.on("POST", "/me/receipt-logo", [st, store, ownerShop](const RecordedRequest& r) {
        const Json body = r.json();
        const std::string image = body.is_object() && body.contains("image") && body["image"].is_string()
                                      ? body["image"].get<std::string>()
                                      : std::string();
        static const std::string prefix = "data:image/png;base64,";
        // A text shorter than the prefix compares as different, so the substr below starts within
        // the string.
        if (image.compare(0, prefix.size(), prefix) != 0)
            return demoPrintError(400, "bad_image", "Rasm PNG bo'lishi kerak");
        const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(image.substr(prefix.size())));
        if (png.isEmpty()) return demoPrintError(400, "bad_image", "Rasm o'qilmadi");
        // The limit applies to the decoded bytes: exactly 1'048'576 still passes.
        if (png.size() > 1'048'576) return demoPrintError(413, "too_large", "Rasm 1 MB dan katta");
        std::lock_guard lock(st->mu);
        int64_t shopId = 0;
        if (auto refused = ownerShop(r, shopId)) return *refused;
        std::string path;
        {
            // Guards both the counter and the map, in an inner scope so the store is free again
            // before the reply is built. The first upload, if it is for shop 3, gets
            // "/uploads/logos/shop-3-1.png".
            std::lock_guard logos(store->mu);
            path = "/uploads/logos/shop-" + std::to_string(shopId) + "-" + std::to_string(store->next++) + ".png";
            store->bytes[path] = std::string(png.constData(), size_t(png.size()));
        }
        st->shops[shopId]["receipt_logo"] = path;
        return StubReply::json(*st->me(demo::bearerOf(r.header("authorization").toStdString())));
    });

    svc.on("DELETE", "/me/receipt-logo", [st, ownerShop](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        int64_t shopId = 0;
        if (auto refused = ownerShop(r, shopId)) return *refused;
        // The key stays in the shop with a null value. Only the shop's reference is cleared; the
        // image remains in the store under its path.
        st->shops[shopId]["receipt_logo"] = nullptr;
        return StubReply::json(*st->me(demo::bearerOf(r.header("authorization").toStdString())));
    });

    // Sent logos, and the demo's own under its path.
    svc.on("GET", "^/uploads/logos/.*", [store, demoBody](const RecordedRequest& r) {
        std::lock_guard lock(store->mu);
        // Uploads are looked up first, but their names start with "shop-" and so never hide the
        // demo's own logo.
        const auto it = store->bytes.find(r.path);
        if (it != store->bytes.end()) return StubReply::text(it->second, 200, "image/png");
        if (r.path == kDemoLogoPath) return StubReply::text(demoBody, 200, "image/png");
        return StubReply::text("not found", 404);
    });
}

} // namespace support
