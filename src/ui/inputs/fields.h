#pragma once
// The shared text fields: money, phone (with or without the fixed +998),
// date with quick-day chips, and search; the caption above a field and the
// explanatory note under it. The caller reads the value back with the format
// and unit functions (format::amountValue, format::phoneE164,
// format::maskedDateToIso, units::parseQty).

#include "ui/inputs/formatters.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class DsIcon;
class DsChip;

class FieldLabel : public QLabel {
    Q_OBJECT
public:
    explicit FieldLabel(const QString& text, QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};

class HintText : public QLabel {
    Q_OBJECT
public:
    explicit HintText(const QString& text, std::optional<QColor> color = std::nullopt,
                      Qt::Alignment align = Qt::AlignLeft, QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;

private:
    std::optional<QColor> color_;
};

// The filled, rounded box of a field: prefix views, the line edit, suffix views.
// The border follows focus and the error state.
class InputBox : public QWidget {
    Q_OBJECT
public:
    explicit InputBox(QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    void addPrefix(QWidget* w);
    void addSuffix(QWidget* w);
    void setError(bool on);
    bool error() const { return error_; }
    void setDense(bool on);
    void setAccentFocus(bool on) { accentFocus_ = on; }
    // Without fill, border or side padding: a field that sits inside a card of its own.
    void setBare(bool on);
    bool bare() const { return bare_; }
    // A label inside the box: it rests in the middle while the field is empty
    // and not focused, and floats small above the text otherwise.
    void setFloatingLabel(const QString& text);
    QString floatingLabel() const { return label_; }
    bool labelFloats() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QLineEdit* edit_;
    QHBoxLayout* row_;
    void syncLabel();
    int prefixCount_ = 0;
    bool error_ = false;
    bool accentFocus_ = true;
    bool bare_ = false;
    QString label_;
    QString hint_;  // the placeholder, kept while the resting label hides it
};

// What every field offers: the line edit, its text, and the two callbacks as signals.
class FieldBase : public QWidget {
    Q_OBJECT
public:
    QLineEdit* edit() const { return box_->edit(); }
    InputBox* box() const { return box_; }
    QString text() const;
    // Sets the text as the caller's controller would (no formatting step).
    void setText(const QString& t);

signals:
    void changed(const QString& text);
    void submitted(const QString& text);

protected:
    explicit FieldBase(QWidget* parent);
    void wire();
    InputBox* box_;
};

struct AmountFieldParams {
    std::optional<QString> label;
    QString hint = QStringLiteral("0");
    bool autofocus = false;
    bool big = false;
};

class AmountField : public FieldBase {
    Q_OBJECT
public:
    using Params = AmountFieldParams;
    explicit AmountField(Params p = {}, QWidget* parent = nullptr);
    QLabel* suffix() const { return suffix_; }

private:
    QLabel* suffix_;
};

struct PhoneFieldParams {
    std::optional<QString> label;  // none = t("phone")
    bool autofocus = false;
    QString note;
    bool prefixed = false;
};

class PhoneField : public FieldBase {
    Q_OBJECT
public:
    using Params = PhoneFieldParams;
    explicit PhoneField(Params p = {}, QWidget* parent = nullptr);
    bool prefixed() const { return prefixed_; }

private:
    bool prefixed_;
};

class DateField : public FieldBase {
    Q_OBJECT
public:
    struct Params {
        QString label;
        QList<int> quickDays;
        // The label inside a 44 px box instead of above it (a toolbar's field).
        bool inlineLabel;  // false when not named (no initializer: the default argument below needs none)
    };
    explicit DateField(Params p = {}, QWidget* parent = nullptr);
    // The error text shown now (empty when none).
    QString errorText() const;
    QWidget* clearButton() const { return clear_; }
    QList<DsChip*> chips() const { return chips_; }

private:
    void refresh();
    QLabel* error_;
    QWidget* clear_;
    QList<DsChip*> chips_;
};

struct SearchFieldParams {
    std::optional<QString> hint;  // none = t("search")
    QWidget* trailing = nullptr;
    bool autofocus = false;
    // A close button at the end while there is text: it empties the field and keeps the focus there.
    bool clearable = false;
};

class SearchField : public FieldBase {
    Q_OBJECT
public:
    using Params = SearchFieldParams;
    explicit SearchField(Params p = {}, QWidget* parent = nullptr);
    QWidget* clearButton() const { return clear_; }

private:
    QWidget* clear_ = nullptr;
};
