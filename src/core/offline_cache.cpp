#include "core/offline_cache.h"

#include "core/format.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/offline.h"
#include "core/offline_files.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

const Json& field(const Json& m, const char* key) {
    if (!m.is_object()) return json::nullValue();
    auto it = m.find(key);
    return it == m.end() ? json::nullValue() : *it;
}
QString str(const Json& m, const char* key) { return json::asStr(field(m, key)).value_or(QString()); }

// a + b as numbers (missing counts as 0); integers stay integers.
Json numAdd(const Json& a, const Json& b) {
    const Json na = json::asNum(a).value_or(Json(int64_t(0)));
    const Json nb = json::asNum(b).value_or(Json(int64_t(0)));
    if (na.is_number_integer() && nb.is_number_integer()) return Json(na.get<int64_t>() + nb.get<int64_t>());
    return Json(na.get<double>() + nb.get<double>());
}

// The key under which two codes are equal by the barcode rules; empty for no code.
QString codeKey(const QString& code) {
    QString c = offline::kodTozala_(code);
    if (c.isEmpty()) return c;
    for (QChar ch : c)
        if (!ch.isDigit() || ch.unicode() > 127) return c;
    qsizetype i = 0;
    while (i < c.size() && c[i] == QLatin1Char('0')) ++i;
    return i == c.size() ? QStringLiteral("0") : c.mid(i);
}

// Where one of a product's texts lies in its index's pool.
struct TextRef {
    qint32 at = 0;
    qint32 len = 0;
};

struct ProductInfo {
    int raw = 0;  // index in the stored list
    bool hasBarcode = false;
    TextRef nameLower;
    TextRef barcodeLower;
    TextRef key;
    TextRef imei;
    TextRef plu;
    TextRef category;
};

// Built when "/products" is stored, so that lookups and searches do not walk
// the JSON. The products' texts sit one after the other in one pool: a string
// of its own for each text made the load mostly a matter of allocations.
struct ProductIndex {
    bool built = false;
    std::vector<ProductInfo> items;
    QString texts;
    // Views into texts; a move keeps them valid, a copy would not be needed.
    QHash<QStringView, int> byCode;  // code key -> first item
    QHash<QStringView, int> byImei;  // imei -> first item

    ProductIndex() = default;
    ProductIndex(ProductIndex&&) = default;
    ProductIndex& operator=(ProductIndex&&) = default;
    ProductIndex(const ProductIndex&) = delete;
    ProductIndex& operator=(const ProductIndex&) = delete;
    QStringView view(TextRef r) const { return QStringView(texts).mid(r.at, r.len); }
};

struct CacheMap {
    QStringList order;
    QHash<QString, Json> entries;
    ProductIndex index;
};

struct PendingSave {
    std::unique_ptr<QTimer> timer;
    std::function<void()> action;
};

struct State {
    std::optional<int64_t> shop;
    std::shared_ptr<CacheMap> map = std::make_shared<CacheMap>();
    PendingSave pending;
    int saveDelayMs = OfflineCache::kSaveDelayMs;
    // Set while a patch runs against another shop's map: nothing is scheduled then.
    bool elsewhere = false;
};

State& st() {
    static State s;
    return s;
}

const QString kProducts = QStringLiteral("/products");
const QString kCustomers = QStringLiteral("/customers");

QString cacheFileName(int64_t shop) { return QStringLiteral("cache_%1.json").arg(shop); }

// The staff list carries PINs: it is kept in memory only, never written to disk.
bool memoryOnly(const QString& path) {
    return path == QLatin1String("/employees") || path.startsWith(QLatin1String("/employees?")) ||
           path.startsWith(QLatin1String("/employees/"));
}

// Keys whose values are secrets (an employee's PIN in GET /me, any token or
// password), in any letter case ("PIN", "Token"): never kept in the cache,
// whose file is plain text on disk.
bool isSecretKey(const std::string& k) {
    static const char* const secret[] = {"pin", "password", "token"};
    for (const char* name : secret) {
        const size_t n = std::strlen(name);
        if (k.size() != n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            char c = k[i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            same = c == name[i];
        }
        if (same) return true;
    }
    return false;
}

void stripSecrets(Json& v, int depth = 0) {
    if (depth > json::kMaxDepth) return;
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end();) {
            if (isSecretKey(it.key())) {
                it = v.erase(it);
            } else {
                stripSecrets(it.value(), depth + 1);
                ++it;
            }
        }
    } else if (v.is_array()) {
        for (Json& x : v) stripSecrets(x, depth + 1);
    }
}

// The kinds the cache's own answers read: the lists its lookups and searches
// walk, and the shop. Anything else under these paths (a page, a text, none)
// is no answer to keep, and would hide the one stored.
bool keepsShape(const QString& path, const Json& data) {
    if (path == QLatin1String("/products") || path == QLatin1String("/customers")) return data.is_array();
    if (path == QLatin1String("/me")) return data.is_object() && !data.empty();
    return true;
}

bool isCardPath(const QString& path, int64_t* id = nullptr) {
    static const QRegularExpression re(QStringLiteral("^/customers/(-?\\d+)$"));
    const auto m = re.match(path);
    if (!m.hasMatch()) return false;
    bool ok = false;
    const qint64 v = m.captured(1).toLongLong(&ok);
    if (!ok) return false;
    if (id) *id = v;
    return true;
}

bool validEntry(const Json& entry) {
    if (!entry.is_object()) return false;
    const int64_t at = json::asInt(field(entry, "at")).value_or(0);
    return offline::now_() - at <= OfflineCache::kValidMs;
}

// The stored answer of a valid entry, without a copy; null when none.
const Json* validAnswer(const QString& path) {
    const auto& m = *st().map;
    auto it = m.entries.constFind(path);
    if (it == m.entries.constEnd() || !validEntry(*it)) return nullptr;
    auto d = it->find("d");
    return d == it->end() ? &json::nullValue() : &*d;
}

bool asciiOnly(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Appends the value's text (lower-cased when asked) to the pool. Plain ASCII,
// the common case, is widened in place; anything else takes the general way.
TextRef poolText(QString& pool, const Json* v, bool lower) {
    if (!v) return {};
    const qsizetype at = pool.size();
    if (v->is_string() && asciiOnly(v->get_ref<const std::string&>())) {
        const std::string& s = v->get_ref<const std::string&>();
        pool.resize(at + qsizetype(s.size()));
        QChar* out = pool.data() + at;
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (lower && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            out[i] = QLatin1Char(c);
        }
    } else if (auto t = json::asStr(*v)) {
        pool += lower ? t->toLower() : *t;
    }
    return {qint32(at), qint32(pool.size() - at)};
}

// codeKey of the value's text, appended to the pool.
TextRef poolCodeKey(QString& pool, const Json& v) {
    const qsizetype at = pool.size();
    if (!v.is_string() || !asciiOnly(v.get_ref<const std::string&>())) {
        pool += codeKey(json::asStr(v).value_or(QString()));
        return {qint32(at), qint32(pool.size() - at)};
    }
    // As codeKey does it: blanks, dashes and underscores dropped, upper case,
    // and a code of digits alone without its leading zeros.
    bool digits = true;
    for (char c : v.get_ref<const std::string&>()) {
        if (c == ' ' || (c >= '\t' && c <= '\r') || c == '-' || c == '_') continue;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        digits = digits && c >= '0' && c <= '9';
        pool += QLatin1Char(c);
    }
    if (digits && pool.size() > at) {
        qsizetype zeros = 0;
        while (at + zeros < pool.size() && pool.at(at + zeros) == QLatin1Char('0')) ++zeros;
        if (at + zeros == pool.size()) --zeros;  // all zeros: "0"
        if (zeros > 0) pool.remove(at, zeros);
    }
    return {qint32(at), qint32(pool.size() - at)};
}

ProductInfo infoOf(const Json& p, int raw, QString& pool) {
    // One walk over the fields instead of a search for each.
    const Json *name = nullptr, *barcode = nullptr, *imei = nullptr, *plu = nullptr, *category = nullptr;
    if (p.is_object()) {
        for (const auto& [k, v] : p.get_ref<const Json::object_t&>()) {
            if (k == "name") name = &v;
            else if (k == "barcode") barcode = &v;
            else if (k == "imei") imei = &v;
            else if (k == "plu") plu = &v;
            else if (k == "category") category = &v;
        }
    }
    ProductInfo info;
    info.raw = raw;
    info.nameLower = poolText(pool, name, true);
    // A barcode that is null (or absent) is none; any other value counts as its text.
    info.hasBarcode = barcode && !barcode->is_null() && !barcode->is_discarded();
    if (info.hasBarcode) {
        info.barcodeLower = poolText(pool, barcode, true);
        info.key = poolCodeKey(pool, *barcode);
    }
    info.imei = poolText(pool, imei, false);
    info.plu = poolText(pool, plu, false);
    info.category = poolText(pool, category, false);
    return info;
}

// The code and IMEI lookups of idx's items, once its pool is complete; the first item of a code wins.
void fillLookups(ProductIndex& idx) {
    idx.byCode.reserve(qsizetype(idx.items.size()));
    for (size_t i = 0; i < idx.items.size(); ++i) {
        const ProductInfo& info = idx.items[i];
        if (info.key.len > 0 && !idx.byCode.contains(idx.view(info.key))) idx.byCode.insert(idx.view(info.key), int(i));
        if (info.imei.len > 0 && !idx.byImei.contains(idx.view(info.imei))) idx.byImei.insert(idx.view(info.imei), int(i));
    }
}

void buildIndex(CacheMap& m) {
    ProductIndex idx;
    idx.built = true;
    auto it = m.entries.constFind(kProducts);
    if (it != m.entries.constEnd() && it->is_object()) {
        const Json& list = field(*it, "d");
        if (list.is_array()) {
            std::vector<int> raws;
            raws.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].is_object()) raws.push_back(int(i));
            idx.items.resize(raws.size());
            // The per-product texts are independent: large lists are prepared on
            // all cores, each chunk in a pool of its own, joined afterwards.
            const size_t n = raws.size();
            const size_t chunk = 4096;
            std::vector<size_t> starts;
            for (size_t s = 0; s < n; s += chunk) starts.push_back(s);
            std::vector<QString> pools(starts.size());
            auto prepare = [&](size_t c) {
                for (size_t i = starts[c]; i < std::min(n, starts[c] + chunk); ++i)
                    idx.items[i] = infoOf(list[size_t(raws[i])], raws[i], pools[c]);
            };
            std::vector<size_t> chunks(starts.size());
            for (size_t c = 0; c < chunks.size(); ++c) chunks[c] = c;
            if (chunks.size() > 1) QtConcurrent::blockingMap(chunks, prepare);
            else if (!chunks.empty()) prepare(0);
            for (size_t c = 0; c < chunks.size(); ++c) {
                const auto shift = qint32(idx.texts.size());
                for (size_t i = starts[c]; i < std::min(n, starts[c] + chunk); ++i)
                    for (TextRef* r : {&idx.items[i].nameLower, &idx.items[i].barcodeLower, &idx.items[i].key,
                                       &idx.items[i].imei, &idx.items[i].plu, &idx.items[i].category})
                        r->at += shift;
                idx.texts += pools[c];
            }
            fillLookups(idx);
        }
    }
    m.index = std::move(idx);
}

// Reads a cache file into a map in one pass: the values are built as the text
// is read (no copy of the document is made), and every product is indexed as
// soon as its object is complete, while it is still fresh in the cache.
class FileReader {
public:
    using string_t = Json::string_t;
    // Deeper nesting would overflow the stack when the map is saved (dumping recurses).
    static constexpr size_t kMaxDepth = json::kMaxDepth;

    // objects: how many objects the text may hold (its opening braces), to make
    // room for its products at once; a guess from the size fell short and the
    // lists were moved as they grew.
    // A file of tiny objects would make that room huge: a product takes more than 8 bytes of text.
    FileReader(CacheMap& out, size_t objects, qsizetype textBytes)
        : out_(out),
          textBytes_(std::max<qsizetype>(0, textBytes)),
          expected_(std::min(objects, size_t(textBytes_) / 8)) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const string_t&) { return value(v); }
    bool string(string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) {
        if (stack_.empty()) {
            // The file itself: its entries go straight into the map.
            stack_.push_back(nullptr);
            return true;
        }
        const bool product = list_ && stack_.back() == list_;
        if (!open(Json::value_t::object)) return false;
        // Products have the same fields: room for as many as the last one had.
        if (product) stack_.back()->get_ref<Json::object_t&>().reserve(productFields_);
        return true;
    }
    bool start_array(std::size_t) {
        if (!open(Json::value_t::array)) return false;
        if (nextIsList_ && stack_.size() == 3) {
            // The product list ("/products" -> entry -> "d"); a second "d" replaces the first.
            list_ = stack_.back();
            list_->get_ref<Json::array_t&>().reserve(expected_);
            items_.clear();
            items_.reserve(expected_);
            texts_.clear();
            texts_.reserve(std::min(qsizetype(expected_) * 40, textBytes_));
            listed_ = true;
        }
        return true;
    }
    bool key(string_t& k) {
        nextIsList_ = false;
        if (stack_.size() >= 3 && !discarding_ && isSecretKey(k)) {
            // A secret inside a stored answer (a file written before secrets
            // were stripped, or in another letter case): its value is read
            // into a scratch value and dropped.
            discarding_ = true;
            discardDepth_ = stack_.size();
            slot_ = &scratch_;
            stripped_ = true;
            return true;
        }
        if (stack_.size() == 1) {
            // An entry of the file; a key given twice keeps its first place and its last value.
            const QString path = QString::fromStdString(k);
            auto it = out_.entries.find(path);
            if (it == out_.entries.end()) {
                out_.order.append(path);
                it = out_.entries.insert(path, Json());
            } else {
                *it = Json();
            }
            slot_ = &*it;
            inProducts_ = path == kProducts;
            if (inProducts_) {
                items_.clear();
                texts_.clear();
                listed_ = false;
            }
            return true;
        }
        slot_ = &(*stack_.back())[k];
        nextIsList_ = inProducts_ && stack_.size() == 2 && k == "d";
        return true;
    }
    bool end_object() {
        const Json* done = stack_.back();
        stack_.pop_back();
        if (!stack_.empty() && list_ && stack_.back() == list_) {
            items_.push_back(infoOf(*done, int(list_->size() - 1), texts_));
            productFields_ = std::max<size_t>(1, done->size());
        }
        endDiscard();
        return true;
    }
    bool end_array() {
        if (stack_.back() == list_) list_ = nullptr;
        stack_.pop_back();
        endDiscard();
        return true;
    }
    // Whether a secret was left out of what was read.
    bool stripped() const { return stripped_; }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

    // After a good read: the index of the file's product list (left unbuilt
    // when the list was not read as one here).
    void finish() {
        auto entry = out_.entries.constFind(kProducts);
        if (entry == out_.entries.constEnd()) return;
        const bool isList = field(*entry, "d").is_array();
        if (isList && !listed_) return;
        ProductIndex idx;
        idx.built = true;
        if (isList) {
            idx.items = std::move(items_);
            idx.texts = std::move(texts_);
        }
        fillLookups(idx);
        out_.index = std::move(idx);
    }

private:
    // The new value's place: the end of the open list, or the slot of the last key.
    template <class V>
    Json* place(V&& v) {
        Json* top = stack_.back();
        if (top && top->is_array()) {
            auto& arr = top->get_ref<Json::array_t&>();
            arr.emplace_back(std::forward<V>(v));
            return &arr.back();
        }
        *slot_ = Json(std::forward<V>(v));
        return slot_;
    }
    template <class V>
    bool value(V&& v) {
        if (stack_.empty()) return false;  // a file is an object
        place(std::forward<V>(v));
        endDiscard();
        return true;
    }
    // The secret's value is complete once the reader is back at its object.
    void endDiscard() {
        if (!discarding_ || stack_.size() != discardDepth_) return;
        discarding_ = false;
        scratch_ = Json();
    }
    bool open(Json::value_t kind) {
        if (stack_.empty() || stack_.size() >= kMaxDepth) return false;
        stack_.push_back(place(kind));
        return true;
    }

    CacheMap& out_;
    std::vector<Json*> stack_;  // the open values; null for the file's own object
    Json* slot_ = nullptr;
    bool inProducts_ = false;  // within the "/products" entry
    bool nextIsList_ = false;  // the value after the key is that entry's "d"
    Json* list_ = nullptr;     // the product list while it is open
    bool listed_ = false;      // the entry's "d" was read as a list and indexed
    std::vector<ProductInfo> items_;
    QString texts_;  // the pool of items_
    qsizetype textBytes_ = 0;
    size_t expected_ = 0;       // products the text may hold, at most
    size_t productFields_ = 8;  // fields of the last product
    Json scratch_;              // the value of a secret key, dropped
    bool discarding_ = false;   // a secret's value is being read
    size_t discardDepth_ = 0;   // the open values around that secret's key
    bool stripped_ = false;
};

ProductIndex& indexOf(CacheMap& m) {
    if (!m.index.built) buildIndex(m);
    return m.index;
}

QByteArray encodeMap(const CacheMap& m) {
    std::string out = "{";
    bool first = true;
    for (const QString& key : m.order) {
        if (memoryOnly(key)) continue;
        auto it = m.entries.constFind(key);
        if (it == m.entries.constEnd()) continue;
        if (!first) out += ',';
        first = false;
        out += Json(key.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ':';
        out += it->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    out += '}';
    return QByteArray::fromStdString(out);
}

void scheduleSave() {
    auto& s = st();
    if (!s.shop || s.elsewhere) return;
    if (s.pending.timer) s.pending.timer->stop();
    auto map = s.map;
    const int64_t shop = *s.shop;
    s.pending.action = [map, shop] {
        async::detach(Files_::write(cacheFileName(shop), [map] { return encodeMap(*map); }),
                      QStringLiteral("cache save"));
    };
    if (!s.pending.timer) {
        s.pending.timer = std::make_unique<QTimer>();
        s.pending.timer->setSingleShot(true);
        QObject::connect(s.pending.timer.get(), &QTimer::timeout, [] { OfflineCache::flushSave(); });
    }
    s.pending.timer->start(s.saveDelayMs);
}

void setEntry(CacheMap& m, const QString& path, Json entry) {
    auto it = m.entries.find(path);
    if (it == m.entries.end()) {
        m.order.append(path);
        m.entries.emplace(path, std::move(entry));
    } else {
        *it = std::move(entry);
    }
    if (path == kProducts) m.index.built = false;
}

void evict(CacheMap& m) {
    const qsizetype excess = m.order.size() - OfflineCache::kMaxEntries;
    if (excess <= 0) return;
    static const QStringList keep{QStringLiteral("/products"), QStringLiteral("/customers"), QStringLiteral("/me"),
                                  QStringLiteral("/dashboard")};
    std::vector<std::pair<int64_t, QString>> candidates;
    for (const QString& k : m.order) {
        if (keep.contains(k)) continue;
        candidates.emplace_back(json::asInt(field(m.entries.value(k), "at")).value_or(0), k);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QSet<QString> gone;
    for (qsizetype i = 0; i < excess && i < qsizetype(candidates.size()); ++i) gone.insert(candidates[size_t(i)].second);
    QStringList order;
    order.reserve(m.order.size());
    for (const QString& k : m.order) {
        if (gone.contains(k)) m.entries.remove(k);
        else order.append(k);
    }
    m.order = std::move(order);
}

QUrlQuery queryOf(const QString& q) {
    // A blank travels as "+" in our query encoding.
    QString text = q;
    text.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(text);
}
QString param(const QUrlQuery& q, const QString& key) { return q.queryItemValue(key, QUrl::FullyDecoded); }

Json customerCard(const Json& c) {
    Json card = c;
    card["debts"] = Json::array();
    return card;
}

} // namespace

namespace offline {

int64_t now_() { return clock_::nowMs(); }

std::optional<Json> clone_(const std::optional<Json>& v) {
    if (!v) return std::nullopt;
    return Json(*v);
}

QString phoneDigits_(const QString& text) {
    QString d;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d += c;
    if (d.size() > 9 && d.startsWith(QLatin1String("998"))) d = d.mid(3);
    else if (d.size() == 10 && d.startsWith(QLatin1Char('8'))) d = d.mid(1);
    return d.left(9);
}

bool phonesMatch_(const QString& a, const QString& b) {
    const QString da = phoneDigits_(a), db = phoneDigits_(b);
    if (da.size() < 9 || db.size() < 9) return false;
    return da.endsWith(db) || db.endsWith(da);
}

QString kodTozala_(const QString& code) {
    const QString t = code.trimmed();
    QString out;
    out.reserve(t.size());
    for (QChar c : t)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('_')) out += c;
    return out.toUpper();
}

bool kodlarTeng_(const QString& a, const QString& b) {
    const QString ka = codeKey(a), kb = codeKey(b);
    return !ka.isEmpty() && !kb.isEmpty() && ka == kb;
}

bool tovarMos_(const QString& query, const std::optional<QString>& barcode, const std::optional<QString>& name) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    if (name.value_or(QString()).toLower().contains(q)) return true;
    if (!barcode) return false;
    if (barcode->toLower().contains(q)) return true;
    return kodlarTeng_(*barcode, query);
}

} // namespace offline

std::optional<int64_t> OfflineCache::shop() { return st().shop; }

namespace {

// The map a shop's cache file holds, read and indexed on the worker thread in
// one pass over the text; null when no usable file is there. Secrets the file
// holds (written before they were stripped) are left out, and *stripped says
// so: the file is then written again without them.
QCoro::Task<std::shared_ptr<CacheMap>> readCacheFile(int64_t shop, std::shared_ptr<bool> stripped = {}) {
    auto read = std::make_shared<CacheMap>();
    auto left = std::make_shared<bool>(false);
    Files_::Decode decode = [read, left](const QByteArray& text) {
        *read = CacheMap();
        *left = false;
        FileReader reader(*read, size_t(std::count(text.cbegin(), text.cend(), '{')), text.size());
        if (!Json::sax_parse(text.constBegin(), text.constEnd(), &reader)) {
            *read = CacheMap();
            return false;
        }
        reader.finish();
        *left = reader.stripped();
        return true;
    };
    const bool found = co_await Files_::readWith(cacheFileName(shop), std::move(decode));
    if (!found) co_return std::shared_ptr<CacheMap>();
    for (const QString& key : QStringList(read->order))
        if (memoryOnly(key)) {
            read->order.removeAll(key);
            read->entries.remove(key);
            *left = true;
        }
    if (stripped) *stripped = *left;
    co_return read;
}

// One patch of a shop that is not loaded: its file read, patched and written
// back, one such step of a shop after the other (a second patch reads what the
// first one wrote).
QCoro::Task<void> patchCacheFile(int64_t shop, std::function<void()> patch) {
    auto& s = st();
    if (s.shop == shop) {  // loaded meanwhile
        patch();
        co_return;
    }
    std::shared_ptr<CacheMap> other = co_await readCacheFile(shop);
    if (st().shop == shop) {
        patch();
        co_return;
    }
    if (!other) other = std::make_shared<CacheMap>();
    // The patch runs against that shop's map alone, at once; the loaded shop's
    // map and its pending save are left as they are.
    {
        const auto loadedMap = s.map;
        const auto loadedShop = s.shop;
        s.map = other;
        s.shop = shop;
        s.elsewhere = true;
        const auto restore = qScopeGuard([&] {
            s.map = loadedMap;
            s.shop = loadedShop;
            s.elsewhere = false;
        });
        patch();
    }
    const QString name = cacheFileName(shop);
    std::function<QByteArray()> encode = [other] { return encodeMap(*other); };
    co_await Files_::write(name, std::move(encode));
}

} // namespace

QCoro::Task<void> OfflineCache::load(std::optional<int64_t> shop) {
    auto& s = st();
    // The old shop's last changes go to its own file before the switch.
    flushSave();
    s.shop = shop;
    s.map = std::make_shared<CacheMap>();
    if (!shop) co_return;
    auto mine = s.map;
    auto stripped = std::make_shared<bool>(false);
    auto reading = readCacheFile(*shop, stripped);
    std::shared_ptr<CacheMap> read = co_await std::move(reading);
    if (st().map != mine) co_return;  // a later load won

    CacheMap merged;
    if (read) merged = std::move(*read);
    const bool putProducts = mine->entries.contains(kProducts);
    for (const QString& key : mine->order) {
        if (!merged.entries.contains(key)) merged.order.append(key);
        merged.entries[key] = std::move(mine->entries[key]);
    }
    // In place: a save scheduled by a put during the read writes the merged map.
    mine->order = std::move(merged.order);
    mine->entries = std::move(merged.entries);
    // The file's index holds unless a put during the read replaced the list.
    if (putProducts || !merged.index.built) buildIndex(*mine);
    else mine->index = std::move(merged.index);
    // A file that held secrets is written again at once, without them; the
    // next load finds none and writes nothing.
    if (*stripped) {
        scheduleSave();
        flushSave();
    }
}

QCoro::Task<void> OfflineCache::patchShop(std::optional<int64_t> shop, std::function<void()> patch) {
    if (!shop || st().shop == shop) {
        patch();
        co_return;
    }
    const int64_t id = *shop;
    std::function<QCoro::Task<void>()> step = [id, patch = std::move(patch)] { return patchCacheFile(id, patch); };
    co_await Files_::inOrderAsync(cacheFileName(id), std::move(step));
}

std::optional<Json> OfflineCache::get(const QString& path) {
    const Json* d = validAnswer(path);
    if (!d) return std::nullopt;
    return Json(*d);
}

bool OfflineCache::has(const QString& path) { return validAnswer(path) != nullptr; }

std::optional<int64_t> OfflineCache::shopIdOf(const Json& shop) {
    const Json& v = field(shop, "id");
    int64_t id = 0;
    switch (v.type()) {
    case Json::value_t::number_integer:
        id = v.get<int64_t>();
        break;
    case Json::value_t::number_unsigned:
        if (v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
        id = int64_t(v.get<uint64_t>());
        break;
    case Json::value_t::number_float: {
        // A whole number that a real holds exactly (2^53 and below); 1e300 is none.
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < 1 || d > 9007199254740992.0) return std::nullopt;
        id = int64_t(d);
        break;
    }
    case Json::value_t::string: {
        // Decimal digits alone, within range: "12", not "1e3", "0x10" or "+5".
        const std::string& t = v.get_ref<const std::string&>();
        if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), id);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
        break;
    }
    default:
        return std::nullopt;  // true, null, a list or an object names no shop
    }
    if (id <= 0) return std::nullopt;
    return id;
}

void OfflineCache::put(const QString& path, const Json& data) {
    auto& s = st();
    if (!keepsShape(path, data)) return;
    if (path == QLatin1String("/me")) {
        // Only an integer id above 0 within range names a shop, as for the session.
        const auto id = shopIdOf(data);
        if (id && id != s.shop) async::detach(Offline::setShop(*id), QStringLiteral("shop switch"));
    }
    if (!s.shop) return;
    CacheMap& m = *s.map;
    Json entry = Json::object();
    entry["at"] = offline::now_();
    entry["d"] = data;
    if (!memoryOnly(path)) stripSecrets(entry["d"]);
    setEntry(m, path, std::move(entry));
    if (path == kProducts) buildIndex(m);
    if (m.order.size() > kMaxEntries) evict(m);
    scheduleSave();
}

bool OfflineCache::cacheable(const QString& path) {
    static const char* never[] = {"/auth/", "/public/", "/ai/", "/barcodes/new", "/products?",
                                  "/barcodes/lookup", "/customers/lookup", "/me/notifications/unread",
                                  // News are polled and shown once; a stored copy would show them again.
                                  "/me/news"};
    for (const char* p : never)
        if (path.startsWith(QLatin1String(p))) return false;
    return true;
}

std::optional<Json> OfflineCache::fallback(const QString& path) {
    const qsizetype qm = path.indexOf(QLatin1Char('?'));
    const QString part = qm < 0 ? path : path.left(qm);
    const QUrlQuery query = queryOf(qm < 0 ? QString() : path.mid(qm + 1));
    CacheMap& m = *st().map;

    if (part == kProducts) {
        const Json* list = validAnswer(kProducts);
        if (!list) return std::nullopt;  // not cached: an empty valid list still answers
        const ProductIndex& idx = indexOf(m);
        Json out = Json::array();
        auto itemAt = [list](const ProductInfo& p) -> const Json& { return (*list)[size_t(p.raw)]; };
        const QString barcode = param(query, QStringLiteral("barcode"));
        if (!barcode.isEmpty()) {
            const QString key = codeKey(barcode);
            if (!key.isEmpty()) {
                auto it = idx.byCode.constFind(QStringView(key));
                if (it != idx.byCode.constEnd()) out.push_back(itemAt(idx.items[size_t(*it)]));
            }
            return out;
        }
        const QString category = param(query, QStringLiteral("category"));
        const QString q = param(query, QStringLiteral("q"));
        const QString qLower = q.trimmed().toLower();
        const QString qKey = codeKey(q);
        for (const ProductInfo& p : idx.items) {
            if (!category.isEmpty() && idx.view(p.category) != category) continue;
            if (!q.isEmpty()) {
                const bool hit = qLower.isEmpty() || idx.view(p.nameLower).contains(qLower) ||
                                 (p.hasBarcode && (idx.view(p.barcodeLower).contains(qLower) ||
                                                   (!qKey.isEmpty() && idx.view(p.key) == qKey))) ||
                                 idx.view(p.imei).contains(q) || idx.view(p.plu) == q;
                if (!hit) continue;
            }
            out.push_back(itemAt(p));
            if (!q.isEmpty() && out.size() >= size_t(kSearchCap)) break;
        }
        return out;
    }

    if (part == QLatin1String("/barcodes/lookup")) {
        const QString code = param(query, QStringLiteral("code"));
        Json answer = Json::object();
        answer["code"] = code.toStdString();
        answer["valid"] = nullptr;
        answer["product"] = nullptr;
        answer["catalog"] = nullptr;
        const Json* list = validAnswer(kProducts);
        if (list && !code.isEmpty()) {
            const ProductIndex& idx = indexOf(m);
            int best = -1;
            const QString key = codeKey(code);
            if (auto it = idx.byCode.constFind(QStringView(key)); !key.isEmpty() && it != idx.byCode.constEnd()) best = *it;
            if (auto it = idx.byImei.constFind(QStringView(code)); it != idx.byImei.constEnd() && (best < 0 || *it < best))
                best = *it;
            if (best >= 0) answer["product"] = (*list)[size_t(idx.items[size_t(best)].raw)];
        }
        return answer;
    }

    if (part == QLatin1String("/customers/lookup")) {
        Json answer = Json::object();
        answer["customer"] = nullptr;
        const QString phone = param(query, QStringLiteral("phone"));
        if (offline::phoneDigits_(phone).isEmpty()) return answer;
        const Json* list = validAnswer(kCustomers);
        if (list && list->is_array()) {
            for (const Json& c : *list) {
                if (!c.is_object()) continue;
                const QString cp = str(c, "phone");
                if (offline::phoneDigits_(cp).isEmpty()) continue;
                if (offline::phonesMatch_(cp, phone)) {
                    answer["customer"] = c;
                    break;
                }
            }
        }
        return answer;
    }

    int64_t id = 0;
    if (isCardPath(part, &id)) {
        const Json* list = validAnswer(kCustomers);
        if (!list || !list->is_array()) return std::nullopt;
        for (const Json& c : *list)
            if (c.is_object() && json::asInt(field(c, "id")) == id) return customerCard(c);
        return std::nullopt;
    }
    return std::nullopt;
}

void OfflineCache::mutate(const QString& path, const std::function<Json(Json&)>& change) {
    CacheMap& m = *st().map;
    auto it = m.entries.find(path);
    if (it == m.entries.end() || !it->is_object()) return;
    if (path == kProducts) m.index.built = false;
    Json& d = (*it)["d"];
    try {
        Json next = change(d);
        d = std::move(next);
    } catch (...) {
        return;
    }
    scheduleSave();
}

QStringList OfflineCache::keysWhere(const std::function<bool(const QString&)>& test) {
    QStringList out;
    for (const QString& k : st().map->order)
        if (test(k)) out.append(k);
    return out;
}

void OfflineCache::eachProductList_(const std::function<void(Json& list)>& change) {
    const QStringList paths = keysWhere([](const QString& k) { return k == kProducts || k.startsWith(QLatin1String("/products?")); });
    for (const QString& p : paths) {
        mutate(p, [&change](Json& d) {
            Json list = json::asMapList(std::move(d));
            change(list);
            return list;
        });
    }
}

void OfflineCache::addStock(int64_t productId, const Json& delta) {
    eachProductList_([&](Json& list) {
        for (Json& p : list)
            if (json::asInt(field(p, "id")) == productId) p["stock"] = numAdd(field(p, "stock"), delta);
    });
}

void OfflineCache::addBalance(std::optional<int64_t> customerId, const Json& amount, std::optional<QString> phone) {
    std::optional<int64_t> lastMatched;
    const std::string nowIso = clock_::now().toString(Qt::ISODateWithMs).toStdString();
    mutate(kCustomers, [&](Json& d) {
        Json list = json::asMapList(std::move(d));
        for (Json& c : list) {
            bool match = false;
            if (customerId) match = json::asInt(field(c, "id")) == customerId;
            else if (phone) match = offline::phonesMatch_(str(c, "phone"), *phone);
            if (!match) continue;
            c["balance"] = numAdd(field(c, "balance"), amount);
            c["last_activity"] = nowIso;
            lastMatched = json::asInt(field(c, "id"));
        }
        return list;
    });
    const std::optional<int64_t> target = customerId ? customerId : lastMatched;
    if (!target) return;
    mutate(QStringLiteral("/customers/%1").arg(*target), [&](Json& d) {
        Json card = json::asMap(std::move(d));
        card["balance"] = numAdd(field(card, "balance"), amount);
        return card;
    });
}

std::pair<std::optional<Json>, std::optional<int64_t>> OfflineCache::payDebt(int64_t debtId, const Json& amount) {
    const QStringList cards = keysWhere([](const QString& k) { return isCardPath(k); });
    CacheMap& m = *st().map;
    for (const QString& path : cards) {
        auto entry = m.entries.constFind(path);
        if (entry == m.entries.constEnd()) continue;
        const Json& d = field(*entry, "d");
        bool holds = false;
        if (const Json& debts = field(d, "debts"); debts.is_array())
            for (const Json& debt : debts)
                if (json::asInt(field(debt, "id")) == debtId) holds = true;
        if (!holds) continue;
        std::optional<Json> changed;
        std::optional<int64_t> cardId;
        mutate(path, [&](Json& card) {
            cardId = json::asInt(field(card, "id"));
            for (Json& debt : card["debts"]) {
                if (json::asInt(field(debt, "id")) != debtId) continue;
                debt["paid_amount"] = numAdd(field(debt, "paid_amount"), amount);
                const double paid = json::asDouble(debt["paid_amount"]).value_or(0);
                const double total = json::asDouble(field(debt, "amount")).value_or(0);
                if (paid >= total) debt["status"] = "paid";
                changed = debt;
                break;
            }
            return card;
        });
        return {changed, cardId};
    }
    return {std::nullopt, std::nullopt};
}

void OfflineCache::addDebtToDetail(int64_t customerId, const Json& debt) {
    mutate(QStringLiteral("/customers/%1").arg(customerId), [&](Json& d) {
        Json card = json::asMap(std::move(d));
        Json debts = Json::array();
        debts.push_back(debt);
        if (const Json& old = field(card, "debts"); old.is_array())
            for (const Json& x : old) debts.push_back(x);
        card["debts"] = std::move(debts);
        return card;
    });
}

void OfflineCache::addCustomer(const Json& customer) {
    if (has(kCustomers)) {
        mutate(kCustomers, [&](Json& d) {
            Json list = Json::array();
            list.push_back(customer);
            for (Json& c : json::asMapList(std::move(d))) list.push_back(std::move(c));
            return list;
        });
    }
    if (const auto id = json::asInt(field(customer, "id")))
        put(QStringLiteral("/customers/%1").arg(*id), customerCard(json::asMap(customer)));
}

namespace {
// Whether a cached expense list (its path's period and category) would list
// this expense. The service decides the days of a period; the local answer
// follows the usual reading: today, the last seven days, this month, all.
bool expenseListShows(const QString& path, const Json& expense) {
    const qsizetype qm = path.indexOf(QLatin1Char('?'));
    const QUrlQuery query = queryOf(qm < 0 ? QString() : path.mid(qm + 1));
    const QString category = query.queryItemValue(QStringLiteral("category"), QUrl::FullyDecoded);
    if (!category.isEmpty() && category != json::asStr(field(expense, "category")).value_or(QString())) return false;
    const QString period = query.queryItemValue(QStringLiteral("period"), QUrl::FullyDecoded);
    if (period == QLatin1String("all")) return true;
    const QString day = json::asStr(field(expense, "spent_at")).value_or(QString()).left(10);
    const QString today = format::uzToday();
    if (day.isEmpty() || day > today) return false;
    if (period == QLatin1String("day")) return day == today;
    if (period == QLatin1String("week")) return day >= format::isoAddDays(today, -6);
    if (period == QLatin1String("month")) return day.left(7) == today.left(7);
    return false;
}
} // namespace

void OfflineCache::addExpense(const Json& expense) {
    const QStringList paths = keysWhere([](const QString& k) { return k.startsWith(QLatin1String("/expenses?")); });
    for (const QString& p : paths) {
        if (!expenseListShows(p, expense)) continue;
        mutate(p, [&](Json& d) {
            Json page = json::asMap(std::move(d));
            Json items = Json::array();
            items.push_back(expense);
            if (const Json& old = field(page, "items"); old.is_array())
                for (const Json& x : old) items.push_back(x);
            page["items"] = std::move(items);
            page["count"] = json::asInt(field(page, "count")).value_or(0) + 1;
            page["total"] = numAdd(field(page, "total"), field(expense, "amount"));
            return page;
        });
    }
}

void OfflineCache::upsertProduct(const Json& product) {
    const auto id = json::asInt(field(product, "id"));
    if (id) {
        eachProductList_([&](Json& list) {
            for (Json& p : list) {
                if (json::asInt(field(p, "id")) != id) continue;
                for (auto it = product.begin(); it != product.end(); ++it) p[it.key()] = it.value();
                break;
            }
        });
    }
    const Json* list = validAnswer(kProducts);
    if (!list) return;
    if (list->is_array())
        for (const Json& p : *list)
            if (p.is_object() && id && json::asInt(field(p, "id")) == id) return;
    mutate(kProducts, [&](Json& d) {
        Json l = json::asMapList(std::move(d));
        l.push_back(product);
        return l;
    });
}

int OfflineCache::size() { return int(st().map->order.size()); }

void OfflineCache::flushSave() {
    auto& s = st();
    if (s.pending.timer) s.pending.timer->stop();
    auto action = std::move(s.pending.action);
    s.pending.action = nullptr;
    if (action) action();
}

bool OfflineCache::savePending() { return bool(st().pending.action); }
void OfflineCache::setSaveDelayMs(int ms) { st().saveDelayMs = ms; }
QByteArray OfflineCache::encodeForFile() { return encodeMap(*st().map); }

void OfflineCache::reset() {
    auto& s = st();
    s.pending.timer.reset();
    s.pending.action = nullptr;
    s.shop.reset();
    s.map = std::make_shared<CacheMap>();
    s.saveDelayMs = kSaveDelayMs;
}
