#pragma once
// Views that receive scanner codes while they are on the current screen.
// A screen wraps its content in one of them; the content is shown unchanged.

#include "ui/scanner/hardware_scanner.h"

#include <QPointer>
#include <QWidget>

class HardwareScanListener : public QWidget {
    Q_OBJECT
public:
    using OnCode = HardwareScanner::OnCode;

    HardwareScanListener(QWidget* child, OnCode onCode, bool enabled = true, QWidget* parent = nullptr);
    ~HardwareScanListener() override;

    QWidget* child() const { return child_; }
    // The current handler is read at every code; changing it needs no new subscription.
    void setOnCode(OnCode onCode) { onCode_ = std::move(onCode); }
    bool scanEnabled() const { return enabled_; }
    // Subscribes when switched on, unsubscribes when switched off.
    void setScanEnabled(bool enabled);
    bool subscribed() const { return bool(unsubscribe_); }

    // Shown, enabled, and on no route or on the current one.
    bool isActive_() const;

private:
    void sync_();

    QPointer<QWidget> child_;
    OnCode onCode_;
    bool enabled_;
    HardwareScanner::Unsubscribe unsubscribe_;
};

// A HardwareScanListener that is always enabled and passes a code on only
// while the route it was first shown in is the current one.
class RouteScanListener : public QWidget {
    Q_OBJECT
public:
    using OnCode = HardwareScanner::OnCode;

    RouteScanListener(QWidget* child, OnCode onCode, QWidget* parent = nullptr);

    QWidget* child() const;
    void setOnCode(OnCode onCode) { onCode_ = std::move(onCode); }
    HardwareScanListener* listener() const { return inner_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void deliver_(const QString& code);
    void lookUpRoute_();

    OnCode onCode_;
    HardwareScanListener* inner_;
    bool routeKnown_ = false;
    QPointer<QObject> route_;
};
