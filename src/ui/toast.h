#pragma once
// Short notices and the root frame's navigator (stand-in: a plain label over
// the window and a page stack; the styled toasts come with the design system).

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QString>

// The global page stack: the first route is the root switch, pages and
// dialogs opened from anywhere go above it.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    void push(QWidget* page);
    bool canPop() const;
    void pop();
    void popToFirst();
};

class Toast {
public:
    enum class Kind { Info, Error, Success };
    struct Notice {
        Kind kind;
        QString title;
        QString subtitle;
    };
    static void info(const QString& title, const QString& subtitle = {});
    static void error(const QString& title, const QString& subtitle = {});
    static void success(const QString& title, const QString& subtitle = {});
    // Every notice shown so far (tests).
    static const QList<Notice>& shown();
    static void reset();
};

namespace toast {
// Installed by the root view; null before it exists.
QPointer<Navigator>& navigatorKey();
QPointer<QWidget>& messengerKey();
} // namespace toast
