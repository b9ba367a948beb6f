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
    note->setTextFormat(Qt::PlainText);
    DsType::text(14, {.color = tk().muted}).applyTo(note);
    col->addWidget(note);
    box_ = new QWidget(this);
    auto* facts_ = new QVBoxLayout(box_);
    facts_->setContentsMargins(0, 8, 0, 0);
    facts_->setSpacing(4);
    col->addWidget(box_);
    col->addStretch(1);
    for (const QString& f : facts) {
        const int colon = f.indexOf(QLatin1Char(':'));
        setFact(colon > 0 ? f.left(colon) : f, colon > 0 ? f.mid(colon + 1).trimmed() : QString());
    }
}

void StandInBody::setFact(const QString& prefix, const QString& value) {
    const QString text = value.isEmpty() ? prefix : prefix + QStringLiteral(": ") + value;
    for (QLabel* l : lines_)
        if (l->property("fact").toString() == prefix) {
            l->setText(text);
            return;
        }
    auto* l = new QLabel(text, box_);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setProperty("fact", prefix);
    DsType::mono(tk().muted, 12, 0.02, 500).applyTo(l);
    box_->layout()->addWidget(l);
    lines_ << l;
}

QStringList StandInBody::facts() const {
    QStringList out;
    for (QLabel* l : lines_) out << l->text();
    return out;
}

QWidget* standInPage(const QString& objectName, const QString& title, const QStringList& facts) {
    auto* page = new SubPage({.title = title, .body = new StandInBody(title, facts)});
    page->setObjectName(objectName);
    return page;
}
