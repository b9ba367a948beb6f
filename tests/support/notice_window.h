#pragma once
// A root navigator as the root view mounts it, with the messenger that shows
// its notices: a host window takes it as a base and mounts its first page.

#include "ui/navigator.h"
#include "ui/toast.h"

#include <QString>
#include <QWidget>

namespace support {

struct NoticeWindow {
    Navigator root;
    Messenger messenger{&root};

    NoticeWindow() = default;
    ~NoticeWindow() {
        toast::messengerKey().detach();
        toast::navigatorKey().detach();
    }
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    // The first page in place, the notices and sheets reaching this window, and the window shown.
    void mount(QWidget* first, int width, int height) {
        root.setFirst(first);
        attachKeys();
        root.resize(width, height);
        root.show();
    }
    // Only the notices and sheets reaching this window, for a host that lays out its pages itself.
    void attachKeys() {
        toast::navigatorKey().attach(&root);
        toast::messengerKey().attach(&messenger);
    }
    // The first shown widget of that name in this window.
    template <class T = QWidget>
    T* find(const QString& name) const {
        for (T* w : root.findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QString toastTitle() const { return messenger.current() ? messenger.current()->title() : QString(); }
    QString toastText() const { return messenger.current() ? messenger.current()->subtitle() : QString(); }
};

} // namespace support
