#include "screens/onboarding/onb_finish.h"

#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "shell/nav.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_state.h"

namespace onb_finish {

bool firstSaleShown() { return perms::navAllowed(QStringLiteral("tabKassa")); }

QString bodyKey() {
    return session::perms ? QStringLiteral("tcFinishBodyStaff") : QStringLiteral("tcFinishBody");
}

QList<Stat> stats() {
    const Onb& o = Onb::instance();
    int done = 0;
    for (const TourChapter& c : o.chapters) done += o.completed.contains(c.id) ? 1 : 0;
    const QString mins = QString::number(Onb::minutesSpent());
    return {
        Stat{QString::number(done) + QLatin1Char('/') + QString::number(o.chapters.size()),
             i18n::tx(QStringLiteral("bo'lim"), QString::fromUtf8("разделов")), true},
        Stat{QString::number(o.stepsShown), i18n::tx(QStringLiteral("qadam"), QString::fromUtf8("шагов")), false},
        Stat{i18n::tx(mins + QStringLiteral(" daq"), mins + QString::fromUtf8(" мин")),
             i18n::tx(QStringLiteral("vaqt"), QString::fromUtf8("время")), false},
    };
}

QStringList learnt() {
    const Onb& o = Onb::instance();
    QStringList out;
    for (const TourChapter& c : o.chapters)
        if (o.completed.contains(c.id)) out << QString::fromUtf8("✓ ") + i18n::t(c.title());
    return out;
}

void firstSale() {
    onb_chapters::tourClosePages();
    Shell::openKassa(QStringLiteral("sale"));
    Onb::closeFinish();
}

void home() {
    onb_chapters::tourClosePages();
    Shell::goTab(AppTab::Home);
    Onb::closeFinish();
}

bool tipArrow(int windowWidth) { return windowWidth <= 452; }

} // namespace onb_finish
