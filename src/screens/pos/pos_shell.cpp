#include "screens/pos/pos_shell.h"

#include "core/i18n.h"

#include <QLabel>
#include <QVBoxLayout>

PosShell::PosShell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("posShell"));
    auto* lay = new QVBoxLayout(this);
    auto* l = new QLabel(i18n::tx(QStringLiteral("Kassa"), QStringLiteral("Касса")), this);
    l->setTextFormat(Qt::PlainText);
    lay->addWidget(l);
    lay->addStretch(1);
}
