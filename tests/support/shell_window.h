#pragma once
// The main window as the root view mounts it: the shell as the first page of
// the root navigator, which toasts and sheets opened from anywhere reach.

#include "shell/app_shell.h"
#include "ui/navigator.h"
#include "ui/toast.h"

namespace support {

struct ShellWindow {
    Navigator root;
    AppShell* shell = new AppShell;
    explicit ShellWindow(int width, int height = 800) {
        root.setFirst(shell);
        toast::navigatorKey().attach(&root);
        root.resize(width, height);
        root.show();
    }
    ~ShellWindow() { toast::navigatorKey().detach(); }
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;
};

} // namespace support
