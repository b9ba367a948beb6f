#pragma once
// The desk layout's top bar (title, subtitle and the row of controls) and its
// controls: the branch pill, the search box, the shift chip, the bell square,
// the theme pill and the user's avatar; with the branch bar under the headers,
// the phone kassa header's seller avatar and the phone home header's round bell.
// All are stateless: the main window builds them anew from its state.

#include "core/json_view.h"
#include "core/models/shifts.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class DsElidedText;

class DeskTopBarRow;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
namespace decor {
class OneShot;
}

namespace desk_top_bar {
// What the controls call outside the bar: whether the shop may switch to another
// branch, the branch switch and the section search (the menu's own by default;
// tests put their own; without them no switch is offered and the search does
// nothing off the desk).
struct Hooks {
    std::function<bool(const std::optional<JsonView>& shop)> canSwitch;
    std::function<void(QWidget* context)> showBranchSwitch;
    std::function<void(QWidget* context)> showSectionSearch;
};
Hooks& hooks();
bool canSwitch(const std::optional<JsonView>& shop);

// The shift chip's time: "opened_at" in the computer's local time as HH:mm; empty when it does not parse.
QString shiftTime(const QString& openedAt);
QString shiftText(const QString& time);
// The signed-in user's name, trimmed: the employee's in an employee session, else
// the shop's; none without a shop.
std::optional<QString> userName();
// The branch pill's label: the root name (and the shop's name when it differs) in
// a branch with a root name, else the shop's name.
struct BranchLabel {
    QString main;
    std::optional<QString> second;
};
BranchLabel branchLabel(const JsonView& shop);

// The main window's state the controls are built from.
struct TopBarState {
    std::optional<JsonView> shop;
    QString hint;
    std::optional<Shift> shift;
    bool bell = false;
    int unread = 0;
};
// The controls in their order; a control whose condition fails is absent.
QList<QWidget*> actions(const TopBarState& s, QWidget* parent);
} // namespace desk_top_bar

class DeskTopBar : public QWidget {
    Q_OBJECT
public:
    explicit DeskTopBar(QWidget* parent = nullptr);
    // keepsFirst: the subtitle's first part (" · " apart) stays whole as the title does.
    void set(const QString& title, const std::optional<QString>& subtitle, const QList<QWidget*>& actions,
             bool keepsFirst = false);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DeskTopBarRow* row_;
};

class BranchPill : public DsTappable {
    Q_OBJECT
public:
    explicit BranchPill(const JsonView& shop, QWidget* parent = nullptr);
    desk_top_bar::BranchLabel text() const { return label_; }
    bool swapShown() const { return swap_; }
    // The label as drawn at the current width, both names together.
    QString shownText() const;
    // The width at which the root name (or the only name) shows whole.
    int rootWidth() const;
    QSize sizeHint() const override;

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    struct Shown {
        QRectF main, second;
        QString mainText, secondText;
    };
    Shown shown() const;
    static QFont mainFont();
    static QFont secondFont();
    desk_top_bar::BranchLabel label_;
    bool swap_;
    int want_ = 0;
};

class SearchBox : public DsTappable {
    Q_OBJECT
public:
    explicit SearchBox(const QString& hint, QWidget* parent = nullptr);
    QString hint() const { return hint_; }
    // The body's width from which the hint shows beside the magnifier: room for a
    // short word, as a hint cut to a letter or two says nothing.
    static constexpr int kHintFrom = 38 + 48 + 10;
    QSize sizeHint() const override { return {maximumWidth(), height()}; }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QString hint_;
};

class ShiftChip : public DsTappable {
    Q_OBJECT
public:
    explicit ShiftChip(const QString& time, QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* label_ = nullptr;
};

class TopSquare : public DsTappable {
    Q_OBJECT
public:
    TopSquare(const QString& icon, const QString& tip, int count, DsTap tap, QWidget* parent = nullptr);
    int count() const { return count_; }
    // The pill's text; empty when no pill shows.
    QString countText() const;
    QWidget* pill() const { return pill_; }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int count_;
    QWidget* pill_ = nullptr;
};

class ThemePill : public DsTappable {
    Q_OBJECT
public:
    explicit ThemePill(QWidget* parent = nullptr);
    bool darkFilled() const { return dark_; }
    // The fill's position: 0 on the sun, 1 on the moon.
    double fill() const { return fill_; }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    bool dark_;
    double fill_;
    double from_ = 0;
    decor::OneShot* run_ = nullptr;
};

class TopAvatar : public DsTappable {
    Q_OBJECT
public:
    explicit TopAvatar(QWidget* parent = nullptr);
    QString initials() const { return initials_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString initials_;
};

class SellerAvatar : public DsTappable {
    Q_OBJECT
public:
    explicit SellerAvatar(QWidget* parent = nullptr);
    QString letter() const { return letter_; }
    static const KfSpec& pulseSpec();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString letter_;
    QWidget* dot_ = nullptr;
};

class NkBellButton : public QWidget {
    Q_OBJECT
public:
    NkBellButton(int count, const QString& tip, DsTap tap, QWidget* parent = nullptr);
    DsTappable* button() const { return button_; }
    DsCount* bubble() const { return bubble_; }
    static const KfSpec& swingSpec();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    DsTappable* button_ = nullptr;
    DsCount* bubble_ = nullptr;
    QWidget* pressable_ = nullptr;
};

class BranchBar : public DsTappable {
    Q_OBJECT
public:
    explicit BranchBar(QWidget* parent = nullptr);
    // Reads the session's shop again.
    void rebuild();
    QString text() const;
    bool swapShown() const { return swap_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QHBoxLayout* row_;
    DsElidedText* label_ = nullptr;
    bool swap_ = false;
};
