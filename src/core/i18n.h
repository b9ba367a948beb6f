#pragma once
// Every text of the interface in three languages: Uzbek in Latin script
// ("uz", the default), Uzbek in Cyrillic script ("uz_cyrl", converted from the
// Latin text, no tables of its own) and Russian ("ru"). A text is a key of the
// translation tables (i18n::t) or an inline Uzbek/Russian pair (i18n::tx);
// both may hold "{name}" slots. Money amounts are formatted here too.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QString>

namespace i18n {
// Slot name and value, filled in this order.
using Params = QList<QPair<QString, QString>>;

// The translated text of key with its slots filled (a null value empties the slot).
QString t(const QString& key, const Params& params = {});
// The inline pair in the current language; Cyrillic conversions are memoised (a bounded memo).
QString tx(const QString& uz, const QString& ru, const Params& params = {});
// Uzbek Cyrillic form of an Uzbek Latin text; slots and brand words stay as they are.
QString toCyrillic(const QString& text);

// Counted texts. A Russian text may hold its three forms "one|few|many"
// ("товар|товара|товаров"); Uzbek has one form after every number. The form is
// chosen by n and the slot "{n}" is filled with n (after params).
enum class PluralForm { One, Few, Many };
// Russian: one for 1, 21, 101 (not 11, 111); few for 2-4, 22-24 (not 12-14); many for the rest and 0.
PluralForm ruPluralForm(qint64 n);
QString tn(const QString& key, qint64 n, const Params& params = {});
QString txn(const QString& uz, const QString& ruForms, qint64 n, const Params& params = {});

// Rounded half up, thousands grouped by blanks, no currency ("1 234 568").
QString group(double number);
// group() with a blank and the currency word.
QString fmt(double number);
// Shortened to thousands or millions ("1.5 mln", "15 ming").
QString fmtShort(double number);
// A blank between groups of three digits, counted from the right.
QString thousands(const QString& digits);
} // namespace i18n

class I18n {
public:
    // Builds the tables (built-in entries, then the asset tables over them)
    // and takes the stored language from the preference "lang". The Russian
    // table is read here only when that language is Russian.
    static QCoro::Task<void> load();
    // Reads the Russian table too, when load() left it; a Russian text asked
    // for before that reads it at once.
    static QCoro::Task<void> completeTables();
    // Both tables are read; forgetting them has the next text or load() read them again (tests).
    static bool tablesComplete();
    static void forgetTables();

    static QString lang();
    // Sets and stores "uz", "uz_cyrl" or "ru"; anything else is ignored.
    static void setLang(const QString& code);
    // The text of key in the current language; a missing key gives the key itself.
    // A counted text shows its "many" form here (Russian); i18n::tn picks the form by a count.
    static QString translate(const QString& key);
    // The text of key with all its forms ("one|few|many"), for i18n::tn.
    static QString translateForms(const QString& key);
    // True when the Uzbek or the Russian table holds key.
    static bool hasKey(const QString& key);

    // Language back to "uz" and the conversion memos emptied (tests).
    static void reset();
    // Texts held by the memo of inline conversions (tests).
    static int inlineMemoSize();
};
