#pragma once
// The phone layout's menu tab: a section search, the shop card, the grid of
// group cards (each opening a sheet of its entries), the branch switch, the
// appearance, lite mode and the sign-out. Its groups come from the one table
// of menu destinations that the section search and the desk palette read too.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QVBoxLayout;

// One destination of the menu.
struct MenuEntry {
    QString key;  // stable name of the entry (object names, tests)
    QString label;
    QString glyph;
    bool visible = true;
    int unread = 0;
    std::function<void(QWidget* context)> open;
    // The word for the group card's summary: none = the label, empty = left out.
    std::optional<QString> shortWord;
};

struct MenuGroup {
    QString key;
    QString title;
    QString glyph;
    QList<MenuEntry> entries;
    QList<MenuEntry> visible() const;
};

namespace menu_screen {

// The six groups in order, hidden entries included. The support map holds the
// answer of the support contacts ("phone", "telegram"); unread is the count on
// the notifications entry. Permissions, the outbox and the shell are read now.
QList<MenuGroup> menuGroups(const Json& support = Json::object(), int unread = 0);
// The groups with at least one visible entry.
QList<MenuGroup> shownGroups(const QList<MenuGroup>& groups);
// The group card's summary line and red badge.
QString summaryLine(const MenuGroup& group);
int badgeCount(const MenuGroup& group);
// The section search's matches: visible entries whose label holds the query
// (trimmed, any case), group after group; every visible entry for an empty query.
QList<MenuEntry> sectionMatches(const QList<MenuGroup>& groups, const QString& query);
// The section search sheet; without groups, the shown groups of the defaults.
QCoro::Task<void> showSectionSearch(QWidget* context, std::optional<QList<MenuGroup>> groups = std::nullopt);

// Cards per row of the group grid for a window this wide.
int gridColumns(int windowWidth);

// The product's logo mark is drawn by the sign-in views' layer, which installs it.
void setLogoMark(std::function<QWidget*()> make);

} // namespace menu_screen

class MenuScreen : public QWidget {
    Q_OBJECT
public:
    explicit MenuScreen(QWidget* parent = nullptr);

    const Json& support() const { return support_; }
    int unread() const { return unread_; }
    // The groups the grid shows now.
    const QList<MenuGroup>& shown() const { return shown_; }
    QGridLayout* grid() const { return grid_; }
    int columns() const { return columns_; }

    void _search();
    void _openGroup(const MenuGroup& group);
    QCoro::Task<void> _logout();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    void rebuildGrid();
    void rebuildLite();
    QCoro::Task<void> loadSupport();
    QCoro::Task<void> loadUnread();

    Json support_ = Json::object();
    int unread_ = 0;
    QList<MenuGroup> shown_;
    int columns_ = 0;
    bool gridWaits_ = false;
    QVBoxLayout* col_ = nullptr;
    QPointer<QWidget> gridBox_;
    QGridLayout* grid_ = nullptr;
    QPointer<QWidget> liteBox_;
};
