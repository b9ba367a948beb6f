#pragma once
// What both start-up probes do once their window has painted its first
// frame: print the resident memory and leave at once, so that the parent's
// wall time ends with the frame and not with the teardown.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Watches every paint: the first one in a window ends the process after the
// rest of that frame has painted (a window wholly covered by its children
// gets no paint of its own).
class FirstFrame : public QObject {
public:
    FirstFrame() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!seen_ && e->type() == QEvent::Paint && o->isWidgetType()) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                if (const char* out = std::getenv("ZELMORA_SMAPS_OUT")) {
                    QFile in(QStringLiteral("/proc/self/smaps")), to(QString::fromLocal8Bit(out));
                    if (in.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly)) to.write(in.readAll());
                }
                std::printf("rss_kb %ld\n", residentKb());
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

} // namespace bench
