/*
 * Shows the sheet where the shop's daily goal is picked, changed or switched off, and writes the
 * choice to the server. showGoalSheet opens a GoalSheetBody and waits for the amount that the body
 * closes the sheet with. Preset chips and typing both end in the amount field, and refresh()
 * derives the rest of the view from its parsed value and from saving_. _save() is the one way out
 * for the save button, the field's submit and the switch-off row, where an amount of 0 means no
 * goal. A failed save leaves the sheet open with its contents.
 */
#include "screens/dashboard/goal_sheet.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/session.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/motions.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/goal.h"
#include "ui/inputs/fields.h"
#include "ui/sheets.h"
#include "ui/text_runs.h"
#include "ui/toast.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {

QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// The flag's gentle rock.
const KfSpec& aFlag() {
    // Built on the first call and shared after that. The angle runs 0, -8, 0 over the 3 s, so a
    // repeat starts where the last one ended.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aFlag");
        k.period = 3s;
        k.curve = anim::Curve::easeInOut();
        k.origin = {0, 1};
        k.rotate = anim::Track{{0, 0}, {0.5, -8}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace

namespace goal {

// Sales under 300 000 count as 300 000, so a day without sales still gets useful goals: 300 000,
// 400 000 and 500 000. The step grows with the base: 1 200 000 takes steps of 500 000, ceil(2.4) =
// 3, and gives 1 500 000, 2 000 000 and 2 500 000. When sales are an exact multiple of the step,
// the first preset equals them.
QList<qint64> presets(double sales) {
    const double base = sales > 300'000 ? sales : 300'000;
    const double step = base >= 5'000'000 ? 1'000'000 : base >= 1'000'000 ? 500'000 : 100'000;
    const qint64 n = qint64(std::ceil(base / step));
    const qint64 s = qint64(step);
    return {n * s, (n + 1) * s, (n + 2) * s};
}

QCoro::Task<std::optional<double>> showGoalSheet(QWidget* context, double goal, double sales) {
    sheets::SheetOpts opts;
    opts.title = t("goalTitle");
    opts.subtitle = t("goalHint");
    // The figures are captured by value, and the body is handed the sheet itself because it later
    // looks up the route to close through it.
    auto build = [goal, sales](QWidget* sheet) -> QWidget* { return new GoalSheetBody(goal, sales, sheet); };
    auto got = co_await sheets::showSheet<double>(context, build, opts);
    co_return got;
}

} // namespace goal

GoalSheetBody::GoalSheetBody(double goal, double sales, QWidget* sheet, QWidget* parent)
    : QWidget(parent), goal_(goal), sales_(sales), sheet_(sheet), presets_(goal::presets(sales)) {
    setObjectName(QStringLiteral("goalSheet"));
    const AppTokens& c = tk(this);
    auto* col = ds::column(this, 14, QMargins(16, 4, 16, 16));
    auto* chipsRow = new QHBoxLayout;
    chipsRow->setSpacing(theme::space::sm);
    for (int i = 0; i < presets_.size(); ++i) {
        const qint64 amount = presets_[i];
        // The field is created further down; the lambda reads field_ only when the chip is tapped,
        // and by then it is set.
        auto* chip = new DsChip(i18n::fmtShort(double(amount)), false, [this, amount] {
            field_->setText(format::formatAmount(QString::number(amount)));
            refresh();
        });
        chip->setObjectName(QStringLiteral("goalPreset-%1").arg(i));
        chip->setChipHeight(44);
        chip->setBreathing(true);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chipsRow->addWidget(chip, 1);
        chips_ << chip;
    }
    col->addLayout(chipsRow);

    field_ = new AmountField({.hint = QStringLiteral("1 000 000"), .autofocus = true, .big = true});
    field_->setObjectName(QStringLiteral("goalAmount"));
    QFont f = field_->edit()->font();
    f.setPixelSize(26);
    field_->edit()->setFont(f);
    // Rounds to the nearest whole amount, so 1 499 999.6 shows as 1 500 000. The text goes in
    // before changed is connected: refresh() uses save_, which is still null at this point.
    if (goal_ > 0) field_->setText(format::formatAmount(QString::number(qint64(std::floor(goal_ + 0.5)))));
    col->addWidget(new AFieldGlow(field_, 18, c.accentSoft));
    connect(field_, &FieldBase::changed, this, [this] { refresh(); });
    // Submitting from the field does the same as the save button; saving_ makes the second of two
    // quick requests a no-op.
    connect(field_, &FieldBase::submitted, this, [this] { async::detach(_save(typed()), QStringLiteral("goal save")); });

    progressSlot_ = new QVBoxLayout;
    progressSlot_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(progressSlot_);

    save_ = new DsButton(t("save"), [this] { async::detach(_save(typed()), QStringLiteral("goal save")); });
    save_->setObjectName(QStringLiteral("goalSave"));
    save_->setIcon(QStringLiteral("check"));
    save_->setExpand(true);
    save_->setButtonHeight(56);
    col->addWidget(save_);
    // The switch-off row exists only when there is a goal to switch off, so off_ may be null for
    // the whole life of the sheet.
    if (goal_ > 0) {
        off_ = new DsTappable;
        off_->setObjectName(QStringLiteral("goalOffButton"));
        off_->setMinimumHeight(44);
        auto* ol = ds::column(off_, 0);
        auto* text = new DsElidedText(t("goalOff"), DsType::text(15, {.color = c.badStrong, .weight = 700}));
        text->setAlignment(Qt::AlignHCenter);
        ol->addStretch(1);
        ol->addWidget(text);
        ol->addStretch(1);
        col->addWidget(off_);
    }
    // Has to come last: refresh() reads the field, the chips, the button and the progress slot.
    refresh();
}

qint64 GoalSheetBody::typed() const { return format::amountValue(field_->text()); }

// Brings the view in line with the typed amount and saving_. It can run at any time after
// construction, as it replaces the progress box rather than adding to it.
void GoalSheetBody::refresh() {
    const AppTokens& c = tk(this);
    const qint64 amount = typed();
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(amount == presets_[i]);
    save_->setLoading(saving_);
    if (off_) {
        // While a save runs the row gets an empty tap; otherwise a tap saves 0.
        off_->setOnTap(saving_ ? DsTap{} : DsTap([this] { async::detach(_save(0), QStringLiteral("goal off")); }));
    }
    // deleteLater() keeps the old box alive until control is back in the event loop, so it is
    // hidden first to take no room beside its successor. Clearing progress_ makes progress() null
    // if the next line returns.
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (amount <= 0) return;
    const int pct = goal::goalPercent(double(amount), sales_);
    // Colour, icon and wording follow the plain comparison, not the percentage, so meeting the
    // goal exactly counts as reached.
    const bool reached = sales_ >= double(amount);
    const QColor tone = reached ? c.okStrong : c.accentStrong;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("goalProgress"));
    auto* bg = new PaintedBox([box](QPainter& p, const QRectF& r) {
        const AppTokens& k = tk(box);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(k.surface2);
        p.setPen(QPen(k.line, 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::x4l, theme::radius::x4l);
    }, box);
    auto* col = ds::column(box, 10, QMargins(14, 12, 14, 12));
    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    auto* icon = new DsIcon(reached ? QStringLiteral("emoji_events") : QStringLiteral("flag"), 18);
    icon->setColor(tone);
    head->addWidget(new Kf(aFlag(), icon));
    auto* title = new DsElidedText(reached ? t("goalReached") : t("goalToday"), DsType::text(14, {.color = tone, .weight = 600}));
    title->setSmallestSize(12);
    head->addWidget(title, 1);
    auto* pctText = new DsElidedText(format::numText(pct) + QLatin1Char('%'),
                                     DsType::text(16, {.color = tone, .weight = 700}).withTabularFigures());
    pctText->setObjectName(QStringLiteral("goalProgressPercent"));
    pctText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    head->addWidget(pctText);
    col->addLayout(head);
    auto* track = new GoalTrack({.percent = double(pct), .reached = reached, .height = 10, .growth = motions::aFill(),
                                 .animate = true, .outerRun = true});
    track->setObjectName(QStringLiteral("goalProgressTrack"));
    col->addWidget(track);
    const QFont plain = DsType::font(14, 500), bold = DsType::font(14, 700, true);
    QList<TextRun> runs{{t("todaySales") + QStringLiteral(": "), plain, c.muted}, {i18n::fmtShort(sales_), bold, c.text}};
    // The remainder is shown only below the goal, which keeps it positive: a goal of 2 000 000
    // with sales of 1 500 000 leaves 500 000.
    if (!reached)
        runs << TextRun{QStringLiteral(" · ") + t("goalLeft") + QStringLiteral(": "), plain, c.muted}
             << TextRun{i18n::fmtShort(double(amount) - sales_), bold, c.text};
    auto* line = new TextRuns(runs);
    line->setObjectName(QStringLiteral("goalProgressLine"));
    col->addWidget(line);
    ds::fillBehind(bg, box);
    // The box was made without a parent; the layout gives it one here, and with that an owner.
    progressSlot_->addWidget(box);
    progress_ = box;
}

// Sends the amount, stores the returned shop in the session and closes the sheet with the amount.
// After the await, got.gone has to be looked at before any member, since the body may no longer
// exist.
QCoro::Task<void> GoalSheetBody::_save(qint64 amount) {
    // The check and the set have no await between them, so two taps cannot both get through.
    if (saving_) co_return;
    saving_ = true;
    refresh();
    Json body = {{"daily_goal", amount}};
    QCoro::Task<Shop> call = Api::updateMe(std::move(body));
    auto got = co_await async::attempt<Shop>(this, std::move(call));
    if (got.gone) {
        // The sheet went while the write was on its way; the shop still takes the answer.
        if (!got.error && got.value) Session::updateShop(got.value->map());
        co_return;
    }
    if (got.error) {
        Toast::error(t("error"), got.errorText());
        // Only a failure clears saving_, which makes the button usable for another try. After a
        // success it stays set, so no second write starts while the sheet closes.
        saving_ = false;
        refresh();
        co_return;
    }
    Session::updateShop(got.value->map());
    if (amount <= 0)
        Toast::success(t("goalOff"));
    else
        Toast::success(t("goalSaved"), i18n::group(double(amount)));
    // The sheet may be gone or its route already closed, so each is checked. The result is a
    // double, as showSheet<double> asks for; a switch-off returns 0, which differs from the empty
    // result of a plain close.
    if (sheet_)
        if (Navigator* n = Navigator::of(sheet_))
            if (Route* r = n->routeOf(sheet_); r && r->isOpen()) n->close(r, QVariant(double(amount)));
}
