/*
 * Carries one export to disk as a coroutine: fetch the bytes, settle the name, write, then offer
 * to open the result. A throw during the fetch or the write ends in an error toast and false; once
 * the file is written, each later return is true.
 */
#include "ui/export_file.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

#include <exception>

namespace export_file {

QCoro::Task<bool> downloadAndSave(QWidget* context, QString path, QString suggestedName) {
    // The widget can be destroyed while the download is suspended; the pointer then reads null and
    // the check below skips the dialog.
    QPointer<QWidget> view(context);
    QString saved;
    try {
        QCoro::Task<std::pair<QByteArray, QString>> fetching = Api::download(path, suggestedName);
        const std::pair<QByteArray, QString> got = co_await std::move(fetching);
        const QString name = spreadsheetName(_safeName(_fixExt(got.second, got.first)), suggestedName);
        QCoro::Task<QString> saving = saveBytes(got.first, name);
        saved = co_await std::move(saving);
    } catch (...) {
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(std::current_exception()));
        co_return false;
    }
    if (!view) co_return true;
    const QString shown = QDir::toNativeSeparators(saved);
    sheets::ConfirmOpts opts;
    opts.message = shown;
    opts.okText = i18n::t(QStringLiteral("openFile"));
    opts.cancelText = i18n::t(QStringLiteral("ok"));
    opts.selectableMessage = true;
    QCoro::Task<bool> asking = sheets::confirmDialog(view.data(), i18n::t(QStringLiteral("fileSaved")), opts);
    const bool open = co_await std::move(asking);
    if (!open) co_return true;
    bool opened = false;
    try {
        QCoro::Task<bool> launching = platform::urls().openExternal(QUrl::fromLocalFile(saved));
        opened = co_await std::move(launching);
    } catch (...) {
        // A launch that throws counts like one that returns false: the file stays saved and the
        // toast shows its path.
        opened = false;
    }
    if (!opened) Toast::info(i18n::t(QStringLiteral("fileSaved")), shown);
    co_return true;
}

} // namespace export_file
