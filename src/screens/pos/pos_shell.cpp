#include "screens/pos/pos_shell.h"

#include "core/async.h"
#include "core/i18n.h"
#include "screens/pos/pos_controller.h"
#include "ui/plain_label.h"

#include <QLabel>
#include <QVBoxLayout>

PosShell::PosShell(QWidget* parent) : QWidget(parent), controller_(new PosController(this)) {
    setObjectName(QStringLiteral("posShell"));
    auto* lay = new QVBoxLayout(this);
    auto* l = ds::plainLabel(i18n::tx(QStringLiteral("Kassa"), QStringLiteral("Касса")), this);
    lay->addWidget(l);
    lay->addStretch(1);
    async::detach(controller_->load(), QStringLiteral("pos: products"));
}

PosShell::~PosShell() { controller_->dispose(); }
