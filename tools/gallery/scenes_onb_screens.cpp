// The onboarding's own screens: the ready screen loading, loaded and with
// every step done; the desk welcome for the owner (loading, loaded) and for an
// employee; the employee welcome; the chapter list with nothing and some done,
// full screen and in the desk card; the finish screen's two segments for the
// owner and for an employee without the kassa; the tip at 390 and 460.
#include "gallery.h"

#include "core/perms.h"
#include "core/platform/appearance_source.h"
#include "core/session.h"
#include "screens/onboarding/onb_chapter_list.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_finish.h"
#include "screens/onboarding/onb_intro.h"
#include "screens/onboarding/onb_ready.h"
#include "screens/onboarding/onb_state.h"
#include "screens/onboarding/onb_welcome.h"
#include "ui/theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

Json ownerShop() {
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}, {"onboarding_done", 0}};
}

// Entrances are shown at their end: a picture is taken before they would play.
void stillEntrances() { platform::setAppearance(std::make_shared<platform::FixedAppearance>(theme::activeDark(), true)); }

void owner(bool desk, const QStringList& completed = {}) {
    stillEntrances();
    Session::reset();
    session::perms.reset();
    Session::updateShop(ownerShop());
    Onb::resetState();
    Onb& o = Onb::instance();
    o.desk = desk;
    o.chapters = onb_chapters::buildChapters(desk, onb_chapters::canonicalIds());
    o.completed = QSet<QString>(completed.begin(), completed.end());
    o.stepsShown = 23;
    o.startedAt = QDateTime::currentDateTime().addSecs(-6 * 60);
}

// An employee whom the owner gave the home, kassa, customers and menu chapters.
void employee(bool desk, bool kassa = true, const QStringList& completed = {}) {
    stillEntrances();
    Session::reset();
    Json shop = ownerShop();
    shop["employee"] = {{"id", 12}, {"name", "Sardor Aliyev"}, {"onboarding_done", 0}};
    Session::updateShop(shop);
    session::perms = kassa ? QStringList{"pos", "pos_debt", "customers"} : QStringList{"customers"};
    Onb::resetState();
    Onb& o = Onb::instance();
    o.desk = desk;
    o.chapters = onb_chapters::buildChapters(desk, {"home", "sale", "customers", "menu"});
    o.completed = QSet<QString>(completed.begin(), completed.end());
    o.stepsShown = 9;
    o.startedAt = QDateTime::currentDateTime().addSecs(-2 * 60);
}

void done() {
    platform::setAppearance(nullptr);
    Onb::resetState();
    session::perms.reset();
    Session::reset();
}

QList<OnbCheckItem> items(int products, bool sale, bool staff) {
    return onb_intro::checklistItems(Session::shop(), {products, sale, staff});
}

// A view with its state filled in, instead of the reads it would make.
QWidget* ready(std::optional<QList<OnbCheckItem>> list) {
    auto* v = new OnbReady;
    v->state()->items = std::move(list);
    v->rebuild();
    return v;
}

QWidget* deskWelcome(std::optional<QList<OnbCheckItem>> list) {
    auto* v = new OnbDeskWelcome;
    v->state()->items = std::move(list);
    v->rebuild();
    return v;
}

// The layer's desk card, as it holds the chapter list and the finish screen.
class DeskCard : public QWidget {
public:
    explicit DeskCard(QWidget* child) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tk(this).bg);
    }
};

Register readyLoading(Scene{QStringLiteral("onb-ready-loading"), [] { return ready(std::nullopt); }, 844,
                            [] { owner(false); }, done, 390});
Register readyLoaded(Scene{QStringLiteral("onb-ready-loaded"), [] { return ready(items(12, false, false)); }, 844,
                           [] { owner(false); }, done, 390});
Register readyAll(Scene{QStringLiteral("onb-ready-all-done"), [] { return ready(items(48, true, true)); }, 844,
                        [] { owner(false); }, done, 460});

Register deskLoading(Scene{QStringLiteral("onb-desk-welcome-loading"), [] { return deskWelcome(std::nullopt); }, 760,
                           [] { owner(true); }, done, 1280});
Register deskLoaded(Scene{QStringLiteral("onb-desk-welcome-loaded"), [] { return deskWelcome(items(12, false, false)); },
                          760, [] { owner(true); }, done, 1280});
Register deskEmployee(Scene{QStringLiteral("onb-desk-welcome-employee"), [] { return deskWelcome(std::nullopt); }, 700,
                            [] { employee(true); }, done, 1000});

Register staff(Scene{QStringLiteral("onb-staff-welcome"), [] { return new OnbStaff; }, 900, [] { employee(false); }, done,
                     390});

Register chaptersNone(Scene{QStringLiteral("onb-chapters-none-done"), [] { return new OnbChapterList(false); }, 844,
                            [] { owner(false); }, done, 390});
Register chaptersSome(Scene{QStringLiteral("onb-chapters-some-done"), [] { return new DeskCard(new OnbChapterList(true)); }, 0,
                            [] { owner(true, {"home", "sale", "intake"}); }, done, 520});

Register finishResult(Scene{QStringLiteral("onb-finish-result"), [] { return new OnbFinish(false); }, 844,
                            [] { owner(false, {"home", "sale", "intake", "debt", "customers", "inventory"}); }, done, 390});
Register finishLearnt(Scene{QStringLiteral("onb-finish-learnt"),
                            [] {
                                auto* f = new OnbFinish(true);
                                f->state()->setLearnt(true);
                                return new DeskCard(f);
                            },
                            0, [] { owner(true, {"home", "sale", "debt", "reports", "ai"}); }, done, 520});
Register finishStaff(Scene{QStringLiteral("onb-finish-employee-no-kassa"), [] { return new OnbFinish(false); }, 844,
                           [] { employee(false, false, {"home", "customers"}); }, done, 390});

// The tip over a stand-in of the app: its card, beacon and (narrow only) arrow.
QWidget* tipOverApp() {
    auto* app = new DeskCard(new QWidget);
    auto* tip = new OnbTip(app);
    tip->setGeometry(0, 0, 10, 10);
    struct Fill : QObject {
        QWidget* tip;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Resize) tip->setGeometry(static_cast<QWidget*>(o)->rect());
            return false;
        }
    };
    auto* f = new Fill;
    f->tip = tip;
    f->setParent(app);
    app->installEventFilter(f);
    return app;
}
Register tipNarrow(Scene{QStringLiteral("onb-tip"), tipOverApp, 700, [] { owner(false); }, done, 390});
Register tipWide(Scene{QStringLiteral("onb-tip-wide"), tipOverApp, 700, [] { owner(false); }, done, 460});

} // namespace
