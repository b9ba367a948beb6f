#pragma once
// Picking a photo from disk and turning it into the data URL that is sent.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace photo {

// Asks the user for image files, several at once; none (or an empty list) when cancelled.
using FilesPicker = std::function<QCoro::Task<std::optional<QStringList>>(QWidget* parent)>;
// Replaces the file dialog of pickImageFiles (tests); an empty function restores it.
void setFilesPicker(FilesPicker picker);
// The paths the user picks, in the order given; none when cancelled.
QCoro::Task<std::optional<QStringList>> pickImageFiles(QWidget* parent = nullptr);

// Asks the user for an image file; none when cancelled.
using FilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
// Replaces the file dialog (tests); an empty function restores it.
void setFilePicker(FilePicker picker);

// The path of an image file the user picks (the replaced picker, else the
// file dialog); none when cancelled.
QCoro::Task<std::optional<QString>> pickImageFile(QWidget* parent = nullptr);

// The data URL of a photo the user picks, or none when cancelled.
// A file that is not an image fails with PhotoError("decode").
QCoro::Task<std::optional<QString>> pickPhotoDataUrl(QWidget* parent = nullptr);

namespace detail {
// Outlives the file dialog, so that the wait also ends when the dialog goes
// away with its parent.
class PickRelay : public QObject {
    Q_OBJECT
signals:
    void fired();
};
} // namespace detail

} // namespace photo
