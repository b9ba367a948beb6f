/*
 * Reshapes what is typed into a line edit so that it keeps the form of an amount, card, date,
 * phone or quantity. bind() installs a validator that compares each candidate text with the last
 * one seen and passes both through a list of formatters, whose result replaces the candidate. The
 * formatters keep nothing about the edit themselves; one that refuses a change gives the old value
 * back.
 */
#include "ui/inputs/formatters.h"

#include "core/format.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

namespace inputs {

TextValue apply_(const TextValue& oldValue, const TextValue& newValue,
                 const std::function<QString(const QString&)>& fmt) {
    QString text = newValue.text;
    const QString oldDigits = format::digits(oldValue.text);
    // With "12 345" shown, deleting the space gives "12345": shorter, yet the same digits, so
    // "1234" goes to fmt. Otherwise fmt could put the separator straight back and backspace would
    // seem stuck.
    if (newValue.text.size() < oldValue.text.size() && format::digits(newValue.text) == oldDigits &&
        !oldDigits.isEmpty()) {
        text = oldDigits.left(oldDigits.size() - 1);
    }
    return TextValue::atEnd(fmt(text));
}

namespace {
// Runs as the line edit's validator, so that the shown value is fixed before
// any change signal goes out; it remembers the last value to see old -> new.
class Binding : public QValidator {
public:
    Binding(QLineEdit* edit, QList<FormatterPtr> fs) : QValidator(edit), fs_(std::move(fs)) {
        last_ = edit->text();
        // validate() is const and does not store the value; last_ follows the signal and so still
        // holds the previous text while an edit is checked.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { last_ = t; });
    }
    State validate(QString& input, int& pos) const override {
        if (input == last_) return Acceptable;
        TextValue v{input, pos};
        const TextValue old = TextValue::atEnd(last_);
        // Each formatter takes the result of the one before it as the new value, but all of them
        // see the same old value, with its caret at the end.
        for (const auto& f : fs_) v = f->format(old, v);
        input = v.text;
        pos = (v.cursor < 0 || v.cursor > v.text.size()) ? int(v.text.size()) : v.cursor;
        return Acceptable;
    }

private:
    QList<FormatterPtr> fs_;
    QString last_;
};
} // namespace

void bind(QLineEdit* edit, QList<FormatterPtr> formatters) {
    if (!edit) return;
    edit->setValidator(new Binding(edit, std::move(formatters)));
}

} // namespace inputs

TextValue AmountFormatter::format(const TextValue& o, const TextValue& n) const {
    return inputs::apply_(o, n, [](const QString& s) { return format::formatAmount(s); });
}

TextValue CardFormatter::format(const TextValue& o, const TextValue& n) const {
    return inputs::apply_(o, n, [](const QString& s) { return format::formatCard(s); });
}

TextValue DateMaskFormatter::format(const TextValue& o, const TextValue& n) const {
    return inputs::apply_(o, n, [](const QString& s) { return format::maskDateText(s); });
}

QString PhoneFormatter::national_(const QString& text) {
    QString s = text;
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace()) ++i;
    s = s.mid(i);
    if (s.startsWith(QLatin1String("+998"))) s = s.mid(4);
    return format::phoneDigits(s);
}

TextValue PhoneFormatter::format(const TextValue& o, const TextValue& n) const {
    const QString oldNat = national_(o.text);
    QString nat = national_(n.text);
    // The same rule as in apply_, but on the national digits, so that removing a space or part of
    // the grouping takes the last digit with it.
    if (n.text.size() < o.text.size() && nat == oldNat && !nat.isEmpty()) nat.chop(1);
    // Without national digits the field becomes empty instead of going through formatPhone.
    return TextValue::atEnd(nat.isEmpty() ? QString() : format::formatPhone(nat));
}

TextValue NoPrefixFormatter::format(const TextValue&, const TextValue& n) const {
    if (!n.text.startsWith(QLatin1String("+998"))) return n;
    qsizetype i = 4;
    while (i < n.text.size() && n.text[i].isSpace()) ++i;
    return TextValue::atEnd(n.text.mid(i));
}

TextValue QtyFormatter::format(const TextValue& o, const TextValue& n) const {
    if (n.text.isEmpty()) return n;
    // The whole part may be empty, so ".5" passes, and so does "12." while the decimals are still
    // to come.
    static const QRegularExpression frac(QStringLiteral("^\\d{0,9}([.,]\\d{0,3})?$"));
    static const QRegularExpression whole(QStringLiteral("^\\d{0,9}$"));
    // \d would also take other scripts' digits; the quantity parser reads ASCII only.
    for (QChar c : n.text)
        if (c.isDigit() && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return o;
    return (fractional_ ? frac : whole).match(n.text).hasMatch() ? n : o;
}

TextValue WordCapsFormatter::format(const TextValue& o, const TextValue& n) const {
    if (n.text.size() <= o.text.size()) return n;
    const int end = n.cursor < 0 ? int(n.text.size()) : n.cursor;
    // Only the characters just added before the caret are looked at. Going from "ali" to "ali v"
    // with the caret at 5 gives start 3, and the "v" at 4 follows a space, so it becomes "V".
    const int start = qMax(0, end - int(n.text.size() - o.text.size()));
    TextValue out = n;
    for (int i = start; i < end && i < out.text.size(); ++i)
        if (out.text[i].isLower() && (i == 0 || out.text[i - 1].isSpace())) out.text[i] = out.text[i].toUpper();
    return out;
}
