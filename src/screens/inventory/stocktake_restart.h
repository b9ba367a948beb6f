#pragma once
// The restart sheet: asks the server for a one-time code, then drops every
// mark of the open stocktake with it. Closes with true after a restart.

#include <qcoro/qcorotask.h>

#include <QWidget>

class DsButton;
class QLineEdit;
class QLabel;

class StocktakeRestartSheet : public QWidget {
    Q_OBJECT
public:
    explicit StocktakeRestartSheet(int count, QWidget* sheet = nullptr);
    int count() const { return count_; }
    bool codeSent() const { return codeSent_; }
    bool busy() const { return busy_; }
    QLineEdit* codeField() const { return code_; }
    DsButton* requestButton() const { return request_; }
    DsButton* restartButton() const { return reset_; }
    DsButton* cancelButton() const { return cancel_; }
    QLabel* warning() const { return warn_; }

    // The code step as it shows after a code went out (the gallery).
    void showCodeStep(const QString& typed);
    QCoro::Task<void> getCode();
    QCoro::Task<void> doReset();
    // Digits only, at most 8: what the code field keeps of a typed or pasted text.
    static QString codeText(const QString& typed);

private:
    void sync();
    bool open() const;
    int count_;
    bool codeSent_ = false;
    bool busy_ = false;
    QLineEdit* code_ = nullptr;
    DsButton* request_ = nullptr;
    DsButton* reset_ = nullptr;
    DsButton* cancel_ = nullptr;
    QLabel* warn_ = nullptr;
};
