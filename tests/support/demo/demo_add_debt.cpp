// The add-debt screen's service side: a typed sentence read as who, how much
// and until when, and the customer a debt by name and phone goes to — the one
// with that phone (who may be written otherwise than typed), the one of that
// name when no phone is given, or a new customer; a phone another customer of
// a different name holds is refused.
#include "support/demo/demo.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>

namespace support::demo {

namespace {

QString addDebtDemoQ(const Json& body, const char* key) { return QString::fromStdString(str(body, key)).trimmed(); }

QString addDebtDemoDigits(const QString& s) {
    QString out;
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

QString addDebtDemoFirstWord(const QString& name) {
    return name.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLower();
}

// The same person written otherwise: the first names start alike.
bool addDebtDemoSamePerson(const QString& typed, const QString& known) {
    const QString a = addDebtDemoFirstWord(typed), b = addDebtDemoFirstWord(known);
    return !a.isEmpty() && a.left(3) == b.left(3);
}

StubReply addDebtDemoRefusal(const char* code, const char* message, int status) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

// The shop's day (UTC+5) of the next given weekday (1 = Monday), never today.
std::string addDebtDemoNext(int weekday) {
    const QDate today = QDateTime::currentDateTimeUtc().addSecs(5 * 3600).date();
    int ahead = (weekday - today.dayOfWeek() + 7) % 7;
    if (ahead == 0) ahead = 7;
    return today.addDays(ahead).toString(Qt::ISODate).toStdString();
}

// Uzbek and Russian weekday beginnings; the longer Uzbek names come before "shanba", which ends them.
int addDebtDemoWeekday(const QString& word) {
    static const QList<QPair<QString, int>> names{
        {QStringLiteral("yakshanba"), 7}, {QStringLiteral("dushanba"), 1}, {QStringLiteral("seshanba"), 2},
        {QStringLiteral("chorshanba"), 3}, {QStringLiteral("payshanba"), 4}, {QStringLiteral("shanba"), 6},
        {QStringLiteral("juma"), 5}, {QStringLiteral("понедельник"), 1}, {QStringLiteral("вторник"), 2},
        {QStringLiteral("сред"), 3}, {QStringLiteral("четверг"), 4}, {QStringLiteral("пятниц"), 5},
        {QStringLiteral("суббот"), 6}, {QStringLiteral("воскресен"), 7}};
    for (const auto& [name, day] : names)
        if (word.startsWith(name)) return day;
    return 0;
}

// "Tolib akaga 120 ming, shanbagacha": the first word, the amount with its
// word of thousands or millions, a weekday's next date.
Json addDebtDemoParse(const QString& text) {
    static const QRegularExpression split(QStringLiteral("[\\s,.;:!?«»\"]+"));
    const QStringList words = text.toLower().split(split, Qt::SkipEmptyParts);
    Json out = Json::object();
    if (words.isEmpty()) return out;
    QString name = text.trimmed().section(split, 0, 0, QString::SectionSkipEmpty);
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    out["customer_name"] = name.toStdString();
    for (int i = 1; i < words.size(); ++i) {
        const QString& w = words[i];
        bool ok = false;
        const double n = QString(w).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok && !out.contains("amount")) {
            const QString next = i + 1 < words.size() ? words[i + 1] : QString();
            double factor = 1;
            if (next.startsWith(QLatin1String("ming")) || next.startsWith(QStringLiteral("тыс")) || next == QLatin1String("k"))
                factor = 1000;
            else if (next.startsWith(QLatin1String("mln")) || next.startsWith(QLatin1String("million")) ||
                     next.startsWith(QStringLiteral("млн")))
                factor = 1'000'000;
            out["amount"] = int64_t(std::llround(n * factor));
        } else if (const int day = addDebtDemoWeekday(w); day && !out.contains("due_date")) {
            out["due_date"] = addDebtDemoNext(day);
        }
    }
    return out;
}

} // namespace

std::optional<StubReply> addDebtDemoCustomer(DemoState& st, const Json& body, int64_t& customerId) {
    const QString name = addDebtDemoQ(body, "customer_name");
    const QString phone = addDebtDemoDigits(addDebtDemoQ(body, "customer_phone"));
    if (name.isEmpty()) return addDebtDemoRefusal("validation", "Mijoz ismi kerak", 422);
    if (phone.size() == 12) {
        for (const Json& c : st.customers) {
            if (addDebtDemoDigits(QString::fromStdString(str(c, "phone"))) != phone) continue;
            if (!addDebtDemoSamePerson(name, QString::fromStdString(str(c, "name"))))
                return addDebtDemoRefusal("phone_taken", "Bu telefon raqami boshqa mijozda bor", 409);
            customerId = c["id"].get<int64_t>();
            return std::nullopt;
        }
        const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
        Json c = {{"id", st.nextCustomerId++}, {"name", name.toStdString()}, {"phone", "+" + phone.toStdString()},
                  {"balance", 0},  {"language", "uz"}, {"created_at", now}, {"credit_limit", 0}, {"is_blocked", false},
                  {"reminder_mode", "soft"}, {"telegram_user_id", nullptr}};
        customerId = c["id"].get<int64_t>();
        st.customers.insert(st.customers.begin(), std::move(c));
        return std::nullopt;
    }
    // Without a phone only a customer the book knows by name can take the debt.
    for (const Json& c : st.customers) {
        const QString known = QString::fromStdString(str(c, "name"));
        if (known.compare(name, Qt::CaseInsensitive) == 0 || addDebtDemoFirstWord(known) == addDebtDemoFirstWord(name)) {
            customerId = c["id"].get<int64_t>();
            return std::nullopt;
        }
    }
    return addDebtDemoRefusal("customer_phone_required", "Mijoz telefoni kerak", 422);
}

void installAddDebt(StubService& svc, const StatePtr& st) {
    svc.on("POST", "/voice/parse", [st](const RecordedRequest& r) {
        {
            std::lock_guard lock(st->mu);
            if (!st->tokens.count(bearerOf(r.header("authorization").toStdString())))
                return addDebtDemoRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        }
        const Json body = r.json();
        const Json parsed = addDebtDemoParse(addDebtDemoQ(body, "text"));
        if (!parsed.contains("customer_name") || !parsed.contains("amount"))
            return addDebtDemoRefusal("parse_failed", "Gapdan ism va summani topib bo'lmadi", 422);
        return StubReply::json(parsed);
    });
}

} // namespace support::demo
