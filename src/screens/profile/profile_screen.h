#pragma once
// Stand-in for the settings hub (no parameters) with its sign-out, and the
// opener of one settings page by its key.

#include "core/async.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/plain_label.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace profile_screen {
QCoro::Task<void> openProfileView(QWidget* context, QString key);
}

class ProfileScreen : public StandInBody {
public:
    explicit ProfileScreen(QWidget* parent = nullptr) : StandInBody(i18n::t(QStringLiteral("tabProfile")), {}, parent) {
        setObjectName(QStringLiteral("profileScreen"));
        auto* out = new DsButton(i18n::tx(QStringLiteral("Chiqish"), QStringLiteral("Выйти")), [] {
            Shell::reset();
            Session::logout();
        }, DsButtonKind::outline);
        out->setObjectName(QStringLiteral("profileLogout"));
        // Above the stretch that ends the body's column.
        auto* col = static_cast<QVBoxLayout*>(layout());
        col->insertWidget(col->count() - 1, out);
        // The settings hub's receipt entry; the other entries come with the hub itself.
        auto* receipt = new DsButton(i18n::t(QStringLiteral("receiptPrinterTitle")), [this] {
            async::detach(profile_screen::openProfileView(this, QStringLiteral("receiptPrinter")),
                          QStringLiteral("open receipt settings"));
        }, DsButtonKind::secondary);
        receipt->setObjectName(QStringLiteral("profileEntry-receiptPrinter"));
        col->insertWidget(col->count() - 2, receipt);
        auto* label = new DsButton(i18n::t(QStringLiteral("labelPrinterTitle")), [this] {
            async::detach(profile_screen::openProfileView(this, QStringLiteral("labelPrinter")),
                          QStringLiteral("open label settings"));
        }, DsButtonKind::secondary);
        label->setObjectName(QStringLiteral("profileEntry-labelPrinter"));
        col->insertWidget(col->count() - 2, label);
        // The hub's switch of the full-screen POS desk.
        const auto& m = shell_screens::makers();
        if (m.posMode && m.setPosMode) {
            auto* pos = new QWidget;
            auto* row = new QHBoxLayout(pos);
            row->setContentsMargins(0, 0, 0, 0);
            auto* name = ds::plainLabel(i18n::tx(QStringLiteral("POS rejimi"), QStringLiteral("Режим POS")),
                                        DsType::text(16, {.color = tk().text, .weight = 600}));
            row->setSpacing(16);
            row->addWidget(name);
            auto* sw = new DsSwitch(m.posMode(), [](bool on) {
                if (const auto& set = shell_screens::makers().setPosMode) set(on);
            });
            sw->setObjectName(QStringLiteral("profilePosMode"));
            row->addWidget(sw);
            row->addStretch(1);
            pos->setObjectName(QStringLiteral("profileEntry-posMode"));
            col->insertWidget(col->count() - 2, pos);
        }
    }
};

namespace profile_screen {

// The keys of the settings pages, with the navigation key that may hide each.
inline QList<QPair<QString, QString>> profileViewKeys() {
    return {{"branches", "navBranches"}, {"employees", "navEmployees"}, {"referral", "navReferral"},
            {"shop", "navShop"},         {"language", "navLanguage"},   {"report", ""},
            {"receiptPrinter", ""},      {"printer", ""},               {"labelPrinter", ""},
            {"printers", ""}};
}

// The translated name of a settings page: its navigation entry's, else its own.
inline QString profileViewTitle(const QString& key) {
    for (const auto& [k, navKey] : profileViewKeys())
        if (k == key && !navKey.isEmpty()) return i18n::t(navKey);
    if (key == QLatin1String("report")) return i18n::tx(QStringLiteral("Hisobot"), QStringLiteral("Отчёт"));
    if (key == QLatin1String("printers")) return i18n::tx(QStringLiteral("Printerlar"), QStringLiteral("Принтеры"));
    return key;
}

// Pushes the settings page of a known key on the context's navigator and
// completes when it closes; an unknown key, or one the user may not open,
// pushes nothing.
inline QCoro::Task<void> openProfileView(QWidget* context, QString key) {
    QString perm;
    bool known = false;
    for (const auto& [k, p] : profileViewKeys())
        if (k == key) {
            known = true;
            perm = p;
        }
    if (!known || (!perm.isEmpty() && !perms::navAllowed(perm))) co_return;
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    if (key == QLatin1String("receiptPrinter") || key == QLatin1String("printer") || key == QLatin1String("labelPrinter")) {
        const auto& make = shell_screens::makers().printerSettings;
        if (!make) co_return;
        const QString kind = key == QLatin1String("labelPrinter") ? QStringLiteral("label") : QStringLiteral("receipt");
        QWidget* printer = make(kind);
        std::shared_ptr<RouteState> shown = nav->pushRoute(printer, QStringLiteral("profile/") + key)->state();
        RouteAwaiter closed{shown.get()};
        co_await closed;
        co_return;
    }
    if (key == QLatin1String("branches") && shell_screens::makers().branchesPage) {
        std::shared_ptr<RouteState> shown =
            nav->pushRoute(shell_screens::makers().branchesPage(), QStringLiteral("profile/branches"))->state();
        RouteAwaiter closed{shown.get()};
        co_await closed;
        co_return;
    }
    const QString title = i18n::tx(QStringLiteral("Sozlamalar"), QStringLiteral("Настройки")) + QStringLiteral(" · ") +
                          profileViewTitle(key);
    QWidget* page = standInPage(QStringLiteral("profileView-") + key, title, {QStringLiteral("page: ") + key});
    std::shared_ptr<RouteState> st = nav->pushRoute(page, QStringLiteral("profile/") + key)->state();
    RouteAwaiter closed{st.get()};
    co_await closed;
}

} // namespace profile_screen
