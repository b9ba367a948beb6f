#pragma once
// A page as a screen pushes it: the second page of a root navigator that
// notices reach, and the shown views and notice texts a test reads.

#include "ui/ds_controls.h"
#include "ui/toast.h"
#include "support/notice_window.h"
#include "support/wait.h"

#include <QApplication>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace support {

template <class Page>
struct PageWindow : NoticeWindow {
    QWidget* first = new QWidget;
    Page* page;

    PageWindow(Page* pushed, const QString& route, int width, int height = 900) : page(pushed) {
        mount(first, width, height);
        QApplication::setActiveWindow(&root);
        root.pushRoute(page, route);
        spinUntil([&] { return root.depth() == 2; });
    }

    // Replaced content lingers hidden until its deferred deletion: only a shown view counts.
    template <class T = QWidget>
    T* find(const QString& name) const {
        for (T* w : page->template findChildren<T*>(name))
            if (w->isVisibleTo(page)) return w;
        return nullptr;
    }
    // Taps whatever its state: a tap a control refuses is a thing to test too.
    void tap(const QString& name) const {
        auto* t = find<DsTappable>(name);
        QVERIFY2(t, qPrintable(name));
        t->tap();
    }
    // Notices show one after another: drop what is there before an action whose notice is read.
    void clearToasts() {
        messenger.clearQueue();
        messenger.hideCurrent();
        spinUntil([&] { return !messenger.current(); }, 1000);
    }
    // Waits for the notice: an action's notice shows a moment after it.
    QString toastTitle() const {
        spinUntil([&] { return messenger.current() != nullptr; }, 1000);
        return messenger.current() ? messenger.current()->title() : QString();
    }
};

} // namespace support
