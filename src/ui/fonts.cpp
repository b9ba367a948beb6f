#include "ui/fonts.h"

#include "core/font_files.h"

#include <QDebug>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>

namespace fonts {

namespace {
struct Loaded {
    bool done = false;
    int files = 0;
    QStringList families;
};
Loaded& loaded() {
    static Loaded l;
    return l;
}
} // namespace

int loadBundled() {
    auto& l = loaded();
    if (l.done) return l.files;
    l.done = true;
    QStringList paths;
    QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    while (it.hasNext()) paths << it.next();
    paths.sort();
    for (const QString& p : paths) {
        const int id = font_files::add(p);
        if (id < 0) {
            qDebug() << "font not loaded:" << p;
            continue;
        }
        ++l.files;
        for (const QString& f : QFontDatabase::applicationFontFamilies(id))
            if (!l.families.contains(f)) l.families << f;
    }
    // The mono family is also asked for by its file name.
    QFont::insertSubstitution(QStringLiteral("JetBrainsMono"), kMono);
    return l.files;
}

QStringList bundledFamilies() { return loaded().families; }

QString tabularFamily(const QString& family) {
    if (family == kText) return kTextTabular;
    if (family == kDisplay) return kDisplayTabular;
    return family;
}

QString emojiFamily() {
#ifdef Q_OS_WIN
    return QStringLiteral("Segoe UI Emoji");
#else
    return QStringLiteral("Noto Color Emoji");
#endif
}

} // namespace fonts
