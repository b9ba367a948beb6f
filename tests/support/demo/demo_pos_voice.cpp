// The desk's voice cart on the service side: POST /voice/cart reads a typed
// or spoken sentence ("uch dona non, bitta sut, ikki kilo shakar") as one
// line per item, each with its quantity and the shop's product that its
// words name (Uzbek names, a few Russian words for them), a sure or a
// guessed match by how the words meet the name, and no product when none fits.
#include "support/demo/demo.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <map>

namespace support::demo {

namespace {

// Lower-cases the text and turns the curly and modifier apostrophes and the backtick into a plain
// one. Sentences and product names both pass through here, and the word tables below are written
// in the same form, so plain equality is enough to compare them.
QString voiceDemoFold(QString s) {
    s = s.toLower();
    for (const QChar c : {QChar(0x2019), QChar(0x2018), QChar(0x02BB), QChar(0x02BC), QChar('`')}) s.replace(c, QLatin1Char('\''));
    return s;
}

// Number words, Uzbek and Russian, with their "-ta" forms.
std::optional<double> voiceDemoNumber(const QString& w) {
    static const std::map<QString, double> words{
        {QStringLiteral("bir"), 1},     {QStringLiteral("bitta"), 1},   {QStringLiteral("ikki"), 2},
        {QStringLiteral("ikkita"), 2},  {QStringLiteral("uch"), 3},     {QStringLiteral("uchta"), 3},
        {QStringLiteral("to'rt"), 4},   {QStringLiteral("to'rtta"), 4}, {QStringLiteral("besh"), 5},
        {QStringLiteral("beshta"), 5},  {QStringLiteral("olti"), 6},    {QStringLiteral("oltita"), 6},
        {QStringLiteral("yetti"), 7},   {QStringLiteral("sakkiz"), 8},  {QStringLiteral("to'qqiz"), 9},
        {QStringLiteral("o'n"), 10},    {QStringLiteral("yarim"), 0.5}, {QStringLiteral("один"), 1},
        {QStringLiteral("одна"), 1},    {QStringLiteral("одно"), 1},    {QStringLiteral("два"), 2},
        {QStringLiteral("две"), 2},     {QStringLiteral("три"), 3},     {QStringLiteral("четыре"), 4},
        {QStringLiteral("пять"), 5},    {QStringLiteral("шесть"), 6},   {QStringLiteral("десять"), 10},
        {QStringLiteral("пол"), 0.5}};
    // Words come first, then digits. Zero counts as a quantity; a negative number does not and
    // stays an ordinary word of the item.
    if (const auto it = words.find(w); it != words.end()) return it->second;
    bool ok = false;
    const double n = QString(w).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok && n >= 0) return n;
    return std::nullopt;
}

// Matches whole folded words. The unit is dropped, not converted or checked against the product's
// own unit.
bool voiceDemoUnitWord(const QString& w) {
    static const QStringList units{QStringLiteral("dona"), QStringLiteral("ta"), QStringLiteral("kilo"), QStringLiteral("kg"),
                                   QStringLiteral("litr"), QStringLiteral("l"), QStringLiteral("paket"), QStringLiteral("шт"),
                                   QStringLiteral("штук"), QStringLiteral("штуки"), QStringLiteral("кило"), QStringLiteral("кг"),
                                   QStringLiteral("литр"), QStringLiteral("литра"), QStringLiteral("пачка"), QStringLiteral("пачки")};
    return units.contains(w);
}

// Russian words for the shop's goods: their Uzbek name's first word.
QString voiceDemoUzbekWord(const QString& w) {
    // The first stem that begins the word wins, so a longer stem must stand before a shorter one
    // it starts with. "молоко" becomes "sut". The right-hand side has to equal the first word of a
    // folded product name, since voiceDemoFind compares that word.
    static const QList<QPair<QString, QString>> stems{
        {QStringLiteral("хлеб"), QStringLiteral("non")},     {QStringLiteral("лепёш"), QStringLiteral("lepyoshka")},
        {QStringLiteral("молок"), QStringLiteral("sut")},    {QStringLiteral("сахар"), QStringLiteral("shakar")},
        {QStringLiteral("рис"), QStringLiteral("guruch")},   {QStringLiteral("яйц"), QStringLiteral("tuxum")},
        {QStringLiteral("чай"), QStringLiteral("choy")},     {QStringLiteral("чая"), QStringLiteral("choy")},
        {QStringLiteral("масл"), QStringLiteral("yog'")},    {QStringLiteral("кол"), QStringLiteral("coca-cola")},
        {QStringLiteral("сыр"), QStringLiteral("pishloq")},  {QStringLiteral("кефир"), QStringLiteral("qatiq")},
        {QStringLiteral("тушён"), QStringLiteral("tushonka")}};
    for (const auto& [ru, uz] : stems)
        if (w.startsWith(ru)) return uz;
    return w;
}

// The product points into the array that was searched and must be used before that array changes;
// null means nothing fitted.
struct VoiceDemoMatch {
    const Json* product = nullptr;
    double score = 0;
};

// The product the words name: its whole name, its first word, or a word it begins with.
VoiceDemoMatch voiceDemoFind(const Json& products, const QStringList& words) {
    VoiceDemoMatch best;
    // An item of just a number and a unit, such as "ikki kilo", leaves no words; words.first()
    // below needs at least one.
    if (words.isEmpty()) return best;
    const QString phrase = words.join(QLatin1Char(' '));
    for (const Json& p : products) {
        const QString name = voiceDemoFold(QString::fromStdString(str(p, "name")));
        if (name.isEmpty()) continue;
        const QString first = name.section(QLatin1Char(' '), 0, 0);
        double score = 0;
        // The tiers keep a whole name above a first word, and for names of ordinary length a first
        // word above a beginning. The length term prefers the shorter name: "patir" against "Patir
        // non", 9 characters, scores 0.891, while a 20-character name with that first word gets
        // 0.88. Beginnings need three letters, so "tush" finds "tushonka" with 0.7 but "tu" finds
        // nothing.
        if (name == phrase) score = 0.97;
        else if (first == words.first()) score = 0.9 - 0.001 * double(name.size());
        else if (words.first().size() >= 3 && first.startsWith(words.first())) score = 0.7;
        // The strict comparison keeps the earlier product on a tie and leaves the product null
        // when all scores are 0.
        if (score > best.score) best = {&p, score};
    }
    return best;
}

Json voiceDemoLines(const Json& products, const QString& text) {
    // The joining words need blanks on both sides, so a word that merely contains "va" or "и" is
    // not cut.
    static const QRegularExpression items(QStringLiteral("[,;.]+|\\s+va\\s+|\\s+и\\s+"));
    static const QRegularExpression space(QStringLiteral("[\\s\"«»!?]+"));
    Json lines = Json::array();
    for (const QString& part : voiceDemoFold(text).split(items, Qt::SkipEmptyParts)) {
        QStringList words = part.split(space, Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        // Taken before numbers and units are removed, so the reply repeats the whole item, in
        // folded form.
        const QString said = words.join(QLatin1Char(' '));
        double qty = 1;
        QStringList rest;
        // Only the first number is the quantity, wherever it stands; later ones stay among the
        // name's words. "uch dona non" gives 3, drops "dona" and searches for "non". Without a
        // number the quantity is 1.
        bool counted = false;
        for (const QString& w : words) {
            if (!counted)
                if (const std::optional<double> n = voiceDemoNumber(w)) {
                    qty = *n;
                    counted = true;
                    continue;
                }
            if (voiceDemoUnitWord(w)) continue;
            rest << voiceDemoUzbekWord(w);
        }
        const VoiceDemoMatch m = voiceDemoFind(products, rest);
        // An item without a match still gets its line, with a null product and score 0, so what
        // was said is not lost. A found product is copied into the line, which can then outlive
        // the lock.
        lines.push_back({{"product", m.product ? *m.product : Json()},
                         {"said", said.toStdString()},
                         {"qty", qty},
                         {"score", m.product ? m.score : 0.0}});
    }
    return lines;
}

} // namespace

void installPosVoice(StubService& svc, const StatePtr& st) {
    svc.on("POST", "/voice/cart", [st](const RecordedRequest& r) {
        // Held until the reply is built, because the matches point into st->products.
        std::lock_guard lock(st->mu);
        if (!st->tokens.count(bearerOf(r.header("authorization").toStdString())))
            return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
        const QString text = QString::fromStdString(str(r.json(), "text")).trimmed();
        // Blank text is an error, but text of separators alone passes and gives an empty list of
        // lines.
        if (text.isEmpty()) return StubReply::json({{"error", "validation"}, {"message", "Gap bo'sh"}}, 422);
        return StubReply::json({{"lines", voiceDemoLines(st->products, text)}});
    });
}

} // namespace support::demo
