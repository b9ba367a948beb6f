// The start-up baseline: a bare Qt window of the application's size, shown
// and painted once.
#include "first_frame.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::FirstFrame watch;
    QWidget w;
    w.resize(1100, 720);
    w.show();
    return app.exec();
}
