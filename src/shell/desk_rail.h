#pragma once
// The desk layout's navigation columns: the blue rail (brand tile, one button
// per navigation group, the expand button, the shop's avatar) and the glass side
// panel listing the selected group's pages, with the support sheet. Both are
// stateless: the main window hands them their inputs on every rebuild.

#include "core/json.h"
#include "shell/app_shell.h"
#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace desk_rail {
// Two letters for a name: the first two characters of one word, or the first
// character of each of the first two words, upper-cased; characters are grapheme
// clusters. "ZM" without a name (none) or without a word.
QString initials(const std::optional<QString>& name);
// The first character (grapheme) of a text; empty for an empty text.
QString firstGrapheme(const QString& text);
// The rail's group glyph.
QString groupGlyph(const QString& key);
// The logo mark inside the brand tile. The product logo lives with the sign-in
// screens above the shell, which install its maker at start; none draws the tile empty.
void setBrandMark(std::function<QWidget*(QWidget* parent)> make);
// A new logo mark in the parent (the phone home header's tile too); null when none is installed.
QWidget* brandMark(QWidget* parent);
} // namespace desk_rail

struct RailInput {
    QList<NavGroup> groups;
    int selected = 0;
    bool collapsed = false;
    std::function<void(int index)> onSelect;
    std::function<void()> onExpand;
};

// One group of the rail: the glyph over the label.
class RailGroupButton : public DsTappable {
    Q_OBJECT
public:
    RailGroupButton(const QString& key, const QString& label, bool selected, DsTap tap, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString shownLabel() const;
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    bool selected_;
    QLabel* text_ = nullptr;
};

class DeskRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 76;
    explicit DeskRail(QWidget* parent = nullptr);
    void set(RailInput in);
    static QString _label(const QString& key) { return app_shell::groupLabel(key); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* col_;
};

struct SidePanelInput {
    NavGroup group;
    AppTab tab = AppTab::Home;  // the shown tab (profile and add-debt show as the menu)
    std::optional<QString> activeKey;
    bool bell = false;
    int unread = 0;
    Json support = Json::object();  // "phone" and "telegram"
    std::function<void()> onCollapse;
};

// One row of the side panel as it shows.
struct SideEntry {
    NavItem item;
    int badge = 0;
    bool badgeRed = false;
    bool active = false;
};

namespace side_panel {
QString _pcLabel(const QString& labelKey);
// The panel's title of a group.
QString title(const QString& groupKey);
bool _active(const NavItem& item, AppTab tab, const std::optional<QString>& activeKey);
// Whether the contacts give the support sheet at least one row.
bool hasSupport(const Json& support);
// The rows of the selected group, in table order, with their badges.
QList<SideEntry> entries(const SidePanelInput& in);
// The support sheet: a row per usable contact; a chosen row closes the sheet, then opens its link.
QCoro::Task<void> _openSupport(QWidget* context, QString phone, QString telegram);
} // namespace side_panel

class SideItem : public DsTappable {
    Q_OBJECT
public:
    SideItem(const SideEntry& entry, DsTap tap, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString shownLabel() const;
    int badge() const { return entry_.badge; }
    bool active() const { return entry_.active; }
    QColor badgeColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    SideEntry entry_;
    QString label_;
    QLabel* text_ = nullptr;
    QWidget* bar_ = nullptr;
};

class DeskSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 230;
    explicit DeskSidePanel(QWidget* parent = nullptr);
    void set(SidePanelInput in);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* col_;
};
