#pragma once
// Every notice raised over a host widget, in order: the messenger shows one
// at a time and drops the waiting ones, so its current notice alone misses
// those that came between.

#include "ui/toast.h"

#include <QChildEvent>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace support {

struct ShownToast {
    QString tone, title, subtitle;
};

class ToastLog : public QObject {
public:
    explicit ToastLog(QWidget* host) { host->installEventFilter(this); }
    QList<ShownToast> shown;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ChildAdded)
            if (auto* n = qobject_cast<ToastNotice*>(static_cast<QChildEvent*>(e)->child()))
                shown.append({n->tone(), n->title(), n->subtitle()});
        return false;
    }
};

} // namespace support
