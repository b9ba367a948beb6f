/*
 * Shows one employee: status, PIN, sign-in help, permissions, and the block and delete actions.
 * EmployeeCardState holds the data and flags, and its changed signal makes the page build its
 * whole list again. The permission editor is the exception: it is made once and moved from the old
 * list into the new one, so unsaved choices survive. Taps reach the state through guarded pointers
 * and do nothing once it is gone.
 */
#include "screens/profile/staff_card.h"

#include "core/async.h"
#include "core/i18n.h"
#include "screens/profile/employees_view.h"
#include "screens/profile/profile_widgets.h"
#include "screens/profile/staff_perm_editor.h"
#include "ui/frames.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QString ct(const char* key) { return i18n::t(QString::fromLatin1(key)); }


// Sets the margin on the widget itself and returns that same widget, with no wrapper. The value
// replaces the old margins, so passing the long-lived editor through here at each rebuild does not
// add up gaps.
QWidget* spaced(QWidget* w, int top) {
    w->setContentsMargins(0, top, 0, 0);
    return w;
}

} // namespace

EmployeeCardPage::EmployeeCardPage(Employee employee, QString shopPhone, bool isBranch, QWidget* parent)
    : SubPage({.title = employee.name(), .body = new QWidget}, parent) {
    // The base class was given an empty body; hostLay_ below fills it, and rebuild later swaps
    // just the list inside.
    setObjectName(QStringLiteral("employeeCard"));
    state_ = new EmployeeCardState(this, employee, std::move(shopPhone), isBranch);
    hostLay_ = new QVBoxLayout(body());
    hostLay_->setContentsMargins(0, 0, 0, 0);
    QPointer<EmployeeCardState> st(state_);
    // Made before the first rebuild, which places it in the list. Its callback goes to the state,
    // not to the page.
    editor_ = new PermissionEditor(employee, [st] {
        if (st) st->_changed();
    });
    connect(state_, &EmployeeCardState::changed, this, &EmployeeCardPage::rebuild);
    rebuild();
}

void EmployeeCardPage::rebuild() {
    const AppTokens& t = tk(this);
    const Employee& e = state_->_e;
    QPointer<EmployeeCardState> st(state_);
    // Taken from the old list before that is hidden, and applied to the new one at the very end.
    // The new list is given the same object name as the one passed here.
    const ViewCarry carry(content_, {QStringLiteral("employeeCardList")});
    // The editor lives on across rebuilds (its selection is the user's work): the new list takes it over.
    if (content_) {
        // Deletion is deferred for two reasons: a chip or button in this list may have caused the
        // rebuild and still be in its handler, and the editor is still a child of the list. It has
        // to move to the new list first, or it would be destroyed with the old one.
        content_->hide();
        content_->deleteLater();
    }
    QList<QWidget*> items;

    // Status card.
    auto* status = new DsCard;
    status->setObjectName(QStringLiteral("employeeCardStatus"));
    status->setPadding(QMargins(16, 14, 16, 14));
    auto* sb = new QWidget;
    auto* sl = new QHBoxLayout(sb);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(theme::space::base);
    sl->addWidget(new EmpAvatar(e.name(), e.isActive(), 52), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(e.name(), DsType::text(17, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("employeeCardName"));
    texts->addWidget(name);
    auto* count = ds::plainLabel(QString::number(employees_view::permCount(e)) + QLatin1Char(' ') + ct("permSelected"),
                                 DsType::text(13, {.color = t.muted}));
    count->setObjectName(QStringLiteral("employeeCardCount"));
    texts->addWidget(count);
    sl->addLayout(texts, 1);
    auto* badge = new DsBadge(e.isActive() ? ct("employeeActive") : ct("employeeBlocked"),
                              e.isActive() ? QStringLiteral("ok") : QStringLiteral("bad"));
    badge->setObjectName(QStringLiteral("employeeCardBadge"));
    sl->addWidget(badge, 0, Qt::AlignVCenter);
    status->setChild(sb);
    items << status;

    // PIN.
    const QString pin = state_->pin();
    // Without a PIN the section is left out completely, heading included.
    if (!pin.isEmpty()) {
        items << spaced(new DsSectionLabel(ct("employeePin"), nullptr, QMargins(4, 0, 4, 6)), 16);
        auto* card = new DsCard;
        card->setObjectName(QStringLiteral("employeePinCard"));
        card->setPadding(QMargins(16, 14, 16, 14));
        auto* pb = new QWidget;
        auto* pv = new QVBoxLayout(pb);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->setSpacing(theme::space::md);
        // The hidden form is always four dots, whatever the length of the PIN, and the label does
        // not hold the real text until it is shown. Showing it takes a rebuild, as do the new chip
        // labels and icons below.
        auto* shown = ds::plainLabel(state_->_showPin ? pin : QStringLiteral("••••"), DsType::mono(t.text, 26, 0.3, 700));
        shown->setObjectName(QStringLiteral("employeePinText"));
        pv->addWidget(shown);
        // The chips under the PIN: side by side with it they would not fit a phone.
        auto* pl = new QHBoxLayout;
        pl->setSpacing(theme::space::sm);
        pv->addLayout(pl);
        auto* eye = new DsChip(state_->_showPin ? ct("hidePin") : ct("showPin"), false, [st] {
            if (st) st->flipPin();
        });
        eye->setIcon(state_->_showPin ? QStringLiteral("visibility_off") : QStringLiteral("visibility"));
        eye->setObjectName(QStringLiteral("employeePinEye"));
        pl->addWidget(eye, 0, Qt::AlignVCenter);
        auto* copy = new DsChip(state_->_copied ? ct("copied") : ct("copy"), false, [st] {
            if (st) st->copyPin();
        });
        copy->setIcon(QStringLiteral("content_copy"));
        copy->setObjectName(QStringLiteral("employeePinCopy"));
        pl->addWidget(copy, 0, Qt::AlignVCenter);
        pl->addStretch(1);
        card->setChild(pb);
        items << card;
    }

    // How employees sign in.
    items << spaced(new DsSectionLabel(ct("employeeHowTo"), nullptr, QMargins(4, 0, 4, 6)), 16);
    auto* how = new TintBox(t.accentSoft, 16);
    how->setObjectName(QStringLiteral("employeeHowToBox"));
    auto* hl = new QVBoxLayout(how);
    hl->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
    auto* howText = ds::plainLabel(employees_view::howToText(state_->shopPhone, state_->isBranch),
                                   DsType::text(14, {.color = t.accentStrong}), true);
    howText->setObjectName(QStringLiteral("employeeHowToText"));
    hl->addWidget(howText);
    items << how;

    // The editor; a save closes the card.
    if (editor_) items << spaced(editor_, 16);

    auto* plan = new ProfileHint(ct("employeePlanHint"), false, QMargins(0, 8, 0, 0));
    plan->setObjectName(QStringLiteral("employeePlanHint"));
    items << plan;

    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("employeeCardActions"));
    auto* bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, theme::space::base, 0, 0);
    bl->setSpacing(theme::space::sm);
    // One flag picks the label, look and icon together, so the button always offers the opposite
    // of the current status.
    const bool active = e.isActive();
    auto* block = new DsButton(active ? ct("block") : ct("unblock"), {},
                               active ? DsButtonKind::outline : DsButtonKind::primary);
    block->setObjectName(QStringLiteral("employeeBlock"));
    block->setIcon(active ? QStringLiteral("block") : QStringLiteral("lock_open"));
    block->setButtonHeight(52);
    block->setExpand(true);
    block->setLoading(state_->_busy);
    block->setOnTap([st] {
        // The action runs on without the page waiting for it; its outcome comes back through the
        // state's changed signal.
        if (st) async::detach(st->_toggleActive(), QStringLiteral("employee block"));
    });
    bl->addWidget(block, 1);
    auto* del = new DsButton(ct("employeeDelete"), {}, DsButtonKind::danger);
    del->setObjectName(QStringLiteral("employeeDelete"));
    del->setIcon(QStringLiteral("delete"));
    del->setButtonHeight(52);
    del->setExpand(true);
    // While an action is running the delete button gets no tap, so a delete cannot be started from
    // here on top of a block. The rebuild after _busy clears gives it back.
    if (!state_->_busy)
        del->setOnTap([st] {
            if (st) async::detach(st->_delete(), QStringLiteral("employee delete"));
        });
    bl->addWidget(del, 1);
    items << buttons;

    // Building the list moves the editor out of the old one, which can then be deleted without it.
    auto* list = new ProfileList(items);
    list->setObjectName(QStringLiteral("employeeCardList"));
    content_ = list;
    hostLay_->addWidget(list);
    // A list added to a page already on screen has to be shown explicitly; before the first show,
    // the parent's own show brings it up.
    if (body()->isVisible()) list->show();
    // Qt hides a widget when its parent changes, so the moved editor must be shown again after
    // each rebuild.
    if (editor_) editor_->show();
    carry.apply(list);
}
