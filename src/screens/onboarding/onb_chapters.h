#pragma once
// The guided tour as data: chapters of steps, each step an element of a live
// screen (found by its tour target id) with its card's texts, what to open
// first, what to type into it and what to close after. The table itself is
// built afresh by every call of onb_chapters::tourAllChapters; this file holds
// the records, the context their functions read and the selection rules.

#include "shell/nav.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// What the table's predicates, texts and actions read.
struct TourCtx {
    bool desk = false;
    std::optional<bool> aiOn;         // none while the assistant's state is unknown
    std::optional<int64_t> aiLimit;   // none while unknown
    bool learnAvailable = true;
    // The width the window gives a tab and its pages; none while unknown, when
    // every step counts as laid out.
    std::optional<int> bodyWidth;
};

// The preferred side of the step card on desk.
enum class TourSide { Top, Bottom, Left, Right };
// The illustration drawn in a step card, in this order.
enum class TourMock { Cart, Payment, DebtSale, Finish, Customer, Ai };

// Where a tour entry lives; two routes are one place when their keys match.
struct TourRoute {
    std::optional<AppTab> tab;
    std::optional<SubScreen> sub;
    std::optional<QString> view;     // a kassa view ("sale", "intake", ...)
    std::optional<QString> profile;  // a settings page key; "main" is the hub itself
    bool addDebt = false;

    // The five parts joined by "|", an absent part as "null".
    QString key() const;
    // Closes the open pages, then opens the route through the shell's openers
    // (the pages they present are not waited for).
    void go() const;
};

// A text computed from the context, given as a fixed key, a function without
// arguments or a function of the context: always kept as the last kind.
struct TourText {
    std::function<QString(const TourCtx&)> fn;

    TourText() = default;
    TourText(const char* key) : TourText(QString::fromUtf8(key)) {}
    TourText(QString key) : fn([k = std::move(key)](const TourCtx&) { return k; }) {}
    template <class F>
        requires std::invocable<F, const TourCtx&> && (!std::convertible_to<F, QString>)
    TourText(F f) : fn(std::move(f)) {}
    template <class F>
        requires std::invocable<F> && (!std::invocable<F, const TourCtx&>) && (!std::convertible_to<F, QString>)
    TourText(F f) : fn([f = std::move(f)](const TourCtx&) { return QString(f()); }) {}

    QString operator()(const TourCtx& ctx) const { return fn ? fn(ctx) : QString(); }
};

// A key given as it stands or as a function read afresh on every access.
struct TourKey {
    std::function<QString()> fn;

    TourKey() = default;
    TourKey(const char* key) : TourKey(QString::fromUtf8(key)) {}
    TourKey(QString key) : fn([k = std::move(key)] { return k; }) {}
    template <class F>
        requires std::invocable<F> && (!std::convertible_to<F, QString>)
    TourKey(F f) : fn([f = std::move(f)] { return QString(f()); }) {}

    QString operator()() const { return fn ? fn() : QString(); }
};

using TourPred = std::function<bool(const TourCtx&)>;
using TourAction = std::function<void(const TourCtx&)>;

// One text typed into an element while its step shows (an empty text types nothing).
struct TourDemo {
    QString target;
    TourText text;
};

struct TourStep {
    QString id;
    QStringList targets;                 // the first one shown is spotlighted
    std::optional<TourRoute> route;      // when it differs from the chapter's
    QString title;                       // translation key
    TourText body;                       // a key, or the menu-handle token
    std::optional<TourMock> mock;
    std::function<TourSide(const TourCtx&)> side;  // empty: the overlay chooses
    TourPred visible;                    // empty: always
    TourAction onEnter;
    QList<TourDemo> demos;
    TourAction onExit;
    std::optional<int> waitMs;           // none: the runner's default; 0: no wait

    // The predicate for the context; one that throws counts as false.
    bool visibleFor(const TourCtx& ctx) const;
};

struct TourChapter {
    QString id;
    QString glyph;
    TourKey titleKey;
    TourKey introKey;
    TourPred available;
    std::function<TourRoute(const TourCtx&)> route;
    QList<TourStep> steps;
    TourAction onEnd;

    // Read afresh on each access, so a title can follow the permissions.
    QString title() const { return titleKey(); }
    QString intro() const { return introKey(); }
    // The steps visible for the context in table order; without a context a
    // fresh one for the desk flag (AI unknown, learning available).
    QList<TourStep> visibleSteps(bool desk, const std::optional<TourCtx>& ctx = std::nullopt) const;
};

namespace onb_chapters {

// "home", "sale", ... "menu": the order of every chapter list and the scale of the progress.
const QStringList& canonicalIds();
// 1 + the chapter's place in the canonical order; 0 for an unknown id.
int canonicalPos(const QString& id);

// The ten chapters in canonical order.
QList<TourChapter> tourAllChapters();
// The chapters of a run: named by ids (a set), in canonical order, available
// for the context and with a visible step; a chapter whose tests fail is dropped.
QList<TourChapter> buildChapters(bool desk, const QStringList& ids);
// The text of a title or body key; "!menuHandle" is an inline sentence.
QString tourText(const QString& key);

// Pops the desk navigator, then the root navigator, to their first pages.
void tourClosePages();

// The table itself (tourAllChapters gives it unless a test set another).
QList<TourChapter> builtInChapters();
// Whether the window lays out some target of the step: each holder's own width
// rule, asked through the shell.
bool _laidOut(const TourCtx& ctx, const QStringList& targets);
// "AI not off": the assistant is on or its state is still unknown.
bool _aiOn(const TourCtx& ctx);
// The session's shop type; "oziq" when unset or unknown.
QString _shopType();

// Sample values typed into the intake form, by shop type (an empty quantity is not typed).
struct Sample {
    QString qty;
    QString cost;
    QString sell;
};
Sample _smp();
// "tdName_<type>", else the "oziq" one.
QString tourSampleName();
// "tdCat_<type>"; empty when the tables have none.
QString _sampleCat();
// Day, month and year without separators ("01012027"): the date fields add their own.
QString _digits(const QDate& date);
QDate _today();
QString _inDays();
QString _nextYearEnd();
// The new employee's PIN the staff chapter types (never saved).
inline constexpr const char* kDemoPin = "7391";

// Actions around the steps, each harmless when its screen is not shown.
void _clear(const QString& id);
void _openCustomerForm();
void _closeCustomerForm();
void _openStaffForm();
void _closeStaffForm();
void _openExpenseSheet();
void _closeExpenseSheet();
// Taps the mode only when it is not on, so repeating it never toggles back.
void _ensureDebtMode(const QString& mode);
void _openQuick();
void _closeQuick();

// The table tourAllChapters gives instead of its own (tests); an empty function restores it.
void setTable(std::function<QList<TourChapter>()> make);

} // namespace onb_chapters
