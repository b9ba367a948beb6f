#include "ui/tour_target.h"

#include <QObject>

namespace tour {

namespace {
QList<Target>& all() {
    static QList<Target> list;
    return list;
}
void prune() {
    all().removeIf([](const Target& t) { return !t.view; });
}
} // namespace

void registerTarget(QWidget* view, const QString& id, TargetOpts opts) {
    if (!view) return;
    prune();
    view->setObjectName(id);
    // A view re-registered under its id replaces its earlier entry.
    all().removeIf([&](const Target& t) { return t.view == view && t.id == id; });
    all().append(Target{id, view, std::move(opts)});
}

Target target(const QString& id) {
    prune();
    for (const Target& t : all())
        if (t.id == id && t.view && t.view->isVisible()) return t;
    return {};
}

QWidget* find(const QString& id) { return target(id).view; }

QStringList ids() {
    prune();
    QStringList out;
    for (const Target& t : all())
        if (!out.contains(t.id)) out << t.id;
    return out;
}

void reset() { all().clear(); }

} // namespace tour
