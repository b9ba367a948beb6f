// The AI assistant: the greeting of an empty chat, a conversation with photos,
// a bold figure and both draft cards, an answer being written with the tool
// it runs, the quota running low with photos waiting, and the off page; at
// both widths.
#include "gallery.h"

#include "core/clock.h"
#include "core/session.h"
#include "core/i18n.h"
#include "screens/ai/ai_draft.h"
#include "screens/ai/ai_screen.h"
#include "screens/ai/ai_price_card.h"
#include "screens/ai/ai_side.h"
#include "screens/ai/ai_states.h"
#include "ui/ds_controls.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

// Runs before a scene's widgets are built; done() is its counterpart. The reset comes first so
// that nothing of an earlier scene's session mixes with this shop.
void shop() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    // The first number is milliseconds since the epoch: 17 December 2026, 10:47 UTC. The chats'
    // updated_at values are set against it, from the same day back to a week earlier.
    clock_::setManual(1'797'504'420'000LL, 1'000'000);
}
// Undoes both the clock and the session, so that a scene from another file does not start in this
// shop or on this day.
void done() {
    clock_::reset();
    Session::reset();
}

// A small picture as a data URL: a receipt-like sheet in a colour.
QString photo(QColor colour) {
    // The sheet of 280 by 400 starts at 40, 40 inside 360 by 480, which leaves a border of 40 in
    // the given colour on every side. That border is what tells one photo from another.
    QImage img(360, 480, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.fillRect(40, 40, 280, 400, QColor(250, 248, 240));
    p.setPen(QPen(QColor(90, 90, 90), 6));
    // Seven lines, at 90, 138 and so on to 378; the next would be at 426, past the limit of 400.
    for (int y = 90; y < 400; y += 48) p.drawLine(70, y, 290, y);
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    // Base64 is plain ASCII, so fromLatin1 keeps it exactly.
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Works out left_today itself, so the three numbers agree: a limit of 30 with 7 asked leaves 23.
// It is not clamped, so asked should not exceed limit.
AiStatus status(int64_t limit, int64_t asked) {
    return AiStatus(Json{{"enabled", true}, {"daily_limit", limit}, {"asked_today", asked}, {"left_today", limit - asked}, {"model", "claude-sonnet-4-5"}});
}

// Chooses the branch in screen(). Off and Empty return early; the others share the same two
// opening messages and add to them. LowWithPhotos has no test of its own: it is the final else, so
// a new value without its own branch would be shown as that scene.
enum class Shown { Empty, Conversation, Streaming, LowWithPhotos, Off, LateHistory };

QWidget* screen(Shown what) {
    auto* s = new AiScreen(false);
    AiScreenState* st = s->state();
    using ai_screen::_msg;
    // The off page needs the status alone, so it leaves before any chats or messages are set.
    if (what == Shown::Off) {
        st->setStatus(AiStatus(Json{{"enabled", false}}));
        return s;
    }
    st->_chats = {AiChatRow(Json{{"id", 401}, {"title", "Qarzdorlar ro'yxati"}, {"updated_at", "2026-12-17T08:40:00"}}),
                  AiChatRow(Json{{"id", 402}, {"title", "Dekabr buyurtmasi"}, {"updated_at", "2026-12-17T07:15:00"}})};
    if (what == Shown::Empty) {
        st->setStatus(status(30, 7));
        return s;
    }
    // These two are messages 0 and 1 in the branches below, which matters to the cards that are
    // placed by message number.
    QList<AiMessage> msgs;
    msgs << _msg(QStringLiteral("user"), QStringLiteral("Bugungi savdo va foyda qancha?"))
         << _msg(QStringLiteral("assistant"),
                 QStringLiteral("Bugun **2 450 000 so'm** savdo bo'ldi, 38 ta chek. Sof foyda taxminan **534 000 so'm**.\n\n"
                                "Eng ko'p sotilgani — Non (96 dona) va Coca-Cola 1,5 l (31 dona)."));
    if (what == Shown::Conversation) {
        const QString a = photo(QColor(70, 110, 160)), b = photo(QColor(150, 90, 60));
        // Adds messages 2 to 5. The first photo question has text, a single picture and a list of
        // two; the second has a picture with empty text and an empty list, so both shapes are
        // pictured.
        msgs << _msg(QStringLiteral("user"), QStringLiteral("Shu nakladnoyni qabul qil"), a, {a, b})
             << _msg(QStringLiteral("assistant"), QStringLiteral("Nakladnoyni o'qidim: **3 ta** tovar topildi. Qabul qilishdan oldin tekshiring."))
             << _msg(QStringLiteral("user"), QString(), photo(QColor(60, 140, 90)), {})
             << _msg(QStringLiteral("assistant"), QStringLiteral("Bu Pepsi 0,5 l yorlig'i: narxi 6 500 so'm."));
        st->_sentIndex = 1;
        // The leading 3 is the number of the reply that says three goods were found, so the draft
        // belongs to that reply and holds three rows to match. The last row has an empty unit.
        // Putting a message in before it means moving this number.
        st->_drafts = {{3, 7100,
                        {Json{{"nom", "Coca-Cola 1,5 l"}, {"miqdor", 24}, {"birlik", "dona"}, {"kirim_narxi", 9500}, {"omborda_bor", true}},
                         Json{{"nom", "Fanta 1 l"}, {"miqdor", 12}, {"birlik", "dona"}, {"kirim_narxi", 7800}},
                         Json{{"nom", "Pepsi 0,5 l"}, {"miqdor", 20}, {"birlik", ""}, {"kirim_narxi", 5200}}}}};
        // This card takes kAfterAll where the draft has a message number. It names 3 changes but
        // carries no items.
        st->_prices = {{ai_screen::kAfterAll, 7101, QStringLiteral("Ichimliklar +5%"), 3, {}}};
        st->_status = status(30, 12);
    } else if (what == Shown::LateHistory) {
        // The history (the first two) came in after a question was asked: it stands above
        // the question, and the pending card that stood above the question still does.
        st->_prices = {{1, 9, QStringLiteral("Un +3%"), 1, {AiPriceItem(Json{{"nom", "Un oliy nav 2 kg"}, {"eski", 9000}, {"yangi", 9300}})}}};
        // The question becomes message 2 and its answer message 3, so the card placed at 1 stays
        // with the last message of the history, above the question.
        msgs << _msg(QStringLiteral("user"), QStringLiteral("Bugun nima tugayapti?"))
             << _msg(QStringLiteral("assistant"), QStringLiteral("Shakar (3 kg) va Mosh (16 kg) kam qoldi. Buyurtma tuzaymi?"));
        st->_status = status(30, 14);
    } else if (what == Shown::Streaming) {
        msgs << _msg(QStringLiteral("user"), QStringLiteral("Kim qarzdor va kim kechiktiryapti?"))
             << _msg(QStringLiteral("assistant"), QStringLiteral("Jami qarz **3 450 000 so'm**, 6 mijozda. Muddati o'tganlar:"));
        // The last message stops at a colon, as an answer that is still being written, and the
        // streaming flag and the tool name go with it.
        st->_streaming = true;
        st->_tool = QStringLiteral("debts");
        st->_status = status(30, 13);
    } else {
        // One question is left of ten. The photos and the text go into the pending input fields,
        // not into messages, because they have not been sent.
        st->_status = status(10, 9);
        st->_photos = {photo(QColor(70, 110, 160)), photo(QColor(150, 90, 60))};
        st->_input = QStringLiteral("Bu tovarlarni qabul qil");
    }
    // Comes last, once the cards, status and flags that go with these messages are in place.
    st->setMessages(msgs);
    return s;
}

// Captures the choice by value, because the screen is built later, when the scene is run and after
// shop() has set the clock and session.
Scene aiScene(const char* name, Shown what, int height) {
    return Scene{QString::fromLatin1(name), [what] { return screen(what); }, height, shop, done};
}

Register empty(aiScene("ai-empty", Shown::Empty, 820));
Register conversation(aiScene("ai-conversation", Shown::Conversation, 1400));
Register streaming(aiScene("ai-streaming", Shown::Streaming, 820));
Register lateHistory(aiScene("ai-history-late", Shown::LateHistory, 1000));
Register low(aiScene("ai-low-photos", Shown::LowWithPhotos, 900));
Register off(aiScene("ai-off", Shown::Off, 760));

} // namespace

// ---- the quota, the limit sheet and the saved chats ---------------------------------------------------

namespace {

// The three chats try the list's titles: an ordinary one, a null one and one long enough to strain
// the row. The level comes from the two arguments, while the rest stays the same so that the
// pictures can be compared.
QWidget* deskAtLevel(int64_t limit, int64_t asked) {
    auto* s = new AiScreen(false);
    s->state()->_chats = {AiChatRow(Json{{"id", 401}, {"title", "Qarzdorlar ro'yxati"}, {"updated_at", "2026-12-17T08:40:00"}}),
                          AiChatRow(Json{{"id", 402}, {"title", nullptr}, {"updated_at", "2026-12-16T19:05:00"}}),
                          AiChatRow(Json{{"id", 403}, {"title", "Dekabr oyi uchun buyurtma va yetkazib beruvchilar"}, {"updated_at", "2026-12-10T18:02:00"}})};
    // Matches the first row above, so the open conversation is one of the listed chats.
    s->state()->_chatId = 401;
    s->state()->setMessages({ai_screen::_msg(QStringLiteral("user"), QStringLiteral("Kim qarzdor va kim kechiktiryapti?")),
                             ai_screen::_msg(QStringLiteral("assistant"), QStringLiteral("Jami qarz **3 450 000 so'm**, 6 mijozda."))});
    s->state()->setStatus(status(limit, asked));
    return s;
}

// The last value is the width: 1280 gives the desk layout, where the sheet scenes below use 390.
Scene deskScene(const char* name, int64_t limit, int64_t asked) {
    return Scene{QString::fromLatin1(name), [limit, asked] { return deskAtLevel(limit, asked); }, 860, shop, done, 1280};
}

// The three levels leave 23 of 30, 3 of 20 and 0 of 20 questions.
Register levelOk(deskScene("ai-quota-ok", 30, 7));
Register levelLow(deskScene("ai-quota-low", 20, 17));
Register levelOut(deskScene("ai-quota-out", 20, 20));

// Pictures the content of the chats sheet without opening a sheet: a screen is made just to hold
// the state and build the content from it.
QWidget* chatsSheet(bool withChats) {
    auto* s = new AiScreen(false);
    if (withChats)
        s->state()->_chats = {AiChatRow(Json{{"id", 401}, {"title", "Qarzdorlar ro'yxati"}, {"updated_at", "2026-12-17T08:40:00"}}),
                              AiChatRow(Json{{"id", 402}, {"title", ""}, {"updated_at", "2026-12-16T19:05:00"}})};
    // Chat 402 is the row with the empty title, so the current chat is also the untitled one. In
    // the empty variant the number stays set though no row has it.
    s->state()->_chatId = 402;
    s->state()->_status = status(10, 8);
    auto* content = s->chatsSheetContent(nullptr, [] {});
    auto* box = gallery::onSheetSurface(content);
    // The screen was made without a parent. Giving it to the box keeps it alive as long as the
    // content it built and deletes it along with the box.
    s->setParent(box);
    // An explicit hide is needed: a child that was merely reparented would appear when the box is
    // shown and cover the content.
    s->hide();
    return box;
}

Register sheetChats(Scene{QStringLiteral("ai-chats-sheet"), [] { return chatsSheet(true); }, 0, shop, done, 390});
Register sheetEmpty(Scene{QStringLiteral("ai-chats-sheet-empty"), [] { return chatsSheet(false); }, 0, shop, done, 390});

QWidget* quotaSheet() {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 4, 20, 20);
    col->setSpacing(12);
    // 17 of 20 asked, so the block shows 3 left, the same level as the ai-quota-low scene.
    const AiStatus st = status(20, 17);
    col->addWidget(ai_screen::quotaBlock(st));
    col->addWidget(ai_screen::quotaFacts(ai_states::modelLabel(QStringLiteral("claude-sonnet-4-5"))));
    return gallery::onSheetSurface(box);
}

Register sheetQuota(Scene{QStringLiteral("ai-quota-sheet"), quotaSheet, 0, shop, done, 390});

QWidget* limitSheet() {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(16);
    // Both numbers are 30: the whole day's limit has been used.
    col->addWidget(new AiLimitCard(30, 30));
    auto* ok = new DsButton(i18n::t(QStringLiteral("ok")));
    ok->setExpand(true);
    col->addWidget(ok);
    return gallery::onSheetSurface(box);
}

Register sheetLimit(Scene{QStringLiteral("ai-limit-sheet"), limitSheet, 0, shop, done, 390});

} // namespace

// ---- the price-change card ------------------------------------------------------------------------------

namespace {

// Makes n rows from twelve names and nine prices. Row 0 is 6000, row 8 is 10000 and row 9 starts
// again at 6000. The names repeat from row 12, but as the two cycles differ in length, row 12 has
// the first name at 7500, not at 6000. The new price is 500 lower when cut is set, otherwise 500
// higher.
QList<AiPriceItem> priceItems(int n, bool cut) {
    static const char* const kNames[] = {"Coca-Cola 1,5 l", "Fanta 1 l", "Pepsi 0,5 l", "Sprite 1,5 l", "Nestle suv 1,5 l",
                                         "Hydrolife 0,5 l", "Flash energetik", "Lipton choy 1 l", "Dena sharbat 1 l, olma va nok aralash",
                                         "Bon Aqua 1 l", "Snickers 50 g", "Twix 55 g"};
    QList<AiPriceItem> out;
    for (int i = 0; i < n; ++i) {
        const double old = 6000 + 500 * (i % 9);
        out << AiPriceItem(Json{{"nom", kNames[i % 12]}, {"eski", old}, {"yangi", cut ? old - 500 : old + 500}});
    }
    return out;
}

// Pending leaves the card as it was built, and Busy marks it as working. Applied and Undone both
// go through setDecided and differ in its second argument.
enum class Decided { Pending, Busy, Applied, Undone };

// n is how many rows the card is given and count how many changes it is told of; they may differ.
// The callbacks are empty, so pressing a button in the picture changes nothing.
QWidget* priceCard(int n, int64_t count, bool cut, Decided d) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 16, 16, 16);
    auto* card = new AiPriceCard(7000, QStringLiteral("Ichimlik va shirinliklar narxini bozorga moslash"), count, priceItems(n, cut), [] {},
                                 [](int64_t) {});
    if (d == Decided::Busy) card->setBusy(true);
    else if (d != Decided::Pending) card->setDecided(QStringLiteral("b7000"), d == Decided::Undone);
    col->addWidget(card);
    return box;
}

// 25 rows are given for a change of 30 products, so this picture covers a list shorter than its
// total. The other price scenes give all 3 of 3.
Register pricePending(Scene{QStringLiteral("ai-price-pending"), [] { return priceCard(25, 30, false, Decided::Pending); }, 0, shop, done, 390});
Register priceBusy(Scene{QStringLiteral("ai-price-busy"), [] { return priceCard(3, 3, false, Decided::Busy); }, 0, shop, done, 390});
Register priceCut(Scene{QStringLiteral("ai-price-cut"), [] { return priceCard(3, 3, true, Decided::Pending); }, 0, shop, done, 390});
Register priceApplied(Scene{QStringLiteral("ai-price-applied"), [] { return priceCard(3, 3, false, Decided::Applied); }, 0, shop, done, 390});
Register priceUndone(Scene{QStringLiteral("ai-price-undone"), [] { return priceCard(3, 3, false, Decided::Undone); }, 0, shop, done, 390});

} // namespace

// ---- the intake draft card ------------------------------------------------------------------------------

namespace {

// The same setup as shop() with the shop type left open, for the drafts of gold and clothes. The
// clock value must stay equal to the one there if the pictures are to share a day.
void shopOf(const char* type) {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type}});
    clock_::setManual(1'797'504'420'000LL, 1'000'000);
}

// Three cases in one draft. The first row matches product 103, which has another name and is
// counted in "quti" where the draft says "dona". The second has no product number or barcode, an
// empty unit, a long name and an expiry date. The third brings a barcode to be moved from the
// product named in kod_eski.
QList<Json> groceryDraft() {
    return {Json{{"nom", "Coca-Cola 1.5 l"}, {"miqdor", 24}, {"birlik", "dona"}, {"kirim_narxi", 11500}, {"sotuv_narxi", 14000},
                 {"shtrix_kod", "5449000000996"}, {"mavjud_id", 103}, {"omborda_bor", true}, {"eski_nom", "Coca-Cola 1,5 litr"},
                 {"eski_qoldiq", 36}, {"eski_birlik", "quti"}, {"eski_sotuv_narxi", 14000}},
            Json{{"nom", "Lipton Ice Tea 0,5 l shaftoli ta'mli, shisha idishda"}, {"miqdor", 12}, {"birlik", ""}, {"kirim_narxi", 7000},
                 {"sotuv_narxi", 9000}, {"srok", "2027-03-05"}},
            Json{{"nom", "Musaffo sut 1 l"}, {"miqdor", 20}, {"birlik", "dona"}, {"kirim_narxi", 10500}, {"sotuv_narxi", 12500},
                 {"shtrix_kod", "4780012340017"}, {"kod_kochir", true}, {"kod_eski", "Sut 1 l"}}};
}

enum class DraftShown { Open, Busy, Done, Cancelled, Empty };

QWidget* draftCard(QList<Json> items, DraftShown what, bool openAll = false) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 16, 16, 16);
    // Empty ignores the items passed in, so the card is always without rows in that state.
    auto* card = new AiDraftCard(6100, what == DraftShown::Empty ? QList<Json>{} : std::move(items), [](const QString&) {});
    // _toggle flips a row, so rows that are already open are skipped; otherwise they would be
    // closed.
    if (openAll)
        for (const ai_draft::RowPtr& r : card->rows())
            if (!ai_draft::expanded(*r)) card->_toggle(r);
    // At most one of these three applies. Open and Empty match none, which leaves the card waiting
    // for a decision.
    if (what == DraftShown::Busy) card->setBusy(true);
    if (what == DraftShown::Done) card->setOutcome(QStringLiteral("done"));
    if (what == DraftShown::Cancelled) card->setOutcome(QStringLiteral("cancelled"));
    col->addWidget(card);
    return box;
}

// The setup defaults to the grocery shop; scenes that need another shop or fewer rights pass their
// own. The teardown is shared by all of them.
Scene draftScene(const char* name, std::function<QWidget*()> build, std::function<void()> before = shop) {
    return Scene{QString::fromLatin1(name), std::move(build), 0, std::move(before),
                 [] {
                     // The rights are cleared for every draft scene, though one alone sets them,
                     // so that a restricted list cannot carry over into the next picture.
                     session::perms.reset();
                     done();
                 },
                 390};
}

Register draftOpen(draftScene("ai-draft-open", [] { return draftCard(groceryDraft(), DraftShown::Open); }));
// The same rows as in ai-draft-open, but with each one unfolded, where that scene keeps the
// folding the card chose itself.
Register draftAllOpen(draftScene("ai-draft-edit", [] { return draftCard(groceryDraft(), DraftShown::Open, true); }));
Register draftBusy(draftScene("ai-draft-busy", [] { return draftCard(groceryDraft(), DraftShown::Busy); }));
Register draftDone(draftScene("ai-draft-done", [] { return draftCard(groceryDraft(), DraftShown::Done); }));
Register draftCancelled(draftScene("ai-draft-cancelled", [] { return draftCard(groceryDraft(), DraftShown::Cancelled); }));
Register draftEmpty(draftScene("ai-draft-empty", [] { return draftCard({}, DraftShown::Empty); }));
Register draftNoRight(draftScene(
    "ai-draft-no-right", [] { return draftCard(groceryDraft(), DraftShown::Open); },
    [] {
        shop();
        // Set after shop(), which resets the session first. The list holds "pos" and nothing else,
        // so the card is drawn for a user without further rights.
        session::perms = QStringList{QStringLiteral("pos")};
    }));
Register draftGold(draftScene(
    "ai-draft-gold",
    [] {
        // The first row fills all the jewellery fields. The second is sparse: counted in "gramm",
        // with a cost of 0 and no sale price, size or insert.
        return draftCard({Json{{"nom", "Uzuk, oq oltin"}, {"miqdor", 1}, {"birlik", "dona"}, {"kirim_narxi", 4200000}, {"sotuv_narxi", 5300000},
                               {"proba", "585"}, {"massa", 3.25}, {"olcham", "17,5"}, {"vstavka", "Fianit"}},
                          Json{{"nom", "Zanjir"}, {"miqdor", 1}, {"birlik", "gramm"}, {"kirim_narxi", 0}, {"proba", "583"}, {"massa", 7.8}}},
                         DraftShown::Open, true);
    },
    [] { shopOf("oltin"); }));
Register draftClothes(draftScene(
    "ai-draft-clothes",
    [] {
        // One size is in letters and one in numbers, and both are passed as text. The second row
        // has a cost of 0 and no sale price.
        return draftCard({Json{{"nom", "Ko'ylak, paxta"}, {"miqdor", 6}, {"birlik", "dona"}, {"kirim_narxi", 95000}, {"sotuv_narxi", 150000},
                               {"olcham", "XL"}},
                          Json{{"nom", "Shim klassik"}, {"miqdor", 4}, {"birlik", "dona"}, {"kirim_narxi", 0}, {"olcham", "48"}}},
                         DraftShown::Open, true);
    },
    [] { shopOf("kiyim"); }));
Register draftClash(draftScene("ai-draft-clash", [] {
    // Uses the barcode and both names of the third grocery row, so this question fits the ai-draft
    // scenes. The answer is ignored here.
    return gallery::onSheetSurface(ai_draft::clashView(QStringLiteral("4780012340017"), QStringLiteral("Sut 1 l"),
                                                       QStringLiteral("Musaffo sut 1 l"), [](bool) {}));
}));

} // namespace
