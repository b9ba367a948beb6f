/*
 * Fetches reminders and customers, keeps them with the user's choices in s_, and draws the screen
 * from that state. The free functions up front hold the rules: they turn a log record into a
 * badge, a filter match, a tap action or a line of text, and the widgets below ask them rather
 * than judging a status themselves. Data enters through _load, which passes it to applyLoaded;
 * most setters change one field of s_ and call rebuild, which replaces the whole content widget.
 * Content must therefore not be deleted while its own tap handler is running, which is why
 * deletions and several callbacks are deferred to the event loop.
 */
#include "screens/customers/reminders_screen.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "ui/links.h"
#include "screens/customers/reminder_desk.h"
#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The literals hold Cyrillic and typographic apostrophes, so they must be decoded as UTF-8; the
// translation keys passed to remKey are plain ASCII, for which Latin-1 is enough.
QString remTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
QString remKey(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// The rounded accent tile behind the top card's bell.
class RemBellTile : public QWidget {
public:
    // Adding the icon to the layout makes it a child of the tile, so the tile deletes it.
    explicit RemBellTile(QWidget* icon) {
        setFixedSize(48, 48);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    // The colour is read on each paint rather than stored, so a repaint is enough to pick up a
    // changed token.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).accentSoft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
    }
};

} // namespace

// ---- rules ----------------------------------------------------------------------------------

namespace reminders_screen {

// The first matching test wins, so the order is part of the rule. A failed receipt becomes
// remNotDelivered while any other failed log becomes remNoPhone; an actionable log on the call
// channel becomes remToCall before the general remPrepared test can claim it. The key names the
// text and the second value names the colour tone.
Badge _statusBadge(const ReminderLog& log) {
    const QString status = log.status();
    // A log without a kind counts as not being a receipt.
    const bool receipt = log.kind().value_or(QString()) == QLatin1String("receipt");
    if (status == QLatin1String("sent")) return {QStringLiteral("remSentTg"), QStringLiteral("ok")};
    if (status == QLatin1String("failed") && receipt) return {QStringLiteral("remNotDelivered"), QStringLiteral("bad")};
    if (status == QLatin1String("failed")) return {QStringLiteral("remNoPhone"), QStringLiteral("bad")};
    if (status == QLatin1String("not_sent")) return {QStringLiteral("remNotSent"), QStringLiteral("bad")};
    if (log.actionable() && log.channel() == QLatin1String("call")) return {QStringLiteral("remToCall"), QStringLiteral("warn")};
    if (log.actionable()) return {QStringLiteral("remPrepared"), QStringLiteral("accent")};
    // Reached only by logs that are no longer actionable, so a paid debt is reported only when
    // nothing is left to do.
    if (log.debtPaid()) return {QStringLiteral("remDebtPaid"), QStringLiteral("ok")};
    return {QStringLiteral("remPreparedEarlier"), QStringLiteral("muted")};
}

const QStringList& filters() {
    // The order here is the order of the chips on screen, and setFilter accepts only these names.
    static const QStringList f{QStringLiteral("all"), QStringLiteral("todo"), QStringLiteral("call"), QStringLiteral("sent"),
                               QStringLiteral("nophone")};
    return f;
}

// Both halves matter: a log may still have the status prepared after it has stopped being
// actionable, and such a log must not count as work to do.
bool needsAction(const ReminderLog& log) { return log.status() == QLatin1String("prepared") && log.actionable(); }

bool _logPasses(const ReminderLog& log, const QString& filter) {
    if (filter == QLatin1String("todo")) return needsAction(log);
    if (filter == QLatin1String("call")) return needsAction(log) && log.channel() == QLatin1String("call");
    if (filter == QLatin1String("sent")) return log.status() == QLatin1String("sent");
    // Failed receipts are left out, in step with _statusBadge, which gives them a different badge
    // from the one this filter is labelled with.
    if (filter == QLatin1String("nophone"))
        return log.status() == QLatin1String("failed") && log.kind().value_or(QString()) != QLatin1String("receipt");
    return true;
}

QString _logFilterLabel(const QString& filter) {
    if (filter == QLatin1String("todo")) return remKey("remPrepared");
    if (filter == QLatin1String("call")) return remKey("chCall");
    if (filter == QLatin1String("sent")) return remTx("Yetkazildi", "Доставлено");
    if (filter == QLatin1String("nophone")) return remKey("remNoPhone");
    return remKey("filterAll");
}

// Uses the same test as the list itself, so the figure on a chip equals the number of rows that
// chip will show.
int countPassing(const QList<ReminderLog>& logs, const QString& filter) {
    return int(std::count_if(logs.begin(), logs.end(), [&](const ReminderLog& l) { return _logPasses(l, filter); }));
}

// Missing statistics, a missing key and a value that does not read as an integer all give 0, so
// callers can show the result without checking.
int statOf(const RemindersInfo& info, const char* key) {
    const Json stats = info.stats().map();
    if (!stats.is_object() || !stats.contains(key)) return 0;
    return int(json::asInt(stats[key]).value_or(0));
}

// Only remToCall has wording that depends on the place; every other badge, and remToCall outside
// the narrow and table places, uses the plain translation of its key.
QString pillLabel(const Badge& b, PillPlace where) {
    if (b.key == QLatin1String("remToCall")) {
        if (where == PillPlace::narrow) return remTx("Qo‘ng‘iroq qiling", "Позвоните");
        if (where == PillPlace::table) return remTx("Qo‘ng‘iroq qilish kerak", "Нужно позвонить");
    }
    return i18n::t(b.key);
}

// A call needs a number. A call log without one falls through to the message text: with a payload
// it becomes copy, without one it becomes none. A log on another channel with both phone and
// payload becomes sms, and a phone alone gives none there because there would be nothing to send.
LogAction _logAction(const ReminderLog& log) {
    if (!needsAction(log)) return LogAction::none;
    const QString phone = log.customerPhone().value_or(QString());
    if (log.channel() == QLatin1String("call") && !phone.isEmpty()) return LogAction::call;
    if (!log.payload().value_or(QString()).isEmpty()) return phone.isEmpty() ? LogAction::copy : LogAction::sms;
    return LogAction::none;
}

// The newest creation time is found by scanning, so the logs may come in any order. The total is
// passed in by the caller and is not the length of the list, so the two can differ.
QString deskSubtitle(const QList<ReminderLog>& logs, int total) {
    QString latest;
    bool any = false;
    for (const ReminderLog& l : logs) {
        const QString at = l.createdAt();
        // Times are compared as text, which gives the right order as long as they share one
        // ISO-like layout with the largest unit first.
        if (!any || at > latest) latest = at;
        any = true;
    }
    QStringList parts;
    // A server time like every other: shown in the shop's zone.
    const QString time = latest.size() >= 16 ? format::fmtTime(latest) : QString();
    // With no logs, or a time too short to hold hours and minutes (16 characters, as in
    // 2024-05-03T09:30), this part is dropped and the subtitle is the count alone.
    if (!time.isEmpty()) parts << remTx("Oxirgi tekshiruv", "Последняя проверка") + QLatin1Char(' ') + time;
    parts << QString::number(total) + QLatin1Char(' ') +
                 i18n::txn(QStringLiteral("ta eslatma tayyor"), QStringLiteral("напоминание готово|напоминания готово|напоминаний готово"),
                           total);
    return parts.join(QStringLiteral(" · "));
}

// Zero is handled apart from the plural forms and is written after the label; a negative count is
// shown as 0 too.
QString topTitle(int prepared) {
    if (prepared <= 0) return remKey("remPrepared") + QStringLiteral(": 0");
    // The count first, as the subtitle has it: "напоминаний:" and its figure never part at a phone's line end.
    return i18n::txn(QStringLiteral("{n} ta eslatma tayyor"),
                     QStringLiteral("{n} напоминание готово|{n} напоминания готово|{n} напоминаний готово"), prepared);
}

// Today and tomorrow come from the caller and must be in the same year-month-day form as the
// stored date, because they are compared as text.
QString dueText(const std::optional<QString>& due, const QString& today, const QString& tomorrow) {
    if (!due || due->isEmpty()) return QStringLiteral("—");
    // Cuts off a time of day: 2024-05-03T09:00 becomes 2024-05-03 and can then equal today. A
    // shorter string is kept whole.
    const QString day = due->size() >= 10 ? due->left(10) : *due;
    if (day == today) return remTx("Bugun", "Сегодня");
    if (day == tomorrow) return remTx("Ertaga", "Завтра");
    return format::isoToMasked(day);
}

// The result says whether the run was completed, not whether it made anything: a run that creates
// no reminders still returns true, so the caller reloads. A failure is reported here by a toast
// and is not thrown on.
QCoro::Task<bool> runNow() {
    Json answer;
    try {
        auto call = Api::runReminders();
        answer = co_await std::move(call);
    } catch (...) {
        Toast::error(remKey("error"), api::errorText(std::current_exception()));
        co_return false;
    }
    const Json m = json::asMap(answer);
    const int64_t created = json::asInt(m.contains("created") ? m["created"] : Json()).value_or(0);
    const int64_t noPhone = json::asInt(m.contains("no_phone") ? m["no_phone"] : Json()).value_or(0);
    // One toast is shown per run, and created reminders take precedence: 3 created and 2 without a
    // phone reports just the 3.
    if (created >= 1) Toast::success(QString::number(created) + QLatin1Char(' ') + i18n::tn(QStringLiteral("remindersPrepared"), created));
    else if (noPhone >= 1) Toast::error(QString::number(noPhone) + QLatin1Char(' ') + i18n::tn(QStringLiteral("remindersNoPhone"), noPhone));
    else Toast::info(remKey("noRemindersNow"));
    co_return true;
}

} // namespace reminders_screen

using namespace reminders_screen;

// ---- screen ---------------------------------------------------------------------------------

namespace {
// The header's toggle, made with the frame before the screen's members exist.
DsIconButton* remPendingToggle = nullptr;
// Runs while the base class is being initialised, so it leaves the button in remPendingToggle for
// the constructor body to collect. No other screen of this class may be constructed between the
// two steps.
SubPage::Params remPageParams() {
    remPendingToggle = new DsIconButton(QStringLiteral("tune"));
    return {.title = remKey("navReminders"), .subtitle = QString(), .actions = {remPendingToggle}, .leading = nullptr,
            .body = new QWidget};
}
} // namespace

RemindersScreen::RemindersScreen(QWidget* parent) : RemindersScreen(Opts{}, parent) {}

// The order of the body matters: rebuild reads host_ and hostLay_ and ends in syncToggle, which
// uses toggle_, so all three must be set before it. With no data yet, that first rebuild shows the
// loading view.
RemindersScreen::RemindersScreen(Opts opts, QWidget* parent)
    : SubPage(remPageParams(), parent),
      autoLoad_(opts.autoLoad) {
    setObjectName(QStringLiteral("remindersScreen"));
    host_ = body();
    host_->setObjectName(QStringLiteral("rem-body"));
    hostLay_ = new QVBoxLayout(host_);
    hostLay_->setContentsMargins(0, 0, 0, 0);
    host_->installEventFilter(this);
    toggle_ = remPendingToggle;
    // Cleared once collected, so that no pointer to this screen's button remains in the shared
    // variable.
    remPendingToggle = nullptr;
    toggle_->setObjectName(QStringLiteral("rem-toggle"));
    toggle_->setTip(remKey("tabSettings"));
    toggle_->setOnTap([this] { setTab(s_.tab == QLatin1String("log") ? QStringLiteral("settings") : QStringLiteral("log")); });
    rebuild();
}

RemindersScreen::~RemindersScreen() = default;

// Nobody waits for a detached task, so it can outlive the screen; tasks started here must check
// that the screen still exists after each wait.
void RemindersScreen::start(QCoro::Task<void>&& t, const char* what) { async::detach(std::move(t), QString::fromLatin1(what)); }

// The top-level window is looked up here because the constructor may run before the screen is
// placed in one. Installing the same filter again on a later show does not make it run twice, as
// Qt keeps one entry per filter object.
void RemindersScreen::showEvent(QShowEvent* e) {
    SubPage::showEvent(e);
    if (window() && window() != this) window()->installEventFilter(this);
    syncToggle();
    // The flag limits automatic loading to the first show; coming back to the screen keeps the
    // data already held.
    if (autoLoad_ && !started_) {
        started_ = true;
        start(_load(), "reminders load");
    }
}

// A full rebuild happens only when the body crosses the wide limit, not at every step of a drag.
// Other resizes, including those of the window, only update the toggle, whose visibility also
// depends on the window's width. The event is passed on, never swallowed.
bool RemindersScreen::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Resize && (o == host_ || o == window())) {
        if (o == host_ && wideWidth(host_->width()) != wide_) rebuild();
        else syncToggle();
    }
    return SubPage::eventFilter(o, e);
}

void RemindersScreen::syncToggle() {
    // Whenever the tabs are not shown the header's toggle is the way to the settings.
    const QWidget* win = window();
    // Two widths are involved: wide_ comes from the body and the second test from the whole
    // window, so the toggle can be visible even while the body counts as wide.
    const bool shown = !wide_ || narrowWindow(win ? win->width() : width());
    toggle_->setVisible(shown);
    toggle_->setIcon(s_.tab == QLatin1String("log") ? QStringLiteral("tune") : QStringLiteral("close"));
}

// Replaces both sets together, so the customers and the reminders on screen come from the same
// load.
void RemindersScreen::applyLoaded(const RemindersInfo& info, const QList<Customer>& customers) {
    s_.info = info;
    s_.customers = customers;
    s_.error = nullptr;
    rebuild();
}

// The error view appears only while there is no data; if reminders are already held, rebuild keeps
// drawing them.
void RemindersScreen::applyError(std::exception_ptr e) {
    s_.error = std::move(e);
    rebuild();
}

// Any name other than settings means log, so s_.tab holds one of two values and the other methods
// can test for either.
void RemindersScreen::setTab(const QString& tab) {
    s_.tab = tab == QLatin1String("settings") ? tab : QStringLiteral("log");
    rebuild();
}

void RemindersScreen::setFilter(const QString& filter) {
    s_.filter = filters().contains(filter) ? filter : QStringLiteral("all");
    rebuild();
}

// Does not rebuild, so the table keeps its scroll position. The table pointer is null whenever the
// current content has no table.
void RemindersScreen::selectLog(int64_t id) {
    s_.selectedLogId = id;
    if (table_) table_->chosenChanged();
    fillAside();
}

// At most one customer is open at a time: tapping the open one closes it, and tapping another
// moves the opening there.
void RemindersScreen::toggleCustomer(int64_t id) {
    if (s_.expandedCustomerId == id) s_.expandedCustomerId.reset();
    else s_.expandedCustomerId = id;
    rebuild();
}

// Loads may overlap, so each takes a number before its first wait. If load 2 is shown first,
// shownSeq_ is 2 and a late answer from load 1 is dropped, whether it succeeded or failed.
QCoro::Task<void> RemindersScreen::_load() {
    QPointer<RemindersScreen> self(this);
    const int64_t seq = ++loadSeq_;
    std::optional<RemindersInfo> info;
    std::optional<QList<Customer>> customers;
    std::exception_ptr failure;
    // Both at once; either failing fails the load, and both are waited for.
    auto remCall = Api::reminders();
    // QCoro tasks begin running when called, so this request is already under way while the first
    // one is being awaited.
    auto custCall = Api::customers();
    try {
        info = co_await std::move(remCall);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        customers = co_await std::move(custCall);
    } catch (...) {
        // When both fail, the first error is the one reported.
        if (!failure) failure = std::current_exception();
    }
    // The screen may have been destroyed during either wait, so no member may be touched before
    // this check.
    if (!self) co_return;
    // An answer older than the one shown would bring back what a write since changed.
    if (seq < self->shownSeq_) co_return;
    if (failure) {
        // With nothing to show yet the error takes the whole page; otherwise the old data stays
        // and a toast tells of the failure. A failed load does not raise shownSeq_, so an earlier
        // load still on its way can still be shown.
        if (!self->s_.info) self->applyError(failure);
        else toast::loadFailed(failure);
        co_return;
    }
    self->shownSeq_ = seq;
    self->applyLoaded(*info, *customers);
    self->setDeskTitleSoon();
}

// The text is worked out at once but set on the next turn of the event loop. The timer is tied to
// the screen and is dropped with it.
void RemindersScreen::setDeskTitleSoon() {
    if (!s_.info) return;
    const QString sub = deskSubtitle(s_.info->logs(), statOf(*s_.info, "total"));
    QPointer<RemindersScreen> self(this);
    QTimer::singleShot(0, this, [self, sub] {
        if (!self) return;
        Shell::setDeskTitleFrom(self, remKey("navReminders"), sub);
    });
}

// Changes the existing buttons in place instead of rebuilding. The flag is stored as well, so that
// a button created by a rebuild during the check starts out loading.
void RemindersScreen::setChecking(bool on) {
    s_.checking = on;
    for (DsButton* b : findChildren<DsButton*>())
        if (b->objectName() == QLatin1String("rem-check") || b->objectName() == QLatin1String("rem-check-desk")) b->setLoading(on);
}

// The flag is raised before the first wait, so a second tap finds it set and leaves. It is lowered
// after the reload, keeping the button busy until the new list is in place; when the run fails the
// reload is skipped but the flag is still lowered.
QCoro::Task<void> RemindersScreen::_checkNow() {
    if (s_.checking) co_return;
    setChecking(true);
    QPointer<RemindersScreen> self(this);
    auto run = runNow();
    const bool ran = co_await std::move(run);
    if (ran && self) {
        auto reload = self->_load();
        co_await std::move(reload);
    }
    if (self) self->setChecking(false);
}

// ---- layout ---------------------------------------------------------------------------------

void RemindersScreen::rebuild() {
    // Everything below the header is made anew from s_. The steps are: remember the scroll
    // position, drop the old content, choose the new one, then restore the position if it still
    // makes sense.
    ++rebuilds_;
    // Must be read before the old content is removed; it is 0 if there was no scroll area.
    const int scrollY = [&] {
        auto* sc = content_ ? content_->findChild<QScrollArea*>(QStringLiteral("rem-scroll")) : nullptr;
        // findChild looks only among descendants, so the case where the content is itself the
        // scroll area needs its own test.
        if (content_ && content_->objectName() == QLatin1String("rem-scroll")) sc = static_cast<QScrollArea*>(content_);
        return sc ? sc->verticalScrollBar()->value() : 0;
    }();
    const bool wasWide = wide_;
    wide_ = wideWidth(host_->width());
    // Cleared before the old content goes, so that selectLog does not reach into widgets waiting
    // to be deleted.
    table_ = nullptr;
    asideHost_ = nullptr;
    if (content_) {
        // Deletion is put off because rebuild can be called from a handler inside this very
        // widget, as the error view's retry does. Hiding it at once keeps it from showing beside
        // its replacement until then.
        content_->hide();
        hostLay_->removeWidget(content_);
        content_->deleteLater();
        content_ = nullptr;
    }
    // Data is tested before the error, so an error with reminders at hand falls through to the
    // normal page.
    if (!s_.info && !s_.error) {
        content_ = new LoadingView(4);
    } else if (!s_.info) {
        QPointer<RemindersScreen> self(this);
        content_ = new ErrorView(s_.error, [self] {
            if (!self) return;
            // With the error cleared and still no data, the next rebuild shows the loading view
            // while the retry runs.
            self->s_.error = nullptr;
            self->rebuild();
            self->start(self->_load(), "reminders retry");
        });
    } else if (wide_ && s_.tab == QLatin1String("log")) {
        content_ = _wideLog();
    } else {
        content_ = buildPage();
    }
    hostLay_->addWidget(content_);
    content_->show();
    // A position from the other width would point at different rows, so it is kept only when the
    // width class is unchanged. Setting it waits for the next event loop turn, because a new
    // scroll area has no range until it is laid out and would clamp the value to 0.
    if (wasWide == wide_ && content_->objectName() == QLatin1String("rem-scroll")) {
        QPointer<QScrollArea> sc(static_cast<QScrollArea*>(content_));
        QTimer::singleShot(0, sc, [sc, scrollY] {
            if (sc) sc->verticalScrollBar()->setValue(scrollY);
        });
    }
    syncToggle();
    emit rebuilt();
}

// Needs s_.info to be set, since the top card and the tabs read it without checking; rebuild comes
// here only after ruling out the empty states.
QWidget* RemindersScreen::buildPage() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("rem-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    const int side = wide_ ? 28 : 16;
    col->setContentsMargins(side, theme::space::base, side, theme::space::page);
    col->setSpacing(theme::space::lg);
    col->addWidget(_topCard());
    // On a narrow body the header's toggle takes the place of the tabs.
    if (wide_) col->addWidget(_tabs());
    col->addWidget(s_.tab == QLatin1String("settings") ? _settings() : _log());
    col->addStretch(1);

    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    // The wide limit includes the side margins: 860 + 2 * 28 = 916, leaving 860 for the cards. The
    // narrow limit is 860 with its margins of 16 inside it.
    hl->addWidget(new Constrained(column, wide_ ? 860 + 2 * 28 : 860));
    hl->addStretch(1);
    scroll->setWidget(holder);
    // Must come after setWidget, which turns background filling on for the widget it is given.
    holder->setAutoFillBackground(false);
    new PullToRefresh(scroll, [this] { start(_load(), "reminders refresh"); });
    return scroll;
}

QWidget* RemindersScreen::_tabs() {
    const int total = statOf(*s_.info, "total");
    QString logLabel = remKey("tabLog");
    // A total of 12 is appended as " (12)"; zero leaves the bare label.
    if (total >= 1) logLabel += QStringLiteral(" (") + QString::number(total) + QLatin1Char(')');
    auto* tabs = new DsSegTabs(s_.tab, {{QStringLiteral("log"), logLabel}, {QStringLiteral("settings"), remKey("tabSettings")}},
                               [this](const QString& v) {
                                   // Rebuilt after the tap has ended: the tabs are part of what goes.
                                   QPointer<RemindersScreen> self(this);
                                   QTimer::singleShot(0, this, [self, v] {
                                       if (self) self->setTab(v);
                                   });
                               },
                               QStringLiteral("settings"));
    tabs->setObjectName(QStringLiteral("rem-tabs"));
    return tabs;
}

// The figures come from the server's statistics and not from counting the logs, so they can differ
// from the numbers on the filter chips.
QWidget* RemindersScreen::_topCard() {
    const AppTokens& t = tk(this);
    const int prepared = statOf(*s_.info, "prepared");
    const int toCall = statOf(*s_.info, "to_call");
    const int noPhone = statOf(*s_.info, "no_phone");

    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::lg);
    auto* bell = new DsIcon(QStringLiteral("notifications"), 24);
    bell->setColor(t.accent);
    QWidget* bellView = bell;
    // The bell moves only while something is prepared. The object name goes on whichever widget
    // ends up outermost.
    if (prepared >= 1) bellView = new Swing(bell);
    bellView->setObjectName(QStringLiteral("rem-bell"));
    row->addWidget(new RemBellTile(bellView), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    auto* title = ds::plainLabel(topTitle(prepared), DsType::text(17, {.color = t.text, .weight = 700}), true);
    title->setObjectName(QStringLiteral("rem-top-title"));
    // Caps the title at two lines plus two pixels: a line spacing of 20 gives 42.
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
    texts->addWidget(title);
    // The two counts wrap onto a second line on a narrow phone.
    auto* secondBox = new QWidget;
    auto* second = new FlowLayout(secondBox, 0, 2);
    second->setContentsMargins(0, 0, 0, 0);
    // The separator belongs to the first label, so when the counts wrap, the second line starts
    // with its own text and not with a dot.
    auto* callPart = ds::plainLabel(remKey("chCall") + QStringLiteral(": ") + QString::number(toCall) + QStringLiteral(" · "),
                                    DsType::text(13, {.color = t.muted, .weight = 500}));
    callPart->setObjectName(QStringLiteral("rem-top-call"));
    auto* phonePart = ds::plainLabel(remKey("remNoPhone") + QStringLiteral(": ") + QString::number(noPhone),
                                     DsType::text(13, {.color = noPhone >= 1 ? t.badStrong : t.muted, .weight = noPhone >= 1 ? 700 : 500}));
    phonePart->setObjectName(QStringLiteral("rem-top-nophone"));
    phonePart->setProperty("bad", noPhone >= 1);
    second->addWidget(callPart);
    second->addWidget(phonePart);
    texts->addWidget(secondBox);
    row->addLayout(texts, 1);

    auto* check = new DsButton(remTx("Tekshirish", "Проверить"), [this] { start(_checkNow(), "reminders check"); });
    check->setObjectName(QStringLiteral("rem-check"));
    check->setButtonHeight(44);
    // A rebuild in the middle of a check makes a new button, which has to take over the loading
    // state.
    check->setLoading(s_.checking);
    auto* ring = new PingRing(check, {.tone = QStringLiteral("accent"), .spread = 12, .period = 2600ms, .active = prepared > 0});
    ring->setObjectName(QStringLiteral("rem-check-ring"));
    row->addWidget(ring, 0, Qt::AlignVCenter);

    auto* card = new DsCard(box);
    card->setObjectName(QStringLiteral("rem-top-card"));
    card->setShadow(true);
    return card;
}

// ---- narrow log -----------------------------------------------------------------------------

namespace {

// The narrow row's square action: the badge tone's soft colour, the icon in its strong colour.
class RemActionButton : public DsTappable {
public:
    // Keeps the tone's name rather than its colours, which are looked up at paint time. The icon
    // name is also published as a property.
    RemActionButton(const QString& icon, const QString& tone, DsTap tap) : icon_(icon), tone_(tone) {
        setOnTap(std::move(tap));
        setPressScale(0.98);
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setProperty("icon", icon);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ToneColors c = tk(this).tone(tone_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Applied before anything is drawn, so that both the tile and the icon are affected.
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(c.soft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
        ds::paintIcon(p, QRectF(rect()), icon_, c.strong, 22);
    }

private:
    QString icon_, tone_;
};

// The narrow row's status pill: a dot in the strong colour, pulsing on the
// first rows, and the label, on the tone's soft colour.
class RemPill : public QWidget {
public:
    // Without pulse no loop is created: loop() returns null and the dot keeps its default frame.
    RemPill(const Badge& badge, const QString& label, bool pulse) : tone_(badge.tone), label_(label) {
        setProperty("label", label);
        setProperty("tone", badge.tone);
        setProperty("pulse", pulse);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        if (pulse) {
            // Built once and shared by all pills, since it does not depend on the badge.
            static const KfSpec spec = customer_motion::a2Pulse().copyWith({.period = 2200ms});
            loop_ = new anim::Loop(this, 2200ms, [this](double t) {
                frame_ = spec.at(t);
                update();
            });
        }
    }
    anim::Loop* loop() const { return loop_; }
    QSize sizeHint() const override {
        // Left padding 10, dot 6, gap 6 and right padding 10 make 32 beside the text; a text of
        // 60.3 is rounded up to 61 and gives 93. paintEvent relies on the same figures.
        return QSize(int(std::ceil(QFontMetricsF(font_()).horizontalAdvance(label_))) + 10 + 6 + 6 + 10, 24);
    }
    // Lets a tight row squeeze the pill below its hint; the label is then elided.
    QSize minimumSizeHint() const override { return QSize(40, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ToneColors c = tk(this).tone(tone_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.soft);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.save();
        // The origin moves to the dot's centre, 10 of padding plus a radius of 3, so that scaling
        // grows it around its middle. One factor serves both axes to keep it round.
        p.translate(13, height() / 2.0);
        p.scale(frame_.scaleX, frame_.scaleX);
        p.setOpacity(frame_.opacity);
        p.setBrush(c.strong);
        p.drawEllipse(QRectF(-3, -3, 6, 6));
        // Also undoes the dot's opacity, so the label does not fade with the pulse.
        p.restore();
        const QFont f = font_();
        p.setFont(f);
        p.setPen(c.strong);
        // The text starts at 22, which is 10 + 6 + 6, and stops 10 before the right edge.
        const QRectF text = QRectF(rect()).adjusted(22, 0, -10, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(label_, Qt::ElideRight, text.width()));
    }

private:
    // Measuring and painting share this font; if they differed, the hinted width would no longer
    // fit the label.
    static QFont font_() { return DsType::text(12, {.weight = 700}).font; }
    QString tone_, label_;
    KfFrame frame_;
    anim::Loop* loop_ = nullptr;
};

} // namespace

// There are two empty cases. With no logs at all the chips are left out, as there is nothing to
// filter; when only the filter matches nothing they stay, so the user can pick another. The hint
// closes the column in every case.
QWidget* RemindersScreen::_log() {
    const AppTokens& t = tk(this);
    const QList<ReminderLog> logs = s_.info->logs();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("rem-log"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    auto* hint = new HintText(remKey("reminderHint"), std::nullopt, Qt::AlignHCenter);
    hint->setObjectName(QStringLiteral("rem-hint"));
    if (logs.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("calendar"), remKey("noReminders"), remKey("noRemindersSub"));
        empty->setObjectName(QStringLiteral("rem-empty"));
        col->addWidget(empty);
        col->addWidget(hint);
        return w;
    }
    col->addWidget(_filterChips(logs, 40));

    QList<ReminderLog> shown;
    for (const ReminderLog& l : logs)
        if (_logPasses(l, s_.filter)) shown << l;
    if (shown.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("calendar"), remKey("noReminders"));
        empty->setObjectName(QStringLiteral("rem-empty-filter"));
        col->addWidget(empty);
    } else {
        auto* rows = new QWidget;
        auto* rl = new QVBoxLayout(rows);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(0);
        for (int i = 0; i < shown.size(); ++i) {
            // Lines go between rows only, so three rows get two.
            if (i > 0) {
                auto* line = new QFrame;
                line->setFixedHeight(1);
                // The name includes the alpha channel, without which a translucent line colour
                // would turn solid.
                line->setStyleSheet(QStringLiteral("background:%1;").arg(t.line.name(QColor::HexArgb)));
                rl->addWidget(line);
            }
            rl->addWidget(_logTile(shown[i], i));
        }
        auto* card = new DsCard(rows);
        card->setObjectName(QStringLiteral("rem-log-card"));
        card->setShadow(true);
        card->setPadding(QMargins(14, 4, 14, 4));
        col->addWidget(card);
    }
    col->addWidget(hint);
    return w;
}

// Needs the full list, not the filtered one, so that every chip keeps its own count whichever is
// chosen.
QWidget* RemindersScreen::_filterChips(const QList<ReminderLog>& logs, int height) {
    QList<QWidget*> chips;
    for (const QString& f : filters()) {
        auto* chip = new CountChip(_logFilterLabel(f), countPassing(logs, f), f == s_.filter, [this, f] {
            // Set after the tap has ended: the chip is part of what is rebuilt.
            QPointer<RemindersScreen> self(this);
            QTimer::singleShot(0, this, [self, f] {
                if (self) self->setFilter(f);
            });
        }, height);
        chip->setObjectName(QStringLiteral("rem-chip-") + f);
        chips << chip;
    }
    auto* chipRow = new DsChipRow(chips);
    // The scroll area switches background filling on for its inner widget, so it is switched off
    // again here.
    if (QWidget* inner = chipRow->scroller()->widget()) inner->setAutoFillBackground(false);
    return chipRow;
}

// The index is the row's place in the filtered list and decides only whether its pill pulses; the
// object name uses the log's id, which does not shift with the filter.
QWidget* RemindersScreen::_logTile(const ReminderLog& log, int i) {
    const AppTokens& t = tk(this);
    const Badge badge = _statusBadge(log);
    const QString name = log.customerName().value_or(QStringLiteral("Mijoz"));

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("rem-row-") + QString::number(log.id()));
    row->setMinimumHeight(70);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, theme::space::md, 0, theme::space::md);
    l->setSpacing(theme::space::base);
    l->addWidget(new InitialsAvatar({.name = name, .size = 44}), 0, Qt::AlignVCenter);

    auto* mid = new QVBoxLayout;
    mid->setSpacing(theme::space::xs);
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    auto* nameView = new DsElidedText(name, DsType::text(15, {.color = t.text, .weight = 700}));
    nameView->setObjectName(QStringLiteral("rem-row-name"));
    // A long name beside the amount takes a second line rather than an ellipsis.
    nameView->setMaxLines(2);
    top->addWidget(nameView, 1);
    // A log without an amount gets no label at all, and the name takes the full width.
    if (const auto amount = log.amount()) {
        auto* a = ds::plainLabel(i18n::group(*amount), DsType::text(15, {.color = t.text, .weight = 700}).withTabularFigures());
        a->setObjectName(QStringLiteral("rem-row-amount"));
        top->addWidget(a);
    }
    mid->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(theme::space::sm);
    // Rows 0 to 4 pulse, so at most five animations run however long the list is.
    auto* pill = new RemPill(badge, pillLabel(badge, PillPlace::narrow), i < 5);
    pill->setObjectName(QStringLiteral("rem-row-pill"));
    bottom->addWidget(pill);
    auto* when = ds::plainLabel(format::fmtWhen(log.createdAt()), DsType::text(12, {.color = t.muted}));
    when->setObjectName(QStringLiteral("rem-row-when"));
    bottom->addWidget(when);
    bottom->addStretch(1);
    mid->addLayout(bottom);
    l->addLayout(mid, 1);

    // Phone and payload are copied so that the tap handlers can hold them by value; the log itself
    // is a reference that need not outlive this call.
    const QString phone = log.customerPhone().value_or(QString());
    const QString payload = log.payload().value_or(QString());
    const LogAction action = _logAction(log);
    row->setProperty("action", int(action));
    RemActionButton* b = nullptr;
    switch (action) {
    case LogAction::call:
        b = new RemActionButton(QStringLiteral("call"), badge.tone, [phone] { async::detach(links::callPhone(phone), QStringLiteral("call")); });
        break;
    case LogAction::sms:
        b = new RemActionButton(QStringLiteral("send"), badge.tone,
                                [phone, payload] { async::detach(links::sendSms(phone, payload), QStringLiteral("sms")); });
        break;
    case LogAction::copy:
        b = new RemActionButton(QStringLiteral("content_copy"), badge.tone,
                                [payload] { async::detach(links::copyToClipboard(payload, false), QStringLiteral("copy")); });
        break;
    case LogAction::none: break;
    }
    // With no action there is no button and no gap kept for one, so the text column runs to the
    // row's edge.
    if (b) {
        b->setObjectName(QStringLiteral("rem-row-action"));
        l->addWidget(b, 0, Qt::AlignVCenter);
    }
    return row;
}
