/*
 * Asks the user for image files and hands on their paths, or one photo as a data URL. The public
 * pick functions first look for a replaced picker and otherwise open a file dialog; both dialog
 * variants go through dialogPickFiles, and pickPhotoDataUrl builds on pickImageFile. A cancelled
 * pick travels up through these layers as an empty optional.
 */
#include "ui/photo/photo_picker.h"

#include "core/i18n.h"
#include "core/photo.h"
#include "ui/system_dialog.h"

#include <qcoro/qcorosignal.h>

#include <QFileDialog>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

namespace photo {
namespace {

// An empty function means nothing is replaced. This slot serves the single pick and filesPicker()
// the multiple one, so replacing one leaves the other on the dialog.
FilePicker& picker() {
    static FilePicker p;
    return p;
}

FilesPicker& filesPicker() {
    static FilesPicker p;
    return p;
}

// Offers the formats that the image plugins present can read. With png and jpg it gives "Rasmlar
// (*.png *.jpg)", the form in which QFileDialog takes a name and its patterns.
QString imageFilter() {
    QStringList globs;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) globs << QStringLiteral("*.") + QString::fromLatin1(f);
    return i18n::tx(QStringLiteral("Rasmlar"), QStringLiteral("Изображения")) + QStringLiteral(" (") +
           globs.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The toolkit's dialog in its own look and, where it can, in the interface language.
QCoro::Task<std::optional<QStringList>> dialogPickFiles(QWidget* parent, QFileDialog::FileMode mode) {
    system_dialog::Scope scope;
    QPointer<QFileDialog> dlg = new QFileDialog(nullptr);
    scope.adopt(dlg, parent);
    dlg->setFileMode(mode);
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setNameFilter(imageFilter());
    dlg->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    detail::PickRelay relay;
    QObject::connect(dlg.data(), &QDialog::finished, &relay, &detail::PickRelay::fired);
    QObject::connect(dlg.data(), &QObject::destroyed, &relay, &detail::PickRelay::fired);
    dlg->open();
    co_await qCoro(&relay, &detail::PickRelay::fired);
    // The dialog may have been destroyed with its parent during the wait; the pointer is then null
    // and the pick counts as cancelled.
    if (!dlg) co_return std::nullopt;
    const bool accepted = dlg->result() == QDialog::Accepted;
    const QStringList files = dlg->selectedFiles();
    // The coroutine can be resumed from inside the dialog's own finished signal, so the deletion
    // is left to the event loop.
    dlg->deleteLater();
    if (!accepted || files.isEmpty()) co_return std::nullopt;
    co_return files;
}

QCoro::Task<std::optional<QStringList>> dialogPickMany(QWidget* parent) {
    QCoro::Task<std::optional<QStringList>> pick = dialogPickFiles(parent, QFileDialog::ExistingFiles);
    co_return co_await std::move(pick);
}

QCoro::Task<std::optional<QString>> dialogPick(QWidget* parent) {
    QCoro::Task<std::optional<QStringList>> pick = dialogPickFiles(parent, QFileDialog::ExistingFile);
    const std::optional<QStringList> files = co_await std::move(pick);
    if (!files) co_return std::nullopt;
    // dialogPickFiles turns an empty list into none, so there is a first element here.
    co_return files->first();
}

} // namespace

void setFilePicker(FilePicker p) { picker() = std::move(p); }
void setFilesPicker(FilesPicker p) { filesPicker() = std::move(p); }

QCoro::Task<std::optional<QStringList>> pickImageFiles(QWidget* parent) {
    if (filesPicker()) {
        auto replaced = filesPicker()(parent);
        co_return co_await std::move(replaced);
    }
    auto dialog = dialogPickMany(parent);
    co_return co_await std::move(dialog);
}

QCoro::Task<std::optional<QString>> pickImageFile(QWidget* parent) {
    if (picker()) {
        auto replaced = picker()(parent);
        co_return co_await std::move(replaced);
    }
    auto dialog = dialogPick(parent);
    co_return co_await std::move(dialog);
}

QCoro::Task<std::optional<QString>> pickPhotoDataUrl(QWidget* parent) {
    // The file is taken as it is: shrinking brings it to 1280 in one step,
    // so the picker needs no size limit of its own.
    auto picking = pickImageFile(parent);
    const std::optional<QString> path = co_await std::move(picking);
    // An empty path, which a replaced picker may give, counts as cancelled too.
    if (!path || path->isEmpty()) co_return std::nullopt;
    co_return co_await shrinkFileToDataUrl(*path);
}

} // namespace photo
