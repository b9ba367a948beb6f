/*
 * Turns a recorded sale into a PDF file or into plain text on the clipboard, then offers a next
 * step. The PDF path picks the page format, fetches the logo, builds the bytes and saves them
 * before asking whether to open the file. The text path composes and copies the text before
 * offering the Telegram send. Both are coroutines that hold their own copy of the receipt and
 * watch the calling widget through a QPointer, since it may be gone after any wait.
 */
#include "screens/kassa/receipt_actions.h"

#include "core/api_error.h"
#include "core/export_file.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/pdf/pdf_docs.h"
#include "core/platform/platform.h"
#include "core/print_settings.h"
#include "core/receipt_logo.h"
#include "core/units.h"
#include "ui/print/pdf_print.h"
#include "ui/print/print_service.h"
#include "ui/receipt_send.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <optional>

namespace receipt_actions {

namespace {

const QString kReceiptRule = QStringLiteral("--------------------");

} // namespace

QString _fileName(const ReceiptData& data) { return QStringLiteral("chek_%1.pdf").arg(data.id); }

// The paper setting is read at each call, so a changed preference applies to the next receipt.
pdf::PageFormat _receiptFormat(const ReceiptData& data) {
    return print_service::receiptFormat_(PrintPrefs::current().receiptPaper, data);
}

QCoro::Task<QString> _targetDir() {
    QCoro::Task<QString> finding = export_file::_targetDir();
    co_return co_await std::move(finding);
}

// Line sums are worked out here as price times quantity, so 2 at 15 000 gives 30 000, whereas the
// discount and the total are printed as the receipt holds them and are not recalculated.
QString receiptText(const ReceiptData& data) {
    QString out;
    const auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };
    QString shopName;
    // A shop that is missing, is not an object or has no text for a name simply gives no heading
    // line.
    if (data.shop && data.shop->is_object())
        if (const auto it = data.shop->find("name"); it != data.shop->end())
            shopName = json::asStr(*it).value_or(QString());
    if (!shopName.isEmpty()) line(shopName);
    line(i18n::tx(QStringLiteral("Chek"), QStringLiteral("Чек")) + QStringLiteral(" №") + QString::number(data.id) +
         QStringLiteral(" · ") + format::fmtDateTime(data.createdAt));
    line(kReceiptRule);
    for (const ReceiptLine& l : data.items)
        line(l.name + QStringLiteral("  ") + units::qtyText(l.qty) + QStringLiteral(" × ") + pdf_docs::money_(l.price) +
             QStringLiteral(" = ") + pdf_docs::money_(l.price * l.qty));
    line(kReceiptRule);
    // A receipt without a discount gets no line for it.
    if (data.discount > 0)
        line(i18n::tx(QStringLiteral("Chegirma"), QStringLiteral("Скидка")) + QStringLiteral(": \u2212") +
             i18n::group(data.discount));
    line(i18n::tx(QStringLiteral("Jami"), QStringLiteral("Итого")) + QStringLiteral(": ") + i18n::fmt(data.total));
    return out;
}

QCoro::Task<void> downloadReceipt(QWidget* context, ReceiptData data) {
    QPointer<QWidget> view(context);
    QString path;
    std::exception_ptr failure;
    // One try covers every step from format to saving, so a failure in any of them skips the rest
    // and is reported in one place below.
    try {
        const pdf::PageFormat page = _receiptFormat(data);
        QCoro::Task<std::optional<QByteArray>> fetching = ReceiptLogo::ensure(PrintPrefs::current().receiptLogo);
        const std::optional<QByteArray> logo = co_await std::move(fetching);
        // The builder may refer to data, page and logo while it is suspended; they live in this
        // coroutine's frame until it finishes.
        QCoro::Task<QByteArray> building = pdf_docs::buildReceiptPdf(data, page, logo);
        const QByteArray bytes = co_await std::move(building);
        QCoro::Task<QString> saving = export_file::saveBytes(bytes, _fileName(data));
        path = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // Told before the widget is checked, as the toast does not need it: the cashier learns of a
    // failure even after leaving the screen.
    if (failure) {
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(failure));
        co_return;
    }
    // The file is already saved at this point; without the widget only the offer to open it is
    // dropped.
    if (!view) co_return;
    sheets::ConfirmOpts opts;
    // Native separators are for display only; the plain path is kept for the URL below.
    opts.message = QDir::toNativeSeparators(path);
    opts.okText = i18n::t(QStringLiteral("openFile"));
    opts.cancelText = i18n::t(QStringLiteral("ok"));
    opts.selectableMessage = true;
    QCoro::Task<bool> asking = sheets::confirmDialog(view.data(), i18n::t(QStringLiteral("fileSaved")), opts);
    const bool open = co_await std::move(asking);
    // A viewer that does not take the file ends the action as quietly as a closed dialog.
    if (open) platform::urls().open(QUrl::fromLocalFile(path));
}

QCoro::Task<void> shareReceipt(QWidget* context, ReceiptData data) {
    QPointer<QWidget> view(context);
    // Saying "copied" over a clipboard that refused would send the cashier off with nothing to paste.
    if (!platform::clipboard().setText(receiptText(data))) {
        Toast::error(i18n::tx(QStringLiteral("Nusxalab bo'lmadi"), QStringLiteral("Не удалось скопировать")));
        co_return;
    }
    // The text stays on the clipboard even when there is no widget left to show the offer on.
    if (!view) co_return;
    sheets::ConfirmOpts opts;
    opts.message = i18n::tx(
        QStringLiteral("Uni istalgan joyga qo\u2018yishingiz yoki mijozga Telegram orqali yuborishingiz mumkin."),
        QStringLiteral("Его можно вставить куда угодно или отправить клиенту в Telegram."));
    opts.okText = i18n::tx(QStringLiteral("Telegramga yuborish"), QStringLiteral("Отправить в Telegram"));
    opts.cancelText = i18n::t(QStringLiteral("ok"));
    QCoro::Task<bool> asking = sheets::confirmDialog(
        view.data(), i18n::tx(QStringLiteral("Chek matni nusxalandi"), QStringLiteral("Текст чека скопирован")), opts);
    const bool send = co_await std::move(asking);
    // The widget is checked a second time because it can go while the dialog waits for an answer.
    if (!send || !view) co_return;
    // The send flow gets the sale's id, not the copied text.
    QCoro::Task<bool> sending = sale_detail::_sendReceiptFlow(view.data(), data.id);
    co_await std::move(sending);
}

} // namespace receipt_actions
