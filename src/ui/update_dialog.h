#pragma once
// The update offer: a small modal dialog over the main window with the
// release, its notes, the download progress and the failure of an attempt.

#include "core/updater/release.h"

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(Release release, std::function<void()> onLater, QWidget* parent = nullptr);

    bool running() const { return progress_.has_value(); }
    QString errorText() const { return error_.value_or(QString()); }
    // Starts an attempt (the update button).
    void go();
    QCoro::Task<void> attempt();

    void reject() override;

    // Whether a failed attempt may offer this address in the browser.
    static bool offersBrowser(const QUrl& url);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void refresh();
    Release release_;
    std::function<void()> onLater_;
    std::optional<double> progress_;
    QString status_;
    std::optional<QString> error_;
    bool browserOffered_ = false;

    QLabel* forcedHint_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* browser_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* update_ = nullptr;
};

// Wires the updater to the views (offer, notices, the last failed install) and starts it.
void startAppUpdater();
