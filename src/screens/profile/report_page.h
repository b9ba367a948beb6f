#pragma once
// The daily report's settings: on or off, the hour it is sent, a preview of
// the text as a chat bubble, the warning when no Telegram chat is linked (with
// the bot's link), and a send-now button.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

struct KfSpec;

class DsButton;

namespace profile_widgets {
// Opens a link in the application registered for it; a text that is no valid
// link, a failed launch or a refusal shows the "error" toast.
QCoro::Task<void> openExternalLink(QString url);
} // namespace profile_widgets

namespace report_rules {
// The hours offered.
const QList<int>& hours();
// "20:00".
QString hourLabel(int hour);
// Six columns from 520 px of the block's width, else three.
int hourColumns(int width);
// The bot's public link, only for a name of 5 to 32 letters, digits or
// underscores (one leading "@" dropped); none for any other name.
std::optional<QString> botLink(const QString& name);

// The preview answer read leniently.
struct Preview {
    QString text;
    bool linked = false;
    QString bot;
};
Preview readPreview(const Json& answer);
// The toast line of a failed send: the service's code mapped to its text.
QString sendFailureText(std::exception_ptr e);
// The preview bubble's gentle tilt: a degree either way about its bottom-left corner.
const KfSpec& bubbleTilt();
} // namespace report_rules

class ReportSettingsState : public QObject {
    Q_OBJECT
public:
    explicit ReportSettingsState(QObject* parent = nullptr);

    bool enabled() const { return want_->enabled; }
    int hour() const { return want_->hour; }
    const std::optional<report_rules::Preview>& preview() const { return preview_; }
    bool sending() const { return sending_; }
    bool branch() const { return branch_; }
    // A save is on its way.
    bool saving() const { return want_->saving; }

    QCoro::Task<void> _loadPreview();
    // Shows a preview without loading (fixtures).
    void preload(std::optional<report_rules::Preview> preview);
    bool loadStarted() const { return loadStarted_; }
    void markLoadStarted() { loadStarted_ = true; }
    // Shows the values at once and saves both. One save at a time: a change
    // made while one runs is sent when it ends, with the newest values.
    void _save(std::optional<bool> enabled = std::nullopt, std::optional<int> hour = std::nullopt);
    QCoro::Task<void> _sendNow();

signals:
    void changed();

private:
    // What the page shows and a save in flight must end with; shared with the
    // save so that a change made just before the page closes still arrives.
    struct Wanted {
        bool enabled = true;
        int hour = 22;
        bool saving = false;
        bool again = false;
    };
    static QCoro::Task<void> saveLoop(std::shared_ptr<Wanted> want);
    std::shared_ptr<Wanted> want_;
    std::optional<report_rules::Preview> preview_;
    bool sending_ = false;
    bool branch_ = false;
    bool loadStarted_ = false;
};

// The six hour buttons in one row of six or two rows of three, by their width.
class HourGrid : public QWidget {
    Q_OBJECT
public:
    HourGrid(int selected, std::function<void(int)> onTap, QWidget* parent = nullptr);
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    QList<QWidget*> buttons_;
};

class ReportSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit ReportSettingsView(QWidget* parent = nullptr);
    ReportSettingsState* state() const { return state_; }
    DsButton* sendButton() const { return send_; }
    void rebuild();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* bubble();
    ReportSettingsState* state_;
    QWidget* holder_;
    QPointer<QWidget> body_;
    QPointer<DsButton> send_;
};
