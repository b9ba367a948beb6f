#include "screens/pos/pos_voice.h"

#include "core/i18n.h"
#include "screens/pos/pos_standin.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"

namespace pos_voice {

QCoro::Task<std::optional<QList<VoiceCartItem>>> showPosVoice(QWidget* context) {
    auto* body = new StandInBody(i18n::tx(QStringLiteral("Ovozli savat"), QStringLiteral("Голосовая корзина")), {});
    body->setObjectName(QStringLiteral("posVoiceDialog"));
    pos_standin::addChoice(body, i18n::tx(QStringLiteral("Yopish"), QStringLiteral("Закрыть")),
                           QStringLiteral("posVoiceClose"), QVariant());
    QCoro::Task<QVariant> shown = pos_standin::showStandInDialog(context, body, 940, QStringLiteral("posVoice"));
    const QVariant v = co_await std::move(shown);
    co_return Navigator::valueAs<QList<VoiceCartItem>>(v);
}

} // namespace pos_voice
