#pragma once
// Icons of the controls: Material icon names drawn with the bundled icon font
// (its ligatures turn a name such as "wifi_off" into the icon). The glyph
// module may install its own painter; every control draws through this one.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace ds {

enum class IconStyle { Filled, Outlined, Round };

// The icon a turning spinner shows (a name of the bundled font: one it lacks draws nothing).
inline constexpr const char* kSpinnerIcon = "autorenew";

QFont iconFont(qreal pixelSize, IconStyle style = IconStyle::Round);

using IconPainter = std::function<void(QPainter&, const QRectF& box, const QString& name, const QColor&, qreal size)>;
// Null restores the icon-font painter.
void setIconPainter(IconPainter painter);
// Draws the icon centred in the box.
void paintIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color, qreal size);

} // namespace ds

// One icon of a given size and colour; no colour = the text colour in force.
class DsIcon : public QWidget {
    Q_OBJECT
public:
    explicit DsIcon(const QString& name, qreal size = 20, QWidget* parent = nullptr);
    QString name() const { return name_; }
    void setName(const QString& n);
    qreal iconSize() const { return size_; }
    void setIconSize(qreal s);
    void setColor(const QColor& c);
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    qreal size_;
    QColor color_;
};
