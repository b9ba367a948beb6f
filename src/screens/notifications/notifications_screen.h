#pragma once
// The shop's notifications inbox: transfers between branches, staff sign-ins,
// cash differences of closed shifts and the service's news, page by page.
// It tells the server how far the user has seen and opens the transfer a
// notification is about. Below a body width of 1000 a list grouped by day;
// from 1000 a table with filter chips, mark-all and a detail pane.

#include "core/models/notifications.h"
#include "screens/notifications/notif_rows.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class NotificationsScreen;
class QVBoxLayout;
struct AppTokens;

namespace notifications_screen {

enum class Group { none, tr, staff, shift, news };

// The presentation of one notification.
struct NotifView {
    QString glyph, tone;
    QStringList details;
    std::optional<QString> amount;
    // "ok", "bad" or "muted": the strong success or error colour, or the muted text.
    QString amountTone;
    bool shortage = false;
    std::optional<QString> branch;
    bool pending = false;
};

// One loaded notification and its unread flag, which the screen changes.
struct Entry {
    NotifItem item;
    bool unread = false;
    QString id() const { return item.s("id"); }
    QString createdAt() const { return item.s("created_at"); }
};

Group groupOf(const QString& kind);
QString kindLabel(const QString& kind);
// The chip label of a filter (none: all).
QString chipLabel(std::optional<Group> g);
QString title(const NotifItem& n);
NotifView view(const NotifItem& n, bool multi);
// The transfer a notification opens, when it opens one.
std::optional<int> transferOf(const NotifItem& n);
inline bool canTap(const NotifItem& n) { return transferOf(n).has_value(); }
// a after b: as instants when both read as times, else as texts (any text is
// after the empty one).
bool after(const QString& a, const QString& b);
// The Uzbekistan date of a server time as yyyy-mm-dd, empty when unreadable.
QString dayKey(const QString& createdAt);
// Today, yesterday or day.month.year, in upper case.
QString dayTitle(const QString& key);
// The tile colours of a tone: fill and glyph.
QPair<QColor, QColor> toneColors(const AppTokens& t, const QString& tone);
QColor amountColor(const AppTokens& t, const QString& amountTone);

} // namespace notifications_screen

class NotificationsScreen : public SubPage {
    Q_OBJECT
public:
    using Entry = notifications_screen::Entry;
    using Group = notifications_screen::Group;
    static constexpr int kTableWidth = 1000;
    // Only the first eight of the loaded list move.
    static constexpr int kAnimated = 8;

    struct Opts {
        bool autoLoad = true;  // false: the gallery and tests hand the state in
    };
    explicit NotificationsScreen(QWidget* parent = nullptr);
    NotificationsScreen(Opts opts, QWidget* parent = nullptr);

    static bool tableWidth(int bodyWidth) { return bodyWidth >= kTableWidth; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _loadMore();
    void _markAll();
    // Closes the inbox, then opens the stock screen on the notification's transfer.
    void _tap(const NotifItem& n);
    void setFilter(std::optional<Group> g);
    // Selects by the entry's key (its id; an entry without one by its place).
    void select(const QString& key);
    QString entryKey(int entry) const;

    // The state as the gallery and tests set and read it.
    void applyPage(const NotifPage& page);
    void applyFailed();
    const QList<Entry>& entries() const { return entries_; }
    const std::optional<QString>& next() const { return next_; }
    bool multi() const { return multi_; }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    bool loadingMore() const { return loadingMore_; }
    bool seenSent() const { return seenSent_; }
    const std::optional<QString>& seenAt() const { return seenAt_; }
    std::optional<Group> filter() const { return filter_; }
    const std::optional<QString>& selected() const { return selected_; }
    // The filtered list of the table and the notification its pane shows.
    QList<int> filtered() const;
    std::optional<int> shown() const;
    int countIn(std::optional<Group> g) const;
    bool anyUnread() const;

    enum class Body { Loading, Failed, List, Table, Empty };
    Body bodyKind() const { return kind_; }
    NotifListView* list() const { return list_; }
    QWidget* detailPane() const { return pane_; }

signals:
    void rebuilt();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void refresh();
    void build(Body kind);
    QWidget* buildTable();
    QWidget* buildPane();
    QWidget* emptyView();
    QWidget* failedView();
    void fillRows();
    void sendSeen(const QString& at);
    void startLoad();

    QWidget* bodyHost_ = nullptr;
    QVBoxLayout* bodyLay_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<NotifListView> list_;
    QPointer<QWidget> pane_;
    QPointer<QWidget> paneHost_;
    Body kind_ = Body::Loading;
    bool built_ = false;

    QList<Entry> entries_;
    std::optional<QString> next_;
    bool multi_ = false;
    bool loading_ = true;
    bool failed_ = false;
    bool loadingMore_ = false;
    bool seenSent_ = false;
    int generation_ = 0;
    std::optional<QString> seenAt_;
    std::optional<QString> selected_;
    std::optional<Group> filter_;
};
