#pragma once
// Text input formatters: each receives the old and the new value of a field
// (text and caret) and returns the value to show. Fields run them in order on
// every user edit, so typing behaves the same wherever a field is used.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;

// A field value: the text and a collapsed caret (selection is not kept).
struct TextValue {
    QString text;
    int cursor = -1;  // -1 = at the end
    static TextValue atEnd(const QString& t) { return {t, int(t.size())}; }
    bool operator==(const TextValue&) const = default;
};

class TextInputFormatter {
public:
    virtual ~TextInputFormatter() = default;
    virtual TextValue format(const TextValue& oldValue, const TextValue& newValue) const = 0;
};
using FormatterPtr = std::shared_ptr<const TextInputFormatter>;

namespace inputs {
// The shared step of the amount, card and date formatters: an edit that only
// removed a separator drops the last digit instead; then the format function,
// caret at the end.
TextValue apply_(const TextValue& oldValue, const TextValue& newValue,
                 const std::function<QString(const QString&)>& fmt);

// Runs the formatters on every user edit of the line edit; the binding lives
// as long as the line edit.
void bind(QLineEdit* edit, QList<FormatterPtr> formatters);
} // namespace inputs

class AmountFormatter : public TextInputFormatter {
public:
    TextValue format(const TextValue& o, const TextValue& n) const override;
};

class CardFormatter : public TextInputFormatter {
public:
    TextValue format(const TextValue& o, const TextValue& n) const override;
};

class DateMaskFormatter : public TextInputFormatter {
public:
    TextValue format(const TextValue& o, const TextValue& n) const override;
};

class PhoneFormatter : public TextInputFormatter {
public:
    TextValue format(const TextValue& o, const TextValue& n) const override;
    // National digits of a typed phone: the visible "+998" is dropped first so
    // that its digits are not read as part of a short national number.
    static QString national_(const QString& text);
};

// After PhoneFormatter in the prefixed phone field: the field holds the
// national groups only.
class NoPrefixFormatter : public TextInputFormatter {
public:
    TextValue format(const TextValue& o, const TextValue& n) const override;
};

// Each word starts with a capital as it is typed (what a phone keyboard's
// word capitalisation gives); what was already there is left alone.
class WordCapsFormatter : public TextInputFormatter {
public:
    TextValue format(const TextValue& o, const TextValue& n) const override;
};

// Refuses what is not a quantity: up to 9 whole digits and, when fractional,
// a point or comma with up to 3 decimals.
class QtyFormatter : public TextInputFormatter {
public:
    explicit QtyFormatter(bool fractional = false) : fractional_(fractional) {}
    bool fractional() const { return fractional_; }
    TextValue format(const TextValue& o, const TextValue& n) const override;

private:
    bool fractional_;
};
