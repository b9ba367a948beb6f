/*
 * Holds the data and runs the requests behind the staff page, the permission editor and the
 * employee card, and emits changed() for the widgets to redraw. The actions are coroutines that
 * can outlive their page, so they take a QPointer to themselves before waiting and check it before
 * touching members again. Busy flags are raised before a request goes out and turn away a second
 * tap. Failures end in a toast or in the add form's error text. After a successful change the
 * staff page reloads its lists, the editor calls its saved callback, and the card closes its page
 * with true.
 */
#include "screens/profile/staff_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/profile/profile_widgets.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>

namespace {

QString st(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString stx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

} // namespace

namespace employees_view {

const QStringList& presetNames() {
    static const QStringList n{QStringLiteral("cashier"), QStringLiteral("seller"), QStringLiteral("senior"),
                               QStringLiteral("manager")};
    return n;
}

QString _presetLabel(const QString& name) {
    if (name == QLatin1String("cashier")) return st("presetCashier");
    if (name == QLatin1String("seller")) return st("presetSeller");
    if (name == QLatin1String("senior")) return st("presetSenior");
    if (name == QLatin1String("manager")) return st("presetManager");
    return name;
}

// Compares as sets: the employee's keys lose order and duplicates, then equal size plus every
// preset key being present means the same set. Keys [b, a, a] become {a, b} and match a preset [a,
// b], but not [a] or [a, b, c]. The preset's own size is taken from its list, so presets must not
// repeat a key. A permissions key with an empty list can match an empty preset, while an absent
// one gives none.
std::optional<QString> roleOf(const Employee& e, const QMap<QString, QStringList>& presets) {
    const std::optional<QStringList> keys = e.permissions();
    if (!keys) return std::nullopt;
    const QSet<QString> mine(keys->begin(), keys->end());
    for (const QString& name : presetNames()) {
        const auto it = presets.constFind(name);
        if (it == presets.constEnd()) continue;
        if (it->size() != mine.size()) continue;
        bool all = true;
        for (const QString& k : *it) all = all && mine.contains(k);
        if (all) return _presetLabel(name);
    }
    return std::nullopt;
}

int permCount(const Employee& e) { return int(e.permissions().value_or(QStringList()).size()); }

QString deskTitle() { return stx("Xodimlar (sotuvchilar)", "Сотрудники (продавцы)"); }

QString deskSubtitle(const QList<Employee>& employees) {
    int active = 0;
    for (const Employee& e : employees) active += e.isActive() ? 1 : 0;
    return QString::number(employees.size()) + QLatin1Char(' ') + stx("xodim", "сотрудн.") + QStringLiteral(" · ") +
           QString::number(active) + QLatin1Char(' ') + stx("faol", "активн.");
}

// Builds the translation key from the group's name: "sales" looks up "permGroupSales". Just the
// first letter is raised, so the rest must already match the key's spelling; the translated text
// is then upper-cased.
QString _groupLabel(const QString& group) {
    if (group.isEmpty()) return {};
    const QString key = QStringLiteral("permGroup") + group.left(1).toUpper() + group.mid(1);
    return i18n::t(key).toUpper();
}

QString avatarLetter(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return QStringLiteral("?");
    // Cuts at a grapheme boundary, because the first QChar alone could be half of a surrogate pair
    // or a letter without its combining mark.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, n);
    const qsizetype end = f.toNextBoundary();
    return n.left(end > 0 ? end : 1).toUpper();
}

QString groupName(const JsonView& group) {
    if (!group.has("group")) return {};
    return json::asStr(group["group"]).value_or(QString());
}

QStringList groupKeys(const JsonView& group) { return group.has("keys") ? json::asStrList(group["keys"]) : QStringList(); }

QString countUnit(int n) { return i18n::txn(QStringLiteral("ta"), QStringLiteral("право|права|прав"), n); }

QString howToText(const QString& phone, bool isBranch) {
    return i18n::t(isBranch ? QStringLiteral("employeeHowToTextBranch") : QStringLiteral("employeeHowToText"),
                   {{QStringLiteral("phone"), format::formatPhone(phone)}});
}

} // namespace employees_view

// ---- the staff page -------------------------------------------------------------------------

EmployeesState::EmployeesState(QWidget* page) : QObject(page), page_(page) {}

// An id that is no longer in the list falls back to the first employee, but _selectedId itself is
// kept, so the choice returns if a later load contains that id again. The result is a copy and
// does not follow later reloads.
std::optional<Employee> EmployeesState::selected() const {
    if (_employees.isEmpty()) return std::nullopt;
    if (_selectedId)
        for (const Employee& e : _employees)
            if (e.id() == *_selectedId) return e;
    return _employees.first();
}

// The old list stays in place until the new one has arrived, and a failure leaves it untouched.
// The catch uses no members, so it needs no check that the state still exists. The desk title is
// set last because its subtitle counts the new list.
QCoro::Task<void> EmployeesState::loadEmployees() {
    QPointer<EmployeesState> self(this);
    try {
        QCoro::Task<QList<Employee>> req = Api::employees();
        QList<Employee> rows = co_await std::move(req);
        if (!self) co_return;
        _employees = std::move(rows);
        emit changed();
        setDeskTitle();
    } catch (...) {
        toast::loadFailed(std::current_exception());
    }
}

QCoro::Task<void> EmployeesState::loadLogins() {
    QPointer<EmployeesState> self(this);
    try {
        QCoro::Task<QList<EmployeeLogin>> req = Api::employeeLogins();
        QList<EmployeeLogin> rows = co_await std::move(req);
        if (!self) co_return;
        _logins = std::move(rows);
        emit changed();
    } catch (...) {
        toast::loadFailed(std::current_exception());
    }
}

// Keeps just the presets of the catalogue. The role labels compare against them, and _add() takes
// the new employee's keys from them.
QCoro::Task<void> EmployeesState::loadPresets() {
    QPointer<EmployeesState> self(this);
    try {
        QCoro::Task<PermCatalog> req = Api::permCatalog();
        PermCatalog cat = co_await std::move(req);
        if (!self) co_return;
        _presets = cat.presets();
        emit changed();
    } catch (...) {
        toast::loadFailed(std::current_exception());
    }
}

QCoro::Task<void> EmployeesState::_load() {
    QPointer<EmployeesState> self(this);
    // All three are under way before the first is awaited; each ends in its own catch.
    QCoro::Task<void> a = loadEmployees();
    QCoro::Task<void> b = loadLogins();
    QCoro::Task<void> c = loadPresets();
    // The order of waiting does not matter, since the requests already run side by side and each
    // publishes its own result. Because they swallow their errors, _loaded means that all three
    // have ended, not that they succeeded.
    co_await std::move(a);
    co_await std::move(b);
    co_await std::move(c);
    if (!self) co_return;
    _loaded = true;
    emit changed();
}

// Applies to windows at least 1000 wide; the window is measured, not the page. The subtitle is
// worked out now, but the title is set on the next turn of the event loop. With the page as the
// timer's context, the call is dropped if the page goes first.
void EmployeesState::setDeskTitle() {
    QWidget* page = page_.data();
    if (!page || page->window()->width() < 1000) return;
    const QString sub = employees_view::deskSubtitle(_employees);
    QPointer<QWidget> p(page);
    QTimer::singleShot(0, page, [p, sub] {
        if (!p) return;
        Shell::setDeskTitleFrom(p, employees_view::deskTitle(), sub);
    });
}

QCoro::Task<void> EmployeesState::_add() {
    if (_busy) co_return;
    _error.clear();
    // The name is trimmed but the PIN is not, so " 1234" is refused, as are "123" and "12345".
    // Without the Unicode option \d accepts just the digits 0 to 9.
    const QString name = nameText.trimmed();
    const QString pin = pinText;
    // Anchored at the very end: "$" alone would let a trailing line break through.
    static const QRegularExpression fourDigits(QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}")));
    if (name.isEmpty() || !fourDigits.match(pin).hasMatch()) {
        _error = st("pinRequired");
        emit changed();
        co_return;
    }
    _busy = true;
    emit changed();
    QPointer<EmployeesState> self(this);
    const auto it = _presets.constFind(_preset);
    // With the preset not among the loaded ones, for instance before loadPresets() has finished,
    // no keys are passed at all, which differs from passing an empty list. The keys are copied, as
    // a reload may replace _presets during the wait.
    const std::optional<QStringList> keys = it == _presets.constEnd() ? std::nullopt : std::optional<QStringList>(*it);
    try {
        QCoro::Task<Employee> req = Api::createEmployee(name, keys, pin);
        co_await std::move(req);
        if (!self) co_return;
        Toast::success(st("toastEmployeeAdded"), name);
        // The state is put in order before any signal goes out. fieldsCleared() is needed besides
        // changed() because the form's texts are typed in without a rebuild. The reload is
        // detached, so the form closes without waiting for the new lists.
        _busy = false;
        nameText.clear();
        pinText.clear();
        _formOpen = false;
        emit fieldsCleared();
        emit changed();
        async::detach(_load(), QStringLiteral("staff reload"));
    } catch (...) {
        // The typed name and PIN are cleared on success alone, so after a failure they are still
        // there for another try. An error without text falls back to the general message.
        const QString text = api::errorText(std::current_exception());
        if (!self) co_return;
        _error = text.isEmpty() ? st("error") : text;
        _busy = false;
        emit changed();
    }
}

QCoro::Task<void> EmployeesState::_toggleNotify() {
    if (_notifyBusy) co_return;
    _notifyBusy = true;
    emit changed();
    QPointer<EmployeesState> self(this);
    // The current value is read from the session's shop at each call and no copy is kept here, so
    // the request asks for the opposite of what the session holds at that moment.
    const bool current = profile_widgets::staffNotifyOn(Session::shop());
    Json body = Json::object();
    body["staff_notify"] = current ? 0 : 1;
    try {
        QCoro::Task<void> req = profile_widgets::patchShop(std::move(body));
        co_await std::move(req);
    } catch (...) {
        Toast::error(st("error"), api::errorText(std::current_exception()));
    }
    // Reached after success and failure alike, as the catch does not return; otherwise the switch
    // would stay busy after an error.
    if (!self) co_return;
    _notifyBusy = false;
    emit changed();
}

// Setting the value it already has emits nothing, which spares a rebuild. setPreset() and select()
// follow the same rule.
void EmployeesState::setFormOpen(bool on) {
    if (_formOpen == on) return;
    _formOpen = on;
    emit changed();
}

void EmployeesState::setPreset(const QString& name) {
    if (_preset == name) return;
    _preset = name;
    emit changed();
}

void EmployeesState::select(int64_t id) {
    if (_selectedId == id) return;
    _selectedId = id;
    emit changed();
}

// ---- the permission editor ------------------------------------------------------------------

PermEditorState::PermEditorState(Employee e, std::function<void()> onSaved, QObject* parent)
    : QObject(parent), employee(std::move(e)), _sel(employee.permissions().value_or(QStringList())),
      onSaved_(std::move(onSaved)) {}

QCoro::Task<void> PermEditorState::_loadCat() {
    QPointer<PermEditorState> self(this);
    try {
        QCoro::Task<PermCatalog> req = Api::permCatalog();
        PermCatalog cat = co_await std::move(req);
        if (!self) co_return;
        _catalog = std::move(cat);
        emit changed();
    } catch (...) {
        toast::loadFailed(std::current_exception());
    }
}

// removeAll also drops repeated entries, so one tap is enough to switch off a key that is in the
// list twice.
void PermEditorState::_toggle(const QString& key) {
    _dirty = true;
    if (_sel.contains(key)) _sel.removeAll(key);
    else _sel.append(key);
    emit changed();
}

// Replaces the whole selection, including keys ticked by hand. Needs the catalogue, and a preset
// name it does not contain gives an empty selection.
void PermEditorState::_applyPreset(const QString& name) {
    if (!_catalog) return;
    _dirty = true;
    _sel = _catalog->presets().value(name);
    emit changed();
}

// Counts all of _sel, which starts as the employee's own keys, so a key without a switch in the
// catalogue is counted too.
QString PermEditorState::caption() const {
    return st("permTitle") + QStringLiteral(" · ") + QString::number(_sel.size()) + QLatin1Char(' ') + st("permSelected");
}

QCoro::Task<void> PermEditorState::_save() {
    if (_busy) co_return;
    _busy = true;
    emit changed();
    QPointer<PermEditorState> self(this);
    // Sends the complete selection rather than the differences.
    Json keys = Json::array();
    for (const QString& k : _sel) keys.push_back(k.toStdString());
    Json body = Json::object();
    body["permissions"] = std::move(keys);
    // The name and callback are copied to locals because the editor may be destroyed during the
    // wait, and both are used afterwards.
    const QString name = employee.name();
    const std::function<void()> saved = onSaved_;
    bool ok = false;
    try {
        QCoro::Task<Employee> req = Api::updateEmployee(employee.id(), std::move(body));
        co_await std::move(req);
        ok = true;
        Toast::success(st("permSaved"), name);
    } catch (...) {
        Toast::error(st("error"), api::errorText(std::current_exception()));
    }
    // No early return when the state is gone: the employee has been changed all the same, and the
    // callback below must still run. A failure leaves _dirty set, so the save button stays.
    if (self) {
        if (ok) self->_dirty = false;
        self->_busy = false;
        emit self->changed();
    }
    // Called last, after the final use of the members, so the callback may close or destroy the
    // editor.
    if (ok && saved) saved();
}

// ---- the employee card ----------------------------------------------------------------------

EmployeeCardState::EmployeeCardState(QWidget* page, Employee employee, QString phone, bool branch)
    : QObject(page), _e(std::move(employee)), shopPhone(std::move(phone)), isBranch(branch), page_(page) {}

QString EmployeeCardState::pin() const { return _e.pin().value_or(QString()).trimmed(); }

void EmployeeCardState::flipPin() {
    _showPin = !_showPin;
    emit changed();
}

void EmployeeCardState::copyPin() {
    const QString p = pin();
    if (p.isEmpty()) return;
    platform::clipboard().setText(p);
    _copied = true;
    Toast::info(st("toastCopied"), p);
    emit changed();
}

// False when the page has been destroyed, sits in no navigator, has no route there, or its route
// is no longer open.
bool EmployeeCardState::shown() const {
    QWidget* page = page_.data();
    Navigator* nav = page ? Navigator::of(page) : nullptr;
    Route* r = nav ? nav->routeOf(page) : nullptr;
    return r && r->isOpen();
}

// The shown() check is what makes the pointers below non-null, and it keeps a finished request
// from closing a page the user has already left.
void EmployeeCardState::_changed() {
    if (!shown()) return;
    QWidget* page = page_.data();
    Navigator* nav = Navigator::of(page);
    nav->close(nav->routeOf(page), QVariant(true));
}

QCoro::Task<void> EmployeeCardState::_toggleActive() {
    if (_busy) co_return;
    _busy = true;
    emit changed();
    QPointer<EmployeeCardState> self(this);
    Json body = Json::object();
    // _e is const and keeps the status the page was opened with. That is why success closes the
    // page instead of redrawing it: a second toggle here would send the same value again.
    body["is_active"] = _e.isActive() ? 0 : 1;
    try {
        QCoro::Task<Employee> req = Api::updateEmployee(_e.id(), std::move(body));
        co_await std::move(req);
        if (!self) co_return;
        self->_busy = false;
        self->_changed();
        co_return;
    } catch (...) {
        Toast::error(st("error"), api::errorText(std::current_exception()));
    }
    if (!self) co_return;
    _busy = false;
    emit changed();
}

QCoro::Task<void> EmployeeCardState::_delete() {
    if (_busy) co_return;
    QPointer<EmployeeCardState> self(this);
    QWidget* page = page_.data();
    if (!page) co_return;
    sheets::ConfirmOpts opts;
    opts.okText = st("employeeDelete");
    opts.danger = true;
    QCoro::Task<bool> ask = sheets::confirmDialog(page, st("employeeDeleteAsk"), opts);
    const bool yes = co_await std::move(ask);
    // A second tap while the question was open may have started one already.
    if (!yes || !self || !self->shown() || self->_busy) co_return;
    _busy = true;
    emit changed();
    const QString name = _e.name();
    try {
        QCoro::Task<Json> req = Api::deleteEmployee(_e.id());
        co_await std::move(req);
        // Shown before the check on self, so the deletion is confirmed even if the page has gone
        // meanwhile; the name was copied for that.
        Toast::success(st("employeeDelete"), name);
        if (!self) co_return;
        self->_busy = false;
        self->_changed();
        co_return;
    } catch (...) {
        Toast::error(st("error"), api::errorText(std::current_exception()));
    }
    if (!self) co_return;
    _busy = false;
    emit changed();
}
