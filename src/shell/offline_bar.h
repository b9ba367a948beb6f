#pragma once
// The bar above a page that tells about a lost connection and about
// operations waiting in the outbox or failed there.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;

namespace offline_bar {
struct Look {
    bool shown = false;
    QString tone;  // "bad", "accent" or "warn"
    QString icon;  // "wifi_off", "cloud_upload" or "warning"
    QString text;
};
// What the bar shows; oldestAgeMs is the age of the oldest waiting or failed
// operation, when known.
Look look(bool offline, int waiting, int failed, bool syncing, std::optional<int64_t> oldestAgeMs);
} // namespace offline_bar

class OfflineBar : public QWidget {
    Q_OBJECT
public:
    explicit OfflineBar(QWidget* parent = nullptr);
    const offline_bar::Look& current() const { return look_; }

signals:
    // A tap: the pending-operations page is to be opened.
    void openPending();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void rebuild();
    offline_bar::Look look_;
    QLabel* icon_;
    QLabel* text_;
    QLabel* chevron_;
};
