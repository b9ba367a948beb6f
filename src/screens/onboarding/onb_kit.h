#pragma once
// The small parts every onboarding surface is made of: the large action
// button, a quiet text action, the round close, page dots, a segmented
// progress bar, a coloured label, a progress ring, the animated product mark
// and the product's name. They keep no state of their own and never talk to
// the service: a caller builds them again with new parameters (dots and
// segments may also be moved with setIndex, which animates the change).
// Colours come from the tokens in force and every loop from the animation
// kit, so themes, lite mode and the reduced-motion request need nothing here.

#include "ui/ds_controls.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ColorTween;
class GlowPulse;
class ZelmoraLogo;
struct KfSpec;
namespace anim {
class Loop;
}
namespace decor {
class OneShot;
}

namespace onb_kit {
// Announces w to assistive technology as a button with that name.
void markButton(QWidget* w, const QString& name);
// Whether w is announced as a button (tests).
bool isButton(const QWidget* w);
// Announces w as a live region: its name is read out whenever announce() changes it.
void markLive(QWidget* w);
void announce(QWidget* w, const QString& text);
// Keeps w and everything in it away from assistive technology (a decorative picture).
void markHidden(QWidget* w);
// The ring's draw track: the arc stands at the progress, wipes out and draws itself back (7 s).
const KfSpec& obRing();
} // namespace onb_kit

// The tappable body of an OnbButton.
class OnbButtonFace : public DsTappable {
    Q_OBJECT
public:
    struct Look {
        QString label;
        bool primary = true;
        QString icon;
        QString trailingIcon;
        int height = 52;
        int radius = 16;
        bool busy = false;
    };
    OnbButtonFace(Look look, DsTap onTap, QWidget* parent = nullptr);
    const Look& look() const { return look_; }
    bool tapEnabled() const override { return hasTap() && !look_.busy; }
    // The label as drawn at the current width (empty while busy).
    QString shownLabel() const;
    // Whether the spinner turns now (only while busy and motion is allowed).
    anim::Loop* spinner() const { return spin_; }
    QColor contentColor() const;
    QColor backgroundColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QFont labelFont() const;
    Look look_;
    anim::Loop* spin_ = nullptr;
    double spinT_ = 0;
};

class OnbButton : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString label;
        DsTap onTap;
        bool primary = true;
        QString icon;
        QString trailingIcon;
        int height = 52;
        int radius = 16;
        bool ping = false;
        bool busy = false;
    };
    explicit OnbButton(Params p, QWidget* parent = nullptr);
    const Params& params() const { return p_; }
    OnbButtonFace* face() const { return face_; }
    // The pulsing ring; only a primary button with ping has one.
    GlowPulse* pingRing() const { return ping_; }
    bool busy() const { return p_.busy; }
    // Press feedback shows only when there is an action and the button is not busy.
    bool pressFeedback() const { return face_->pressFeedback(); }

private:
    Params p_;
    OnbButtonFace* face_ = nullptr;
    GlowPulse* ping_ = nullptr;
};

class OnbTextButton : public DsTappable {
    Q_OBJECT
public:
    OnbTextButton(const QString& label, DsTap onTap, const QString& semanticLabel, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
};

class OnbClose : public DsTappable {
    Q_OBJECT
public:
    explicit OnbClose(DsTap onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

class OnbDots : public QWidget {
    Q_OBJECT
public:
    OnbDots(int count, int index, int activeWidth = 24, QWidget* parent = nullptr);
    int count() const { return int(bars_.size()); }
    int index() const { return index_; }
    void setIndex(int index);
    // What dot i is heading to: its width and whether it is the current one.
    int targetWidth(int i) const;
    bool isActive(int i) const { return i == index_; }
    QColor targetColor(int i) const;
    // The width dot i shows now (mid-way through a change too).
    double shownWidth(int i) const;
    GlowPulse* glow(int i) const;
    QSize sizeHint() const override;

private:
    void apply(double v);
    int index_;
    int activeWidth_;
    QList<QWidget*> bars_;
    QList<GlowPulse*> glows_;
    QList<double> from_, shown_;
    decor::OneShot* run_ = nullptr;
};

class OnbSegments : public QWidget {
    Q_OBJECT
public:
    OnbSegments(int count, int index, QWidget* parent = nullptr);
    int count() const { return count_; }
    int index() const { return index_; }
    void setIndex(int index);
    // The colour segment i is heading to.
    QColor targetColor(int i) const;
    QColor shownColor(int i) const;
    // Segment i's rectangle at the current width.
    QRectF segmentRect(int i) const;
    QSize sizeHint() const override { return {120, 4}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QColor> targets() const;
    int count_;
    int index_;
    ColorTween* tween_ = nullptr;
};

class OnbPill : public QWidget {
    Q_OBJECT
public:
    OnbPill(const QString& text, const QColor& background, const QColor& foreground, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QColor background() const { return bg_; }
    QColor foreground() const { return fg_; }
    // The text as drawn at the current width (cut with an ellipsis when short of room).
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor bg_, fg_;
};

// A filled circle in one colour (badges, avatars, beacons); clicks pass through it.
class OnbDisc : public QWidget {
public:
    OnbDisc(int size, const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

class OnbRing : public QWidget {
    Q_OBJECT
public:
    OnbRing(double value, double size, double stroke, QWidget* child = nullptr, QWidget* parent = nullptr);
    // The progress drawn, clamped to 0..1.
    double value() const { return value_; }
    // The breathing glow behind the ring, and the ring itself.
    QWidget* glow() const { return glow_; }
    QWidget* ring() const { return ring_; }

private:
    double value_;
    QWidget* glow_ = nullptr;
    QWidget* ring_ = nullptr;
};

class OnbLogo : public QWidget {
    Q_OBJECT
public:
    explicit OnbLogo(double width, QWidget* parent = nullptr);
    ZelmoraLogo* mark() const { return mark_; }
    anim::Loop* loop() const { return loop_; }
    QSize sizeHint() const override;

private:
    ZelmoraLogo* mark_ = nullptr;
    anim::Loop* loop_ = nullptr;
    double width_;
};

class OnbWordmark : public QWidget {
    Q_OBJECT
public:
    explicit OnbWordmark(double size, QWidget* parent = nullptr);
    // The two runs of the name: in the text colour, then in the strong accent.
    static QString firstRun();
    static QString secondRun();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font_() const;
    double size_;
};
