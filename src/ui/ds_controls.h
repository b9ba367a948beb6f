#pragma once
// The small building blocks of every screen: buttons, the round icon button
// with its count bubble, cards, chips, list rows, the page header and the
// segmented tabs. Each reads the tokens in force on every paint, so a change
// of the token set needs nothing but a repaint.

#include "ui/theme.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class DsIcon;
class Sheen;
namespace anim {
class Loop;
}

using DsTap = std::function<void()>;

// A surface that runs its tap action on a click inside it. Without a tap
// action it does nothing and shows no press.
class DsTappable : public QWidget {
    Q_OBJECT
public:
    explicit DsTappable(QWidget* parent = nullptr);
    void setOnTap(DsTap tap);
    bool hasTap() const { return bool(tap_); }
    // Taps are taken (and the press shows) only while this holds.
    virtual bool tapEnabled() const { return hasTap(); }
    // The scale the control shows while pressed (1 = no press feedback).
    qreal pressScale() const { return pressScale_; }
    bool pressFeedback() const { return pressScale_ < 1.0 && tapEnabled(); }
    bool isPressed() const { return pressed_; }
    // A tap as the pointer would give it (keyboard activation and tests).
    void tap();

signals:
    void tapped();

public:
    // The room kept around the body for its shadow, and the body inside it.
    QMargins shadowRoom() const { return room_; }
    QRectF bodyRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(room_)); }

protected:
    // The shadows that lie under the control now.
    virtual DsShadows shadows() const { return {}; }
    // Told after every state change that can alter the shadow (taps, loading, kind).
    virtual void stateChanged_() {}
    // After a state change that can alter the shadow: tells the control and repaints.
    void syncShadow();
    void setShadowRoom(const QMargins& m);
    // Paints shadows() around the body, inside the reserved room.
    void paintShadow(QPainter& p, qreal radius) const;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void setPressScale(qreal s) { pressScale_ = s; }
    // Applies the press scale about the centre.
    void applyPress(QPainter& p) const;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    DsTap tap_;
    qreal pressScale_ = 1.0;
    bool pressed_ = false;
    QMargins room_;
};

namespace ds {
// Whether a control inside root is held down: a view made anew under the
// finger loses its tap, so rebuilds wait for the release.
bool pressHeldIn(const QWidget* root);
}

enum class DsButtonKind { primary, secondary, outline, danger, ghost };

struct DsButtonColors {
    QColor fg, bg, border;  // border invalid = none
};
namespace ds {
// Lays the sheen of a primary surface over the body of `host` (made or removed
// as `on` says); returns what is there now.
::Sheen* syncSheen(QWidget* host, ::Sheen* sheen, bool on, const QRectF& body, qreal radius);
DsButtonColors buttonColors(const AppTokens& t, DsButtonKind kind);
}

class DsButton : public DsTappable {
    Q_OBJECT
public:
    explicit DsButton(const QString& label, DsTap tap = {}, DsButtonKind kind = DsButtonKind::primary,
                      QWidget* parent = nullptr);
    void setLabel(const QString& l);
    QString label() const { return label_; }
    void setIcon(const QString& name);
    QString icon() const { return icon_; }
    void setKind(DsButtonKind k);
    DsButtonKind kind() const { return kind_; }
    void setLoading(bool on);
    bool loading() const { return loading_; }
    void setExpand(bool on);
    void setButtonHeight(int h);
    int buttonHeight() const { return height_; }
    // Wraps the icon view (for instance to turn it); receives the icon and returns the view to show.
    void setIconWrapper(std::function<QWidget*(QWidget* icon)> wrap);

    bool tapEnabled() const override { return hasTap() && !loading_; }
    qreal radius() const { return height_ >= 56 ? 18 : 16; }
    qreal labelSize() const { return height_ >= 56 ? 17 : 15; }
    qreal contentOpacity() const { return tapEnabled() || loading_ ? 1.0 : 0.45; }
    bool hasShadow() const { return kind_ == DsButtonKind::primary && tapEnabled(); }
    bool hasSheen() const { return hasShadow(); }
    // The sheen over the body (null while the button has none).
    class Sheen* sheen() const { return sheen_; }
    // The label as drawn in the current width, its lines joined by a space. A
    // label too long for its size takes the next smaller step, then two lines
    // on a button of 44 px or more; only then is it cut with an ellipsis.
    QString shownLabel() const;
    QStringList shownLines(QFont* font = nullptr) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    DsShadows shadows() const override;
    void stateChanged_() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();
    void updateSheen();
    QFont labelFont() const;
    QString label_, icon_;
    DsButtonKind kind_;
    bool loading_ = false;
    int height_ = 56;
    DsIcon* iconView_ = nullptr;
    QWidget* iconShown_ = nullptr;
    std::function<QWidget*(QWidget*)> wrap_;
    class anim::Loop* spin_ = nullptr;
    double spinT_ = 0;
    class Sheen* sheen_ = nullptr;
};

// The count bubble: "99+" from 100 on.
class DsCount : public QWidget {
    Q_OBJECT
public:
    explicit DsCount(int count, const QString& tone = QStringLiteral("accent"), QWidget* parent = nullptr);
    void setCount(int c);
    int count() const { return count_; }
    QString text() const { return textFor(count_); }
    static QString textFor(int count);
    // (fill, text) of a tone; "warn" is the same in both token sets.
    static QPair<QColor, QColor> colors(const AppTokens& t, const QString& tone);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_;
    QString tone_;
};

class DsIconButton : public DsTappable {
    Q_OBJECT
public:
    explicit DsIconButton(const QString& icon, DsTap tap = {}, QWidget* parent = nullptr);
    void setIcon(const QString& name);
    QString icon() const { return icon_; }
    void setCount(int c);
    int count() const { return count_; }
    // Null when no bubble shows.
    DsCount* countBubble() const { return bubble_; }
    void setFilled(bool on);
    bool filled() const { return filled_; }
    void setTip(const QString& tip) { setToolTip(tip); }
    // The circle inside the control (the bubble stands outside it).
    QRectF circle() const;
    QSize sizeHint() const override;

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_;
    int count_ = 0;
    bool filled_ = false;
    DsCount* bubble_ = nullptr;
};

class DsCard : public DsTappable {
    Q_OBJECT
public:
    explicit DsCard(QWidget* child = nullptr, QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    void setPadding(const QMargins& m);
    void setPadding(int all) { setPadding(QMargins(all, all, all, all)); }
    void setMargin(const QMargins& m);
    void setRadius(qreal r);
    void setColor(const QColor& c);   // invalid = surface
    void setShadow(bool on);
    void setBorder(const QColor& c, qreal width = 1);
    QRectF cardRect() const;

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    void relayout();
    QVBoxLayout* lay_;
    QWidget* child_ = nullptr;
    QMargins padding_{16, 16, 16, 16}, margin_;
    qreal radius_ = 24;
    QColor color_, border_;
    qreal borderWidth_ = 0;
    bool shadow_ = false;
};

class DsChip : public DsTappable {
    Q_OBJECT
public:
    explicit DsChip(const QString& label, bool selected = false, DsTap tap = {}, QWidget* parent = nullptr);
    void setSelected(bool on);
    bool selected() const { return selected_; }
    void setIcon(const QString& name);
    void setCount(std::optional<int> c);
    void setChipHeight(int h);
    // Selected in inverted colours: the text colour as the fill, the surface colour as the label.
    void setInverted(bool on);
    // While selected, an outline breathing over 3.2 s inside the chip's own box.
    void setBreathing(bool on);
    bool breathing() const { return breath_ != nullptr; }
    QString label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_, icon_;
    bool selected_;
    bool inverted_ = false;
    std::optional<int> count_;
    int height_ = 40;
    anim::Loop* breath_ = nullptr;
    double breathK_ = 0;
};

// The on/off switch: a painted track and knob. A tap flips it and then tells the new value.
class DsSwitch : public DsTappable {
    Q_OBJECT
public:
    enum class Tone { accent, bad };  // the track's colour when on
    DsSwitch(bool on, std::function<void(bool)> onFlip, Tone tone = Tone::accent, QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override { return {48, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_;
    Tone tone_;
};

// Children in one horizontally scrolling row, 8 apart.
class DsChipRow : public QWidget {
    Q_OBJECT
public:
    explicit DsChipRow(const QList<QWidget*>& children = {}, QWidget* parent = nullptr);
    void addChild(QWidget* w);
    QScrollArea* scroller() const { return scroll_; }
    // The width that shows every child whole, the gaps between them included.
    int naturalWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QScrollArea* scroll_;
    QHBoxLayout* row_;
};

namespace ds {
// The tile tone of a list row: token tones, then the named palette, else accent.
ToneColors listRowTone(const AppTokens& t, const QString& tone, bool danger);
}

class DsListRow : public DsTappable {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString subtitle;
        QString glyph;      // a glyph name
        QString icon;       // an icon name (wins over the glyph)
        QString tone = QStringLiteral("accent");
        QWidget* leading = nullptr;  // an app icon view, shown as it is
        QString trailingText;
        QWidget* trailing = nullptr;
        DsTap onTap;
        std::optional<bool> chevron;
        bool danger = false;
        bool topDivider = false;
    };
    explicit DsListRow(Params p, QWidget* parent = nullptr);
    bool chevronShown() const;
    bool hasLeading() const;
    ToneColors tileTone() const;
    QColor tileIconColor() const;
    QColor titleColor() const;
    qreal dividerIndent() const { return hasLeading() ? 62 : 14; }
    const Params& params() const { return p_; }
    QWidget* tileIcon() const { return tileIcon_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void restyle();
    Params p_;
    QWidget* tile_ = nullptr;
    QWidget* tileIcon_ = nullptr;  // DsIcon for an icon name, Glyph for a glyph name
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* trailingText_ = nullptr;
    DsIcon* chevronIcon_ = nullptr;
};

class DsHeader : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString subtitle;
        QList<QWidget*> actions;
        std::optional<bool> back;
        DsTap onBack;
        DsIconButton* leading = nullptr;
        QMargins padding;
    };
    explicit DsHeader(Params p, QWidget* parent = nullptr);
    // Whether the desk top bar already shows this page's title; the shell
    // installs it (default: never). The argument is the header's page.
    static void setDeskHides(std::function<bool(const QWidget* route)> hides);
    // The page (route) the header belongs to: its ancestor that is a page of a
    // stack or a route of a navigator.
    const QWidget* route() const;
    bool collapsed() const { return collapsed_; }
    DsIconButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    // Re-reads the desk chrome (on show and when the page changes).
    void rebuild();
    // A subtitle that follows the page's data (a quota, a count).
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return p_.subtitle; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool backShown() const;
    QPointer<QObject> watched_;  // the navigator whose changes it follows
    Params p_;
    bool collapsed_ = false;
    bool built_ = false;
    DsIconButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
};

class DsSegTabs : public QWidget {
    Q_OBJECT
public:
    using Items = QList<QPair<QString, QString>>;  // value, label
    DsSegTabs(const QString& value, Items items, std::function<void(const QString&)> onChange,
              std::optional<QString> highlight = std::nullopt, QWidget* parent = nullptr);
    void setValue(const QString& v);
    QString value() const { return value_; }
    // The breathing glow shows on the selected tab while it is the highlight.
    bool glowOn(const QString& value) const { return highlight_ && value == value_ && value_ == *highlight_; }
    // The tab rectangles (tests, painting).
    QList<QRectF> tabRects() const;
    // The lines tab i draws its label in and their font: one line at 15 px, a
    // smaller step when that is too wide, then two lines; cut only beyond that.
    QStringList labelLines(int i, QFont* font = nullptr) const;
    QSize sizeHint() const override;
    // Room around the track for the selected tab's glow.
    static int glowRoom();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString value_;
    Items items_;
    std::function<void(const QString&)> onChange_;
    std::optional<QString> highlight_;
    anim::Loop* breath_ = nullptr;
    double breathT_ = 0;
};
