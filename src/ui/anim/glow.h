#pragma once
// Glows: animated shadows around (or inside the edge of) a view. A GlowSpec is
// constant data, a period, a curve and shadow layers with keyframe tracks;
// GlowPulse samples it on one anim::Loop and paints the samples, the outer
// layers behind the child (beyond its box, without taking room) and the inset
// layers over it. At rest (lite mode, the platform's request, disabled) a
// glow shows its frame at t = 0 unless it names another rest frame.

#include "ui/anim/decor_paint.h"
#include "ui/anim/kf.h"
#include "ui/theme.h"

#include <QColor>
#include <QPointF>
#include <QMargins>
#include <QVector>

#include <chrono>
#include <functional>
#include <optional>

// One animated shadow layer; the colour's own alpha is replaced by the alpha track.
struct ShadowKf {
    QColor color;
    anim::Track alpha{{0, 1}};
    anim::Track blur{{0, 0}};
    anim::Track spread{{0, 0}};
    bool inset = false;
    QPointF offset{0, 0};
};

struct GlowSpec {
    using ms = std::chrono::milliseconds;

    // One sampled shadow.
    struct Sh {
        QColor color;
        double blur = 0;
        double spread = 0;
        bool inset = false;
        QPointF offset{0, 0};
        bool operator==(const Sh& o) const {
            return color.rgba() == o.color.rgba() && blur == o.blur && spread == o.spread && inset == o.inset &&
                   offset == o.offset;
        }
    };

    QString name;
    ms period{1000};
    anim::Curve curve = anim::Curve::easeInOut();
    QVector<ShadowKf> layers;

    // A hard ring growing from the edge to `spread` while fading out in the first 70 % of the period.
    static GlowSpec ping(const QString& name, ms period, const QColor& color, double alpha, double spread,
                         double from = 0);
    struct BreatheOpts {
        double b0 = 0, b1 = 0;
        bool inset = false;
        double s0 = 0, s1 = 0;
    };
    // One breathing layer: a at t 0 and 1, b at t 0.5 (the same for blur and spread).
    static ShadowKf breathe(const QColor& color, double a, double b, BreatheOpts o);
    static ShadowKf breathe(const QColor& color, double a, double b) { return breathe(color, a, b, BreatheOpts{}); }

    GlowSpec copyWith(ms period) const;
    // Every layer sampled at t, in layer order.
    QVector<Sh> at(double t) const;
    bool hasOuter() const;
    bool hasInset() const;
    // How far the outer layers can reach beyond the box.
    int bleed() const;
};

size_t qHash(const GlowSpec::Sh& s, size_t seed = 0);

// Paints one list of sampled shadows, either the outer or the inset ones.
// A blurred layer is drawn from a mask kept by size, radius, spread and blur
// (see ShadowMasks), tinted by the layer's alpha: a breathing glow blurs only
// in its first loop. `cached` off works every mask out anew.
struct ShadowPainter {
    QVector<GlowSpec::Sh> shadows;
    std::optional<double> radius;
    bool inset = false;
    bool cached = true;
    void paint(QPainter& p, const QSizeF& size) const;
    bool operator==(const ShadowPainter&) const = default;
};

// The blurred masks of the glows, shared by all of them (glows of one kind and
// size share theirs), least recently used dropped beyond a memory budget. The
// blur and spread of a mask are rounded to steps too small to see, so that an
// animated glow needs a few dozen masks, not one per frame.
// They are kept with the other decorations' pictures (decor::kept).
struct ShadowMasks {
    static constexpr qsizetype kBudgetBytes = decor::kept::kBudgetBytes;
    static qsizetype bytes();
    static int count();
    static void clear();
};

// Plays a glow around a child.
class GlowPulse : public decor::DecorBox {
    Q_OBJECT
public:
    struct Opts {
        std::optional<double> radius = std::nullopt;  // none: a stadium
        std::optional<std::chrono::milliseconds> period = std::nullopt;
        std::chrono::milliseconds delay{0};
        bool enabled = true;
        // The child's margins around what it draws (its own shadow's room): the glow follows the drawn body.
        // None given: the margins the child tells (decor::kBodyMarginsProperty).
        QMargins inset{};
        // The frame shown at rest.
        double restT = 0;
    };
    GlowPulse(GlowSpec spec, QWidget* child, Opts o, QWidget* parent = nullptr);
    GlowPulse(GlowSpec spec, QWidget* child, QWidget* parent = nullptr) : GlowPulse(std::move(spec), child, Opts{}, parent) {}
    const GlowSpec& spec() const { return spec_; }
    anim::Loop* loop() const { return loop_; }
    const QVector<GlowSpec::Sh>& shadows() const { return sampled_; }
    // Present only when the KfSpec has layers of that kind.
    const ShadowPainter* outerPainter() const { return hasOuter_ ? &outer_ : nullptr; }
    const ShadowPainter* insetPainter() const { return hasInset_ ? &inner_ : nullptr; }
    void setLoopEnabled(bool on) { loop_->setEnabled(on); }
    // Where the drawn body stands inside the box.
    QMargins bodyInset() const;

private:
    void frame(double t);
    GlowSpec spec_;
    Opts o_;
    bool hasOuter_, hasInset_;
    QVector<GlowSpec::Sh> sampled_;
    ShadowPainter outer_, inner_;
    anim::Loop* loop_ = nullptr;
};

// A ready glow bound to a child.
class GlowWidget : public GlowPulse {
    Q_OBJECT
public:
    struct Opts {
        std::optional<double> radius = std::nullopt;
        std::optional<std::chrono::milliseconds> period = std::nullopt;
        bool active = true;
        std::optional<GlowSpec> spec = std::nullopt;
    };
    GlowWidget(const GlowSpec& defaultSpec, QWidget* child, Opts o, QWidget* parent = nullptr);
};

#define ZM_GLOW_WIDGET(Name)                                                                  \
    class Name : public GlowWidget {                                                          \
    public:                                                                                   \
        static const GlowSpec& defaultSpec();                                                 \
        explicit Name(QWidget* child, GlowWidget::Opts o = {}, QWidget* parent = nullptr)     \
            : GlowWidget(defaultSpec(), child, std::move(o), parent) {}                       \
    };

ZM_GLOW_WIDGET(Ping)
ZM_GLOW_WIDGET(BreathKf)
ZM_GLOW_WIDGET(Glow)
ZM_GLOW_WIDGET(BarGlow)
ZM_GLOW_WIDGET(LiveDot)
ZM_GLOW_WIDGET(Spot)
ZM_GLOW_WIDGET(DotW)

#undef ZM_GLOW_WIDGET

// A text shadow made from a sampled glow layer.
struct TextShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    bool operator==(const TextShadow& o) const {
        return color.rgba() == o.color.rgba() && offset == o.offset && blurRadius == o.blurRadius;
    }
};

// Feeds a glow's samples to text shadows: the builder gets the list on every frame.
class TextGlow : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(const QVector<TextShadow>& shadows)>;
    TextGlow(GlowSpec spec, Builder builder, std::optional<std::chrono::milliseconds> period = std::nullopt,
             bool enabled = true, QWidget* child = nullptr, QWidget* parent = nullptr);
    static QVector<TextShadow> shadowsOf(const QVector<GlowSpec::Sh>& sampled);
    const QVector<TextShadow>& shadows() const { return shadows_; }
    anim::Loop* loop() const { return loop_; }

private:
    GlowSpec spec_;
    Builder builder_;
    QVector<TextShadow> shadows_;
    bool built_ = false;
    anim::Loop* loop_ = nullptr;
};

// The amount field's ring and breathing blue glow (3.6 s).
class AFieldGlow : public decor::DecorBox {
    Q_OBJECT
public:
    AFieldGlow(QWidget* child, double radius, QColor color, QWidget* parent = nullptr);
    double k() const { return k_; }
    anim::Loop* loop() const { return loop_; }
    // The box shadows of the current frame.
    DsShadows shadows() const;

private:
    double radius_;
    QColor color_;
    double k_ = 0;
    anim::Loop* loop_ = nullptr;
};

// A field breathing in the accent of its theme.
class FieldBreathG3 : public GlowPulse {
    Q_OBJECT
public:
    FieldBreathG3(QWidget* child, double radius, bool active = true, QWidget* parent = nullptr);
};

// The logo tile with a breathing halo 6 pixels beyond it.
class NkGlowHalo : public decor::DecorBox {
    Q_OBJECT
public:
    explicit NkGlowHalo(QWidget* tile, QWidget* parent = nullptr);
    static const KfSpec& spec();
    KfFrame frame() const { return frame_; }
    anim::Loop* loop() const { return loop_; }

private:
    KfFrame frame_;
    anim::Loop* loop_ = nullptr;
};

// The named glows, each built once at first use.
struct Glows {
    static const GlowSpec& aPing();
    static const GlowSpec& aCall();
    static const GlowSpec& aNew();
    static const GlowSpec& aRecv();
    static const GlowSpec& aApply();
    static const GlowSpec& a2Ping();
    static const GlowSpec& a2PingOk();
    static const GlowSpec& a2PingBad();
    static const GlowSpec& axPingOk();
    static const GlowSpec& n9Ping();
    static const GlowSpec& n9PingOk();
    static const GlowSpec& n9PingBad();
    static const GlowSpec& nkPing();
    static const GlowSpec& pcPing();
    static const GlowSpec& pcPingBad();
    static const GlowSpec& pcLive();
    static const GlowSpec& obSpot();
    // A new ping on every call.
    static GlowSpec axPing(const QColor& color = QColor(0xFF3D6BFF), double alpha = 0.45);

    static const GlowSpec& aCard();
    static const GlowSpec& aDue();
    static const GlowSpec& aPill();
    static const GlowSpec& aWarn();
    static const GlowSpec& bsWarn();
    static const GlowSpec& aRed();
    static const GlowSpec& nkGlowTxt();
    static const GlowSpec& a2Halo2();
    static const GlowSpec& bsBreath();
    static const GlowSpec& zmBreath();
    static const GlowSpec& zmWarn();
    static const GlowSpec& n9Breath();
    static const GlowSpec& a2Breath();
    static const GlowSpec& n2Glow();
    static const GlowSpec& pcGlow();
    static const GlowSpec& pcBarGlow();
    static const GlowSpec& obDotW();
    static const GlowSpec& aTile();
};

struct G1Glows {
    static const GlowSpec& a2PingOk3();
    static const GlowSpec& aGlowOff();
    // The field ring in the colour (at its own alpha) and a blue glow; built on every call.
    static GlowSpec aField(const QColor& color, double blur = 20);
};

struct GlowsG3 {
    // The field glow in the accentSoft of the widget's tokens; built on every call.
    static GlowSpec aField(const QWidget* context);
};
