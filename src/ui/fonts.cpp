#include "ui/fonts.h"

#include "core/font_files.h"

#include <QDebug>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QSet>

namespace fonts {

namespace {
struct Loaded {
    bool all = false;
    int files = 0;
    QSet<QString> paths;
    QStringList families;
};
Loaded& loaded() {
    static Loaded l;
    return l;
}

QStringList bundledPaths() {
    QStringList paths;
    QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    while (it.hasNext()) paths << it.next();
    paths.sort();
    return paths;
}

void add(const QStringList& paths) {
    auto& l = loaded();
    for (const QString& p : paths) {
        if (l.paths.contains(p)) continue;
        l.paths.insert(p);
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
}
} // namespace

int loadBundled() {
    auto& l = loaded();
    if (l.all) return l.files;
    l.all = true;
    add(bundledPaths());
    return l.files;
}

int loadSignInFaces() {
    // Each face here is drawn by the sign-in at its start, in every language
    // and in both appearances; the window's first frame looks the same with
    // these alone as with every file.
    static const char* const kFiles[] = {
        "Onest_400Regular.ttf",          "Onest_600SemiBold.ttf",          "Onest_700Bold.ttf",
        "Unbounded_600SemiBold.ttf",     "JetBrainsMono-SemiBold.ttf",     "MaterialIconsOutlined-Regular.ttf",
        "MaterialIconsRound-Regular.ttf",
    };
    QStringList paths;
    for (const char* f : kFiles) paths << QStringLiteral(":/fonts/") + QLatin1String(f);
    add(paths);
    return loaded().files;
}

void ensureLoaded() {
    if (loaded().paths.isEmpty()) loadBundled();
}

void reset() {
    QFontDatabase::removeAllApplicationFonts();
    loaded() = Loaded{};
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
