#pragma once
// The main window of a signed-in shop: a desk layout from 1000 logical pixels
// (rail, side panel, top bar, bars and the desk navigator) and a phone layout
// below (bars, header, tab body and the tab bar). It owns the loads behind its
// chrome: the unread count with the bell flag, the current shift, the
// announcements and the support contacts.

#include "core/json.h"
#include "core/json_view.h"
#include "core/models/notifications.h"
#include "core/models/shifts.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class Navigator;
class OfflineBar;
class QBoxLayout;
class QKeyEvent;
class QLabel;
class QVBoxLayout;

// One entry of the desk navigation table; the label key is also its permission key.
struct NavItem {
    QString labelKey;
    QString glyph;
    NavTarget target;
};

struct NavGroup {
    QString key;
    QList<NavItem> items;
};

namespace app_shell {
// The desk navigation table, every group and entry in order.
const QList<NavGroup>& navTable();
// The groups with at least one entry that the user may see.
QList<NavGroup> visibleGroups();
// The rail's label of a group and the side panel's label of an entry.
QString groupLabel(const QString& key);
QString pcLabel(const QString& labelKey);
// The phone tab bar's entries: tab, glyph, permission key.
struct DockEntry {
    AppTab tab;
    QString glyph;
    QString permKey;
};
const QList<DockEntry>& dockTable();
// Whether the shop's terms keep the notification requests back.
bool termsBlock(const std::optional<JsonView>& shop);
} // namespace app_shell

class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(QWidget* parent = nullptr);
    ~AppShell() override;

    static constexpr int kDeskWidth = 1000;
    // The width a window of this width gives a tab's body and its pages.
    static int bodyWidthFor(int windowWidth, bool sidePanel);

    bool desk() const { return desk_; }
    int unread() const { return unread_; }
    std::optional<bool> bellOn() const { return bellOn_; }
    const QList<Announce>& announces() const { return announces_; }
    const Json& support() const { return support_; }
    const std::optional<Shift>& shift() const { return shift_; }
    std::optional<int> pickedGroup() const { return group_; }
    bool collapsed() const { return collapsed_; }
    // The rail group the side panel shows now.
    int selectedGroup() const;
    // The tab body shown now and its key.
    QWidget* tabBody() const;
    QString tabBodyKey() const;
    Navigator* deskNavigator() const { return deskNav_; }

    // The visible groups' index for the tab and the active key.
    static int _groupOf(AppTab tab, const QList<NavGroup>& groups, const std::optional<QString>& activeKey);
    static bool _announceFor(const Announce& a, const std::optional<JsonView>& shop);
    bool _showBell() const;
    // The tab the window shows: the add-debt and profile tabs show as the menu.
    static AppTab _tab();
    std::optional<QString> activeKey() const;

    void didChangeAppLifecycleState(Qt::ApplicationState state);
    bool _onKey(QKeyEvent* e);
    // Escape that no field or sheet took closes the desk's top page.
    bool _onEscape(QObject* watched, QKeyEvent* e);

    // Rail and side-panel callbacks.
    void selectGroup(int index);
    void toggleCollapsed();
    void collapse();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildLayout();
    void rebuild();
    void rebuildDesk();
    void rebuildPhone();
    void rebuildBars();
    void rebuildDock();
    void rebuildTopBar();
    bool waitForRelease(std::initializer_list<QWidget*> parts);
    void placeTabBody(QVBoxLayout* holder);
    void publishBodyWidth();
    void _onShell();
    void _onKassaView();
    QCoro::Task<void> _loadUnread();
    QCoro::Task<void> _loadShift();
    QCoro::Task<void> loadAnnounce();
    QCoro::Task<void> loadSupport();
    void startUnread();
    void startShift();

    int64_t refreshedAt_;
    int unread_ = 0;
    std::optional<bool> bellOn_;
    QList<Announce> announces_;
    Json support_ = Json::object();
    bool collapsed_ = false;
    std::optional<int> group_;
    std::optional<Shift> shift_;
    std::optional<QString> seenKey_;
    std::optional<AppTab> seenTab_;

    bool desk_ = false;
    bool built_ = false;
    bool building_ = false;
    bool rebuildWaits_ = false;
    QPointer<QWidget> frame_;
    QPointer<Navigator> deskNav_;
    QPointer<QWidget> deskFirst_;
    QPointer<QWidget> railBox_, sideBox_, topBar_, barsBox_, headerBox_, contentBox_, dockBox_;
    QPointer<QWidget> announceBox_, branchBar_;
    QPointer<QWidget> body_;
    QString bodyKey_;
};
