#pragma once
// The non-interactive companions of the controls: the tone pill, the tone
// banner, the figures, the section caption, the bottom action bar, the glass
// panel, the page backdrop and the loading skeletons. Each reads the tokens in
// force when it paints, so a change of appearance needs no rebuild.

#include "ui/glyph.h"
#include "ui/theme.h"

#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;
namespace anim { class Loop; }

// A text on one line, cut with an ellipsis, always plain. Given more lines it
// wraps at words first and cuts only what the last line cannot hold.
class DsElidedText : public QWidget {
    Q_OBJECT
public:
    DsElidedText(const QString& text, const DsTextStyle& style, QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& t);
    void setStyle(const DsTextStyle& s);
    const DsTextStyle& style() const { return style_; }
    void setAlignment(Qt::Alignment a) { align_ = a; update(); }
    void setMaxLines(int n);
    int maxLines() const { return maxLines_; }
    // A text too wide for one line first takes smaller sizes, down to this one (0: it keeps its size).
    void setSmallestSize(int px);
    // The font the text is drawn in at the current width.
    QFont shownFont() const;
    // The text as drawn at the current width (lines joined by '\n').
    QString shownText() const;
    // Whether the drawn text leaves out part of the text.
    bool isCut() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList linesAt(int w, QFont* font = nullptr) const;
    QStringList wrapAt(int w, const QFont& shown) const;
    QFont fontAt(int w) const;
    int lineHeight() const;

    // A layout asks for the lines at the same width again and again; they are
    // kept for the last width until the text or its look changes.
    void forgetLines() { linesWidth_ = -1; }

    QString text_;
    DsTextStyle style_;
    Qt::Alignment align_ = Qt::AlignLeft;
    int maxLines_ = 1;
    int smallest_ = 0;
    mutable int linesWidth_ = -1;
    mutable QStringList lines_;
    mutable QFont linesFont_;
};

// The tone pill.
class DsBadge : public QWidget {
    Q_OBJECT
public:
    DsBadge(const QString& text, const QString& tone, std::optional<GlyphIcon> icon = std::nullopt, int height = 24,
            QWidget* parent = nullptr);
    QString text() const { return text_; }
    QString tone() const { return tone_; }
    ToneColors colors() const { return tk(this).tone(tone_); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    QString text_, tone_;
    std::optional<GlyphIcon> icon_;
    int height_;
};

// A count or a short text in white on a filled, fully rounded pill, at least
// as wide as it is high; it takes no taps.
class DsFilledPill : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int height = 22;
        int pad = 12;  // the width beyond the text
        QFont font;
        // The fill, read at each paint so that it follows the theme.
        std::function<QColor(const AppTokens&)> fill;
    };
    DsFilledPill(const QString& text, Style style, QWidget* parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Style style_;
};

// The tone banner: a tappable soft surface with an icon, a title, an optional
// text, an optional trailing view and an optional close button.
class DsBanner : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        QString text;
        std::optional<GlyphIcon> icon = std::nullopt;  // default: the rounded warning triangle
        QString tone = QStringLiteral("warn");
        QWidget* trailing = nullptr;
        std::function<void()> onTap;
        std::function<void()> onClose;
        std::function<QWidget*(QWidget* icon)> iconWrapper;
    };
    DsBanner(const QString& title, Opts opts, QWidget* parent = nullptr);

    QWidget* iconView() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* textLabel() const { return textLabel_; }  // null when the text is empty
    QAbstractButton* closeButton() const { return close_; }  // null without a close action
    // Only a banner with a tap action shows the press ripple.
    bool hasRipple() const { return bool(opts_.onTap); }
    ToneColors colors() const { return tk(this).tone(opts_.tone); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Opts opts_;
    QWidget* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* textLabel_ = nullptr;
    QAbstractButton* close_ = nullptr;
    bool down_ = false;
};

// A label over a figure.
class DsStat : public QWidget {
    Q_OBJECT
public:
    DsStat(const QString& label, const QString& value, QWidget* parent = nullptr);
    DsElidedText* labelView() const { return label_; }
    DsElidedText* valueView() const { return value_; }

protected:
    void changeEvent(QEvent*) override;

private:
    void restyle();
    DsElidedText* label_;
    DsElidedText* value_;
};

// A large figure with its unit after it, on one line.
class DsBigNumber : public QWidget {
    Q_OBJECT
public:
    DsBigNumber(const QString& value, const QString& unit, qreal size, std::optional<QColor> color = std::nullopt,
                QWidget* parent = nullptr);
    // Half the size, clamped to 13..18.
    static qreal unitSizeFor(qreal size);
    qreal unitSize() const { return unitSizeFor(size_); }
    QColor color() const { return color_.value_or(tk(this).text); }
    QColor unitColor() const { return theme::withOpacity(color(), 0.75); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString value_, unit_;
    qreal size_;
    std::optional<QColor> color_;
};

// The upper-case caption of a section, with an optional trailing view.
class DsSectionLabel : public QWidget {
    Q_OBJECT
public:
    DsSectionLabel(const QString& text, QWidget* trailing = nullptr, QMargins padding = {}, QWidget* parent = nullptr);
    DsElidedText* textView() const { return text_; }

protected:
    void changeEvent(QEvent*) override;

private:
    DsElidedText* text_;
};

// The bottom action bar: fades the page out under its child (at most 860 wide, centred).
class DsBottomCta : public QWidget {
    Q_OBJECT
public:
    explicit DsBottomCta(QWidget* child, QWidget* parent = nullptr);
    static constexpr int kMaxWidth = 860;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The glass panel on its raised shadow (the card shadow in lite mode).
class DsGlass : public QWidget {
    Q_OBJECT
public:
    DsGlass(QWidget* child, QMargins padding = {16, 16, 16, 16}, QWidget* parent = nullptr);
    static constexpr qreal kRadius = 24;
    // glass at alpha 0.97 composited over surface.
    QColor fillColor() const;
    const DsShadows& shadows() const;
    // Room kept around the panel for its shadow.
    static QMargins shadowRoom() { return {12, 8, 12, 28}; }
    QRectF panelRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;
};

// The page background with its accent glow; the glow is painted once per
// size and tokens, not on every repaint of the page.
class DsBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit DsBackdrop(QWidget* child, QWidget* parent = nullptr);
    QPointF glowCenter() const;
    qreal glowRadius() const;
    // Times the glow was rendered (tests).
    int glowRenders() const { return renders_; }
    // The height from the top that the glow reaches; the kept picture is that tall.
    int glowBand() const;
    // The first column the glow reaches; the kept picture starts there.
    int glowLeft() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr qreal kGlowEnd = 0.7;
    void renderGlow(const QRect& kept, qreal dpr, bool dark);

    QPixmap cache_;
    QRect cacheRect_;
    bool cacheDark_ = false;
    int renders_ = 0;
};

// The shared timer of skeletons: a value running 0..1 every 1 400 ms, held at
// 0.5 while lite mode or the platform's request stills motion.
class SkeletonShimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1400;
    explicit SkeletonShimmer(QWidget* child = nullptr, QWidget* parent = nullptr);
    double value() const { return value_; }
    anim::Loop* loop() const { return loop_; }
    // The provider above the widget, or null.
    static SkeletonShimmer* of(const QWidget* w);

signals:
    void valueChanged(double t);

private:
    anim::Loop* loop_ = nullptr;
    double value_ = 0.5;
};

// A placeholder box with a moving shine.
class DsSkeleton : public QWidget {
    Q_OBJECT
public:
    DsSkeleton(std::optional<qreal> width, qreal height, qreal radius, QWidget* parent = nullptr);
    // The bright band [x0, x1] from the left edge at provider value t.
    static QPair<qreal, qreal> band(double t);
    // The provider in use: the one above, else its own (made on first need).
    SkeletonShimmer* provider();
    bool ownsProvider() const { return own_ != nullptr; }
    std::optional<qreal> fixedWidth() const { return width_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    std::optional<qreal> width_;
    qreal height_, radius_;
    SkeletonShimmer* own_ = nullptr;
    QPointer<SkeletonShimmer> bound_;
};

// One placeholder row of a skeleton list.
class DsSkeletonCard : public QWidget {
    Q_OBJECT
public:
    DsSkeletonCard(double firstFraction, QWidget* parent = nullptr);
    static constexpr int kHeight = 56;
    DsSkeleton* avatar() const { return avatar_; }
    DsSkeleton* firstLine() const { return first_; }
    DsSkeleton* secondLine() const { return second_; }
    double firstFraction() const { return fraction_; }
    // The width the two lines share.
    int columnWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double fraction_;
    DsSkeleton* avatar_;
    DsSkeleton* first_;
    DsSkeleton* second_;
};

// A loading list: count placeholder cards under one shared shimmer.
class DsSkeletonList : public QWidget {
    Q_OBJECT
public:
    DsSkeletonList(int count, QMargins padding = {16, 8, 16, 8}, QWidget* parent = nullptr);
    int count() const { return int(cards_.size()); }
    DsSkeletonCard* card(int i) const { return cards_.at(size_t(i)); }
    SkeletonShimmer* shimmer() const { return shimmer_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SkeletonShimmer* shimmer_;
    std::vector<DsSkeletonCard*> cards_;
};

class QLayout;
class QPainter;

namespace ds {

// Empties a layout, nested layouts too. Its widgets leave the tree at once and
// are deleted later, so a control tapped among them can finish its handler.
void clearLayout(QLayout* layout);

// The error banner of a form: the bad tone and the outlined error mark.
DsBanner* errorBanner(const QString& text, const QString& objectName);

// A rounded box inside the rect with a 1 px border on the pixel grid; the
// painter stays antialiased, with that pen and brush.
void paintOutlinedBox(QPainter& p, const QRect& rect, const QBrush& fill, const QColor& border, qreal radius);

// Puts the given views in the box in place of what it held; the box's holder
// shows only while there is one.
void setBanners(QLayout* box, std::initializer_list<QWidget*> views);

} // namespace ds
