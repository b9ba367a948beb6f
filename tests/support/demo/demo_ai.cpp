// The demo shop's AI assistant: its status with the day's quota, the default
// conversation and three saved chats in Uzbek, and POST /ai/stream, which
// writes an answer about the shop's day in pieces (the tool it runs, a bold
// figure), an intake draft for a question with photos and a price draft for a
// question about prices; POST /ai/telegram. Questions asked are kept in the
// conversation they went to while the service runs. A price draft of 25 shelf
// goods waits: applying it changes their sale prices, taking it back restores
// them. An intake draft read from an invoice waits to be checked: confirming
// it takes the goods into the demo's stock (a barcode moved only when the line
// says so). A shop set up while the service runs starts with an empty chat.
#include "support/demo/demo.h"

#include <QtGlobal>

#include <chrono>
#include <map>
#include <thread>

namespace support::demo {

namespace {

// State shared by the AI routes, kept alive by the handlers that capture it. Seeding fills it
// before any route is registered; after that it is read and changed under mu. Handlers that also
// need the shelf take mu first and the demo state's lock second, and shopOf lets go of the state's
// lock before a handler takes mu. A new route must keep that order, or two requests can block each
// other for good.
struct AiBook {
    std::mutex mu;
    // One quota for the whole service, not per shop: 30 allowed and 7 asked gives 23 left at the
    // start.
    int64_t limit = 30;
    int64_t asked = 7;
    Json history = Json::array();
    // Saved conversations by chat id. The list in chats carries the titles for the same ids, so
    // deleting a chat has to touch both.
    std::map<int64_t, Json> chatHistory;
    Json chats = Json::array();
    // Follows the seeded chats 401 to 403, so a new chat cannot land on one of their ids.
    int64_t nextChat = 404;
    // Ids for drafts written inside a streamed answer. They start above 6100 and 7000, the two
    // waiting drafts that the confirm and cancel routes recognise by number.
    int64_t nextDraft = 7100;
    bool enabled = true;
    // Turns false on confirm or cancel and is not set again, not even by an undo, so the draft is
    // offered until its first decision.
    bool pendingPrice = true;
    bool pendingIntake = true;
    // The default conversation of a shop set up while the service runs: it starts empty.
    std::map<int64_t, Json> freshHistory;
    // Batch id to the number of prices reported as changed. An entry here is what makes a batch
    // undoable; undo removes it.
    std::map<std::string, int64_t> batches;
    // One product's price before and after, matched to the shelf by product id and not by name.
    struct PriceChange {
        int64_t productId;
        double from, to;
    };
    // The draft as the client sees it, with names and prices. priceChanges holds the same goods in
    // the same order, by id, for the actual change.
    Json priceItems = Json::array();
    std::vector<PriceChange> priceChanges;
    // The sale prices a batch changed, to take them back.
    std::map<std::string, std::vector<PriceChange>> applied;
};

// A price raised by about 5 %, to whole hundreds.
int64_t raised(double price) { return (int64_t(price) * 105 / 100 + 50) / 100 * 100; }

// The demo's open price draft: 25 of the shelf's goods, drinks and sweets
// first, up by about 5 %; applying it changes their sale prices.
void seedPriceDraft(AiBook& b, const DemoState& st) {
    // Pointers into the shelf, good only while nobody adds or removes products; the caller holds
    // the state's lock for the whole call.
    std::vector<const Json*> picked;
    for (int pass = 0; pass < 2 && picked.size() < 25; ++pass)
        for (const Json& p : st.products) {
            // The category names must match the shelf's spelling exactly, or the goods fall into
            // the second pass.
            const std::string cat = str(p, "category");
            const bool sweetOrDrink = cat == "Ichimliklar" || cat == "Shirinliklar";
            // Pass 0 keeps only drinks and sweets and pass 1 only the rest, so no product is
            // picked twice. Goods without a price are left out, and a shelf with fewer than 25
            // priced goods gives a shorter draft.
            if (picked.size() >= 25 || num(p, "sell_price") <= 0 || sweetOrDrink != (pass == 0)) continue;
            picked.push_back(&p);
        }
    for (const Json* p : picked) {
        const double from = num(*p, "sell_price");
        const int64_t to = raised(from);
        b.priceItems.push_back({{"nom", str(*p, "name")}, {"eski", from}, {"yangi", to}});
        // The same new price as the line shown to the client, so what is applied later is what was
        // offered.
        b.priceChanges.push_back({p->value("id", int64_t(0)), from, double(to)});
    }
}

// Reads a whole number from a request body. A body that is not an object, a missing key, a string
// such as "7000" or a fraction all give 0, which no draft uses. The contains check must come
// before body[key], since reading a missing key of a const Json is undefined.
int64_t intOf(const Json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_number_integer()) return 0;
    return body[key].get<int64_t>();
}

// The demo's waiting intake draft: a product the shop has, a new one whose
// unit the invoice did not say, and one whose code the shop's milk carries.
Json pendingIntakeItems() {
    // Each line takes a different way through takeIn: the first adds to product 103 by its
    // mavjud_id, the second is refused until a birlik is filled in, and the third has a code but
    // no mavjud_id, so it is refused while another product holds that code unless kod_kochir is
    // true.
    return Json::array({{{"nom", "Coca-Cola 1.5 l"},
                         {"miqdor", 24},
                         {"birlik", "dona"},
                         {"kirim_narxi", 11500},
                         {"sotuv_narxi", 14000},
                         {"shtrix_kod", "5449000000996"},
                         {"mavjud_id", 103},
                         {"omborda_bor", true},
                         {"eski_nom", "Coca-Cola 1.5 l"},
                         {"eski_qoldiq", 36},
                         {"eski_birlik", "dona"},
                         {"eski_sotuv_narxi", 14000}},
                        {{"nom", "Lipton Ice Tea 0,5 l"}, {"miqdor", 12}, {"birlik", ""}, {"kirim_narxi", 7000}, {"sotuv_narxi", 9000},
                         {"omborda_bor", false}},
                        {{"nom", "Musaffo sut 1 l"},
                         {"miqdor", 20},
                         {"birlik", "dona"},
                         {"kirim_narxi", 10500},
                         {"sotuv_narxi", 12500},
                         {"shtrix_kod", "4780012340017"},
                         {"omborda_bor", false}}});
}

// A confirmed line into the stock: added to its product, or a new product
// (taking its code from the product that held it when the line moves it).
// Callers hold the state's lock. The reason when the line cannot be taken.
std::string takeIn(DemoState& st, const Json& line) {
    // The checks run before anything is changed, so a refused line leaves the shelf as it was.
    const std::string name = str(line, "nom");
    const double qty = num(line, "miqdor");
    if (name.empty()) return "Nomi yo'q";
    // Written as a negation so that a NaN would be refused along with zero and negative amounts.
    if (!(qty > 0)) return "Miqdori yo'q";
    if (str(line, "birlik").empty()) return "O'lchov birligi ko'rsatilmagan";
    const std::string code = str(line, "shtrix_kod");
    // "kod_kochir" may come as any JSON: only true moves the code.
    const bool move = line.contains("kod_kochir") && line["kod_kochir"] == Json(true);
    // 0 stands for a line that names no existing product.
    const int64_t own = line.contains("mavjud_id") && line["mavjud_id"].is_number_integer() ? line["mavjud_id"].get<int64_t>() : 0;
    // The product named by the line may already carry the code, so only other products count as a
    // conflict. Without kod_kochir the first holder ends the call before any write; with it, the
    // loop goes on and clears the code from each other holder.
    for (auto& p : st.products)
        if (!code.empty() && p.value("id", int64_t(0)) != own && str(p, "barcode") == code) {
            if (!move) return "Shtrix-kod boshqa tovarda";
            p["barcode"] = nullptr;
        }
    // An id that no product carries finds no match here, and the line goes on to become a new
    // product.
    for (auto& p : st.products)
        if (own != 0 && p.value("id", int64_t(0)) == own) {
            // Adds to the stock and does not replace it: 36 on the shelf and 24 on the line give
            // 60.
            p["stock"] = num(p, "stock") + qty;
            // A price that is not above 0 means the invoice did not give one, so the product keeps
            // its old price.
            if (num(line, "kirim_narxi") > 0) p["cost_price"] = num(line, "kirim_narxi");
            if (num(line, "sotuv_narxi") > 0) p["sell_price"] = num(line, "sotuv_narxi");
            return {};
        }
    // One above the highest id on the shelf, or 1 when the shelf is empty. The caller's lock keeps
    // two lines from getting the same id.
    int64_t next = 1;
    for (const auto& p : st.products) next = std::max(next, p.value("id", int64_t(0)) + 1);
    // A line without a code is stored with a null barcode and no_code set, and an empty srok
    // becomes a null expiry date.
    st.products.push_back({{"id", next},
                           {"name", name},
                           {"barcode", code.empty() ? Json() : Json(code)},
                           {"sell_price", num(line, "sotuv_narxi")},
                           {"cost_price", num(line, "kirim_narxi")},
                           {"stock", qty},
                           {"unit", str(line, "birlik")},
                           {"category", nullptr},
                           {"discount_percent", 0},
                           {"low_stock_threshold", nullptr},
                           {"no_code", code.empty()},
                           {"expiry_date", str(line, "srok").empty() ? Json() : Json(str(line, "srok"))},
                           {"image_url", nullptr},
                           {"created_at", tashkentToday() + "T12:00:00"}});
    return {};
}

// Builds a message without pictures; the stream route fills in both image fields afterwards when
// the question came with photos.
Json aiMsg(const char* role, const std::string& text, const std::string& at) {
    return {{"role", role}, {"text", text}, {"image_url", nullptr}, {"image_urls", Json::array()}, {"created_at", at}};
}

// Fills the default conversation and the saved chats. The ids in chats must be the keys used in
// chatHistory below, since the client opens a chat by the id it got from the list.
void seed(AiBook& b) {
    const std::string today = tashkentToday();
    b.history.push_back(aiMsg("user", "Kecha qancha foyda qildim?", today + "T09:12:00"));
    b.history.push_back(aiMsg("assistant",
                              "Kecha **1 870 000 so'm** savdo bo'ldi, sof foyda taxminan **412 000 so'm**. "
                              "Eng ko'p sotilgani — Coca-Cola 1,5 l (46 dona) va Non (120 dona).",
                              today + "T09:12:06"));
    // Newest first, the order the stream route keeps by inserting new chats at the front. Chat 403
    // has a null title, so a client has to cope with an untitled chat.
    b.chats = Json::array({{{"id", 401}, {"title", "Qarzdorlar ro'yxati"}, {"updated_at", today + "T08:40:00"}},
                           {{"id", 402}, {"title", "Dekabr buyurtmasi"}, {"updated_at", today + "T07:15:00"}},
                           {{"id", 403}, {"title", nullptr}, {"updated_at", "2026-12-10T18:02:00"}}});
    b.chatHistory[401] = Json::array({aiMsg("user", "Kim qarzdor va kim kechiktiryapti?", today + "T08:39:40"),
                                      aiMsg("assistant",
                                            "Jami qarz **3 450 000 so'm**, 6 mijozda. Muddati o'tganlar: "
                                            "Sardor Aliyev — 1 200 000 so'm (12 kun), Gulnora Tosheva — 640 000 so'm (5 kun).",
                                            today + "T08:40:00")});
    b.chatHistory[402] = Json::array({aiMsg("user", "Nima tugayapti, nima buyurtma qilay?", today + "T07:14:30"),
                                      aiMsg("assistant",
                                            "Tugab borayotganlar: Shakar 1 kg (4 qoldi), Paxta yog'i 1 l (3 qoldi), "
                                            "Guruch lazer 1 kg (6 qoldi). Ularga **18 dona** buyurtma tavsiya qilaman.",
                                            today + "T07:15:00")});
    b.chatHistory[403] = Json::array({aiMsg("user", "Srogi yaqin tovarlar bormi?", "2026-12-10T18:01:40"),
                                      aiMsg("assistant", "Ha: Qatiq 0,5 l — 3 kunda, Smetana 200 g — 5 kunda tugaydi.",
                                            "2026-12-10T18:02:00")});
}

// The caller holds the book's lock. left_today does not go below 0 even if more was asked than the
// limit allows.
Json status(const AiBook& b) {
    return {{"enabled", b.enabled},   {"daily_limit", b.limit}, {"asked_today", b.asked},
            {"left_today", std::max<int64_t>(0, b.limit - b.asked)}, {"model", "claude-sonnet-4-5"}};
}

// One server-sent event: a data line closed by a blank line. dump() writes the JSON on a single
// line and escapes line breaks inside strings, so a delta ending in two newlines does not cut the
// event short.
std::string event(const Json& j) { return "data: " + j.dump() + "\n\n"; }

// A case-sensitive search for part of a word, hence both spellings of the first letter: "narxini"
// and "Narxlar" match, "NARX" does not.
bool mentionsPrice(const std::string& q) {
    for (const char* w : {"narx", "Narx", "цен", "Цен"})
        if (q.find(w) != std::string::npos) return true;
    return false;
}

// The answer's pieces for a question.
std::vector<std::string> answerFor(AiBook& b, const std::string& question, bool photos) {
    std::vector<std::string> out;
    // Photos are looked at first, so a question that has photos and also mentions prices gets the
    // intake draft.
    if (photos) {
        out.push_back(event({{"type", "status"}, {"tool", "intake"}}));
        out.push_back(event({{"type", "text"}, {"delta", "Nakladnoyni o'qidim: "}}));
        out.push_back(event({{"type", "text"}, {"delta", "**3 ta** tovar topildi. "}}));
        out.push_back(event({{"type", "text"}, {"delta", "Qabul qilishdan oldin tekshiring."}}));
        // Uses up a draft id, which is why the caller must hold the book's lock. The draft exists
        // only in the answer and is not added to the pending list.
        out.push_back(event({{"type", "draft"},
                             {"draft_id", b.nextDraft++},
                             {"items", Json::array({{{"nom", "Pepsi 1 l"},
                                                     {"miqdor", 24},
                                                     {"birlik", "dona"},
                                                     {"kirim_narxi", 8000},
                                                     {"sotuv_narxi", 10000},
                                                     {"shtrix_kod", "4600494000015"},
                                                     {"mavjud_id", 126},
                                                     {"omborda_bor", true},
                                                     {"eski_nom", "Pepsi 1 l"},
                                                     {"eski_qoldiq", 24},
                                                     {"eski_birlik", "dona"},
                                                     {"eski_sotuv_narxi", 10000}},
                                                    {{"nom", "Fanta 1 l"}, {"miqdor", 12}, {"birlik", "dona"}, {"kirim_narxi", 7800}, {"sotuv_narxi", 9500}, {"omborda_bor", false}},
                                                    {{"nom", "Sprite 0,5 l"}, {"miqdor", 20}, {"birlik", ""}, {"kirim_narxi", 0}, {"sotuv_narxi", 6500}, {"omborda_bor", false}}})}}));
        return out;
    }
    if (mentionsPrice(question)) {
        out.push_back(event({{"type", "status"}, {"tool", "prices"}}));
        out.push_back(event({{"type", "text"}, {"delta", "Ichimliklar narxini **5%** ga oshirishni taklif qilaman: "}}));
        out.push_back(event({{"type", "text"}, {"delta", "3 ta tovar. Tasdiqlasangiz, narxlar darhol o'zgaradi."}}));
        // Made-up figures that do not come from the shelf. Its count of 3 is the number the
        // confirm route reports for such a draft.
        out.push_back(event({{"type", "price_draft"},
                             {"draft_id", b.nextDraft++},
                             {"note", "Ichimliklar +5%"},
                             {"count", 3},
                             {"items", Json::array({{{"nom", "Coca-Cola 1,5 l"}, {"eski", 12000}, {"yangi", 12600}},
                                                    {{"nom", "Fanta 1 l"}, {"eski", 9500}, {"yangi", 10000}},
                                                    {{"nom", "Pepsi 0,5 l"}, {"eski", 6500}, {"yangi", 6800}}})}}));
        return out;
    }
    // The answer to any other question. The second status event shows the client a change of tool
    // in the middle of the text.
    out.push_back(event({{"type", "status"}, {"tool", "sales_summary"}}));
    out.push_back(event({{"type", "text"}, {"delta", "Bugun "}}));
    out.push_back(event({{"type", "text"}, {"delta", "**2 450 000 so'm** savdo bo'ldi, "}}));
    out.push_back(event({{"type", "text"}, {"delta", "38 ta chek. Sof foyda taxminan **534 000 so'm**.\n\n"}}));
    out.push_back(event({{"type", "status"}, {"tool", "stock"}}));
    out.push_back(event({{"type", "text"}, {"delta", "Eng ko'p sotilgani — Non (96 dona) va Coca-Cola 1,5 l (31 dona). "}}));
    out.push_back(event({{"type", "text"}, {"delta", "Shakar 1 kg tugab bormoqda: 4 dona qoldi."}}));
    return out;
}

// Rebuilds the plain answer for the history from the events made by answerFor, leaving out status
// and draft events.
std::string joinedText(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& p : pieces) {
        // Skips the 6 characters of "data: " that event() puts in front; the two must change
        // together. The false makes a parse failure return a discarded value instead of throwing,
        // and the is_object check then passes over it.
        const Json j = Json::parse(p.substr(6), nullptr, false);
        if (j.is_object() && j.value("type", "") == "text") text += j.value("delta", "");
    }
    return text;
}

// The shop a request speaks for; 0 without a signed-in token.
int64_t shopOf(const StatePtr& st, const RecordedRequest& r) {
    // Held only inside this function, so the state's lock is free again before the caller takes
    // the book's.
    std::lock_guard lock(st->mu);
    const auto it = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
    return it == st->tokens.end() ? 0 : it->second.shopId;
}

// The seeded conversation, chats and drafts are the stocked demo shops'; a new shop's assistant has seen nothing.
bool seededShop(int64_t shop) { return shop == 0 || shop == 1 || shop == kGoldShopId; }

} // namespace

// Seeds the book first and registers the routes afterwards, so no request can see it half filled.
// Each handler holds its own shared pointer to the book, which therefore outlives this call.
void installAi(StubService& svc, const StatePtr& state) {
    auto book = std::make_shared<AiBook>();
    seed(*book);
    {
        std::lock_guard lock(state->mu);
        seedPriceDraft(*book, *state);
    }
    // ZELMORA_DEMO_AI=used starts on a day whose questions are used up; =off with the assistant off.
    const std::string mode = qEnvironmentVariable("ZELMORA_DEMO_AI").toStdString();
    // Leaves nothing of the quota: the status shows 0 left and the stream route answers 429 from
    // the first question.
    if (mode == "used") book->asked = book->limit;
    // With the variable unset, mode is empty and the assistant stays on.
    book->enabled = mode != "off";

    svc.on("GET", "/ai/status", [book](const RecordedRequest&) {
        std::lock_guard lock(book->mu);
        return StubReply::json(status(*book));
    });
    svc.on("GET", "/ai/chats", [book, state](const RecordedRequest& r) {
        // Asked before the book is locked, to keep the order in which the locks are taken.
        const int64_t shop = shopOf(state, r);
        std::lock_guard lock(book->mu);
        if (!seededShop(shop)) return StubReply::json(Json::array());
        return StubReply::json(book->chats);
    });
    svc.on("GET", "/ai/history", [book, state](const RecordedRequest& r) {
        const int64_t shop = shopOf(state, r);
        std::lock_guard lock(book->mu);
        const auto q = r.target.find("chat_id=");
        // Without a chat_id the request is for the default conversation, which each new shop has
        // for itself and the seeded shops share.
        if (q == std::string::npos) {
            if (!seededShop(shop)) {
                // The first request creates a null entry; it is turned into an array so that the
                // client gets an empty list and not null.
                Json& mine = book->freshHistory[shop];
                if (!mine.is_array()) mine = Json::array();
                return StubReply::json(mine);
            }
            return StubReply::json(book->history);
        }
        // The 8 is the length of "chat_id=". atoll stops at the first character that is not a
        // digit, so "chat_id=402&x=1" gives 402, and text without a number gives 0.
        const int64_t id = std::atoll(r.target.c_str() + q + 8);
        auto it = book->chatHistory.find(id);
        if (it == book->chatHistory.end()) return StubReply::json({{"error", "not_found"}, {"message", "Suhbat topilmadi"}}, 404);
        return StubReply::json(it->second);
    });
    svc.on("DELETE", "^/ai/chats/([0-9]+)$", [book](const RecordedRequest& r) {
        std::lock_guard lock(book->mu);
        const int64_t id = std::atoll(r.path.c_str() + std::string("/ai/chats/").size());
        Json kept = Json::array();
        bool found = false;
        // The list is copied without the chat and put back only if the chat was found, so an
        // unknown id changes nothing.
        for (const Json& c : book->chats) {
            if (c.value("id", int64_t(0)) == id) found = true;
            else kept.push_back(c);
        }
        if (!found) return StubReply::json({{"error", "not_found"}, {"message", "Suhbat topilmadi"}}, 404);
        book->chats = kept;
        book->chatHistory.erase(id);
        return StubReply::json({{"ok", true}});
    });
    // For a new shop only its default conversation is emptied. For a seeded shop the saved chats
    // go too, while nextChat keeps counting, so old chat ids are not handed out again.
    svc.on("DELETE", "/ai/history", [book, state](const RecordedRequest& r) {
        const int64_t shop = shopOf(state, r);
        std::lock_guard lock(book->mu);
        if (!seededShop(shop)) {
            book->freshHistory[shop] = Json::array();
            return StubReply::json({{"ok", true}});
        }
        book->chats = Json::array();
        book->chatHistory.clear();
        book->history = Json::array();
        return StubReply::json({{"ok", true}});
    });
    svc.on("GET", "/ai/intake/pending", [book, state](const RecordedRequest& r) {
        const int64_t shop = shopOf(state, r);
        std::lock_guard lock(book->mu);
        Json out = Json::array();
        if (book->pendingIntake && seededShop(shop)) out.push_back({{"id", 6100}, {"items", pendingIntakeItems()}});
        return StubReply::json(out);
    });
    svc.on("POST", "/ai/intake/confirm", [book, state](const RecordedRequest& r) {
        const Json b = r.json();
        if (!b.is_object() || !b.contains("items") || !b["items"].is_array())
            return StubReply::json({{"error", "bad_request"}, {"message", "Qatorlar yo'q"}}, 400);
        std::lock_guard lock(book->mu);
        // The draft stops waiting whatever happens to its lines; refused ones go back to the
        // client in failed with the reason.
        if (b.contains("draft_id") && b["draft_id"] == Json(6100)) book->pendingIntake = false;
        Json done = Json::array(), failed = Json::array();
        // Taken after the book's lock, as in the price routes, and held over the whole loop so
        // that the lines go in as one step for other requests.
        std::lock_guard stock(state->mu);
        for (const Json& line : b["items"]) {
            // Entries that are not objects are passed over and appear in neither list.
            if (!line.is_object()) continue;
            const std::string why = takeIn(*state, line);
            if (why.empty()) done.push_back({{"nom", str(line, "nom")}});
            else failed.push_back({{"nom", str(line, "nom")}, {"sabab", why}});
        }
        return StubReply::json({{"ok", true}, {"done", done}, {"failed", failed}});
    });
    // Answers ok for any draft id, since a draft from a streamed answer has nothing stored to
    // close.
    svc.on("POST", "/ai/intake/cancel", [book](const RecordedRequest& r) {
        const Json b = r.json();
        std::lock_guard lock(book->mu);
        if (b.is_object() && b.contains("draft_id") && b["draft_id"] == Json(6100)) book->pendingIntake = false;
        return StubReply::json({{"ok", true}});
    });
    svc.on("GET", "/ai/price/pending", [book, state](const RecordedRequest& r) {
        const int64_t shop = shopOf(state, r);
        std::lock_guard lock(book->mu);
        Json out = Json::array();
        if (book->pendingPrice && seededShop(shop)) out.push_back({{"id", 7000}, {"note", "Ichimlik va shirinliklar narxini bozorga moslash"}, {"items", book->priceItems}});
        return StubReply::json(out);
    });
    svc.on("POST", "/ai/price/confirm", [book, state](const RecordedRequest& r) {
        std::lock_guard lock(book->mu);
        const Json b = r.json();
        const int64_t id = intOf(b, "draft_id");
        const std::string batch = "b" + std::to_string(id);
        // The figure for a draft from a streamed answer, which lists three goods and changes
        // nothing on the shelf.
        int64_t changed = 3;
        if (id == 7000 && book->pendingPrice) {
            // Cleared under the book's lock, so of two simultaneous confirmations only one applies
            // the prices.
            book->pendingPrice = false;
            std::lock_guard stock(state->mu);
            for (Json& p : state->products)
                for (const auto& c : book->priceChanges)
                    if (p.value("id", int64_t(0)) == c.productId) p["sell_price"] = c.to;
            // Kept under the batch id, here "b7000", so that undo knows which prices to put back.
            book->applied[batch] = book->priceChanges;
            changed = int64_t(book->priceChanges.size());
        }
        book->batches[batch] = changed;
        return StubReply::json({{"ok", true}, {"ozgardi", changed}, {"batch_id", batch}});
    });
    svc.on("POST", "/ai/price/undo", [book, state](const RecordedRequest& r) {
        std::lock_guard lock(book->mu);
        const Json b = r.json();
        const std::string batch = b.is_object() ? str(b, "batch_id") : std::string();
        auto it = book->batches.find(batch);
        if (it == book->batches.end()) return StubReply::json({{"error", "not_found"}, {"message", "Bu o'zgarish topilmadi"}}, 404);
        // Copied before the erase, which makes the iterator invalid.
        const int64_t back = it->second;
        // A second undo of the same batch finds nothing and gets a 404.
        book->batches.erase(it);
        // Only a batch that really changed the shelf has an entry here; for the others undo just
        // reports the count.
        if (const auto was = book->applied.find(batch); was != book->applied.end()) {
            std::lock_guard stock(state->mu);
            for (Json& p : state->products)
                for (const auto& c : was->second)
                    if (p.value("id", int64_t(0)) == c.productId) p["sell_price"] = c.from;
            // Erased only after the loop, which reads the changes through this iterator.
            book->applied.erase(was);
        }
        return StubReply::json({{"ok", true}, {"qaytarildi", back}});
    });
    svc.on("POST", "/ai/price/cancel", [book](const RecordedRequest& r) {
        std::lock_guard lock(book->mu);
        const Json b = r.json();
        if (intOf(b, "draft_id") == 7000) book->pendingPrice = false;
        return StubReply::json({{"ok", true}});
    });
    svc.on("POST", "/ai/telegram", [](const RecordedRequest& r) {
        const Json b = r.json();
        // Only the presence of text is checked; nothing is sent or stored.
        if (!b.is_object() || !b.contains("text")) return StubReply::json({{"error", "bad_request"}, {"message", "Matn yo'q"}}, 400);
        return StubReply::json({{"ok", true}});
    });
    svc.on("POST", "/ai/stream", [book, state](const RecordedRequest& r) {
        const int64_t shop = shopOf(state, r);
        const Json body = r.json();
        if (!body.is_object()) return StubReply::json({{"error", "bad_request"}, {"message", "So'rov noto'g'ri"}}, 400);
        std::lock_guard lock(book->mu);
        // The refusals come before the counter goes up, so a refused question costs nothing from
        // the quota.
        if (!book->enabled) return StubReply::json({{"error", "ai_disabled"}, {"message", "AI yordamchi o'chirilgan"}}, 403);
        if (book->asked >= book->limit)
            return StubReply::json({{"error", "daily_limit"}, {"message", "Bugungi savollar tugadi"}}, 429);
        const std::string question = body.value("question", "");
        const bool photos = body.contains("images") && body["images"].is_array() && !body["images"].empty();
        // Counted before the answer is written, so a client that leaves halfway has still used a
        // question.
        ++book->asked;
        std::vector<std::string> pieces = answerFor(*book, question, photos);
        // Where the question and the answer are kept: a saved chat, a new one, or the default conversation.
        Json* into = &book->history;
        if (!seededShop(shop)) {
            into = &book->freshHistory[shop];
            if (!into->is_array()) *into = Json::array();
        }
        // new_chat wins over a chat_id sent in the same request, and either one wins over the
        // default conversation.
        if (body.value("new_chat", false)) {
            const int64_t id = book->nextChat++;
            book->chats.insert(book->chats.begin(), {{"id", id}, {"title", question.substr(0, 40)}, {"updated_at", tashkentToday() + "T12:00:00"}});
            // The pointer stays good while other chats are added, because std::map does not move
            // its entries.
            into = &book->chatHistory[id];
            *into = Json::array();
        } else if (body.contains("chat_id") && body["chat_id"].is_number_integer()) {
            into = &book->chatHistory[body["chat_id"].get<int64_t>()];
            if (!into->is_array()) *into = Json::array();
        }
        Json user = aiMsg("user", question, "");
        if (photos) {
            // photos is true only for a non-empty array, so the first element exists.
            user["image_url"] = body["images"][0];
            user["image_urls"] = body["images"];
        }
        into->push_back(user);
        // The whole answer is stored before the first piece is sent, so the history is complete
        // even if the client stops reading.
        into->push_back(aiMsg("assistant", joinedText(pieces), ""));
        StubReply reply;
        reply.contentType = "text/event-stream";
        // Runs after the handler has returned and released the book's lock, so the pauses do not
        // hold up other AI requests. The pieces are captured by copy because the local vector is
        // gone by then.
        reply.produce = [pieces](const StubReply::Writer& write) {
            for (const std::string& p : pieces) {
                // A failed write ends the answer early. Otherwise the 7 pieces of the sales answer
                // take at least 630 ms at 90 ms each.
                if (!write(p)) return;
                // The pace of a model writing: the client shows the answer grow.
                std::this_thread::sleep_for(std::chrono::milliseconds(90));
            }
        };
        return reply;
    });
}

} // namespace support::demo
