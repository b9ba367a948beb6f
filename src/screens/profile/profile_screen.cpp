/*
 * Builds the shop's settings hub and decides which of its pages a session may open. The hub is
 * redrawn whole from the session's shop each time the session, the hub's own state or the app
 * version signals a change, so widgets hold no settings of their own. A face is chosen from the
 * session and the width: tiles and rows open a page as a route, while the wide face shows the
 * chosen section in a pane beside the list. Switch taps go to the state object, which stores or
 * sends the choice and then signals, and that brings the redraw. The wide face's pane is the one
 * part carried from an old view to the next, so a page open in it survives a redraw.
 */
#include "screens/profile/profile_screen.h"

#include "core/async.h"
#include "core/beep.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/models/shop.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/updater/app_updater.h"
#include "screens/profile/employees_view.h"
#include "screens/profile/profile_widgets.h"
#include "screens/profile/shop_pages.h"
#include "shell/nav.h"
#include "shell/quick_actions.h"
#include "shell/tour_keys.h"
#include "ui/arrow_focus.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace std::chrono_literals;
namespace sp = theme::space;
using profile_widgets::ownerSession;
using profile_widgets::profileEmployeeSession;

namespace profile_screen {

namespace {

// For texts written in place instead of looked up by key: Uzbek first, Russian second, both UTF-8.
QString tr2(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Zero stands for a missing key and for a value that cannot be read as an integer, so callers
// treat anything below 1 as not set.
int64_t intKey(const JsonView& shop, const char* key) {
    if (!shop.has(key)) return 0;
    return json::asInt(shop[key]).value_or(0);
}

// A text key of the shop; any other type counts as absent.
QString textKey(const JsonView& shop, const char* key) {
    // The type test has to come before get_ref, which accepts nothing but a string here.
    if (!shop.has(key) || !shop[key].is_string()) return {};
    return json::qs(shop[key].get_ref<const std::string&>());
}

// A shop without a group is not a branch; the group is tested before it is asked.
bool isBranch(const JsonView& shop) {
    const auto g = Shop(shop).group();
    return g && g->isBranch();
}

// Employees with "settings" see the shop's pages; without it only the language.
bool employeeLimited() { return profileEmployeeSession() && !Perms::can(QStringLiteral("settings")); }

// The same three keys that _sections adds for the owner alone; the two places have to agree, or a
// section would be listed that mayOpen refuses.
bool ownerOnly(const QString& key) {
    return key == QLatin1String("branches") || key == QLatin1String("employees") || key == QLatin1String("referral");
}

// The keys mayOpen lets through, built once on first use. A new page needs its key here as well as
// a case in _pageFor, or openProfileView returns without opening it.
const QStringList& pageKeys() {
    static const QStringList k{"branches", "employees",    "referral",     "shop",    "language",
                               "report",   "receiptPrinter", "labelPrinter", "printers"};
    return k;
}

} // namespace

// A key with no title of its own comes back unchanged, for example "receiptPrinter".
QString profileViewTitle(const QString& key) {
    if (key == QLatin1String("branches")) return i18n::t(QStringLiteral("navBranches"));
    if (key == QLatin1String("employees")) return i18n::t(QStringLiteral("navEmployees"));
    if (key == QLatin1String("referral")) return i18n::t(QStringLiteral("navReferral"));
    if (key == QLatin1String("shop")) return i18n::t(QStringLiteral("navShop"));
    if (key == QLatin1String("language")) return i18n::t(QStringLiteral("navLanguage"));
    if (key == QLatin1String("report")) return tr2("Hisobot", "Отчёт");
    if (key == QLatin1String("printers")) return tr2("Printerlar", "Принтеры");
    return key;
}

// The refusals come first, then the key must be a known one. An employee without "settings" gets
// true for "language" and false for "shop"; with "settings", "shop" opens, but "employees" still
// needs the owner's session. "printer" is a second name for the receipt printer's page and is
// therefore accepted beside the list.
bool mayOpen(const QString& key) {
    if (employeeLimited() && key != QLatin1String("language")) return false;
    if (ownerOnly(key) && !ownerSession()) return false;
    return key == QLatin1String("printer") || pageKeys().contains(key);
}

// Makes a new page without a parent, so the caller has to hand it to a navigator. Null means an
// unknown key or a maker that is not set. Rights are not tested here: openProfileView asks mayOpen
// first, and the wide pane takes its key from the sections the session is offered.
QWidget* _pageFor(const QString& key) {
    const auto& m = shell_screens::makers();
    if (key == QLatin1String("receiptPrinter") || key == QLatin1String("labelPrinter")) {
        if (!m.printerSettings) return nullptr;
        return m.printerSettings(key == QLatin1String("labelPrinter") ? QStringLiteral("label") : QStringLiteral("receipt"));
    }
    if (key == QLatin1String("branches")) return m.branchesPage ? m.branchesPage() : nullptr;
    if (key == QLatin1String("employees")) return new EmployeesView;
    if (key == QLatin1String("printers")) return new PrintersPage;
    if (key == QLatin1String("shop")) return new ShopView;
    if (key == QLatin1String("language")) return new LanguageView;
    if (key == QLatin1String("report")) return new ReportSettingsView;
    if (key == QLatin1String("referral")) return new ReferralView;
    return nullptr;
}

// Ends without a word when the key is refused, no navigator is found or there is no page.
// Otherwise it lasts until the page closes. The context is read only before that wait, so it may
// be deleted while the page is open.
QCoro::Task<void> openProfileView(QWidget* context, QString key) {
    if (!mayOpen(key)) co_return;
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    // "printer" is turned into "receiptPrinter" for the page alone; the route keeps the key it was
    // asked for, "profile/printer".
    QWidget* page = _pageFor(key == QLatin1String("printer") ? QStringLiteral("receiptPrinter") : key);
    if (!page) co_return;
    // The shared pointer stays in the coroutine for the whole wait, because RouteAwaiter is given
    // a bare pointer and the route itself may go first.
    std::shared_ptr<RouteState> shown = nav->pushRoute(page, QStringLiteral("profile/") + key)->state();
    RouteAwaiter closed{shown.get()};
    co_await closed;
    // The page may have changed the shop's settings, so the session is refreshed after it closes,
    // not when it opens.
    async::detach(Session::refreshMe(), QStringLiteral("refresh after a settings page"));
}

// A width of 80 gives "80 mm"; missing, zero or negative gives the text for the printer's default.
QString receiptPart(const JsonView& shop) {
    const int64_t mm = intKey(shop, "receipt_paper_mm");
    return mm >= 1 ? QString::number(mm) + QStringLiteral(" mm") : i18n::t(QStringLiteral("printerDefault"));
}

// Both sides are needed: 40 and 30 give "40×30 mm", or "40×30" when mm is false, while 40 with no
// height gives the label sheet text. The short form is for the hub, where it shares one line with
// the receipt width.
QString labelPart(const JsonView& shop, bool mm) {
    const int64_t w = intKey(shop, "label_w_mm"), h = intKey(shop, "label_h_mm");
    if (w < 1 || h < 1) return i18n::t(QStringLiteral("labelSheet"));
    return QString::number(w) + QStringLiteral("×") + QString::number(h) + (mm ? QStringLiteral(" mm") : QString());
}

// The order here is the order of the narrow face's tiles; asideSections sorts the same entries
// anew for the wide face. Each key must be one that _pageFor knows, since a tap passes it on as it
// is.
QList<Section> _sections(const JsonView& shop) {
    const bool owner = ownerSession();
    const Shop s(shop);
    QList<Section> out;
    QString card;
    // The card number is read for the owner alone and masked before it enters the list; for others
    // the value stays empty.
    if (owner) card = format::maskCard(textKey(shop, "card_number"));
    out.append({"shop", "house", i18n::t(QStringLiteral("shopInfo")), card});
    out.append({"language", "globe", i18n::t(QStringLiteral("navLanguage")), profile_widgets::langName(s.language())});
    out.append({"printers", "printer", tr2("Printerlar", "Принтеры"), receiptPart(shop) + QStringLiteral(" · ") + labelPart(shop, false)});
    // The branch test comes first, so a branch shows its fixed text whatever its own report
    // setting says. For other shops the hour is padded to two digits: 9 becomes "09:00".
    QString report;
    if (isBranch(shop)) report = i18n::t(QStringLiteral("branchReportValue"));
    else if (profile_widgets::reportOn(shop))
        report = QStringLiteral("%1:00").arg(profile_widgets::reportHour(shop), 2, 10, QLatin1Char('0'));
    else report = i18n::t(QStringLiteral("off"));
    out.append({"report", "chart", i18n::t(QStringLiteral("dailyReportTitle")), report});
    if (owner) {
        out.append({"referral", "gift", tr2("Taklif", "Приглашение"), {}});
        out.append({"employees", "employee", tr2("Xodimlar", "Сотрудники"), {}});
        // Counts the branches that are neither the main shop nor closed: a main shop, two open
        // branches and a closed one give "2". With none open the value is left empty instead of
        // showing "0".
        int open = 0;
        if (const auto g = s.group())
            for (const GroupShop& b : g->branches())
                if (!b.isMain() && !b.closed()) ++open;
        out.append({"branches", "store", i18n::t(QStringLiteral("navBranches")), open >= 1 ? QString::number(open) : QString()});
    }
    return out;
}

// Walks its own list of keys and picks the matching entries, so the owner's sections drop out by
// themselves when _sections left them out. A section added there but not here would be missing
// from the wide face. The first key also matters: ProfileState::shown falls back to it.
QList<Section> asideSections(const JsonView& shop) {
    const QList<Section> all = _sections(shop);
    QList<Section> out;
    for (const char* key : {"shop", "printers", "employees", "branches", "report", "language", "referral"})
        for (Section s : all)
            if (s.key == QLatin1String(key)) {
                // Changes a copy of the entry: in the side list this line carries the shop's name
                // instead of the masked card.
                if (s.key == QLatin1String("shop")) {
                    s.title = i18n::t(QStringLiteral("shopLabel"));
                    s.value = Shop(shop).name();
                }
                out.append(s);
            }
    return out;
}

// Takes the first letter of at most two words: "ali vali savdo" gives "AV", "ali" gives "A". A
// name that is empty or all spaces gives "?", so the avatar is not blank.
QString _initials(const QString& name) {
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("?");
    auto first = [](const QString& w) {
        // Cuts at a grapheme boundary, not after one QChar, so a letter with a combining mark or a
        // surrogate pair stays whole. If no boundary is found the whole word is taken.
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, w);
        const qsizetype end = f.toNextBoundary();
        return w.left(end > 0 ? end : w.size()).toUpper();
    };
    QString out = first(words[0]);
    if (words.size() >= 2) out += first(words[1]);
    return out;
}

// Joins what is known of the root shop's name, the shop's type and its owner with dots. The phone
// stands in only when all three are missing.
QString _shopSub(const JsonView& shop) {
    const Shop s(shop);
    QStringList parts;
    if (const auto g = s.group(); g && g->isBranch())
        parts << i18n::t(QStringLiteral("branchOf"), {{QStringLiteral("name"), g->rootName()}});
    const QString type = textKey(shop, "shop_type").trimmed();
    // The text key is looked for first, so a type the app has no text for is left out of the line.
    if (!type.isEmpty() && I18n::hasKey(QStringLiteral("stype_") + type)) parts << i18n::t(QStringLiteral("stype_") + type);
    const QString owner = textKey(shop, "owner_name").trimmed();
    if (!owner.isEmpty()) parts << owner;
    if (parts.isEmpty()) return format::formatPhone(s.phone());
    return parts.join(QStringLiteral(" · "));
}

} // namespace profile_screen

using namespace profile_screen;

// ---- ProfileState ------------------------------------------------------------

ProfileState::ProfileState(QObject* parent) : QObject(parent), sound_(Beep::soundOn_()), vibe_(Beep::vibeOn_()) {}

// Gives the chosen section while it is still offered, else the first one. If "employees" was
// chosen and the session no longer offers it, the answer is "shop". The choice itself is not
// overwritten, so it counts again once the section returns.
QString ProfileState::shown(const JsonView& shop) const {
    const QList<Section> all = asideSections(shop);
    for (const Section& s : all)
        if (s.key == selected_) return selected_;
    return all.isEmpty() ? QStringLiteral("shop") : all.first().key;
}

// The setting is stored first and the click comes after it, as a sample of the sound; switching
// off makes none. The signal comes last, since the rebuilt switch reads sound_.
void ProfileState::setSound(bool on) {
    profile_widgets::setScanSound(on);
    sound_ = on;
    if (on) Beep::click();
    emit changed();
}

// Works like setSound with a vibration as the sample. The haptic hook may be unset, so it is
// tested before the call.
void ProfileState::setVibe(bool on) {
    profile_widgets::setScanVibe(on);
    vibe_ = on;
    if (on && Toast::haptic) Toast::haptic(Haptic::MediumImpact);
    emit changed();
}

// No copy of the mode is kept here. The signal goes out even without a hook, so the rebuilt switch
// shows what posMode() really answers and not what was tapped.
void ProfileState::setPos(bool on) {
    if (const auto& set = shell_screens::makers().setPosMode) set(on);
    emit changed();
}

// Compares with the section on screen, not with selected_, so a tap on the section shown as a
// fallback does nothing either. The choice is stored before the signal because the rebuild reads
// it through shown().
void ProfileState::select(const QString& key) {
    const auto& shop = Session::shop();
    if (!shop || key == shown(*shop)) return;
    selected_ = key;
    async::detach(Session::refreshMe(), QStringLiteral("refresh on a settings section"));
    emit changed();
}

// Flips one flag of the shop on the service. The pointer to member names the flag's own lock, so a
// running negative stock change does not block the barcode switch, while a second tap on the same
// switch returns at once.
QCoro::Task<void> ProfileState::toggleFlag(QString key, bool ProfileState::*busy) {
    if (this->*busy) co_return;
    const auto shop = Session::shop();
    if (!shop) co_return;
    // The lock is set and signalled before the request starts, so the rebuilt switch is shown busy
    // for the whole wait.
    this->*busy = true;
    emit changed();
    // The new value comes from the session's shop, not from the switch: a flag now true is sent as
    // 0, a false one as 1.
    const bool on = shop->b(key.toStdString());
    Json body = Json::object();
    body[key.toStdString()] = on ? 0 : 1;
    QCoro::Task<void> call = profile_widgets::patchShop(std::move(body));
    auto attempt = async::attempt(this, std::move(call));
    const auto r = co_await std::move(attempt);
    // This state may have been deleted during the wait, so the return has to stay ahead of any use
    // of its members or signals.
    if (r.gone) co_return;
    if (r.error) Toast::error(i18n::t(QStringLiteral("error")), r.errorText());
    // Runs after a failure too, or the switch would stay busy for good. Nothing was changed
    // locally, so the rebuild shows the value the session holds.
    this->*busy = false;
    emit changed();
}

QCoro::Task<void> ProfileState::_toggleNegative() {
    // The switch is shown to the owner and to employees with "settings"; the
    // session decides, not only what is on screen.
    if (profileEmployeeSession() && !Perms::can(QStringLiteral("settings"))) co_return;
    QCoro::Task<void> t = toggleFlag(QStringLiteral("allow_negative_stock"), &ProfileState::negBusy_);
    co_await std::move(t);
}

// Asks for the owner again, though _switches builds this switch for the owner alone: the session
// may have changed between the build and the tap.
QCoro::Task<void> ProfileState::_toggleRequireBarcode() {
    if (!ownerSession()) co_return;
    QCoro::Task<void> t = toggleFlag(QStringLiteral("require_barcode"), &ProfileState::barcodeBusy_);
    co_await std::move(t);
}

// ---- small views of the hub --------------------------------------------------

namespace {

// Initials on the accent gradient.
class HubAvatar : public QWidget {
public:
    HubAvatar(QString text, int size) : text_(std::move(text)), size_(size) {
        setFixedSize(size, size);
        setObjectName(QStringLiteral("profileInitials"));
        // Reads the member, not the parameter, which has already been moved from.
        setAccessibleName(text_);
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(QRectF(rect()), t));
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
        p.setPen(t.onAccent);
        // The letters scale with the square: about 16.7 for the 44 avatar of the card and 18.2 for
        // the 48 one of the wide header.
        p.setFont(DsType::font(size_ * 0.38, 700));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    int size_;
};

// Clips its child to rounded corners (the wide hub's pane).
class HubPaneFrame : public QWidget {
public:
    // Adding the child to the layout makes this frame its parent. ProfileScreen::rebuild therefore
    // has to take the pane out before the old view is deleted, or the pane would go with it.
    explicit HubPaneFrame(QWidget* child) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        if (child) lay->addWidget(child);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), theme::radius::x6l, theme::radius::x6l);
        // A widget's mask clips its children as well, which a painted rounded background would not
        // do. It is a fixed shape, so it has to be made anew for each size.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// Puts the gap above a widget inside a wrapper, so each item of a list can bring its own distance.
// The wrapper takes over the widget and is returned without a parent.
QWidget* hubSpaced(QWidget* w, int top) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, top, 0, 0);
    lay->addWidget(w);
    return box;
}

} // namespace

// ---- ProfileScreen -----------------------------------------------------------

ProfileScreen::ProfileScreen(QWidget* parent) : QWidget(parent), state_(new ProfileState(this)) {
    setObjectName(QStringLiteral("profileScreen"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    connect(&Session::instance(), &Session::changed, this, &ProfileScreen::rebuild);
    connect(state_, &ProfileState::changed, this, &ProfileScreen::rebuild);
    connect(&AppUpdater::instance(), &AppUpdater::versionChanged, this, &ProfileScreen::rebuild);
    // The first view is built at once from what the session holds, or as the loading face when
    // there is no shop yet; it does not wait for the refresh started next.
    rebuild();
    async::detach(Session::refreshMe(), QStringLiteral("settings hub"));
}

// Measures the whole window and not this widget, unlike faceFor. The answer goes to the learning
// hooks and has no say in the hub's own layout.
bool ProfileScreen::_desk() const {
    const QWidget* w = window();
    return w && w->width() >= 1000;
}

// Needs a shop, a hook that is set and the hook's consent, tested in that order because each test
// relies on the one before.
bool ProfileScreen::_learnOn() const {
    const auto& shop = Session::shop();
    const auto& f = shell_screens::makers().learnAvailable;
    return shop && f && f(*shop, _desk());
}

// The shell is reset first, so whatever the logout sets off finds it reset already.
void ProfileScreen::_logout() {
    Shell::reset();
    Session::logout();
}

// The order matters. Without a shop there is nothing to draw, so Loading comes first. The employee
// test comes before the width, so an employee without "settings" gets the same short face on a
// wide window too. A width of exactly kWideFrom is already wide.
ProfileScreen::Face ProfileScreen::faceFor(int width) const {
    if (!Session::shop()) return Face::Loading;
    if (profileEmployeeSession() && !Perms::can(QStringLiteral("settings"))) return Face::Employee;
    return width >= kWideFrom ? Face::Wide : Face::Narrow;
}

void ProfileScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int cols = e->size().width() >= kThreeTilesFrom ? 3 : 2;
    // Most resizes leave the view alone. A rebuild is needed when the face changes, or when the
    // narrow face crosses kThreeTilesFrom and its tiles need another number of columns; the other
    // faces have no tiles.
    if (faceFor(e->size().width()) != face_ || (face_ == Face::Narrow && cols != columns_)) rebuild();
}

void ProfileScreen::open(const QString& key) {
    async::detach(openProfileView(this, key), QStringLiteral("open settings page"));
}

// Replaces the whole view. The order is: note the face, save what the old view carries, rescue the
// pane, build the new view, retire the old one, show the new one and give it what was carried.
void ProfileScreen::rebuild() {
    const int w = width();
    // Both values are set before anything is built: tiles() lays out by columns_, and resizeEvent
    // compares with them later.
    face_ = faceFor(w);
    columns_ = w >= kThreeTilesFrom ? 3 : 2;
    // Made while the old view still stands and applied at the end, when the new one is in place.
    // The names must match the object names set in _fullView, _employeeView and _wideView.
    const ViewCarry carry(content_, {QStringLiteral("profileNarrow"), QStringLiteral("profileEmployee"),
                                     QStringLiteral("profileSideScroll")});
    // The pane keeps its pages while its key stays: take it out before the old view goes.
    if (pane_) pane_->setParent(nullptr);
    QWidget* next = nullptr;
    const auto shop = Session::shop();
    // The last three cases use the shop without a test, which holds because faceFor answers
    // Loading when there is none.
    switch (face_) {
    case Face::Loading: next = new LoadingView(4); break;
    case Face::Employee: next = _employeeView(*shop); break;
    case Face::Narrow: next = _fullView(*shop); break;
    case Face::Wide: next = _wideView(*shop); break;
    }
    // Outside the wide face nothing takes the pane in again, and it has no parent by now, so it
    // must be deleted here. Clearing the key with it makes the next wide view start a fresh pane.
    if (face_ != Face::Wide && pane_) {
        pane_->deleteLater();
        pane_ = nullptr;
        paneKey_.clear();
    }
    if (content_) {
        content_->hide();
        // Deletion is put off because the rebuild may have been set off by a control inside this
        // very view, such as a switch whose handler is still running.
        content_->deleteLater();
    }
    content_ = next;
    layout()->addWidget(next);
    // At once, not when the layout gets to it: what a tap or a test finds next is this view.
    next->show();
    carry.apply(next);
}

// Serves two faces. For the shop it shows the shop's name and opens the shop page on a tap. For an
// employee it shows the person's name, with the shop's name moved to the second line, and has no
// tap. If the session has no employee record the name is empty and the avatar shows "?".
QWidget* ProfileScreen::_profileCard(const JsonView& shop, bool employee) {
    const AppTokens& t = tk(this);
    const Shop s(shop);
    QString name = s.name(), sub = _shopSub(shop);
    if (employee) {
        const auto e = s.employee();
        name = e ? e->s("name") : QString();
        sub = i18n::t(QStringLiteral("employeeMode")) + QStringLiteral(" · ") + s.name();
    }
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(sp::base);
    auto* avatar = new HubAvatar(_initials(name), 44);
    row->addWidget(new Ping(avatar, GlowWidget::Opts{.radius = theme::radius::xxl, .period = 3000ms, .spec = Glows::axPing(QColor(0xFF3D6BFF), 0.5)}),
                   0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(sp::hair);
    auto* title = new ProfileLine(name, DsType::text(17, {.color = t.text, .weight = 700}));
    title->setObjectName(QStringLiteral("profileCardTitle"));
    // Ignored keeps the text's own width out of the layout's reckoning, so a long name cannot push
    // the card wider than the screen.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* subtitle = new ProfileLine(sub, DsType::text(13, {.color = t.muted}));
    subtitle->setObjectName(QStringLiteral("profileCardSub"));
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* card = new DsCard(body);
    card->setRadius(20);
    card->setShadow(true);
    card->setPadding(QMargins(sp::lg, sp::base, sp::lg, sp::base));
    if (!employee) {
        card->setOnTap([this] { open(QStringLiteral("shop")); });
        card->setCursor(Qt::PointingHandCursor);
        TourTarget::attach(card, QStringLiteral("profile-shop-card"));
    } else {
        card->setObjectName(QStringLiteral("profileEmployeeCard"));
    }
    return card;
}

// Shared by the narrow and wide faces. Sound, vibration and POS mode pass the tapped value on,
// while the two stock rules start a request and show busy until it ends.
QWidget* ProfileScreen::_switches(const JsonView& shop, int top) {
    const Shop s(shop);
    // The callbacks hold a guarded pointer and test it, since a tap may come when the state is
    // already gone.
    QPointer<ProfileState> st = state_;
    QList<QWidget*> rows;
    auto add = [&](const QString& name, ProfileSwitch::Params p) {
        p.compact = true;
        auto* w = new ProfileSwitch(std::move(p));
        w->setObjectName(name);
        rows << w;
    };
    add(QStringLiteral("switch-scanSound"), {.title = i18n::t(QStringLiteral("scanSound")),
                                             .hint = tr2("Kod o‘qilganda «bip» chiqadi", "Сигнал при считывании кода"),
                                             .value = state_->sound(),
                                             .onChanged = [st](bool v) { if (st) st->setSound(v); }});
    add(QStringLiteral("switch-scanVibe"), {.title = i18n::t(QStringLiteral("scanVibe")),
                                            .hint = tr2("Bozor shovqinida ham sezasiz", "Ощутимо даже в шуме рынка"),
                                            .value = state_->vibe(),
                                            .onChanged = [st](bool v) { if (st) st->setVibe(v); }});
    // Without the hook the switch simply stands at off.
    const auto& posMode = shell_screens::makers().posMode;
    add(QStringLiteral("switch-posMode"), {.title = tr2("POS rejimi", "Режим POS"),
                                           .hint = tr2("Yotiq keng ekranda kassa terminali", "Кассовый терминал на широком экране"),
                                           .value = posMode ? posMode() : false,
                                           .onChanged = [st](bool v) { if (st) st->setPos(v); }});
    // The tapped value is dropped here and in the barcode switch below: toggleFlag works out the
    // new one from the session's shop.
    add(QStringLiteral("switch-allowNegative"),
        {.title = i18n::t(QStringLiteral("allowNegative")),
         .hint = tr2("Sotuvchi tasdiqlab minusga sotadi", "Продавец подтверждает продажу в минус"),
         .value = s.allowNegativeStock(),
         .onChanged = [st](bool) { if (st) async::detach(st->_toggleNegative(), QStringLiteral("negative stock switch")); },
         .busy = state_->negBusy()});
    if (ownerSession())
        add(QStringLiteral("switch-requireBarcode"),
            {.title = tr2("Kirimda shtrix-kod majburiy", "Штрих-код обязателен при приходе"),
             .hint = tr2("Kodsiz tovar omborga qabul qilinmaydi", "Без штрих-кода товар не принимается"),
             .value = s.requireBarcode(),
             .onChanged = [st](bool) { if (st) async::detach(st->_toggleRequireBarcode(), QStringLiteral("barcode switch")); },
             .busy = state_->barcodeBusy()});
    auto* g = new ProfileGroup(rows, QMargins(0, top, 0, 0));
    g->setObjectName(QStringLiteral("profileSwitches"));
    return g;
}

// The shop and the hook are read again at the tap and not captured, because either may have
// changed since the row was built.
QWidget* ProfileScreen::learnRow() {
    auto* row = new ProfileRow({.icon = QStringLiteral("book"), .title = tr2("O'qitish", "Обучение"), .onTap = [this] {
                                    const auto& shop = Session::shop();
                                    const auto& f = shell_screens::makers().openLearn;
                                    if (shop && f) f(*shop, _desk());
                                }});
    TourTarget::attach(row, QStringLiteral("profile-learn"));
    return row;
}

// The version is read once per build; the row stays current because versionChanged leads to a
// rebuild.
QWidget* ProfileScreen::_updateRow() {
    auto* row = new ProfileRow({.icon = QStringLiteral("refresh"),
                                .title = tr2("Yangilanish", "Обновление"),
                                .value = AppUpdater::instance().version(),
                                .onTap = [] { async::detach(AppUpdater::instance().check(true), QStringLiteral("update check")); }});
    row->setObjectName(QStringLiteral("profileUpdate"));
    return row;
}

// The closing rows of the narrow and employee faces, each in a group of its own so that they stand
// apart. The wide face builds its own ending, with a button for the logout.
QList<QWidget*> ProfileScreen::_logoutRow() {
    QList<QWidget*> out;
    if (_learnOn()) out << hubSpaced(new ProfileGroup({learnRow()}), sp::md);
    out << hubSpaced(new ProfileGroup({_updateRow()}), sp::md);
    auto* logout = new ProfileRow({.icon = QStringLiteral("logout"),
                                   .title = i18n::t(QStringLiteral("logoutBtn")),
                                   .danger = true,
                                   .onTap = [this] { _logout(); }});
    logout->setObjectName(QStringLiteral("profileLogout"));
    out << hubSpaced(new ProfileGroup({logout}), sp::md);
    return out;
}

// Relies on columns_ as set by rebuild. Tiles fill row by row: with three columns the tile at
// index 4 lands in row 1, column 1; with two it lands in row 2, column 0.
QWidget* ProfileScreen::tiles(const JsonView& shop) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("profileTiles"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, sp::md, 0, 0);
    grid->setHorizontalSpacing(sp::xs);
    grid->setVerticalSpacing(sp::xs);
    const QList<Section> all = _sections(shop);
    for (int i = 0; i < all.size(); ++i) {
        // A copy, because the tap handler outlives the local list of sections.
        const QString key = all[i].key;
        auto* tile = new SectionTile(all[i].glyph, all[i].title, [this, key] { open(key); }, i);
        tile->setObjectName(QStringLiteral("profileTile-") + key);
        if (key == QLatin1String("language")) TourTarget::attach(tile, QStringLiteral("profile-language"));
        if (key == QLatin1String("printers")) TourTarget::attach(tile, QStringLiteral("profile-printers"));
        grid->addWidget(tile, i / columns_, i % columns_);
    }
    // Equal stretch keeps the columns the same width even when the last row is short: the owner's
    // seven tiles in three columns leave one alone there.
    for (int c = 0; c < columns_; ++c) grid->setColumnStretch(c, 1);
    return box;
}

// One scrolling list for everything; here a tile opens its page as a route, where the wide face
// would change its pane.
QWidget* ProfileScreen::_fullView(const JsonView& shop) {
    QList<QWidget*> items;
    items << _profileCard(shop, false);
    if (nav::canSwitch(shop)) {
        auto* branch = new ProfileRow({.icon = QStringLiteral("transfer"),
                                       .title = i18n::t(QStringLiteral("shopLabel")),
                                       .value = Shop(shop).name(),
                                       .onTap = [this] { async::detach(app_shell::showBranchSwitch(this), QStringLiteral("branch sheet")); }});
        branch->setObjectName(QStringLiteral("profileBranch"));
        items << hubSpaced(new ProfileGroup({branch}), sp::md);
    }
    items << _switches(shop, sp::sm);
    items << tiles(shop);
    items << _logoutRow();
    auto* list = new ProfileList(items, [] { return Session::refreshMe(); });
    list->setObjectName(QStringLiteral("profileNarrow"));
    return list;
}

// The side list on the left and the chosen section's pane on the right. The pane may be one left
// over from the view before.
QWidget* ProfileScreen::_wideView(const JsonView& shop) {
    const AppTokens& t = tk(this);
    const Shop s(shop);
    // Read once and used for both the highlighted item and the pane, so the two cannot disagree.
    const QString shown = state_->shown(shop);

    auto* side = new QWidget;
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(sp::base, sp::base, sp::base, sp::base);
    col->setSpacing(sp::hair);
    // The shop header.
    auto* header = new QWidget;
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(sp::xs, sp::xs, sp::xs, sp::md);
    hrow->setSpacing(sp::base);
    hrow->addWidget(new HubAvatar(_initials(s.name()), 48), 0, Qt::AlignVCenter);
    auto* htexts = new QVBoxLayout;
    htexts->setSpacing(sp::hair);
    auto* hname = new ProfileLine(s.name(), DsType::text(16, {.color = t.text, .weight = 700}));
    hname->setObjectName(QStringLiteral("profileCardTitle"));
    hname->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* hsub = new ProfileLine(_shopSub(shop), DsType::text(13, {.color = t.muted}));
    hsub->setObjectName(QStringLiteral("profileCardSub"));
    hsub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    htexts->addWidget(hname);
    htexts->addWidget(hsub);
    if (!s.phone().isEmpty()) {
        auto* phone = ds::plainLabel(format::formatPhone(s.phone()), DsType::text(13, {.color = t.muted}).withTabularFigures());
        phone->setObjectName(QStringLiteral("profileCardPhone"));
        htexts->addWidget(phone);
    }
    hrow->addLayout(htexts, 1);
    TourTarget::attach(header, QStringLiteral("profile-shop-card"));
    col->addWidget(header);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, t.line);
    line->setPalette(pal);
    col->addWidget(line);
    col->addSpacing(sp::xs);
    QPointer<ProfileState> st = state_;
    if (nav::canSwitch(shop)) {
        auto* branch = new AsideItem(QStringLiteral("transfer"), i18n::t(QStringLiteral("shopLabel")), s.name(), false,
                                     [this] { async::detach(app_shell::showBranchSwitch(this), QStringLiteral("branch sheet")); });
        branch->setObjectName(QStringLiteral("profileBranch"));
        col->addWidget(branch);
    }
    for (const Section& sec : asideSections(shop)) {
        const QString key = sec.key;
        // A tap ends in a rebuild: select stores the key and signals, this method runs again,
        // shown has the new key, and the pane is replaced because paneKey_ still has the old one.
        auto* item = new AsideItem(sec.glyph, sec.title, sec.value, key == shown, [st, key] { if (st) st->select(key); });
        item->setObjectName(QStringLiteral("profileAside-") + key);
        if (key == QLatin1String("language")) TourTarget::attach(item, QStringLiteral("profile-language"));
        if (key == QLatin1String("printers")) TourTarget::attach(item, QStringLiteral("profile-printers"));
        col->addWidget(item);
    }
    col->addWidget(_switches(shop, sp::base));
    QList<QWidget*> more;
    if (_learnOn()) more << learnRow();
    more << _updateRow();
    col->addWidget(hubSpaced(new ProfileGroup(more), sp::md));
    auto* logout = new DsButton(i18n::t(QStringLiteral("logoutBtn")), [this] { _logout(); }, DsButtonKind::danger);
    logout->setIcon(QStringLiteral("close"));
    logout->setButtonHeight(44);
    logout->setExpand(true);
    logout->setObjectName(QStringLiteral("profileLogout"));
    col->addWidget(hubSpaced(logout, sp::md));
    col->addStretch(1);

    QScrollArea* sideScroll = verticalScroller(nullptr, side);
    sideScroll->setObjectName(QStringLiteral("profileSideScroll"));
    auto* sideCard = new DsCard(sideScroll);
    sideCard->setRadius(24);
    sideCard->setPadding(0);
    sideCard->setShadow(true);
    // The 320 is meant for the card itself, with the room for its shadow added on both sides: 10
    // on the left and 10 on the right would make 340.
    sideCard->setFixedWidth(320 + theme::cardShadowRoom().left() + theme::cardShadowRoom().right());
    sideCard->setObjectName(QStringLiteral("profileSide"));

    // A new pane is made only when there is none or the section has changed. On other rebuilds,
    // such as after a switch tap, the same navigator is used again, along with the pages pushed on
    // it.
    if (!pane_ || paneKey_ != shown) {
        if (pane_) pane_->deleteLater();
        pane_ = new Navigator;
        paneKey_ = shown;
        pane_->setObjectName(QStringLiteral("profile-pane-") + shown);
        // Arrow keys move the focus among the pane's own controls and stop at its edges.
        arrow_focus::fence(pane_);
        // _pageFor may give null, for example when the branches maker is not set; an empty widget
        // then stands as the first page.
        if (QWidget* page = _pageFor(shown)) pane_->setFirst(page, QStringLiteral("profile/") + shown);
        else pane_->setFirst(new QWidget, QStringLiteral("profile/") + shown);
    }
    auto* frame = new HubPaneFrame(pane_);
    // Taking the pane out of the old view with setParent hid it, and a new parent does not bring
    // it back, so it has to be shown explicitly.
    pane_->show();

    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("profileWide"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(sp::xl, sp::base, sp::xl, sp::base);
    row->setSpacing(sp::xl);
    row->addWidget(sideCard);
    row->addWidget(frame, 1);
    return view;
}

// Offers what mayOpen allows this session, the language page, beside the rows of _logoutRow. There
// are no tiles and no switches, and the hint tells why the page is so short.
QWidget* ProfileScreen::_employeeView(const JsonView& shop) {
    QList<QWidget*> items;
    items << _profileCard(shop, true);
    auto* lang = new ProfileRow({.icon = QStringLiteral("globe"),
                                 .title = i18n::t(QStringLiteral("navLanguage")),
                                 .value = profile_widgets::langName(Shop(shop).language()),
                                 .onTap = [this] { open(QStringLiteral("language")); }});
    TourTarget::attach(lang, QStringLiteral("profile-language"));
    items << hubSpaced(new ProfileGroup({lang}), sp::md);
    auto* hint = new ProfileHint(i18n::t(QStringLiteral("employeeLimited")), true, QMargins(sp::lg, sp::base, sp::lg, 0));
    hint->setObjectName(QStringLiteral("profileEmployeeHint"));
    items << hint;
    items << _logoutRow();
    auto* list = new ProfileList(items, [] { return Session::refreshMe(); });
    list->setObjectName(QStringLiteral("profileEmployee"));
    return list;
}

// ---- PrintersPage ------------------------------------------------------------

PrintersPage::PrintersPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profilePrinters"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The holder stays in the page for good and rebuild changes only what is inside it, so the
    // SubPage around it with its title is not made again.
    holder_ = new QWidget;
    auto* hl = new QVBoxLayout(holder_);
    hl->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new SubPage({.title = tr2("Printerlar", "Принтеры"), .body = holder_}));
    connect(&Session::instance(), &Session::changed, this, &PrintersPage::rebuild);
    rebuild();
}

void PrintersPage::rebuild() {
    // Without a shop an empty view stands in, and the two rows fall back to their texts for values
    // that are not set.
    const JsonView shop = Session::shop().value_or(JsonView());
    auto* receipt = new ProfileRow({.icon = QStringLiteral("printer"),
                                    .title = i18n::t(QStringLiteral("receiptPrinterTitle")),
                                    .value = receiptPart(shop),
                                    .onTap = [this] { async::detach(openProfileView(this, QStringLiteral("receiptPrinter")), QStringLiteral("receipt printer")); }});
    receipt->setObjectName(QStringLiteral("profilePrinter-receipt"));
    auto* label = new ProfileRow({.icon = QStringLiteral("tag"),
                                  .title = i18n::t(QStringLiteral("labelPrinterTitle")),
                                  .value = labelPart(shop, true),
                                  .onTap = [this] { async::detach(openProfileView(this, QStringLiteral("labelPrinter")), QStringLiteral("label printer")); }});
    label->setObjectName(QStringLiteral("profilePrinter-label"));
    auto* next = new ProfileList({new ProfileGroup({receipt, label})});
    next->setObjectName(QStringLiteral("profilePrintersList"));
    // Taken from the old body before it is hidden and replaced; on the first run there is no old
    // body yet, hence the test below.
    const ViewCarry carry(body_, {QStringLiteral("profilePrintersList")});
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = next;
    holder_->layout()->addWidget(next);
    next->show();
    carry.apply(next);
}
