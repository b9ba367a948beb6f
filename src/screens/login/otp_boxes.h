#pragma once
// A fixed number of digits shown as boxes or as dots over one invisible text
// field that holds them. Boxes offer one-time-code autofill; dots show no digit.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

class OtpBoxes : public QWidget {
    Q_OBJECT
public:
    struct Params {
        int length = 6;
        bool dots = false;
        bool autofocus = false;
        std::function<void(const QString&)> onChanged;
    };
    explicit OtpBoxes(Params p, QWidget* parent = nullptr);

    // The invisible field: the controller and the focus of the row.
    QLineEdit* field() const { return field_; }
    QString text() const;
    void setText(const QString& t);
    int length() const { return p_.length; }
    bool dots() const { return p_.dots; }
    // What the platform's autofill is told about the field ("oneTimeCode" or empty).
    QString autofillHint() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What a position shows now (tests and painting).
    enum class Cell { Empty, Current, Filled };
    Cell cellAt(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    Params p_;
    QLineEdit* field_;
    QString reported_;  // the digits last handed to onChanged
};
