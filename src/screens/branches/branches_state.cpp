/*
 * Holds the data and form text behind the shop group's page and carries out its writes: create,
 * edit, close, reopen and switch. A write claims the shared busy value first and returns at once
 * if another one holds it, so only one runs at a time. Writes from the branch sheet end in one
 * common routine that reports the result, closes the sheet and starts a reload. Changes reach the
 * page through signals and the sheet through a refresh callback. A coroutine may outlive its page,
 * so members are touched after a wait only once a guarded pointer to the state proves still set.
 */
#include "screens/branches/branches_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/branches/branch_switch.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include <QTimer>
#include <QWidget>

namespace {

QString bt(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString btx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// False for a null sheet, for one outside a navigator and for one whose route has closed, so
// callers can pass a guarded pointer that went null during a wait.
bool sheetOpen(QWidget* sheet) {
    if (!sheet) return false;
    Navigator* n = Navigator::of(sheet);
    Route* r = n ? n->routeOf(sheet) : nullptr;
    return r && r->isOpen();
}

// The server answered: its data may have moved on.
bool answered(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& a) {
        // An ApiError with no status means no reply arrived. In that case, as for other
        // exceptions, failed() and _go() skip the reload.
        return a.status.has_value();
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> refreshShop() {
    QCoro::Task<void> t = Session::refreshMe();
    co_await std::move(t);
}

} // namespace

namespace branches_rules {

// Not the opposite of dimmed(): the current shop, when open and not blocked, is neither switchable
// nor dimmed.
bool switchable(const BranchRow& row) { return !row.b("current") && !row.b("closed") && !row.b("blocked"); }
bool dimmed(const BranchRow& row) { return row.b("closed") || row.b("blocked"); }
// A missing address and one of blanks only both come back as an empty string.
QString address(const BranchRow& row) { return row.sN("address").value_or(QString()).trimmed(); }
bool deskForm(int windowWidth) { return windowWidth >= 1000; }
int maxWidth(bool desk) { return desk ? 1400 : 1100; }
// Measured on the content, while deskForm() measures the window. A window of 1000 with 880 left
// for content gets the desk form but still the list.
bool gridLayout(int contentWidth) { return contentWidth >= 900; }

QString deskSub(const BranchesInfo& info) {
    int mains = 0, others = 0;
    // Each shop lands in exactly one of the two counters. One main shop and three others give 1
    // before the dot and 3 after it.
    for (const BranchRow& r : info.shops()) (r.b("is_main") ? mains : others) += 1;
    return QString::number(mains) + QLatin1Char(' ') + i18n::txn(QStringLiteral("asosiy do‘kon"), QStringLiteral("основной|основных|основных"), mains) + QStringLiteral(" · ") +
           QString::number(others) + QLatin1Char(' ') + i18n::txn(QStringLiteral("filial"), QStringLiteral("филиал|филиала|филиалов"), others);
}

QString blockNote(const BranchesInfo& info, bool forReopen) {
    // A cap of zero or less has its own text, as the counted sentence needs a positive number.
    if (info.maxBranches() <= 0) return bt("branchLimitZero");
    return i18n::tn(forReopen ? QStringLiteral("branchLimitReopenNote") : QStringLiteral("branchLimitNote"), info.maxBranches());
}

// Builds the sheet's rows in display order, the flag telling whether a row is enabled. While busy,
// the buttons stay in place but are disabled. A closed branch at the cap gives a disabled reopen,
// the cap note and rename; an open one that is not current, with 2 pending transfers, gives
// switch, rename, a disabled close and the pending note.
QList<SheetEntry> sheetButtons(const BranchRow& row, const std::optional<BranchesInfo>& info, BranchBusy busy) {
    const bool idle = busy == BranchBusy::none;
    const bool canCreate = info && info->canCreate();
    const bool main = row.b("is_main"), closed = row.b("closed"), current = row.b("current");
    QList<SheetEntry> out;
    if (switchable(row)) out.push_back({SheetButton::switchTo, idle});
    if (closed && !main) {
        out.push_back({SheetButton::reopen, idle && canCreate});
        // Without loaded info, reopen is disabled but no note appears, since the cap is not known
        // yet.
        if (!canCreate && info) out.push_back({SheetButton::capNote, false});
    }
    out.push_back({SheetButton::rename, idle});
    if (!main && !closed && !current) {
        out.push_back({SheetButton::close, idle && row.pendingTransfers() <= 0});
        if (row.pendingTransfers() > 0) out.push_back({SheetButton::pendingNote, false});
    }
    return out;
}

} // namespace branches_rules

BranchesState::BranchesState(QWidget* page) : QObject(page), page_(page) {}

std::optional<BranchRow> BranchesState::rowById(int64_t id) const {
    if (!info) return std::nullopt;
    for (const BranchRow& r : info->shops())
        if (r.i("id") == id) return r;
    return std::nullopt;
}

// Fetches the list and replaces the info as a whole. On failure the earlier info stays and only
// the error text is set. The failure toast is shown even when the page has gone.
QCoro::Task<void> BranchesState::_reload() {
    QPointer<BranchesState> self(this);
    try {
        QCoro::Task<BranchesInfo> req = Api::branches();
        BranchesInfo fresh = co_await std::move(req);
        if (!self) co_return;
        info = fresh;
        loadError.clear();
        emit changed();
        _setDeskSub(fresh);
        _refreshSheet();
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        toast::loadFailed(e);
        if (!self) co_return;
        const QString text = api::errorText(e);
        self->loadError = text.isEmpty() ? bt("loadFailedSub") : text;
        emit self->changed();
    }
}

// Both signals and the sheet refresh are needed here, because the busy value affects the page, its
// form and the sheet's buttons alike.
void BranchesState::_setBusy(BranchBusy b) {
    busy = b;
    emit changed();
    emit formChanged();
    _refreshSheet();
}

// Two independent background loads: the list for this page, and the session's own data, which also
// depends on the shops. Neither is awaited, so the write finishes without them.
void BranchesState::_afterWrite() {
    async::detach(_reload(), QStringLiteral("branches reload"));
    async::detach(refreshShop(), QStringLiteral("refresh shop"));
}

void BranchesState::_refreshSheet() {
    if (sheetRefresh) sheetRefresh();
}

void BranchesState::_setDeskSub(const BranchesInfo& fresh) {
    QWidget* page = page_.data();
    if (!page || !branches_rules::deskForm(page->window()->width())) return;
    const QString sub = branches_rules::deskSub(fresh);
    QPointer<QWidget> p(page);
    // Runs on a later turn of the event loop, with the page as context so that its destruction
    // cancels the call. The visibility check keeps a page hidden by then from setting the title.
    QTimer::singleShot(0, page, [p, sub] {
        if (!p || !p->isVisible()) return;
        Shell::setDeskTitleFrom(p, btx("Filiallar", "Филиалы"), sub);
    });
}

void BranchesState::setAdding(bool on) {
    if (adding == on) return;
    adding = on;
    emit changed();
}

void BranchesState::setNameText(const QString& t) {
    nameText = t;
    emit formChanged();
}

// No signal is sent: _create() requires only a name, so the address does not affect whether the
// form can be submitted.
void BranchesState::setAddressText(const QString& t) { addressText = t; }

void BranchesState::retry() {
    loadError.clear();
    emit changed();
    async::detach(_reload(), QStringLiteral("branches reload"));
}

// Busy is released only if it still belongs to the failing operation, so a different one's claim
// is left alone.
void BranchesState::failed(std::exception_ptr e, const QString& title, BranchBusy mine) {
    toast::actionFailed(e, title);
    if (answered(e)) async::detach(_reload(), QStringLiteral("branches reload"));
    if (busy == mine) _setBusy(BranchBusy::none);
}

void BranchesState::_closeSheet(QWidget* sheet) {
    if (!sheet) return;
    if (Navigator* n = Navigator::of(sheet))
        if (Route* r = n->routeOf(sheet); r && r->isOpen()) n->close(r);
}

// Sends the new-branch form. The typed text is kept on failure so the owner can try again, and
// cleared only after success.
QCoro::Task<void> BranchesState::_create() {
    const QString name = nameText.trimmed();
    if (name.isEmpty() || busy != BranchBusy::none) co_return;
    QPointer<BranchesState> self(this);
    _setBusy(BranchBusy::create);
    const QString addr = addressText.trimmed();
    const std::optional<QString> address = addr.isEmpty() ? std::nullopt : std::optional<QString>(addr);
    std::exception_ptr error;
    try {
        QCoro::Task<Json> req = Api::createBranch(name, address);
        const Json answer = co_await std::move(req);
        const Json* branch = answer.is_object() && answer.contains("branch") && answer["branch"].is_object()
                                 ? &answer["branch"]
                                 : nullptr;
        // An answer without a branch object gives an empty row: the toast then falls back to the
        // typed name, and no sheet opens because the id is not positive.
        const BranchRow row = branch ? BranchRow(JsonView(*branch)) : BranchRow();
        const QString shown = row.s("name").isEmpty() ? name : row.s("name");
        Toast::success(bt("branchCreated"), shown);
        // The branch exists even though the page has gone, so the session data is still refreshed.
        if (!self) {
            async::detach(refreshShop(), QStringLiteral("refresh shop"));
            co_return;
        }
        nameText.clear();
        addressText.clear();
        adding = false;
        _afterWrite();
        // Released before the new branch's sheet opens, so that its buttons start enabled.
        _setBusy(BranchBusy::none);
        if (row.i("id") > 0 && openRow) openRow(row);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        toast::actionFailed(error, bt("branchCreateBtn"));
        co_return;
    }
    failed(error, bt("branchCreateBtn"), BranchBusy::create);
}

// The row, name and address are taken by value because the coroutine can outlive the caller's
// variables. After the request starts, everything else is left to _sheetWrite().
QCoro::Task<void> BranchesState::_saveEdit(QWidget* sheet, BranchRow row, QString name, QString address) {
    const QString n = name.trimmed();
    if (n.isEmpty() || busy != BranchBusy::none) co_return;
    QPointer<QWidget> sh(sheet);
    _setBusy(BranchBusy::edit);
    const QString a = address.trimmed();
    // Both keys always: a cleared address is sent as null.
    Json changes = Json::object();
    changes["name"] = n.toStdString();
    changes["address"] = a.isEmpty() ? Json(nullptr) : Json(a.toStdString());
    QCoro::Task<Json> req = Api::updateBranch(row.i("id"), changes);
    QCoro::Task<void> write = _sheetWrite(sh, BranchBusy::edit, bt("branchEditTitle"), std::move(req), bt("saved"), {});
    co_await std::move(write);
}

// The question is asked before busy is claimed, so the page stays usable while it is open and the
// check has to be repeated afterwards.
QCoro::Task<void> BranchesState::_close(QWidget* sheet, BranchRow row) {
    if (busy != BranchBusy::none) co_return;
    QPointer<BranchesState> self(this);
    QPointer<QWidget> sh(sheet);
    sheets::ConfirmOpts ask;
    ask.okText = bt("branchClose");
    ask.danger = true;
    QCoro::Task<bool> q = sheets::confirmDialog(sheet ? sheet : page_.data(), bt("branchCloseAsk"), ask);
    const bool yes = co_await std::move(q);
    // Another operation may have started while the question was open.
    if (!yes || !self || busy != BranchBusy::none) co_return;
    _setBusy(BranchBusy::close);
    QCoro::Task<Json> req = Api::closeBranch(row.i("id"));
    QCoro::Task<void> write = _sheetWrite(sh, BranchBusy::close, bt("branchClose"), std::move(req), bt("branchClosedToast"),
                                          row.s("name"));
    co_await std::move(write);
}

// Reads the list again before asking, since both the branch's state and the free places under the
// cap may have changed. Busy is held from this read through the question to the end of the write,
// so each early exit with a live state must release it.
QCoro::Task<void> BranchesState::_reopen(QWidget* sheet, BranchRow row) {
    if (busy != BranchBusy::none) co_return;
    QPointer<BranchesState> self(this);
    QPointer<QWidget> sh(sheet);
    // Busy before the read: the sheet's buttons are off and it cannot be dismissed meanwhile.
    _setBusy(BranchBusy::reopen);
    std::exception_ptr error;
    std::optional<BranchRow> freshRow;
    bool mayReopen = false;
    try {
        QCoro::Task<BranchesInfo> read = Api::branches();
        const BranchesInfo fresh = co_await std::move(read);
        if (self) {
            self->info = fresh;
            emit self->changed();
            self->_setDeskSub(fresh);
            self->_refreshSheet();
        }
        // Runs on the local copy, so it does not depend on the state still existing.
        for (const BranchRow& r : fresh.shops())
            if (r.i("id") == row.i("id")) freshRow = r;
        mayReopen = fresh.canCreate();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (self) self->failed(error, bt("branchReopen"), BranchBusy::reopen);
        else toast::actionFailed(error, bt("branchReopen"));
        co_return;
    }
    if (!self) co_return;
    if (!freshRow || !freshRow->b("closed")) {
        // Reopened elsewhere meanwhile (or gone): nothing left to ask.
        _setBusy(BranchBusy::none);
        if (sheetOpen(sh)) _closeSheet(sh);
        co_return;
    }
    // With the cap reached there is nothing to confirm; the sheet, already refreshed from the new
    // data, shows the cap note instead.
    if (!mayReopen || !sheetOpen(sh)) {
        _setBusy(BranchBusy::none);
        co_return;
    }
    sheets::ConfirmOpts ask;
    ask.okText = bt("branchReopen");
    ask.message = i18n::t(QStringLiteral("branchReopenAsk"), {{QStringLiteral("name"), freshRow->s("name")}});
    QCoro::Task<bool> q = sheets::confirmDialog(sh.data(), bt("branchReopen"), ask);
    const bool yes = co_await std::move(q);
    if (!self) co_return;
    if (!yes) {
        _setBusy(BranchBusy::none);
        co_return;
    }
    QCoro::Task<Json> req = Api::reopenBranch(row.i("id"));
    QCoro::Task<void> write = _sheetWrite(sh, BranchBusy::reopen, bt("branchReopen"), std::move(req), bt("branchReopened"),
                                          freshRow->s("name"));
    co_await std::move(write);
}

// The common ending of a write from a branch's sheet: a failure is told (and the page reloads
// when the service answered); a success is told, the sheet closes and the page reloads.
QCoro::Task<void> BranchesState::_sheetWrite(QPointer<QWidget> sheet, BranchBusy kind, QString title, QCoro::Task<Json> request,
                                             QString okText, QString okDetail) {
    QPointer<BranchesState> self(this);
    // The attempt turns an exception into a value, so success and failure are handled in one line
    // of flow with no catch block.
    auto sending = async::attempt(nullptr, std::move(request));
    const auto got = co_await std::move(sending);
    if (got.error) {
        if (self) self->failed(got.error, title, kind);
        else toast::actionFailed(got.error, title);
        co_return;
    }
    Toast::success(okText, okDetail);
    if (!self) {
        async::detach(refreshShop(), QStringLiteral("refresh shop"));
        co_return;
    }
    _setBusy(BranchBusy::none);
    if (sheetOpen(sheet)) _closeSheet(sheet);
    _afterWrite();
}

// Switches the app to the given shop. A false result without an error only releases busy and shows
// no toast here.
QCoro::Task<void> BranchesState::_go(QWidget* context, BranchRow row) {
    if (busy != BranchBusy::none) co_return;
    QPointer<BranchesState> self(this);
    _setBusy(BranchBusy::switching);
    std::exception_ptr error;
    try {
        QCoro::Task<bool> sw = branch_switch::switchShopChecked(context, row.i("id"));
        const bool done = co_await std::move(sw);
        // Switched: the page went with the whole navigation.
        if (done) co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        if (error) toast::actionFailed(error, bt("branchSwitchFailed"));
        co_return;
    }
    _setBusy(BranchBusy::none);
    if (!error) co_return;
    toast::actionFailed(error, bt("branchSwitchFailed"));
    if (answered(error)) async::detach(_reload(), QStringLiteral("branches reload"));
}
