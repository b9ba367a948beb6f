/*
 * Turns a product's stock and price into texts, tones and the tappable tiles of found products.
 * The free functions hold the rules, PriceCol measures and draws the price, and ResultTile sets
 * thumbnail, texts, price and plus in one row. The texts are worked out once, at construction, so
 * a changed product needs a new tile, while colours are looked up at each paint. The child widgets
 * let mouse events through, so a tap on them lands on the tile.
 */
#include "screens/kassa/sale_results.h"

#include "core/i18n.h"
#include "core/narx.h"
#include "core/units.h"
#include "ui/common_views.h"
#include "ui/ds_icons.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace sale_results {

// The negated test makes a NaN stock count as none too. The threshold itself still warns: with
// none set, 3 gives "warn" and 3.5 the empty tone.
QString stockTone(const Product& product) {
    const double stock = product.stock();
    if (!(stock > 0)) return QStringLiteral("bad");
    const double low = product.lowStockThreshold().value_or(3);
    return stock <= low ? QStringLiteral("warn") : QString();
}

QString stockLine(const Product& product) {
    return i18n::tx(QStringLiteral("Qoldiq"), QStringLiteral("Остаток")) + QStringLiteral(": ") +
           units::qtyWithUnit(product.stock(), product.s("unit", QStringLiteral("dona")));
}

// Both texts share the unit and the basis, so the two figures can be compared. An empty struck
// text is what PriceCol::discounted() reads as "no discount", and it removes the second row of the
// column.
PriceTexts priceTexts(const Product& product) {
    const QString unit = product.s("unit", QStringLiteral("dona"));
    const auto basis = product.priceQty();
    const double sell = product.sellPrice();
    if (product.discountPercent() > 0)
        return {units::priceLabel(unit, basis, narx::priceAfter(sell, product.discountPercent())),
                units::priceLabel(unit, basis, sell)};
    return {units::priceLabel(unit, basis, sell), QString()};
}

} // namespace sale_results

// ---- PriceCol -----------------------------------------------------------------

PriceCol::PriceCol(const Product& product, qreal size, QWidget* parent)
    : QWidget(parent), texts_(sale_results::priceTexts(product)), size_(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is frozen here from the texts and size set in the initialiser list; only the
    // width is left to the layout.
    setFixedHeight(sizeHint().height());
}

QFont PriceCol::priceFont() const { return DsType::text(size_, {.weight = 700}).font; }

QFont PriceCol::struckFont() const {
    QFont f = DsType::text(12).font;
    f.setStrikeOut(true);
    return f;
}

// The wider text decides the width. Rounding up and adding a pixel keeps the hint above the
// natural text width, so priceFontToFit leaves the fonts alone at that width.
QSize PriceCol::sizeHint() const {
    const QFontMetricsF pm(priceFont()), sm(struckFont());
    qreal w = pm.horizontalAdvance(texts_.price);
    qreal h = pm.height();
    if (discounted()) {
        w = qMax(w, sm.horizontalAdvance(texts_.struck));
        h += sm.height();
    }
    return {int(std::ceil(w)) + 1, int(std::ceil(h))};
}

namespace {

// The font made smaller until the text fits the width (never below 8 px).
QFont priceFontToFit(QFont f, const QString& text, qreal width) {
    // Scales in proportion and cuts to whole pixels: a 17 px font whose text is 100 wide gets
    // int(17 * 80 / 100) = 13 px in a width of 80. A font sized in points reports a pixel size of
    // -1 and is returned unchanged.
    const qreal natural = QFontMetricsF(f).horizontalAdvance(text);
    if (natural > width && natural > 0 && f.pixelSize() > 0)
        f.setPixelSize(qMax(8, int(f.pixelSize() * width / natural)));
    return f;
}

} // namespace

void PriceCol::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Squeezed by a narrow row, the figures shrink rather than lose digits.
    const qreal ph = std::ceil(QFontMetricsF(priceFont()).height());
    p.setFont(priceFontToFit(priceFont(), texts_.price, width()));
    p.setPen(discounted() ? t.okStrong : t.text);
    const int right = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    p.drawText(QRectF(0, 0, width(), ph), right, texts_.price);
    if (!discounted()) return;
    p.setFont(priceFontToFit(struckFont(), texts_.struck, width()));
    p.setPen(t.muted);
    // The row starts below the full height of the unshrunk price font, so a squeezed price does
    // not pull it up.
    p.drawText(QRectF(0, ph, width(), std::ceil(QFontMetricsF(struckFont()).height())), right, texts_.struck);
}

// ---- ResultTile ---------------------------------------------------------------

namespace {

QFont resultNameFont() { return DsType::text(16, {.weight = 600}).font; }
QFont resultSmallFont() { return DsType::text(13).font; }

// The name, the item line and the stock line, painted.
class ResultText : public QWidget {
public:
    // The height depends on whether the tile has an item line, so the tile must have its texts set
    // before it creates this widget.
    explicit ResultText(ResultTile* tile) : QWidget(tile), tile_(tile) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(sizeHint().height());
    }
    // Two rows, or three with an item line; paintEvent steps down by the same rounded heights, so
    // both must change together.
    QSize sizeHint() const override {
        const qreal small = std::ceil(QFontMetricsF(resultSmallFont()).height());
        qreal h = std::ceil(QFontMetricsF(resultNameFont()).height()) + small;
        if (!tile_->itemLine().isEmpty()) h += small;
        return {120, int(h)};
    }
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal w = width();
        const int left = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        const QFont nf = resultNameFont(), sf = resultSmallFont();
        const QFontMetricsF nm(nf), sm(sf);
        const qreal nh = std::ceil(nm.height()), sh = std::ceil(sm.height());
        qreal y = 0;
        p.setFont(nf);
        p.setPen(t.text);
        p.drawText(QRectF(0, y, w, nh), left, nm.elidedText(tile_->product().name().simplified(), Qt::ElideRight, w));
        y += nh;
        p.setFont(sf);
        if (!tile_->itemLine().isEmpty()) {
            p.setPen(t.muted);
            p.drawText(QRectF(0, y, w, sh), left, sm.elidedText(tile_->itemLine(), Qt::ElideRight, w));
            y += sh;
        }
        p.setPen(tile_->stockColor());
        p.drawText(QRectF(0, y, w, sh), left, sm.elidedText(tile_->stockText(), Qt::ElideRight, w));
    }

private:
    ResultTile* tile_;
};

// The 32-px accent-soft circle with its "+".
class AddDot : public QWidget {
public:
    explicit AddDot(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawEllipse(QRectF(rect()));
        ds::paintIcon(p, QRectF(rect()), QStringLiteral("add"), t.accentStrong, 18);
    }
};

} // namespace

// Only the text column has a stretch, so the spare width of the row goes to it and not to the
// price or the plus.
ResultTile::ResultTile(const Product& product, const QString& itemLine, DsTap tap, QWidget* parent)
    : DsTappable(parent), product_(product), itemLine_(itemLine), stock_(sale_results::stockLine(product)) {
    setOnTap(std::move(tap));
    setCursor(Qt::PointingHandCursor);
    setPressScale(0.99);
    setMinimumHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
    row->setSpacing(0);
    auto* thumb = new ProductThumb(product.imageUrl(), product.name(), 46, this);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(thumb, 0, Qt::AlignVCenter);
    row->addSpacing(theme::space::base);
    text_ = new ResultText(this);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    row->addSpacing(theme::space::sm);
    price_ = new PriceCol(product, 17, this);
    row->addWidget(price_, 0, Qt::AlignVCenter);
    row->addSpacing(theme::space::md);
    plus_ = new AddDot(this);
    row->addWidget(plus_, 0, Qt::AlignVCenter);
}

QColor ResultTile::stockColor() const {
    const QString tone = sale_results::stockTone(product_);
    const AppTokens& t = tk(this);
    return tone.isEmpty() ? t.muted : t.tone(tone).strong;
}

// The limit is 36 % of the width, cut to whole pixels and at least 60: a tile 360 wide allows 129,
// one 150 wide would give 54 and so gets 60.
void ResultTile::resizeEvent(QResizeEvent* e) {
    DsTappable::resizeEvent(e);
    // The name and the stock keep most of a narrow row; the price shrinks into the rest.
    price_->setMaximumWidth(qMax(60, int(width() * 0.36)));
}

// Both layers lie under the child widgets, which paint after their parent; the press tint covers
// the divider as well.
void ResultTile::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    // The divider stops 70 px from the left, under the texts.
    if (divider_) p.fillRect(QRectF(70, 0, width() - 70, 1), t.line);
    if (isPressed()) p.fillRect(rect(), theme::withOpacity(t.text, 0.05));
}
