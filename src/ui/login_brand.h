#pragma once
// The brand of the sign-in views: the product logo drawn from fixed geometry
// (still or animated), the logo disc with its glow and dashed ring, the
// wordmark, the rise-and-fade loop, the brand block, the form card and the
// security line.

#include "ui/ds_controls.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

#include <optional>

namespace anim { class Loop; }

// The product logo in a box of 1180 x 690 units, fitted into any box with its
// proportions kept and centred on the free axis.
class ZelmoraLogoPainter {
public:
    explicit ZelmoraLogoPainter(std::optional<double> t = std::nullopt) : t_(t) {}
    // The position in the 6 s loop; none draws the complete still logo.
    std::optional<double> t() const { return t_; }
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const ZelmoraLogoPainter& old) const { return old.t_ != t_; }

    // Drawing coordinates (40..1220 across, 275..965 down) to the box.
    static QTransform transformFor(const QSizeF& size);
    // What the loop shows of one element at m (its own phase in 0..1).
    struct StrokeFrame {
        double drawn;    // fraction of the path
        double opacity;
    };
    struct PopFrame {
        double scale;
        double opacity;
    };
    static StrokeFrame strokeAt(double m);
    static PopFrame popAt(double m);

private:
    std::optional<double> t_;
};

// A view of the logo that repaints only when the loop position changes.
class ZelmoraLogo : public QWidget {
    Q_OBJECT
public:
    explicit ZelmoraLogo(std::optional<double> t = std::nullopt, QWidget* parent = nullptr);
    void setT(std::optional<double> t);
    const ZelmoraLogoPainter& painter() const { return painter_; }
    // Repaints asked for since creation (tests).
    int repaintsAsked() const { return asked_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ZelmoraLogoPainter painter_;
    int asked_ = 0;
};

// 72 short arcs on a circle; repaints only when its colour changes.
class DashedCircle_ : public QWidget {
    Q_OBJECT
public:
    explicit DashedCircle_(const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& c);
    QColor color() const { return color_; }
    // Turns the dashes clockwise by the angle.
    void setAngle(double degrees);
    double angle() const { return angle_; }
    int repaintsAsked() const { return asked_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    double angle_ = 0;
    int asked_ = 0;
};

// The glow, the turning ring, the glass disc and the logo, every inner size
// scaled by size / 196.
class LogoDisc_ : public QWidget {
    Q_OBJECT
public:
    explicit LogoDisc_(int size, QWidget* parent = nullptr);
    ZelmoraLogo* logo() const { return logo_; }
    DashedCircle_* ring() const { return ring_; }
    // The glow's breathing value (1 = full size and opacity).
    double glowValue() const { return glowV_; }
    anim::Loop* logoLoop() const { return logoLoop_; }
    anim::Loop* glowLoop() const { return glowLoop_; }
    anim::Loop* ringLoop() const { return ringLoop_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    int size_;
    double glowV_ = 1;
    ZelmoraLogo* logo_;
    DashedCircle_* ring_;
    anim::Loop* glowLoop_;
    anim::Loop* logoLoop_;
    anim::Loop* ringLoop_;
};

// "Zelmora" in the big-figure style: "Zel" in the text colour, the rest in the accent text colour.
class Wordmark_ : public QWidget {
    Q_OBJECT
public:
    explicit Wordmark_(qreal size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The font the word is drawn in.
    QFont wordFont() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal size_;
};

// The child drops 10 px and fades, then rises back, on a 6 s loop shifted by delay.
class Rise_ : public QWidget {
    Q_OBJECT
public:
    struct Frame {
        double offset;
        double opacity;
    };
    Rise_(double delaySeconds, QWidget* child, QWidget* parent = nullptr);
    static Frame at(double m);
    Frame frame() const { return frame_; }
    anim::Loop* loop() const { return loop_; }
    QWidget* child() const { return child_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    double delay_;
    QWidget* child_;
    Frame frame_{0, 1};
    anim::Loop* loop_;
};

// The brand block: full (disc, wordmark, subtitle) or compact (logo tile and name).
class LoginBrand : public QWidget {
    Q_OBJECT
public:
    explicit LoginBrand(bool compact = false, QWidget* parent = nullptr);
    bool compact() const { return compact_; }

private:
    bool compact_;
};

// The card that holds a sign-in form.
class GlassCard_ : public DsCard {
    Q_OBJECT
public:
    explicit GlassCard_(QWidget* child, QWidget* parent = nullptr);
};

// The lock and t("secureLine") under the forms.
class SecureLine_ : public QWidget {
    Q_OBJECT
public:
    explicit SecureLine_(QWidget* parent = nullptr);
};

class QLabel;
namespace login_brand {
// A plain-text label in one text style and colour, wrapped when asked.
QLabel* label(const QString& text, const DsTextStyle& style, const QColor& color, bool wrap = false,
              QWidget* parent = nullptr);
} // namespace login_brand

// Plain text in runs of their own weight and colour, wrapped as one paragraph.
class RunsText : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        int weight = 400;
        QColor color;  // invalid = the base colour
        bool together = false;  // never wrapped inside (a phone number)
    };
    RunsText(qreal size, QColor base, qreal lineHeight = 1.4, QWidget* parent = nullptr);
    void setRuns(const QList<Run>& runs);
    void setAlignment(Qt::Alignment a);
    QString text() const;
    // The text of each line at that width, as drawn.
    QStringList lineTexts(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double layout(class QTextLayout& l, double width) const;
    qreal size_, lineHeight_;
    QColor base_;
    QList<Run> runs_;
    Qt::Alignment align_ = Qt::AlignLeft;
};

// A text button: centred text in one style, at least 44 px high, with an optional glyph before it.
class TextLink : public DsTappable {
    Q_OBJECT
public:
    TextLink(const QString& text, qreal size, int weight, QColor color, DsTap tap, const QString& glyph = {},
             QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font_() const;
    QString text_, glyph_;
    qreal size_;
    int weight_;
    QColor color_;
};
