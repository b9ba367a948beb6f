/*
 * Builds the pane as a tree of widgets made afresh from KpiDetailState whenever that state emits
 * changed. rebuild() drops the old scroll area, asks planCard(), editor(), figuresCard() and
 * historyCard() for new widgets and stacks them in one column; the editor's warning is the one
 * part updated in place. Data flows from the Row and Resp views through the kpi_screen text
 * helpers into labels. Typed text goes back into the state without a rebuild, and button taps call
 * state methods. The QPointer members stand for the current tree, so rebuild() resets them.
 */
#include "screens/kpi/kpi_detail.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/kpi/kpi_cards.h"
#include "ui/anim/kf.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/glyph.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/goal.h"
#include "ui/inputs/fields.h"
#include "ui/inputs/formatters.h"
#include "ui/plain_label.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using kpi_screen::FigureLine;
using kpi_screen::Resp;
using kpi_screen::Row;

namespace {

QString t(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }
const QString kMinus = QStringLiteral("\u2212");

DsElidedText* text(const QString& s, qreal size, int weight, const QColor& color, int lines = 1, QWidget* parent = nullptr) {
    auto* v = new DsElidedText(s, DsType::text(size, {.color = color, .weight = weight}), parent);
    if (lines > 1) v->setMaxLines(lines);
    return v;
}

// Gives the child a box of its own, so hiding the box hides the margins with it; the bonus warning
// in editor() relies on this.
QWidget* inset(QWidget* child, const QMargins& m) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(m);
    lay->addWidget(child);
    return box;
}

// A label taking the free width and a right-aligned value.
QWidget* line(const QString& label, const QString& value, std::optional<QColor> color = std::nullopt, bool bold = false,
              QWidget* valueView = nullptr) {
    const AppTokens& tok = tk();
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
    row->setSpacing(theme::space::sm);
    row->addWidget(text(label, 14, 400, tok.muted, 2), 1);
    // A given valueView replaces the built-in text: value, color and bold are then ignored, and
    // the view does not get the kpiFigureValue name. planCard() passes an empty value in that
    // case.
    if (!valueView) {
        valueView = new TextRuns({TextRun{value, DsType::font(bold ? 15 : 14, bold ? 700 : 600, true), color.value_or(tok.text)}});
        valueView->setObjectName(QStringLiteral("kpiFigureValue"));
    }
    row->addWidget(valueView, 0, Qt::AlignVCenter);
    return box;
}

DsCard* card(QWidget* child, qreal radius, const QMargins& pad) {
    auto* c = new DsCard(child);
    c->setRadius(radius);
    c->setPadding(pad);
    c->setShadow(true);
    return c;
}

// The stretches above and below keep the 1-pixel line centred, so height is the whole gap it takes
// up: divider(16) leaves 15 pixels shared between the two sides.
QWidget* divider(int height) {
    auto* box = new QWidget;
    box->setFixedHeight(height);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    // The colour is taken from tk() at each paint, not fixed when the line is built.
    auto* l = new PaintedBox([](QPainter& p, const QRectF& r) { p.fillRect(r, tk().line); });
    l->setFixedHeight(1);
    lay->addStretch();
    lay->addWidget(l);
    lay->addStretch();
    return box;
}

} // namespace

namespace kpi_screen {

// The order of the pushes is the order on the card. Lines are filled by position as label, value,
// ink, note and warn, so reordering the members of FigureLine would break them. Returns, shortage
// and overage appear only above zero, while the plain sales lines stay even at 0.
QList<FigureLine> figureLines(const Row& r) {
    using I = FigureLine::Ink;
    QList<FigureLine> out;
    out << FigureLine{t("kpiChecks"), i18n::group(double(r.checks()))};
    out << FigureLine{t("kpiGross"), i18n::fmt(r.grossRevenue())};
    // The count decides whether the line appears; the sum gets its minus sign here, in front of
    // the formatted text.
    if (r.returnsCount() > 0)
        out << FigureLine{t("kpiReturnedCount", {{QStringLiteral("n"), QString::number(r.returnsCount())}}),
                          kMinus + i18n::fmt(r.returned()), I::Bad};
    out << FigureLine{t("kpiAvgCheck"), i18n::fmt(r.avgCheck())};
    out << FigureLine{t("kpiLines"), i18n::group(r.lines())};
    out << FigureLine{t("kpiPieces"), _qtyStr(r.pieces())};
    // The discount line is there in any case; only its note depends on the number of discounted
    // checks.
    FigureLine discount{t("kpiDiscount"), i18n::fmt(r.discountGiven())};
    if (r.discountedChecks() > 0)
        discount.note = t("kpiDiscountChecks", {{QStringLiteral("n"), QString::number(r.discountedChecks())}});
    out << discount;
    out << FigureLine{t("payCash"), i18n::fmt(r.cashSales())};
    out << FigureLine{t("payCard"), i18n::fmt(r.cardSales())};
    out << FigureLine{t("payDebt"), i18n::fmt(r.debtSales())};
    // No profit in the answer means no line, not a zero. A profit of exactly 0 takes the Ok ink.
    if (const auto profit = r.profit()) {
        FigureLine p{t("grossProfit"), i18n::fmt(*profit), *profit >= 0 ? I::Ok : I::Bad};
        // A coverage of 0.94 adds the warning, 0.95 does not, and neither does a missing figure.
        if (const auto cov = r.costCoverage(); cov && *cov < 0.95) {
            p.note = t("kpiCostWarn");
            p.warn = true;
        }
        out << p;
    }
    if (r.returnsProcessed() > 0) out << FigureLine{t("kpiReturnsProcessed"), i18n::group(double(r.returnsProcessed()))};
    out << FigureLine{t("kpiShifts"), t("kpiShiftsValue", {{QStringLiteral("o"), QString::number(r.shiftsOpened())},
                                                            {QStringLiteral("c"), QString::number(r.shiftsClosed())}})};
    if (r.shortage() > 0)
        out << FigureLine{t("kpiShortage"), kMinus + i18n::fmt(r.shortage()), I::Bad,
                          t("kpiShortShifts", {{QStringLiteral("n"), QString::number(r.shortShifts())}})};
    if (r.overage() > 0) out << FigureLine{t("kpiOverage"), QStringLiteral("+") + i18n::fmt(r.overage())};
    out << FigureLine{t("kpiActiveDays"), i18n::group(double(r.activeDays()))};
    if (const auto last = r.lastActivity(); last && !last->isEmpty())
        out << FigureLine{t("kpiLastActivity"), format::fmtDateTime(*last)};
    return out;
}

QString periodLabel(const Resp& resp) {
    if (resp.mode() == QLatin1String("month")) return monthShown(resp.month());
    return resp.from() + QStringLiteral(" — ") + resp.to();
}

// Reads the entry as a KpiPlan and calls it off when amount, percentage and bonus are all not
// above 0; an entry with only a 2 per cent bonus is still on. The flag is optional for callers,
// hence the null check before it is written.
QString historyText(const JsonView& entry, bool* off) {
    const KpiPlan p(entry);
    const bool on = _planOn(p);
    if (off) *off = !on;
    if (!on) return t("kpiPlanHistoryOff");
    return t("kpiPlanHistoryRow", {{QStringLiteral("plan"), i18n::fmtShort(p.planAmount())},
                                   {QStringLiteral("p"), _pctStr(p.bonusPercent())},
                                   {QStringLiteral("bonus"), i18n::fmtShort(p.planBonus())}});
}

} // namespace kpi_screen

KpiDetail::KpiDetail(KpiDetailState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("kpiDetail"));
    // A state without a parent is adopted and dies with the pane; one that has a parent stays with
    // its owner. The pointer is used without a null check, so a state must be given.
    if (!state_->parent()) state_->setParent(this);
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(0, 0, 0, 0);
    connect(state_, &KpiDetailState::changed, this, &KpiDetail::rebuild);
    // A pane rebuilt while editing keeps its place; only a fresh start of editing scrolls to the editor.
    editorShown_ = state_->_editing;
    rebuild();
}

void KpiDetail::rebuild() {
    // Read before the old area goes, so the value can be handed to the new scroll bar; 0 on the
    // first run.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    if (scroll_) {
        // hide() takes the old tree off the screen at once, while deleteLater() leaves it alive
        // until the event loop runs again. A handler of one of its own widgets may have led here
        // and still has to return.
        scroll_->hide();
        scroll_->deleteLater();
    }
    // The old widgets live on for a moment, so the QPointers would not turn null by themselves
    // yet. Cleared here, an accessor such as saveButton() gives null unless this rebuild makes the
    // widget.
    edit_ = save_ = cancel_ = off_ = nullptr;
    amountField_ = bonusField_ = nullptr;
    percentEdit_ = nullptr;
    warning_ = nullptr;
    const AppTokens& tok = tk();
    const Row& row = state_->row();
    const Resp& resp = state_->resp();
    QWidget* editorBox = nullptr;

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(theme::space::xl, theme::space::xs, theme::space::xl, theme::space::x4l);
    col->setSpacing(0);

    auto* period = new QWidget;
    auto* flow = new FlowLayout(period, 6, 4);
    flow->setContentsMargins(theme::space::xxs, 0, theme::space::xxs, theme::space::md);
    auto* periodText = text(kpi_screen::periodLabel(resp), 13, 400, tok.muted);
    periodText->setObjectName(QStringLiteral("kpiPeriod"));
    flow->addWidget(periodText);
    // A badge box that reports itself hidden stays out of the flow and is deleted here, since no
    // layout takes it over.
    auto* badges = kpi_screen::_badges(row);
    if (!badges->isHidden()) flow->addWidget(badges);
    else badges->deleteLater();
    col->addWidget(period);

    // A missing bonus shows a dash, which sets it apart from a bonus of 0. Colour marks only a net
    // below 0 and a bonus above 0.
    const auto bonus = row.bonus();
    const double net = row.netRevenue();
    col->addWidget(new DuoPair({t("kpiNet"), i18n::fmt(net), net < 0 ? std::optional<QColor>(tok.bad) : std::nullopt},
                               {t("kpiBonusTotal"), bonus ? i18n::fmt(bonus->total()) : QStringLiteral("—"),
                                bonus && bonus->total() > 0 ? std::optional<QColor>(tok.ok) : std::nullopt}));

    if (row.carried() > 0) {
        auto* warn = text(t("kpiCarriedShortfall", {{QStringLiteral("sum"), i18n::fmt(double(row.carried()))}}), 13, 500, tok.warn, 3);
        warn->setObjectName(QStringLiteral("kpiCarried"));
        col->addWidget(inset(warn, QMargins(4, 8, 4, 0)));
    }
    // The editor needs both the editing flag and the plan info; without _info the plan card stands
    // alone and editorBox stays null.
    if (state_->_isEmp()) {
        col->addSpacing(theme::space::md);
        col->addWidget(planCard());
        if (state_->_editing && state_->_info) col->addWidget(editorBox = editor());
    }
    col->addSpacing(theme::space::base);
    col->addWidget(figuresCard());
    // The hint needs at least one opened or closed shift; the sentence on shared shifts is joined
    // to it from the first shared one.
    if (row.shiftsOpened() + row.shiftsClosed() > 0) {
        QString hint = t("kpiShiftHint");
        if (row.sharedShifts() >= 1)
            hint += QLatin1Char(' ') + t("kpiSharedShifts", {{QStringLiteral("n"), QString::number(row.sharedShifts())}});
        col->addWidget(kpi_screen::_hint(hint));
    }
    if (state_->_isEmp() && !state_->history().isEmpty()) {
        col->addWidget(new DsSectionLabel(t("kpiPlanHistory"), nullptr, QMargins(4, 16, 4, 8)));
        col->addWidget(historyCard());
    }
    col->addStretch();

    scroll_ = verticalScroller(this, new Constrained(content, 860));
    host_->addWidget(scroll_);
    // A widget added to an already visible parent is not shown at once, so it is shown here. When
    // the constructor calls, the pane is not visible yet and its own show() brings the area up.
    if (isVisible()) scroll_->show();
    scroll_->verticalScrollBar()->setValue(scrolled);
    // The editor opens below the plan card, often below the fold of the wide pane: bring it into sight
    // once, when editing starts, after the content has its geometry (whichever rebuild is the last by then).
    editor_ = editorBox;
    if (editorBox && !editorShown_) {
        // The call is queued, so another rebuild may come before it runs. It therefore reads
        // scroll_ and editor_ at that time instead of capturing the present widgets, and gives up
        // if either is gone.
        QPointer<KpiDetail> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self || !self->scroll_ || !self->editor_) return;
                // Handles the layout requests still waiting, so the editor has its position before
                // the scroll area measures it; 16 is the vertical margin kept around it.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                self->scroll_->ensureWidgetVisible(self->editor_, 0, 16);
            },
            Qt::QueuedConnection);
    }
    // A rebuild without the editor sets this back to false, so the next start of editing scrolls
    // again.
    editorShown_ = editorBox != nullptr;
}

// The shape of the plan picks the content: no active plan gives the notice, a money target gives
// the track with its lines, and a percentage without a target gives one sentence. A plan may exist
// without a target, which is why the track depends on targetPlan() and not on row.plan(). Besides
// returning the card, the method sets note_ and edit_.
QWidget* KpiDetail::planCard() {
    const AppTokens& tok = tk();
    const Row& row = state_->row();
    const auto plan = row.plan();
    const auto target = kpi_screen::targetPlan(row);
    const bool reached = kpi_screen::planReached(row);
    const bool current = state_->resp().isCurrent();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!kpi_screen::_planOn(plan)) col->addWidget(text(t("kpiNoPlan"), 14, 500, tok.muted));
    if (target) {
        col->addWidget(line(t("kpiPlan"), i18n::fmt(target->planAmount()), std::nullopt, true));
        col->addSpacing(theme::space::xxs);
        // The marker compares progress with the expected pace, so a reached plan passes none.
        const auto pace = reached ? std::nullopt : kpi_screen::_pacePos(row, target, current);
        col->addWidget(new PlanTrack(kpi_screen::trackPercent(row), reached, pace, std::nullopt, false, false, true));
        col->addSpacing(theme::space::xxs);
        // The text shows plan_pct unclamped while the track stops at 100: a value of 130 reads as
        // 130% beside a full track. A missing value reads as 0.
        auto* pct = new TextRuns({TextRun{format::numText(row.planPct().value_or(0)) + QLatin1Char('%'), DsType::font(15, 700, true),
                                          reached ? tok.ok : tok.text}});
        col->addWidget(line(t("kpiPlanPct"), {}, std::nullopt, true, new Kf(motions::axBlip(), pct)));
        if (reached) {
            auto* r = new QWidget;
            auto* h = new QHBoxLayout(r);
            h->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
            h->setSpacing(theme::space::xs);
            auto* icon = new Glyph(QStringLiteral("trophy"), 18, tok.ok);
            h->addWidget(icon);
            h->addWidget(text(t("kpiPlanReached"), 14, 600, tok.ok), 1);
            col->addWidget(r);
        } else {
            col->addWidget(line(t("kpiPlanLeft"), i18n::fmt(kpi_screen::leftToPlan(row))));
        }
        // These lines belong to a month still running, and each needs its own value. A pace of
        // exactly 100 counts as ahead; an expectation of 0 is still shown, a forecast of 0 is not.
        if (current) {
            if (const auto pace = row.pacePct()) {
                const bool ahead = *pace >= 100;
                auto* v = new TextRuns({TextRun{format::numText(*pace) + QStringLiteral("% · ") + t(ahead ? "kpiPaceAhead" : "kpiPaceBehind"),
                                                DsType::font(14, 600, true), ahead ? tok.ok : tok.bad}});
                col->addWidget(line(t("kpiPace"), {}, std::nullopt, false, new Kf(motions::axFade(), v)));
            }
            if (const auto e = row.expectedToDate()) col->addWidget(line(t("kpiExpected"), i18n::fmt(*e)));
            if (const auto f = row.forecast(); f && *f > 0) col->addWidget(line(t("kpiForecast"), i18n::fmt(*f)));
        }
    }
    if (kpi_screen::_percentOnly(plan))
        col->addWidget(text(t("kpiPercentOnly", {{QStringLiteral("p"), kpi_screen::_pctStr(plan->bonusPercent())}}), 14, 600, tok.text, 2));
    const auto bonus = row.bonus();
    // The breakdown needs both a bonus and a plan that grants one. A plan with an amount alone
    // gets no divider and no lines, and a part whose setting is 0 is left out.
    if (bonus && plan && (plan->bonusPercent() > 0 || plan->planBonus() > 0)) {
        col->addWidget(divider(16));
        if (plan->bonusPercent() > 0)
            col->addWidget(line(t("kpiBonusPercentPart", {{QStringLiteral("p"), kpi_screen::_pctStr(plan->bonusPercent())}}),
                                i18n::fmt(bonus->percentPart())));
        if (plan->planBonus() > 0) col->addWidget(line(t("kpiBonusPlanPart"), i18n::fmt(bonus->planPart())));
        col->addWidget(line(t("kpiBonusTotal"), i18n::fmt(bonus->total()), tok.ok, true));
    }
    // The note is kept as its i18n key, which is what noteText() returns; translation happens only
    // when the label is made.
    note_ = state_->readOnlyNote();
    if (!note_.isEmpty()) {
        auto* n = text(i18n::t(note_), 13, 400, tok.muted, 3);
        n->setObjectName(QStringLiteral("kpiReadOnlyNote"));
        col->addWidget(inset(n, QMargins(0, 6, 0, 0)));
    }
    // While editing, the button is left out and edit_ stays null. Its wording and icon follow
    // _effective(), not the row's own plan.
    if (state_->editable() && !state_->_editing) {
        col->addSpacing(theme::space::md);
        const bool on = kpi_screen::_planOn(state_->_effective());
        // The tap holds a QPointer, so it does nothing if the state is deleted before the button.
        QPointer<KpiDetailState> st(state_);
        edit_ = new DsButton(t(on ? "kpiPlanEdit" : "kpiPlanSet"), [st] { if (st) st->_startEdit(); }, DsButtonKind::secondary);
        edit_->setIcon(on ? QStringLiteral("edit") : QStringLiteral("add"));
        edit_->setButtonHeight(52);
        edit_->setExpand(true);
        edit_->setObjectName(QStringLiteral("kpiPlanEdit"));
        col->addWidget(edit_);
    }
    auto* c = card(body, 22, QMargins(16, 12, 16, 14));
    c->setObjectName(QStringLiteral("kpiPlanCard"));
    return c;
}

// Fills the fields from the texts the state holds, so a rebuild in the middle of editing brings
// back what was typed. The texts are set before the signals are connected, which keeps the filling
// from writing back into the state.
QWidget* KpiDetail::editor() {
    const AppTokens& tok = tk();
    QPointer<KpiDetailState> st(state_);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("kpiPlanEditor"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, theme::space::md, 0, 0);
    col->setSpacing(0);

    amountField_ = new AmountField({.label = t("kpiPlanAmount"), .autofocus = true});
    amountField_->setObjectName(QStringLiteral("kpiPlanAmount"));
    amountField_->setText(state_->_amount);
    col->addWidget(amountField_);
    col->addSpacing(theme::space::sm);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(theme::space::sm);
    auto* pctBox = new InputBox;
    pctBox->setObjectName(QStringLiteral("kpiBonusPercent"));
    pctBox->setFloatingLabel(t("kpiBonusPercent"));
    percentEdit_ = pctBox->edit();
    percentEdit_->setPlaceholderText(QStringLiteral("0"));
    percentEdit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* pctSuffix = ds::plainLabel(QStringLiteral("%"), DsType::text(15, {.color = tok.muted, .weight = 600}));
    pctBox->addSuffix(pctSuffix);
    inputs::bind(percentEdit_, {std::make_shared<QtyFormatter>(true)});
    percentEdit_->setText(state_->_percent);
    pair->addWidget(pctBox, 1);
    bonusField_ = new AmountField({.label = t("kpiPlanBonus")});
    bonusField_->setObjectName(QStringLiteral("kpiPlanBonus"));
    bonusField_->setText(state_->_bonus);
    pair->addWidget(bonusField_, 1);
    col->addLayout(pair);

    auto* warn = text(t("kpiPlanBonusNeedsPlan"), 13, 500, tok.warn, 3);
    warning_ = inset(warn, QMargins(4, 6, 4, 0));
    warning_->setObjectName(QStringLiteral("kpiPlanBonusNeedsPlan"));
    warning_->setVisible(state_->bonusNeedsPlan());
    col->addWidget(warning_);
    // Typing updates the state and the warning only: a rebuild would take the focus away.
    QPointer<QWidget> warningView(warning_);
    // Runs after the amount or the bonus has been stored, so bonusNeedsPlan() is asked about the
    // new text. Typing a percentage does not call it.
    auto sync = [st, warningView] {
        if (st && warningView) warningView->setVisible(st->bonusNeedsPlan());
    };
    // The box is the context object, so the connection ends with this editor even if the state
    // lives on.
    connect(amountField_, &FieldBase::changed, box, [st, sync](const QString& s) {
        if (st) st->_amount = s;
        sync();
    });
    connect(bonusField_, &FieldBase::changed, box, [st, sync](const QString& s) {
        if (st) st->_bonus = s;
        sync();
    });
    connect(percentEdit_, &QLineEdit::textChanged, box, [st](const QString& s) {
        if (st) st->_percent = s;
    });

    col->addWidget(inset(text(t("kpiPlanFrom", {{QStringLiteral("month"), kpi_screen::monthShown(state_->_infoMonth())}}), 13, 400,
                              tok.muted, 2),
                         QMargins(4, 8, 4, 0)));
    col->addSpacing(theme::space::md);
    QWidget* self = this;
    // The tap does not wait for the save: the task from _save() is detached and the handler
    // returns.
    save_ = new DsButton(t("save"), [st] { if (st) async::detach(st->_save(), QStringLiteral("kpi plan save")); });
    save_->setIcon(QStringLiteral("check"));
    save_->setButtonHeight(56);
    save_->setExpand(true);
    save_->setLoading(state_->_busy);
    save_->setObjectName(QStringLiteral("kpiPlanSave"));
    col->addWidget(save_);
    col->addSpacing(theme::space::sm);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::sm);
    // While the state is busy, Cancel and the off button are built with an empty DsTap and so have
    // no action. The choice is made at build time, so it takes another rebuild to give them their
    // handlers back.
    const bool busy = state_->_busy;
    cancel_ = new DsButton(t("cancel"), busy ? DsTap{} : DsTap([st] { if (st) st->cancelEdit(); }), DsButtonKind::outline);
    cancel_->setButtonHeight(48);
    cancel_->setExpand(true);
    cancel_->setObjectName(QStringLiteral("kpiPlanCancel"));
    buttons->addWidget(cancel_, 1);
    // When the plan cannot be turned off the button is not made: offButton() gives null and Cancel
    // takes the whole row.
    if (state_->canTurnOff()) {
        off_ = new DsButton(t("kpiPlanOff"),
                            busy ? DsTap{}
                                 : DsTap([st, self] { if (st) async::detach(st->_turnOff(self), QStringLiteral("kpi plan off")); }),
                            DsButtonKind::danger);
        off_->setButtonHeight(48);
        off_->setExpand(true);
        off_->setObjectName(QStringLiteral("kpiPlanOff"));
        buttons->addWidget(off_, 1);
    }
    col->addLayout(buttons);
    return box;
}

QWidget* KpiDetail::figuresCard() {
    const AppTokens& tok = tk();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (const FigureLine& f : kpi_screen::figureLines(state_->row())) {
        const QColor c = f.ink == FigureLine::Ink::Bad ? tok.bad : f.ink == FigureLine::Ink::Ok ? tok.ok : tok.text;
        col->addWidget(line(f.label, f.value, c));
        // The note is a separate label under its line. The warn flag colours the note alone, so a
        // profit in the Ok ink can still carry a cost warning.
        if (!f.note.isEmpty()) col->addWidget(inset(text(f.note, 13, 400, f.warn ? tok.warn : tok.muted, 3), QMargins(0, 0, 0, 4)));
    }
    auto* c = card(body, 22, QMargins(16, 10, 16, 10));
    c->setObjectName(QStringLiteral("kpiFigures"));
    return c;
}

QWidget* KpiDetail::historyCard() {
    const AppTokens& tok = tk();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Separators go before each entry but the first, so three entries get two lines. The entries
    // keep the order of the state's list.
    bool first = true;
    for (const JsonView& e : state_->history()) {
        if (!first) {
            // The separator starts 14 pixels in and runs to the right edge of the card. That works
            // because the card has no padding and the rows bring their own margins.
            auto* d = new PaintedBox([](QPainter& p, const QRectF& r) { p.fillRect(r.adjusted(14, 0, 0, 0), tk().line); });
            d->setFixedHeight(1);
            col->addWidget(d);
        }
        first = false;
        auto* r = new QWidget;
        r->setMinimumHeight(48);
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(theme::space::lg, theme::space::sm, theme::space::lg, theme::space::sm);
        h->setSpacing(theme::space::md);
        h->addWidget(text(kpi_screen::monthShown(e.s("month")), 15, 600, tok.text), 1);
        bool off = false;
        const QString v = kpi_screen::historyText(e, &off);
        auto* value = text(v, 13, 600, off ? tok.bad : tok.muted);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(value, 1);
        col->addWidget(r);
    }
    auto* c = card(body, 20, QMargins(0, 0, 0, 0));
    c->setObjectName(QStringLiteral("kpiHistory"));
    return c;
}
