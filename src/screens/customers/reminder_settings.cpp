// The settings tab of the reminders: the shop's default mode with apply-to-all,
// and every customer's own mode; the two writers of modes.
#include "screens/customers/reminders_screen.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/customers/reminder_modes.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Reads the key as Latin-1, so keys passed here have to stay within that range.
QString setKey(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// The avatar's attention pop on the first rows.
const KfSpec& setIniSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aIni");
        k.period = 6000ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        k.origin = {0, 0};
        // Of the 6 seconds, the avatar rests until 72% (4.32 s), grows to 1.12 at 78% (4.68 s) and
        // is back to normal size at 86% (5.16 s). Equal first and last values let the loop restart
        // without a jump.
        k.scale = anim::Track{{0, 1}, {0.72, 1}, {0.78, 1.12}, {0.86, 1}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& setPillSpec() {
    static const KfSpec s = Kfs::opacityPulse(QStringLiteral("aPill"), 4000ms, 0.75);
    return s;
}

} // namespace

// The flag is stored whichever tab is open. The settings tab reads it only while being built, so a
// rebuild is what makes its chooser and button follow the change.
void RemindersScreen::setSaving(bool on) {
    s_.saving = on;
    if (s_.tab == QLatin1String("settings")) rebuild();
}

// Builds the whole tab afresh from s_ and returns it without a parent, so the caller has to take
// it over. s_.info must already be loaded, because the default mode is read from it unchecked.
QWidget* RemindersScreen::_settings() {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("rem-settings"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);

    // The shop's default.
    const QString defaultMode = s_.info->defaultMode();
    auto* def = new QWidget;
    auto* dl = new QVBoxLayout(def);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(theme::space::base);
    dl->addWidget(ds::plainLabel(setKey("defaultMode"), DsType::text(16, {.color = t.text, .weight = 700})));
    ModeGrid::PickFn pick;
    // While a save runs the callback stays empty, which leaves the mode buttons without a tap.
    if (!s_.saving) pick = [this](const QString& key) { start(_setDefault(key, false), "reminder default"); };
    auto* grid = new ModeGrid(defaultMode, pick);
    grid->setObjectName(QStringLiteral("rem-default-grid"));
    dl->addWidget(grid);
    auto* apply = new DsButton(setKey("applyToAll"), [this] {
        // The mode as loaded, the one the chooser shows.
        start(_setDefault(s_.info ? s_.info->defaultMode() : QStringLiteral("soft"), true), "reminder apply all");
    }, DsButtonKind::secondary);
    apply->setObjectName(QStringLiteral("rem-apply-all"));
    apply->setIcon(QStringLiteral("group"));
    apply->setButtonHeight(44);
    apply->setExpand(true);
    apply->setLoading(s_.saving);
    dl->addWidget(new GlowPulse(Glows::aApply(), apply, {.radius = theme::radius::xxl}));
    dl->addWidget(new HintText(setKey("applyToAllSub")));
    auto* defCard = new DsCard(def);
    defCard->setObjectName(QStringLiteral("rem-default-card"));
    defCard->setShadow(true);
    col->addWidget(defCard);

    auto* caption = ds::plainLabel(setKey("byCustomer"), DsType::text(13, {.color = t.muted, .weight = 700}));
    caption->setObjectName(QStringLiteral("rem-by-customer"));
    col->addWidget(caption);

    if (s_.customers.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("people"), setKey("noCustomers"), setKey("noCustomersSub"));
        empty->setObjectName(QStringLiteral("rem-customers-empty"));
        col->addWidget(empty);
    } else {
        auto* rows = new QWidget;
        auto* rl = new QVBoxLayout(rows);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(0);
        for (int i = 0; i < s_.customers.size(); ++i) {
            // Lines go only between tiles: three customers get two lines.
            if (i > 0) {
                auto* line = new QFrame;
                line->setFixedHeight(1);
                // HexArgb keeps the colour's alpha, which the default name() format would drop.
                line->setStyleSheet(QStringLiteral("background:%1;").arg(t.line.name(QColor::HexArgb)));
                rl->addWidget(line);
            }
            rl->addWidget(_customerTile(s_.customers[i], i));
        }
        auto* card = new DsCard(rows);
        card->setObjectName(QStringLiteral("rem-customers-card"));
        card->setShadow(true);
        card->setPadding(QMargins(14, 4, 14, 4));
        col->addWidget(card);
    }
    auto* hint = new HintText(setKey("reminderHint"), std::nullopt, Qt::AlignHCenter);
    hint->setObjectName(QStringLiteral("rem-settings-hint"));
    col->addWidget(hint);
    return w;
}

// Builds one customer's row, plus the mode chooser when it is the expanded one. The position i
// only decides whether the avatar and badge are animated.
QWidget* RemindersScreen::_customerTile(const Customer& c, int i) {
    const AppTokens& t = tk(this);
    const QString value = c.s("reminder_mode", QStringLiteral("soft"));
    const ReminderModeInfo& mode = reminder_modes::reminderModeOf(value);
    const bool open = s_.expandedCustomerId == c.id();
    const QString phone = c.s("phone");

    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("rem-cust-") + QString::number(c.id()));
    w->setProperty("open", open);
    auto* col = new QVBoxLayout(w);
    // The bottom margin is there only when open, to leave room under the chooser.
    col->setContentsMargins(0, 0, 0, open ? theme::space::base : 0);
    col->setSpacing(0);

    auto* row = new DsTappable;
    row->setObjectName(QStringLiteral("rem-cust-row"));
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(62);
    // Copied out because the tap handlers run long after the reference c has gone out of scope.
    const int64_t id = c.id();
    row->setOnTap([this, id] { toggleCustomer(id); });
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, theme::space::md, 0, theme::space::md);
    rl->setSpacing(theme::space::base);
    QWidget* avatar = new InitialsAvatar({.name = c.s("name"), .size = 36, .rounded = true, .tone = QStringLiteral("accent")});
    // Only rows 0 to 4 are animated. The variable then points at the wrapper, so the mouse setting
    // and layout below apply to the outermost widget.
    if (i < 5) avatar = new Kf(setIniSpec(), avatar);
    // Lets presses on the avatar land on the row, which owns the tap; the badge does the same.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    rl->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(c.s("name"), DsType::text(15, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("rem-cust-name"));
    texts->addWidget(name);
    auto* sub = ds::plainLabel(phone.isEmpty() ? setKey("noPhone") : format::formatPhoneSoft(phone),
                               DsType::text(13, {.color = phone.isEmpty() ? t.badStrong : t.muted}));
    sub->setObjectName(QStringLiteral("rem-cust-phone"));
    texts->addWidget(sub);
    rl->addLayout(texts, 1);
    // The label comes from the looked-up mode, and badgeTone repeats that lookup, so an unknown
    // stored mode shows as soft in both text and tone.
    auto* badge = new DsBadge(i18n::t(mode.labelKey), reminder_modes::badgeTone(value), std::nullopt, 26);
    badge->setObjectName(QStringLiteral("rem-cust-badge"));
    QWidget* badgeView = badge;
    if (i < 5) badgeView = new Kf(setPillSpec(), badge);
    badgeView->setAttribute(Qt::WA_TransparentForMouseEvents);
    rl->addWidget(badgeView, 0, Qt::AlignVCenter);
    col->addWidget(row);

    if (open) {
        // The handler keeps its own copy, as s_.customers may be reloaded before a button is
        // tapped.
        const Customer customer = c;
        auto* grid = new ModeGrid(value, [this, customer, value, id](const QString& key) {
            // The pick closes the row; only another mode is written.
            if (s_.expandedCustomerId == id) s_.expandedCustomerId.reset();
            rebuild();
            // Compares with the stored text, not the looked-up mode: for a customer with an
            // unknown mode, picking soft still writes it.
            if (key != value) start(_setCustomerMode(customer, key), "reminder mode");
        });
        grid->setObjectName(QStringLiteral("rem-cust-grid"));
        col->addWidget(grid);
        if (phone.isEmpty()) {
            col->addSpacing(theme::space::xs);
            auto* warn = new HintText(setKey("noPhoneWarning"), t.badStrong);
            warn->setObjectName(QStringLiteral("rem-cust-warning"));
            col->addWidget(warn);
        }
    }
    return w;
}

// Saves the shop's default, optionally for all customers, then reloads. Parameters are taken by
// value so that they live on in the coroutine while it waits.
QCoro::Task<void> RemindersScreen::_setDefault(QString mode, bool applyToAll) {
    // A second call during a save ends here without a message; this also covers the apply button,
    // which keeps its handler while loading.
    if (s_.saving) co_return;
    setSaving(true);
    // Turns null if the screen is destroyed during the wait, so members are reached through it
    // afterwards. The toasts need no screen and appear either way.
    QPointer<RemindersScreen> self(this);
    std::exception_ptr failure;
    try {
        auto call = Api::setReminderDefault(mode, applyToAll);
        co_await std::move(call);
    } catch (...) {
        // Kept rather than handled here, so that a failed save still runs on to the end, where the
        // saving flag is cleared.
        failure = std::current_exception();
    }
    if (failure) {
        Toast::error(setKey("error"), api::errorText(failure));
    } else {
        Toast::success(setKey(applyToAll ? "appliedToAll" : "defaultSaved"));
        if (self) {
            // Reloading before the flag is cleared keeps the chooser locked until the new default
            // has been fetched.
            auto reload = self->_load();
            co_await std::move(reload);
        }
    }
    if (self) self->setSaving(false);
}

// Writes one customer's mode and reloads on success. It does not use s_.saving, so it neither
// waits for a default save nor locks the chooser.
QCoro::Task<void> RemindersScreen::_setCustomerMode(Customer customer, QString mode) {
    QPointer<RemindersScreen> self(this);
    std::exception_ptr failure;
    try {
        Json body = Json::object();
        // The body carries the mode alone, no other field of the customer.
        body["reminder_mode"] = mode.toStdString();
        auto call = Api::updateCustomer(customer.id(), std::move(body));
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Toast::error(setKey("error"), api::errorText(failure));
        // Nothing was changed locally before the call, so without a reload the row goes on showing
        // the old mode.
        co_return;
    }
    // There is no success message here; the reloaded list brings the new badge, and with the
    // screen gone there is nothing to reload.
    if (!self) co_return;
    auto reload = self->_load();
    co_await std::move(reload);
}
