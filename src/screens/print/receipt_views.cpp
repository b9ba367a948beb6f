/*
 * Builds and paints the live picture of the receipt, and the small controls around it. The data
 * path is one way: rowsOf turns a block into rows, stripPlan adds gaps, rules and sizes,
 * ReceiptStrip measures and paints that plan, and ReceiptPreview moves and resizes the strip
 * inside its frame. Controls animate through Transition, which runs on the shared animation clock.
 * A control created in place of an older one takes over what the older one was showing, through
 * takeOver, so a change of state continues from the visible look instead of jumping.
 */
#include "screens/print/receipt_views.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "core/units.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/fonts.h"
#include "ui/perf.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace receipt_views {
namespace {

constexpr QRgb kInk = 0xFF111111;
// Margins of the white strip in pixels: both sides, top and bottom. The bottom one also has to
// hold the 5 pixel teeth of the torn edge.
constexpr int kStripSide = 12, kStripTop = 14, kStripBottom = 18;
constexpr double kLineHeight = 1.35;
const anim::Curve kRcEase = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);

// A map's value as text: strings as they are, numbers written out, anything else empty.
QString rcText(const Json& map, const char* key) {
    // A value that is not an object gives an empty text, so callers can pass whatever the server
    // sent without testing it first.
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    if (it == map.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // Integers are tested before numbers in general, because is_number is true for them too. As a
    // double, 8600123 would be written with six significant digits, as 8.60012e+06. Booleans,
    // nulls and nested values fall through to the empty text.
    if (it->is_number_integer()) return QString::number(it->get<int64_t>());
    if (it->is_number()) return QString::number(it->get<double>());
    return {};
}

// Half up, grouped, a minus in front when negative.
QString rcMoney(double x) {
    // floor(x + 0.5) sends halves upwards for negatives too: 2.5 gives 3, -1.5 gives -1. The sign
    // is taken from the rounded value, so -0.4 prints as 0 and not as -0.
    const double r = std::floor(x + 0.5);
    // The 'f' format with no decimals keeps large sums out of exponent form. The digits are made
    // without a sign, so the grouping sees only digits and the minus is put in front afterwards.
    const QString digits = QString::number(std::abs(r), 'f', 0);
    return (r < 0 ? QStringLiteral("-") : QString()) + i18n::thousands(digits);
}

// For amounts that are whole already; the totals block rounds with json::jsRound before it calls
// this.
QString rcRounded(int64_t v) {
    return (v < 0 ? QStringLiteral("-") : QString()) + i18n::thousands(QString::number(v < 0 ? -v : v));
}

QString rcWhen(const QString& createdAt, bool time) {
    // A creation time that cannot be parsed falls back to the current time, so the date row is
    // never blank. Date and time come from separate calls with the same text.
    const std::optional<QDateTime> at = format::uzDate(createdAt);
    const QDateTime local = (at ? *at : clock_::now()).toLocalTime();
    return time ? local.toString(QStringLiteral("HH:mm")) : local.toString(QStringLiteral("dd.MM.yyyy"));
}

// A single row follows the alignment of its block. A pair row ignores it: the text stands at the
// left and the value at the right.
PreviewRow rcSingle(const QString& text, int weight) { return {false, text, {}, false, weight}; }
PreviewRow rcPair(const QString& text, const QString& value, int weight) { return {false, text, value, true, weight}; }

QFont rcFont(double size, int weight) {
    QFont f(fonts::kMono);
    // Qt needs a positive whole pixel size, so the scaled size is rounded and kept at 1 or more:
    // 11 × 1.25 = 13.75 becomes 14.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A text laid out in a width with the preview's line height; returns its height.
double rcLayText(QPainter* p, const QString& text, const QFont& font, double x, double y, double width,
                 Qt::Alignment align) {
    // Without a painter the same layout runs and only the height comes back. Measuring and
    // painting therefore break lines at the same places.
    QTextLayout layout(text, font);
    QTextOption opt(align);
    // Breaks at words where possible, but splits a word that is wider than the strip instead of
    // letting it run over the edge.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    // The line step comes from the font size and not from the font's own metrics: 11 pixels give
    // 11 × 1.35 = 14.85. Each line is centred in its step, so a fallback font with taller glyphs
    // does not change the spacing.
    const double lh = font.pixelSize() * kLineHeight;
    double h = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, h + (lh - line.height()) / 2));
        h += lh;
    }
    layout.endLayout();
    if (p) layout.draw(p, QPointF(x, y));
    // An empty text still takes one line step.
    return std::max(h, lh);
}

// Any value other than left and right, an empty one included, means centred. The logo branch of
// ReceiptStrip::walk follows the same rule.
Qt::Alignment rcAlign(const QString& align) {
    if (align == QLatin1String("left")) return Qt::AlignLeft;
    if (align == QLatin1String("right")) return Qt::AlignRight;
    return Qt::AlignHCenter;
}

bool rcReduced(const QWidget* w) { return anim::reduceMotion(w) || Perf::lite(); }

} // namespace

// ---- Rows ------------------------------------------------------------------

std::optional<QList<PreviewRow>> rowsOf(const ReceiptBlock& block, const ReceiptLayout& layout,
                                        const std::optional<QString>& logo, const ReceiptData& data) {
    // The result has two kinds of nothing: nullopt for a block with no content to show, and an
    // empty list when items has no lines. stripPlan skips both. A missing or malformed shop
    // becomes an empty object, so the lookups below simply find nothing.
    const Json shop = data.shop && data.shop->is_object() ? *data.shop : Json::object();
    const QString& id = block.id;
    if (id == QLatin1String("logo")) {
        if (!logo) return std::nullopt;
        // The row is only a marker. The picture is not part of it: ReceiptStrip::walk sees the
        // logo flag and paints from its own logo_ and logoWidth_.
        return QList<PreviewRow>{{true, {}, {}, false, 500}};
    }
    if (id == QLatin1String("shop")) {
        const QString name = rcText(shop, "name").trimmed();
        if (name.isEmpty()) return std::nullopt;
        return QList<PreviewRow>{rcSingle(name, 700)};
    }
    if (id == QLatin1String("address")) {
        const QString address = rcText(shop, "address").trimmed();
        if (address.isEmpty()) return std::nullopt;
        return QList<PreviewRow>{rcSingle(address, 500)};
    }
    if (id == QLatin1String("phone")) {
        const QString phone = rcText(shop, "phone").trimmed();
        if (phone.isEmpty()) return std::nullopt;
        return QList<PreviewRow>{rcSingle(format::formatPhone(phone), 500)};
    }
    if (id == QLatin1String("meta")) {
        // The receipt number is a pair with an empty value, which keeps it at the left whatever
        // alignment the block has.
        return QList<PreviewRow>{
            rcPair(i18n::t(QStringLiteral("receipt")) + QStringLiteral(" № ") + QString::number(data.id), {}, 500),
            rcPair(rcWhen(data.createdAt, false), rcWhen(data.createdAt, true), 500)};
    }
    if (id == QLatin1String("seller")) {
        const QString name = data.seller ? rcText(*data.seller, "name") : QString();
        if (name.isEmpty()) return std::nullopt;
        return QList<PreviewRow>{rcPair(i18n::t(QStringLiteral("seller")), name, 500)};
    }
    if (id == QLatin1String("items")) {
        QList<PreviewRow> rows;
        // Two rows for each line: the name, then quantity × price with the product on the right.
        // The product is rounded once, after the multiplication: 0.5 at 2501 shows 1250.5 rounded
        // up to 1251.
        for (const ReceiptLine& line : data.items) {
            rows << rcSingle(line.name, 600);
            rows << rcPair(units::qtyText(line.qty) + QStringLiteral(" × ") + rcMoney(line.price),
                           rcMoney(line.qty * line.price), 500);
        }
        return rows;
    }
    if (id == QLatin1String("totals")) {
        // The total row is there even without payments; each payment adds a row below it.
        QList<PreviewRow> rows{rcPair(i18n::t(QStringLiteral("total")).toUpper(), i18n::group(data.total), 700)};
        if (data.payments && data.payments->is_array()) {
            for (const Json& pay : *data.payments) {
                // Anything but cash and card is labelled as debt, and that includes a payment
                // whose method is missing or not a text.
                const QString method = rcText(pay, "method");
                const char* key = method == QLatin1String("cash")   ? "payCash"
                                  : method == QLatin1String("card") ? "payCard"
                                                                    : "payDebt";
                const Json amount = pay.is_object() && pay.contains("amount") ? pay["amount"] : Json();
                // A missing amount, or one that is not a number, is shown as 0 and the row is
                // kept.
                const double value = amount.is_number() ? amount.get<double>() : 0;
                rows << rcPair(i18n::t(QString::fromLatin1(key)), rcRounded(json::jsRound(value)), 500);
            }
        }
        return rows;
    }
    if (id == QLatin1String("customer")) {
        const QString name = data.customer ? rcText(*data.customer, "name") : QString();
        // Unlike the seller block, this one keeps its row when there is no customer: the label
        // stands with an empty value. The card number below it is the shop's, not the customer's.
        QList<PreviewRow> rows{rcPair(i18n::tx(QStringLiteral("Mijoz"), QStringLiteral("Клиент")), name, 500)};
        const QString card = rcText(shop, "card_number").trimmed();
        if (!card.isEmpty())
            rows << rcSingle(i18n::t(QStringLiteral("cardNumber")) + QStringLiteral(": ") + format::formatCard(card), 500);
        return rows;
    }
    if (id == QLatin1String("note")) {
        const QString note = layout.note.trimmed();
        if (note.isEmpty()) return std::nullopt;
        return QList<PreviewRow>{rcSingle(note, 500)};
    }
    if (id == QLatin1String("thanks")) {
        const QString thanks = layout.thanks.trimmed();
        // An empty thanks text does not hide the block but brings the translated default. To drop
        // the line, the block itself has to be hidden.
        return QList<PreviewRow>{rcSingle(thanks.isEmpty() ? i18n::t(QStringLiteral("receiptThanks")) : thanks, 600)};
    }
    // A block id that is not known here takes no room in the picture.
    return std::nullopt;
}

QList<PlacedRow> stripPlan(const ReceiptLayout& layout, const std::optional<QString>& logo, const ReceiptData& data) {
    QList<PlacedRow> plan;
    for (const ReceiptBlock& block : layout.blocks) {
        if (!block.show) continue;
        const std::optional<QList<PreviewRow>> rows = rowsOf(block, layout, logo, data);
        if (!rows || rows->isEmpty()) continue;
        // First means the first row really placed, not the first block of the layout. When the
        // logo block leads but there is no logo, the next block starts at the top with no gap and
        // no rule.
        const bool first = plan.isEmpty();
        for (int i = 0; i < rows->size(); ++i) {
            PlacedRow placed;
            placed.blockId = block.id;
            placed.row = rows->at(i);
            placed.align = block.align;
            // Base size of 11 pixels times the block's own factor. The product stays fractional
            // here; rcFont rounds it.
            placed.size = 11 * block.k();
            // Rows inside a block are 1 pixel apart, blocks 4, or 6 before a rule. For a shop
            // block followed by a ruled meta block of two rows, the gaps are 0, 6 and 1, and only
            // the second row carries the rule.
            if (i > 0) placed.gap = 1;
            else placed.gap = first ? 0 : (block.line ? 6 : 4);
            placed.rule = i == 0 && block.line && !first;
            plan << placed;
        }
    }
    return plan;
}

// Strip width in pixels for the paper width in millimetres. Any value other than 58 and 80 gets
// the middle width of 232.
int stripWidth(int paper) { return paper == 58 ? 196 : paper == 80 ? 262 : 232; }
// The printer slot is a little wider than its strip: by 14 pixels for 58, by 18 for the others.
// Both functions must know the same paper sizes.
int slotWidth(int paper) { return paper == 58 ? 210 : paper == 80 ? 280 : 250; }
// logoWidth is a percentage of the printable width. The 24 is the two side margins, so it has to
// change together with kStripSide. On the 196 strip, 50 percent gives 172 × 0.5 = 86 pixels.
double logoBoxWidth(int strip, int logoWidth) { return (strip - 24) * logoWidth / 100.0; }

QPainterPath zigzagPath(double w, double h) {
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h - 5);
    double prev = w;
    // Walks the bottom edge from right to left in teeth 10 wide and 5 deep, counted from the left,
    // so a partial tooth falls at the right. For w = 196 the first n is 19: down to (195, h), then
    // up to (190, h - 5).
    for (int n = int(std::ceil(w / 10)) - 1; n >= 0; --n) {
        const double x = 10.0 * n;
        // The tip is left out when it would lie at or beyond the right edge. For w = 232 the first
        // x is 230 and its tip would be at 235, so the edge runs flat for those last 2 pixels.
        if (x + 5 < prev) path.lineTo(x + 5, h);
        path.lineTo(x, h - 5);
        prev = x;
    }
    path.lineTo(0, h - 5);
    path.closeSubpath();
    return path;
}

QList<QLineF> dashSegments(double width) {
    QList<QLineF> out;
    // Dashes of 3 with gaps of 3; the last one is cut at the width. A width of 8 gives 0 to 3 and
    // 6 to 8. The y of 0.5 puts a 1 pixel pen on a whole pixel row.
    for (double x = 0; x < width; x += 6) out << QLineF(x, 0.5, std::min(x + 3, width), 0.5);
    return out;
}

const GlowSpec& rcToastGlow() {
    static const GlowSpec s = [] {
        GlowSpec g;
        g.name = QStringLiteral("rcToast");
        g.period = 2400ms;
        g.curve = anim::Curve::easeInOut();
        ShadowKf layer;
        layer.color = QColor(0xFF12B24A);
        // The first and last values are equal, so the loop closes without a visible step. Blur,
        // spread and offset stay constant and only the strength of the glow breathes.
        layer.alpha = anim::Track{{0, 0.25}, {0.5, 0.45}, {1, 0.25}};
        layer.blur = anim::Track{{0, 30}, {1, 30}};
        layer.spread = anim::Track{{0, 0}, {1, 0}};
        layer.offset = QPointF(0, 12);
        g.layers = {layer};
        return g;
    }();
    return s;
}

const KfSpec& rcPrintSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("rcPrint");
        k.period = 6000ms;
        k.curve = anim::Curve::easeInOut();
        // The strip rises 2 pixels and comes back within one period; the equal ends let the loop
        // repeat without a jump.
        k.ty = anim::Track{{0, 0}, {0.5, -2}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& rcScanSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("rcScan");
        k.period = 4500ms;
        k.curve = anim::Curve::linear();
        // A fraction of the preview's height. The range goes past both ends so the 18 pixel band
        // enters and leaves instead of popping up: at a height of 400 its top runs from -40 to
        // 440.
        k.run = anim::Track{{0, -0.1}, {1, 1.1}};
        return k;
    }();
    return s;
}

// ---- Transitions -----------------------------------------------------------

Transition::Transition(std::chrono::milliseconds duration, Fn fn, QObject* parent)
    : QObject(parent), duration_(duration), fn_(std::move(fn)) {
    // The connection stays for the object's whole life, and onFrame returns at once when idle. The
    // clock's subscription is separate and is held only while running_ is true.
    connect(&anim::AnimClock::instance(), &anim::AnimClock::frame, this, &Transition::onFrame);
}

Transition::~Transition() {
    // Gives back the subscription of a run cut short, for example when a widget is replaced in the
    // middle of its animation.
    if (running_) anim::AnimClock::instance().unsubscribe();
}

// With atMs the run continues one begun elsewhere: progress is counted from that moment, so a
// start time 100 ms ago makes the first frame show 100 ms of progress. Starting again while
// running only moves the start time.
void Transition::start(std::optional<int64_t> atMs) {
    startMs_ = atMs.value_or(anim::AnimClock::nowMs());
    // With reduced motion the end state is delivered at once, and a run already under way is
    // closed by the same call.
    if (anim::reduceMotion()) {
        finish();
        return;
    }
    // Subscribes once per run. A restart must not subscribe a second time, since finish and the
    // destructor give back only one subscription.
    if (!running_) {
        running_ = true;
        anim::AnimClock::instance().subscribe();
    }
    // No real progress equals -1, so the first frame is always reported, even at 0.
    value_ = -1;
    onFrame();
}

void Transition::finish() {
    // running_ is cleared before the callback runs, so a callback that asks for the state sees a
    // finished run. The widgets here then use their resting values rather than an interpolated
    // one.
    if (running_) {
        running_ = false;
        anim::AnimClock::instance().unsubscribe();
    }
    value_ = 1;
    if (fn_) fn_(1);
}

void Transition::onFrame() {
    if (!running_) return;
    // At least 1 ms, so a zero duration does not divide by zero.
    const double d = double(std::max<int64_t>(1, duration_.count()));
    const double v = std::clamp(double(anim::AnimClock::nowMs() - startMs_) / d, 0.0, 1.0);
    if (v >= 1.0) {
        finish();
        return;
    }
    // Several clock ticks can fall into the same millisecond; they would only cause repaints of
    // the same picture.
    if (v == value_) return;
    value_ = v;
    if (fn_) fn_(v);
}

QColor rcMix(const QColor& a, const QColor& b, double k) {
    // Linear mix of the four channels: k = 0 gives a, k = 1 gives b, and values outside are held
    // at the ends.
    k = std::clamp(k, 0.0, 1.0);
    const auto mixOne = [k](double x, double y) { return x + (y - x) * k; };
    return QColor::fromRgbF(float(mixOne(a.redF(), b.redF())), float(mixOne(a.greenF(), b.greenF())),
                            float(mixOne(a.blueF(), b.blueF())), float(mixOne(a.alphaF(), b.alphaF())));
}

void paintRipple(QPainter& p, const QPainterPath& shape, QPointF at, QSizeF size, const QColor& ink, double v) {
    // Distance from the press to the farthest corner, so the circle covers the whole shape at the
    // end wherever the press was. A press at (10, 10) in 100 × 30 needs hypot(90, 20), about 92.
    const double reach = std::hypot(std::max(at.x(), size.width() - at.x()), std::max(at.y(), size.height() - at.y()));
    p.save();
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    // The ink thins out linearly from 0.16 to nothing while the radius grows along its own easing
    // curve, so the ripple needs no separate fade at the end.
    p.setBrush(theme::withOpacity(ink, 0.16 * (1 - v)));
    const double r = reach * anim::Curve::easeOut()(v);
    p.drawEllipse(at, r, r);
    p.restore();
}

// ---- Logo ------------------------------------------------------------------

QImage logoPicture(const std::optional<QString>& url) {
    // One decoded picture is kept: the designer shows one logo at a time.
    static QByteArray lastKey;
    static QImage last;
    const std::optional<QByteArray> bytes = ReceiptLogo::bytesFor(url);
    // No bytes means a null image, and callers then use the placeholder. The kept picture stays,
    // so it need not be decoded again when the same logo returns.
    if (!bytes || bytes->isEmpty()) return {};
    const QByteArray key = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1);
    // The key is a hash of the bytes, so two addresses with the same picture share one decoding.
    // Bytes that cannot be decoded are remembered as a null image too and are not tried again on
    // every paint.
    if (key != lastKey) {
        lastKey = key;
        last = QImage::fromData(*bytes);
    }
    return last;
}

QString placeholderWord() {
    const auto& shop = Session::shop();
    const QString name = shop ? shop->s("name").trimmed() : QString();
    // Only the first word of the session's shop name, in capitals: "green corner" gives GREEN.
    // Without a shop or a name the word is empty and the placeholder shows only its square.
    const QStringList words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first().toUpper();
}

double logoHeightFor(const std::optional<QString>& url, double width, bool large) {
    const QImage img = logoPicture(url);
    // The real proportions count as soon as the picture can be decoded. Otherwise the height
    // follows the placeholder, 3:1 when large and 2.0625:1 when small; paintLogo uses the same two
    // ratios, and they must stay equal for the placeholder to fill its box.
    if (!img.isNull() && img.width() > 0) return width * img.height() / img.width();
    return width / (large ? 3.0 : 2.0625);
}

void paintLogo(QPainter& p, const QRectF& box, const std::optional<QString>& url, bool large) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage img = logoPicture(url);
    if (!img.isNull()) {
        // Fitted whole into the box and centred, never cropped or stretched.
        QSizeF s = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
        p.drawImage(target, img);
        p.restore();
        return;
    }
    const double aspect = large ? 3.0 : 2.0625;
    QSizeF s = QSizeF(aspect, 1).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF ph(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFEDEDED));
    p.drawRoundedRect(ph, large ? theme::radius::sm : theme::radius::md, large ? theme::radius::sm : theme::radius::md);
    p.setClipRect(ph);
    const double sq = large ? 16 : 10;
    const double gap = large ? 6 : 4;
    QFont f(fonts::kDisplay);
    f.setPixelSize(large ? 11 : 9);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    const QString word = placeholderWord();
    const QFontMetricsF fm(f);
    // The word gets what remains beside the square and the gap, with 4 pixels to spare. A longer
    // word is cut by the clip below, not elided, and the square with its word stays centred as a
    // group.
    const double textW = std::min(fm.horizontalAdvance(word), std::max(0.0, ph.width() - sq - gap - 4));
    const double total = sq + (word.isEmpty() ? 0 : gap + textW);
    const double x0 = ph.center().x() - total / 2;
    p.setBrush(QColor(0xFF222222));
    p.drawRoundedRect(QRectF(x0, ph.center().y() - sq / 2, sq, sq), large ? 5 : 3, large ? 5 : 3);
    if (!word.isEmpty()) {
        p.setPen(QColor(0xFF222222));
        p.setFont(f);
        const QRectF textBox(x0 + sq + gap, ph.top(), textW, ph.height());
        p.setClipRect(textBox.intersected(ph));
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word);
    }
    p.restore();
}

LogoImage::LogoImage(std::optional<QString> url, bool large, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), large_(large) {
    setObjectName(QStringLiteral("receiptLogoImage"));
}

void LogoImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintLogo(p, QRectF(rect()), url_, large_);
}

LogoThumb::LogoThumb(std::optional<QString> url, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("receiptLogoThumb"));
    setFixedSize(66, 32);
    // Asked before the address is moved into the image below; afterwards url no longer holds it.
    const bool cached = ReceiptLogo::bytesFor(url).has_value();
    auto* lay = new QVBoxLayout(this);
    // A real picture leaves a 2 pixel rim of the grey backing visible. The placeholder takes the
    // full 66 × 32, which is exactly its ratio of 2.0625.
    const int inset = cached ? 2 : 0;
    lay->setContentsMargins(inset, inset, inset, inset);
    image_ = new LogoImage(std::move(url), false, this);
    lay->addWidget(image_);
}

void LogoThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFEDEDED));
    p.drawRoundedRect(QRectF(rect()), theme::radius::md, theme::radius::md);
}

// from_ is initialised from the clamped fraction_, so fraction_ has to stay declared before it in
// the class.
LogoBar::LogoBar(double fraction, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)), from_(fraction_) {
    setObjectName(QStringLiteral("receiptLogoBar"));
    run_ = new Transition(kBarFillMs, [this](double) { update(); }, this);
    setMaximumWidth(70);
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LogoBar::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.line);
    const QRectF track(rect());
    p.drawRoundedRect(track, 3, 3);
    const QRectF fill(track.left(), track.top(), track.width() * shownFraction(), track.height());
    // At zero neither the fill nor its glow is drawn; otherwise the glow would show at the left
    // end of an empty track.
    if (fill.width() <= 0) return;
    theme::paintShadows(p, fill, 3, {{t.glow, {0, 0}, 10, 0}});
    p.setBrush(t.accent);
    p.drawRoundedRect(fill, 3, 3);
}

double LogoBar::shownFraction() const {
    // The easing is applied here, not in the transition, so another bar that takes over reads the
    // eased position that is really on screen.
    if (!run_->running()) return fraction_;
    return from_ + (fraction_ - from_) * kRcEase(run_->value());
}

// Called on the new bar with the one it replaces. When the old one already shows the new value
// nothing starts; otherwise the fill moves from the shown value, say from 0.5 to 0.6, even if the
// old bar was still moving.
void LogoBar::takeOver(const LogoBar& old) {
    const double shown = old.shownFraction();
    if (shown == fraction_) return;
    from_ = shown;
    // A step made while the fill still moves starts from where it is, afresh.
    run_->start();
}

// ---- Controls --------------------------------------------------------------

Chip::Chip(const QString& label, bool selected, DsTap tap, ChipOpts o, QWidget* parent)
    : DsTappable(parent), label_(label), selected_(selected), o_(std::move(o)) {
    setOnTap(std::move(tap));
    setPressScale(0.98);
    setFixedHeight(o_.height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    colourRun_ = new Transition(kChipColourMs, [this](double) { update(); }, this);
    rippleRun_ = new Transition(kRippleMs, [this](double) { update(); }, this);
}

QColor Chip::background() const { return selected_ ? tk(this).accent : o_.background.value_or(tk(this).surface2); }
QColor Chip::textColour() const { return selected_ ? QColor(Qt::white) : o_.textColor.value_or(tk(this).text); }

// The shown colours and opacity are what is on screen now, while background, textColour and
// contentOpacity are the resting goal. takeOver reads the shown ones from the old chip, so a quick
// second change starts from the half-mixed colour.
QColor Chip::shownBackground() const {
    return colourRun_->running() ? rcMix(fromBg_, background(), colourRun_->value()) : background();
}
QColor Chip::shownText() const {
    return colourRun_->running() ? rcMix(fromFg_, textColour(), colourRun_->value()) : textColour();
}
qreal Chip::shownOpacity() const {
    return colourRun_->running() ? fromOpacity_ + (contentOpacity() - fromOpacity_) * colourRun_->value()
                                 : contentOpacity();
}

void Chip::takeOver(const Chip& old) {
    const QColor bg = old.shownBackground(), fg = old.shownText();
    const qreal op = old.shownOpacity();
    // One difference is enough to start the run, and all three starting values are set together
    // because they share colourRun_.
    if (bg != background() || fg != textColour() || op != contentOpacity()) {
        fromBg_ = bg;
        fromFg_ = fg;
        fromOpacity_ = op;
        colourRun_->start();
    }
    if (old.rippleRun_->running()) {
        // The press usually causes the very change that replaces the chip, so the ripple goes on
        // in the new one from the same point and with the original start time. Starting afresh
        // would make it flash twice.
        rippleAt_ = old.rippleAt_;
        rippleRun_->start(old.rippleRun_->startMs());
    }
}

void Chip::mousePressEvent(QMouseEvent* e) {
    // A disabled chip or another mouse button gets no ripple, but the event still reaches the base
    // class, which handles the tap.
    if (tapEnabled() && e->button() == Qt::LeftButton) {
        rippleAt_ = e->position();
        rippleRun_->start();
    }
    DsTappable::mousePressEvent(e);
}

QSize Chip::sizeHint() const {
    const bool withIcon = !o_.icon.isEmpty();
    const QFontMetrics fm(DsType::text(13, {.weight = withIcon ? 700 : 600}).font);
    // The padding, font weight, icon size of 16 and gap of 6 must match paintEvent, or the label
    // is elided in a chip that was sized for it. The extra pixel covers rounding of the text
    // width.
    const int pad = withIcon ? 13 : 11;
    const int w = pad * 2 + fm.horizontalAdvance(label_) + (withIcon ? 16 + 6 : 0) + 1;
    return {w, o_.height};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The press transform comes first so that background, ripple, icon and text move together.
    applyPress(p);
    p.setOpacity(shownOpacity());
    const QColor bg = shownBackground();
    const QColor fg = shownText();
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), theme::radius::lg, theme::radius::lg);
    if (rippleRun_->running()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), theme::radius::lg, theme::radius::lg);
        paintRipple(p, shape, rippleAt_, size(), fg, rippleRun_->value());
    }
    const bool withIcon = !o_.icon.isEmpty();
    const int pad = withIcon ? 13 : 11;
    QRectF box = QRectF(rect()).adjusted(pad, 0, -pad, 0);
    if (withIcon) {
        ds::paintIcon(p, QRectF(box.left(), (height() - 16) / 2.0, 16, 16), o_.icon, fg, 16);
        box.setLeft(box.left() + 16 + 6);
    }
    p.setPen(fg);
    p.setFont(DsType::text(13, {.weight = withIcon ? 700 : 600}).font);
    const QString shown = p.fontMetrics().elidedText(label_, Qt::ElideRight, int(box.width()) + 1);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

Check::Check(bool on, int size, qreal radius, bool glow, QWidget* parent)
    : QWidget(parent), on_(on), size_(size), radius_(radius), glow_(glow), from_(on ? 1 : 0) {
    setObjectName(QStringLiteral("receiptCheck"));
    setFixedSize(size, size);
    // Clicks pass through to the widget below, so the check is only a picture of the state.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    run_ = new Transition(kCheckMs, [this](double) { update(); }, this);
}

double Check::shownOn() const {
    const double target = on_ ? 1 : 0;
    // Progress from 0 for off to 1 for on. At rest it is exactly 0 or 1, which lets takeOver
    // compare for equality and paintEvent skip the half that is invisible.
    return run_->running() ? from_ + (target - from_) * run_->value() : target;
}

void Check::takeOver(const Check& old) {
    const double shown = old.shownOn();
    if (shown == (on_ ? 1 : 0)) return;
    from_ = shown;
    run_->start();
}

void Check::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double on = shownOn();
    // Off and on looks are cross-faded: at 0.25 the empty border has an opacity of 0.75 and the
    // filled box with its tick 0.25. The border is inset by 1 because its 2 pixel pen is centred
    // on the path.
    if (on < 1) {
        p.setOpacity(1 - on);
        p.setPen(QPen(t.line, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius_ - 1, radius_ - 1);
    }
    if (on > 0) {
        p.setOpacity(on);
        // The glow stays inside the box's own pixels: a soft ring, not a blur past the edge.
        if (glow_) theme::paintShadows(p, box.adjusted(2, 2, -2, -2), radius_, {{t.glow, {0, 0}, 4, 0}});
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawRoundedRect(box, radius_, radius_);
        ds::paintIcon(p, box, QStringLiteral("check"), Qt::white, 0.68 * size_);
    }
}

MoveButton::MoveButton(const QString& glyph, const QString& tooltip, DsTap tap, int size, bool dim, QWidget* parent)
    : DsTappable(parent), glyph_(glyph), size_(size), dim_(dim) {
    setOnTap(std::move(tap));
    setPressScale(0.98);
    setFixedSize(size, size);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void MoveButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    p.setOpacity(contentOpacity());
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface2);
    p.drawRoundedRect(QRectF(rect()), theme::radius::lg, theme::radius::lg);
    p.setPen(t.text);
    p.setFont(DsType::text(17, {.weight = 700}).font);
    p.drawText(QRectF(rect()), Qt::AlignCenter, glyph_);
}

BarButton::BarButton(const QString& label, const QColor& color, qreal fontSize, int padding, DsTap tap, QWidget* parent)
    : DsTappable(parent), label_(label), color_(color), fontSize_(fontSize), padding_(padding) {
    setOnTap(std::move(tap));
    setPressScale(0.98);
    // The room has to be set before it is read back below: the widget is larger than the visible
    // button by these margins, and the button's body itself stays 56 high.
    setShadowRoom(theme::cardShadowRoom());
    const QMargins r = shadowRoom();
    setFixedHeight(56 + r.top() + r.bottom());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

QSize BarButton::sizeHint() const {
    const QFontMetrics fm(DsType::text(fontSize_, {.weight = 600}).font);
    const QMargins r = shadowRoom();
    return {fm.horizontalAdvance(label_) + 2 * padding_ + r.left() + r.right() + 1, 56 + r.top() + r.bottom()};
}

DsShadows BarButton::shadows() const { return tk(this).cardShadow; }

void BarButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    // Without a tap the button is shown at half strength, shadow included, since the opacity is
    // set before paintShadow.
    if (!hasTap()) p.setOpacity(0.5);
    paintShadow(p, 18);
    const QRectF body = bodyRect();
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawRoundedRect(body, theme::radius::x3l, theme::radius::x3l);
    p.setPen(color_);
    p.setFont(DsType::text(fontSize_, {.weight = 600}).font);
    // Text is laid out in the body, not in the whole widget, so the shadow margins do not shift
    // the label. The extra pixel in the elision keeps a label that just fits from losing its end.
    const QRectF inner = body.adjusted(padding_, 0, -padding_, 0);
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(label_, Qt::ElideRight, int(inner.width()) + 1));
}

NewBadge::NewBadge(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setObjectName(QStringLiteral("receiptNewBadge"));
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

QSize NewBadge::sizeHint() const {
    const QFontMetrics fm(DsType::text(12, {.spacing = 0.48, .weight = 700}).font);
    // 18 is the 9 pixels that paintEvent leaves on each side; the spacing and weight of the font
    // must be the same in both places.
    return {fm.horizontalAdvance(label_) + 18 + 1, 26};
}

void NewBadge::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentSoft);
    p.drawRoundedRect(QRectF(rect()), 13, 13);
    p.setPen(t.accentStrong);
    p.setFont(DsType::text(12, {.spacing = 0.48, .weight = 700}).font);
    p.drawText(QRectF(rect()).adjusted(9, 0, -9, 0), Qt::AlignCenter | Qt::TextSingleLine, label_);
}

namespace {

// A filled circle with an optional white icon; an empty icon name leaves the plain circle.
class RcCircle final : public QWidget {
public:
    RcCircle(QColor color, int size, QString icon, int iconSize, QWidget* parent = nullptr)
        : QWidget(parent), color_(std::move(color)), icon_(std::move(icon)), iconSize_(iconSize) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QRectF(rect()));
        if (!icon_.isEmpty()) ds::paintIcon(p, QRectF(rect()), icon_, Qt::white, iconSize_);
    }

private:
    QColor color_;
    QString icon_;
    int iconSize_;
};

// The content of the saved notice: a pulsing check beside a title and a line below it. It paints
// only its surface and border, and savedToast puts the glow around it.
class RcToastCard final : public QWidget {
public:
    explicit RcToastCard(QWidget* parent = nullptr) : QWidget(parent) {
        const AppTokens& t = tk(parent);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
        row->setSpacing(theme::space::md);
        auto* circle = new RcCircle(t.ok, 30, QStringLiteral("check"), 18);
        row->addWidget(new GlowPulse(Glows::n9PingOk(), circle), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = ds::plainLabel(i18n::t(QStringLiteral("printerSaved")),
                                 DsType::text(14, {.color = t.text, .height = 1.3, .weight = 600}), true);
        title->setObjectName(QStringLiteral("receiptSavedTitle"));
        auto* sub = ds::plainLabel(i18n::t(QStringLiteral("receiptSavedSub")),
                               DsType::text(12, {.color = t.muted, .height = 1.3, .weight = 500}), true);
        texts->addWidget(title);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rectangle is inset by half a pixel, so the 1 pixel border falls on whole pixels and
        // is not cut at the widget's edge.
        p.setPen(QPen(t.okSoft, 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
    }
};

} // namespace

// Returns the glowing wrapper, not the card; whoever places or animates the notice handles this
// outer widget.
QWidget* savedToast(QWidget* parent) {
    auto* card = new RcToastCard(parent);
    auto* glow = new GlowPulse(rcToastGlow(), card, GlowPulse::Opts{.radius = 16.0}, parent);
    glow->setObjectName(QStringLiteral("receiptSavedToast"));
    return glow;
}

QWidget* warnDot(int size, QWidget* parent) {
    // The kit's pulsing dot: scale 1 -> 0.85 and opacity 1 -> 0.6 in the middle of 2 s.
    auto* dot = new PulseDot(tk(parent).warn, size, 2000ms, parent);
    dot->setObjectName(QStringLiteral("receiptWarnDot"));
    return dot;
}

// ---- The picture -----------------------------------------------------------

namespace {

// Over the strip: the bottom fade that softens the torn edge, and the frame's border.
class RcFrameOver final : public QWidget {
public:
    explicit RcFrameOver(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(box, theme::radius::x4l, theme::radius::x4l);
        // The fade is a plain rectangle, so the clip keeps it out of the rounded corners. The clip
        // goes away before the border is drawn, because it would cut the outer half of the pen.
        p.setClipPath(clip);
        QLinearGradient fade(0, height() - 26, 0, height());
        // Runs from transparent to the preview's own background colour over the last 26 pixels, so
        // the strip seems to sink into it. Starting from the same colour at zero opacity avoids a
        // grey tint on the way.
        fade.setColorAt(0, theme::withOpacity(t.surface2, 0));
        fade.setColorAt(1, t.surface2);
        p.fillRect(QRectF(0, height() - 26, width(), 26), fade);
        p.setClipping(false);
        p.setPen(QPen(t.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, theme::radius::x4l, theme::radius::x4l);
    }
};

} // namespace

ReceiptStrip::ReceiptStrip(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("receiptStrip")); }

void ReceiptStrip::setContent(QList<PlacedRow> plan, std::optional<QString> logo, int logoWidth, int width) {
    plan_ = std::move(plan);
    logoWidth_ = logoWidth;
    logo_ = std::move(logo);
    width_ = width;
    // The measuring walk reads plan_, logo_, logoWidth_ and width_, so it has to come after all
    // four are set.
    height_ = walk(nullptr);
    update();
}

// One walk both measures, with a null painter, and paints. Every step of y must stay outside the
// painter tests, or the measured height no longer fits what is drawn.
int ReceiptStrip::walk(QPainter* p) const {
    const double inner = width_ - 2 * kStripSide;
    double y = kStripTop;
    for (const PlacedRow& placed : plan_) {
        y += placed.gap;
        if (placed.rule) {
            if (p) {
                p->setPen(QPen(QColor(0xFF999999), 1));
                for (const QLineF& seg : dashSegments(inner)) p->drawLine(seg.translated(kStripSide, y));
            }
            // 1 for the rule and 6 below it. With the gap of 6 above, a ruled block starts 13
            // pixels under the previous row, an unruled one 4.
            y += 1 + 6;
        }
        const PreviewRow& row = placed.row;
        if (row.logo) {
            const double w = logoBoxWidth(width_, logoWidth_);
            // The height is asked for with the large variant, as in paintLogo below, so the
            // placeholder has the same ratio in both.
            const double h = logoHeightFor(logo_, w, true);
            double x = kStripSide + (inner - w) / 2;
            if (placed.align == QLatin1String("left")) x = kStripSide;
            else if (placed.align == QLatin1String("right")) x = kStripSide + inner - w;
            if (p) paintLogo(*p, QRectF(x, y, w, h), logo_, true);
            y += h;
            continue;
        }
        const QFont font = rcFont(placed.size, row.weight);
        if (p) p->setPen(QColor(kInk));
        if (row.pair) {
            const double valueW = QFontMetricsF(font).horizontalAdvance(row.value);
            // The text wraps in what the value leaves, with 6 pixels between them and never less
            // than 1 pixel. Only the text sets the row's height; the value stands beside its first
            // line.
            const double textW = std::max(1.0, inner - 6 - valueW);
            const double h = rcLayText(p, row.text, font, kStripSide, y, textW, Qt::AlignLeft);
            if (p && !row.value.isEmpty())
                rcLayText(p, row.value, font, kStripSide + inner - valueW - 1, y, valueW + 2, Qt::AlignRight);
            y += h;
        } else {
            y += rcLayText(p, row.text, font, kStripSide, y, inner, rcAlign(placed.align));
        }
    }
    return int(std::ceil(y + kStripBottom));
}

void ReceiptStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The edge follows the widget's current size, which ReceiptPreview animates, while walk lays
    // out for the final width_. During a resize the paper grows or shrinks around content that is
    // already final, and the clip cuts what does not fit yet.
    const QPainterPath edge = zigzagPath(width(), height());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(edge);
    p.setClipPath(edge);
    walk(&p);
}

ReceiptPreview::ReceiptPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("receiptPreview"));
    setAccessibleName(i18n::t(QStringLiteral("receiptPreview")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    strip_ = new ReceiptStrip(this);
    fade_ = new RcFrameOver(this);
    // Each step resizes the strip through place, whereas the slot run below only needs a repaint,
    // because the slot is painted by the preview itself.
    sizeRun_ = new decor::OneShot(std::chrono::milliseconds(260), [this](double v) {
        const double e = kRcEase(v);
        shown_ = QSizeF(from_.width() + (target_.width() - from_.width()) * e,
                        from_.height() + (target_.height() - from_.height()) * e);
        place();
    }, this);
    slotRun_ = new decor::OneShot(std::chrono::milliseconds(300), [this](double v) {
        slotShown_ = slotFrom_ + (slotTarget_ - slotFrom_) * kRcEase(v);
        update();
    }, this);
    // Both loops only store their value and refresh. The float moves a child widget and so goes
    // through place; the scan band is painted here and needs just an update.
    float_ = new anim::Loop(this, rcPrintSpec().period, [this](double t) {
        floatY_ = rcPrintSpec().at(t).ty;
        place();
    });
    scan_ = new anim::Loop(this, rcScanSpec().period, [this](double t) {
        scanRun_ = rcScanSpec().at(t).run;
        update();
    });
}

void ReceiptPreview::setInputs(const ReceiptLayout& layout, int paper, const std::optional<QString>& logo,
                               const ReceiptData& data) {
    const int w = stripWidth(paper);
    // The content changes at once and only the size is animated. It has to be set first, because
    // contentHeight below is the result of its measuring.
    strip_->setContent(stripPlan(layout, logo, data), logo, layout.logoWidth, w);
    const QSizeF next(w, strip_->contentHeight());
    const double slot = slotWidth(paper);
    // Nothing to animate before the picture is on screen.
    const bool jump = first_ || !isVisible() || rcReduced(this);
    first_ = false;
    // An unchanged size leaves a running animation alone, so an edit that keeps the height does
    // not restart it. A new run starts from shown_, the size on screen, and not from the old
    // target.
    if (next != target_) {
        from_ = shown_;
        target_ = next;
        if (jump) {
            // A run still under way is stopped first; its next step would overwrite the size set
            // here.
            sizeRun_->stop();
            shown_ = next;
        } else {
            sizeRun_->start();
        }
    }
    if (slot != slotTarget_) {
        slotFrom_ = slotShown_;
        slotTarget_ = slot;
        if (jump) {
            slotRun_->stop();
            slotShown_ = slot;
        } else {
            slotRun_->start();
        }
    }
    place();
    // The size hint depends on the new target, so the layout around the preview has to ask again.
    updateGeometry();
}

// The given width is ignored: the strip has a fixed width per paper. The height follows the
// animated size, so the page grows along with the strip, and 16 is the strip's distance from the
// top.
int ReceiptPreview::heightForWidth(int) const { return int(std::ceil(shown_.height())) + 16; }
QSize ReceiptPreview::sizeHint() const { return {int(target_.width()) + 32, heightForWidth(0)}; }

void ReceiptPreview::resizeEvent(QResizeEvent*) { place(); }

void ReceiptPreview::place() {
    // Anchored at the top: the strip grows and shrinks downwards.
    const int w = int(std::round(shown_.width()));
    const int h = int(std::ceil(shown_.height()));
    strip_->setGeometry((width() - w) / 2, int(std::round(16 + floatY_)), w, h);
    // Changed only when it differs, since place also runs on each step of the float, where the
    // height is the same and a new layout pass would be wasted.
    if (minimumHeight() != h + 16) setMinimumHeight(h + 16);
    fade_->setGeometry(rect());
    // The overlay has to stay above the strip, otherwise the fade and the border would be hidden
    // behind the paper.
    fade_->raise();
    update();
}

void ReceiptPreview::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, theme::radius::x4l, theme::radius::x4l);
    p.setClipPath(clip);
    p.fillPath(clip, t.surface2);
    // Scan band, then the slot; the strip is a child and lies above both.
    const double top = scanRun_ * height();
    QLinearGradient band(0, top, 0, top + 18);
    band.setColorAt(0, theme::withOpacity(t.accent, 0));
    band.setColorAt(0.5, theme::withOpacity(t.accent, 0.14));
    band.setColorAt(1, theme::withOpacity(t.accent, 0));
    p.fillRect(QRectF(0, top, width(), 18), band);
    p.setPen(Qt::NoPen);
    p.setBrush(t.line);
    // The slot is centred like the strip and lies at y 3 to 9. The strip starts between 14 and 16
    // depending on the float, so it never covers the slot.
    p.drawRoundedRect(QRectF((width() - slotShown_) / 2, 3, slotShown_, 6), 3, 3);
}

} // namespace receipt_views
