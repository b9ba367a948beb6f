#pragma once
// Typing a barcode by hand.

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace scanner {

// One field and Cancel / OK. Enter in the field submits it. A hardware
// scanner's keys reach the field as typing, since the screens beneath are not
// current while the dialog is open.
class ScanBarcodeDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScanBarcodeDialog(QWidget* parent = nullptr, std::optional<QString> title = std::nullopt);
    ~ScanBarcodeDialog() override;

    QLineEdit* field() const { return field_; }
    // The trimmed text when closed with OK or Enter and not blank; none otherwise.
    std::optional<QString> code() const { return code_; }

signals:
    // Once: when the dialog finished, or when it is destroyed before that.
    void closed();

private:
    void submit_();

    QLineEdit* field_;
    std::optional<QString> code_;
    bool closedSent_ = false;
};

namespace detail {
// Outlives the dialog, so that a waiter is woken even by its destruction
// (awaited signals are delivered queued, to a receiver that must still exist).
class DialogRelay : public QObject {
    Q_OBJECT
signals:
    void fired();
};
} // namespace detail

// Opens the dialog over context and gives the typed code, or none.
QCoro::Task<std::optional<QString>> scanBarcode(QWidget* context, std::optional<QString> title = std::nullopt);

} // namespace scanner
