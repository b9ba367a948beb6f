#pragma once
// The boxed input of the intake form: a caption over a rounded box holding the
// input, an optional unit after it and buttons at its end, and an error line
// under it. The frame turns to the accent with a soft ring while focused and
// to the bad colour with an error, changing over 150 ms.
//
// Text written by the program (setText) never emits edited(): only typing does.
// textChanged() follows every change, typed or written, before edited().

#include "ui/inputs/formatters.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
namespace decor {
class OneShot;
}

class IntakeBoxField : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        QString label;
        QString hint;
        QString suffix;
        QWidget* trailing = nullptr;
        bool multiline = false;
        bool mono = false;
        bool bold = false;
        bool tabular = false;  // numbers: tabular figures
        Qt::InputMethodHints keyboard = Qt::ImhNone;
        QList<FormatterPtr> formatters;
    };
    explicit IntakeBoxField(Opts opts, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text with the caret at its end; nothing when it is the same.
    void setText(const QString& text);
    void setLabel(const QString& label);
    QString label() const;
    void setHint(const QString& hint);
    QString hint() const;
    void setError(const QString& error);
    QString error() const;
    void setSuffix(const QString& suffix);
    // Replaces the views at the end of the box (null for none).
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return trailing_; }
    bool focused() const;
    QWidget* input() const;
    QLineEdit* edit() const { return edit_; }
    QPlainTextEdit* area() const { return area_; }
    // 0 at rest, 1 fully focused (the frame and ring follow it).
    double focusLevel() const { return focusLevel_; }

signals:
    void textChanged(const QString& text);
    void edited(const QString& text);
    void submitted(const QString& text);
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class Box;
    void onFocus(bool in);
    void fitArea();
    void fitCode();
    void setTrailingUnder(bool under);
    void restyleLabel();
    Opts opts_;
    QLabel* label_ = nullptr;
    QLabel* suffix_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* box_ = nullptr;
    QWidget* trailing_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPlainTextEdit* area_ = nullptr;
    decor::OneShot* run_ = nullptr;
    double focusFrom_ = 0, focusTo_ = 0, focusLevel_ = 0;
    bool writing_ = false;
    bool trailingUnder_ = false;  // the trailing views under the box, not in it
};
