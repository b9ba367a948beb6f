#pragma once
// The home tab's body: one summary request shown as the loading view, the
// error view with its retry, or the content column in a scrolling list.

#include "core/models/dashboard.h"
#include "shell/nav.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

struct AppTokens;
class DashboardState;
class QScrollArea;
class QVBoxLayout;

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    // Without load the screen waits for preload (pictures of each state).
    explicit DashboardScreen(const QString& key, QWidget* parent = nullptr, bool load = true);
    // Shows the given answer or failure without a request.
    void preload(std::optional<Dashboard> data, std::exception_ptr error = {});
    DashboardState* state() const { return state_; }
    QString key() const { return key_; }
    // The view shown now: the loading or error view, or the scrolling list.
    QWidget* shownView() const { return shown_; }
    // The content column inside the list (null while none is shown).
    QWidget* content() const { return content_; }
    // Rebuilds the view from the state.
    void rebuild();
    // The width the layouts decide by: the screen's own.
    int bodyWidth() const { return width(); }

    // Shell::openSub with this screen as the context.
    QCoro::Task<void> _go(SubScreen sub);
    // The goal sheet; a saved goal is shown at once, without a request.
    QCoro::Task<void> _openGoal();
    // The discount sheet for the expiring goods; after a save a quiet reload.
    QCoro::Task<void> _openDiscount();

    // The narrow column and its parts.
    QWidget* narrowColumn();
    QWidget* quickRow();
    QWidget* tilesView();
    QWidget* summaryRow(const QString& icon, QWidget* subtitle, const QString& title, QWidget* iconOverride = nullptr,
                        std::function<void()> onTap = {}, std::function<QWidget*(QWidget*)> wrapIcon = {});

    // The desk arrangement and its cards.
    QWidget* _pcLayout(const Dashboard& d, bool debtsVisible);
    QWidget* _pcCard(QWidget* child, std::optional<QMargins> padding = std::nullopt);
    QWidget* _pcHead(const QString& title, const QString& action, std::function<void()> onTap);
    QWidget* _pcWeek(const Dashboard& d, std::function<void()> onMonth);
    QWidget* _pcLowStock(const Dashboard& d);
    QWidget* _pcRecent(const Dashboard& d);
    QWidget* _pcOverdue(const Dashboard& d);
    QList<QWidget*> _pcExtras(const Dashboard& d, bool debtsVisible, const AppTokens& tokens);
    // A tap that opens the sub-screen through _go.
    std::function<void()> goTo(SubScreen sub);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildContent();
    void dropShown();
    QString key_;
    DashboardState* state_;
    QVBoxLayout* lay_;
    QPointer<QWidget> shown_;
    QPointer<QWidget> content_;
    QPointer<QWidget> refreshing_;
    bool wide_ = false;
    bool stacked_ = false;
    bool hadData_ = false;
};
