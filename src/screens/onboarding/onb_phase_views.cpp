#include "screens/onboarding/onb_phase_views.h"

#include "core/i18n.h"
#include "screens/onboarding/onb_layer.h"
#include "screens/onboarding/onb_state.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct Action {
    const char* name;
    QString label;
    std::function<void()> run;
};

// A titled column with its actions: what the phase is, and the ways out of it.
QWidget* placeholder(const char* name, const QString& title, const QList<Action>& actions) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    const AppTokens& t = tk();
    auto* lay = ds::column(w, theme::space::base, QMargins(24, 24, 24, 24));
    lay->addStretch(1);
    auto* label = ds::plainLabel(title, DsType::title(t.text, 22), true);
    label->setObjectName(QStringLiteral("onbPlaceholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    lay->addWidget(label);
    for (const Action& a : actions) {
        auto* b = new QPushButton(a.label);
        b->setObjectName(QString::fromLatin1(a.name));
        b->setMinimumHeight(48);
        QObject::connect(b, &QPushButton::clicked, b, a.run);
        lay->addWidget(b);
    }
    lay->addStretch(1);
    return w;
}

QString later() { return i18n::t(QStringLiteral("tourLater")); }
QString start() { return i18n::t(QStringLiteral("tourStart")); }

} // namespace

namespace onb_views {

QWidget* ready() {
    return placeholder("onbReady", i18n::tx(QStringLiteral("Do'kon tayyor"), QStringLiteral("Магазин готов")),
                       {{"onbReadyStart", start(), [] { Onb::go(OnbPhase::Chapters); }},
                        {"onbReadyLater", later(), [] { Onb::finish(false); }}});
}

QWidget* staff() {
    return placeholder("onbStaff", i18n::tx(QStringLiteral("Xush kelibsiz"), QStringLiteral("Добро пожаловать")),
                       {{"onbStaffStart", start(), [] { Onb::startTour(0); }},
                        {"onbStaffLater", later(), [] { Onb::finish(false); }}});
}

QWidget* deskWelcome() {
    auto* w = placeholder("onbDeskWelcome", i18n::tx(QStringLiteral("Xush kelibsiz"), QStringLiteral("Добро пожаловать")),
                          {{"onbDeskStart", start(), [] { Onb::startTour(0); }},
                           {"onbDeskLater", later(), [] { Onb::finish(false); }}});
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
    auto* w = placeholder("onbChapters", i18n::tx(QStringLiteral("Bo'limlar"), QStringLiteral("Разделы")),
                          {{"onbChaptersStart", start(), [] { Onb::startTour(0); }},
                           {"onbChaptersLater", later(), [] { Onb::finish(false); }}});
    w->setProperty("onbModal", modal);
    return w;
}

QWidget* finish(bool modal) {
    auto* w = placeholder("onbFinish", i18n::tx(QStringLiteral("Tayyor!"), QStringLiteral("Готово!")),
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
    auto* card = placeholder("onbTipCard", i18n::tx(QStringLiteral("Qo'llanma Profil bo'limida"),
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
