/*
 * Shows the closing screen of the owner's introduction: a progress ring, a line naming the shop,
 * the checklist card and two buttons that lead out of it. The checklist state is loaded apart from
 * the view, and its loaded signal makes the whole body be built again from that state. The first
 * build therefore shows a spinner, and a later one shows the list once the items are there. The
 * buttons keep nothing here; they hand control to Onb, which ends the introduction or moves to the
 * chapters.
 */
#include "screens/onboarding/onb_ready.h"

#include "core/i18n.h"
#include "core/session.h"
#include "screens/onboarding/onb_checklist.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_state.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace onb_ready {

int ringDone(const std::optional<QList<OnbCheckItem>>& items) { return items ? onb_intro::doneCount(*items) : 1; }

QString shopLine(const QString& name) {
    // The name goes in after the sentence's conversion to Cyrillic: it stays as the owner wrote it.
    return i18n::tx(QString::fromUtf8("«{name}» ochildi. Qolgan qadamlar ishni tezroq boshlashga yordam beradi."),
                    QString::fromUtf8("«{name}» открыт. Остальные шаги помогут быстрее начать работу."),
                    {{QStringLiteral("name"), name}});
}

} // namespace onb_ready

// The signal is connected and the first body is built before the load starts, so a result that
// arrives quickly still finds a receiver and a body to replace.
OnbReady::OnbReady(QWidget* parent) : QWidget(parent), state_(new OnbChecklistLoad(this)) {
    setObjectName(QStringLiteral("onbReady"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    connect(state_, &OnbChecklistLoad::loaded, this, &OnbReady::rebuild);
    rebuild();
    state_->start();
}

// Throws away the whole body and builds a new one, so pointers taken earlier from the accessors go
// stale after each call.
void OnbReady::rebuild() {
    // The old body leaves the layout and is hidden at once, because deleteLater keeps it alive
    // until control returns to the event loop and it would otherwise share the screen with the new
    // one.
    if (body_) {
        root_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    // A build makes either the list or the spinner, so both are cleared first; the one not made
    // must read as null and not point into the old body. The other view pointers are set on each
    // build.
    list_ = nullptr;
    spinner_ = nullptr;
    const AppTokens& t = tk(this);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xl);

    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, theme::space::base, 0, theme::space::base);
    v->setSpacing(theme::space::base);
    // One count feeds both the text and the ring: three finished steps give "3/5" and a ring
    // filled to 0.6. The five is written into both, so they must change together.
    const int done = onb_ready::ringDone(state_->items);
    ringText_ = QString::number(done) + QStringLiteral("/5");
    auto* centre = new QWidget;
    auto* cv = new QVBoxLayout(centre);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    auto* figure = onb_parts::label(ringText_, DsType::big(30, t.text), false);
    figure->setAlignment(Qt::AlignCenter);
    figure->setObjectName(QStringLiteral("onbReadyCount"));
    auto* caption = onb_parts::label(i18n::tx(QStringLiteral("bajarildi"), QString::fromUtf8("выполнено")),
                                     DsType::text(12, {.color = t.muted, .weight = 600}), false);
    caption->setAlignment(Qt::AlignCenter);
    cv->addWidget(figure);
    cv->addWidget(caption);
    ring_ = new OnbRing(done / 5.0, 132, 10, centre);
    ring_->setObjectName(QStringLiteral("onbReadyRing"));
    v->addWidget(ring_, 0, Qt::AlignHCenter);
    auto* title = onb_parts::label(i18n::tx(QStringLiteral("Hammasi tayyor!"), QString::fromUtf8("Всё готово!")),
                                   DsType::title(t.text, 26), true);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    // The session may hold no shop, in which case the sentence is given an empty name.
    const std::optional<JsonView>& shop = Session::shop();
    auto* line = onb_parts::label(onb_ready::shopLine(shop ? shop->s("name").trimmed() : QString()),
                                  DsType::text(14, {.color = t.muted, .height = 1.4}), true);
    line->setAlignment(Qt::AlignCenter);
    line->setObjectName(QStringLiteral("onbReadyShopLine"));
    v->addWidget(line);

    auto* cardBody = new QWidget;
    auto* cb = new QVBoxLayout(cardBody);
    cb->setContentsMargins(0, 0, 0, 0);
    if (state_->items) {
        list_ = new OnbChecklist(*state_->items, false);
        cb->addWidget(list_);
    } else {
        auto* s = new onb_parts::Spinner(28);
        spinner_ = s;
        cb->addSpacing(theme::space::page);
        cb->addWidget(s, 0, Qt::AlignHCenter);
        cb->addSpacing(theme::space::page);
    }
    auto* card = new DsCard(cardBody);
    card->setObjectName(QStringLiteral("onbReadyCard"));
    card->setPadding(QMargins(16, 6, 16, 6));
    card->setRadius(20);
    v->addWidget(card);
    v->addStretch(1);
    // Only the upper part goes into the scroller and takes the spare height; the buttons are added
    // below it, outside the scrolled area.
    col->addWidget(onb_parts::scroller(inner), 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::md);
    later_ = new OnbButton({.label = i18n::t(QStringLiteral("tourLater")),
                            .onTap = [] { Onb::finish(false); },
                            .primary = false,
                            .height = 56,
                            .radius = theme::radius::x3l});
    later_->setObjectName(QStringLiteral("onbReadyLater"));
    start_ = new OnbButton({.label = i18n::tx(QStringLiteral("O'qitishni boshlash"), QString::fromUtf8("Начать обучение")),
                            .onTap = [] { Onb::go(OnbPhase::Chapters); },
                            .primary = true,
                            .height = 56,
                            .radius = theme::radius::x3l});
    start_->setObjectName(QStringLiteral("onbReadyStart"));
    later_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stretch 0 against 1 leaves the "later" button at its preferred width and gives the rest of
    // the row to the start button.
    buttons->addWidget(later_, 0);
    buttons->addWidget(start_, 1);
    col->addLayout(buttons);

    body_ = new onb_parts::Column(content, 560, QMargins(20, 16, 20, 16));
    root_->addWidget(body_);
}
