#include "screens/onboarding/onb_phase_views.h"

#include "core/i18n.h"
#include "screens/onboarding/onb_layer.h"
#include "screens/onboarding/onb_state.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

struct OnbPlaceAction {
    const char* name;
    QString label;
    std::function<void()> run;
};

// A titled column with its actions: what the phase is, and the ways out of it.
QWidget* onbPlaceholder(const char* name, const QString& title, const QList<OnbPlaceAction>& actions) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    const AppTokens& t = tk();
    auto* lay = ds::column(w, theme::space::base, QMargins(24, 24, 24, 24));
    lay->addStretch(1);
    auto* label = ds::plainLabel(title, DsType::title(t.text, 22), true);
    label->setObjectName(QStringLiteral("onbPlaceholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    lay->addWidget(label);
    for (const OnbPlaceAction& a : actions) {
        auto* b = new QPushButton(a.label);
        b->setObjectName(QString::fromLatin1(a.name));
        b->setMinimumHeight(48);
        QObject::connect(b, &QPushButton::clicked, b, a.run);
        lay->addWidget(b);
    }
    lay->addStretch(1);
    return w;
}

QString onbLaterText() { return i18n::tx(QStringLiteral("Keyinroq"), QStringLiteral("Позже")); }
QString onbStartText() { return i18n::t(QStringLiteral("tourStart")); }

} // namespace

namespace onb_views {

QWidget* ready() {
    return onbPlaceholder("onbReady", i18n::tx(QStringLiteral("Do'kon tayyor"), QStringLiteral("Магазин готов")),
                       {{"onbReadyStart", onbStartText(), [] { Onb::go(OnbPhase::Chapters); }},
                        {"onbReadyLater", onbLaterText(), [] { Onb::finish(false); }}});
}

QWidget* staff() {
    return onbPlaceholder("onbStaff", i18n::tx(QStringLiteral("Xush kelibsiz"), QStringLiteral("Добро пожаловать")),
                       {{"onbStaffStart", onbStartText(), [] { Onb::startTour(0); }},
                        {"onbStaffLater", onbLaterText(), [] { Onb::finish(false); }}});
}

QWidget* deskWelcome() {
    auto* w = onbPlaceholder("onbDeskWelcome", i18n::tx(QStringLiteral("Xush kelibsiz"), QStringLiteral("Добро пожаловать")),
                          {{"onbDeskStart", onbStartText(), [] { Onb::startTour(0); }},
                           {"onbDeskLater", onbLaterText(), [] { Onb::finish(false); }}});
    // It draws its own card in the middle of the scrim.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, tk().surface);
    w->setPalette(p);
    w->setFixedSize(480, 320);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("onbDeskWelcomeHost"));
    auto* lay = new QVBoxLayout(host);
    lay->addWidget(w, 0, Qt::AlignCenter);
    return host;
}

QWidget* chapters(bool modal) {
    auto* w = onbPlaceholder("onbChapters", i18n::tx(QStringLiteral("Bo'limlar"), QStringLiteral("Разделы")),
                          {{"onbChaptersStart", onbStartText(), [] { Onb::startTour(0); }},
                           {"onbChaptersLater", onbLaterText(), [] { Onb::finish(false); }}});
    w->setProperty("onbModal", modal);
    // Until the list is built the run starts at its first chapter, as the learn row expects.
    QTimer::singleShot(0, w, [] {
        if (Onb::instance().phase == OnbPhase::Chapters) Onb::startTour(0);
    });
    return w;
}

QWidget* finish(bool modal) {
    auto* w = onbPlaceholder("onbFinish", i18n::tx(QStringLiteral("Tayyor!"), QStringLiteral("Готово!")),
                          {{"onbFinishClose", i18n::tx(QStringLiteral("Bosh sahifa"), QStringLiteral("Главная")),
                            [] { Onb::closeFinish(); }}});
    w->setProperty("onbModal", modal);
    return w;
}

QWidget* tip() {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("onbTip"));
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(16, 16, 16, 96);
    lay->addStretch(1);
    auto* card = onbPlaceholder("onbTipCard", i18n::tx(QStringLiteral("Qo'llanma Profil bo'limida"),
                                                    QStringLiteral("Обучение — в разделе Профиль")),
                             {{"onbTipOk", i18n::tx(QStringLiteral("Tushunarli"), QStringLiteral("Понятно")),
                               [] { Onb::close(); }}});
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, tk().surface);
    card->setPalette(p);
    card->setMaximumHeight(200);
    onb_layer::markHitArea(card);
    lay->addWidget(card);
    return host;
}

} // namespace onb_views
