#pragma once
// The bar above a page that tells about a lost connection and about
// operations waiting in the outbox or failed there, and the round chip of
// the headers that counts them. Both read the outbox afresh whenever the
// connection, the outbox or its replay changes, and a tap on either opens the
// pending-operations page.

#include "ui/ds_controls.h"

#include <QString>

namespace offline_bar {
// Days after which an operation still in the outbox turns the bar red.
inline constexpr double kOldDays = 3.0;

struct Look {
    bool shown = false;
    QString tone;  // "bad", "accent" or "warn"
    QString icon;  // an icon name: "wifi_off", "warning" or "cloud_upload"
    QString text;
};
// What the bar shows; ageDays is the age of the oldest operation (0 for an empty outbox);
// held is how many of the problems are writes held on a record that waits on a person.
Look look(bool offline, int waiting, int problems, bool syncing, double ageDays, int held = 0);

struct ChipLook {
    bool shown = false;
    QString icon;  // "cloud_off", "cloud_sync" or "cloud_upload"
    int count = 0;
};
ChipLook chipLook(bool offline, int total, bool syncing);
} // namespace offline_bar

class OfflineBar : public DsTappable {
    Q_OBJECT
public:
    explicit OfflineBar(QWidget* parent = nullptr);
    const offline_bar::Look& current() const { return look_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    QFont textFont() const;
    qreal textWidth(int w) const;
    offline_bar::Look look_;
};

class SyncChip : public DsIconButton {
    Q_OBJECT
public:
    explicit SyncChip(QWidget* parent = nullptr);
    const offline_bar::ChipLook& current() const { return look_; }

private:
    void rebuild();
    offline_bar::ChipLook look_;
};
