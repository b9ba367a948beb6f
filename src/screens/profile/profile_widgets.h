#pragma once
// The settings pages' shared parts: the one writer of the shop's own
// settings (PATCH /me), the small readers of those settings, the device
// preferences of the scan feedback, and the views every settings page is
// built of (page body, card of rows, row, switch row, hint, error line, and
// the two entries of the hub's own lists).

#include "core/json.h"
#include "core/json_view.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/theme.h"

#include <qcoro/qcorotask.h>

#include <QLabel>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class DsSwitch;
class PullToRefresh;

namespace profile_widgets {

// Sends the changed keys with PATCH /me and makes the session's shop carry
// them at once; a full GET /me follows without being awaited. A failure
// throws the request's error and changes nothing here.
QCoro::Task<void> patchShop(Json changes);
// The session's shop, then the sent keys, then the reply, key by key, applied
// as the session's shop (a reply that is no object adds nothing).
void applySavedShop(const Json& reply, const Json& sent);

// "report_hour" as an integer, 22 when absent or not a number.
int reportHour(const std::optional<JsonView>& shop);
// The daily report is on unless "report_enabled" reads as the integer 0.
bool reportOn(const std::optional<JsonView>& shop);
// Staff sign-in notices are on unless "staff_notify" reads as the integer 0.
bool staffNotifyOn(const std::optional<JsonView>& shop);
// The name a language code is shown by; an unknown code as it is.
QString langName(const QString& code);

// The scan feedback's preferences ("on" / "off"); write errors are ignored.
void setScanSound(bool on);
void setScanVibe(bool on);

// An employee is signed in: the session says so, the permission list is
// present, or the token is an employee's ("e." ...).
bool profileEmployeeSession();
// No permission list and no employee session: the shop's owner.
bool ownerSession();

} // namespace profile_widgets

// What a settings view built again keeps of the one it replaces: the
// positions of its named scroll areas, and the focus when it was inside (the
// widget found by the same names, else the new view), so that a change low on
// a long page neither brings the page back to its top nor hands the keys to
// the back button, and typing goes on in the field it started in.
class ViewCarry {
public:
    ViewCarry(QWidget* old, QStringList scrollers);
    // Once the new view is in its place and shown.
    void apply(QWidget* next) const;

private:
    QList<std::pair<QString, int>> scroll_;
    QStringList focusPath_;  // names from the old view down to the focused widget
    QPointer<QWidget> focused_;  // kept when the new view takes the same widget over
    bool hadFocus_ = false;
    int cursor_ = -1;
};

// One line of plain text cut with an ellipsis to its width (the full text as its tooltip).
class ProfileLine : public QLabel {
    Q_OBJECT
public:
    ProfileLine(const QString& text, const DsTextStyle& style, QWidget* parent = nullptr);
    QString fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refit();
    QString full_;
};

// A settings page body: one centred column at most 860 wide. With a refresh
// it can always be pulled (even when short) and F5 runs it too.
class ProfileList : public QScrollArea {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;
    static constexpr int kMaxWidth = 860;
    // The refresh spinner's arc.
    static constexpr double kPullStroke = 2.5;
    explicit ProfileList(QList<QWidget*> children, Refresh onRefresh = {}, int bottom = 32, QWidget* parent = nullptr);
    QWidget* column() const { return column_; }
    PullToRefresh* puller() const { return pull_; }
    bool refreshable() const { return bool(onRefresh_); }
    // What a pull and F5 do.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* column_;
    Refresh onRefresh_;
    PullToRefresh* pull_ = nullptr;
};

// A card of rows with a hairline between neighbours.
class ProfileGroup : public DsCard {
    Q_OBJECT
public:
    explicit ProfileGroup(QList<QWidget*> children, QMargins margin = {}, QWidget* parent = nullptr);
    int dividers() const { return dividers_; }

private:
    int dividers_ = 0;
};

// The rounded square behind a row's glyph.
class ProfileIconTile : public QWidget {
    Q_OBJECT
public:
    ProfileIconTile(const QString& glyph, int size, bool danger = false, QWidget* parent = nullptr);
    qreal radius() const { return size_ >= 36 ? 12 : 10; }
    bool danger() const { return danger_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_;
    int size_;
    bool danger_;
};

class ProfileRow : public DsTappable {
    Q_OBJECT
public:
    struct Params {
        QString icon;
        QString title;
        QString value;
        bool danger = false;
        DsTap onTap;
        int iconSize = 32;
    };
    explicit ProfileRow(Params p, QWidget* parent = nullptr);
    bool chevronShown() const { return chevron_ != nullptr; }
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }
    const Params& params() const { return p_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Params p_;
    QLabel* title_ = nullptr;
    QLabel* value_ = nullptr;
    QWidget* chevron_ = nullptr;
};

// A row with a switch. It never changes its value itself: the caller builds it
// again with the new one. While busy neither the row nor the switch reacts.
class ProfileSwitch : public DsTappable {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString hint;
        bool value = false;
        std::function<void(bool)> onChanged;
        bool busy = false;
        bool compact = false;
        std::optional<GlowSpec> glow;
    };
    explicit ProfileSwitch(Params p, QWidget* parent = nullptr);
    DsSwitch* toggle() const { return switch_; }
    // The glow around the switch (a ping by default); it plays only while on.
    GlowPulse* glow() const { return glow_; }
    bool busy() const { return p_.busy; }
    bool value() const { return p_.value; }
    void _flip();
    void _set(bool v);

private:
    Params p_;
    DsSwitch* switch_ = nullptr;
    GlowPulse* glow_ = nullptr;
};

class ProfileHint : public QWidget {
    Q_OBJECT
public:
    explicit ProfileHint(const QString& text, bool center = false, QMargins insets = {}, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

class ProfileError : public QWidget {
    Q_OBJECT
public:
    explicit ProfileError(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

// A section tile of the narrow hub; its glyph bobs, neighbours out of step.
class SectionTile : public DsCard {
    Q_OBJECT
public:
    SectionTile(const QString& glyph, const QString& title, DsTap onTap, int index, QWidget* parent = nullptr);
    static std::chrono::milliseconds _bobDelay(int index);
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_;
};

// An entry of the wide hub's side list.
class AsideItem : public DsTappable {
    Q_OBJECT
public:
    AsideItem(const QString& glyph, const QString& title, const QString& sub, bool selected, DsTap onTap,
              QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subLabel() const { return sub_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool selected_;
    QLabel* title_;
    QLabel* sub_ = nullptr;
};
