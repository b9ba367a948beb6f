/*
 * Builds one row of the cart list: picture, texts, and a pill with minus, quantity box and plus.
 * CartLineTile puts the parts together and passes quantity changes to the hooks it was given,
 * while the owner updates it through setLine() or setQty(). The cart_lines functions turn a
 * product into strings, and CartLineInfo wraps, measures and paints them. Its heightForWidth() and
 * paintEvent() must agree on fonts, gaps and line counts, as the layout gives the row the height
 * that the first one works out.
 */
#include "screens/kassa/cart_line_tile.h"
#include "ui/ds_labels.h"

#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/kassa/qty_box.h"
#include "ui/common_views.h"
#include "ui/ds_icons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

// ---- StepButton ---------------------------------------------------------------

StepButton::StepButton(const QString& icon, DsTap tap, bool primary, QWidget* parent)
    : DsTappable(parent), icon_(icon), primary_(primary) {
    setOnTap(std::move(tap));
    setFixedSize(38, 38);
    setPressScale(0.94);
    setCursor(Qt::PointingHandCursor);
    // A tap on the button leaves the keyboard focus where it is, for example in a field being
    // typed in.
    setFocusPolicy(Qt::NoFocus);
}

// The button does not draw this shadow, because a widget cannot paint outside its own rectangle.
// StepperPill and CartLineTile both take it from here, so their parts of it match.
DsShadows StepButton::primaryShadows(const AppTokens& t) {
    return {DsShadow{theme::withOpacity(t.accent, 0.4), {0, 4}, 12, 0}};
}

void StepButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const QRectF box(rect());
    if (primary_) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(box, t));
        p.drawEllipse(box);
    }
    // The ink of a press, inside the circle.
    if (isPressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(primary_ ? QColor(Qt::white) : t.text, 0.12));
        p.drawEllipse(box);
    }
    ds::paintIcon(p, box, icon_, primary_ ? QColor(Qt::white) : t.text, 20);
}

// ---- texts --------------------------------------------------------------------

namespace cart_lines {

// The first text that is not empty wins: the item line, then the barcode, then the PLU. A barcode
// or PLU of spaces alone counts as missing.
QString detailText(const QString& itemLine, const Product& product) {
    if (!itemLine.isEmpty()) return itemLine;
    const QString barcode = product.barcode().value_or(QString()).trimmed();
    if (!barcode.isEmpty()) return barcode;
    const QString plu = product.plu().value_or(QString()).trimmed();
    if (!plu.isEmpty()) return QStringLiteral("PLU ") + plu;
    return {};
}

QString stockWarning(const Product& product, double qty) {
    const double stock = product.stock();
    // A quantity equal to the stock gives no warning. For 5 in the cart and 3 in stock the text
    // names the 3 that are there, not the 2 that are short.
    if (!(qty > stock)) return {};
    return i18n::t(QStringLiteral("stockShort")) + QStringLiteral(": ") + units::qtyText(stock) + QLatin1Char(' ') +
           product.s("unit", QStringLiteral("dona"));
}

QString discountBadge(const Product& product) {
    const double d = product.discountPercent();
    // Written as a negated test so that zero, a negative value and NaN all give no badge.
    if (!(d > 0)) return {};
    return QChar(0x2212) + units::qtyText(d) + QLatin1Char('%');
}

QString linePriceText(const Product& product) {
    return units::priceLabel(product.s("unit", QStringLiteral("dona")), product.priceQty(),
                             carts::productLinePrice(product));
}

} // namespace cart_lines

namespace {

QFont lineNameFont() { return DsType::text(16, {.weight = 600}).font; }
QFont linePriceFont() { return DsType::text(14, {.weight = 600}).font; }
QFont lineBadgeFont() { return DsType::text(12, {.weight = 700}).font; }
QFont lineDetailFont() { return DsType::mono(QColor(), 12, 0.04, 500).font; }
QFont lineWarnFont() { return DsType::text(13).font; }

// Rounded up to whole pixels. Measuring and painting both use this height, so rounding cannot make
// the two drift apart.
qreal lineHeightOf(const QFont& f) { return std::ceil(QFontMetricsF(f).height()); }

} // namespace

CartLineInfo::CartLineInfo(const Product& product, const QString& detail, QWidget* parent)
    : QWidget(parent), name_(product.name().simplified()), price_(cart_lines::linePriceText(product)),
      badge_(cart_lines::discountBadge(product)), detail_(detail) {
    // Presses on the texts go through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag the layout would not ask heightForWidth(), and a name wrapped to two lines
    // would not make the row taller.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void CartLineInfo::textsChanged() {
    // No real width is -1, so both entries stop matching. This comes before updateGeometry(), as a
    // layout that found the old heights would keep the row at its former size.
    hfw_[0] = hfw_[1] = {-1, 0};
    updateGeometry();
    update();
}

void CartLineInfo::setWarning(const QString& w) {
    // An unchanged text returns early and spares a new layout of the row; setQty() comes through
    // here on each quantity change.
    if (w == warning_) return;
    warning_ = w;
    textsChanged();
}

void CartLineInfo::setProduct(const Product& product, const QString& detail) {
    name_ = product.name().simplified();
    price_ = cart_lines::linePriceText(product);
    badge_ = cart_lines::discountBadge(product);
    detail_ = detail;
    textsChanged();
}

void CartLineInfo::setNotice(const QString& n) {
    if (n == notice_) return;
    notice_ = n;
    textsChanged();
}

namespace {

// The text wrapped at the width into at most maxLines lines, the last cut with "…".
QStringList wrappedLines(const QString& text, const QFont& f, qreal width, int maxLines) {
    if (text.isEmpty()) return {};
    // Before the first layout the width can be 0, and no sensible wrapping exists for that, so the
    // text stays one line.
    if (width < 1) return {text};
    const QFontMetricsF fm(f);
    QTextLayout lay(text, f);
    QTextOption o;
    // Breaks between words where it can, and inside a word that is wider than the line.
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lay.setTextOption(o);
    QStringList out;
    lay.beginLayout();
    for (QTextLine l = lay.createLine(); l.isValid(); l = lay.createLine()) {
        l.setLineWidth(width);
        // With maxLines 2 the first line is kept as wrapped. The second starts where the layout
        // put it, but takes all the remaining text, and elidedText() cuts that only if it is too
        // wide.
        if (out.size() == maxLines - 1) {
            // The last line takes the rest, cut.
            out << fm.elidedText(text.mid(l.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(l.textStart(), l.textLength()).trimmed();
    }
    lay.endLayout();
    return out;
}

} // namespace

QStringList CartLineInfo::nameLines(qreal width) const { return wrappedLines(name_, lineNameFont(), width, 2); }

QStringList CartLineInfo::warningLines(qreal width) const { return wrappedLines(warning_, lineWarnFont(), width, 2); }

QStringList CartLineInfo::noticeLines(qreal width) const { return wrappedLines(notice_, lineWarnFont(), width, 2); }

int CartLineInfo::heightForWidth(int w) const {
    // The last two widths are remembered, because the layout asks for the real width and the size
    // hints ask for others, such as 160. After 300 and 160, asking for 200 pushes out 300.
    for (const auto& [width, height] : hfw_)
        if (width == w) return height;
    // An empty name still reserves one line. The name, notice and warning count as many lines as
    // they wrap to, while price and detail take one each, since they are shrunk or cut to fit.
    qreal h = lineHeightOf(lineNameFont()) * qMax<qsizetype>(1, nameLines(w).size());
    // The 1 is the gap that paintEvent() leaves between name and price.
    h += 1 + lineHeightOf(linePriceFont());
    h += lineHeightOf(lineWarnFont()) * noticeLines(w).size();
    if (!detail_.isEmpty()) h += lineHeightOf(lineDetailFont());
    h += lineHeightOf(lineWarnFont()) * warningLines(w).size();
    hfw_[1] = hfw_[0];
    hfw_[0] = {w, int(std::ceil(h))};
    return hfw_[0].second;
}

QSize CartLineInfo::sizeHint() const { return {160, heightForWidth(160)}; }
// The height is taken at the current width, so the minimum grows when a narrow row wraps its
// texts. The 40 px floor serves a widget that has no useful width yet.
QSize CartLineInfo::minimumSizeHint() const { return {40, heightForWidth(qMax(40, width()))}; }

void CartLineInfo::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal w = width();
    qreal y = 0;
    // Centred in the height the row gives.
    y = qMax<qreal>(0, (height() - heightForWidth(width())) / 2.0);

    const QFont nf = lineNameFont();
    const qreal nh = lineHeightOf(nf);
    p.setFont(nf);
    p.setPen(t.text);
    for (const QString& l : nameLines(w)) {
        p.drawText(QRectF(0, y, w, nh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l);
        y += nh;
    }
    y += 1;

    // The price shrinks to leave room for the badge rather than being cut.
    const QFont bf = lineBadgeFont();
    // The 12 px are the padding of the badge's pill, 6 on each side of the centred text.
    const qreal badgeW = badge_.isEmpty() ? 0 : std::ceil(QFontMetricsF(bf).horizontalAdvance(badge_)) + 12;
    const qreal ph = lineHeightOf(linePriceFont());
    const qreal priceRoom = qMax<qreal>(10, w - (badgeW > 0 ? badgeW + 6 : 0));
    QFont pf = linePriceFont();
    const qreal natural = QFontMetricsF(pf).horizontalAdvance(price_);
    // For a width of 200 and a badge of 40, the price has 154 px. At 14 px a price 220 wide
    // becomes int(14 * 154 / 220) = 9 px. The size does not go below 8.
    if (natural > priceRoom) pf.setPixelSize(qMax(8, int(pf.pixelSize() * priceRoom / natural)));
    p.setFont(pf);
    p.setPen(t.accentStrong);
    // Measured again with the final font, so the badge follows the drawn price. At the 8 px floor
    // the price may still be wider than its room, and the minimum then keeps the badge in place.
    const qreal priceW = qMin(priceRoom, QFontMetricsF(pf).horizontalAdvance(price_));
    p.drawText(QRectF(0, y, priceRoom, ph), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, price_);
    if (badgeW > 0) {
        const qreal bh = std::ceil(QFontMetricsF(bf).height()) + 2;
        const QRectF pill(priceW + 6, y + (ph - bh) / 2, badgeW, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(t.okSoft);
        p.drawRoundedRect(pill, theme::radius::sm, theme::radius::sm);
        p.setFont(bf);
        p.setPen(t.okStrong);
        p.drawText(pill, Qt::AlignCenter, badge_);
    }
    // The step uses the height of the unshrunk font, the same as heightForWidth(), so a shrunk
    // price does not shift the lines below.
    y += ph;

    // A price that changed while the line waited: told right under the price.
    const QFont nf2 = lineWarnFont();
    const qreal nh2 = lineHeightOf(nf2);
    p.setFont(nf2);
    p.setPen(t.warnStrong);
    for (const QString& l : noticeLines(w)) {
        p.drawText(QRectF(0, y, w, nh2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l);
        y += nh2;
    }

    if (!detail_.isEmpty()) {
        const QFont df = lineDetailFont();
        const qreal dh = lineHeightOf(df);
        p.setFont(df);
        p.setPen(t.muted);
        p.drawText(QRectF(0, y, w, dh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(df).elidedText(detail_, Qt::ElideRight, w));
        y += dh;
    }
    // The figures of the warning matter most: it wraps rather than losing them.
    const QFont wf = lineWarnFont();
    const qreal wh = lineHeightOf(wf);
    p.setFont(wf);
    p.setPen(t.badStrong);
    for (const QString& l : warningLines(w)) {
        p.drawText(QRectF(0, y, w, wh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l);
        y += wh;
    }
}

// ---- CartLineTile -------------------------------------------------------------

namespace {

// The 48-px box behind the picture.
class LineThumbBox : public QWidget {
public:
    LineThumbBox(const Product& product, QWidget* parent) : QWidget(parent) {
        setFixedSize(48, 48);
        auto* thumb = new ProductThumb(product.imageUrl(), product.name(), 46, this);
        // A 46 px picture at (1, 1) in a box of 48 leaves 1 px free on each side for the outline.
        thumb->move(1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        ds::paintOutlinedBox(p, rect(), t.surface2, t.line, 14);
    }
};

// The pill around the stepper; the plus button's shadow lies over its fill.
class StepperPill : public QWidget {
public:
    using QWidget::QWidget;
    // Has to be a direct child of the pill, as its geometry() is read in the pill's coordinates.
    // Null means no shadow is drawn.
    QWidget* shadowed = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface2);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Drawn after the fill, which would cover it otherwise. Children are painted after their
        // parent, so the button itself still lies on top.
        if (shadowed)
            theme::paintShadows(p, QRectF(shadowed->geometry()), shadowed->height() / 2.0, StepButton::primaryShadows(t));
    }
};

} // namespace

CartLineTile::CartLineTile(const QString& key, const Product& product, double qty, const QString& detail, Hooks hooks,
                           QWidget* parent)
    : QWidget(parent), key_(key), product_(product) {
    setObjectName(QStringLiteral("line-") + key);
    setMinimumHeight(72);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
    row->setSpacing(0);
    row->addWidget(new LineThumbBox(product, this), 0, Qt::AlignVCenter);
    row->addSpacing(theme::space::base);
    info_ = new CartLineInfo(product, detail, this);
    // The warning is set from the start, so a line that already exceeds the stock shows it before
    // any quantity change.
    info_->setWarning(cart_lines::stockWarning(product, qty));
    row->addWidget(info_, 1);
    row->addSpacing(theme::space::sm);

    auto* pill = new StepperPill(this);
    pill_ = pill;
    pill_->setFixedHeight(44);
    auto* pl = new QHBoxLayout(pill_);
    pl->setContentsMargins(theme::space::hair, theme::space::hair, theme::space::hair, theme::space::hair);
    pl->setSpacing(0);
    // Each button keeps its own copy of the hook, which may be empty and is checked on each tap.
    // The buttons only report -1 or +1; the new quantity comes back through setQty().
    auto step = hooks.step;
    minus_ = new StepButton(QStringLiteral("remove"), [step] { if (step) step(-1); }, false, pill_);
    minus_->setObjectName(QStringLiteral("minus-") + key);
    pl->addWidget(minus_);
    box_ = new QtyBox(key, qty, product.s("unit", QStringLiteral("dona")), std::move(hooks.typed), pill_);
    pl->addWidget(box_);
    plus_ = new StepButton(QStringLiteral("add"), [step] { if (step) step(+1); }, true, pill_);
    plus_->setObjectName(QStringLiteral("plus-") + key);
    pl->addWidget(plus_);
    pill->shadowed = plus_;
    row->addWidget(pill_, 0, Qt::AlignVCenter);
}

void CartLineTile::setQty(double qty) {
    box_->setQty(qty);
    // The warning depends on the quantity, so it is worked out again with each change, against the
    // stock of the product the tile holds.
    info_->setWarning(cart_lines::stockWarning(product_, qty));
}

void CartLineTile::setLine(const Product& product, double qty, const QString& detail, const QString& notice) {
    // The maps are compared so that a mere change of quantity does not rebuild and wrap the texts
    // again. The detail is handed over together with the product.
    if (product.map() != product_.map()) {
        product_ = product;
        info_->setProduct(product, detail);
    }
    // Outside the test above, because the notice can appear or go away while the product stays the
    // same.
    info_->setNotice(notice);
    // Comes after product_ is replaced, since setQty() compares with that product's stock. The
    // other way round, the new quantity would be checked against the old stock.
    setQty(qty);
}

void CartLineTile::setDivider(bool on) {
    if (on == divider_) return;
    divider_ = on;
    update();
}

void CartLineTile::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (divider_) p.fillRect(QRectF(0, 0, width(), 1), t.line);
    // The plus button's shadow reaches below the pill: the tile has the room for it.
    const QRect plus(plus_->mapTo(this, QPoint(0, 0)), plus_->size());
    // The tile is painted before the pill, whose fill then covers the part inside it. That is why
    // StepperPill draws the same shadow again.
    theme::paintShadows(p, QRectF(plus), plus.height() / 2.0, StepButton::primaryShadows(t));
}
