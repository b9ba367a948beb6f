/*
 * Gives the inventory screens their shared rules for dates, stock, sorting and file names, and
 * their photo and barcode widgets. A thumbnail draws from the image cache and repaints when the
 * cache reports its address. A click on it goes through openPhotoView to a full-screen viewer page
 * shown as a modal route. The page never closes itself: it emits closeRequested, the route is
 * closed, and the coroutine waiting on that route ends.
 */
#include "screens/inventory/inv_common.h"

#include "core/export_file.h"
#include "ui/image_cache.h"
#include "core/monogram.h"

#include "core/api.h"
#include "core/barcode.h"
#include "core/clock.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/ds_icons.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <qcoro/qcorofuture.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace inv_common {

// A bare date is read as midnight UTC: "2024-05-01" becomes "2024-05-01T00:00:00Z". A blank
// between date and time is turned into the T that the ISO format wants. A date with a time but no
// zone is taken by Qt as local time. Missing, empty or unreadable text gives no value.
std::optional<int64_t> dateMs(const std::optional<QString>& date) {
    if (!date) return std::nullopt;
    QString t = date->trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const QRegularExpression bare(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (bare.match(t).hasMatch()) t += QStringLiteral("T00:00:00Z");
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank >= 0) t[blank] = QLatin1Char('T');
    QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toMSecsSinceEpoch();
}

// Rounds up, so a part of a day ahead counts as a whole one: 1 ms ahead gives 1, 36 hours ahead
// gives 2. In the past it rounds toward zero: 12 hours ago gives 0 and 36 hours ago gives -1.
int daysFrom(int64_t momentMs, int64_t nowMs) {
    return int(std::ceil(double(momentMs - nowMs) / 86'400'000.0));
}

// With a bare date the result is 0 throughout that UTC day after midnight and 1 during the day
// before it.
std::optional<int> daysTo(const std::optional<QString>& date) {
    const auto ms = dateMs(date);
    if (!ms) return std::nullopt;
    return daysFrom(*ms, clock_::nowMs());
}

// A threshold of 0 set on the product still wins; the default stands in only for an absent one.
double lowLimit(const Product& p, double profileDefault) {
    return p.lowStockThreshold().value_or(profileDefault);
}

// Without a shop type in the session, the limit of the "oziq" profile applies.
double lowLimit(const Product& p) {
    return lowLimit(p, shop_types::shopProfile(session::shopType.value_or(QStringLiteral("oziq"))).lowStock);
}

// Stock kept in grams is already the answer. Otherwise the weight of one piece is multiplied by
// the stock: 3.5 g with 4 in stock gives 14. A missing, infinite or NaN weight counts as 0, so it
// can't spoil a sum.
double gramsOf(const Product& p) {
    const QString unit = p.s("unit", QStringLiteral("dona")).toLower();
    if (unit == QLatin1String("gramm") || unit == QLatin1String("g")) return p.stock();
    const double w = p.weightG().value_or(0);
    return std::isfinite(w) ? w * p.stock() : 0;
}

// An unlisted value ranks 99, behind the listed ones. Unlisted values tie with each other, and the
// stable sort in sortProbas leaves them in the order they came.
int probaPos(const QString& proba) {
    static const QStringList order{"375", "585", "750", "916", "925", "999"};
    const int i = int(order.indexOf(proba));
    return i < 0 ? 99 : i;
}

bool sizeBefore(const QString& a, const QString& b) {
    static const QStringList letters{"XS", "S", "M", "L", "XL", "XXL", "3XL"};
    const int ia = int(letters.indexOf(a)), ib = int(letters.indexOf(b));
    // As soon as one side is a letter size the table decides, with 99 for a size it lacks: "M" (2)
    // comes before "XL" (4), and both come before "42" (99).
    if (ia >= 0 || ib >= 0) return (ia < 0 ? 99 : ia) < (ib < 0 ? 99 : ib);
    bool oka = false, okb = false;
    const double na = a.toDouble(&oka), nb = b.toDouble(&okb);
    if (oka && okb) return na < nb;
    return a < b;
}

void sortSizes(QStringList& sizes) { std::stable_sort(sizes.begin(), sizes.end(), sizeBefore); }

void sortProbas(QStringList& probas) {
    std::stable_sort(probas.begin(), probas.end(),
                     [](const QString& a, const QString& b) { return probaPos(a) < probaPos(b); });
}

// The first line is shortened from its end until it fits, then cut back to the last blank inside
// it so that a word isn't split. One long word without a blank is split where the width ends. What
// remains goes on the second line, elided if it is too wide.
QStringList twoNameLines(const QFontMetricsF& fm, const QString& name, qreal width) {
    if (name.isEmpty()) return {};
    if (fm.horizontalAdvance(name) <= width) return {name};
    int cut = int(name.size());
    while (cut > 1 && fm.horizontalAdvance(name.left(cut)) > width) --cut;
    // A blank at position 0 is not used, as cutting there would leave the first line empty.
    const int space = int(name.left(cut).lastIndexOf(QLatin1Char(' ')));
    if (space > 0) cut = space;
    const QString rest = name.mid(cut).trimmed();
    if (rest.isEmpty()) return {name.left(cut)};
    return {name.left(cut), fm.elidedText(rest, Qt::ElideRight, width)};
}

QString initials(const QString& name) { return monogram::initials(name); }

int toneIndex(const QString& name) {
    // FNV-1a over the UTF-16 units: the same tone for a name on every run.
    uint32_t h = 2166136261u;
    for (const QChar c : name) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    // An empty name keeps the starting value 2166136261, which leaves 1, the tone that toneName
    // calls "ok".
    return int(h % 4u);
}

// An index out of range is clamped to the nearest end: -1 gives "accent" and 7 gives "bad".
QString toneName(int index) {
    static const char* names[] = {"accent", "ok", "warn", "bad"};
    return QString::fromLatin1(names[qBound(0, index, 3)]);
}

// Uses the local calendar date, and year-month-day order makes the files sort by date:
// "ombor-2025-03-05.xlsx".
QString defaultExportName() {
    return QStringLiteral("ombor-") + clock_::now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".xlsx");
}

// Turns the server's name into one plain file name: "sales/may.csv" becomes "sales_may.csv" and
// then "sales_may.xlsx". If nothing usable is left, the fallback is returned as it was given.
QString exportFileName(const QString& serverName, const QString& fallback) {
    QString out;
    out.reserve(serverName.size());
    for (const QChar c : serverName) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) out += QLatin1Char('_');
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) continue;
        else out += c;
    }
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return fallback;
    // Only a workbook is ever opened from here, whatever the server called it.
    if (!out.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
        // A dot at position 0 is not taken for the start of an extension, so ".csv" becomes
        // ".csv.xlsx".
        if (dot > 0) out.truncate(dot);
        out = out.trimmed();
        // Cutting the extension can leave a bare dot, as "..a" does, so the name is tested once
        // more.
        if (out.isEmpty() || out == QLatin1String(".")) return fallback;
        out += QStringLiteral(".xlsx");
    }
    return out;
}

QString freeName(const QString& folder, const QString& name) { return export_file::freeName(folder, name); }

// The bytes and the name are taken by value because they must outlive the suspension. The file is
// opened only after the save has finished; if saving throws, the exception reaches the awaiting
// caller and nothing is opened.
QCoro::Task<QString> saveDownloadedFile(QByteArray bytes, QString name) {
    const QString fileName = exportFileName(name, defaultExportName());
    QCoro::Task<QString> saving = export_file::saveBytes(std::move(bytes), fileName);
    const QString path = co_await std::move(saving);
    platform::urls().open(QUrl::fromLocalFile(path));
    co_return QDir::toNativeSeparators(path);
}

// Tries the application-wide navigator first, then the one around the context; with neither it
// returns before a page is created.
QCoro::Task<void> openPhotoViewer(QWidget* context, QString url, QString caption, QWidget* from) {
    Navigator* nav = toast::navigatorKey().currentState();
    if (!nav) nav = Navigator::of(context);
    if (!nav) co_return;
    auto* page = new PhotoViewerPage(url, caption);
    if (from) page->setHeroSource(from);
    ModalOpts opts;
    opts.name = QStringLiteral("photo-viewer");
    // The barrier is transparent because the page paints its own backdrop, whose darkness follows
    // the drag and the opening animation.
    opts.barrier = Qt::transparent;
    opts.place = [](const QSize& area, QWidget*) { return QRect(QPoint(), area); };
    Route* route = nav->openModal(page, opts);
    // Guarded pointers, as the navigator or the route may be gone by the time the page asks to
    // close.
    QPointer<Navigator> n(nav);
    QPointer<Route> r(route);
    QObject::connect(page, &PhotoViewerPage::closeRequested, page, [n, r] {
        if (n && r) n->close(r);
    });
    co_await Navigator::result(route);
}

void openPhotoView(QWidget* context, const std::optional<QString>& address, const QString& caption, QWidget* from) {
    const auto url = Api::imageUrl(address);
    if (!url) return;
    // The lambda captures nothing on purpose of lifetime: its parameters are copied into the
    // coroutine frame, while captures would die with the lambda object when this function returns.
    // Nobody awaits the task, so exceptions end inside it.
    auto task = [](QPointer<QWidget> ctx, QString u, QString c, QPointer<QWidget> f) -> QCoro::Task<void> {
        try {
            co_await openPhotoViewer(ctx, u, c, f);
        } catch (...) {
        }
    };
    task(context, *url, caption, from);
}

} // namespace inv_common

// ---- InvThumb ------------------------------------------------------------------------

InvThumb::InvThumb(const Product& product, qreal size, bool tappable, QWidget* parent)
    : QWidget(parent), product_(product), size_(size), tappable_(tappable), url_(Api::imageUrl(product.imageUrl())) {
    setFixedSize(sizeHint());
    if (url_) {
        if (tappable_) setCursor(Qt::PointingHandCursor);
        QPointer<InvThumb> self(this);
        // The cache announces other addresses too, so only the thumbnail's own one causes a
        // repaint.
        connect(&ImageCache::instance(), &ImageCache::ready, this, [this](const QString& u) {
            if (url_ && u == *url_) update();
        });
    }
}

// Asks for the same decode width as paintEvent, so the answer agrees with what is drawn.
bool InvThumb::showsPlaceholder() const {
    if (!url_) return true;
    return !ImageCache::instance().get(*url_, decodeWidth()).has_value();
}

void InvThumb::paint(QPainter& p, const QRectF& r, const std::optional<QPixmap>& image, const QWidget* w) {
    const AppTokens& t = tk(w);
    const qreal radius = 0.29 * r.width();
    // The clip, pen and brush set below are undone by the restore at the end, so the caller's
    // painter comes back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    if (image && !image->isNull()) {
        p.setClipPath(clip);
        // Covers the square: the shorter side fills it, the rest is cut.
        const QSizeF src = image->deviceIndependentSize();
        // The larger ratio wins. A 200 x 100 picture in a 40 x 40 box gives max(0.2, 0.4) = 0.4,
        // is drawn 80 x 40, and loses 20 on the left and right to the clip.
        const qreal s = qMax(r.width() / src.width(), r.height() / src.height());
        const QSizeF shown(src.width() * s, src.height() * s);
        // The target is in logical units, but the source rectangle must be in the pixmap's real
        // pixels, hence size() here.
        p.drawPixmap(QRectF(r.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), *image,
                     QRectF(QPointF(), image->size()));
    } else {
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface2);
        p.drawPath(clip);
        glyph::paintIcon(p, r, glyph::glyphIcon(QStringLiteral("boxes")), 0.46 * r.width(), t.muted);
    }
    p.restore();
}

void InvThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    std::optional<QPixmap> img;
    if (url_) img = ImageCache::instance().get(*url_, decodeWidth());
    // The half-pixel inset puts the one-pixel outline of the placeholder on whole pixels and keeps
    // it inside the widget.
    paint(p, QRectF(0.5, 0.5, size_ - 1, size_ - 1), img, this);
}

void InvThumb::mouseReleaseEvent(QMouseEvent* e) {
    // The release has to land inside the thumbnail, so dragging off it before letting go cancels
    // the click.
    if (url_ && tappable_ && rect().contains(e->position().toPoint())) {
        inv_common::openPhotoView(this, product_.imageUrl(), product_.name(), this);
        e->accept();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// ---- PhotoViewerPage -------------------------------------------------------------------

PhotoViewerPage::PhotoViewerPage(QString url, QString caption, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), caption_(std::move(caption)) {
    setObjectName(QStringLiteral("photo-viewer"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Lets the page take keyboard focus, which it needs for Escape to reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("photo-viewer-close"));
    close->setAutoRaise(true);
    close->setFixedSize(48, 48);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    auto* icon = new DsIcon(QStringLiteral("close"), 28, close);
    icon->setColor(Qt::white);
    icon->move((48 - icon->width()) / 2, (48 - icon->height()) / 2);
    connect(close, &QToolButton::clicked, this, &PhotoViewerPage::leave);
    close_ = close;
    if (!caption_.isEmpty()) {
        captionLabel_ = new QLabel(this);
        captionLabel_->setTextFormat(Qt::PlainText);
        captionLabel_->setWordWrap(true);
        captionLabel_->setText(caption_);
        DsType::text(14, {.color = QColor(255, 255, 255, 178)}).applyTo(captionLabel_);
        // Mouse input passes through the caption, so a drag that starts on it still moves the
        // photo.
        captionLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto& cache = ImageCache::instance();
    const int w = 1600;
    if (auto img = cache.get(url_, w)) image_ = *img;
    // The signal also comes when loading ended without a picture: an empty answer from the cache
    // at that point marks the photo as failed. Both requests use the same width.
    connect(&cache, &ImageCache::ready, this, [this, w](const QString& u) {
        if (u != url_) return;
        if (auto img = ImageCache::instance().get(url_, w)) image_ = *img;
        else failed_ = true;
        update();
    });
}

// Call it before the page is shown, because showEvent starts the growth. A later call only changes
// the box and keeps the animation object.
void PhotoViewerPage::setHeroSource(QWidget* box) {
    heroSource_ = box;
    if (heroRun_) return;
    heroRun_ = new decor::OneShot(std::chrono::milliseconds(kHeroMs), [this](double v) {
        // Forward, hero_ follows v from 0 to 1. On the way back it falls from where it stood: from
        // 0.6, halfway gives 0.3. The close request waits for the end of the shrink.
        hero_ = heroBack_ ? heroBackFrom_ * (1.0 - v) : v;
        update();
        if (heroBack_ && v >= 1.0) emit closeRequested();
    }, this);
}

// The box in the page's own coordinates. There is none if the box is gone, hidden or in another
// window, and the callers then do without the animation.
std::optional<QRectF> PhotoViewerPage::sourceBox() const {
    if (!heroSource_ || !heroSource_->isVisible() || heroSource_->window() != window()) return std::nullopt;
    const QPoint at = mapFromGlobal(heroSource_->mapToGlobal(QPoint(0, 0)));
    return QRectF(at, heroSource_->size());
}

bool PhotoViewerPage::heroRunning() const { return heroRun_ && heroRun_->running(); }

// Blends each edge and side between the box and the final place. The easing is applied here, so
// hero_ itself stays linear. The box is measured anew on each call, so a box that moves is
// followed.
QRectF PhotoViewerPage::heroRect() const {
    const QRectF to = imageRect();
    const auto from = hero_ < 1.0 ? sourceBox() : std::nullopt;
    if (!from) return to;
    const double e = anim::Curve::easeInOut()(hero_);
    auto mix = [e](qreal a, qreal b) { return a + (b - a) * e; };
    return QRectF(QPointF(mix(from->left(), to.left()), mix(from->top(), to.top())),
                  QSizeF(mix(from->width(), to.width()), mix(from->height(), to.height())));
}

void PhotoViewerPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!heroRun_ || heroPlayed_) return;
    // Marked even if the animation is skipped below, so showing the page again later doesn't play
    // it.
    heroPlayed_ = true;
    if (anim::reduceMotion(this) || !sourceBox()) return;
    heroBack_ = false;
    heroRun_->start();
}

void PhotoViewerPage::leave() {
    if (heroBack_) return;  // already on its way back
    if (!heroRun_ || anim::reduceMotion(this) || !sourceBox()) {
        emit closeRequested();
        return;
    }
    // Back from wherever it stands: a growth cut short shrinks from there.
    heroBackFrom_ = hero_;
    heroBack_ = true;
    // Zoom, pan and drag are part of imageRect, from which the shrink is computed, so they are
    // cleared before it starts.
    scale_ = 1;
    pan_ = {};
    drag_ = 0;
    heroRun_->start();
}

// A null pixmap counts as a failed photo, and the broken-image icon is painted instead.
void PhotoViewerPage::setImage(const QPixmap& pm) {
    image_ = pm;
    failed_ = pm.isNull();
    update();
}

// Fades with the drag in either direction: 200 pixels give 0.5, and from 280 pixels on it stays at
// 0.3.
double PhotoViewerPage::backdropOpacity() const { return qBound(0.3, 1.0 - std::abs(drag_) / 400.0, 1.0); }

void PhotoViewerPage::setScale(double s, QPointF around) {
    Q_UNUSED(around);
    scale_ = qBound(1.0, s, 5.0);
    // At scale 1 the pan is dropped, which brings the photo back to the centre.
    if (scale_ <= 1.0) pan_ = {};
    update();
}

// The photo is fitted whole, then scaled: 1600 x 900 on an 800 x 600 page gives min(0.5, 0.67) =
// 0.5, so 800 x 450 at scale 1. Until a picture is there, a 64 x 64 square stands in for it, so
// the divisions have a size to work with.
QRectF PhotoViewerPage::imageRect() const {
    const QSizeF area = size();
    QSizeF src = image_.isNull() ? QSizeF(64, 64) : image_.deviceIndependentSize();
    const qreal fit = qMin(area.width() / src.width(), area.height() / src.height());
    const QSizeF shown(src.width() * fit * scale_, src.height() * fit * scale_);
    QPointF c = QRectF(QPointF(), area).center() + pan_;
    // Only a downward drag moves the photo; an upward one just changes the backdrop.
    if (drag_ > 0) c.ry() += drag_;
    return QRectF(c - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

void PhotoViewerPage::reset() {
    dragStart_.reset();
    if (drag_ != 0) {
        drag_ = 0;
        update();
    }
}

// A drag to close can start only with the first pointer on an unzoomed photo. A second pointer
// ends it and puts the photo back.
void PhotoViewerPage::pointerDown(QPointF pos) {
    const int before = pointers_;
    pointers_ = qBound(0, pointers_ + 1, 10);
    if (before == 0 && !zoomed()) dragStart_ = pos;
    else dragStart_.reset();
    lastPan_ = pos;
    if (pointers_ >= 2) reset();
}

// Needs exactly one pointer down, so moves without a press do nothing but update lastPan_. An
// unzoomed photo is dragged, a zoomed one is panned.
void PhotoViewerPage::pointerMove(QPointF pos) {
    if (dragStart_ && pointers_ == 1) {
        drag_ = pos.y() - dragStart_->y();
        update();
    } else if (zoomed() && pointers_ == 1) {
        pan_ += pos - lastPan_;
        update();
    }
    lastPan_ = pos;
}

void PhotoViewerPage::pointerUp() {
    pointers_ = qBound(0, pointers_ - 1, 10);
    // Only a downward drag of more than 120 pixels closes the page; at 120 or less the photo
    // returns. The early return skips reset, leaving the rest to leave().
    if (dragStart_ && drag_ > 120) {
        dragStart_.reset();
        leave();
        return;
    }
    reset();
}

// An interrupted gesture never closes the page, however far it was dragged.
void PhotoViewerPage::pointerCancel() {
    pointers_ = qBound(0, pointers_ - 1, 10);
    reset();
}

void PhotoViewerPage::mousePressEvent(QMouseEvent* e) { pointerDown(e->position()); }
void PhotoViewerPage::mouseMoveEvent(QMouseEvent* e) { pointerMove(e->position()); }
void PhotoViewerPage::mouseReleaseEvent(QMouseEvent*) { pointerUp(); }

void PhotoViewerPage::wheelEvent(QWheelEvent* e) {
    // One wheel notch is 120 units, so two notches up multiply the scale by 1.2 * 1.2 = 1.44.
    // Finer devices send fractions of a step.
    const double steps = e->angleDelta().y() / 120.0;
    setScale(scale_ * std::pow(1.2, steps), e->position());
    e->accept();
}

bool PhotoViewerPage::event(QEvent* e) {
    if (e->type() == QEvent::Resize) {
        // The children are in no layout, so they are placed by hand at each resize: the button at
        // the top right, the caption at the bottom.
        close_->move(width() - close_->width() - 12, 12);
        if (captionLabel_) {
            const int w = qMax(100, width() - 48);
            captionLabel_->setFixedWidth(w);
            const QFontMetrics fm(captionLabel_->font());
            // At most two lines.
            const int h = qMin(captionLabel_->heightForWidth(w), fm.lineSpacing() * 2);
            captionLabel_->setFixedHeight(h);
            captionLabel_->move(24, height() - h - 24);
        }
    }
    // The event is still passed on, since the base class hands it to the other handlers.
    return QWidget::event(e);
}

void PhotoViewerPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PhotoViewerPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The backdrop darkens as the photo grows out of its box.
    const double shown = heroSource_ ? hero_ : 1.0;
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * backdropOpacity() * shown))));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF at = heroRect();
    // While the photo is still loading neither branch applies and only the backdrop is seen.
    if (!image_.isNull()) {
        p.drawPixmap(at, image_, QRectF(QPointF(), image_.size()));
    } else if (failed_ || ImageCache::instance().failed(url_)) {
        ds::paintIcon(p, at, QStringLiteral("broken_image"), QColor(255, 255, 255, 138), 64);
    }
}

// ---- Ean13View -------------------------------------------------------------------

namespace {
// White box with the bars drawn module by module in its inner area.
class Ean13Bars final : public QWidget {
public:
    Ean13Bars(QString modules, qreal barHeight, QWidget* parent)
        : QWidget(parent), modules_(std::move(modules)), barHeight_(barHeight) {
        setFixedSize(Ean13View::kBarsWidth + 2 * Ean13View::kSideMargin,
                     qCeil(barHeight_) + 2 * Ean13View::kTopMargin);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The width of a module may be fractional. Each bar is placed from its index, not from the
        // bar before it, so rounding does not add up across the code.
        const qreal module = qreal(Ean13View::kBarsWidth) / qreal(modules_.size());
        const QRectF area(Ean13View::kSideMargin, Ean13View::kTopMargin, Ean13View::kBarsWidth, barHeight_);
        for (qsizetype i = 0; i < modules_.size(); ++i)
            if (modules_.at(i) == QLatin1Char('1'))
                p.fillRect(QRectF(area.left() + qreal(i) * module, area.top(), module, area.height()), Qt::black);
    }

private:
    QString modules_;
    qreal barHeight_;
};
} // namespace

// The bars appear only if the code could be turned into modules; the text below is shown either
// way. A bar height under 1 is raised to 1.
Ean13View::Ean13View(const QString& code, qreal barHeight, QWidget* parent)
    : QWidget(parent), modules_(barcode::ean13Modules(code)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xs);
    if (modules_) {
        box_ = new Ean13Bars(*modules_, std::max<qreal>(barHeight, 1), this);
        col->addWidget(box_, 0, Qt::AlignHCenter);
    }
    label_ = ds::plainLabel(code, DsType::mono(tk(this).text, 13, 2.0 / 13.0, 500), false, this);
    label_->setAlignment(Qt::AlignHCenter);
    col->addWidget(label_);
}
