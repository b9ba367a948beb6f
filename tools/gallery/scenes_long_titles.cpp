// Page titles longer than a phone's header take a smaller step of the type
// scale before an ellipsis: the shop settings' page at 390 px.

#include "gallery.h"

#include "core/i18n.h"
#include "screens/profile/profile_screen.h"
#include "ui/standin_page.h"

namespace {

gallery::Register shopSettings(gallery::Scene{
    QStringLiteral("phone-title-shop-settings"),
    [] {
        const QString title = i18n::tx(QStringLiteral("Sozlamalar"), QStringLiteral("Настройки")) + QStringLiteral(" · ") +
                              profile_screen::profileViewTitle(QStringLiteral("shop"));
        return standInPage(QStringLiteral("profileView-shop"), title);
    },
    260, {}, {}, 390});

} // namespace
