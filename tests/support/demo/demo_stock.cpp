// The shop's stock as the stock screen reads it: the product list with its
// categories, prices, tags, expiry dates and photos, the code look-up, the
// transfer summary and the spreadsheet export (a real workbook).
#include "support/demo/demo.h"


#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cstdlib>

namespace support::demo {

namespace {

// Counts from the machine's current date, so the demo goods keep the same distance to expiry on
// whatever day the service starts. A negative count gives a past date, and the result is ISO text
// such as 2026-03-05.
QString isoInDays(int days) { return QDate::currentDate().addDays(days).toString(Qt::ISODate); }

// Filled by position in demoStockProducts, so the field order is part of the table there:
// inserting or moving a field shifts the values of the rows. The defaults let a row stop after its
// category; a row that needs a late field has to spell out those before it, as 116 does to reach
// priceQty.
struct Row {
    int64_t id;
    const char* name;
    const char* barcode;  // nullptr: no code
    double sell, cost, stock;
    const char* unit;
    const char* category;
    // 0 means the goods expire today, and a negative number that they already have.
    int expiryDays = 9999;  // 9999: none
    double discount = 0;
    const char* photo = nullptr;
    // Any negative value becomes null in rowJson, while 0 would go out as a real threshold of 0.
    double low = -1;  // -1: the shop's default
    bool noCode = false;
    double priceQty = 0;
};

// Turns the table's "none" markers into JSON nulls. The pointers are tested first because a string
// cannot be built from nullptr, and both branches are wrapped in Json because the conditional
// needs one common type.
Json rowJson(const Row& r) {
    Json p = {{"id", r.id},
              {"name", r.name},
              {"barcode", r.barcode ? Json(r.barcode) : Json()},
              {"sell_price", r.sell},
              {"cost_price", r.cost},
              {"stock", r.stock},
              {"unit", r.unit},
              {"category", r.category ? Json(r.category) : Json()},
              {"discount_percent", r.discount},
              {"low_stock_threshold", r.low >= 0 ? Json(r.low) : Json()},
              {"no_code", r.noCode},
              {"expiry_date", r.expiryDays == 9999 ? Json() : Json(isoInDays(r.expiryDays).toStdString())},
              {"image_url", r.photo ? Json(std::string("/demo/img/") + r.photo + ".png") : Json()}};
    // Unlike the other optional fields, this key is left out altogether when unset, not sent as
    // null. Only row 116 carries it, with 0.1.
    if (r.priceQty > 0) p["price_qty"] = r.priceQty;
    return p;
}

// The photo colours of the demo pictures.
struct Photo {
    const char* name;
    // Both are 0xAARRGGBB: a colours the centre of the body's gradient, b its rim.
    QRgb a, b;
};
// A name here has to equal the photo of a Row and use only the letters a to z, since the image
// route's pattern matches nothing else.
const Photo kPhotos[] = {
    {"olma", 0xFFE53935, 0xFF8E0000},   {"banan", 0xFFFDD835, 0xFFF57F17}, {"pomidor", 0xFFFF7043, 0xFFB71C1C},
    {"non", 0xFFD7A86E, 0xFF8D5524},    {"cola", 0xFFD32F2F, 0xFF1A1A1A},  {"choy", 0xFF43A047, 0xFF1B5E20},
    {"shokolad", 0xFF6D4C41, 0xFF3E2723},
};

// Draws the picture anew on each call, with no file behind it. A name missing from kPhotos gives
// an empty array, which the image route turns into a 404.
QByteArray photoPng(const QString& name) {
    for (const Photo& ph : kPhotos) {
        if (name != QLatin1String(ph.name)) continue;
        // A new QImage has undefined pixels. The opaque background below covers the whole
        // rectangle, so none of them show through.
        QImage img(480, 480, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 480, 480);
        g.setColorAt(0, QColor(0xFFF5F5F0));
        g.setColorAt(1, QColor(0xFFDCDCD2));
        p.fillRect(img.rect(), g);
        // The gradient's centre lies up and to the left of the ellipse's centre at (240, 260),
        // which makes the body look lit from that side. Parts of the ellipse farther than 220 from
        // it simply keep colour b.
        QRadialGradient body(QPointF(200, 200), 220);
        body.setColorAt(0, QColor(ph.a));
        body.setColorAt(1, QColor(ph.b));
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawEllipse(QPointF(240, 260), 170, 160);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawEllipse(QPointF(180, 190), 46, 30);
        // Finishes the painting before the pixels are read for the PNG.
        p.end();
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return out;
    }
    return {};
}

// Reads tokens without locking, so the caller must already hold st.mu. Locking here as well would
// deadlock, as std::mutex is not recursive and the export route calls this with the lock held.
bool demoSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply demoUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}


} // namespace

// Builds the list afresh, with expiry dates counted from the day of the call. Some rows are there
// for the edge cases: 114 expired two days ago, 142 expires today, 119 has no stock, 122 has a
// stock of -2, and 124 has a cost but a sell price of 0. The open stocktake starts with marks on
// 101, 102, 104, 107 and 109, so removing one of these leaves a mark without a product.
Json demoStockProducts() {
    // The first eight are the shop's long-standing goods (other demo answers name them).
    const Row rows[] = {
        {101, "Non", "4780000100013", 4000, 3000, 60, "dona", "Non mahsulotlari", 2, 0, "non"},
        {102, "Sut 1 l", "4780012340017", 12000, 10000, 24, "dona", "Sut mahsulotlari", 5},
        {103, "Coca-Cola 1.5 l", "5449000000996", 14000, 11500, 36, "dona", "Ichimliklar", 9999, 0, "cola"},
        {104, "Guruch (lazer)", "4780020000015", 18000, 15000, 42.5, "kg", "Bakaleya"},
        {105, "Shakar", "4780030000012", 13000, 11000, 3, "kg", "Bakaleya"},
        {106, "Tuxum (10 dona)", "4780040000019", 16000, 13500, 20, "dona", "Sut mahsulotlari", 12},
        {107, "Choy Ahmad 100 g", "054881005470", 21000, 17500, 15, "dona", "Ichimliklar", 9999, 0, "choy"},
        {108, "Kungaboqar yog'i 1 l", "4780050000016", 24000, 20500, 12, "dona", "Bakaleya"},
        {109, "Olma (qizil)", "2000000001096", 16000, 12000, 18.4, "kg", "Meva-sabzavot", 6, 0, "olma"},
        {110, "Banan", "2000000001102", 22000, 17000, 9.2, "kg", "Meva-sabzavot", 3, 10, "banan"},
        {111, "Pomidor", "2000000001119", 14000, 10000, 2.5, "kg", "Meva-sabzavot", 1, 0, "pomidor"},
        {112, "Kartoshka", "2000000001126", 6000, 4500, 55, "kg", "Meva-sabzavot"},
        {113, "Piyoz", "2000000001133", 5000, 3500, 38, "kg", "Meva-sabzavot"},
        {114, "Qatiq 0.5 l", "4780012340024", 8000, 6500, 10, "dona", "Sut mahsulotlari", -2},
        {115, "Qaymoq 200 g", "4780012340031", 11000, 9000, 6, "dona", "Sut mahsulotlari", 4},
        {116, "Pishloq Gollandiya", "4780012340048", 98000, 82000, 3.2, "kg", "Sut mahsulotlari", 20, 0, nullptr, -1,
         false, 0.1},
        {117, "Kolbasa Doktorskaya", "4780060000013", 76000, 63000, 4.8, "kg", "Go'sht mahsulotlari", 7},
        {118, "Mol go'shti", nullptr, 95000, 80000, 12, "kg", "Go'sht mahsulotlari", 9999, 0, nullptr, -1, true},
        {119, "Tovuq soni", nullptr, 42000, 35000, 0, "kg", "Go'sht mahsulotlari", 9999, 0, nullptr, -1, true},
        {120, "Makaron Makfa 400 g", "4600000123455", 9000, 7000, 48, "dona", "Bakaleya"},
        {121, "Un Oliy nav 2 kg", "4780030000029", 17000, 14500, 0, "dona", "Bakaleya"},
        {122, "Grechka 800 g", "4780030000036", 19000, 16000, -2, "dona", "Bakaleya", 9999, 10},
        {123, "Tuz yodlangan 1 kg", "4780030000043", 3000, 2200, 70, "dona", "Bakaleya"},
        {124, "Mosh", nullptr, 0, 14000, 16, "kg", "Bakaleya", 9999, 0, nullptr, -1, true},
        {125, "Loviya qizil", "4780030000050", 0, 0, 9, "kg", "Bakaleya"},
        {126, "Pepsi 1 l", "4600494000015", 10000, 8000, 24, "dona", "Ichimliklar"},
        {127, "Nestle suv 1.5 l", "4780070000010", 4000, 2800, 96, "dona", "Ichimliklar"},
        {128, "Dinay sharbat 1 l", "4780070000027", 13000, 10500, 4, "dona", "Ichimliklar", 40, 12.5},
        {129, "Qahva Nescafe Gold 95 g", "7613035585060", 65000, 54000, 7, "dona", "Ichimliklar"},
        {130, "Alpen Gold shokolad", "7622300000015", 15000, 12000, 30, "dona", "Shirinliklar", 90, 20, "shokolad"},
        {131, "Pechenye Yubileynoe", "4600000234567", 8000, 6200, 2, "dona", "Shirinliklar", 25},
        {132, "Konfet Korovka 1 kg", "4780080000016", 48000, 39000, 0, "kg", "Shirinliklar"},
        {133, "Tish pastasi Colgate", "8718951000015", 18000, 14000, 14, "dona", "Gigiyena"},
        {134, "Sovun Dove", "8712561000011", 12000, 9000, 20, "dona", "Gigiyena"},
        {135, "Shampun Head & Shoulders", "5011321000016", 46000, 38000, 6, "dona", "Gigiyena"},
        {136, "Kir yuvish kukuni Ariel 3 kg", "8001090000017", 89000, 74000, 5, "dona", "Maishiy kimyo"},
        {137, "Idish yuvish Fairy", "8001090000024", 21000, 17000, 11, "dona", "Maishiy kimyo"},
        {138, "Paket katta", nullptr, 500, 200, 400, "dona", nullptr, 9999, 0, nullptr, -1, true},
        {139, "Gugurt", "4780090000014", 1000, 600, 1, "dona", nullptr},
        {140, "Tuxum (bir dona)", nullptr, 1600, 1350, 0, "dona", "Sut mahsulotlari"},
        {141, "Lag'mon uchun xamir", "4780030000067", 12000, 0, 8, "dona", "Bakaleya", -5},
        {142, "Yog' Sariyog' 200 g", "4780012340055", 28000, 23000, 9, "dona", "Sut mahsulotlari", 0},
    };
    Json out = Json::array();
    for (const Row& r : rows) out.push_back(rowJson(r));
    return out;
}

// Replaces the product list and then registers the routes. The inner block ends the lock before
// the registration starts.
void installStock(StubService& svc, const StatePtr& st) {
    {
        std::lock_guard lock(st->mu);
        st->products = demoStockProducts();
        // A large shop on request: ZELMORA_DEMO_PRODUCTS=50000 scripts/run.sh
        if (const char* n = std::getenv("ZELMORA_DEMO_PRODUCTS")) {
            // The number is the wanted total, not an addition: with the 42 fixed rows, 50000 adds
            // 49958 more. Text that is not a number reads as 0, and a total of 42 or less adds
            // nothing.
            const int want = std::atoi(n);
            static const char* words[] = {"Non", "Sharbat", "Pishloq", "Konfet", "Makaron", "Choy", "Sovun", "Guruch"};
            static const char* cats[] = {"Bakaleya", "Ichimliklar", "Shirinliklar", "Gigiyena"};
            for (int i = int(st->products.size()); i < want; ++i) {
                // The LL suffix keeps the sum in 64 bits; the 13-digit code would not fit in 32.
                const std::string code = std::to_string(4780100000000LL + i);
                // Everything follows from i, so each start gives the same goods. For i = 42 the
                // row is id 1042, "Pishloq #42", sell price 22000, cost 17600, stock 17, in
                // "Shirinliklar". Ids from 1042 up stay clear of the fixed 101 to 142, the cost
                // stays below the sell price, and the stock runs from -2 to 20. Keys such as
                // "expiry_date" are absent here, not null.
                st->products.push_back({{"id", 1000 + i},
                                        {"name", std::string(words[i % 8]) + " #" + std::to_string(i)},
                                        {"barcode", code},
                                        {"sell_price", 1000 + (i % 97) * 500},
                                        {"cost_price", 800 + (i % 97) * 400},
                                        {"stock", (i % 23) - 2},
                                        {"unit", "dona"},
                                        {"category", cats[i % 4]}});
            }
        }
    }

    svc.on("GET", "^/demo/img/([a-z]+)\\.png$", [](const RecordedRequest& r) {
        const std::string file = r.path.substr(r.path.rfind('/') + 1);
        // Cuts the four characters of ".png", so "olma.png" asks for "olma". The route's pattern
        // guarantees that ending, so the subtraction cannot go below zero.
        const QByteArray png = photoPng(QString::fromStdString(file.substr(0, file.size() - 4)));
        if (png.isEmpty()) return StubReply::text("not found", 404);
        return StubReply::text(png.toStdString(), 200, "image/png");
    });

    svc.on("GET", "/products/export.xlsx", [st](const RecordedRequest& r) {
        // A copy taken under the lock. The workbook is then made without it, so the other routes
        // are not held up while the child process runs.
        Json products;
        {
            std::lock_guard lock(st->mu);
            if (!demoSignedIn(*st, r)) return demoUnauthorized();
            products = st->products;
        }
        // The directory and the workbook in it are deleted when this goes out of scope, on the
        // error returns too. The file therefore has to be read in full before the handler returns.
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("ombor.xlsx"));
        QByteArray rows;
        // Tabs part the cells and newlines part the rows, so either one inside a name would shift
        // the columns. "Sut\t1 l" goes out as "Sut 1 l".
        auto cell = [](std::string v) {
            for (char& c : v)
                if (c == '\t' || c == '\n' || c == '\r') c = ' ';
            return QByteArray::fromStdString(v);
        };
        for (const auto& p : products) {
            // The order here is the column order of each row. 15 digits keep large numbers plain,
            // where the default of 6 would write 1000000 as 1e+06. A null barcode or category
            // becomes an empty cell.
            const QList<QByteArray> cells{QByteArray::number(num(p, "id"), 'g', 15), cell(str(p, "name")),
                                          cell(str(p, "barcode")), cell(str(p, "category")),
                                          QByteArray::number(num(p, "stock"), 'g', 15), cell(str(p, "unit")),
                                          QByteArray::number(num(p, "cost_price"), 'g', 15),
                                          QByteArray::number(num(p, "sell_price"), 'g', 15)};
            rows += cells.join('\t') + '\n';
        }
        QProcess writer;
        // The program gets the target path as its only argument and the rows through its standard
        // input.
        writer.start(xlsxRowsProgram(), {path});
        if (!writer.waitForStarted(10000)) return StubReply::json({{"error", "export_failed"}}, 500);
        writer.write(rows);
        // Closing the channel gives the program its end of input; one that reads to the end would
        // otherwise wait until the timeout below.
        writer.closeWriteChannel();
        // The exit code is looked at only once the process has finished within 60 seconds, as it
        // means nothing before that.
        if (!writer.waitForFinished(60000) || writer.exitCode() != 0)
            return StubReply::json({{"error", "export_failed"}}, 500);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return StubReply::json({{"error", "export_failed"}}, 500);
        StubReply reply = StubReply::text(f.readAll().toStdString(), 200,
                                          "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        // The name is plain ASCII, such as ombor-2026-03-05.xlsx, so it needs no percent-encoding
        // in the header's UTF-8 form.
        const std::string name = "ombor-" + QDate::currentDate().toString(Qt::ISODate).toStdString() + ".xlsx";
        reply.headers.push_back({"Content-Disposition", "attachment; filename*=UTF-8''" + name});
        return reply;
    });
}

} // namespace support::demo
