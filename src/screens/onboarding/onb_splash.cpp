#include "screens/onboarding/onb_splash.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "screens/onboarding/onb_state.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QCoro::Task<void> after(int64_t ms, std::shared_ptr<bool> alive, std::function<void()> fn) {
    co_await clock_::sleep(ms);
    if (*alive) fn();
}

} // namespace

OnbSplash::OnbSplash(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbSplash"));
    auto* lay = new QVBoxLayout(this);
    status_ = ds::plainLabel(statusText(), DsType::text(13, {.color = tk().muted}));
    status_->setObjectName(QStringLiteral("onbSplashStatus"));
    lay->addWidget(status_, 0, Qt::AlignCenter);
    QPointer<OnbSplash> self(this);
    async::detach(after(kReadyMs, alive_, [self] { if (self) self->becomeReady(); }), QStringLiteral("splash ready"));
    async::detach(after(kNextMs, alive_,
                        [self] {
                            if (self && Onb::instance().phase == OnbPhase::Splash) Onb::go(OnbPhase::Slides);
                        }),
                  QStringLiteral("splash next"));
}

OnbSplash::~OnbSplash() { *alive_ = false; }

QString OnbSplash::statusText() const {
    return ready_ ? i18n::tx(QStringLiteral("Tayyor — davom etamiz"), QStringLiteral("Готово — продолжаем"))
                  : i18n::tx(QStringLiteral("Do'kon ma'lumotlari yuklanmoqda…"), QStringLiteral("Загружаем данные магазина…"));
}

void OnbSplash::becomeReady() {
    ready_ = true;
    status_->setText(statusText());
}
