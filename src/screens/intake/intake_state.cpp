/*
 * Holds the values of one goods-intake line, changes them as the user types, scans, picks a
 * product or reads a label, then posts the line and empties the form for the next one. The values
 * sit in d_, and changed() goes out after edits so that views can follow. Requests run as detached
 * coroutines that check got.gone after resuming, before they touch a member. Code look-ups and
 * name searches carry a sequence number, so late answers are dropped. Records such as found, link
 * and autoCat remember where values came from, and edits that contradict them clear them.
 */
#include "screens/intake/intake_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/product_rules.h"
#include "core/session.h"
#include "screens/intake/intake_parts.h"
#include "ui/toast.h"

#include <QTimer>

namespace {

QString stateText(const char* key, const i18n::Params& params = {}) { return i18n::t(QString::fromLatin1(key), params); }

QString requiredCodeText() { return i18n::tx(QStringLiteral("Shtrix-kod majburiy"), QStringLiteral("Штрих-код обязателен")); }

bool stateBlank(const QString& s) { return s.trimmed().isEmpty(); }

// An empty unit falls back to "dona", the same default the constructor uses when the shop profile
// lists no units.
QString unitOr(const QString& unit) { return unit.isEmpty() ? QStringLiteral("dona") : unit; }

// Empty parts are dropped before joining, so a missing one leaves no stray separator: "A", "" and
// "B" give "A · B", and only empty parts give an empty text.
QString joinFilled(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(QStringLiteral(" · "));
}

} // namespace

IntakeState::IntakeState(QObject* parent) : QObject(parent) {
    d_.shopType = session::shopType.value_or(QString());
    d_.profile = shop_types::shopProfile(d_.shopType);
    d_.gold = shop_types::goldShop();
    d_.unit = d_.profile.units.isEmpty() ? QStringLiteral("dona") : d_.profile.units.first();
    d_.basis = units::priceBases(QStringLiteral("dona")).first();
    // startQty() reads the profile, so this has to come after the profile is set.
    d_.values.qty = startQty();
    d_.goldPrices = shop_types::goldPrices(session::goldPrices);

    matchTimer_ = new QTimer(this);
    // Single shot with 250 ms: each restart begins the wait again, so a search goes out only after
    // a pause in typing. Until it fires, pendingMatchQ_ and pendingMatchSeq_ hold the text and
    // number of the latest request.
    matchTimer_->setSingleShot(true);
    matchTimer_->setInterval(250);
    connect(matchTimer_, &QTimer::timeout, this, [this] {
        async::detach(matches_(pendingMatchQ_, pendingMatchSeq_), QStringLiteral("intake: name matches"));
    });
}

// Raising the number makes look-ups still under way stale: lookup_() compares the number it was
// started with and drops its answer when the two differ.
int IntakeState::beginLookup() { return ++d_.lookupSeq; }

// Uses the current number without raising it, so beginLookup() must have run first, as
// startLookup() sees to. Two fetches sharing one number would both be let through to the form.
void IntakeState::fetchLookup(const QString& code) {
    async::detach(lookup_(code.trimmed(), d_.lookupSeq), QStringLiteral("intake: code look-up"));
}

// The code comes by value because the coroutine still needs it after the wait, when a reference to
// the caller's text could dangle.
QCoro::Task<void> IntakeState::lookup_(QString code, int seq) {
    auto call = Api::lookupBarcode(code);
    // Counts requests under way. The matching decrement sits behind the gone check, since the
    // counter lives in the object that may have been destroyed meanwhile.
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A gone state is never touched again.
    if (got.gone) co_return;
    --inFlight_;
    // Typing fires one look-up per character: only the answer to the code now
    // in the field may touch the form, or another product's name and prices
    // would fill the line. A failed look-up leaves the line as typed.
    if (!got.ok() || seq != d_.lookupSeq) co_return;
    applyLookup(*got.value, code);
    // Sent after the form is filled, so listeners see the new values.
    emit lookedUp(code, *got.value);
}

// Each call raises matchSeq, even when no search follows, so an answer to an older name cannot
// bring back a list that was just cleared. When no search is due, changed() goes out only if there
// were matches to remove.
void IntakeState::scheduleMatches(const QString& name) {
    matchTimer_->stop();
    const QString t = name.trimmed();
    const int n = ++d_.matchSeq;
    // A picked product writes its own name into the field; comparing with found keeps that from
    // searching for it again. One character is too short to search. While a new search waits, the
    // old matches stay on show.
    if (!d_.profile.singlePiece && (!d_.found || t != d_.found->name()) && t.size() >= 2) {
        pendingMatchQ_ = t;
        pendingMatchSeq_ = n;
        matchTimer_->start();
        return;
    }
    if (!d_.matches.isEmpty()) {
        d_.matches.clear();
        emit changed();
    }
}

// Keeps at most the first six products, and only if scheduleMatches() has not been called again
// since this search was set up.
QCoro::Task<void> IntakeState::matches_(QString q, int seq) {
    auto call = Api::products(q);
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A gone state is never touched again.
    if (got.gone) co_return;
    --inFlight_;
    if (seq != d_.matchSeq) co_return;
    // A failed search shows no matches rather than those of an older name.
    d_.matches = got.ok() ? got.value->mid(0, 6) : QList<Product>();
    emit changed();
}

void IntakeState::loadCategories() { async::detach(categories_(), QStringLiteral("intake: categories")); }

QCoro::Task<void> IntakeState::categories_() {
    auto call = Api::categories();
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A gone state is never touched again.
    if (got.gone) co_return;
    --inFlight_;
    // A failed request or an answer that is not a list leaves the known categories as they are.
    if (!got.ok() || !got.value->is_array()) co_return;
    QStringList names;
    for (const Json& item : *got.value) {
        // Odd entries are skipped one by one rather than spoiling the whole list. The order of the
        // answer is kept, which matters because shopSpelling() takes the first category that fits.
        if (!item.is_object()) continue;
        const QString n = json::asStr(item.value("name", Json())).value_or(QString());
        if (!n.isEmpty()) names << n;
    }
    d_.categories = names;
    emit changed();
}

void IntakeState::makeCode() { async::detach(makeCode_(), QStringLiteral("intake: new code")); }

QCoro::Task<void> IntakeState::makeCode_() {
    auto call = Api::newBarcode();
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A gone state is never touched again.
    if (got.gone) co_return;
    --inFlight_;
    // On failure the code field keeps its text and the message travels through codeFailed.
    // Rethrowing is the way to reach the exception's type: a standard exception gets its wording
    // from intakeErrorMessage(), anything else from errorText().
    if (got.error) {
        QString message;
        try {
            std::rethrow_exception(got.error);
        } catch (const std::exception& e) {
            message = intakeErrorMessage(e);
        } catch (...) {
            message = got.errorText();
        }
        emit codeFailed(message);
        co_return;
    }
    const QString code = json::asStr(json::asMap(*got.value).value("barcode", Json())).value_or(QString());
    d_.values.code = code;
    // The note spoke about the code that has just been replaced.
    d_.codeNote.clear();
    emit changed();
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
    emit codeMade(code);
}

// --- the line's figures ---------------------------------------------------------

QString IntakeState::startQty() const { return d_.profile.singlePiece ? QStringLiteral("1") : QString(); }

double IntakeState::qtyNum() const { return units::parseQty(d_.values.qty, d_.unit); }
// Cost and sell are typed for one price basis, while unitCost() and unitSell() bring them down to
// a single unit, where the result may be fractional.
int64_t IntakeState::basisCost() const { return format::amountValue(d_.values.cost); }
int64_t IntakeState::basisSell() const { return format::amountValue(d_.values.sell); }
double IntakeState::unitCost() const { return intake_view::unitPrice(basisCost(), d_.basis); }
double IntakeState::unitSell() const { return intake_view::unitPrice(basisSell(), d_.basis); }
// With either price missing the margin is 0, so a sell price of 12000 without a cost does not show
// as 12000 of profit. Selling below cost gives a negative margin.
double IntakeState::margin() const { return unitSell() == 0 || unitCost() == 0 ? 0 : unitSell() - unitCost(); }
int64_t IntakeState::basisMargin() const { return basisSell() == 0 || basisCost() == 0 ? 0 : basisSell() - basisCost(); }
QString IntakeState::totalComputed() const { return intake_view::computedTotal(qtyNum(), unitCost()); }
QStringList IntakeState::suggestions() const { return intake_view::catSuggestions(d_.categories, d_.values.category); }
bool IntakeState::nameEmpty() const { return stateBlank(d_.values.name); }
// The requirement can switch on while the form is open: save_() sets session::requireBarcode when
// the service refuses a line for lack of a code.
bool IntakeState::codeMissing() const { return session::requireBarcode && stateBlank(d_.values.code); }
// Holds the hint back on an untouched form; it appears once the code field was edited or a name is
// there.
bool IntakeState::codeMissingShown() const { return codeMissing() && (d_.codeTyped || !nameEmpty()); }

// A typed total wins: while typedTotal is set, even to an empty text, nothing is written here.
// Callers that want the computed value reset typedTotal first.
void IntakeState::syncTotal() {
    if (!d_.typedTotal) d_.values.total = format::formatAmount(totalComputed());
}

// Takes a data URL and decodes the part after its first comma for the preview; a text without a
// comma gives no preview bytes. No URL at all removes the photo and leaves "none" as the
// signature.
void IntakeState::setImage(const std::optional<QString>& url) {
    d_.image = url;
    d_.imageBytes.clear();
    d_.photoSig = QStringLiteral("none");
    if (!url) return;
    const qsizetype comma = url->indexOf(QLatin1Char(','));
    const QByteArray text = (comma < 0 ? QString() : url->mid(comma + 1)).toLatin1();
    // An undecodable text keeps the photo (it is still sent); only the preview stays empty.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) d_.imageBytes = *decoded;
    // Hashed here, once: the data URL runs to hundreds of kilobytes and every keystroke refreshes the tile.
    d_.photoSig = QStringLiteral("img|%1|%2").arg(qHash(*url)).arg(d_.imageBytes.size());
}

// Puts back the category that stood before an automatic fill, but only while the field still holds
// the filled one. If "Tea" replaced "Drinks" and the user then typed "Coffee", "Coffee" stays and
// just the record goes.
void IntakeState::undoAutoCategory() {
    if (!d_.autoCat) return;
    const IntakeAutoCat a = *d_.autoCat;
    d_.autoCat.reset();
    if (d_.values.category == a.category) d_.values.category = a.previous;
    emit changed();
}

// --- saving a line --------------------------------------------------------------

Json IntakeState::saveBody() const {
    // Name, prices, unit, price_qty and qty are sent with each line; optional fields are left out
    // when empty instead of going as empty texts.
    const IntakeValues& v = d_.values;
    Json body = Json::object();
    const QString code = v.code.trimmed();
    if (!code.isEmpty()) body["barcode"] = code.toStdString();
    body["name"] = v.name.trimmed().toStdString();
    // Both prices go out for a single unit and rounded, even when they were typed for a larger
    // basis; price_qty carries the basis factor beside them.
    body["cost_price"] = json::jsRound(unitCost());
    body["sell_price"] = json::jsRound(unitSell());
    body["unit"] = d_.unit.toStdString();
    body["price_qty"] = double(d_.basis.factor);
    body["qty"] = double(qtyNum());
    // An incomplete or impossible date is left out, not sent half-read.
    const auto iso = format::maskedDateToIso(v.expiry);
    if (iso && *iso != QLatin1String("bad")) body["expiry_date"] = iso->toStdString();
    const QString cat = v.category.trimmed();
    if (!cat.isEmpty()) body["category"] = cat.toStdString();
    if (d_.image) body["image"] = d_.image->toStdString();
    // An id of 0 marks a catalog entry that came without one, as takeCatalog() and
    // fillFromCatalogHit_() set it.
    if (d_.link && d_.link->catalogId != 0) body["catalog_id"] = d_.link->catalogId;
    if (d_.gold) {
        body["proba"] = d_.proba.toStdString();
        const double w = intake_view::num(v.weight);
        // num() gives 0 for empty or unreadable text, so 0 means no weight was given.
        if (w != 0) body["weight_g"] = w;
    }
    if (hasSize()) {
        const QString s = v.size.trimmed();
        if (!s.isEmpty()) body["size"] = s.toStdString();
    }
    if (d_.gold) {
        const QString s = v.stone.trimmed();
        if (!s.isEmpty()) body["stone"] = s.toStdString();
    }
    if (hasImei()) {
        // Just the digits 0 to 9 are kept, so "35-20 99" is sent as "352099"; a text without
        // digits sends no IMEI.
        QString digits;
        for (QChar c : v.imei)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        if (!digits.isEmpty()) body["imei"] = digits.toStdString();
        bool ok = false;
        // An empty or non-numeric text fails to parse and leaves the warranty out, as a typed 0
        // does.
        const int months = v.warranty.trimmed().toInt(&ok);
        if (ok && months != 0) body["warranty_months"] = months;
    }
    return body;
}

// Name and category stay empty here; takeSaved() fills them from the service's answer. It must run
// before clearForNext_(), which wipes the figures it reads.
IntakeLine IntakeState::formLine() const {
    IntakeLine line;
    line.qty = qtyNum();
    line.unit = d_.unit;
    line.cost = unitCost();
    line.sell = unitSell();
    line.existing = d_.found.has_value() || d_.codeProduct.has_value();
    line.noPrice = unitSell() == 0;
    return line;
}

void IntakeState::save(bool withLabel) {
    // One intake per press: Enter, a double click or both buttons while a
    // save runs would each post the line again.
    if (d_.saving) return;
    async::detach(save_(withLabel), QStringLiteral("intake: save"));
}

// The checks stop at the first one that fails, so the user gets one message at a time and nothing
// is posted.
QCoro::Task<void> IntakeState::save_(bool withLabel) {
    if (nameEmpty()) {
        Toast::error(stateText("productNameRequired"));
        co_return;
    }
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // quantities.
    if (!(qtyNum() > 0)) {
        Toast::error(stateText("qtyRequired"));
        co_return;
    }
    if (codeMissing()) {
        Toast::error(requiredCodeText());
        co_return;
    }
    // Body and line are both taken before the wait, because the fields can change while the
    // request runs and the list of received lines must show what was sent.
    const Json body = saveBody();
    const IntakeLine line = formLine();
    // Set before the coroutine first suspends, so the check in save() already sees it at a second
    // press.
    d_.saving = true;
    emit changed();
    auto call = Api::intake(body);
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // The service has the line whether or not the form is still open: the
    // outcome is told either way; a gone state is never touched again.
    if (got.error) {
        const auto api = got.apiError();
        if (api && api->code && *api->code == QLatin1String("barcode_required")) {
            // Remembered for the session, so codeMissing() stops the next save without a code
            // before it is posted.
            session::requireBarcode = true;
            Toast::fail(stateText("intakeNotSaved"), requiredCodeText());
        } else {
            try {
                std::rethrow_exception(got.error);
            } catch (const std::exception& e) {
                toast::actionFailed(e, stateText("intakeNotSaved"));
            } catch (...) {
                Toast::fail(stateText("intakeNotSaved"), got.errorText());
            }
        }
    } else {
        const Product& p = *got.value;
        // This notice replaces the usual saved message. It names the owner of the typed code when
        // the answer has one, and shows the code the product was given instead.
        if (json::asBool(p["code_replaced"])) {
            QString owner;
            if (const auto o = p.m("code_owner")) owner = joinFilled({o->s("name"), o->s("belgi")});
            const QString taken = owner.isEmpty() ? QString() : stateText("codeTakenHere") + QStringLiteral(": ") + owner;
            Toast::info(stateText("codeReplacedTitle"),
                        joinFilled({taken, stateText("codeReplacedBody") + QLatin1Char(' ') + p.s("barcode")}));
        } else {
            const QString unit = p.s("unit").isEmpty() ? QStringLiteral("dona") : p.s("unit");
            Toast::success(stateText("toastIntakeSaved"),
                           p.name() + QStringLiteral(" · ") + stateText("toastStockLeft") + QStringLiteral(": ") +
                               units::qtyWithUnit(p.stock(), unit) + QStringLiteral(" · ") +
                               units::priceLabel(unit, p.priceQty(), p.sellPrice()));
        }
    }
    if (got.gone) co_return;
    --inFlight_;
    // A failed save skips this, so the form keeps its values for another try.
    if (!got.error) takeSaved(*got.value, line);
    d_.saving = false;
    emit changed();
    // Comes last, when the form is already reset, and passes on the product from the answer rather
    // than the typed values.
    if (!got.error && withLabel) emit labelWanted(*got.value);
}

// Lists the saved line first among the received ones, named as the service returned it, and
// readies the form. Passing the emptied name to scheduleMatches() stops a waiting search and
// removes old matches. The categories are fetched again because the saved line may have brought a
// new one.
void IntakeState::takeSaved(const Product& saved, IntakeLine line) {
    line.name = saved.name();
    line.category = saved.category().value_or(QString());
    d_.lines.prepend(line);
    clearForNext_();
    // clearForNext_() leaves the category and its autoCat record alone; this is where a category
    // filled in automatically gives way to the earlier one, while a typed one carries over to the
    // next line.
    undoAutoCategory();
    scheduleMatches(d_.values.name);
    loadCategories();
    emit lineSaved(saved);
}

// Drops what belongs to the product just saved; unit, basis, category, proba and warranty are left
// for the next line. typedTotal is reset ahead of syncTotal(), which would otherwise leave the old
// total in the field.
void IntakeState::clearForNext_() {
    IntakeValues& v = d_.values;
    v.code.clear();
    d_.codeTyped = false;
    v.name.clear();
    v.cost.clear();
    v.sell.clear();
    d_.typedTotal.reset();
    v.qty = startQty();
    v.expiry.clear();
    setImage(std::nullopt);
    d_.link.reset();
    d_.found.reset();
    d_.codeProduct.reset();
    d_.codeNote.clear();
    v.imei.clear();
    v.weight.clear();
    v.size.clear();
    v.stone.clear();
    d_.lastWeight.clear();
    syncTotal();
    emit changed();
}

// --- the label reading ----------------------------------------------------------

void IntakeState::readLabel(const QString& photo) {
    // One reading at a time: a photo handed in while another is being read is ignored.
    if (d_.reading) return;
    async::detach(readLabel_(photo), QStringLiteral("intake: label reading"));
}

QCoro::Task<void> IntakeState::readLabel_(QString photo) {
    d_.reading = true;
    emit changed();
    // Takes a data URL or bare base64: without a comma indexOf() gives -1, so mid(0) passes the
    // whole text on.
    const qsizetype comma = photo.indexOf(QLatin1Char(','));
    const QByteArray jpeg = QByteArray::fromBase64(photo.mid(comma + 1).toLatin1());
    auto call = Api::readName(jpeg);
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A failure is told even when the form went; a reading fills only a form that is there.
    if (got.error) {
        if (Toast::haptic) Toast::haptic(Haptic::HeavyImpact);
        const auto api = got.apiError();
        const QString code = api && api->code ? *api->code : QString();
        // These two codes have wordings of their own; other failures show the general error title
        // with the message beneath.
        if (code == QLatin1String("ai_disabled")) {
            Toast::error(stateText("aiNameOff"));
        } else if (code == QLatin1String("label_unreadable")) {
            Toast::error(stateText("aiNameFail"));
        } else {
            QString message;
            try {
                std::rethrow_exception(got.error);
            } catch (const std::exception& e) {
                message = intakeErrorMessage(e);
            } catch (...) {
                message = got.errorText();
            }
            Toast::error(stateText("error"), message);
        }
    }
    if (got.gone) co_return;
    --inFlight_;
    if (!got.error) fillFromLabel_(*got.value, photo);
    d_.reading = false;
    emit changed();
}

// Merges a reading into the form. The name, and in a gold shop the proba, replace what is there;
// the other values go only into fields still blank, so typed input survives. The counter n feeds
// the closing message.
void IntakeState::fillFromLabel_(const Json& answer, const QString& photo) {
    const Json m = json::asMap(answer);
    auto text = [&m](const char* key) { return json::asStr(m.value(key, Json())).value_or(QString()).trimmed(); };
    auto number = [&m](const char* key) { return json::asDouble(m.value(key, Json())).value_or(0.0); };
    // A field the shop's form lacks counts as empty and keeps no value.
    auto put = [](bool has, QString& value, const QString& v) {
        if (!has || !stateBlank(value)) return false;
        value = v;
        return true;
    };
    IntakeValues& vals = d_.values;
    int n = 0;
    if (const QString v = text("name"); !v.isEmpty()) {
        vals.name = intake_view::oneLineName(v);
        // The new name may belong to another product, so the ties to an earlier pick or catalog
        // entry go.
        d_.found.reset();
        d_.link.reset();
        ++n;
    }
    // Never looked up: the reading already says what the product is.
    if (const QString v = text("barcode"); !v.isEmpty() && stateBlank(vals.code)) {
        vals.code = v;
        ++n;
    }
    if (const QString v = text("expiry_date"); !v.isEmpty()) {
        // A half-typed or impossible date counts as unfilled and is replaced; a complete one
        // stays.
        const auto typed = format::maskedDateToIso(vals.expiry);
        if (!typed || *typed == QLatin1String("bad")) {
            vals.expiry = format::isoToMasked(v);
            ++n;
        }
    }
    if (const double price = number("price"); price != 0 && stateBlank(vals.sell)) {
        vals.sell = intake_view::amt(price);
        ++n;
    }
    // Shop types without these fields count them too; the save leaves them out.
    if (const QString v = text("imei"); !v.isEmpty() && (put(hasImei(), vals.imei, v) || !hasImei())) ++n;
    if (const QString v = text("size"); !v.isEmpty() && (put(hasSize(), vals.size, v) || !hasSize())) ++n;
    if (d_.gold) {
        if (const QString v = text("proba"); !v.isEmpty()) {
            d_.proba = v;
            ++n;
        }
        if (const double w = number("weight_g"); w != 0 && stateBlank(vals.weight)) {
            vals.weight = format::numText(w);
            // Kept in step with the field, because setGold() works out its price from lastWeight
            // when it is given no weight.
            d_.lastWeight = format::numText(w);
            ++n;
        }
        if (const QString v = text("stone"); !v.isEmpty() && stateBlank(vals.stone)) {
            vals.stone = v;
            ++n;
        }
    }
    // The label photo serves as the product's picture only if none was set before.
    if (!d_.image) setImage(photo);
    syncTotal();
    emit changed();
    scheduleMatches(vals.name);
    if (n >= 2) Toast::success(stateText("aiFieldsFilled", {{QStringLiteral("n"), QString::number(n)}}));
    if (Toast::haptic) Toast::haptic(Haptic::LightImpact);
}

// --- the line's sources: a code, a name, a pick ---------------------------------

void IntakeState::lookupBarcode(const QString& code) {
    startLookup(code);
    const QString c = code.trimmed();
    if (c.size() >= 6) fetchLookup(c);
}

// The path for typed input: codeTyped lets codeMissingShown() show its hint even while the name is
// empty.
void IntakeState::codeEdited(const QString& code) {
    d_.codeTyped = true;
    lookupBarcode(code);
}

// Clears what an earlier code brought in before any answer to the new one. A link or category that
// came from this same code stays, and so does a link picked from the catalog, which has no
// scannedCode.
void IntakeState::startLookup(const QString& code) {
    d_.values.code = code;
    const QString c = code.trimmed();
    beginLookup();
    d_.codeNote.clear();
    d_.codeProduct.reset();
    if (d_.link && d_.link->scannedCode && *d_.link->scannedCode != c) d_.link.reset();
    emit changed();
    if (d_.autoCat && d_.autoCat->fromCode && d_.autoCat->code != c) undoAutoCategory();
}

// Spreads a look-up answer over the form. A product of the shop goes first and brings name, unit
// and prices; failing that, a hit from the catalog fills category and link; a hit from another
// source gives just its name.
void IntakeState::applyLookup(const BarcodeLookup& answer, const QString& c) {
    // The note does not end the work: a product or hit in the same answer still fills the line
    // below.
    if (answer.valid() == false && !d_.gold) {
        d_.codeNote = stateText("barcodeInvalid");
        emit changed();
    }
    const std::optional<Product> p = answer.product();
    const std::optional<BarcodeCatalogHit> h = answer.catalog();
    // In a single-piece shop a known code means the piece is already registered, so the line is
    // not filled; the note describes the piece that holds the code.
    if (d_.profile.singlePiece && p) {
        QStringList parts;
        if (!p->name().isEmpty()) parts << p->name();
        const QString line = shop_types::itemLine(d_.shopType, p->proba().value_or(QString()), p->size().value_or(QString()),
                                                  p->stone().value_or(QString()), p->weightG());
        if (!line.isEmpty()) parts << line;
        d_.codeNote = stateText("codeTakenHere") + QStringLiteral(": ") + parts.join(QStringLiteral(" · "));
        emit changed();
        return;
    }
    std::optional<QString> name;
    if (p) name = p->name();
    else if (h) name = h->name();
    // A code of the shop's own product: the line adds to its stock, as a pick among the name matches does.
    if (p) d_.codeProduct = *p;
    if (name) setName(*name);
    if (p) {
        fillPrices_(p->s("unit"), p->priceQty(), p->costPrice(), p->sellPrice());
        changedWithTotal_();
    }
    if (!p && h && h->source() == QLatin1String("catalog")) {
        fillFromCatalogHit_(*h, c);
        return;
    }
    // A link made by a scan ends here, as this answer did not renew it. One picked from the
    // catalog stays unless the answer names a different product; the automatic category below
    // follows the same rule.
    if (d_.link) {
        if (d_.link->scannedCode || (name && *name != d_.link->name)) d_.link.reset();
    }
    emit changed();
    if (d_.autoCat && (d_.autoCat->fromCode || (name && *name != d_.autoCat->name))) undoAutoCategory();
}

void IntakeState::setName(const QString& name) {
    d_.values.name = name;
    scheduleMatches(d_.values.name);
}

// Expects the text to be in d_.values.name already: it is not stored here, and the search reads
// that field. Any edit ends the tie to a picked product, while a catalog link lasts as long as the
// text equals its name.
void IntakeState::nameEdited(const QString& text) {
    d_.found.reset();
    if (d_.link && d_.link->name != text) d_.link.reset();
    emit changed();
    scheduleMatches(d_.values.name);
}

// Unlike nameEdited() it stores the text itself and drops the catalog link even when the names
// agree.
void IntakeState::nameFromScan(const QString& text) {
    d_.values.name = text;
    d_.found.reset();
    d_.link.reset();
    emit changed();
    scheduleMatches(d_.values.name);
}

void IntakeState::pickProduct(const Product& p) {
    const QString name = p.name();
    if (d_.link && d_.link->name != name) d_.link.reset();
    // Must precede the product's own category: if the product has none, the field is then back at
    // the earlier category instead of one filled for another product.
    if (d_.autoCat && d_.autoCat->name != name) undoAutoCategory();
    // Set before scheduleMatches() runs below, which then recognises the name and starts no
    // search.
    d_.found = p;
    d_.matches.clear();
    d_.values.name = name;
    // A product without a code leaves the typed one in place, so it is sent along with the save.
    if (p.barcode() && !p.barcode()->isEmpty()) d_.values.code = *p.barcode();
    if (p.category() && !p.category()->isEmpty()) d_.values.category = *p.category();
    if (d_.profile.hasSizes && hasSize()) d_.values.size = p.size().value_or(QString());
    fillPrices_(p.s("unit"), p.priceQty(), p.costPrice(), p.sellPrice());
    changedWithTotal_();
    scheduleMatches(d_.values.name);
}

void IntakeState::cancelLink() {
    d_.link.reset();
    emit changed();
}

// Items are told apart by the address of their map, not by content: handing in the same one again
// changes nothing and returns false, while an equal entry in another map counts as new.
bool IntakeState::takeCatalog(const JsonView& item) {
    if (d_.takenCatalog && &d_.takenCatalog->map() == &item.map()) return false;
    d_.takenCatalog = item;
    IntakeCatalogLink link;
    link.catalogId = item.iN("id").value_or(0);
    link.name = item.s("name_uz");
    link.unit = unitOr(item.s("unit"));
    link.barcode = item.sN("barcode");
    link.category = item.sN("category_uz");
    applyCatalogPick_(link);
    return true;
}

bool IntakeState::takenCatalogIs(const JsonView& item) const {
    return d_.takenCatalog && &d_.takenCatalog->map() == &item.map();
}

// When one automatic fill follows another, the older previous value is carried on. "Drinks" filled
// with "Tea" and then "Coffee" goes back to "Drinks" on undo; had the user typed something in
// between, that text would come back.
void IntakeState::recordAutoCat_(const QString& code, const QString& name, const QString& category, bool fromCode) {
    QString previous = d_.values.category;
    if (d_.autoCat && d_.values.category == d_.autoCat->category) previous = d_.autoCat->previous;
    d_.autoCat = IntakeAutoCat{code, name, previous, category, fromCode};
    d_.values.category = category;
}

void IntakeState::applyCatalogPick_(const IntakeCatalogLink& link) {
    d_.link = link;
    d_.values.name = link.name;
    // A browser pick keeps its unit even where the shop type does not offer it.
    d_.unit = unitOr(link.unit);
    d_.basis = units::priceBases(d_.unit).first();
    if (link.barcode && !link.barcode->isEmpty()) d_.values.code = *link.barcode;
    if (link.category && !link.category->isEmpty())
        recordAutoCat_(link.barcode.value_or(QString()), link.name, *link.category, false);
    // The link carries no prices, and those left from another product would be saved under this
    // name. The quantity stays.
    d_.values.cost.clear();
    d_.values.sell.clear();
    d_.typedTotal.reset();
    d_.found.reset();
    d_.matches.clear();
    changedWithTotal_();
    scheduleMatches(d_.values.name);
}

// The name is already in the form, since applyLookup() sets it before calling this. The category
// takes the shop's own spelling where one fits.
void IntakeState::fillFromCatalogHit_(const BarcodeCatalogHit& h, const QString& code) {
    const QString cat = intake_view::shopSpelling(d_.categories, h.categoryUz().value_or(QString()));
    if (!cat.isEmpty()) recordAutoCat_(code, h.name(), cat, true);
    const QString qty = d_.values.qty;
    // The unit may change only while no figures were entered, because numbers typed for one unit
    // would mean something else in another. The starting "1" of a single-piece shop counts as not
    // entered. The profile must offer the new unit too.
    const bool untouched = (stateBlank(qty) || qty == startQty()) && stateBlank(d_.values.cost) && stateBlank(d_.values.sell) &&
                           (!d_.typedTotal || stateBlank(*d_.typedTotal));
    const QString u = units::normalizeUnit(h.s("unit"));
    if (untouched && u != d_.unit && d_.profile.units.contains(u)) {
        d_.unit = u;
        d_.basis = units::priceBases(u).first();
    }
    IntakeCatalogLink link;
    link.catalogId = h.id().value_or(0);
    link.name = h.name();
    link.unit = unitOr(h.s("unit"));
    link.barcode = h.s("barcode");
    link.category = h.categoryUz();
    // Lets startLookup() drop this link as soon as the field holds a different code.
    link.scannedCode = code;
    d_.link = link;
    d_.found.reset();
    d_.matches.clear();
    changedWithTotal_();
    scheduleMatches(d_.values.name);
}

// The unit is set first because the basis is chosen for it, and both prices are then restated for
// that basis. A price of 0 leaves its field empty, so it reads as not given.
void IntakeState::fillPrices_(const QString& unit, std::optional<double> priceQty, double cost, double sell) {
    d_.unit = unitOr(unit);
    d_.basis = units::basisOf(d_.unit, priceQty);
    const double f = d_.basis.factor;
    d_.values.cost = cost == 0 ? QString() : intake_view::amt(units::priceForBasis(cost, f));
    d_.values.sell = sell == 0 ? QString() : intake_view::amt(units::priceForBasis(sell, f));
    d_.typedTotal.reset();
}

void IntakeState::changedWithTotal_() {
    // The total first: the desk summary shows it.
    syncTotal();
    emit changed();
}

// --- the prices -----------------------------------------------------------------

void IntakeState::qtyOrCostEdited() {
    // The typed total no longer fits the new figures; dropping it lets syncTotal() compute one
    // again.
    d_.typedTotal.reset();
    changedWithTotal_();
}

// Works back from the total to the cost: 120000 for 24 units gives 5000 at factor 1 and 50000 at
// factor 10. The cost is rounded, so 100000 for 3 gives 33333, while typedTotal keeps the text as
// entered. Without a quantity the cost is left alone.
void IntakeState::totalEdited(const QString& text) {
    d_.typedTotal = text;
    const double q = qtyNum();
    if (q > 0) d_.values.cost = intake_view::amt(double(format::amountValue(text)) / q * d_.basis.factor);
    emit changed();
}

// Both prices are restated from the old factor to the new one before the total is refreshed, so
// that cost and basis belong together when it is computed.
void IntakeState::pickBasis(const PriceBasis& basis) {
    const double old = d_.basis.factor;
    d_.values.cost = product_edit::restatePrice(d_.values.cost, old, basis.factor);
    d_.values.sell = product_edit::restatePrice(d_.values.sell, old, basis.factor);
    d_.basis = basis;
    changedWithTotal_();
}

void IntakeState::pickUnit(const QString& unit) {
    const QString previous = d_.unit;
    d_.unit = unit;
    changedWithTotal_();
    // A new unit starts at its first basis, with the prices restated to it; picking the same unit
    // again keeps the current basis.
    if (unit != previous) pickBasis(units::priceBases(unit).first());
}

// Proposes a sell price from proba and weight; an argument left out keeps its current value. Both
// proposals are computed before the new values are stored, since the old one shows whether the
// field still holds an earlier proposal.
void IntakeState::setGold(std::optional<QString> proba, std::optional<QString> weight) {
    const auto next = product_edit::goldProposal(proba.value_or(d_.proba), weight.value_or(d_.lastWeight), d_.unit,
                                                 d_.basis.factor, d_.goldPrices);
    // With an old proposal of 900000, a field showing 900000 is replaced by the new one, while
    // 950000 counts as typed and stays. A blank field takes the proposal in any case.
    const auto old = product_edit::goldProposal(d_.proba, d_.lastWeight, d_.unit, d_.basis.factor, d_.goldPrices);
    if (proba) d_.proba = *proba;
    if (weight) d_.lastWeight = *weight;
    changedWithTotal_();
    if (!next || *next == 0) return;
    // A price the user typed stays.
    if (!stateBlank(d_.values.sell) && (!old || basisSell() != *old)) return;
    d_.values.sell = intake_view::amt(double(*next));
    emit changed();
}

// One setter for the text fields without side effects: it neither refreshes the total nor starts a
// search, so fields that need either have methods of their own.
void IntakeState::setValue(QString IntakeValues::*value, const QString& text) {
    d_.values.*value = text;
    emit changed();
}
