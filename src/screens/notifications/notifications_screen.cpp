/*
 * Turns pages of notifications from the server into the inbox screen: free functions translate one
 * item into titles, details, tones and day keys, and NotificationsScreen holds the loaded entries
 * and draws them. Loading, marking, filtering and selecting change the members first, then
 * refresh() picks a body kind and either rebuilds the widgets or refills the rows. _load hands its
 * answer to applyPage, which replaces the entries and may send the seen mark; _loadMore appends to
 * them, using the cursor the previous page left. The filter narrows the rows in the table layout,
 * while the narrow list shows the entries unfiltered.
 */
#include "screens/notifications/notifications_screen.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/notifications/notif_rows.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace notifications_screen {

namespace {

QString notifTr(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// A params map as the slot values of a translation, in the map's order.
i18n::Params notifParams(const JsonView& map) {
    i18n::Params out;
    const Json& m = map.map();
    for (auto it = m.begin(); it != m.end(); ++it) {
        const Json& v = it.value();
        QString text;
        // The integer test comes first because is_number() is true for integers too. A value that
        // asStr cannot read still fills its slot, with empty text.
        if (v.is_number_integer()) text = i18n::group(double(v.get<int64_t>()));
        else if (v.is_number()) text = format::numText(v.get<double>());
        else text = json::asStr(v).value_or(QString());
        out.append({QString::fromStdString(it.key()), text});
    }
    return out;
}

} // namespace

// "tr_" and "shift_" are prefixes, so tr_sent and tr_cancelled share a group, while staff_login
// and news must match exactly. Another kind becomes none, which kindLabel shows as a dash and no
// chip selects.
Group groupOf(const QString& kind) {
    if (kind.startsWith(QLatin1String("tr_"))) return Group::tr;
    if (kind == QLatin1String("staff_login")) return Group::staff;
    if (kind.startsWith(QLatin1String("shift_"))) return Group::shift;
    if (kind == QLatin1String("news")) return Group::news;
    return Group::none;
}

QString kindLabel(const QString& kind) {
    switch (groupOf(kind)) {
    case Group::tr: return notifTr("notifKindTr");
    case Group::staff: return notifTr("notifKindStaff");
    case Group::shift: return notifTr("notifKindShift");
    case Group::news: return notifTr("notifKindNews");
    case Group::none: break;
    }
    return QStringLiteral("\u2014");
}

QString chipLabel(std::optional<Group> g) {
    if (!g) return notifTr("notifChipAll");
    switch (*g) {
    case Group::tr: return notifTr("notifChipTr");
    case Group::staff: return notifTr("notifChipStaff");
    case Group::shift: return notifTr("notifChipShift");
    default: break;
    }
    return {};
}

// News carries its finished text in the item; other kinds carry a translation key with parameters,
// and without a key the title is empty.
QString title(const NotifItem& n) {
    if (n.type() == QLatin1String("news")) return n.s("title");
    const QString key = n.titleKey();
    if (key.isEmpty()) return {};
    return i18n::t(key, notifParams(n.params()));
}

// The details are added in a fixed order: detail line, actor, note. buildPane puts whichever comes
// first in the labelled row, so the order decides what is prominent.
NotifView view(const NotifItem& n, bool multi) {
    NotifView v;
    const QString kind = n.kind();
    struct Look {
        const char* kind;
        const char* glyph;
        const char* tone;
    };
    static constexpr Look looks[] = {
        {"tr_sent", "transfer", "accent"}, {"tr_accepted", "transfer", "accent"}, {"tr_rejected", "close", "neutral"},
        {"tr_cancelled", "close", "neutral"}, {"staff_login", "person", "neutral"}, {"shift_short", "warning", "warn"},
        {"shift_over", "arrowUp", "ok"},     {"news", "bell", "accent"},
    };
    // Defaults for a kind that is missing from the table above.
    v.glyph = QStringLiteral("note");
    v.tone = QStringLiteral("neutral");
    for (const Look& l : looks)
        if (kind == QLatin1String(l.kind)) {
            v.glyph = QString::fromLatin1(l.glyph);
            v.tone = QString::fromLatin1(l.tone);
        }

    if (const QString dk = n.detailKey().value_or(QString()); !dk.isEmpty()) {
        QString line = i18n::t(dk, notifParams(n.detailParams()));
        const std::optional<double> sv = n.shortValue();
        // Zero, a non-finite number or no value at all leaves the line as translated.
        if (sv && std::isfinite(*sv) && *sv != 0) line += QStringLiteral(" · ") + i18n::fmt(*sv);
        if (!line.isEmpty()) v.details << line;
    }
    if (const QString ak = n.actorKey().value_or(QString()); !ak.isEmpty()) {
        // An actor line without an actor's name is credited to the owner label.
        const QString who = n.actor().value_or(notifTr("staffOwner"));
        const QString line = i18n::t(ak, {{QStringLiteral("name"), who}});
        if (!line.isEmpty()) v.details << line;
    }
    if (const QString note = n.note().value_or(QString()); !note.isEmpty()) v.details << note;

    const int64_t sign = n.sign();
    // A finite amount wins over a count. Its sign is printed separately from the magnitude, so
    // -1500 becomes U+2212 followed by the grouped 1500, and zero becomes a dash.
    if (const std::optional<double> a = n.amount(); a && std::isfinite(*a)) {
        if (*a == 0) v.amount = QStringLiteral("\u2014");
        else v.amount = (*a > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + i18n::group(std::fabs(*a));
    } else if (const std::optional<int64_t> c = n.count()) {
        // A count takes its prefix from sign(), not from its own value: 3 with sign 1 starts with
        // "+3", and with sign 0 it is a plain "3".
        const QString prefix = sign >= 1 ? QStringLiteral("+") : sign < 0 ? QStringLiteral("\u2212") : QString();
        v.amount = prefix + QString::number(*c) + QLatin1Char(' ') + notifTr("notifPosShort");
    }
    v.amountTone = sign >= 1 ? QStringLiteral("ok") : sign < 0 ? QStringLiteral("bad") : QStringLiteral("muted");
    v.shortage = kind == QLatin1String("tr_accepted") && n.shortLines().value_or(0) > 0;

    if (const std::optional<JsonView> shop = n.m("shop")) {
        const bool main = shop->b("main");
        // The main shop is named only when multi is set; another branch is named either way.
        if (!main || multi) {
            const QString name = shop->s("name");
            const QString id = shop->s("id");
            // A branch whose name is just its number, such as "#12" for id "12", is wrapped in the
            // translated branch label; a real name is shown as it is.
            if (!main && !id.isEmpty() && name == QLatin1Char('#') + id)
                v.branch = i18n::t(QStringLiteral("branchBarLabel"), {{QStringLiteral("name"), name}});
            else v.branch = name;
        }
    }
    v.pending = kind == QLatin1String("tr_sent") && n.status() == QStringLiteral("pending");
    return v;
}

// The range test runs on the 64-bit value before the cast to int, so an oversized id gives nothing
// instead of a wrapped number. canTap asks this same function, so the open button appears just for
// items that _tap can act on.
std::optional<int> transferOf(const NotifItem& n) {
    if (n.tappable() != QStringLiteral("transfer")) return std::nullopt;
    const std::optional<int64_t> id = n.ref().iN("transfer_id");
    if (!id || *id == 0 || *id > INT32_MAX || *id < INT32_MIN) return std::nullopt;
    return int(*id);
}

bool after(const QString& a, const QString& b) {
    const auto ta = format::uzDate(a);
    const auto tb = format::uzDate(b);
    // Two offsets or a fraction of a second order the texts wrongly; the
    // instants do not.
    if (ta && tb) return *ta > *tb;
    // Reached when either text does not read as a time. If the server has no mark yet and b is
    // empty, a non-empty a compares greater, so applyPage counts the newest item as unseen.
    return a > b;
}

QString dayKey(const QString& createdAt) {
    const auto d = format::uzDate(createdAt);
    return d ? d->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString dayTitle(const QString& key) {
    // One reading of the clock serves both comparisons, so today and yesterday cannot be taken
    // from different sides of midnight.
    const QDateTime now = clock_::now();
    QString out;
    if (key == format::uzToday(now)) out = notifTr("periodDay");
    else if (key == format::uzToday(now.addSecs(-86400))) out = notifTr("dateYesterday");
    else {
        // Expects a key from dayKey: "2024-03-05" is split, reversed and joined to "05.03.2024".
        QStringList parts = key.split(QLatin1Char('-'));
        std::reverse(parts.begin(), parts.end());
        out = parts.join(QLatin1Char('.'));
    }
    return out.toUpper();
}

QPair<QColor, QColor> toneColors(const AppTokens& t, const QString& tone) {
    if (tone == QLatin1String("bad")) return {t.badSoft, t.badStrong};
    if (tone == QLatin1String("ok")) return {t.okSoft, t.okStrong};
    if (tone == QLatin1String("warn")) return {t.warnSoft, t.warnStrong};
    if (tone == QLatin1String("accent")) return {t.accentSoft, t.accentStrong};
    // "neutral" has no branch of its own and ends here, as does an unknown tone.
    return {t.surface2, t.text};
}

QColor amountColor(const AppTokens& t, const QString& amountTone) {
    if (amountTone == QLatin1String("ok")) return t.okStrong;
    if (amountTone == QLatin1String("bad")) return t.badStrong;
    return t.muted;
}

} // namespace notifications_screen

using namespace notifications_screen;

namespace {
// The bell, by the icon font's own name (the empty and failed views take those).
const QString kNotifBellIcon = QStringLiteral("notifications_none");
} // namespace

// ---- screen ----------------------------------------------------------------

NotificationsScreen::NotificationsScreen(QWidget* parent) : NotificationsScreen(Opts{}, parent) {}

NotificationsScreen::NotificationsScreen(Opts opts, QWidget* parent)
    : SubPage({.title = i18n::t(QStringLiteral("navNotifications")), .body = new QWidget}, parent) {
    setObjectName(QStringLiteral("notificationsScreen"));
    bodyHost_ = body();
    bodyHost_->setObjectName(QStringLiteral("notifBody"));
    bodyLay_ = new QVBoxLayout(bodyHost_);
    bodyLay_->setContentsMargins(0, 0, 0, 0);
    bodyLay_->setSpacing(0);
    // The width of the body, not of the window, decides between list and table, so its resizes are
    // the ones to watch.
    bodyHost_->installEventFilter(this);
    // Gives the screen a body before any load starts. loading_ begins as true, so this is the
    // loading view, also when autoLoad is off and the state is handed in later.
    refresh();
    if (opts.autoLoad) startLoad();
}

// Shared by the constructor, the retry button and the pull gestures. Nobody awaits the task, so
// _load has to guard itself against the screen closing meanwhile.
void NotificationsScreen::startLoad() { async::detach(_load(), QStringLiteral("notifications")); }

bool NotificationsScreen::eventFilter(QObject* o, QEvent* e) {
    if (o == bodyHost_ && e->type() == QEvent::Resize) {
        const Body want = bodyKind();
        // The other kinds look the same at any width. A refresh is needed just when a resize
        // crosses kTableWidth, for instance from 1010 to 990; resizes on one side of it leave the
        // rows alone.
        if ((want == Body::List || want == Body::Table) && tableWidth(bodyHost_->width()) != (want == Body::Table))
            refresh();
    }
    return SubPage::eventFilter(o, e);
}

// An entry without an id is keyed by its place, such as "#3". That key survives _loadMore, which
// appends at the end, but after applyPage it may name another entry. An index outside the list
// gives an empty key.
QString NotificationsScreen::entryKey(int entry) const {
    if (entry < 0 || entry >= entries_.size()) return {};
    const QString id = entries_[entry].id();
    return id.isEmpty() ? QStringLiteral("#%1").arg(entry) : id;
}

// The result holds indexes into entries_, so it is stale once applyPage has replaced the list.
QList<int> NotificationsScreen::filtered() const {
    QList<int> out;
    for (int i = 0; i < entries_.size(); ++i)
        if (!filter_ || groupOf(entries_[i].item.kind()) == *filter_) out << i;
    return out;
}

// A selection that the filter or a reload has removed is not an error: the first filtered entry
// stands in for it, and only an empty filtered list gives nothing.
std::optional<int> NotificationsScreen::shown() const {
    const QList<int> f = filtered();
    if (f.isEmpty()) return std::nullopt;
    if (selected_)
        for (int i : f)
            if (entryKey(i) == *selected_) return i;
    return f.first();
}

// Counts loaded entries, so the chip numbers grow as _loadMore adds pages. Without a group it
// includes news and unknown kinds, so the number for all can exceed the sum of the other chips.
int NotificationsScreen::countIn(std::optional<Group> g) const {
    int n = 0;
    for (const Entry& e : entries_)
        if (!g || groupOf(e.item.kind()) == *g) ++n;
    return n;
}

bool NotificationsScreen::anyUnread() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.unread; });
}

// ---- loading ---------------------------------------------------------------

QCoro::Task<void> NotificationsScreen::_load() {
    // The screen may be destroyed during the await. self turns null then and has to be tested
    // before any member is read.
    QPointer<NotificationsScreen> self(this);
    // If a pull starts load 2 while load 1 still waits, the answer to 1 finds generation_ at 2 and
    // is dropped, whichever of them arrives first.
    const int gen = ++generation_;
    loading_ = true;
    failed_ = false;
    // Shows the loading view when nothing is loaded yet; otherwise the rows already there stay up
    // during the request.
    refresh();
    std::exception_ptr failure;
    std::optional<NotifPage> page;
    try {
        QCoro::Task<NotifPage> t = Api::notifications();
        page = co_await std::move(t);
    } catch (...) {
        // Kept until after the catch so that a failure passes the same check as an answer: an
        // outdated one changes no state and shows no toast.
        failure = std::current_exception();
    }
    if (!self || gen != self->generation_) co_return;
    if (failure) {
        failed_ = true;
        loading_ = false;
        refresh();
        toast::loadFailed(failure);
        co_return;
    }
    applyPage(*page);
}

void NotificationsScreen::applyPage(const NotifPage& page) {
    entries_.clear();
    // The flag is copied into the entry so that _markAll can clear it without changing the item.
    for (const NotifItem& n : page.items()) entries_.append(Entry{n, n.b("unread")});
    next_ = page.next();
    // An empty cursor is treated as none: no More row is added, and _loadMore returns at once.
    if (next_ && next_->isEmpty()) next_.reset();
    multi_ = page.multi();
    const QString seen = page.seenAt();
    // Kept so that _loadMore can judge the items of later pages by the same mark.
    seenAt_ = seen.isEmpty() ? std::nullopt : std::optional<QString>(seen);
    loading_ = false;
    failed_ = false;
    refresh();
    // Once per visit: the newest item is newer than the server's mark.
    if (!seenSent_ && !entries_.isEmpty()) {
        // Takes the first item as the newest. The order is the server's; nothing is sorted here.
        const QString newest = entries_.first().createdAt();
        if (!newest.isEmpty() && after(newest, seen)) {
            // Set before the request goes out, so a later reload of this screen does not send the
            // mark again, even if this attempt fails.
            seenSent_ = true;
            sendSeen(newest);
        }
    }
}

void NotificationsScreen::applyFailed() {
    failed_ = true;
    loading_ = false;
    refresh();
}

void NotificationsScreen::sendSeen(const QString& at) {
    // The server's own text goes back, as it was sent.
    const QString mark = at;
    auto run = [mark]() -> QCoro::Task<void> {
        // The capture lives in the lambda object, which is gone when sendSeen returns, while the
        // coroutine may still be waiting. This copy lives in the coroutine's own frame and is made
        // before the first suspension, because the task starts running at once. No member of the
        // screen is used, so the request may outlive it.
        const QString sent = mark;
        try {
            QCoro::Task<Json> t = Api::notifSeen(sent);
            const Json answer = co_await std::move(t);
            const bool ignored = answer.is_object() && json::asBool(answer.value("ignored", Json(false)));
            // An ignored mark leaves the shared counter alone; otherwise it goes up by one, a
            // change its readers can notice.
            if (!ignored) {
                auto& closed = Shell::instance().subClosed;
                closed.setValue(closed.value() + 1);
            }
        } catch (...) {
            // A seen mark that did not arrive costs nothing: the count stays.
        }
    };
    async::detach(run(), QStringLiteral("notifications seen"));
}

QCoro::Task<void> NotificationsScreen::_loadMore() {
    // While a page is under way a second call returns here, so the same cursor is not requested
    // twice.
    if (!next_ || loadingMore_) co_return;
    QPointer<NotificationsScreen> self(this);
    const QString cursor = *next_;
    loadingMore_ = true;
    refresh();
    std::exception_ptr failure;
    std::optional<NotifPage> page;
    try {
        QCoro::Task<NotifPage> t = Api::notifications(cursor);
        page = co_await std::move(t);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        // next_ is left as it was, so the More row stays and the same page can be asked for again.
        toast::loadFailed(failure);
    } else {
        // Pages can overlap when new items arrive between two requests, so ids already listed are
        // skipped. Added ids are noted as well, which covers repeats within the page. Items
        // without an id cannot be compared and are kept.
        QSet<QString> known;
        for (const Entry& e : entries_)
            if (!e.id().isEmpty()) known.insert(e.id());
        for (const NotifItem& n : page->items()) {
            const QString id = n.s("id");
            if (!id.isEmpty() && known.contains(id)) continue;
            if (!id.isEmpty()) known.insert(id);
            bool unread = n.b("unread");
            const Json& own = n["own"];
            // With a mark and a boolean "own", the server's flag is replaced: an own item counts
            // as read, another as unread when it is newer than the mark. For a mark at 10:00, an
            // item from 09:00 is read and one from 11:00 unread.
            if (seenAt_ && own.is_boolean()) unread = !own.get<bool>() && after(n.s("created_at"), *seenAt_);
            entries_.append(Entry{n, unread});
        }
        next_ = page->next();
        if (next_ && next_->isEmpty()) next_.reset();
    }
    loadingMore_ = false;
    refresh();
}

void NotificationsScreen::_markAll() {
    if (entries_.isEmpty()) return;
    const QString at = entries_.first().createdAt();
    // The rows turn read at once, without waiting for the server. sendSeen reports no failure
    // back, so nothing turns them unread again.
    for (Entry& e : entries_) e.unread = false;
    refresh();
    sendSeen(at);
}

void NotificationsScreen::_tap(const NotifItem& n) {
    const std::optional<int> id = transferOf(n);
    if (!id) return;
    QPointer<Navigator> nav = Navigator::of(this);
    if (!nav) return;
    // From here on only locals are used: closing the route ends this screen, and n may live inside
    // it. That is also why the navigator is looked up before the close.
    const int transfer = *id;
    if (Route* r = nav->routeOf(this)) nav->close(r);
    // The inbox is gone now; the stock screen opens on the same navigator.
    async::detach(Shell::openSub(nav.data(), SubScreen::Inventory, false, transfer), QStringLiteral("open transfer"));
}

void NotificationsScreen::setFilter(std::optional<Group> g) {
    filter_ = g;
    // Without a selection, shown() falls to the first match of the new filter.
    selected_.reset();
    refresh();
}

void NotificationsScreen::select(const QString& key) {
    // The key is not checked here; shown() copes with one that matches nothing.
    selected_ = key;
    refresh();
}

// ---- building ----------------------------------------------------------------

void NotificationsScreen::refresh() {
    // The order of the tests matters. Loading wins only while there are no entries, so a reload
    // does not blank the list; a failure then wins over entries kept from an earlier load.
    Body kind = Body::Empty;
    if (loading_ && entries_.isEmpty()) kind = Body::Loading;
    else if (failed_) kind = Body::Failed;
    else if (!entries_.isEmpty()) kind = tableWidth(bodyHost_->width()) ? Body::Table : Body::List;
    // Widgets are rebuilt only when the kind changes. For the same kind the list widget is kept
    // and gets new rows.
    if (!built_ || kind != kind_) build(kind);
    else if (kind == Body::List || kind == Body::Table) fillRows();
    emit rebuilt();
}

void NotificationsScreen::build(Body kind) {
    built_ = true;
    kind_ = kind;
    // The old content is deleted later, not at once, because build can run inside one of its own
    // handlers: a tap on the retry button gets here through startLoad, _load and refresh.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // The old widgets exist until the event loop deletes them, so the guarded pointers would not
    // turn null by themselves yet.
    content_ = nullptr;
    list_ = nullptr;
    pane_ = nullptr;
    paneHost_ = nullptr;
    QPointer<NotificationsScreen> self(this);
    switch (kind) {
    case Body::Loading: content_ = new LoadingView(4); break;
    case Body::Failed: content_ = failedView(); break;
    case Body::Empty: content_ = emptyView(); break;
    case Body::List: {
        auto* l = new NotifListView(this, false);
        new PullToRefresh(l, [self] {
            if (self) self->startLoad();
        });
        list_ = l;
        content_ = l;
        break;
    }
    case Body::Table: content_ = buildTable(); break;
    }
    content_->setParent(bodyHost_);
    bodyLay_->addWidget(content_, 1);
    content_->show();
    // Has to come after content_ and list_ are set, since fillRows works through both.
    if (kind == Body::List || kind == Body::Table) fillRows();
}

QWidget* NotificationsScreen::failedView() {
    QPointer<NotificationsScreen> self(this);
    auto* retry = new DsButton(i18n::t(QStringLiteral("tryAgain")),
                               [self] {
                                   if (self) self->startLoad();
                               },
                               DsButtonKind::outline);
    retry->setObjectName(QStringLiteral("notifRetry"));
    auto* v = new EmptyState(kNotifBellIcon, i18n::t(QStringLiteral("loadFailed")),
                             i18n::t(QStringLiteral("loadFailedSub")), retry);
    v->setObjectName(QStringLiteral("notifFailed"));
    return v;
}

QWidget* NotificationsScreen::emptyView() {
    // No permission set means the owner is signed in; staff get a different explanation.
    const bool owner = !session::perms.has_value();
    auto* v = new EmptyState(kNotifBellIcon, i18n::t(QStringLiteral("notifEmpty")),
                             i18n::t(owner ? QStringLiteral("notifEmptyOwner") : QStringLiteral("notifEmptyStaff")));
    v->setObjectName(QStringLiteral("notifEmpty"));
    // The empty view sits in a scroll area so that pulling to refresh works here as it does on the
    // list.
    auto* scroll = new QScrollArea;
    scroll->viewport()->setAutoFillBackground(false);
    v->setAutoFillBackground(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll->setWidget(v);
    QPointer<NotificationsScreen> self(this);
    new PullToRefresh(scroll, [self] {
        if (self) self->startLoad();
    });
    return scroll;
}

// Builds the frame only. The top row and the pane host stay empty until fillRows fills them, and
// it finds the top row by its object name "notifTop", so the two must agree.
QWidget* NotificationsScreen::buildTable() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("notifTableLayout"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(theme::space::xxl, theme::space::xxs, theme::space::xxl, theme::space::xl);
    col->setSpacing(theme::space::base);

    auto* top = new QWidget(page);
    top->setObjectName(QStringLiteral("notifTop"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(theme::space::base);
    col->addWidget(top);

    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xl);
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("notifTableCard"));
    card->setRadius(24);
    card->setPadding(12);
    auto* l = new NotifListView(this, true);
    QPointer<NotificationsScreen> self(this);
    new PullToRefresh(l, [self] {
        if (self) self->startLoad();
    });
    card->setChild(l);
    list_ = l;
    row->addWidget(card, 1);
    auto* paneHost = new QWidget;
    // The pane keeps this width, and the card beside it takes the rest through its stretch of 1.
    paneHost->setFixedWidth(380);
    auto* paneLay = new QVBoxLayout(paneHost);
    paneLay->setContentsMargins(0, 0, 0, 0);
    paneHost_ = paneHost;
    row->addWidget(paneHost, 0, Qt::AlignTop);
    col->addLayout(row, 1);
    return page;
}

void NotificationsScreen::fillRows() {
    if (!list_) return;
    QList<NotifRow> rows;
    const bool table = kind_ == Body::Table;
    QList<int> order;
    // Only the table has chips, so the narrow list ignores the filter, even one that was set
    // before the body shrank.
    if (table) order = filtered();
    else
        for (int i = 0; i < entries_.size(); ++i) order << i;
    bool first = true;
    QString lastKey;
    for (int i : order) {
        const QString key = dayKey(entries_[i].createdAt());
        // A title goes in where the day changes, which relies on entries of one day standing
        // together: two items of 2024-05-02 and one of 2024-05-01 give title, item, item, title,
        // item.
        if (first || key != lastKey) {
            NotifRow d;
            d.kind = NotifRow::Day;
            d.day = key.isEmpty() ? QString() : dayTitle(key);
            // An unreadable time has no day; its rows follow without a title.
            if (!key.isEmpty()) rows << d;
        }
        first = false;
        lastKey = key;
        rows << NotifRow{NotifRow::Item, i, {}};
    }
    // Added even when the filter leaves no rows, so that further pages can still be reached. It
    // refers to no entry, hence -1.
    if (next_) rows << NotifRow{NotifRow::More, -1, {}};
    list_->setRows(rows);

    if (!table) return;
    // The chips and the mark-all button.
    if (auto* top = content_->findChild<QWidget*>(QStringLiteral("notifTop"))) {
        // Rebuilt on each fill, because the counts, the active chip and the button's handler
        // depend on the entries and the filter.
        ds::clearLayout(top->layout());
        auto* chips = new DsChipRow({}, top);
        QPointer<NotificationsScreen> self(this);
        const std::optional<Group> groups[] = {std::nullopt, Group::tr, Group::staff, Group::shift};
        for (const std::optional<Group>& g : groups) {
            auto* chip = new NotifChip(chipLabel(g), countIn(g), filter_ == g, [self, g] {
                if (self) self->setFilter(g);
            });
            static const char* const names[] = {"notifChipAll", "notifChipTr", "notifChipStaff", "notifChipShift"};
            // Relies on the enum's values: tr, staff and shift are 1, 2 and 3, matching their
            // places in names, and 0 is the chip for all. Reordering Group would mix up the names.
            chip->setObjectName(QString::fromLatin1(names[g ? int(*g) : 0]));
            chips->addChild(chip);
        }
        // The row shows the page under it.
        chips->scroller()->viewport()->setAutoFillBackground(false);
        if (QWidget* inner = chips->scroller()->widget()) inner->setAutoFillBackground(false);
        // buildTable gives this widget a QHBoxLayout, so the cast holds; plain QLayout::addWidget
        // takes no stretch.
        static_cast<QHBoxLayout*>(top->layout())->addWidget(chips, 1);
        auto* mark = new DsButton(i18n::t(QStringLiteral("notifMarkAll")), {}, DsButtonKind::outline, top);
        mark->setObjectName(QStringLiteral("notifMarkAll"));
        mark->setButtonHeight(36);
        mark->setIcon(QStringLiteral("check"));
        // The button gets a handler only while something is unread.
        if (anyUnread())
            mark->setOnTap([self] {
                if (self) self->_markAll();
            });
        top->layout()->addWidget(mark);
    }
    if (paneHost_) {
        ds::clearLayout(paneHost_->layout());
        pane_ = buildPane();
        paneHost_->layout()->addWidget(pane_);
    }
}

QWidget* NotificationsScreen::buildPane() {
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("notifDetail"));
    card->setRadius(24);
    card->setPadding(20);
    const std::optional<int> which = shown();
    // Reached when the filter matches nothing: the card keeps its place, and the property lets
    // others tell it from a filled one.
    if (!which) {
        card->setChild(new QWidget);
        card->setProperty("empty", true);
        return card;
    }
    const AppTokens& t = tk(this);
    const Entry& e = entries_[*which];
    const NotifView v = view(e.item, multi_);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::base);
    head->addWidget(new NotifTile(v.glyph, v.tone, 44), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* titleLabel = ds::plainLabel(title(e.item), DsType::text(17, {.color = t.text, .weight = 700}), true);
    titleLabel->setObjectName(QStringLiteral("notifDetailTitle"));
    texts->addWidget(titleLabel);
    texts->addWidget(ds::plainLabel(format::fmtDateTime(e.createdAt()), DsType::text(13, {.color = t.muted})));
    head->addLayout(texts, 1);
    col->addLayout(head);
    col->addSpacing(theme::space::base);

    auto addRow = [&](const char* name, const QString& label, const QString& value, const QColor& c) {
        auto* r = new NotifPaneRow(label, value, c);
        r->setObjectName(QString::fromLatin1(name));
        col->addWidget(r);
    };
    addRow("notifRowType", i18n::t(QStringLiteral("notifRowType")), kindLabel(e.item.kind()), QColor());
    if (!v.details.isEmpty()) {
        // The first detail gets the labelled row, in the error colour when an accepted transfer
        // came up short; the rest follow as muted lines.
        addRow("notifRowDetail", i18n::t(QStringLiteral("notifRowDetail")), v.details.first(),
               v.shortage ? t.badStrong : QColor());
        for (int i = 1; i < v.details.size(); ++i) {
            auto* more = ds::plainLabel(v.details[i], DsType::text(13, {.color = t.muted}), true);
            more->setObjectName(QStringLiteral("notifDetailLine"));
            more->setContentsMargins(0, theme::space::xs, 0, theme::space::xs);
            col->addWidget(more);
        }
    }
    if (v.branch && !v.branch->isEmpty())
        addRow("notifRowBranch", i18n::t(QStringLiteral("notifRowBranch")), *v.branch, QColor());
    // A pending transfer shows that state in place of new or read, so there is one status row
    // either way.
    if (v.pending)
        addRow("notifRowStatus", i18n::t(QStringLiteral("notifRowStatus")), i18n::t(QStringLiteral("notifTrPending")),
               t.warnStrong);
    else
        addRow("notifRowStatus", i18n::t(QStringLiteral("notifRowStatus")),
               i18n::t(e.unread ? QStringLiteral("notifStatusNew") : QStringLiteral("notifStatusRead")), QColor());
    addRow("notifRowAmount", i18n::t(QStringLiteral("notifRowAmount")), v.amount.value_or(QStringLiteral("\u2014")),
           v.amount ? amountColor(t, v.amountTone) : QColor());
    if (canTap(e.item)) {
        col->addSpacing(theme::space::xl);
        QPointer<NotificationsScreen> self(this);
        // A copy, because e points into entries_, which a reload may replace before the button is
        // tapped.
        const NotifItem item = e.item;
        auto* open = new DsButton(i18n::t(QStringLiteral("notifOpenTransfer")), [self, item] {
            if (self) self->_tap(item);
        });
        open->setObjectName(QStringLiteral("notifOpenTransfer"));
        open->setIcon(QStringLiteral("chevron_right"));
        open->setButtonHeight(56);
        open->setExpand(true);
        col->addWidget(open);
    }
    card->setChild(box);
    return card;
}
