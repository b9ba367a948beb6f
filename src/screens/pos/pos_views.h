#pragma once
// The POS desk's kit of views: the press wrapper, icons and art, the two
// buttons, the dialog head, the option row, the keypad, the typed value with
// its caret, the live dot, the avatar, the glow, the dashed line, the drawn
// check, the ring, the logo and the intake's empty state. They hold only
// their parameters and read the tokens when they paint; every loop runs on
// the animation kit, so lite mode and reduced motion show the rest frames.

#include "screens/pos/pos_ui.h"
#include "ui/ds_controls.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class Pressable;
class Sheen;
class GlowPulse;
class PingRing;
class Caret;
class Kf;
namespace anim {
class Loop;
}

// One line (or up to maxLines) of plain text in a style, cut with an ellipsis.
// A single line may first step down the type scale (setSmallest).
class PosLabel : public QWidget {
    Q_OBJECT
public:
    PosLabel(QString text, DsTextStyle style, int maxLines = 1, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
             QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& t);
    void setColor(const QColor& c);
    // A single line steps its size down to this pixel size before it is cut (0: it is cut at its own size).
    void setSmallest(int px);
    // The lines as they fit the current width.
    QStringList shownLines() const;
    // The pixel size the text is drawn at in the current width.
    int shownSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList linesFor(qreal width, QFont* font = nullptr) const;
    qreal lineHeight() const;
    qreal advance() const;
    QString text_;
    DsTextStyle style_;
    int maxLines_;
    Qt::Alignment align_;
    int smallest_ = 0;
    mutable qreal advance_ = -1;  // the text's width in its font, once measured
};

// The press wrapper: the child's whole rectangle takes taps. Without an
// action the child shows unchanged, with no press and no tap.
class PosTap : public QWidget {
    Q_OBJECT
public:
    PosTap(QWidget* child, DsTap onTap = {}, qreal pressScale = 0.94, QWidget* parent = nullptr);
    bool hasTap() const { return bool(onTap_); }
    QWidget* child() const { return child_; }
    Pressable* pressable() const { return press_; }
    qreal pressScale() const { return scale_; }
    // A tap as the pointer gives it (keys and tests).
    void tap();

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* child_;
    DsTap onTap_;
    qreal scale_;
    Pressable* press_ = nullptr;
    bool down_ = false;
};

class PosIcon : public pos_ui::PaintBox<pos_ui::IconPainter> {
public:
    PosIcon(const pos_ui::Icon& items, int size, QColor color, qreal stroke = 2, QWidget* parent = nullptr)
        : PaintBox(pos_ui::IconPainter(items, color, stroke), QSize(size, size), parent) {}
};

class PosArt : public pos_ui::PaintBox<pos_ui::ArtPainter> {
public:
    PosArt(const pos_ui::ArtShape& shape, QColor body, QColor detail, int size = 64, QWidget* parent = nullptr)
        : PaintBox(pos_ui::ArtPainter(shape, body, detail), QSize(size, size), parent) {}
};

class PosLogo : public pos_ui::PaintBox<pos_ui::LogoPainter> {
public:
    PosLogo(int width, int height, QWidget* parent = nullptr)
        : PaintBox(pos_ui::LogoPainter{}, QSize(width, height), parent) {}
};

// A spinning arc (the busy state of the buttons).
class PosSpinner : public QWidget {
    Q_OBJECT
public:
    PosSpinner(int size, qreal stroke, QColor color, QWidget* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal stroke_;
    QColor color_;
    double t_ = 0;
    anim::Loop* loop_ = nullptr;
};

// 52 x 52, radius 16, a cross; tooltip "Yopish".
class PosCloseButton : public QWidget {
    Q_OBJECT
public:
    explicit PosCloseButton(DsTap onTap, QWidget* parent = nullptr);
    PosTap* tapper() const { return tap_; }

private:
    PosTap* tap_;
};

class PosDialogHead : public QWidget {
    Q_OBJECT
public:
    PosDialogHead(const pos_ui::Icon& icon, QColor tileColor, QColor iconColor, const QString& title,
                  const QString& subtitle, int tileSize = 56, qreal titleSize = 22, QWidget* parent = nullptr);
    static qreal tileRadius(int tileSize) { return tileSize > 52 ? 18 : 16; }
    QWidget* tile() const { return tile_; }
    PosCloseButton* closeButton() const { return close_; }

private:
    QWidget* tile_;
    PosCloseButton* close_;
};

struct PosButtonOpts {
    QString label;
    std::optional<pos_ui::Icon> icon = std::nullopt;
    DsTap onTap = {};
    int height = 60;
    qreal radius = 20;
    qreal fontSize = 17;
    bool primary = false;
    bool tinted = false;
    // Animated views beside the label (owned by the button once given).
    QWidget* trailing = nullptr;
    QWidget* leading = nullptr;
    bool busy = false;
};

class PosButton : public QWidget {
    Q_OBJECT
public:
    explicit PosButton(PosButtonOpts o, QWidget* parent = nullptr);
    QColor background() const;
    QColor foreground() const;
    bool hasSheen() const { return sheen_ != nullptr; }
    bool tapEnabled() const { return tap_->hasTap(); }
    PosTap* tapper() const { return tap_; }
    PosSpinner* spinner() const { return spinner_; }
    PosLabel* label() const { return label_; }
    Sheen* sheen() const { return sheen_; }

private:
    PosButtonOpts o_;
    PosTap* tap_ = nullptr;
    Sheen* sheen_ = nullptr;
    PosSpinner* spinner_ = nullptr;
    PosLabel* label_ = nullptr;
};

struct PosPrimaryOpts {
    QString label;
    pos_ui::Icon icon;
    DsTap onTap = {};
    int height = 72;
    qreal fontSize = 19;
    qreal radius = 20;
    bool busy = false;
};

class PosPrimary : public QWidget {
    Q_OBJECT
public:
    explicit PosPrimary(PosPrimaryOpts o, QWidget* parent = nullptr);
    QColor background() const;
    DsShadows shadows() const;
    bool hasSheen() const { return sheen_ != nullptr; }
    bool tapEnabled() const { return tap_->hasTap(); }
    PosTap* tapper() const { return tap_; }
    PosSpinner* spinner() const { return spinner_; }
    Sheen* sheen() const { return sheen_; }
    // The body inside the room kept for the shadow.
    QRect bodyRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PosPrimaryOpts o_;
    PosTap* tap_ = nullptr;
    Sheen* sheen_ = nullptr;
    PosSpinner* spinner_ = nullptr;
};

namespace PosGlows {
// The selected option row's pulse: period 3 s, 0 -> 0.3 -> 0 opacity, blur 0 -> 18 -> 0.
const GlowSpec& qSel();
// The rail's active item: opacity 0.35 v, blur 18 v, v = 0 -> 1 -> 0 over 3 s.
const GlowSpec& active();
} // namespace PosGlows

class PosRadioRow : public QWidget {
    Q_OBJECT
public:
    PosRadioRow(bool selected, const QString& title, const QString& subtitle, std::optional<QColor> titleColor,
                DsTap onTap, int minHeight = 68, bool glow = false, QWidget* parent = nullptr, int maxLines = 1);
    bool selected() const { return selected_; }
    PosTap* tapper() const { return tap_; }
    GlowPulse* glow() const { return glow_; }
    // The box's border colour (transparent when not selected).
    QColor borderColor() const;
    QWidget* box() const { return box_; }

private:
    bool selected_;
    PosTap* tap_;
    GlowPulse* glow_ = nullptr;
    QWidget* box_;
};

class PosBigValue : public QWidget {
    Q_OBJECT
public:
    PosBigValue(const QString& text, qreal fontSize = 52, int caretHeight = 44, int caretWidth = 3,
                QWidget* parent = nullptr);
    Caret* caret() const { return caret_; }
    PosLabel* label() const { return label_; }

private:
    PosLabel* label_;
    Caret* caret_;
};

class PosCaret : public QWidget {
    Q_OBJECT
public:
    explicit PosCaret(int height, QWidget* parent = nullptr);
    Caret* caret() const { return caret_; }

private:
    Caret* caret_;
};

class PosLiveDot : public QWidget {
    Q_OBJECT
public:
    explicit PosLiveDot(int size = 10, QWidget* parent = nullptr);
    PingRing* ring() const { return ring_; }

private:
    PingRing* ring_;
};

class PosAvatar : public QWidget {
    Q_OBJECT
public:
    PosAvatar(const QString& name, int size, qreal fontSize, std::optional<std::pair<QColor, QColor>> colors = std::nullopt,
              QWidget* parent = nullptr);
    // Up to two letters: the first letters of the first two words that begin
    // with a letter of any script, or the first two of a single word; "?".
    static QString initials(const QString& name);
    QString shown() const { return initials_; }
    std::pair<QColor, QColor> colors() const { return colors_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString initials_;
    qreal fontSize_;
    std::pair<QColor, QColor> colors_;
};

// A pulsing glow under the child; it stands at its strongest at rest.
class PosGlow : public QWidget {
    Q_OBJECT
public:
    explicit PosGlow(QWidget* child, qreal radius = 18, QWidget* parent = nullptr);
    GlowPulse* pulse() const { return pulse_; }

private:
    GlowPulse* pulse_;
};

class PosDashLine : public QWidget {
    Q_OBJECT
public:
    PosDashLine(QColor color, qreal thickness = 2, QWidget* parent = nullptr);
    // The segments for a width: n = floor(width / 6), each with 1 px either side.
    static QList<QRectF> segments(qreal width, qreal thickness);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    qreal thickness_;
};

// The check mark's drawing: a disc, an optional ring and the check, the ring
// and the check each drawn to the fraction of its own length.
class CheckPainter {
public:
    CheckPainter(double fraction, QColor stroke, QColor disc, bool ring)
        : fraction_(fraction), stroke_(stroke), disc_(disc), ring_(ring) {}
    void paint(QPainter& p, const QSizeF& box) const;
    bool shouldRepaint(const CheckPainter& old) const {
        return old.fraction_ != fraction_ || old.stroke_ != stroke_ || old.disc_ != disc_ || old.ring_ != ring_;
    }
    double fraction() const { return fraction_; }
    static QPainterPath ringPath();
    static QPainterPath checkPath();

private:
    double fraction_;
    QColor stroke_, disc_;
    bool ring_;
};

namespace PosKfs {
// "pDraw": whole until 0.55, gone at 0.6, whole again at 1 (4 s, ease-out).
const KfSpec& pDraw();
// "pRing": scale 1 -> 1.25, opacity 0.5 -> 0 (2400 ms, ease-out).
const KfSpec& pRing();
// "kBox": the intake tile's hop (4 s).
const KfSpec& kBox();
} // namespace PosKfs

class PosDrawCheck : public QWidget {
    Q_OBJECT
public:
    PosDrawCheck(int size, QColor stroke, QColor disc, bool ring, QWidget* parent = nullptr);
    double fraction() const { return box_->painter().fraction(); }
    anim::Loop* loop() const { return loop_; }

private:
    pos_ui::PaintBox<CheckPainter>* box_;
    QColor stroke_, disc_;
    bool ring_;
    anim::Loop* loop_;
};

// The expanding ring; its box leaves room for the ring at its largest.
class PosRingPulse : public QWidget {
    Q_OBJECT
public:
    explicit PosRingPulse(QColor color, int size = 168, QWidget* parent = nullptr);
    double ringScale() const { return scale_; }
    double ringOpacity() const { return opacity_; }
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    int size_;
    double scale_ = 1, opacity_ = 0.5;
    anim::Loop* loop_;
};

class PosKeypad : public QWidget {
    Q_OBJECT
public:
    using OnKey = std::function<void(const QString& key)>;
    PosKeypad(OnKey onKey, int keyHeight, const QString& extraKey, QWidget* parent = nullptr);
    // The keys in reading order: "1" .. "9", the extra key, "0", "del".
    static QStringList labels(const QString& extraKey);
    PosTap* key(const QString& label) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QWidget*> keys_;
};

class PosIntakeEmpty : public QWidget {
    Q_OBJECT
public:
    PosIntakeEmpty(DsTap onScanCamera, DsTap onNewWithoutCode, QWidget* parent = nullptr);
    PosButton* scanButton() const { return scan_; }
    PosButton* newButton() const { return new_; }
    Kf* hop() const { return hop_; }

private:
    PosButton* scan_;
    PosButton* new_;
    Kf* hop_;
};

class ColorTween;

// A look that turns on or off over a short time (a selected tile's border, a
// filled PIN dot): 0 off, 1 on, in between while it moves. It runs on the
// kit's colour tween, so lite mode and the platform's request make it a jump.
namespace pos_onoff {
// The host repaints on every step; `also` follows the level too (a label's colour).
ColorTween* make(int durationMs, bool on, QWidget* host, std::function<void(double)> also = {});
void set(ColorTween* tween, bool on);
// At once, whatever the host.
void jump(ColorTween* tween, bool on);
double value(const ColorTween* tween);
} // namespace pos_onoff
