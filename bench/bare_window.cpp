// The start-up baseline: a bare Qt window of the application's size with one
// line of text in the toolkit's default font (every first frame draws text,
// so both start the machine's font system), shown and painted once.
#include "first_frame.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::FirstFrame watch;
    QWidget w;
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(new QLabel(QStringLiteral("Zelmora")));
    w.resize(1100, 720);
    w.show();
    return app.exec();
}
