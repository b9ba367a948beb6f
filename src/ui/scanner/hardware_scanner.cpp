#include "ui/scanner/hardware_scanner.h"

#include "core/beep.h"
#include "core/clock.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace {

struct ScanSub {
    HardwareScanner::OnCode onCode;
    HardwareScanner::IsActive isActive;
    bool alive = true;

    bool active() const {
        if (!alive || !isActive) return false;
        try {
            return isActive();
        } catch (...) {
            return false;
        }
    }
};

// A key press kept from the focused view while its run looked like a scan.
struct HeldKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    quint32 scanCode, virtualKey, nativeModifiers;
};

class KeyFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct State {
    std::vector<std::shared_ptr<ScanSub>> listeners;
    bool installed = false;
    KeyFilter* filter = nullptr;

    QString buf;
    bool isScan = false;
    std::optional<int64_t> lastKeyAt;
    // When the last printable key was typed, by the window system's clock:
    // a view that is slow for a moment delays the handling, not the typing.
    std::optional<quint64> lastKeyStamp;
    // Gives held keys back once the run has been idle too long to still be a
    // scan; keyEvents tells a late check that keys came meanwhile.
    QTimer* holdTimer = nullptr;
    quint64 keyEvents = 0;
    QString leaked;
    // The swallowed keys of the current run, given back to the focused view
    // when the run ends without a code being handed out, so that fast typing
    // never loses a character.
    std::vector<HeldKey> held;
    QPointer<QObject> heldTarget;
    bool replaying = false;

    QString lastCode;
    std::optional<int64_t> lastCodeAt;
};

State& st() {
    static State s;
    return s;
}

void sendHeld(const std::vector<HeldKey>& keys, QObject* target) {
    auto& s = st();
    s.replaying = true;
    for (const HeldKey& k : keys) {
        QKeyEvent ev(QEvent::KeyPress, k.key, k.modifiers, k.scanCode, k.virtualKey, k.nativeModifiers, k.text);
        QCoreApplication::sendEvent(target, &ev);
    }
    s.replaying = false;
}

void giveBack(std::vector<HeldKey> keys, QPointer<QObject> fallback) {
    if (keys.empty()) return;
    // To the view they were typed into, even when the focus has moved since.
    QObject* target = fallback.data();
    if (!target) target = QApplication::focusWidget();
    if (!target) return;
    // A window on its way out (hidden, or closing as it is destroyed) takes
    // the keys on the next turn of the loop, if its view is still there: a
    // view that rebuilds itself on a key would build into a window being torn
    // down.
    if (auto* w = qobject_cast<QWidget*>(target); w && w->window()->isHidden()) {
        QMetaObject::invokeMethod(
            target, [target, keys = std::move(keys)] { sendHeld(keys, target); }, Qt::QueuedConnection);
        return;
    }
    sendHeld(keys, target);
}

void resetRun(bool giveBackHeld) {
    auto& s = st();
    if (s.holdTimer) s.holdTimer->stop();
    s.buf.clear();
    s.leaked.clear();
    s.isScan = false;
    std::vector<HeldKey> keys = std::move(s.held);
    s.held.clear();
    QPointer<QObject> target = s.heldTarget;
    s.heldTarget = nullptr;
    if (giveBackHeld) giveBack(std::move(keys), target);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // A click or a focus change ends any run: what it held goes to its field
    // first, so a button pressed right after typing sees everything typed.
    if (t == QEvent::MouseButtonPress || t == QEvent::FocusAboutToChange || t == QEvent::FocusOut) {
        if (!st().held.empty() && !st().replaying) resetRun(true);
        return false;
    }
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease) return false;
    if (st().replaying || !watched->isWidgetType()) return false;
    // A key the focused view did not accept travels on to its parents; the
    // filter sees it again there and must not count it twice.
    QWidget* w = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    if (focus && w != focus && w->isAncestorOf(focus)) return false;
    return HardwareScanner::onKey_(watched, static_cast<QKeyEvent*>(event));
}

void holdExpired() {
    // Key events already queued behind a busy moment come first: the check
    // runs once they have been handled, and only when none of them arrived.
    const quint64 seen = st().keyEvents;
    QMetaObject::invokeMethod(
        st().filter,
        [seen] {
            if (st().keyEvents == seen && !st().held.empty()) resetRun(true);
        },
        Qt::QueuedConnection);
}

void install() {
    auto& s = st();
    if (s.installed || !QCoreApplication::instance()) return;
    s.filter = new KeyFilter;
    s.holdTimer = new QTimer(s.filter);
    s.holdTimer->setSingleShot(true);
    s.holdTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(s.holdTimer, &QTimer::timeout, s.filter, holdExpired);
    QCoreApplication::instance()->installEventFilter(s.filter);
    s.installed = true;
}

void uninstall() {
    auto& s = st();
    if (s.filter) {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(s.filter);
        delete s.filter;
        s.filter = nullptr;
        s.holdTimer = nullptr;
    }
    s.installed = false;
    resetRun(false);
}

struct ScanRoutes {
    scanner::RouteHooks hooks;
};
ScanRoutes& routes() {
    static ScanRoutes r;
    return r;
}

} // namespace

HardwareScanner::Unsubscribe HardwareScanner::listen(OnCode onCode, IsActive isActive) {
    auto sub = std::make_shared<ScanSub>();
    sub->onCode = std::move(onCode);
    sub->isActive = std::move(isActive);
    st().listeners.push_back(sub);
    install();
    if (!Beep::playAlert) scanner::installBeepSound();
    std::weak_ptr<ScanSub> weak = sub;
    return [weak] {
        auto sub = weak.lock();
        if (!sub || !sub->alive) return;
        sub->alive = false;
        auto& ls = st().listeners;
        std::erase(ls, sub);
        if (ls.empty()) uninstall();
    };
}

bool HardwareScanner::anyActive_() {
    for (const auto& s : st().listeners)
        if (s->active()) return true;
    return false;
}

bool HardwareScanner::onKey_(QObject* receiver, QKeyEvent* e) {
    auto& s = st();
    ++s.keyEvents;
    if (!anyActive_()) {
        resetRun(true);
        return false;
    }
    if (e->isAutoRepeat()) {
        resetRun(true);
        return false;
    }
    if (e->type() == QEvent::KeyRelease) return false;

    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) return finish_();

    const QString text = e->text();
    const bool chord = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (text.size() == 1 && text[0].isPrint() && !chord) {
        // The gap between two keys as typed, from the events' own times;
        // events made without a time (0) are measured by the clock instead.
        const int64_t now = clock_::monotonicMs();
        const quint64 stamp = e->timestamp();
        bool fast;
        if (stamp != 0 && s.lastKeyStamp)
            fast = stamp >= *s.lastKeyStamp && stamp - *s.lastKeyStamp <= quint64(kRunGapMs);
        else
            fast = s.lastKeyAt && now - *s.lastKeyAt <= kRunGapMs;
        s.lastKeyAt = now;
        s.lastKeyStamp = stamp != 0 ? std::optional<quint64>(stamp) : std::nullopt;
        if (fast) {
            s.buf += text;
            if (s.buf.size() >= kScanAt) s.isScan = true;
            if (s.isScan) {
                if (s.held.empty()) s.heldTarget = receiver;
                s.held.push_back({key, e->modifiers(), text, e->nativeScanCode(), e->nativeVirtualKey(),
                                  e->nativeModifiers()});
                if (s.holdTimer) s.holdTimer->start(int(kHoldMs));
                return true;
            }
            s.leaked += text;
            return false;
        }
        // A slow key: the previous run ended without Enter, so whatever it
        // kept back goes to the field before this key does.
        resetRun(true);
        s.buf = text;
        s.leaked = text;
        return false;
    }
    if (key == Qt::Key_Shift) return false;
    resetRun(true);
    return false;
}

bool HardwareScanner::finish_() {
    auto& s = st();
    const QString code = s.buf;
    const bool wasScan = s.isScan;
    const QString leaked = s.leaked;
    std::vector<HeldKey> keys = std::move(s.held);
    s.held.clear();
    QPointer<QObject> target = s.heldTarget;
    s.buf.clear();
    s.leaked.clear();
    s.isScan = false;
    s.heldTarget = nullptr;
    if (s.holdTimer) s.holdTimer->stop();

    if (!wasScan || code.size() < kMinCode) {
        // Too short for a code: it was typing after all; the Enter or Tab
        // follows what was typed.
        giveBack(std::move(keys), target);
        return false;
    }
    removeLeaked_(leaked);

    const int64_t now = clock_::monotonicMs();
    if (s.lastCodeAt && code == s.lastCode && now - *s.lastCodeAt < kRepeatMs) {
        s.lastCodeAt = now;
        return true;
    }
    s.lastCode = code;
    s.lastCodeAt = now;
    const auto subs = s.listeners;
    for (const auto& sub : subs) {
        if (!sub->active()) continue;
        try {
            sub->onCode(code);
        } catch (const std::exception& ex) {
            qWarning() << "scan handler failed:" << ex.what();
        } catch (...) {
            qWarning() << "scan handler failed";
        }
    }
    return true;
}

void HardwareScanner::removeLeaked_(const QString& text) {
    if (text.isEmpty()) return;
    const int n = int(text.size());
    auto trimLine = [&](QLineEdit* le) {
        if (!le || le->isReadOnly() || !le->text().endsWith(text)) return false;
        const int len = int(le->text().size());
        // Delete as an edit (not setText) so textEdited listeners and undo see it.
        le->setSelection(len - n, n);
        le->del();
        le->setCursorPosition(int(le->text().size()));
        return true;
    };
    auto trimDoc = [&](auto* edit) {
        if (!edit || edit->isReadOnly() || !edit->toPlainText().endsWith(text)) return false;
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, n);
        c.removeSelectedText();
        c.movePosition(QTextCursor::End);
        edit->setTextCursor(c);
        return true;
    };
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* le = qobject_cast<QLineEdit*>(w)) {
            trimLine(le);
            return;
        }
        if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
            trimDoc(pe);
            return;
        }
        if (auto* te = qobject_cast<QTextEdit*>(w)) {
            trimDoc(te);
            return;
        }
        if (auto* sb = qobject_cast<QAbstractSpinBox*>(w)) {
            trimLine(sb->findChild<QLineEdit*>());
            return;
        }
        if (auto* cb = qobject_cast<QComboBox*>(w)) {
            trimLine(cb->lineEdit());
            return;
        }
        if (w->isWindow()) return;
    }
}

bool HardwareScanner::installed() { return st().installed; }
int HardwareScanner::listenerCount() { return int(st().listeners.size()); }

void HardwareScanner::reset() {
    auto& s = st();
    resetRun(false);
    s.lastKeyAt.reset();
    s.lastKeyStamp.reset();
    s.lastCode.clear();
    s.lastCodeAt.reset();
}

namespace scanner {

void setRouteHooks(RouteHooks hooks) { routes().hooks = std::move(hooks); }

QObject* routeOf(const QWidget* view) {
    if (!view) return nullptr;
    if (routes().hooks.routeOf) return routes().hooks.routeOf(view);
    return view->window();
}

bool isCurrentRoute(const QObject* route) {
    if (!route) return true;
    if (routes().hooks.isCurrent) return routes().hooks.isCurrent(route);
    if (QWidget* modal = QApplication::activeModalWidget()) return route == modal;
    QWidget* active = QApplication::activeWindow();
    return !active || route == active;
}

void installBeepSound() {
    Beep::playAlert = [] { QApplication::beep(); };
}

} // namespace scanner
