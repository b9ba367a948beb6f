/*
 * Registers the two print fonts on the first call and returns a theme that names their common
 * family, kept in one static record for later calls.
 */
#include "core/pdf/pdf_docs.h"

#include "core/font_files.h"

#include <QFile>
#include <QFontDatabase>

namespace pdf_docs {

namespace {

struct LoadedFonts {
    bool done = false;
    QString family;
};

LoadedFonts& loadedFonts() {
    static LoadedFonts f;
    return f;
}

// A negative id is treated like an empty family list, so both end in the same error.
QString addFontFile(const QString& path) {
    if (!QFile::exists(path)) throw pdf::Error("font file missing: " + path.toStdString());
    const int id = font_files::add(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) throw pdf::Error("font not loaded: " + path.toStdString());
    return families.first();
}

} // namespace

pdf::Theme pdfTheme_() {
    LoadedFonts& f = loadedFonts();
    if (!f.done) {
        const QString regular = addFontFile(kRegularFont);
        const QString bold = addFontFile(kBoldFont);
        // The bold face is reached as the bold weight of the regular family.
        if (bold != regular) throw pdf::Error("the bold font is not of the regular font's family");
        f.family = regular;
        // Set last: if either font throws, the record stays unfinished and the next call tries
        // again.
        f.done = true;
    }
    return pdf::Theme{f.family, false};
}

// Nothing is awaited here; an exception is kept in the task until the caller awaits it.
QCoro::Task<pdf::Theme> pdfTheme() { co_return pdfTheme_(); }

} // namespace pdf_docs
