#include "core/i18n.h"

#include "core/json.h"
#include "core/storage.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QDebug>
#include <QFile>
#include <QResource>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

namespace {

using Table = QHash<QString, QString>;

struct Tables {
    Table uz;
    Table ru;
    bool withRu = true;  // false: the Russian table is not read yet
};

// Latin text -> Cyrillic for inline texts. Those can be any text made at run
// time, so the memo is bounded: two generations, the older one dropped when
// the newer is full; a text read from the older moves to the newer, so the
// texts of the screens in use stay.
class InlineMemo {
public:
    static constexpr qsizetype kEntries = 1024;        // per generation
    static constexpr qsizetype kChars = 256 * 1024;    // per generation

    template <class Convert>
    QString get(const QString& latin, Convert&& convert) {
        // A literal (QStringLiteral: no owned data) never moves nor changes: found
        // by its address, not hashed. No caller hands raw borrowed data here.
        const bool literal = !latin.isNull() && !latin.data_ptr().isMutable();
        const StaticKey at{latin.constData(), latin.size()};
        if (literal) {
            if (auto it = literals_.constFind(at); it != literals_.constEnd()) return *it;
        }
        QString cyr = lookUp(latin, convert);
        if (literal) {
            if (literals_.size() >= kEntries) literals_.clear();
            literals_.insert(at, cyr);
        }
        return cyr;
    }
    qsizetype size() const { return now_.size() + old_.size(); }
    void clear() {
        now_.clear();
        old_.clear();
        literals_.clear();
        chars_ = 0;
    }

private:
    using StaticKey = std::pair<const QChar*, qsizetype>;
    template <class Convert>
    QString lookUp(const QString& latin, Convert&& convert) {
        if (auto it = now_.constFind(latin); it != now_.constEnd()) return *it;
        QString cyr;
        if (auto it = old_.find(latin); it != old_.end()) cyr = std::move(*it), old_.erase(it);
        else cyr = convert(latin);
        if (latin.size() > kChars / 4) return cyr;  // one huge text would push out all others
        if (now_.size() >= kEntries || chars_ >= kChars) {
            old_ = std::move(now_);
            now_ = {};
            chars_ = 0;
        }
        chars_ += latin.size() + cyr.size();
        now_.insert(latin, cyr);
        return cyr;
    }
    QHash<QString, QString> now_, old_;
    QHash<StaticKey, QString> literals_;
    qsizetype chars_ = 0;
};

enum class Lang { Uz, UzCyrl, Ru };

struct State {
    QString lang = QStringLiteral("uz");
    Lang code = Lang::Uz;  // lang, compared on every text
    std::shared_ptr<const Tables> tables;  // built on first need or by load()
    QHash<QString, QString> memo;          // Latin text -> Cyrillic, for translated keys
    InlineMemo inlineMemo;
};

State& st() {
    static State s;
    return s;
}

void setLangState(const QString& code) {
    st().lang = code;
    st().code = code == QLatin1String("ru") ? Lang::Ru : code == QLatin1String("uz_cyrl") ? Lang::UzCyrl : Lang::Uz;
}

struct Builtin {
    const char* key;
    const char* uz;
    const char* ru;
};

// The asset tables override these.
constexpr Builtin kBuiltins[] = {
    {"today", "Bugun", "Сегодня"},
    {"dateInvalid", "Bunday sana yo'q", "Такой даты нет"},
    {"retry", "Qayta urinish", "Повторить"},
    {"ok", "OK", "OK"},
    {"yes", "Ha", "Да"},
    {"no", "Yo'q", "Нет"},
    {"done", "Tayyor", "Готово"},
    {"menu", "Menyu", "Меню"},
    {"emptyList", "Hozircha bo'sh", "Пока пусто"},
    {"more", "Ko'proq", "Ещё"},
    {"fileSaved", "Fayl saqlandi", "Файл сохранён"},
    {"openFile", "Ochish", "Открыть"},
};

// The bundle keeps a table uncompressed: its bytes are read where they are
// mapped, without a copy. Anything else goes through a file read.
QByteArray assetBytes(const QString& resource, bool& ok) {
    const QResource r(resource);
    ok = true;
    if (r.isValid() && r.compressionAlgorithm() == QResource::NoCompression && r.data())
        return QByteArray::fromRawData(reinterpret_cast<const char*>(r.data()), qsizetype(r.size()));
    QFile f(resource);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

void addAsset(Table& table, const QString& resource) {
    bool ok = false;
    const QByteArray bytes = assetBytes(resource, ok);
    if (!ok) {
        // The tables are part of the bundle; without one the built-in entries
        // and the keys themselves still give a usable interface.
        qWarning().noquote() << "i18n: cannot read" << resource;
        return;
    }
    // A table of texts, as the bundle has them, goes through the toolkit's
    // parser: the ordered document looks each key up among all the earlier
    // ones, which cost most of the start's wait for the tables.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject texts = doc.object();
    if (error.error == QJsonParseError::NoError && doc.isObject() &&
        std::all_of(texts.begin(), texts.end(), [](const QJsonValueConstRef& v) { return v.isString(); })) {
        table.reserve(table.size() + texts.size());
        for (auto it = texts.begin(); it != texts.end(); ++it) table.insert(it.key(), it.value().toString());
        return;
    }
    const auto parsed = json::parse(bytes);
    if (!parsed) {
        qWarning().noquote() << "i18n: damaged table" << resource;
        return;
    }
    const Json map = json::asMap(*parsed);
    for (auto it = map.begin(); it != map.end(); ++it)
        table.insert(QString::fromStdString(it.key()), json::asStr(it.value()).value_or(QString()));
}

// The tables; with `uzFrom`, its Uzbek table is taken as it is instead of read again.
std::shared_ptr<const Tables> buildTables(bool withRu, std::shared_ptr<const Tables> uzFrom = nullptr) {
    auto t = std::make_shared<Tables>();
    t->withRu = withRu;
    if (uzFrom) t->uz = uzFrom->uz;
    for (const auto& b : kBuiltins) {
        if (!uzFrom) t->uz.insert(QString::fromUtf8(b.key), QString::fromUtf8(b.uz));
        if (withRu) t->ru.insert(QString::fromUtf8(b.key), QString::fromUtf8(b.ru));
    }
    if (!uzFrom) addAsset(t->uz, QStringLiteral(":/i18n/uz.json"));
    if (withRu) addAsset(t->ru, QStringLiteral(":/i18n/ru.json"));
    return t;
}

// The tables, both of them when the Russian one is asked for and not read yet.
const Tables& tables(bool needRu) {
    auto& s = st();
    if (!s.tables || (needRu && !s.tables->withRu)) s.tables = buildTables(true, s.tables);
    return *s.tables;
}

// A table set read on a worker, unless one at least as whole was built meanwhile.
void takeTables(std::shared_ptr<const Tables> built) {
    auto& s = st();
    if (!s.tables || (built->withRu && !s.tables->withRu)) s.tables = std::move(built);
}

bool validLang(const QString& code) {
    return code == QLatin1String("uz") || code == QLatin1String("uz_cyrl") || code == QLatin1String("ru");
}

// Slots are filled in the caller's order, each over the whole text (a value
// may hold a later slot). When every brace of the text opens a slot and no
// value holds a brace (nearly always), no slot can come out of another's
// value: the text is then filled in one pass, without a copy per slot.
QString fillInTurn(QString text, const i18n::Params& params) {
    for (const auto& [name, value] : params) text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

QString fill(QString text, const i18n::Params& params) {
    if (params.isEmpty()) return text;
    qsizetype open = text.indexOf(QLatin1Char('{'));
    if (open < 0) return text;
    for (const auto& [name, value] : params)
        if (value.contains(QLatin1Char('{')) || value.contains(QLatin1Char('}'))) return fillInTurn(std::move(text), params);
    const QStringView all(text);
    QString out;
    out.reserve(text.size() + 16);
    qsizetype from = 0;
    while (open >= 0) {
        const QString* put = nullptr;
        qsizetype close = 0;
        for (const auto& [name, value] : params) {
            close = open + 1 + name.size();
            if (close < all.size() && all[close] == QLatin1Char('}') && all.sliced(open + 1, name.size()) == name) {
                put = &value;
                break;
            }
        }
        if (!put) return fillInTurn(std::move(text), params);
        out += all.sliced(from, open - from);
        out += *put;
        from = close + 1;
        open = text.indexOf(QLatin1Char('{'), from);
    }
    out += all.sliced(from);
    return out;
}

// ---- Latin to Cyrillic -------------------------------------------------------

constexpr QChar kWordMark(0x0000);
constexpr QChar kYeMark(0x0001);
constexpr QChar kYeCapMark(0x0002);
constexpr QChar kSlotMark(0x0003);

// Brand and technical words that keep their Latin spelling (exact case, also inside a word).
const QStringList& protectedWords() {
    static const QStringList words = {
        QStringLiteral("AI"),       QStringLiteral("SMS"),     QStringLiteral("PIN"),
        QStringLiteral("POS"),      QStringLiteral("Zelmora"), QStringLiteral("Payme"),
        QStringLiteral("Click"),    QStringLiteral("Uzum"),    QStringLiteral("Rahmat"),
        QStringLiteral("Telegram"), QStringLiteral("DEV"),     QStringLiteral("Excel"),
        QStringLiteral("CSV"),      QStringLiteral("PDF"),     QStringLiteral("QR"),
        QStringLiteral("IMEI"),     QStringLiteral("PLU"),     QStringLiteral("Coca-Cola"),
        QStringLiteral("iPhone"),   QStringLiteral("Samsung"), QStringLiteral("KPI"),
        // names of formats and standards
        QStringLiteral("EAN"),      QStringLiteral("PNG"),     QStringLiteral("JPG"),
        QStringLiteral("JPEG"),
    };
    return words;
}

// Words that came into Uzbek through Russian keep their Russian spelling in
// Cyrillic, which the Latin spelling cannot give letter by letter (щ, ц, кц).
// Stems: a suffix after one converts as usual. Longer stems first.
constexpr std::pair<std::u16string_view, std::u16string_view> kBorrowed[] = {
    {u"postavshik", u"поставщик"},
    {u"paratsetamol", u"парацетамол"},
    {u"litsenziya", u"лицензия"},
    {u"sement", u"цемент"},
    {u"ksiya", u"кция"},  // tranzaksiya, aksiya, funksiya, seksiya, kolleksiya
};

// The stem as written at the start of a sentence or in capitals.
QString capitalised(QStringView w) { return w.left(1).toString().toUpper() + w.mid(1).toString(); }

bool isApostrophe(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0027 || u == 0x2019 || u == 0x02BB || u == 0x2018 || u == 0x0060;
}

bool isCyrLetter(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x0410 && u <= 0x044F) return true;  // А..я
    switch (u) {
    case 0x0451: case 0x0401:  // ё Ё
    case 0x049B: case 0x049A:  // қ Қ
    case 0x0493: case 0x0492:  // ғ Ғ
    case 0x04B3: case 0x04B2:  // ҳ Ҳ
    case 0x045E: case 0x040E:  // ў Ў
        return true;
    default:
        return false;
    }
}

// Replaces, left to right, every occurrence of pat by rep (never longer than
// pat), in place. An apostrophe in pat stands for any of the five apostrophes.
void replaceShrinking(QString& s, std::u16string_view pat, std::u16string_view rep) {
    const qsizetype n = qsizetype(pat.size());
    const qsizetype len = s.size();
    if (len < n) return;
    auto matches = [&](const QChar* d, qsizetype i) {
        if (i + n > len) return false;
        for (qsizetype k = 1; k < n; ++k) {
            const char16_t want = pat[size_t(k)];
            if (want == u'\'' ? !isApostrophe(d[i + k]) : d[i + k].unicode() != want) return false;
        }
        return true;
    };
    // Find the first match without touching the text, so that a miss costs one search.
    const QChar first(pat[0]);
    qsizetype at = s.indexOf(first);
    while (at >= 0 && !matches(s.constData(), at)) at = s.indexOf(first, at + 1);
    if (at < 0) return;
    QChar* d = s.data();
    qsizetype w = at;
    qsizetype r = at;
    while (r < len) {
        if (d[r] == first && matches(d, r)) {
            for (const char16_t c : rep) d[w++] = QChar(c);
            r += n;
        } else {
            d[w++] = d[r++];
        }
    }
    s.truncate(w);
}

// In the order the conversion applies them; each one runs over the whole text.
constexpr std::pair<std::u16string_view, std::u16string_view> kReplacements[] = {
    {u"o'", u"ў"},       {u"O'", u"Ў"},       {u"g'", u"ғ"},       {u"G'", u"Ғ"},
    {u"sh", u"ш"},       {u"Sh", u"Ш"},       {u"SH", u"Ш"},       {u"ch", u"ч"},
    {u"Ch", u"Ч"},       {u"CH", u"Ч"},       {u"tsiya", u"ция"},  {u"Tsiya", u"Ция"},
    {u"TSIYA", u"ЦИЯ"},  {u"tsion", u"цион"}, {u"Tsion", u"Цион"}, {u"TSION", u"ЦИОН"},
    {u"yo", u"ё"},       {u"Yo", u"Ё"},       {u"YO", u"Ё"},       {u"yu", u"ю"},
    {u"Yu", u"Ю"},       {u"YU", u"Ю"},       {u"ya", u"я"},       {u"Ya", u"Я"},
    {u"YA", u"Я"},       {u"ye", u"\u0001"},  {u"Ye", u"\u0002"},  {u"YE", u"\u0002"},
};

constexpr std::pair<std::u16string_view, std::u16string_view> kMonths[] = {
    {u"Сентабр", u"Сентябр"}, {u"сентабр", u"сентябр"}, {u"Октабр", u"Октябр"}, {u"октабр", u"октябр"},
};

bool slotStart(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_'); }
bool slotChar(QChar c) { return slotStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

// Cyrillic of the ASCII letters a..z; 0 keeps the letter (c, w).
constexpr char16_t kLower[26] = {
    u'а', u'б', 0, u'д', u'е', u'ф', u'г', u'ҳ', u'и', u'ж', u'к', u'л', u'м',
    u'н', u'о', u'п', u'қ', u'р', u'с', u'т', u'у', u'в', 0, u'х', u'й', u'з',
};
constexpr char16_t kUpper[26] = {
    u'А', u'Б', 0, u'Д', u'Е', u'Ф', u'Г', u'Ҳ', u'И', u'Ж', u'К', u'Л', u'М',
    u'Н', u'О', u'П', u'Қ', u'Р', u'С', u'Т', u'У', u'В', 0, u'Х', u'Й', u'З',
};

bool startsWordForE(QChar c) {
    return c.isSpace() || c == QLatin1Char('(') || c == QChar(0x00AB) || c == QLatin1Char('"') ||
           c == QLatin1Char('\'');
}

// Replaces every marker run "<mark><digits><mark>" by the remembered text of that number.
void restoreMarks(QString& s, QChar mark, const QStringList& saved) {
    if (!s.contains(mark)) return;
    QString out;
    out.reserve(s.size() + 16);
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == mark) {
            qsizetype j = i + 1;
            while (j < s.size() && s[j].isDigit()) ++j;
            if (j < s.size() && s[j] == mark && j > i + 1) {
                const int n = s.mid(i + 1, j - i - 1).toInt();
                if (n >= 0 && n < saved.size()) out += saved[n];
                i = j + 1;
                continue;
            }
        }
        out += s[i];
        ++i;
    }
    s = out;
}

bool upperAscii(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

// Replaces the protected word by its marker wherever it stands, also inside a
// longer word ("SMSlar"); but an acronym inside a run of capitals is a part of
// an upper-case word ("POSTAVSHIK", "MAIL") and converts with it.
bool replaceProtected(QString& s, const QString& word, const QString& mark) {
    const bool acronym = std::all_of(word.begin(), word.end(), upperAscii);
    bool any = false;
    qsizetype from = 0;
    for (qsizetype at = s.indexOf(word); at >= 0; at = s.indexOf(word, from)) {
        const qsizetype end = at + word.size();
        if (acronym && ((at > 0 && upperAscii(s[at - 1])) || (end < s.size() && upperAscii(s[end])))) {
            from = at + 1;
            continue;
        }
        s.replace(at, word.size(), mark);
        from = at + mark.size();
        any = true;
    }
    return any;
}

QString convert(const QString& text) {
    QString s = text;

    // 1. Protected words become numbered markers. Markers hold no letters, so
    // a word absent from the original text cannot appear later: one scan of
    // the original finds the candidates, and only those are replaced in order.
    const QStringList& words = protectedWords();
    QStringList savedWords;
    quint32 present = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!((c >= 'A' && c <= 'Z') || c == 'i')) continue;
        const QStringView rest = QStringView(text).mid(i);
        for (int n = 0; n < words.size(); ++n)
            if (words[n][0].unicode() == c && rest.startsWith(words[n])) present |= 1u << n;
    }
    if (present) {
        for (int n = 0; n < words.size(); ++n) savedWords << QString();
        for (int n = 0; n < words.size(); ++n) {
            if (!(present & (1u << n)) || !s.contains(words[n])) continue;
            if (replaceProtected(s, words[n], kWordMark + QString::number(n) + kWordMark)) savedWords[n] = words[n];
        }
    }

    // Borrowed words: numbered markers after the protected words, put back in their Cyrillic spelling.
    for (const auto& [latin, cyr] : kBorrowed) {
        const QString lower = QString::fromRawData(reinterpret_cast<const QChar*>(latin.data()), qsizetype(latin.size()));
        const QString cyrLower = QString::fromRawData(reinterpret_cast<const QChar*>(cyr.data()), qsizetype(cyr.size()));
        const std::pair<QString, QString> casings[] = {
            {lower, cyrLower}, {capitalised(lower), capitalised(cyrLower)}, {lower.toUpper(), cyrLower.toUpper()}};
        for (const auto& [from, to] : casings) {
            if (!s.contains(from)) continue;
            while (savedWords.size() < words.size()) savedWords << QString();
            s.replace(from, kWordMark + QString::number(savedWords.size()) + kWordMark);
            savedWords << to;
        }
    }

    // 2. Slots become numbered markers.
    QStringList slotTexts;
    if (s.contains(QLatin1Char('{'))) {
        QString out;
        out.reserve(s.size());
        qsizetype i = 0;
        while (i < s.size()) {
            if (s[i] == QLatin1Char('{') && i + 1 < s.size() && slotStart(s[i + 1])) {
                qsizetype j = i + 2;
                while (j < s.size() && slotChar(s[j])) ++j;
                if (j < s.size() && s[j] == QLatin1Char('}')) {
                    out += kSlotMark + QString::number(slotTexts.size()) + kSlotMark;
                    slotTexts << s.mid(i, j + 1 - i);
                    i = j + 1;
                    continue;
                }
            }
            out += s[i++];
        }
        s = out;
    }

    // 3. Digraphs, one after the other over the whole text.
    for (const auto& [latin, cyr] : kReplacements) replaceShrinking(s, latin, cyr);

    // 4. Single letters.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u >= 'a' && u <= 'z') {
            if (const char16_t c = kLower[u - 'a']) s[i] = QChar(c);
        } else if (u >= 'A' && u <= 'Z') {
            if (const char16_t c = kUpper[u - 'A']) s[i] = QChar(c);
        }
    }

    // 5. An e that starts a word is э (the e of "ye" is still a marker here).
    for (const QChar from : {QChar(u'е'), QChar(u'Е')}) {
        const QChar to = from == QChar(u'е') ? QChar(u'э') : QChar(u'Э');
        for (qsizetype i = 0; i < s.size(); ++i)
            if (s[i] == from && (i == 0 || startsWordForE(s[i - 1]))) s[i] = to;
    }

    // 6. The markers of "ye" and "Ye".
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == kYeMark) s[i] = QChar(u'е');
        else if (s[i] == kYeCapMark) s[i] = QChar(u'Е');
    }

    // 7. An apostrophe between two Cyrillic letters is the hard sign; matches do not overlap.
    for (qsizetype i = 0; i + 2 < s.size();) {
        if (isCyrLetter(s[i]) && isApostrophe(s[i + 1]) && isCyrLetter(s[i + 2])) {
            s[i + 1] = QChar(u'ъ');
            i += 3;
        } else {
            ++i;
        }
    }

    // 8, 9. Slots and protected words back.
    restoreMarks(s, kSlotMark, slotTexts);
    restoreMarks(s, kWordMark, savedWords);

    // 10. Month names take their Cyrillic spelling.
    for (const auto& [from, to] : kMonths) replaceShrinking(s, from, to);
    return s;
}

// Text of a value known to be a whole number (no exponent, no decimals).
QString wholeText(double v) { return QString::number(v, 'f', 0); }

// One decimal as a JavaScript toFixed(1) would give it: an exact tie goes up.
QString oneDecimal(double m) {
    QString out = QString::number(m, 'f', 1);
    const double t = std::round(m * 20.0);
    if (std::fma(m, 20.0, -t) == 0.0 && std::fmod(t, 2.0) == 1.0)  // exactly x.x5
        out = QString::number((t + 1.0) / 20.0, 'f', 1);
    return out;
}

} // namespace

QCoro::Task<void> I18n::load() {
    const std::optional<QString> stored = Store::get(QStringLiteral("lang"));
    // Only a Russian start reads the Russian table now; the others have it from completeTables().
    const bool withRu = stored == QStringLiteral("ru");
    QFuture<std::shared_ptr<const Tables>> work = QtConcurrent::run(&buildTables, withRu, nullptr);
    takeTables(co_await work);
    if (stored && validLang(*stored)) setLangState(*stored);
}

QCoro::Task<void> I18n::completeTables() {
    if (st().tables && st().tables->withRu) co_return;
    QFuture<std::shared_ptr<const Tables>> work = QtConcurrent::run(&buildTables, true, st().tables);
    takeTables(co_await work);
}

bool I18n::tablesComplete() { return st().tables && st().tables->withRu; }

void I18n::forgetTables() { st().tables.reset(); }

QString I18n::lang() { return st().lang; }

void I18n::setLang(const QString& code) {
    if (!validLang(code)) return;
    setLangState(code);
    Store::set(QStringLiteral("lang"), code);
}

namespace {

// The text of one form out of "one|few|many"; a text without forms is its own every form.
QString pickForm(const QString& text, i18n::PluralForm form) {
    if (!text.contains(QLatin1Char('|'))) return text;
    const QStringList forms = text.split(QLatin1Char('|'));
    return forms[std::min<qsizetype>(qsizetype(form), forms.size() - 1)];
}

// The form the current language uses for n: Uzbek has one form, the first.
i18n::PluralForm formFor(qint64 n) {
    return I18n::lang() == QLatin1String("ru") ? i18n::ruPluralForm(n) : i18n::PluralForm::One;
}

} // namespace

QString I18n::translate(const QString& key) {
    // A counted text read without a count shows its "many" form, the one that fits a bare label.
    return pickForm(translateForms(key), I18n::lang() == QLatin1String("ru") ? i18n::PluralForm::Many : i18n::PluralForm::One);
}

QString I18n::translateForms(const QString& key) {
    auto& s = st();
    const Tables& t = tables(s.code == Lang::Ru);
    if (s.lang == QLatin1String("ru")) {
        if (auto it = t.ru.constFind(key); it != t.ru.constEnd()) return *it;
        if (auto it = t.uz.constFind(key); it != t.uz.constEnd()) return *it;
        return key;
    }
    const auto it = t.uz.constFind(key);
    const QString& latin = it != t.uz.constEnd() ? *it : key;
    if (s.lang != QLatin1String("uz_cyrl")) return latin;
    if (auto m = s.memo.constFind(latin); m != s.memo.constEnd()) return *m;
    return *s.memo.insert(latin, convert(latin));
}

bool I18n::hasKey(const QString& key) {
    const Tables& t = tables(true);
    return t.uz.contains(key) || t.ru.contains(key);
}

void I18n::reset() {
    setLangState(QStringLiteral("uz"));
    st().memo.clear();
    st().inlineMemo.clear();
}

int I18n::inlineMemoSize() { return int(st().inlineMemo.size()); }

namespace i18n {

QString t(const QString& key, const Params& params) { return fill(I18n::translate(key), params); }

QString tx(const QString& uz, const QString& ru, const Params& params) {
    const Lang lang = st().code;
    if (lang == Lang::Ru) return fill(ru, params);
    if (lang == Lang::UzCyrl) return fill(st().inlineMemo.get(uz, convert), params);
    return fill(uz, params);
}

QString toCyrillic(const QString& text) { return convert(text); }

PluralForm ruPluralForm(qint64 n) {
    const qint64 a = n < 0 ? -(n % 100) : n % 100;  // the last two digits are all that count
    if (a % 10 == 1 && a != 11) return PluralForm::One;
    if (a % 10 >= 2 && a % 10 <= 4 && (a < 12 || a > 14)) return PluralForm::Few;
    return PluralForm::Many;
}

namespace {
Params withCount(const Params& params, qint64 n) {
    Params p = params;
    p.append({QStringLiteral("n"), QString::number(n)});
    return p;
}
} // namespace

QString tn(const QString& key, qint64 n, const Params& params) {
    return fill(pickForm(I18n::translateForms(key), formFor(n)), withCount(params, n));
}

QString txn(const QString& uz, const QString& ruForms, qint64 n, const Params& params) {
    if (I18n::lang() == QLatin1String("ru")) return fill(pickForm(ruForms, formFor(n)), withCount(params, n));
    return tx(uz, uz, withCount(params, n));
}

QString thousands(const QString& digits) {
    QString out;
    const int n = int(digits.size());
    out.reserve(n + n / 3);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(' ');
        out += digits[i];
    }
    return out;
}

QString group(double number) {
    const int64_t r = json::jsRound(number);
    // Through unsigned so that the most negative value keeps its digits.
    const uint64_t a = r < 0 ? uint64_t(0) - uint64_t(r) : uint64_t(r);
    return (r < 0 ? QStringLiteral("-") : QString()) + thousands(QString::number(a));
}

QString fmt(double number) { return group(number) + QLatin1Char(' ') + I18n::translate(QStringLiteral("currency")); }

QString fmtShort(double x) {
    if (!std::isfinite(x)) x = 0;
    const double a = std::fabs(x);
    QString number;
    QString word;
    if (a >= 1'000'000) {
        const double m = a / 1'000'000;
        if (m >= 10) {
            number = wholeText(std::floor(m + 0.5));
        } else {
            number = oneDecimal(m);
            const qsizetype dot = number.indexOf(QLatin1String(".0"));
            if (dot >= 0) number.remove(dot, 2);
        }
        word = QLatin1Char(' ') + I18n::translate(QStringLiteral("mln"));
    } else if (a >= 10'000) {
        number = wholeText(std::floor(a / 1000 + 0.5));
        word = QLatin1Char(' ') + I18n::translate(QStringLiteral("thousand"));
    } else {
        number = group(a);
    }
    // A small negative amount that rounds to zero shows as "0", not "-0".
    const bool negative = x < 0 && number != QLatin1String("0");
    return (negative ? QStringLiteral("-") : QString()) + number + word;
}

} // namespace i18n
