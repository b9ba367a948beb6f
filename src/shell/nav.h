#pragma once
// The navigation state every screen goes through: the main tab, what was last
// asked of the kassa tab, the page the desk layout shows over the tabs, and a
// few values one screen hands to another. Its openers are the only way to
// switch tabs or open pages over them.

#include "core/json_view.h"
#include "core/models/goods.h"
#include "core/transfer_util.h"
#include "ui/toast.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class Navigator;
class QWidget;

// In this order (the rail and the dock compare them by index).
enum class AppTab { Home, Customers, Add, Kassa, Profile, Stock, Menu };

enum class SubScreen {
    Suppliers,
    Reports,
    Inventory,
    Reminders,
    Expenses,
    Orders,
    Returns,
    Catalog,
    Ai,
    Shift,
    Warranty,
    Notifications,
    Kpi,
};

// Where a rail entry leads: a tab, a sub-screen or a settings page; all empty
// for an entry that acts by itself (support).
struct NavTarget {
    std::optional<AppTab> tab;
    std::optional<SubScreen> sub;
    std::optional<QString> profileKey;
    bool empty() const { return !tab && !sub && !profileKey; }
    // Exactly this tab: a tab, no sub-screen and no profile key.
    bool isTab(AppTab t) const { return tab == t && !sub && !profileKey; }
};

namespace nav {
// The tab's title as shown.
QString tabTitle(AppTab tab);
// "home", "customers" ... "menu"; "suppliers" ... "kpi".
QString enumName(AppTab tab);
QString enumName(SubScreen sub);
// The sub-screen's title key, which is also its desk page key.
QString titleKey(SubScreen sub);
} // namespace nav

// A text that notifies when it changes.
class TextNotifier : public QObject {
    Q_OBJECT
public:
    explicit TextNotifier(QString v) : value_(std::move(v)) {}
    const QString& value() const { return value_; }
    void setValue(const QString& v);

signals:
    void valueChanged(const QString& value);

private:
    QString value_;
};

// An integer that notifies when it changes.
class CountNotifier : public QObject {
    Q_OBJECT
public:
    int value() const { return value_; }
    void setValue(int v);

signals:
    void valueChanged(int value);

private:
    int value_ = 0;
};

struct DeskTitle {
    QString title;
    std::optional<QString> subtitle;
    bool operator==(const DeskTitle&) const = default;
};

class DeskTitleNotifier : public QObject {
    Q_OBJECT
public:
    const std::optional<DeskTitle>& value() const { return value_; }
    void setValue(const std::optional<DeskTitle>& v);

signals:
    void valueChanged();

private:
    std::optional<DeskTitle> value_;
};

class Shell : public QObject {
    Q_OBJECT
public:
    static Shell& instance();

    // The state, public to the program.
    AppTab tab = AppTab::Home;
    QString requestedView = QStringLiteral("sale");
    int kassaNonce = 0;
    int scanNonce = 0;
    std::optional<QString> code;
    std::optional<JsonView> fromCatalog;
    QString termsLater;
    GlobalKey<Navigator> deskNavKey;
    bool deskMode = false;
    // The width the window gives a tab's body and the pages over it (less the
    // rail and the side panel on desk); 0 before a shell is laid out.
    int bodyWidth = 0;
    std::optional<QString> deskPageKey;
    std::optional<SubScreen> deskSub;
    int presentSeq = 0;
    CountNotifier subClosed;

    static TextNotifier& kassaView();
    static DeskTitleNotifier& deskTitle();
    static std::optional<QString>& deskTitleOwner();

    // The openers. A context is a widget of the calling view; in the phone
    // layout pages go on its navigator. The asynchronous ones complete when
    // the page they presented has closed and their closing steps have run.
    static void goTab(AppTab tab);
    static void openKassa(const QString& view, const std::optional<QString>& code = std::nullopt,
                          const std::optional<JsonView>& fromCatalog = std::nullopt, bool scan = false);
    static QCoro::Task<void> openSub(QWidget* context, SubScreen sub, bool autoScan = false,
                                     std::optional<int> transferId = std::nullopt);
    static QCoro::Task<void> openAddDebt(QWidget* context);
    static QCoro::Task<void> openProfilePage(QWidget* context);
    static QCoro::Task<void> openProfile(QWidget* context, QString key);
    static QCoro::Task<void> navigate(QWidget* context, NavTarget target, QString labelKey);
    // Home tab, kassa view "sale", no catalog item, desk pages closed; notifies.
    static void reset();

    static void setDeskTitle(const QString& title, const std::optional<QString>& subtitle = std::nullopt);
    // As setDeskTitle, from a screen: only while the screen's own page is the top page of every navigator that
    // holds it (sheets over it do not count), so that a screen under another page never takes that page's title.
    static void setDeskTitleFrom(const QWidget* screen, const QString& title,
                                 const std::optional<QString>& subtitle = std::nullopt);
    static bool pageOnTop(const QWidget* screen);
    static std::optional<DeskTitle> currentDeskTitle();

    // Pushes the page, completes when it closes.
    using OpenFn = std::function<QCoro::Task<void>(QWidget* context)>;
    static QCoro::Task<void> _present(QWidget* context, QString deskKey, OpenFn open,
                                      std::optional<SubScreen> sub = std::nullopt);
    static void _closeDesk();
    static Navigator* _deskNav();
    static QString _ownerNow();

    // Back to the start state without notifying (tests).
    static void resetState();

signals:
    void changed();

private:
    Shell();
    static void _clearDeskTitle();
    void onSession();
    std::optional<QString> seenToken_;
};

namespace shell_screens {
// The screens the shell opens live in the feature layer above it, which
// installs their makers at start.
struct Makers {
    std::function<QWidget*(SubScreen sub, bool autoScan, std::optional<int> transferId)> sub;
    std::function<QWidget*(std::function<void()> saved)> addDebt;
    std::function<QWidget*()> profile;
    std::function<QCoro::Task<void>(QWidget* context, QString key)> openProfileView;
    // The body of a tab; desk tells the desk layout (its menu tab is the settings hub).
    // The key is the one the window knows the body by (it changes with the data version).
    std::function<QWidget*(AppTab tab, bool desk, const QString& key)> tabBody;
    std::function<QList<QWidget*>(QWidget* context)> customersHeaderActions;

    // Pages and sheets of one feature that another opens: a feature never
    // includes another's folder, it asks for the page here.
    // The sales history the cash desk shows in its history mode.
    std::function<QWidget*(bool autoScan, QWidget* deskTabs)> historyView;
    // The card of one sale, pushed on the context's navigator; completes when it closes.
    std::function<QCoro::Task<void>(QWidget* context, int64_t saleId, std::optional<bool> showSeller,
                                    std::function<void()> onChanged)>
        openSale;
    // The customer's card, pushed on the context's navigator; completes when it closes.
    std::function<QCoro::Task<void>(QWidget* context, int64_t customerId)> openCustomer;
    // The intake form the cash desk shows in its intake mode, and its step
    // after the cash desk was built again (a held code, a catalog product).
    std::function<QWidget*(std::optional<JsonView> fromCatalog, std::function<void()> onCatalogTaken,
                           std::function<void()> onSaved, QWidget* deskTabs)>
        intakeView;
    std::function<void(QWidget* intakeView)> intakeTakeCode;
    // The label sheet offered after goods came in; completes once it has closed.
    std::function<QCoro::Task<void>(QWidget* context, Product product)> intakeLabelSheet;
    // The branch transfers, opened at one transfer or at the list.
    std::function<QWidget*(std::optional<int64_t> transferId)> transfers;
    // The sheet that sends picked goods to a branch: true once the service took the transfer.
    std::function<QCoro::Task<bool>(QWidget* context, QList<PickLine> lines, std::function<void()> reload)> sendSheet;
    // The bulk discount sheet over the goods: true when a discount was saved.
    std::function<QCoro::Task<bool>(QWidget* context, QList<Product> products)> discountSheet;
    // The printer settings page of a document kind ("receipt", "label").
    std::function<QWidget*(QString kind)> printerSettings;
    // The POS desk switch ("zm.pos.v1"), read and set.
    std::function<bool()> posMode;
    std::function<void(bool on)> setPosMode;
    // The owner's branches page (the settings key "branches").
    std::function<QWidget*()> branchesPage;
    // The guided tour's replay that the settings hub offers.
    std::function<bool(const JsonView& shop, bool desk)> learnAvailable;
    std::function<void(const JsonView& shop, bool desk)> openLearn;
    // Whether the screen holding a tour target lays it out in a body of this
    // width for this session, by that screen's own rule; none for a target its
    // screen shows in every layout.
    std::function<std::optional<bool>(const QString& target, int bodyWidth)> tourTargetLaidOut;
    // The terms acceptance as the first step of a new shop's setup.
    struct TermsStep {
        QString version;
        std::function<QCoro::Task<void>()> onAccepted;
        std::function<void()> onLogout;
    };
    std::function<QWidget*(TermsStep step)> termsStep;
};
Makers& makers();
} // namespace shell_screens

// The desk navigator's route observer: the desk top bar carries the title of
// the navigator's first route and of the page the shell presents directly over
// it, so their headers show only their actions. Any other page keeps its header.
class DeskChrome {
public:
    static bool hides(const QWidget* route);
    static void didPush(const QWidget* route, const QWidget* previous);
    static void didPop(const QWidget* route);
    static void didRemove(const QWidget* route);
    // Follows the navigator's route changes from now on.
    static void observe(Navigator* nav);
    static QList<const QWidget*> routes();
    static void clear();
};
