#include "core/monogram.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace monogram {

namespace {

// A grapheme counts when its first code point is a letter or a digit (its
// combining marks come with it).
bool isLetterOrDigit(QStringView grapheme) {
    if (grapheme.isEmpty()) return false;
    char32_t cp = grapheme.at(0).unicode();
    if (grapheme.size() > 1 && grapheme.at(0).isHighSurrogate() && grapheme.at(1).isLowSurrogate())
        cp = QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1));
    return QChar::isLetterOrNumber(cp);
}

bool separates(QChar c) { return c.isSpace() || c.category() == QChar::Punctuation_Dash; }

// The words of the name, each as its letter and digit graphemes.
QList<QStringList> words(const QString& name) {
    QList<QStringList> out;
    QStringList current;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    for (qsizetype end = f.toNextBoundary(); end > 0 && start < name.size(); end = f.toNextBoundary()) {
        const QStringView g = QStringView(name).mid(start, end - start);
        start = end;
        if (separates(g.at(0))) {  // "\r\n" is one grapheme
            if (!current.isEmpty()) out.append(current);
            current.clear();
        } else if (isLetterOrDigit(g)) {
            current.append(g.toString());
        }
    }
    if (!current.isEmpty()) out.append(current);
    return out;
}

} // namespace

QString initials(const QString& name, const QString& none) {
    const QList<QStringList> w = words(name);
    if (w.isEmpty()) return none;
    QString out;
    if (w.size() == 1) out = w.first().mid(0, 2).join(QString());
    else out = w.at(0).first() + w.at(1).first();
    return out.toUpper();
}

} // namespace monogram
