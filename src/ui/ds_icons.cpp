/*
 * Draws an icon by writing its name as text in an icon font, unless a painter has been installed,
 * which then does the whole job. DsIcon holds a name, size and colour and hands them to the same
 * paint call. The painter is one value for the whole process, and installing it repaints nothing
 * by itself.
 */
#include "ui/ds_icons.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <QPainter>

namespace ds {

namespace {
IconPainter& installed() {
    static IconPainter p;
    return p;
}
} // namespace

QFont iconFont(qreal pixelSize, IconStyle style) {
    QFont f(style == IconStyle::Round      ? fonts::kIconsRound
            : style == IconStyle::Outlined ? fonts::kIconsOutlined
                                           : fonts::kIcons);
    // Qt refuses a pixel size of zero or less, so 0.4, which rounds to 0, becomes 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void setIconPainter(IconPainter painter) { installed() = std::move(painter); }

void paintIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color, qreal size) {
    if (name.isEmpty()) return;
    if (installed()) {
        installed()(p, box, name, color, size);
        return;
    }
    p.save();
    p.setFont(iconFont(size));
    p.setPen(color);
    // A square of the icon's size about the box's centre: size 20 in a 36 x 36 box starts at 8, 8.
    const QRectF r(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    p.drawText(r, Qt::AlignCenter, name);
    p.restore();
}

} // namespace ds

DsIcon::DsIcon(const QString& name, qreal size, QWidget* parent) : QWidget(parent), name_(name), size_(size) {
    // Clicks fall through to the control that holds the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void DsIcon::setName(const QString& n) {
    name_ = n;
    update();
}

void DsIcon::setIconSize(qreal s) {
    size_ = s;
    setFixedSize(sizeHint());
    update();
}

void DsIcon::setColor(const QColor& c) {
    // A button sets its icon's colour while it paints: repainting for the same
    // colour would paint the button again, and so on for as long as it is shown.
    if (c == color_) return;
    color_ = c;
    update();
}

QColor DsIcon::color() const { return color_.isValid() ? color_ : tk(this).text; }

QSize DsIcon::sizeHint() const { return QSize(qCeil(size_), qCeil(size_)); }

void DsIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ds::paintIcon(p, rect(), name_, color(), size_);
}
