/*
 * Reads a zip archive through QuaZip behind the ZipReader interface. Entries are read one at a
 * time: openEntry, read until done, then closeEntry, whose result tells whether the data was
 * sound.
 */
#include "core/updater/zip_reader.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace updater {
namespace {

class QuaZipReader final : public ZipReader {
public:
    explicit QuaZipReader(const QString& path) : zip_(path) {}

    bool open() { return zip_.open(QuaZip::mdUnzip); }

    bool entries(QList<ZipEntry>& out) override {
        for (bool more = zip_.goToFirstFile(); more; more = zip_.goToNextFile()) {
            QuaZipFileInfo64 info;
            if (!zip_.getCurrentFileInfo(&info)) return false;
            out.append({info.name, info.uncompressedSize, info.externalAttr, info.isSymbolicLink()});
        }
        // goToNextFile returns false both at the end of the list and on an error; only the error
        // code tells them apart.
        return zip_.getZipError() == 0;
    }

    bool openEntry(const QString& name) override {
        file_.reset();
        if (!zip_.setCurrentFile(name)) return false;
        file_ = std::make_unique<QuaZipFile>(&zip_);
        return file_->open(QIODevice::ReadOnly);
    }

    qint64 read(char* data, qint64 max) override { return file_ ? file_->read(data, max) : -1; }

    bool closeEntry() override {
        if (!file_) return false;
        file_->close();
        // The checksum of a fully read entry is verified on close, so the error is taken after
        // close and before the file object goes.
        const bool ok = file_->getZipError() == 0;
        file_.reset();
        return ok;
    }

    int error() const override { return zip_.getZipError(); }

private:
    // Declared before file_, which points into it and is therefore destroyed first.
    QuaZip zip_;
    std::unique_ptr<QuaZipFile> file_;
};

} // namespace

std::unique_ptr<ZipReader> openZip(const QString& path) {
    auto reader = std::make_unique<QuaZipReader>(path);
    if (!reader->open()) return nullptr;
    return reader;
}

} // namespace updater
