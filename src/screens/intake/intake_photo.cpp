// The product photo sent with the line, the reading of a label photo that
// fills the form, and the scan card at the top of the form.
#include "screens/intake/box_field.h"
#include "screens/intake/intake_parts.h"
#include "screens/intake/intake_rules.h"
#include "screens/intake/intake_view.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/photo/photo_picker.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

using namespace std::chrono_literals;

namespace {

QString phT(const char* key, const i18n::Params& params = {}) { return i18n::t(QString::fromLatin1(key), params); }

// The spec is built on the first call and shared by reference afterwards. Scale and opacity dip
// together, to 0.8 and 0.5 at half time, and end on their starting values so that a repeat shows
// no jump.
const KfSpec& n9PulseSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("n9Pulse");
        k.period = 2200ms;
        k.scale = anim::Track{{0, 1}, {0.5, 0.8}, {1, 1}};
        k.opacity = anim::Track{{0, 1}, {0.5, 0.5}, {1, 1}};
        return k;
    }();
    return s;
}

// The 52 is tied to the picture that uses it: with the laser's top of 10, the line travels from 10
// to 62 and back in a picture 72 high. Change the height and this track must change too.
const KfSpec& bsScanSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("bsScan");
        k.period = 3200ms;
        k.ty = anim::Track{{0, 0}, {0.5, 52}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& intakeSpinSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("intakeSpin");
        k.period = 900ms;
        // A linear curve keeps the turning speed even; with easing the ring would slow down once
        // per turn. 360 degrees looks the same as 0, so the wrap is not visible.
        k.curve = anim::Curve::linear();
        k.rotate = anim::Track{{0, 0}, {1, 360}};
        return k;
    }();
    return s;
}

// A small turning progress ring.
QWidget* phSpinner(const QColor& color) {
    auto* icon = new DsIcon(QString::fromLatin1(ds::kSpinnerIcon), 20);
    icon->setColor(color);
    return new Kf(intakeSpinSpec(), icon, {});
}

// The product photo: the picture cut to fill the square, else the add-photo invitation.
class IntakePhotoTile : public DsTappable {
public:
    // The bytes and the flag are separate because a photo can be set without a picture to show.
    // With hasPhoto true and no decodable bytes the tile has neither picture nor invitation, just
    // the plain outlined square; hasPreview() tells the two cases apart.
    explicit IntakePhotoTile(const QByteArray& bytes, bool hasPhoto) {
        setObjectName(QStringLiteral("intakePhotoTile"));
        setFixedSize(84, 84);
        // Bytes that can't be decoded leave the image null, which paintEvent and hasPreview() both
        // test for.
        if (!bytes.isEmpty()) picture_.loadFromData(bytes);
        if (hasPhoto) return;
        const AppTokens& t = tk();
        auto* col = intakeColumn(this, 2);
        col->setContentsMargins(theme::space::xs, theme::space::sm, theme::space::xs, theme::space::xs);
        auto* icon = new DsIcon(QStringLiteral("add_a_photo"), 24);
        icon->setColor(t.muted);
        col->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = ds::plainLabel(phT("takePhoto"), DsType::text(11, {.color = t.muted, .weight = 600}), true);
        text->setAlignment(Qt::AlignCenter);
        // Room for two lines of wrapped text plus 2 pixels, so a long translation can't push the
        // icon out of the 84-pixel square.
        text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2 + 2);
        col->addWidget(text);
        // The labels let the mouse through, so a press on the icon or the words lands on the tile
        // and its tap handler.
        for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(text)}) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool hasPreview() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Half a pixel in on each side puts the 1-wide outline wholly inside the widget; on the
        // bare rect its outer half would be cut off.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(r, theme::radius::card, theme::radius::card);
        p.fillPath(clip, t.surface2);
        if (!picture_.isNull()) {
            // Scaled to cover, cropped in the middle.
            const QSizeF img = picture_.size();
            // The larger ratio makes the picture cover both sides. The target is 83 by 83, so for
            // a 400 by 200 image s is max(0.2075, 0.415) = 0.415, the visible part is 200 by 200
            // image pixels, and src starts at x = 100, y = 0. The null check above keeps the
            // divisions away from zero sizes.
            const double s = std::max(r.width() / img.width(), r.height() / img.height());
            const QSizeF shown(r.width() / s, r.height() / s);
            const QRectF src((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2, shown.width(), shown.height());
            p.setClipPath(clip);
            p.drawImage(r, picture_, src);
            // Clipping ends before the outline is drawn, since the clip runs along the middle of
            // the pen and would shave off its outer half.
            p.setClipping(false);
        }
        p.setPen(QPen(t.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }

private:
    QImage picture_;
};

// The drawing of the scan card: a stylised barcode in four corner brackets,
// kept as a picture until a colour changes.
class IntakeScanArt : public QWidget {
public:
    IntakeScanArt() { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // The laser moving above this widget can cause many repaints, so the bars and brackets are
    // drawn once into kept_ and most paints only copy that image.
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        const QColor bars = theme::withOpacity(t.text, 0.55);
        const QColor corners = t.accent;
        const qreal dpr = devicePixelRatioF();
        // kept_.size() counts device pixels, so it is compared with the widget size times the
        // pixel ratio: 104 by 72 at a ratio of 1.5 needs 156 by 108. A resize or a move to a
        // screen with another scale therefore redraws the picture, as a changed colour does.
        if (kept_.isNull() || bars != bars_ || corners != corners_ || kept_.size() != size() * dpr) {
            bars_ = bars;
            corners_ = corners;
            kept_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter opens, so that the drawing below works in widget units
            // whatever the scale, and drawImage later shows the picture at widget size.
            kept_.setDevicePixelRatio(dpr);
            kept_.fill(Qt::transparent);
            QPainter k(&kept_);
            k.setRenderHint(QPainter::Antialiasing);
            const double w = width(), h = height();
            for (const QRectF& b : intake_view::scanArtBars(w, h)) k.fillRect(b, bars);
            QPen pen(corners, 2.2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            k.setPen(pen);
            // Each bracket is a corner 6 from the edges with two legs of 14. At 104 by 72 the top
            // right one runs from (84, 6) through (98, 6) to (98, 20).
            const QPolygonF legs[] = {
                QPolygonF({QPointF(6, 20), QPointF(6, 6), QPointF(20, 6)}),
                QPolygonF({QPointF(w - 20, 6), QPointF(w - 6, 6), QPointF(w - 6, 20)}),
                QPolygonF({QPointF(6, h - 20), QPointF(6, h - 6), QPointF(20, h - 6)}),
                QPolygonF({QPointF(w - 20, h - 6), QPointF(w - 6, h - 6), QPointF(w - 6, h - 20)}),
            };
            for (const QPolygonF& l : legs) k.drawPolyline(l);
        }
        QPainter p(this);
        p.drawImage(QPointF(0, 0), kept_);
    }

private:
    QImage kept_;
    QColor bars_, corners_;
};

// The small scanner picture: the drawing on a rounded box under a sweeping laser.
class IntakeScanPicture : public QWidget {
public:
    // The drawing becomes a child before the laser, and later siblings stack on top, so the laser
    // passes over the bars. Swapping the two would hide the line behind them.
    IntakeScanPicture() {
        setObjectName(QStringLiteral("intakeScanArt"));
        setFixedSize(104, 72);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        art_ = new IntakeScanArt;
        art_->setParent(this);
        laser_ = new Laser(bsScanSpec(), {.color = tk().accent, .thickness = 2, .inset = 10, .top = 10}, this);
        laser_->setObjectName(QStringLiteral("intakeScanLaser"));
    }

protected:
    // Both children always cover the whole picture. Qt holds back the resize event of a widget
    // that isn't shown yet, so the fixed size set in the constructor doesn't reach this method
    // before art_ and laser_ exist.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        art_->setGeometry(rect());
        laser_->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::paintOutlinedBox(p, rect(), tk(this).surface2, Qt::transparent, 14);
    }

private:
    IntakeScanArt* art_;
    Laser* laser_;
};

// The read-the-label button's face.
class IntakeAiFace : public DsTappable {
public:
    // The state is fixed at construction: a face never switches between idle and reading.
    // refreshPhoto_ builds a new one when the state changes, and also decides whether it gets a
    // tap handler.
    explicit IntakeAiFace(bool reading) {
        setObjectName(QStringLiteral("intakeAiButton"));
        setFixedHeight(48);
        setToolTip(phT("aiReadName"));
        const AppTokens& t = tk();
        auto* r = new QHBoxLayout(this);
        r->setContentsMargins(theme::space::lg, 0, theme::space::lg, 0);
        r->setSpacing(theme::space::md);
        QWidget* lead = nullptr;
        if (reading) {
            lead = phSpinner(t.accentStrong);
            lead->setObjectName(QStringLiteral("intakeAiSpinner"));
        } else {
            auto* spark = new DsIcon(QStringLiteral("auto_awesome"), 20);
            spark->setColor(t.accentStrong);
            lead = new Kf(n9PulseSpec(), spark, {});
        }
        r->addWidget(lead, 0, Qt::AlignVCenter);
        // The label takes all the spare width, which keeps the camera icon at the right edge, and
        // shortens its text instead of widening the button.
        auto* label = new DsElidedText(phT(reading ? "aiNameReading" : "aiReadName"), DsType::text(15, {.color = t.accentStrong, .weight = 700}));
        label->setObjectName(QStringLiteral("intakeAiLabel"));
        r->addWidget(label, 1, Qt::AlignVCenter);
        auto* cam = new DsIcon(QStringLiteral("photo_camera"), 20);
        cam->setColor(t.accentStrong);
        r->addWidget(cam, 0, Qt::AlignVCenter);
        for (QWidget* w : {lead, static_cast<QWidget*>(label), static_cast<QWidget*>(cam)}) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::paintOutlinedBox(p, rect(), tk(this).accentSoft, Qt::transparent, 14);
    }
};

} // namespace

// Tries three sources in order: the "message" entry of an ApiError's details, the error's own
// message, then the general text that any other exception gets at once. An empty string counts as
// missing, so details of {"message": ""} fall through to the next source.
QString intakeErrorMessage(const std::exception& e) {
    if (const auto* a = dynamic_cast<const ApiError*>(&e)) {
        if (a->details.is_object()) {
            const auto it = a->details.find("message");
            // The type is tested before get, which throws on a value that isn't a string; this
            // function runs while an error is being reported and shouldn't raise another.
            if (it != a->details.end() && it->is_string() && !it->get<std::string>().empty())
                return QString::fromStdString(it->get<std::string>());
        }
        if (!a->message.isEmpty()) return a->message;
    }
    return api::errorText(&e);
}

// --- the photo -------------------------------------------------------------------

void IntakeView::setImage(const std::optional<QString>& url) { state_->setImage(url); }

// Starts the coroutine and returns at once, so the caller can't rely on the image being set
// afterwards.
void IntakeView::pickImage() { async::detach(pickImage_(), QStringLiteral("intake: photo")); }

QCoro::Task<void> IntakeView::pickImage_() {
    // The view may be destroyed while the picker is open. The guarded pointer turns null then, and
    // it must be tested after the co_await before any member is touched.
    QPointer<IntakeView> self(this);
    auto task = choosePhoto_();
    const std::optional<QString> url = co_await std::move(task);
    if (!self || !url) co_return;
    setImage(url);
    refresh();
}

// Shared by the product photo and the label reading. A failure is shown here as a toast and then
// returned as nullopt, so both callers need only one test and stop quietly when there is no photo.
QCoro::Task<std::optional<QString>> IntakeView::choosePhoto_() {
    try {
        auto task = photo::pickPhotoDataUrl(this);
        std::optional<QString> url = co_await std::move(task);
        co_return url;
    } catch (const std::exception& e) {
        Toast::error(phT("error"), api::errorText(&e));
    }
    co_return std::nullopt;
}

// --- the label reading -----------------------------------------------------------

void IntakeView::readNameFromPhoto() {
    // Stops a second reading before a picker opens. The button in readBarSlot_ relies on this,
    // because it keeps its handler while a reading runs.
    if (st_.reading) return;
    async::detach(readName_(), QStringLiteral("intake: label reading"));
}

QCoro::Task<void> IntakeView::readName_() {
    if (st_.reading) co_return;
    QPointer<IntakeView> self(this);
    auto pick = choosePhoto_();
    const std::optional<QString> photo = co_await std::move(pick);
    if (!self || !photo) co_return;
    // From here the state object does the work with the picked data URL. Unlike pickImage_, this
    // path doesn't call refresh() itself.
    state_->readLabel(*photo);
}

// --- the views -------------------------------------------------------------------

QWidget* IntakeView::scanCard_() {
    const AppTokens& t = tk();
    auto* body = new QWidget;
    auto* r = new QHBoxLayout(body);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(theme::space::lg);
    r->addWidget(new IntakeScanPicture, 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    auto* c = intakeColumn(texts, 4);
    auto* title = ds::plainLabel(st_.gold ? phT("tagLabel") : i18n::tx(QStringLiteral("Avval skanerlang"), QStringLiteral("Сначала сканируйте")),
                                 DsType::text(16, {.weight = 700}), true);
    title->setObjectName(QStringLiteral("intakeScanTitle"));
    c->addWidget(title);
    c->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Katalogda bo‘lsa nomi va birligi o‘zi to‘ladi"),
                                         QStringLiteral("Если товар есть в каталоге, название и единица заполнятся сами")),
                                DsType::text(13, {.color = t.muted}), true));
    auto* make = new DsButton(phT("makeBarcode"), [this] { makeCode(); }, DsButtonKind::ghost);
    make->setObjectName(QStringLiteral("intakeScanMakeCode"));
    make->setButtonHeight(36);
    c->addWidget(make, 0, Qt::AlignLeft);
    // Despite its name this holds the button, not a host for intakeFill; refreshPhoto_ uses it to
    // show or hide just that button.
    scanCardSlot_ = make;
    r->addWidget(texts, 1, Qt::AlignVCenter);
    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("intakeScanCard"));
    card->setPadding(14);
    card->setRadius(24);
    card->setShadow(true);
    card->setOnTap([this] { scanCamera(); });
    return card;
}

// Brings the photo tile and both reading buttons in line with st_. It can be called after any
// change, because intakeFill rebuilds a part only when its signature differs.
void IntakeView::refreshPhoto_() {
    // Making a code is offered only while the code field is blank; a code of spaces alone counts
    // as blank. The pointer is tested because the card may not have been built.
    if (scanCardSlot_) scanCardSlot_->setVisible(st_.values.code.trimmed().isEmpty());
    // The tile follows photoSig alone: new image bytes under an unchanged signature would leave
    // the old picture on screen, and an empty signature hides the slot.
    intakeFill(photoSlot_, st_.photoSig, [this] {
        auto* tile = new IntakePhotoTile(st_.imageBytes, st_.image.has_value());
        tile->setOnTap([this] { pickImage(); });
        TourTarget::attach(tile, QStringLiteral("intake-photo"));
        return static_cast<QWidget*>(tile);
    });
    const bool reading = st_.reading;
    // The signature is one of two fixed words and never empty, so the button is always visible and
    // is replaced only when a reading starts or ends. In between, the spinner or glow runs on
    // undisturbed.
    intakeFill(readSlot_, reading ? QStringLiteral("reading") : QStringLiteral("idle"), [this, reading] {
        auto* face = new IntakeAiFace(reading);
        if (!reading) face->setOnTap([this] { readNameFromPhoto(); });
        TourTarget::attach(face, QStringLiteral("intake-name-ai"));
        // The lambda's return type is deduced, so both branches must return exactly QWidget*.
        // While reading, the face comes back bare, without the glow.
        if (reading) return static_cast<QWidget*>(face);
        // The radius matches the 14 the face paints its corners with, so the glow follows its
        // shape.
        return static_cast<QWidget*>(new GlowPulse(Glows::n9Breath(), face, GlowPulse::Opts{.radius = 14.0}));
    });
    intakeFill(readBarSlot_, reading ? QStringLiteral("reading") : QStringLiteral("idle"), [this, reading] {
        auto* b = new DsButton(i18n::tx(QStringLiteral("Yorliqdan o‘qish"), QStringLiteral("С этикетки")),
                               [this] { readNameFromPhoto(); }, DsButtonKind::secondary);
        b->setObjectName(QStringLiteral("intakeBarRead"));
        b->setIcon(QStringLiteral("photo_camera"));
        b->setButtonHeight(40);
        b->setLoading(reading);
        return static_cast<QWidget*>(b);
    });
}
