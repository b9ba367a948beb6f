#include "ui/plain_label.h"

#include "ui/theme.h"

#include <QLabel>

namespace ds {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* plainLabel(const QString& text, const DsTextStyle& style, bool wrap, QWidget* parent) {
    QLabel* l = plainLabel(text, parent);
    l->setWordWrap(wrap);
    style.applyTo(l);
    return l;
}

} // namespace ds
