/*
 * Ties a subscription to HardwareScanner to a widget's lifetime and enabled state.
 * HardwareScanListener subscribes through sync_ with two callbacks, one taking the code and one
 * telling whether the widget is on the current route. RouteScanListener wraps such a listener and,
 * at delivery, checks again against the route it remembered.
 */
#include "ui/scanner/scan_listener.h"

#include <QVBoxLayout>

namespace {
void wrap(QWidget* host, QWidget* child) {
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    if (child) lay->addWidget(child);
}
} // namespace

HardwareScanListener::HardwareScanListener(QWidget* child, OnCode onCode, bool enabled, QWidget* parent)
    : QWidget(parent), child_(child), onCode_(std::move(onCode)), enabled_(enabled) {
    setObjectName(QStringLiteral("hardwareScanListener"));
    wrap(this, child);
    sync_();
}

HardwareScanListener::~HardwareScanListener() {
    if (unsubscribe_) unsubscribe_();
}

void HardwareScanListener::setScanEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    sync_();
}

void HardwareScanListener::sync_() {
    // The old subscription goes first, so that one widget never holds two and handles a code
    // twice.
    if (unsubscribe_) {
        unsubscribe_();
        unsubscribe_ = nullptr;
    }
    if (!enabled_) return;
    // Guarded, so that a callback does nothing once the widget is gone.
    QPointer<HardwareScanListener> self(this);
    unsubscribe_ = HardwareScanner::listen(
        [self](const QString& code) {
            if (self && self->onCode_) self->onCode_(code);
        },
        [self] { return self && self->isActive_(); });
}

bool HardwareScanListener::isActive_() const {
    // A page under another page is hidden by the navigator, and a hidden view
    // is not on the current screen.
    if (!enabled_ || !isVisible()) return false;
    return scanner::isCurrentRoute(scanner::routeOf(this));
}

RouteScanListener::RouteScanListener(QWidget* child, OnCode onCode, QWidget* parent)
    : QWidget(parent), onCode_(std::move(onCode)) {
    setObjectName(QStringLiteral("routeScanListener"));
    inner_ = new HardwareScanListener(child, [this](const QString& code) { deliver_(code); }, true);
    wrap(this, inner_);
}

QWidget* RouteScanListener::child() const { return inner_->child(); }

void RouteScanListener::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    lookUpRoute_();
}

void RouteScanListener::lookUpRoute_() {
    if (routeKnown_) return;
    // Set even when no route is found: that answer is kept too, and deliver_ then lets codes
    // through.
    routeKnown_ = true;
    route_ = scanner::routeOf(this);
}

void RouteScanListener::deliver_(const QString& code) {
    lookUpRoute_();
    if (route_ && !scanner::isCurrentRoute(route_)) return;
    if (onCode_) onCode_(code);
}
