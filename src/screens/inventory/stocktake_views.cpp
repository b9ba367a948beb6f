/*
 * Paints the pieces of the stocktake page by hand: the progress card, the pill tabs, the money
 * lines, and the banner, tiles and rows of the result. Values come in through constructors and
 * setters, which store them; paintEvent() then draws from the stored fields alone. The animation
 * callbacks work the same way: they store a phase or a scale and ask for a repaint. Number texts
 * come mostly from the stocktake helpers, so the widgets mainly handle layout, colour and fitting
 * text into narrow widths.
 */
#include "screens/inventory/stocktake_views.h"

#include "core/i18n.h"
#include "core/units.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>
#include <numbers>

namespace {

// A soft tone badge with its text, right-aligned at `right`; returns its width.
qreal stPaintBadge(QPainter& p, qreal x, qreal y, const QString& text, const ToneColors& c, qreal h = 22) {
    const QFont f = DsType::font(12, 700);
    // 8 px of padding on each side: a text 30 px wide gives a badge of 46. The ping ring and the
    // result rows need the width before the badge is painted and repeat this sum, so change them
    // together.
    const qreal w = QFontMetricsF(f).horizontalAdvance(text) + 16;
    p.setPen(Qt::NoPen);
    p.setBrush(c.soft);
    p.drawRoundedRect(QRectF(x, y, w, h), h / 2, h / 2);
    p.setFont(f);
    p.setPen(c.strong);
    p.drawText(QRectF(x, y, w, h), Qt::AlignCenter, text);
    return w;
}

} // namespace

// ---- progress -----------------------------------------------------------------------------------------

StocktakeProgress::StocktakeProgress(bool desk, QWidget* parent) : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("stocktake-progress"));
    // Runs v from 0 to 1 and eases it, then moves the arc between from_ and target_: from 0.2 to
    // 0.6, an eased 0.5 shows 0.4.
    fill_ = new decor::OneShot(std::chrono::milliseconds(900), [this](double v) {
        const double e = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0)(v);
        shown_ = from_ + (target_ - from_) * e;
        update();
    }, this);
    pop_ = new decor::OneShot(std::chrono::milliseconds(360), [this](double v) {
        popScale_ = PopOnChange::scaleAt(v);
        update();
    }, this);
    // The phone's dot orbits every 2.8 s; the desk's circles once in 8 s.
    orbitLoop_ = new anim::Loop(this, std::chrono::milliseconds(desk ? 8000 : 2800), [this](double t) {
        orbit_ = t;
        update();
    });
    // The ring empties and refills every 7 s (rests full).
    sweepLoop_ = new anim::Loop(this, std::chrono::milliseconds(7000), [this](double t) {
        // A factor on the arc's length, not a value of its own. On the desk it stays 1 for 0.62 of
        // the 7 s, about 4.3 s, falls to 0 by 0.66 and grows back over the rest; the phone starts
        // the same drop at 0.7.
        sweep_ = desk_ ? anim::keyframes({{0, 1}, {0.62, 1}, {0.66, 0}, {1, 1}}, t, anim::Curve::bezier(0.65, 0, 0.35, 1))
                       : anim::keyframes({{0, 1}, {0.7, 1}, {0.74, 0}, {1, 1}}, t, anim::Curve::bezier(0.2, 0.8, 0.2, 1.0));
        update();
    });
    pingLoop_ = new anim::Loop(this, std::chrono::milliseconds(2600), [this](double t) {
        ping_ = t;
        // setValues() turns this loop on for the phone while something is short; with no shortage
        // there is no ring to repaint.
        if (short_ > 0) update();
    }, false);
    // The desk card paints this help text itself; the phone card has no room for it and gives it
    // as a tooltip.
    if (!desk_) setToolTip(i18n::t(QStringLiteral("invScanHelp")));
}

QSize StocktakeProgress::sizeHint() const { return desk_ ? QSize(420, 150) : QSize(340, 132); }

// counted_ is negative until the first setValues(), which would otherwise show as a negative
// figure.
QString StocktakeProgress::figure() const { return stocktake::figureText(std::max(0, counted_), jami_); }
// Reads target_, not shown_, so the text gives the final percentage at once while the arc is still
// moving.
QString StocktakeProgress::percent() const { return stocktake::percentText(target_); }

void StocktakeProgress::setValues(int counted, int64_t jami, double fraction, int over, int shortCount) {
    // A negative counted_ marks the first call: the arc then fills from 0 and the figure does not
    // pop.
    const bool first = counted_ < 0;
    const bool countChanged = !first && counted != counted_;
    counted_ = counted;
    jami_ = jami;
    over_ = over;
    short_ = shortCount;
    pingLoop_->setEnabled(!desk_ && short_ > 0);
    // The first call runs the fill even when the fraction equals the target the widget started
    // with.
    if (fraction != target_ || first) {
        // Starts from where the arc stands now, not from the old target. If a new mark comes while
        // the arc passes 0.35 on its way to 0.5, it goes on from 0.35 without a jump.
        from_ = first ? 0 : shown_;
        target_ = fraction;
        // With reduced motion the fill is put at its end instead of being played.
        if (anim::reduceMotion(this)) fill_->set(1);
        else fill_->start();
    }
    if (countChanged && !anim::reduceMotion(this)) pop_->start();
    update();
}

void StocktakeProgress::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!desk_) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::x5l, theme::radius::x5l);
    }
    const qreal ring = desk_ ? 120 : 92;
    const QRectF box(desk_ ? 0 : 18, (height() - ring) / 2, ring, ring);
    const qreal stroke = desk_ ? 10 : 9;
    // The pen paints half its width to either side of the line, so the arc is drawn half a stroke
    // inside the box: on the desk 110 px across in a box of 120.
    const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(t.line, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(arc);
    // The breathing sweep scales the true share: half counted at sweep 0.5 draws a quarter of the
    // ring. At 0 only the track is left.
    if (const double drawn = shown_ * sweep_; drawn > 0) {
        p.setPen(QPen(t.accent, stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree from three o'clock, counter-clockwise. 90 * 16
        // puts the start at the top and the minus sign makes it run clockwise, so a quarter is
        // -1440.
        p.drawArc(arc, 90 * 16, -int(std::round(drawn * 360 * 16)));
    }
    // The orbiting dot.
    {
        // A quarter turn is taken off so that phase 0 is at the top; as y grows downwards, the dot
        // moves clockwise like the arc.
        const double a = orbit_ * 2 * std::numbers::pi - std::numbers::pi / 2;
        const QPointF c = arc.center() + QPointF(std::cos(a) * arc.width() / 2, std::sin(a) * arc.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(desk_ ? t.accent : QColor(Qt::white));
        // 1.5 px smaller than half the stroke, so the dot stays inside the ring's band: radius 3.5
        // on the desk, 3 on the phone.
        p.drawEllipse(c, stroke / 2 - 1.5, stroke / 2 - 1.5);
    }
    p.setPen(t.text);
    if (desk_) {
        p.setFont(DsType::font(24, 700, true));
        p.drawText(QRectF(box.left(), box.center().y() - 22, box.width(), 28), Qt::AlignCenter, percent());
        p.setFont(DsType::font(12, 500));
        p.setPen(t.muted);
        p.drawText(QRectF(box.left(), box.center().y() + 6, box.width(), 18), Qt::AlignCenter,
                   i18n::tx(QStringLiteral("Tekshirildi"), QStringLiteral("Проверено")));
    } else {
        p.setFont(DsType::font(20, 700, true));
        p.drawText(box, Qt::AlignCenter, percent());
    }

    const qreal x = box.right() + (desk_ ? 24 : 18);
    // What is left beside the ring, less a 12 px margin on the right; the texts below are fitted
    // to it.
    const qreal w = width() - x - 12;
    qreal y = desk_ ? 8 : box.top() + 4;
    const QFontMetricsF smallFm(DsType::font(13, 500));
    if (desk_) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.ok);
        p.drawEllipse(QPointF(x + 5, y + 9), 4, 4);
        p.setFont(DsType::font(13, 600));
        p.setPen(t.okStrong);
        p.drawText(QRectF(x + 16, y, w - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   smallFm.elidedText(i18n::tx(QStringLiteral("Sanoq davom etmoqda"), QStringLiteral("Пересчёт идёт")),
                                      Qt::ElideRight, w - 16));
        y += 24;
    }
    // The figure, popping about its left centre when counted changes.
    QString fig = figure();
    if (desk_) fig += QLatin1Char(' ') + i18n::tx(QStringLiteral("xil mahsulot"), QStringLiteral("товаров"));
    // A narrow card makes the figure smaller before it cuts it.
    int bigPx = desk_ ? 30 : 28;
    while (bigPx > 14 && QFontMetricsF(DsType::font(bigPx, 700, true)).horizontalAdvance(fig) > w) --bigPx;
    const QFont big = DsType::font(bigPx, 700, true);
    const qreal figH = desk_ ? 38 : 36;
    p.save();
    // The origin moves to the left centre of the figure, so the scaling leaves its left edge in
    // place.
    p.translate(x, y + figH / 2);
    p.scale(popScale_, popScale_);
    p.setFont(big);
    p.setPen(t.text);
    // The rectangle is in scaled units, so its width is divided by the scale to cover w on screen:
    // with w 200 and scale 1.25 it is 160. At the smallest size a figure that is still too wide is
    // cut with an ellipsis.
    p.drawText(QRectF(0, -figH / 2, w / popScale_, figH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(big).elidedText(fig, Qt::ElideRight, w));
    p.restore();
    y += figH + 2;
    p.setFont(DsType::font(13, 500));
    p.setPen(t.muted);
    if (desk_) {
        const QString help = i18n::t(QStringLiteral("invScanHelp"));
        p.drawText(QRectF(x, y, w, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, help);
    } else {
        p.drawText(QRectF(x, y, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   smallFm.elidedText(i18n::tx(QStringLiteral("tovar tekshirildi"), QStringLiteral("товаров проверено")),
                                      Qt::ElideRight, w));
        // The badges exist on the phone card only; the desk branch above ends with the help text.
        y += 26;
        qreal bx = x;
        if (short_ > 0) {
            const QString s = i18n::tx(QStringLiteral("kam"), QStringLiteral("недост.")) + QLatin1Char(' ') +
                              QString::number(short_);
            const ToneColors bad = t.tone(QStringLiteral("bad"));
            const qreal bw = QFontMetricsF(DsType::font(12, 700)).horizontalAdvance(s) + 16;
            // The ping ring grows out of the short badge.
            const double g = PingRing::growthAt(ping_, 6);
            QColor ringC = bad.fg;
            ringC.setAlphaF(float(PingRing::alphaAt(ping_, 0.45)));
            p.setPen(QPen(ringC, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(bx, y, bw, 22).adjusted(-g, -g, g, g), 11 + g, 11 + g);
            // Moves on by the badge's width and an 8 px gap; with nothing short the next badge
            // takes the first place.
            bx += stPaintBadge(p, bx, y, s, bad) + 8;
        }
        if (over_ > 0) {
            const QString s = i18n::tx(QStringLiteral("ortiq"), QStringLiteral("излиш.")) + QLatin1Char(' ') +
                              QString::number(over_);
            stPaintBadge(p, bx, y, s, t.tone(QStringLiteral("warn")));
        }
    }
}

// ---- pill tabs --------------------------------------------------------------------------------------

StocktakePillTabs::StocktakePillTabs(std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
    setFixedHeight(48);
    breath_ = new anim::Loop(this, std::chrono::milliseconds(3200), [this](double t) {
        breathT_ = t;
        update();
    });
}

void StocktakePillTabs::setItems(const QString& current, const QList<Item>& items) {
    current_ = current;
    items_ = items;
    update();
}

QRect StocktakePillTabs::pillRect(int i) const {
    // At least 1, so that a width asked for before setItems() does not divide by zero.
    const int n = std::max<int>(1, int(items_.size()));
    // The pills share the width inside a 4 px border: 308 px and three items give 100 px each, the
    // second starting at 104. Painting and hit testing both come here, so what is tapped is what
    // is seen.
    const qreal w = (width() - 8.0) / n;
    return QRectF(4 + i * w, 4, w, height() - 8).toRect();
}

void StocktakePillTabs::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.line);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const QFont lf = DsType::font(14, 700), cf = DsType::font(12, 600, true);
    for (int i = 0; i < items_.size(); ++i) {
        const QRectF r = pillRect(i);
        const bool on = items_[i].key == current_;
        if (on) {
            // The selected pill breathes a soft accent glow.
            const double k = 0.5 - 0.5 * std::cos(breathT_ * 2 * std::numbers::pi);
            QColor glow = t.accent;
            glow.setAlphaF(float(0.10 + 0.12 * k));
            p.setBrush(glow);
            // 2 px larger than the pill painted over it, which leaves a rim of glow around the
            // edge.
            p.drawRoundedRect(r.adjusted(-2, -2, 2, 2), r.height() / 2 + 2, r.height() / 2 + 2);
            p.setBrush(t.surface);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const QString count = QString::number(items_[i].count);
        const QFontMetricsF lfm(lf), cfm(cf);
        const qreal cw = cfm.horizontalAdvance(count);
        // 28 is the 8 px gap before the count plus 20 px kept free at the sides. In a pill 100 px
        // wide with a count of 16 the label gets at most 56, and the count itself is never
        // shortened.
        const QString label = lfm.elidedText(items_[i].label, Qt::ElideRight, r.width() - cw - 28);
        const qreal lw = lfm.horizontalAdvance(label), total = lw + 8 + cw;
        // Label, gap and count are centred as one block, so a shortened label does not push the
        // count off the middle.
        const qreal x0 = r.center().x() - total / 2;
        p.setFont(lf);
        p.setPen(on ? t.text : t.muted);
        p.drawText(QRectF(x0, r.top(), lw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setFont(cf);
        p.setPen(t.muted);
        p.drawText(QRectF(x0 + lw + 8, r.top(), cw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    }
}

void StocktakePillTabs::mouseReleaseEvent(QMouseEvent* e) {
    for (int i = 0; i < items_.size(); ++i)
        if (pillRect(i).contains(e->position().toPoint())) {
            // The highlight does not move here: it follows current_, which setItems() brings in. A
            // release on the border around the pills picks nothing.
            if (onPick_) onPick_(items_[i].key);
            return;
        }
}

// ---- money -------------------------------------------------------------------------------------------

StocktakeMoneyCard::StocktakeMoneyCard(QWidget* parent) : QWidget(parent) { setMinimumHeight(130); }

void StocktakeMoneyCard::setMoney(const stocktake::Money& m) {
    m_ = m;
    update();
}

QStringList StocktakeMoneyCard::lines() const {
    // Label and value alternate, and paintEvent() reads them as l[i * 2] and l[i * 2 + 1]. The
    // note on products without a price can only be the seventh entry, so a new pair needs changes
    // in both places.
    QStringList out{i18n::tx(QStringLiteral("Kelgan narxda"), QStringLiteral("По закупке")), stocktake::moneyText(m_.atCost),
                    i18n::tx(QStringLiteral("Sotilsa"), QStringLiteral("При продаже")), stocktake::moneyText(m_.atSell),
                    i18n::tx(QStringLiteral("Farq (hozircha)"), QStringLiteral("Разница (пока)")),
                    stocktake::moneyDiffText(m_.diff)};
    if (m_.notPriced > 0) out << stocktake::notPricedText(m_.notPriced);
    return out;
}

void StocktakeMoneyCard::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QStringList l = lines();
    const QFont lf = DsType::font(14, 500), vf = DsType::font(17, 700, true);
    qreal y = 4;
    for (int i = 0; i < 3; ++i) {
        const QRectF r(0, y, width(), 32);
        p.setFont(lf);
        p.setPen(t.muted);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, l[i * 2]);
        p.setFont(vf);
        QColor c = t.text;
        // Only the difference is coloured: a gain in the ok tone, a loss in the bad one, and zero
        // as plain text.
        if (i == 2) c = m_.diff > 0 ? t.okStrong : m_.diff < 0 ? t.badStrong : t.text;
        p.setPen(c);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, l[i * 2 + 1]);
        // Rows are 32 px high and 36 apart, and the rule sits in the gap: the first row ends at
        // 36, y becomes 40 and the line is drawn at 38.
        y += 36;
        if (i < 2) {
            p.setPen(QPen(t.line, 1));
            p.drawLine(QPointF(0, y - 2), QPointF(width(), y - 2));
        }
    }
    // More than six entries means the note is there. The three rows end with y at 112, so at the
    // minimum height of 130 it has 18 px, and a taller card lets it wrap.
    if (l.size() > 6) {
        p.setFont(DsType::font(12, 600));
        p.setPen(t.warnStrong);
        p.drawText(QRectF(0, y, width(), height() - y), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l[6]);
    }
}

// ---- result -------------------------------------------------------------------------------------------

StocktakeDoneBanner::StocktakeDoneBanner(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("stocktake-done"));
    setFixedHeight(76);
}

void StocktakeDoneBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed blue that does not follow the theme.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(0xFF3D6BFF));
    g.setColorAt(1, QColor(0xFF1E40C8));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), theme::radius::x5l, theme::radius::x5l);
    const QRectF sq(16, (height() - 44) / 2.0, 44, 44);
    p.setBrush(QColor(255, 255, 255, int(255 * 0.18)));
    p.drawRoundedRect(sq, theme::radius::xxl, theme::radius::xxl);
    ds::paintIcon(p, sq, QStringLiteral("checklist"), Qt::white, 24);
    const QFont f = DsType::font(17, 700);
    p.setFont(f);
    p.setPen(Qt::white);
    // The 30 px are the 14 px gap after the icon square and a 16 px margin on the right: in a
    // banner 360 wide the text runs from 74 to 344.
    const QRectF tr(sq.right() + 14, 0, width() - sq.right() - 30, height());
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(text_, Qt::ElideRight, tr.width()));
}

StocktakeTile::StocktakeTile(const QString& label, const QString& value, const QString& tone, QWidget* parent)
    : QWidget(parent), label_(label), value_(value), tone_(tone) {
    setFixedHeight(84);
}

void StocktakeTile::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    const ToneColors c = t.tone(tone_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.soft);
    p.drawRoundedRect(QRectF(rect()), theme::radius::x4l, theme::radius::x4l);
    const QFont lf = DsType::font(13, 600), vf = DsType::font(24, 700, true);
    p.setFont(lf);
    p.setPen(c.strong);
    // The label keeps its size and is cut with an ellipsis; only the value below it is fitted by
    // changing its size.
    const QRectF lr(16, 12, width() - 32, 20);
    p.drawText(lr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(lf).elidedText(label_, Qt::ElideRight, lr.width()));
    // One figure per unit ("−2 dona · −1 kg") takes smaller steps, then two lines, in a narrow tile.
    text_fit::draw(p, QRectF(16, 34, width() - 32, height() - 34 - 6), text_fit::fit(value_, width() - 32, vf, 15, 2),
                   Qt::AlignLeft | Qt::AlignVCenter);
}

StocktakeResultList::StocktakeResultList(QList<JsonView> rows, QWidget* parent) : QWidget(parent), rows_(std::move(rows)) {
    // An empty list still takes the height of one row rather than collapsing to nothing.
    setFixedHeight(std::max(1, int(rows_.size())) * kRow);
}

void StocktakeResultList::paintEvent(QPaintEvent* e) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the rows touched by the exposed area are painted, which keeps scrolling a long result
    // cheap. With no rows last is -1 and the loop does not run.
    const int first = std::max(0, e->rect().top() / kRow), last = std::min(int(rows_.size()) - 1, e->rect().bottom() / kRow);
    const QFont nf = DsType::font(15, 700), sf = DsType::font(13, 500, true);
    for (int i = first; i <= last; ++i) {
        const JsonView& r = rows_[i];
        const qreal y = i * kRow;
        if (i > 0) {
            p.setPen(QPen(t.line, 1));
            p.drawLine(QPointF(16, y), QPointF(width() - 16, y));
        }
        const double diff = r.n("diff");
        const QString badge = stocktake::signedQty(diff);
        // A difference of zero counts as ok; only a shortage gets the bad tone.
        const ToneColors c = t.tone(diff >= 0 ? QStringLiteral("ok") : QStringLiteral("bad"));
        // Measured ahead of painting, because the badge ends 16 px from the right edge and its
        // left side depends on the width.
        const qreal bw = QFontMetricsF(DsType::font(12, 700)).horizontalAdvance(badge) + 16;
        stPaintBadge(p, width() - 16 - bw, y + (kRow - 24) / 2.0, badge, c, 24);
        // The texts get what remains after both 16 px margins, the badge and a 12 px gap: 360 wide
        // with a badge of 50 leaves 266, so they end at 282 and the badge starts at 294.
        const qreal tw = width() - 32 - bw - 12;
        p.setFont(nf);
        p.setPen(t.text);
        p.drawText(QRectF(16, y + 9, tw, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nf).elidedText(r.s("name"), Qt::ElideRight, tw));
        p.setFont(sf);
        p.setPen(t.muted);
        p.drawText(QRectF(16, y + 31, tw, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   units::qtyText(r.n("before")) + QStringLiteral(" \u2192 ") + units::qtyText(r.n("actual")));
    }
}

QWidget* stocktakeResultCta(QWidget* page) {
    // The button's callback may run after the page has been destroyed; the guard is null then and
    // the press does nothing.
    QPointer<QWidget> guard(page);
    auto* b = new DsButton(i18n::tx(QStringLiteral("Omborga"), QStringLiteral("На склад")), [guard] {
        if (!guard) return;
        if (Navigator* nav = Navigator::of(guard)) {
            // Pops only while this page's route is on top. Without the check a press that comes
            // when another route already covers the page, or the page is no longer the top one,
            // would close the wrong route.
            if (Route* r = nav->routeOf(guard); r && nav->top() == r) nav->pop(true);
        }
    });
    b->setObjectName(QStringLiteral("stocktake-back"));
    b->setIcon(QStringLiteral("inventory_2"));
    b->setExpand(true);
    return new DsBottomCta(b);
}
