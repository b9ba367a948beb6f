/*
 * Keeps one process-wide list of registered views and answers by id: look one up, read or write
 * its value, or run its tap action. The lookups go through target(), which prunes dead entries
 * first and then takes the first visible match in registration order.
 */
#include "ui/tour_target.h"

#include <QLineEdit>
#include <QObject>

namespace tour {

namespace {
QList<Target>& all() {
    static QList<Target> list;
    return list;
}
void prune() {
    // The QPointer turns null when its widget is destroyed, so dead entries are recognised without
    // an unregister call.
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

QString read(const QString& id) {
    // A copy, not a reference into the list: the getter may register or reset views, which would
    // move or drop the entry in use.
    const Target t = target(id);
    if (!t.view) return {};
    if (t.opts.get) return t.opts.get();
    return t.opts.text ? t.opts.text->text() : QString();
}

bool write(const QString& id, const QString& value) {
    const Target t = target(id);
    if (!t.view) return false;
    if (t.opts.set) {
        t.opts.set(value);
        return true;
    }
    if (!t.opts.text) return false;
    t.opts.text->setText(value);
    t.opts.text->setCursorPosition(int(value.size()));
    if (t.opts.onTextChanged) t.opts.onTextChanged(value);
    return true;
}

bool tap(const QString& id) {
    const Target t = target(id);
    if (!t.view || !t.opts.tap) return false;
    t.opts.tap();
    return true;
}

QStringList ids() {
    prune();
    QStringList out;
    for (const Target& t : all())
        if (!out.contains(t.id)) out << t.id;
    return out;
}

void reset() { all().clear(); }

} // namespace tour
