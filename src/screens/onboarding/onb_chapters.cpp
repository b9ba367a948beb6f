/*
 * Turns the tour's table into runs and opens the places its steps point at. buildChapters filters
 * whatever tourAllChapters returns, either the override held in tableOverride or the built-in
 * table, by id, availability and visible steps. TourRoute::go first closes the open pages through
 * tourClosePages, then opens one destination. Exceptions from predicates and from popping a page
 * are swallowed one entry at a time, so a failing entry does not stop the rest.
 */
#include "screens/onboarding/onb_chapters.h"

#include "core/async.h"
#include "core/i18n.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include <QSet>

namespace {
std::function<QList<TourChapter>()>& tableOverride() {
    static std::function<QList<TourChapter>()> f;
    return f;
}
} // namespace

QString TourRoute::key() const {
    const QString none = QStringLiteral("null");
    QStringList parts;
    // A route with only the view "sale" set gives "null|null|sale|null|false".
    parts << (tab ? nav::enumName(*tab) : none) << (sub ? nav::enumName(*sub) : none) << view.value_or(none)
          << profile.value_or(none) << (addDebt ? QStringLiteral("true") : QStringLiteral("false"));
    return parts.join(QLatin1Char('|'));
}

// Only the first destination found is opened, in the order view, tab, addDebt, sub, profile,
// although key() spells out all five fields. A route with none of them set just closes the pages.
void TourRoute::go() const {
    onb_chapters::tourClosePages();
    if (view) {
        Shell::openKassa(*view);
        return;
    }
    if (tab) {
        Shell::goTab(*tab);
        return;
    }
    QWidget* context = toast::navigatorKey().currentState();
    if (!context) return;
    const QString what = QStringLiteral("tour route");
    if (addDebt) {
        async::detach(Shell::openAddDebt(context), what);
    } else if (!sub) {
        if (profile == QLatin1String("main")) async::detach(Shell::openProfilePage(context), what);
        else if (profile) async::detach(Shell::openProfile(context, *profile), what);
    } else {
        async::detach(Shell::openSub(context, *sub), what);
    }
}

bool TourStep::visibleFor(const TourCtx& ctx) const {
    // Calling an empty function would throw and the catch below would hide the step, so an empty
    // predicate is answered first.
    if (!visible) return true;
    try {
        return visible(ctx);
    } catch (...) {
        // A broken predicate hides its step rather than the tour.
        return false;
    }
}

QList<TourStep> TourChapter::visibleSteps(bool desk, const std::optional<TourCtx>& ctx) const {
    TourCtx c;
    if (ctx) {
        c = *ctx;
    } else {
        c.desk = desk;
    }
    QList<TourStep> out;
    for (const TourStep& s : steps)
        if (s.visibleFor(c)) out << s;
    return out;
}

namespace onb_chapters {

const QStringList& canonicalIds() {
    static const QStringList ids{QStringLiteral("home"),      QStringLiteral("sale"),      QStringLiteral("intake"),
                                 QStringLiteral("debt"),      QStringLiteral("customers"), QStringLiteral("inventory"),
                                 QStringLiteral("reports"),   QStringLiteral("ai"),        QStringLiteral("staff"),
                                 QStringLiteral("menu")};
    return ids;
}

// indexOf gives -1 for an unknown id, hence 0; "sale" at index 1 gives 2.
int canonicalPos(const QString& id) { return int(canonicalIds().indexOf(id)) + 1; }

QList<TourChapter> tourAllChapters() {
    if (const auto& f = tableOverride()) return f();
    return builtInChapters();
}

QList<TourChapter> buildChapters(bool desk, const QStringList& ids) {
    TourCtx ctx;
    ctx.desk = desk;
    const QSet<QString> wanted(ids.begin(), ids.end());
    QList<TourChapter> out;
    for (const TourChapter& c : tourAllChapters()) {
        try {
            if (!wanted.contains(c.id) || (c.available && !c.available(ctx))) continue;
            if (c.visibleSteps(desk, ctx).isEmpty()) continue;
            // The chapter goes in whole, hidden steps included, so a caller still has to ask
            // visibleSteps for the ones to show.
            out << c;
        } catch (...) {
            // A chapter that cannot tell whether it applies is left out of the run.
        }
    }
    return out;
}

QString tourText(const QString& key) {
    if (key == QLatin1String("!menuHandle"))
        return i18n::tx(QStringLiteral("Barcha bo'limlar menyusi shu «Menyu» tugmasini bosganda ochiladi."),
                        QStringLiteral("Меню со всеми разделами открывается этой кнопкой «Меню»."));
    return i18n::t(key);
}

void tourClosePages() {
    for (Navigator* nav : {Shell::_deskNav(), toast::navigatorKey().currentState()}) {
        // Guarding each navigator separately lets the root one close even when popping the desk
        // one throws.
        try {
            if (nav && nav->canPop()) nav->popToFirst();
        } catch (...) {
            // A page that cannot close now stays; the opener goes on over it.
        }
    }
}

void setTable(std::function<QList<TourChapter>()> make) { tableOverride() = std::move(make); }

} // namespace onb_chapters
