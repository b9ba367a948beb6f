#pragma once
// The terms acceptance views: the owner's gate and the employee's
// wait-for-the-owner view.

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

class TermsGate : public QWidget {
    Q_OBJECT
public:
    TermsGate(const QString& version, std::optional<QString> effectiveAt, std::function<void()> later,
              std::function<QCoro::Task<void>()> accepted, QWidget* parent = nullptr);

    QString version() const { return version_; }
    bool hasLater() const { return bool(later_); }

private:
    QCoro::Task<void> accept();
    QString version_;
    std::function<void()> later_;
    std::function<QCoro::Task<void>()> accepted_;
    QCheckBox* agree_;
    QPushButton* accept_;
    QLabel* error_;
    bool busy_ = false;
};

class TermsOwnerNeeded : public QWidget {
    Q_OBJECT
public:
    explicit TermsOwnerNeeded(std::function<QCoro::Task<void>()> retry, QWidget* parent = nullptr);
    // How long the retry button stays busy after a tap.
    static constexpr int kRetryBusyMs = 1200;

private:
    std::function<QCoro::Task<void>()> retry_;
};

namespace terms {
// The sign-out offered by both views.
void signOut();
} // namespace terms
