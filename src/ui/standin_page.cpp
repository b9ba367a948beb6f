/*
 * Builds a placeholder screen from a title, a two-language note and a stretch that keeps both at
 * the top. The facts handed in pass through setFact into one ordered list, and facts() joins them
 * back into strings. No label reads that list, so changing a fact redraws nothing.
 */
#include "ui/standin_page.h"

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

StandInBody::StandInBody(const QString& name, const QStringList& facts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("standIn"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(6);
    auto* title = new QLabel(name, this);
    title->setObjectName(QStringLiteral("standInTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    DsType::title(tk().text, 20).applyTo(title);
    col->addWidget(title);
    auto* note = new QLabel(i18n::tx(QStringLiteral("Bu bo'lim tayyorlanmoqda"), QStringLiteral("Этот раздел готовится")), this);
    note->setObjectName(QStringLiteral("standInNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    DsType::text(14, {.color = tk().muted}).applyTo(note);
    col->addWidget(note);
    col->addStretch(1);
    for (const QString& f : facts) {
        // Splits at the first colon only: "time: 10:30" gives "time" and "10:30". A string with no
        // colon, or one starting with it, becomes a prefix with an empty value.
        const int colon = f.indexOf(QLatin1Char(':'));
        setFact(colon > 0 ? f.left(colon) : f, colon > 0 ? f.mid(colon + 1).trimmed() : QString());
    }
}

void StandInBody::setFact(const QString& prefix, const QString& value) {
    // A repeated prefix keeps its first position and takes the latest value, so prefixes stay
    // unique.
    for (auto& f : facts_)
        if (f.first == prefix) {
            f.second = value;
            return;
        }
    facts_.append({prefix, value});
}

QStringList StandInBody::facts() const {
    QStringList out;
    for (const auto& [prefix, value] : facts_) out << (value.isEmpty() ? prefix : prefix + QStringLiteral(": ") + value);
    return out;
}

QWidget* standInPage(const QString& objectName, const QString& title, const QStringList& facts) {
    auto* page = new SubPage({.title = title, .body = new StandInBody(title, facts)});
    page->setObjectName(objectName);
    return page;
}
