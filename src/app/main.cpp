#include "core/api.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmora"));
    QApplication::setOrganizationName(QStringLiteral("Zelmora"));
    Api::setBaseEndpoint(Api::resolveBaseEndpoint(QApplication::arguments()));

    QWidget w;
    w.setWindowTitle(QStringLiteral("Zelmora"));
    auto* lay = new QVBoxLayout(&w);
    auto* label = new QLabel(QStringLiteral("Zelmora — %1").arg(Api::baseEndpoint()));
    label->setTextFormat(Qt::PlainText);
    lay->addWidget(label);
    w.resize(1100, 720);
    w.show();
    return app.exec();
}
