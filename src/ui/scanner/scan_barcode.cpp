/*
 * Asks for one code in a small dialog and hands it to a coroutine. scanBarcode opens the dialog
 * without blocking and waits on a relay it owns, which fires when the dialog finishes or is
 * destroyed. Only submit_ stores a code, so Cancel and Escape leave it at none.
 */
#include "ui/scanner/scan_barcode.h"

#include "core/i18n.h"

#include <qcoro/qcorosignal.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace scanner {

ScanBarcodeDialog::ScanBarcodeDialog(QWidget* parent, std::optional<QString> title) : QDialog(parent) {
    setObjectName(QStringLiteral("scanBarcodeDialog"));
    const QString heading = title.value_or(i18n::t(QStringLiteral("scanTitle")));
    setWindowTitle(heading);

    auto* lay = new QVBoxLayout(this);
    auto* label = new QLabel(heading, this);
    label->setObjectName(QStringLiteral("scanBarcodeTitle"));
    label->setTextFormat(Qt::PlainText);
    lay->addWidget(label);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("scanBarcodeField"));
    field_->setPlaceholderText(i18n::t(QStringLiteral("searchOrScan")));
    lay->addWidget(field_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(i18n::t(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("scanBarcodeCancel"));
    auto* ok = new QPushButton(i18n::t(QStringLiteral("ok")), this);
    ok->setObjectName(QStringLiteral("scanBarcodeOk"));
    // Enter is handled by the field itself; a default button would submit twice.
    for (QPushButton* b : {cancel, ok}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    row->addWidget(cancel);
    row->addWidget(ok);
    lay->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &ScanBarcodeDialog::submit_);
    connect(field_, &QLineEdit::returnPressed, this, &ScanBarcodeDialog::submit_);
    // finished follows both accept and reject, so this covers OK, Enter, Cancel and Escape. The
    // flag keeps the destructor from emitting closed() a second time.
    connect(this, &QDialog::finished, this, [this] {
        closedSent_ = true;
        emit closed();
    });
    field_->setFocus();
}

ScanBarcodeDialog::~ScanBarcodeDialog() {
    // Closed by its parent going away: the waiting caller gets none.
    if (!closedSent_) emit closed();
}

void ScanBarcodeDialog::submit_() {
    // Blank text still closes the dialog: three spaces trim to nothing, and the caller gets none,
    // as after Cancel.
    const QString text = field_->text().trimmed();
    code_ = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    accept();
}

QCoro::Task<std::optional<QString>> scanBarcode(QWidget* context, std::optional<QString> title) {
    detail::DialogRelay relay;
    QPointer<ScanBarcodeDialog> dlg = new ScanBarcodeDialog(context, std::move(title));
    // The code is read after the dialog has closed, so closing must not delete it; deleteLater
    // below does that.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(dlg.data(), &ScanBarcodeDialog::closed, &relay, &detail::DialogRelay::fired, Qt::DirectConnection);
    dlg->open();
    dlg->activateWindow();
    dlg->field()->setFocus();
    co_await qCoro(&relay, &detail::DialogRelay::fired);
    // Null when the parent took the dialog with it during the wait.
    if (!dlg) co_return std::nullopt;
    std::optional<QString> code = dlg->code();
    dlg->deleteLater();
    co_return code;
}

} // namespace scanner
