/*
 * Turns short descriptions of operations into full outbox records and has the outbox load them
 * from disk. seedRecord() looks up the path and the idem flag by kind and derives the rest from
 * the SeedOp. seedOutbox() writes such records as the shop's file and returns once Outbox::load()
 * has finished, and demoPendingOps() supplies a ready list for it. Files_::dir() must already
 * point to the test's own folder, since the shop's existing outbox file is replaced.
 */
#include "support/outbox_seed.h"

#include "core/offline.h"
#include "core/offline_files.h"

#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace support {

namespace {
struct SeedKind {
    const char* kind;
    const char* path;
    bool idem;
};
constexpr SeedKind kSeedKinds[] = {
    {"sale", "/sales", true},          {"debt", "/debts", false},      {"payment", "/debts/12/payments", false},
    {"customer", "/customers", true},  {"expense", "/expenses", false}, {"intake", "/products/intake", false},
    {"return", "/sales/41/returns", false},
};
} // namespace

Json seedRecord(const SeedOp& op) {
    // Stays null for a kind that is not in the table; the record then gets the path /unknown and
    // idem false.
    const SeedKind* k = nullptr;
    for (const SeedKind& s : kSeedKinds)
        if (op.kind == QLatin1String(s.kind)) k = &s;
    // The id depends on kind, time, status and label alone. The same operation gets the same id in
    // every run, and two that differ only in amount or body share one.
    const QByteArray seed = (op.kind + QString::number(op.at) + op.status + op.label.value_or(QString())).toUtf8();
    const QString id = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex());
    Json r = Json::object();
    r["id"] = id.toStdString();
    r["kind"] = op.kind.toStdString();
    r["method"] = "POST";
    r["path"] = k ? k->path : "/unknown";
    Json body = op.body;
    // Kinds other than sale carry their amount in the body too, unless the body already names one:
    // a payment of 320000 gets an amount of 320000 there, a customer with 0 gets none.
    if (op.amount > 0 && op.kind != QLatin1String("sale") && !body.contains("amount")) body["amount"] = op.amount;
    r["body"] = std::move(body);
    r["idem"] = k ? k->idem : false;
    r["temp"] = nullptr;
    r["label"] = op.label ? Json(op.label->toStdString()) : Json();
    r["amount"] = op.amount;
    r["at"] = op.at;
    r["status"] = op.status.toStdString();
    // A pending record has not been tried yet; one with any other status counts as tried once.
    r["tries"] = op.status == QLatin1String("pending") ? 0 : 1;
    // A missing error or code leaves its key out, whereas a missing label is stored as null.
    if (op.error) r["error"] = op.error->toStdString();
    if (op.code) r["code"] = op.code->toStdString();
    return r;
}

void seedOutbox(int64_t shop, const std::vector<Json>& records) {
    // Earlier file work has to end first, or it could write over the file made here.
    Files_::waitIdle();
    const QString dir = Files_::dir().value_or(QString());
    QDir().mkpath(dir);
    Json content = Json::object();
    content["ops"] = Json::array();
    for (const Json& r : records) content["ops"].push_back(r);
    content["ids"] = Json::object();
    QFile f(QDir(dir).filePath(QStringLiteral("outbox_%1.json").arg(shop)));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::fromStdString(content.dump()));
    f.close();
    // A journal left from earlier operations would not belong to the new file, so it goes before
    // the load.
    QFile::remove(QDir(dir).filePath(QStringLiteral("outbox_%1.journal").arg(shop)));
    support::await(Outbox::load(shop));
}

std::vector<Json> demoPendingOps(int64_t nowMs) {
    constexpr int64_t kMin = 60'000;
    // at(190) is 190 * 60000 = 11400000 ms before nowMs.
    const auto at = [nowMs](int64_t minutesAgo) { return nowMs - minutesAgo * kMin; };
    Json saleBody = Json::object();
    saleBody["items"] = Json::array({Json{{"product_id", 3}, {"qty", 2}, {"price", 14000}}});
    saleBody["payment_type"] = "cash";
    saleBody["client_uid"] = "5f0c3e9a1b2d4c6e8f7a9b0c1d2e3f40";
    // A copy, so the payment type carries over and only the uid and the items are replaced.
    Json laterSale = saleBody;
    laterSale["client_uid"] = "a81d4b7c2e3f40516273849a0b1c2d3e";
    laterSale["items"] = Json::array({Json{{"product_id", 5}, {"qty", 3}, {"price", 15500}}});
    // Runs from the oldest to the newest, the order seedOutbox() expects. The sale amounts agree
    // with their bodies: 2 * 14000 = 28000 and 3 * 15500 = 46500. The unsure payment has no error
    // text and the return has no label, so records without them occur too.
    std::vector<SeedOp> ops{
        {.kind = "sale", .status = "failed", .label = QStringLiteral("Savdo: Dilnoza Yusupova"), .amount = 28000,
         .at = at(190), .error = QStringLiteral("Omborda yetarli emas: Coca-Cola 1.5 l (qoldiq 1 dona)"),
         .code = QStringLiteral("insufficient_stock"), .body = saleBody},
        {.kind = "debt", .status = "failed", .label = QStringLiteral("Qarz: Sardor Aliyev"), .amount = 150000,
         .at = at(150), .error = QStringLiteral("Summa noto'g'ri"), .code = QStringLiteral("bad_amount")},
        {.kind = "payment", .status = "unsure", .label = QStringLiteral("To'lov: Gulnora Rahimova"), .amount = 320000,
         .at = at(120)},
        {.kind = "expense", .status = "unsure", .label = QStringLiteral("Xarajat: ijara"), .amount = 2500000,
         .at = at(95), .error = QStringLiteral("Server band, keyinroq urinib ko'ring")},
        {.kind = "customer", .status = "failed", .label = QStringLiteral("Mijoz: Bekzod Tursunov"), .at = at(70),
         .error = QStringLiteral("Telefon raqami noto'g'ri"), .code = QStringLiteral("bad_phone")},
        {.kind = "intake", .label = QStringLiteral("Kirim: Non 30 dona"), .amount = 90000, .at = at(40)},
        {.kind = "return", .status = "pending", .label = std::nullopt, .amount = 14000, .at = at(25)},
        {.kind = "sale", .status = "pending", .label = QStringLiteral("Savdo"), .amount = 46500, .at = at(5),
         .body = laterSale},
    };
    std::vector<Json> out;
    for (const SeedOp& o : ops) out.push_back(seedRecord(o));
    return out;
}

} // namespace support
