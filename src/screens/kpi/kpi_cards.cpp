/*
 * Turns one KPI row into the views of the KPI screen: a narrow card, a wide card, a ring head, and
 * a card of two plain figures. The functions in kpi_screen first decide texts, inks and tones from
 * the row; the widget constructors then lay those out once and keep the chosen strings for their
 * accessors. Whether the row has a target plan decides most branches, choosing between a progress
 * track or percent and a plain bar, dash or "no plan" text. After construction the ring still
 * changes, driven by a loop that feeds RingPaint a new progress.
 */
#include "screens/kpi/kpi_cards.h"

#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/goal.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;
using kpi_screen::Ink;
using kpi_screen::Row;

namespace {

// Keys are plain ASCII, so Latin-1 is enough here; tx below needs UTF-8 because its literals hold
// Cyrillic.
QString t(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

DsElidedText* label(const QString& text, qreal size, int weight, const QColor& color, QWidget* parent = nullptr) {
    return new DsElidedText(text, DsType::text(size, {.color = color, .weight = weight}), parent);
}

// The parent may be left out when the figure is to be wrapped in a Kf. DuoPair and KpiCard do
// this, and set the parent themselves when no animation is wanted.
TextRuns* figure(const QString& text, qreal size, int weight, const QColor& color, QWidget* parent = nullptr) {
    auto* v = new TextRuns({TextRun{text, DsType::font(size, weight, true), color}}, parent);
    return v;
}

// A letter (or two) on a tinted circle or rounded tile.
class Avatar : public QWidget {
public:
    // The radius decides the shape: KpiCard passes size 30 with radius 15, a full circle, while
    // PcKpiCard passes 36 with 11, a rounded tile.
    Avatar(QString text, int size, qreal radius, QColor bg, QColor fg, qreal fontSize, int weight, QWidget* parent = nullptr)
        : QWidget(parent), text_(std::move(text)), radius_(radius), bg_(bg), fg_(fg), font_(DsType::font(fontSize, weight)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // No pen while the shape is filled, or it would get an outline; the pen is set again below
        // because drawText draws with it.
        p.setPen(Qt::NoPen);
        p.setBrush(bg_);
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
        p.setPen(fg_);
        p.setFont(font_);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    qreal radius_;
    QColor bg_, fg_;
    QFont font_;
};

// The plain 6 px bar of a card without a target.
class PlainBar : public QWidget {
public:
    PlainBar(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        // A radius of 3 is half of the 6 px height, so both ends are fully round.
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    QColor color_;
};

// height is the room taken, not the thickness: with 20 the two stretches share 19 px around a 1 px
// line.
QWidget* hLine(const QColor& c, int height, QWidget* parent = nullptr) {
    auto* box = new QWidget(parent);
    box->setFixedHeight(height);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addStretch();
    auto* line = new QWidget(box);
    line->setFixedHeight(1);
    // A plain child widget does not paint its palette background unless this is set, and the line
    // would stay invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, c);
    line->setPalette(pal);
    lay->addWidget(line);
    lay->addStretch();
    return box;
}

// A word's first character is its first grapheme: an emoji or a letter with its marks is never cut in two.
QString firstGrapheme(const QString& word) {
    // The finder starts at position 0, so the next boundary is the end of the first grapheme,
    // which may span several QChars.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = f.toNextBoundary();
    // For an empty word there is no further boundary and end is not positive; left(1) of an empty
    // string is still empty, so the callers can test for that.
    return word.left(end > 0 ? end : 1);
}

// onTap is tested before it is moved from. An empty one is not set on the card at all.
void styleCard(DsCard* card, bool highlighted, DsTap onTap) {
    card->setRadius(20);
    card->setShadow(true);
    if (highlighted) card->setBorder(tk().accent, 2);
    if (onTap) card->setOnTap(std::move(onTap));
}

} // namespace

namespace kpi_screen {

// Muted leaves the switch and shares the final return. With no default label, a compiler can warn
// when a new Ink is left out.
QColor inkColor(Ink ink, const AppTokens& t) {
    switch (ink) {
    case Ink::Text: return t.text;
    case Ink::Bad: return t.bad;
    case Ink::Ok: return t.ok;
    case Ink::Muted: break;
    }
    return t.muted;
}

// The order of the appends is the order on the card. The checks chip is added without a condition,
// so the list is never empty.
QList<Chip> cardChips(const Row& row) {
    QList<Chip> out;
    const auto target = targetPlan(row);
    const auto plan = row.plan();
    // A row may carry a plan and still have no target, which is the percent-only case. A row that
    // is neither an employee nor has a target gets no plan chip.
    if (!target && row.isEmployee()) {
        if (_percentOnly(plan))
            out << Chip{t("kpiPercentOnly", {{QStringLiteral("p"), _pctStr(plan->bonusPercent())}}), Ink::Text, true};
        else
            out << Chip{t("kpiNoPlan")};
    }
    // A target without a known percent reads as 0 %, not as a missing plan.
    if (target)
        out << Chip{_pctStr(row.planPct().value_or(0)) + QStringLiteral("% · ") + t("kpiPlan") + QLatin1Char(' ') +
                        i18n::fmtShort(target->planAmount()),
                    Ink::Text, true};
    // The same count is shown and passed to tn, which picks the form of the noun for it.
    out << Chip{QString::number(row.checks()) + QLatin1Char(' ') + i18n::tn(QStringLiteral("staffChecks"), row.checks())};
    // The value is positive and the minus sign is part of the text, as it is for the shortage
    // below.
    if (row.returned() > 0) out << Chip{t("returned") + QStringLiteral(" −") + i18n::fmtShort(row.returned()), Ink::Bad};
    if (row.carried() > 0)
        out << Chip{t("kpiCarriedShortfall", {{QStringLiteral("sum"), i18n::fmtShort(double(row.carried()))}}), Ink::Bad};
    // This chip alone sets pops, which KpiCard turns into an animation. A bonus that exists but
    // totals 0 gives no chip.
    if (const auto b = row.bonus(); b && b->total() > 0)
        out << Chip{t("kpiBonus") + QLatin1Char(' ') + i18n::fmtShort(b->total()), Ink::Ok, true, true};
    if (row.shortage() > 0) out << Chip{t("kpiShortage") + QStringLiteral(" −") + i18n::fmtShort(row.shortage()), Ink::Bad};
    return out;
}

// The order of the cases matters: an owner gets the no-plan badge before any target is looked at,
// and a reached plan wins over the pace. Pace counts only for the current period.
PcStatus pcStatus(const Row& row, bool isCurrent) {
    PcStatus s;
    if (row.isOwner()) {
        s = {tx("Rejasiz", "Без плана"), QStringLiteral("accent")};
    } else if (!targetPlan(row)) {
        s = {QString(), QStringLiteral("accent")};
    } else if (planReached(row)) {
        s = {t("kpiPlanReached"), QStringLiteral("ok")};
    } else if (isCurrent && row.pacePct()) {
        // Exactly 100 counts as ahead, 99 as behind.
        s = *row.pacePct() >= 100 ? PcStatus{t("kpiPaceAhead"), QStringLiteral("ok")}
                                  : PcStatus{t("kpiPaceBehind"), QStringLiteral("bad")};
    } else {
        // A target not reached, with no pace to judge or in a period that is not the current one:
        // no badge text, so PcKpiCard draws no badge.
        s = {QString(), QStringLiteral("ok")};
    }
    // Has to come after the cases, since it reads the tone they chose and they leave avatarTone
    // empty. A bad tone becomes the milder warn on the avatar; an owner keeps accent.
    s.avatarTone = row.isOwner() ? QStringLiteral("accent") : s.tone == QLatin1String("bad") ? QStringLiteral("warn")
                                                                                             : QStringLiteral("accent");
    return s;
}

// Splits on runs of white space, so extra blanks make no empty words: "  main  till desk" gives
// "MT". A single word gives one letter.
QString _initials(const QString& name) {
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < words.size() && i < 2; ++i) out += firstGrapheme(words[i]).toUpper();
    return out.isEmpty() ? QStringLiteral("?") : out;
}

// Follows the same choice as the first chip of the narrow card, but writes the amount in full
// through i18n::group where the chip uses fmtShort.
QString pcPlanText(const Row& row) {
    if (const auto target = targetPlan(row)) return t("kpiPlan") + QLatin1Char(' ') + i18n::group(target->planAmount());
    const auto plan = row.plan();
    if (row.isEmployee() && _percentOnly(plan))
        return t("kpiPercentOnly", {{QStringLiteral("p"), _pctStr(plan->bonusPercent())}});
    return t("kpiNoPlan");
}

// The dash means that there is no target; 0 % is kept for a target whose percent is zero or not
// known.
QString pcPercentText(const Row& row) {
    if (!targetPlan(row)) return QStringLiteral("—");
    return _pctStr(row.planPct().value_or(0)) + QLatin1Char('%');
}

// The owner is answered first, so a bonus on such a row would not be shown. A total of 0 gives the
// same dash as no bonus.
QString pcBonusText(const Row& row) {
    if (row.isOwner()) return tx("hisoblanmaydi", "не считается");
    if (const auto b = row.bonus(); b && b->total() > 0) return QStringLiteral("+") + i18n::group(b->total());
    return QStringLiteral("—");
}

// Judges by the finished text, so the colour follows what is shown. The dash here must stay the
// same character as in pcBonusText; the owner's wording is not a dash and gets Ok.
Ink pcBonusInk(const Row& row) { return pcBonusText(row) == QStringLiteral("—") ? Ink::Muted : Ink::Ok; }

QWidget* _badges(const Row& row, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("kpiBadges"));
    auto* flow = new FlowLayout(box, 4, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    if (row.isGone()) flow->addWidget(new DsBadge(t("kpiDeleted"), QStringLiteral("muted"), std::nullopt, 22, box));
    if (row.isBlocked()) flow->addWidget(new DsBadge(t("employeeBlocked"), QStringLiteral("bad"), std::nullopt, 22, box));
    // The box is returned even when empty, but hidden. KpiCard reads that flag to keep it out of
    // the flow, where it would otherwise take a gap.
    if (flow->count() == 0) box->hide();
    return box;
}

QWidget* _hint(const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(theme::space::xxs, theme::space::md, theme::space::xxs, 0);
    auto* l = new DsElidedText(text, DsType::text(13, {.color = tk().muted, .height = 1.4}), box);
    // A long note wraps to six lines at most before it is cut.
    l->setMaxLines(6);
    lay->addWidget(l);
    return box;
}

} // namespace kpi_screen

// ---- the two-figure card ----------------------------------------------------

DuoPair::DuoPair(Figure first, Figure second, bool animateSecond, QWidget* parent) : DsCard(nullptr, parent) {
    const AppTokens& tok = tk();
    setRadius(20);
    setPadding(0);
    setShadow(true);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Builds one half of the card and hands its figure back through value, which points at first_
    // or second_. Both halves get stretch 1 and so share the width equally.
    auto column = [&](const Figure& f, TextRuns** value, bool hop) {
        auto* col = new QWidget(body);
        auto* lay = new QVBoxLayout(col);
        lay->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
        lay->setSpacing(theme::space::hair);
        // "Чистая выручка всего" in half a phone: a smaller step, then a second line, before an ellipsis.
        DsElidedText* name = label(f.label, 14, 500, tok.muted, col);
        name->setSmallestSize(12);
        name->setMaxLines(2);
        lay->addWidget(name);
        *value = figure(f.value, 22, 800, f.color.value_or(tok.text));
        (*value)->setScaleToFit(true);
        // When hopping, the figure goes into the Kf and the Kf goes into the layout; otherwise the
        // figure is parented to the column directly and blip_ stays null.
        if (hop) {
            blip_ = new Kf(motions::axBlip(), *value, {}, col);
            lay->addWidget(blip_);
        } else {
            (*value)->setParent(col);
            lay->addWidget(*value);
        }
        row->addWidget(col, 1);
    };
    // Each call appends to the row, so first, divider, second is also the order from left to
    // right.
    column(first, &first_, false);
    auto* divider = new QWidget(body);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, tok.line);
    divider->setPalette(pal);
    row->addWidget(divider);
    column(second, &second_, animateSecond);
    setChild(body);
}

// ---- the narrow card --------------------------------------------------------

KpiCard::KpiCard(Row row, bool isCurrent, bool highlighted, DsTap onTap, int position, QWidget* parent)
    : DsCard(nullptr, parent), row_(std::move(row)), animated_(position >= 0 && position < 8), highlighted_(highlighted) {
    // The argument row has been moved into row_, so the body must read row_. Animation depends on
    // the position in the list: 0 to 7 move, while 8 and later do not, nor does a negative
    // position.
    setObjectName(QStringLiteral("kpiCard"));
    const AppTokens& tok = tk();
    styleCard(this, highlighted, std::move(onTap));
    setPadding(14);
    setMargin(QMargins(0, 0, 0, 8));

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    const QString name = row_.displayName();
    // One grapheme of the whole name, unlike the two initials of the wide card; an empty name
    // shows "?".
    avatar_ = name.isEmpty() ? QStringLiteral("?") : firstGrapheme(name).toUpper();
    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    head->addWidget(new Avatar(avatar_, 30, 15, tok.accentSoft, tok.accentStrong, 14, 700, body), 0, Qt::AlignVCenter);
    auto* nameBox = new QWidget(body);
    auto* flow = new FlowLayout(nameBox, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* nameView = label(name, 15, 700, tok.text, nameBox);
    nameView->setObjectName(QStringLiteral("kpiCardName"));
    flow->addWidget(nameView);
    auto* badges = kpi_screen::_badges(row_, nameBox);
    if (!badges->isHidden()) flow->addWidget(badges);
    head->addWidget(nameBox, 1, Qt::AlignVCenter);
    const double net = row_.netRevenue();
    head->addWidget(figure(i18n::group(net), 16, 800, net < 0 ? tok.bad : tok.text, body), 0, Qt::AlignVCenter);
    col->addLayout(head);

    // Without a target no track is built and track_ stays null, so users of track() must allow for
    // that.
    if (const auto target = kpi_screen::targetPlan(row_)) {
        const bool reached = kpi_screen::planReached(row_);
        // Once the plan is reached the pace mark has nothing left to tell, so none is passed.
        const auto pace = reached ? std::nullopt : kpi_screen::_pacePos(row_, target, isCurrent);
        col->addSpacing(theme::space::sm);
        track_ = new PlanTrack(kpi_screen::trackPercent(row_), reached, pace, motions::axGrowX(), true, true, animated_, body);
        col->addWidget(track_);
    }

    col->addSpacing(theme::space::xs);
    // Kept in a field so that chips() returns the very list that the loop below draws.
    chips_ = kpi_screen::cardChips(row_);
    auto* chipBox = new QWidget(body);
    chipBox->setObjectName(QStringLiteral("kpiCardChips"));
    auto* chipFlow = new FlowLayout(chipBox, 10, 2);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    for (const auto& c : chips_) {
        auto* v = figure(c.text, 13, c.bold ? 600 : 400, kpi_screen::inkColor(c.ink, tok));
        // Both conditions are needed: a bonus chip on a card past the eighth is drawn still. At
        // most one chip pops, so pop_ is set once or stays null. The figure has no parent until
        // one of the two branches takes it.
        if (c.pops && animated_) {
            pop_ = new Kf(motions::axPop(), v, {.period = 6s}, chipBox);
            chipFlow->addWidget(pop_);
        } else {
            v->setParent(chipBox);
            chipFlow->addWidget(v);
        }
    }
    col->addWidget(chipBox);
    setChild(body);
}

// ---- the wide card ----------------------------------------------------------

PcKpiCard::PcKpiCard(Row row, bool isCurrent, bool highlighted, DsTap onTap, QWidget* parent)
    : DsCard(nullptr, parent), row_(std::move(row)), highlighted_(highlighted) {
    setObjectName(QStringLiteral("pcKpiCard"));
    const AppTokens& tok = tk();
    styleCard(this, highlighted, std::move(onTap));
    setPadding(QMargins(16, 14, 16, 14));
    // Worked out before the layout because the avatar needs its tone and the header its badge.
    status_ = kpi_screen::pcStatus(row_, isCurrent);
    const QString name = row_.displayName();
    initials_ = kpi_screen::_initials(name);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    // The avatar has its own tone, separate from the badge: a card whose pace is behind has a bad
    // badge and a warn avatar.
    const ToneColors av = tok.tone(status_.avatarTone);
    head->addWidget(new Avatar(initials_, 36, 11, av.soft, av.strong, 13, 800, body), 0, Qt::AlignVCenter);
    head->addSpacing(theme::space::md);
    auto* names = new QVBoxLayout;
    names->setSpacing(theme::space::hair);
    auto* nameView = label(name, 15, 700, tok.text, body);
    nameView->setObjectName(QStringLiteral("pcKpiCardName"));
    names->addWidget(nameView);
    // An owner row stands for sales made without an employee PIN, so it explains that in place of
    // the number of checks.
    const QString second = row_.isOwner() ? tx("Xodim PIN-kodisiz savdolar", "Продажи без PIN-кода")
                                          : QString::number(row_.checks()) + QLatin1Char(' ') + i18n::tn(QStringLiteral("staffChecks"), row_.checks());
    names->addWidget(label(second, 13, 400, tok.muted, body));
    head->addLayout(names, 1);
    // The gap is added inside the condition, so a card without a status keeps no empty space
    // there.
    if (!status_.badge.isEmpty()) {
        head->addSpacing(theme::space::xs);
        auto* badge = new DsBadge(status_.badge, status_.tone, std::nullopt, 24, body);
        badge->setObjectName(QStringLiteral("pcKpiStatus"));
        head->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // Tested here, not through the hidden flag as in KpiCard, so that the spacing is left out
    // together with the badges.
    if (row_.isGone() || row_.isBlocked()) {
        head->addSpacing(theme::space::xxs);
        head->addWidget(kpi_screen::_badges(row_, body), 0, Qt::AlignVCenter);
    }
    col->addLayout(head);

    col->addSpacing(theme::space::lg);
    auto* net = new QHBoxLayout;
    net->addWidget(label(t("kpiNet"), 13, 500, tok.muted, body), 1, Qt::AlignBottom);
    const double n = row_.netRevenue();
    auto* netValue = new TextRuns({TextRun{i18n::group(n), DsType::big(22).font, n < 0 ? tok.bad : tok.text}}, body);
    // A long sum shrinks to the width it gets.
    netValue->setScaleToFit(true);
    net->addWidget(netValue, 0, Qt::AlignBottom);
    col->addLayout(net);

    col->addSpacing(theme::space::md);
    const auto target = kpi_screen::targetPlan(row_);
    const bool reached = kpi_screen::planReached(row_);
    // Rows without a target get the plain bar, so the cards keep the same structure; it carries no
    // progress, and track_ stays null. The owner's bar is accented, others use the quiet surface
    // colour.
    if (target) {
        const auto pace = reached ? std::nullopt : kpi_screen::_pacePos(row_, target, isCurrent);
        track_ = new PlanTrack(kpi_screen::trackPercent(row_), reached, pace, GrowX::defaultSpec(), false, false, true, body);
        col->addWidget(track_);
    } else {
        col->addWidget(new PlainBar(row_.isOwner() ? tok.accent : tok.surface2, body));
    }

    col->addSpacing(theme::space::sm);
    // The texts are stored first and the labels are built from the fields, so the accessors report
    // what the card shows.
    planText_ = kpi_screen::pcPlanText(row_);
    percentText_ = kpi_screen::pcPercentText(row_);
    auto* plan = new QHBoxLayout;
    plan->addWidget(label(planText_, 13, 500, tok.muted, body), 1);
    // Three colours: muted for the dash of a row without a target, ok once the plan is reached,
    // normal text in between.
    plan->addWidget(figure(percentText_, 13, 700, !target ? tok.muted : reached ? tok.ok : tok.text, body));
    col->addLayout(plan);

    col->addWidget(hLine(tok.line, 20, body));
    bonusText_ = kpi_screen::pcBonusText(row_);
    auto* bonus = new QHBoxLayout;
    bonus->addWidget(label(t("kpiBonus"), 13, 500, tok.muted, body), 1);
    auto* bonusValue = figure(bonusText_, 14, 700, kpi_screen::inkColor(kpi_screen::pcBonusInk(row_), tok), body);
    bonusValue->setObjectName(QStringLiteral("pcKpiBonus"));
    bonus->addWidget(bonusValue);
    col->addLayout(bonus);
    setChild(body);
}

// ---- the ring ---------------------------------------------------------------

RingPaint::RingPaint(double progress, QColor track, QColor fill, QWidget* parent)
    : QWidget(parent), progress_(progress), track_(track), fill_(fill) {}

void RingPaint::setProgress(double p) {
    // The loop in PcRingHead calls this over and over; an unchanged value must cost no repaint and
    // must not raise the counter.
    if (p == progress_) return;
    progress_ = p;
    ++asked_;
    update();
}

void RingPaint::setColors(const QColor& track, const QColor& fill) {
    // One changed colour is enough to go on, and a change of both still asks for a single repaint.
    if (track == track_ && fill == fill_) return;
    track_ = track;
    fill_ = fill;
    ++asked_;
    update();
}

void RingPaint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // The square is centred and then inset by 5, half of kStroke, because the pen straddles the
    // path. In a 104 px ring the path is 94 px wide and the stroke ends at the edge. A change of
    // kStroke needs a matching inset.
    const QRectF box = QRectF((width() - side) / 2, (height() - side) / 2, side, side).adjusted(5, 5, -5, -5);
    QPen pen(track_, kStroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    // Finite is checked first because clamp lets NaN through. NaN or infinity gives 0, and 1.3
    // gives a full circle.
    const double k = std::isfinite(progress_) ? std::clamp(progress_, 0.0, 1.0) : 0.0;
    // Zero or less leaves the bare track. For k = 0.25 the sweep is 0.25 * 360 * 16 = 1440 units,
    // a quarter turn that ends at three o'clock.
    if (progress_ > 0 && k > 0) {
        pen.setColor(fill_);
        p.setPen(pen);
        // Qt counts angles counter-clockwise from three o'clock in sixteenths of a
        // degree: start at twelve (90°) and sweep negatively to run clockwise.
        p.drawArc(box, 90 * 16, -int(std::lround(k * 360 * 16)));
    }
}

// ---- the ring head ----------------------------------------------------------

PcRingHead::PcRingHead(Row row, bool isCurrent, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pcRingHead"));
    const AppTokens& tok = tk();
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(theme::space::xxl, theme::space::xxl, theme::space::xxl, 18);
    lay->setSpacing(0);

    const auto target = kpi_screen::targetPlan(row);
    // In percent, while RingPaint takes a fraction: 75 becomes 0.75.
    const double pct = kpi_screen::trackPercent(row);
    ring_ = new RingPaint(pct / 100.0, tok.surface2, tok.ok, this);
    ring_->setObjectName(QStringLiteral("kpiRing"));
    ring_->setFixedSize(104, 104);
    // The layout sits on the ring itself, so the percent and its caption are children of the ring
    // and appear inside the circle.
    auto* inRing = new QVBoxLayout(ring_);
    inRing->setContentsMargins(theme::space::base, 0, theme::space::base, 0);
    inRing->setSpacing(0);
    inRing->addStretch();
    // Rounds half up to a whole number: 79.5 shows as 80%. The ring keeps the unrounded value.
    // Without a target a dash is shown, so that it is not read as 0 %.
    percent_ = target ? QString::number(std::floor(pct + 0.5), 'f', 0) + QLatin1Char('%') : QStringLiteral("—");
    auto* pctView = new TextRuns({TextRun{percent_, DsType::big(24).font, tok.text}}, ring_);
    pctView->setAlignment(Qt::AlignCenter);
    pctView->setScaleToFit(true);
    inRing->addWidget(pctView);
    auto* sub = label(tx("Reja bajarilishi", "Выполнение"), 10, 400, tok.muted, ring_);
    sub->setAlignment(Qt::AlignCenter);
    sub->setMaxLines(2);  // the generated Cyrillic ("Режа бажарилиши") is wider than the ring

    inRing->addWidget(sub);
    inRing->addStretch();
    lay->addWidget(ring_, 0, Qt::AlignVCenter);
    // The draw value empties and refills the ring; a ring at 0 % has nothing to redraw.
    const double full = pct / 100.0;
    // full is captured by value and stays the target of each round: with full 0.75 and a draw
    // value of 0.5 the ring stands at 0.375. The handler uses ring_, so the ring has to exist
    // before the loop.
    loop_ = new anim::Loop(
        ring_, motions::pcRing().period, [this, full](double tt) { ring_->setProgress(full * motions::pcRing().at(tt).draw); },
        full > 0);

    lay->addSpacing(18);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    col->addStretch();
    col->addWidget(label(row.displayName(), 17, 700, tok.text, this));
    col->addSpacing(theme::space::xxs);
    if (!target) {
        plan_ = t("kpiNoPlan");
    } else {
        // What is left decides the wording: a positive rest is shown as a sum, zero or less means
        // that the plan is reached.
        const double left = kpi_screen::leftToPlan(row);
        plan_ = left > 0 ? tx("Rejagacha qoldi", "До плана") + QStringLiteral(": ") + i18n::group(left) : t("kpiPlanReached");
    }
    // Repeats the test on what is left, so the ok colour goes with the "reached" wording and both
    // other texts stay muted.
    auto* planView = label(plan_, 13, 500, target && !(kpi_screen::leftToPlan(row) > 0) ? tok.ok : tok.muted, this);
    planView->setObjectName(QStringLiteral("kpiRingPlan"));
    planView->setMaxLines(2);
    col->addWidget(planView);
    // A forecast is shown just for the current period and when it is positive; in other cases
    // forecast_ stays empty and no line or gap is added.
    if (const auto f = row.forecast(); isCurrent && f && *f > 0) {
        // Holds the line as one string for forecastLine(). The view below builds the same words
        // from two runs to make the sum bolder, so a change of wording belongs in both.
        forecast_ = tx("Oy oxiriga prognoz", "Прогноз на конец месяца") + QStringLiteral(": ") + i18n::group(*f);
        col->addSpacing(theme::space::xxs);
        auto* line = new TextRuns({TextRun{tx("Oy oxiriga prognoz", "Прогноз на конец месяца") + QStringLiteral(": "),
                                           DsType::font(13, 400), tok.muted},
                                   TextRun{i18n::group(*f), DsType::font(13, 700), tok.text}},
                                  this);
        // The Russian line is long for the 420 px pane: the whole line shrinks a little rather than losing the figure.
        line->setScaleToFit(true);
        col->addWidget(line);
    }
    col->addStretch();
    lay->addLayout(col, 1);
}
