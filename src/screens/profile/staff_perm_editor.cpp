/*
 * Draws one employee's permission editor as a single column that is thrown away and built again on
 * each change of its PermEditorState. Taps on chips, switches and the save button call the state;
 * its changed signal comes back to rebuild(), which reads selection, dirty and busy flags afresh.
 * The column stays empty until a catalogue arrives, either from the request started on first show
 * or through preload().
 */
#include "screens/profile/staff_perm_editor.h"

#include "core/async.h"
#include "core/i18n.h"
#include "screens/profile/profile_widgets.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

QString pt(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// The small monospace caption of a group.
QWidget* groupCaption(const QString& text, const AppTokens& t) {
    DsTextStyle s = DsType::mono(t.muted, 12, 0.12, 600);
    s.spacing = 1.44;
    auto* l = ds::plainLabel(text, s);
    l->setObjectName(QStringLiteral("permGroupCaption"));
    l->setContentsMargins(theme::space::xxs, theme::space::lg, theme::space::xxs, theme::space::xs);
    return l;
}

} // namespace

PermissionEditor::PermissionEditor(Employee employee, std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("permEditor"));
    state_ = new PermEditorState(std::move(employee), std::move(onSaved), this);
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    // Connected before the first build, so no later change is missed. That first build finds no
    // catalogue and leaves an empty column.
    connect(state_, &PermEditorState::changed, this, &PermissionEditor::rebuild);
    rebuild();
}

void PermissionEditor::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (loadStarted_) return;
    // Set before the request starts, so hiding and showing the editor while it runs does not send
    // a second one.
    loadStarted_ = true;
    async::detach(state_->_loadCat(), QStringLiteral("permission catalogue"));
}

void PermissionEditor::preload(PermCatalog catalog) {
    // Marks the load as done first; otherwise the next show would fetch a catalogue and replace
    // the one given here.
    loadStarted_ = true;
    state_->_catalog = std::move(catalog);
    rebuild();
}

void PermissionEditor::rebuild() {
    // Taken while the old content still exists and applied to the new one at the very end, once it
    // is filled.
    const ViewCarry carry(content_, {});
    if (content_) {
        // A rebuild can be running inside a callback of a chip or switch in this very content, so
        // deletion has to wait for the event loop. Hiding takes the old column out of the layout
        // until then.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    lay_->addWidget(content_);
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const auto& cat = state_->_catalog;
    if (!cat) {
        // Nothing until the catalogue is in: no switches, no presets, nothing to save.
        content_->setFixedHeight(0);
        return;
    }
    const AppTokens& t = tk(this);
    // The callbacks below hold a guarded pointer, so one that fires after the state is gone does
    // nothing.
    QPointer<PermEditorState> st(state_);

    auto* caption = new DsSectionLabel(state_->caption(), nullptr, QMargins(4, 4, 4, 6));
    caption->setObjectName(QStringLiteral("permCaption"));
    col->addWidget(caption);
    auto* hint = new ProfileHint(pt("permHint"));
    hint->setObjectName(QStringLiteral("permHint"));
    col->addWidget(hint);

    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("permPresets"));
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, theme::space::sm, 0, theme::space::xxs);
    for (const QString& name : employees_view::presetNames()) {
        auto* chip = new DsChip(employees_view::_presetLabel(name), false, [st, name] {
            if (st) st->_applyPreset(name);
        });
        chip->setObjectName(QStringLiteral("permPreset-") + name);
        flow->addWidget(chip);
    }
    col->addWidget(chips);

    for (const JsonView& g : cat->groups()) {
        col->addWidget(groupCaption(employees_view::_groupLabel(employees_view::groupName(g)), t));
        QList<QWidget*> rows;
        for (const QString& key : employees_view::groupKeys(g)) {
            auto* sw = new ProfileSwitch({.title = i18n::t(QStringLiteral("perm_") + key),
                                          .hint = key == QLatin1String("dashboard_sales") ? pt("perm_dashboard_sales_hint")
                                                                                          : QString(),
                                          .value = state_->_sel.contains(key),
                                          .onChanged = [st, key](bool) {
                                              // The switch's own bool is ignored: the state flips
                                              // the key's membership, and the rebuild that follows
                                              // sets the new switch from _sel.
                                              if (st) st->_toggle(key);
                                          },
                                          .compact = true});
            sw->setObjectName(QStringLiteral("perm-") + key);
            rows << sw;
        }
        col->addWidget(new ProfileGroup(rows));
    }
    auto* owner = new ProfileHint(pt("permOwnerOnly"));
    owner->setObjectName(QStringLiteral("permOwnerOnly"));
    col->addWidget(owner);
    // Dirty means touched, not different: switching a key on and off again still leaves the
    // button. It also stays during a save, showing the busy state.
    if (state_->_dirty) {
        col->addSpacing(theme::space::base);
        auto* save = new DsButton(pt("save"), [st] {
            if (st) async::detach(st->_save(), QStringLiteral("permissions save"));
        });
        save->setObjectName(QStringLiteral("permSave"));
        save->setIcon(QStringLiteral("check"));
        save->setButtonHeight(56);
        save->setExpand(true);
        save->setLoading(state_->_busy);
        col->addWidget(save);
    }
    // A child added to a visible parent is not shown at once, so it is done here before the carry
    // is applied. In a hidden editor the child appears together with it.
    if (isVisible()) content_->show();
    carry.apply(content_);
}
