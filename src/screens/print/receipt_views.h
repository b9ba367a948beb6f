#pragma once
// The live picture of a receipt design in the designer (a likeness drawn from
// text rows and the logo; the printed PDF is made elsewhere) and the small
// views of the designer page.

#include "core/receipt_data.h"
#include "core/receipt_layout.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"

#include <QImage>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QPainter;
namespace anim {
class Loop;
}
namespace decor {
class OneShot;
}

namespace receipt_views {

// A change of look over a fixed time on the animation kit's clock. It can start
// in the past, so that a view rebuilt in the middle of a change carries on
// where the one it replaces was. The platform's request to disable animations
// makes every change end at once.
class Transition : public QObject {
    Q_OBJECT
public:
    using Fn = std::function<void(double v)>;
    Transition(std::chrono::milliseconds duration, Fn fn, QObject* parent);
    ~Transition() override;
    // Starts at a time of the kit's clock (now when none is given).
    void start(std::optional<int64_t> atMs = std::nullopt);
    void finish();
    bool running() const { return running_; }
    double value() const { return value_; }
    int64_t startMs() const { return startMs_; }

private:
    void onFrame();
    std::chrono::milliseconds duration_;
    Fn fn_;
    double value_ = 1;
    int64_t startMs_ = 0;
    bool running_ = false;
};

// Between two colours, alpha included.
QColor rcMix(const QColor& a, const QColor& b, double k);
// The ink of a press at v of its run: it spreads from where the view was
// pressed to its farthest corner and fades, inside the view's shape.
void paintRipple(QPainter& p, const QPainterPath& shape, QPointF at, QSizeF size, const QColor& ink, double v);

// One row of the picture: the logo, a text with a value on the right, or a text alone.
struct PreviewRow {
    bool logo = false;
    QString text;
    QString value;
    bool pair = false;
    int weight = 500;

    bool operator==(const PreviewRow&) const = default;
};

// The rows one block adds; none when it has nothing to show.
std::optional<QList<PreviewRow>> rowsOf(const ReceiptBlock& block, const ReceiptLayout& layout,
                                        const std::optional<QString>& logo, const ReceiptData& data);

// A row in its place on the strip.
struct PlacedRow {
    QString blockId;
    PreviewRow row;
    QString align;   // the block's stored alignment
    double size = 11;  // pixel size of its text
    int gap = 0;       // space above it (after the rule, when there is one)
    bool rule = false;  // a dashed rule and 6 pixels stand above it
};

// Every drawn row in order: hidden and empty blocks leave nothing.
QList<PlacedRow> stripPlan(const ReceiptLayout& layout, const std::optional<QString>& logo, const ReceiptData& data);

int stripWidth(int paper);
int slotWidth(int paper);
// The logo's box on a strip of that width.
double logoBoxWidth(int strip, int logoWidth);
// The strip's outline: straight top and sides, a torn edge of 10-wide, 5-deep teeth.
QPainterPath zigzagPath(double w, double h);
// The dashes of a rule across the width (y = 0.5).
QList<QLineF> dashSegments(double width);

// The breathing green glow under the saved notice.
const GlowSpec& rcToastGlow();
const KfSpec& rcPrintSpec();
const KfSpec& rcScanSpec();

// ---- Logo ------------------------------------------------------------------

// The logo of a URL as cached, fitted inside the box; the placeholder with the
// shop's first word when there are no bytes or they do not decode.
void paintLogo(QPainter& p, const QRectF& box, const std::optional<QString>& url, bool large);
// The picture of the cached bytes of a URL, decoded once per bytes; null when none.
QImage logoPicture(const std::optional<QString>& url);
// The first word of the shop's name, upper-cased (the placeholder's text).
QString placeholderWord();
// Height of the logo drawn into a box of that width.
double logoHeightFor(const std::optional<QString>& url, double width, bool large);

class LogoImage : public QWidget {
    Q_OBJECT
public:
    LogoImage(std::optional<QString> url, bool large, QWidget* parent = nullptr);
    bool placeholderShown() const { return logoPicture(url_).isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QString> url_;
    bool large_;
};

class LogoThumb : public QWidget {
    Q_OBJECT
public:
    explicit LogoThumb(std::optional<QString> url, QWidget* parent = nullptr);
    LogoImage* image() const { return image_; }
    QSize sizeHint() const override { return {66, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LogoImage* image_;
};

class LogoBar : public QWidget {
    Q_OBJECT
public:
    explicit LogoBar(double fraction, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }
    // The fill as drawn now (it moves towards fraction()).
    double shownFraction() const;
    // Carries on from the bar this one replaces: the fill moves from where that one was.
    void takeOver(const LogoBar& old);
    Transition* run() const { return run_; }
    QSize sizeHint() const override { return {70, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fraction_;
    double from_;
    Transition* run_;
};

// ---- Controls --------------------------------------------------------------

struct ChipOpts {
    std::optional<QColor> background;
    std::optional<QColor> textColor;
    int height = 32;
    QString icon;
};

class Chip : public DsTappable {
    Q_OBJECT
public:
    Chip(const QString& label, bool selected, DsTap tap, ChipOpts o = {}, QWidget* parent = nullptr);
    QString label() const { return label_; }
    bool selected() const { return selected_; }
    qreal contentOpacity() const { return !hasTap() && !selected_ ? 0.6 : 1.0; }
    QSize sizeHint() const override;
    // The colours and opacity as drawn now (they move towards the chip's own).
    QColor shownBackground() const;
    QColor shownText() const;
    qreal shownOpacity() const;
    // Carries on from the chip this one replaces: colours and a running ripple.
    void takeOver(const Chip& old);
    Transition* colourRun() const { return colourRun_; }
    Transition* rippleRun() const { return rippleRun_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QColor background() const;
    QColor textColour() const;
    QString label_;
    bool selected_;
    ChipOpts o_;
    QColor fromBg_, fromFg_;
    qreal fromOpacity_ = 1;
    QPointF rippleAt_;
    Transition* colourRun_;
    Transition* rippleRun_;
};

class Check : public QWidget {
    Q_OBJECT
public:
    Check(bool on, int size, qreal radius, bool glow, QWidget* parent = nullptr);
    bool on() const { return on_; }
    // How far on it is drawn now: 1 fully on, 0 off.
    double shownOn() const;
    void takeOver(const Check& old);
    Transition* run() const { return run_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_;
    int size_;
    qreal radius_;
    bool glow_;
    double from_;
    Transition* run_;
};

class MoveButton : public DsTappable {
    Q_OBJECT
public:
    MoveButton(const QString& glyph, const QString& tooltip, DsTap tap, int size, bool dim, QWidget* parent = nullptr);
    QString glyph() const { return glyph_; }
    qreal contentOpacity() const { return !hasTap() && dim_ ? 0.35 : 1.0; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_;
    int size_;
    bool dim_;
};

class BarButton : public DsTappable {
    Q_OBJECT
public:
    BarButton(const QString& label, const QColor& color, qreal fontSize, int padding, DsTap tap,
              QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    QColor color_;
    qreal fontSize_;
    int padding_;
};

class NewBadge : public QWidget {
    Q_OBJECT
public:
    explicit NewBadge(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
};

// The notice that the shop's receipt was saved, in its breathing glow.
QWidget* savedToast(QWidget* parent = nullptr);

// A pulsing dot in the warning tone.
QWidget* warnDot(int size, QWidget* parent = nullptr);

// How long the changes of the designer's small views take.
inline constexpr std::chrono::milliseconds kChipColourMs{180}, kCheckMs{200}, kBarFillMs{220}, kRippleMs{450};

// ---- The picture -----------------------------------------------------------

// The paper strip: the plan's rows on white, cut by the torn edge.
class ReceiptStrip : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptStrip(QWidget* parent = nullptr);
    void setContent(QList<PlacedRow> plan, std::optional<QString> logo, int logoWidth, int width);
    const QList<PlacedRow>& plan() const { return plan_; }
    // The height the rows need at the strip's width (margins included).
    int contentHeight() const { return height_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Lays every row out; with a painter, draws them too.
    int walk(QPainter* p) const;
    QList<PlacedRow> plan_;
    std::optional<QString> logo_;
    int logoWidth_ = 60;
    int width_ = 232;
    int height_ = 0;
};

class ReceiptPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptPreview(QWidget* parent = nullptr);
    void setInputs(const ReceiptLayout& layout, int paper, const std::optional<QString>& logo, const ReceiptData& data);
    ReceiptStrip* strip() const { return strip_; }
    // The strip and slot sizes asked for (what is shown animates towards them).
    QSizeF stripTarget() const { return target_; }
    double slotTarget() const { return slotTarget_; }
    QSizeF stripShown() const { return shown_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    ReceiptStrip* strip_;
    QWidget* fade_;
    QSizeF from_, target_, shown_;
    double slotFrom_ = 250, slotTarget_ = 250, slotShown_ = 250;
    double floatY_ = 0, scanRun_ = -0.1;
    bool first_ = true;
    decor::OneShot* sizeRun_;
    decor::OneShot* slotRun_;
    anim::Loop* float_;
    anim::Loop* scan_;
};

} // namespace receipt_views
