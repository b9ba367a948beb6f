// The desk arrangement's composition: the rows of cards and the list cards,
// built from the screen's answer with the user's permissions.
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/payments.h"
#include "core/perms.h"
#include "core/session.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "screens/dashboard/dashboard_views.h"
#include "screens/dashboard/dashboard_wide.h"
#include "shell/tour_keys.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/image_cache.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace dashboard_wide;

namespace {

// The key is read as Latin-1, which suits plain ASCII keys; tx() below reads UTF-8 because its
// arguments are the visible Uzbek and Russian texts themselves.
QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
bool can(const char* perm) { return Perms::can(QString::fromLatin1(perm)); }
// Stands in for figures when salesVisible() is false, so a hidden amount keeps its place in the
// card instead of reading as zero or as an empty list.
const QString kMasked = QStringLiteral("****");
// The width of the right-hand column: the low-stock and recent-sales cards take it when the body
// is not stacked, and the extras row leaves the same width free on its right.
constexpr int kSide = 340;

// Every view takes an equal share of the row's width and its full height.
QWidget* gapRow(const QList<QWidget*>& views, int gap = 16) {
    auto* row = new QWidget;
    auto* lay = ds::rowOf(row, gap);
    for (QWidget* v : views) {
        QSizePolicy sp = v->sizePolicy();
        // Ignored makes the layout disregard each view's width hint, so the equal stretch alone
        // decides. Without it a card with a long label would take more than its share. Four views
        // across 848 pixels with no margins get (848 - 3 * 16) / 4 = 200 each.
        sp.setHorizontalPolicy(QSizePolicy::Ignored);
        sp.setVerticalPolicy(QSizePolicy::Expanding);
        v->setSizePolicy(sp);
        lay->addWidget(v, 1);
    }
    return row;
}

// Draws one vertically centred line, cut with "…" at the width of r. It leaves its font and pen
// set on the painter, which is why callers that draw a shape afterwards first set the pen back to
// Qt::NoPen.
void paintText(QPainter& p, const QRectF& r, const QString& text, const QFont& f, const QColor& c, Qt::Alignment a) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, int(a | Qt::AlignVCenter) | Qt::TextSingleLine, QFontMetricsF(f).elidedText(text, Qt::ElideRight, r.width()));
}

void paintTile(QPainter& p, const QRectF& r, double radius, const ToneColors& tc, const QString& icon, double iconSize,
               bool glyphName = false) {
    // No render hint is set here; smooth corners depend on the painter the caller hands in.
    p.setPen(Qt::NoPen);
    p.setBrush(tc.soft);
    p.drawRoundedRect(r, radius, radius);
    // The two icon sets have separate name spaces: with glyphName the name goes through
    // glyph::glyphIcon, as the payment icons of the recent sales need, otherwise ds::paintIcon
    // looks it up.
    if (glyphName)
        glyph::paintIcon(p, r, glyph::glyphIcon(icon), iconSize, tc.strong);
    else
        ds::paintIcon(p, r, icon, tc.strong, iconSize);
}

// A pill with a dot and a text in a tone's strong colour on its soft colour; returns its width.
double paintPill(QPainter& p, const QPointF& at, double h, const QString& text, const ToneColors& tc) {
    const QFont f = DsType::font(13, 700);
    // Left padding 10, dot 6, gap 6, the text, right padding 10. A text 80 pixels wide gives a
    // pill of 112. ChangeChip repeats this sum for its own size, so the two must change together.
    const double w = 10 + 6 + 6 + QFontMetricsF(f).horizontalAdvance(text) + 10;
    // The point is the middle of the pill's left edge, not its top corner: callers pass the row's
    // centre line as y.
    const QRectF r(at.x(), at.y() - h / 2, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(tc.soft);
    p.drawRoundedRect(r, h / 2, h / 2);
    p.setBrush(tc.strong);
    p.drawEllipse(QRectF(r.left() + 10, r.center().y() - 3, 6, 6));
    // The text starts after padding, dot and gap (22) and its box runs to the pill's right edge,
    // so it has the 10 pixels of right padding to spare and is not elided by a rounding
    // difference.
    paintText(p, QRectF(r.left() + 22, r.top(), w - 22, h), text, f, tc.strong, Qt::AlignLeft);
    return w;
}

// The week/month switch: the week side shown chosen, the month side runs the action.
class WeekSwitch : public QWidget {
public:
    // An empty onMonth is allowed: the switch is still drawn, but without the hand cursor and
    // without reacting. _pcLayout passes one when the user lacks the "reports" permission.
    WeekSwitch(std::function<void()> onMonth, QWidget* parent = nullptr) : QWidget(parent), onMonth_(std::move(onMonth)) {
        setObjectName(QStringLiteral("pcWeekSwitch"));
        // The size follows from segment(): 4 + 94 + 4 + 94 + 4 = 200 across and 4 + 32 + 4 = 40
        // down.
        setFixedSize(200, 40);
        if (onMonth_) setCursor(Qt::PointingHandCursor);
    }
    // Used both for painting and for the hit test, so the two cannot drift apart. Segment 0 spans
    // x from 4 to 98, segment 1 from 102 to 196.
    QRectF segment(int i) const { return QRectF(4 + i * (94 + 4), 4, 94, 32); }
    bool monthLive() const { return bool(onMonth_); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& c = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.surface2);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
        // The shadow goes down before the fill, which then covers the part of it under the chosen
        // segment.
        theme::paintShadows(p, segment(0), 9, c.cardShadow);
        p.setBrush(c.surface);
        p.drawRoundedRect(segment(0), 9, 9);
        const QFont f = DsType::font(13, 700);
        paintText(p, segment(0), t("periodWeek"), f, c.text, Qt::AlignHCenter);
        paintText(p, segment(1), t("periodMonth"), f, c.muted, Qt::AlignHCenter);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a left-button release inside the month half runs the action; the week half is
        // already the shown state and has nothing to do.
        if (e->button() == Qt::LeftButton && onMonth_ && segment(1).contains(e->position())) onMonth_();
    }

private:
    std::function<void()> onMonth_;
};

// The change chip after the week's figure.
class ChangeChip : public QWidget {
public:
    ChangeChip(const QString& text, const QString& tone, QWidget* parent = nullptr) : QWidget(parent), text_(text), tone_(tone) {
        setObjectName(QStringLiteral("pcWeekChange"));
        // The same sum as in paintPill (12 is the dot and its gap), rounded up to a whole pixel.
        // If it came out smaller than the pill, the widget would cut the pill's right end.
        setFixedSize(int(std::ceil(10 + 12 + QFontMetricsF(DsType::font(13, 700)).horizontalAdvance(text) + 10)), 26);
    }
    QString text() const { return text_; }
    QString tone() const { return tone_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tone is kept as a name and turned into colours at each paint, so the chip follows
        // the theme in force at that moment. The y of 13 is half of the height 26.
        paintPill(p, QPointF(0, 13), 26, text_, tk(this).tone(tone_));
    }

private:
    QString text_, tone_;
};

// The figure card's icon with its badge at the right, or under the icon when the
// four cards share a narrow row (with the side panel open at 1280 the badge was cut to "…").
class StatTop : public QWidget {
public:
    // Both widgets become children of this one and are placed by hand in resizeEvent, with no
    // layout. The badge may be null, the icon may not.
    StatTop(QWidget* icon, QWidget* badge) : icon_(icon), badge_(badge) {
        icon_->setParent(this);
        if (badge_) badge_->setParent(this);
        setFixedHeight(kIcon);
    }
    QSize sizeHint() const override { return {kIcon + (badge_ ? kGap + badge_->sizeHint().width() : 0), kIcon}; }
    // Only the icon's width is demanded, so the badge cannot keep a card from shrinking; it drops
    // under the icon instead.
    QSize minimumSizeHint() const override { return {kIcon, kIcon}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        icon_->setGeometry(0, 0, kIcon, kIcon);
        if (!badge_) return;
        const QSize b = badge_->sizeHint();
        // With a badge 90 pixels wide the limit is 40 + 6 + 90 = 136: at a width of 136 or more it
        // sits at the right edge, at 120 it goes below the icon.
        const bool beside = kIcon + kGap + b.width() <= width();
        // Matters in the lower position only: a badge wider than the whole card is held to the
        // card's width there.
        const int bw = std::min(b.width(), width());
        if (beside) badge_->setGeometry(width() - bw, 0, bw, b.height());
        else badge_->setGeometry(0, kIcon + kGap, bw, b.height());
        // The height follows the width only: setting it here cannot change the width again.
        setFixedHeight(beside ? kIcon : kIcon + kGap + b.height());
    }

private:
    static constexpr int kIcon = 40, kGap = 6;
    QWidget* icon_;
    QWidget* badge_;
};

// A figure card of the top row.
QWidget* pcStat(const Stat& s, std::function<void()> onTap) {
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    // The painter keeps a bare pointer to inner for the theme lookup. That holds because the icon
    // ends up inside inner, through StatTop and the column, and so does not outlive it.
    auto* icon = new PaintedBox([inner, s](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        paintTile(p, r, 12, tk(inner).tone(s.tone), s.icon, 20);
    });
    icon->setFixedSize(40, 40);
    DsBadge* badge = nullptr;
    if (!s.badge.isEmpty()) {
        // A stat without a tone of its own for the badge lends it the tone of the icon.
        badge = new DsBadge(s.badge, s.badgeTone.isEmpty() ? s.tone : s.badgeTone, std::nullopt, 24);
        badge->setObjectName(QStringLiteral("pcStatBadge"));
    }
    col->addWidget(new StatTop(icon, badge));
    // Pins the three texts to the bottom of the card and gives up height when StatTop grows to fit
    // a badge under its icon, so the value line does not move with it.
    col->addStretch(1);
    const AppTokens& c = tk(inner);
    auto* label = new DsElidedText(s.label, DsType::text(13, {.color = c.muted, .weight = 600}));
    label->setSmallestSize(11);
    col->addWidget(label);
    col->addSpacing(theme::space::hair);
    auto* value = dashboard_screen::numUnit(s.value, DsType::text(24, {.color = c.text, .weight = 800}).withTabularFigures());
    value->setObjectName(QStringLiteral("pcStatValue"));
    // Together with the zero minimum width below, a long amount is scaled down to the card's width
    // rather than widening the card or being cut.
    value->setScaleToFit(true);
    value->setMinimumWidth(0);
    col->addWidget(value);
    col->addSpacing(theme::space::hair);
    // An empty second line becomes a single space so that it still takes up a line; otherwise the
    // label and value of that card would sit lower than those of its neighbours.
    auto* sub = new DsElidedText(s.sub.isEmpty() ? QStringLiteral(" ") : s.sub, DsType::text(12, {.color = c.muted, .weight = 500}));
    sub->setObjectName(QStringLiteral("pcStatSub"));
    sub->setSmallestSize(10);
    col->addWidget(sub);
    auto* card = new DsCard(inner);
    card->setObjectName(QStringLiteral("pcStat-") + s.id);
    // The properties repeat what the card shows as plain data, readable without going through the
    // painted child views. The badge tone is stored as given, so it is empty when the badge
    // borrowed the figure's tone.
    card->setProperty("statValue", s.value);
    card->setProperty("statSub", s.sub);
    card->setProperty("statBadge", s.badge);
    card->setProperty("statBadgeTone", s.badgeTone);
    card->setRadius(22);
    card->setPadding(18);
    card->setShadow(true);
    // A card without an action gets no handler at all, not an empty one.
    if (onTap) card->setOnTap(std::move(onTap));
    return card;
}

} // namespace

// ---- the cards ---------------------------------------------------------------------

QWidget* DashboardScreen::_pcCard(QWidget* child, std::optional<QMargins> padding) {
    auto* card = new DsCard(child);
    card->setRadius(22);
    // The padding of a card whose caller names none; the two table cards pass slightly tighter
    // margins.
    card->setPadding(padding.value_or(QMargins(22, 20, 22, 20)));
    card->setShadow(true);
    return card;
}

// The link at the right appears only when onTap holds a function. Callers use that for
// permissions: they pass an empty function when the user may not open the target, and the action
// text is then ignored.
QWidget* DashboardScreen::_pcHead(const QString& title, const QString& action, std::function<void()> onTap) {
    auto* row = new QWidget;
    auto* lay = ds::rowOf(row, 8);
    const AppTokens& c = tk(this);
    auto* titleView = new DsElidedText(title, DsType::text(16, {.color = c.text, .weight = 700}));
    titleView->setSmallestSize(13);
    lay->addWidget(titleView, 1);
    if (onTap) {
        auto* link = new DsTappable;
        link->setObjectName(QStringLiteral("pcHeadLink"));
        auto* ll = ds::rowOf(link, 0);
        auto* text = new DsElidedText(action + QStringLiteral(" →"), DsType::text(14, {.color = c.accentStrong, .weight = 700}));
        // The link is fixed at the width of its own text, so when space runs short it is the
        // title, the one with the stretch, that shrinks and then elides.
        text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        text->setFixedWidth(text->sizeHint().width());
        ll->addWidget(text);
        link->setCursor(Qt::PointingHandCursor);
        link->setOnTap(std::move(onTap));
        lay->addWidget(link);
    }
    return row;
}

namespace {

// Placeholder rows: "****" on the left and right, every other one on the raised surface when striped.
PcRows* maskedRows(int count, int height, int gap, bool striped, double leftShare) {
    PcRows::Spec s;
    s.count = count;
    s.rowHeight = height;
    s.gap = gap;
    // The painter runs long after this function has returned, so it captures its settings by
    // value; the theme is taken from the host at each paint.
    s.paintRow = [striped, leftShare](QPainter& p, const QRectF& r, int i, const QWidget* host) {
        const AppTokens& c = tk(host);
        if (striped && i % 2 == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.surface2);
            p.drawRoundedRect(r, theme::radius::lg, theme::radius::lg);
        }
        const QFont f = DsType::font(15, 700, true);
        // With leftShare 0.6 and a row 300 wide, the left text has 12 to 180 and the right one 180
        // to 288, which leaves 12 pixels of padding on both sides.
        paintText(p, QRectF(r.left() + 12, r.top(), r.width() * leftShare - 12, r.height()), kMasked, f, c.muted, Qt::AlignLeft);
        paintText(p, QRectF(r.left() + r.width() * leftShare, r.top(), r.width() * (1 - leftShare) - 12, r.height()), kMasked, f,
                  c.muted, Qt::AlignRight);
    };
    auto* rows = new PcRows(std::move(s));
    rows->setObjectName(QStringLiteral("pcMasked"));
    return rows;
}

QWidget* emptyText(const QString& text, const AppTokens& c) {
    auto* l = new DsElidedText(text, DsType::text(14, {.color = c.muted, .weight = 500}));
    l->setObjectName(QStringLiteral("pcEmpty"));
    l->setMaxLines(3);
    return l;
}

} // namespace

QWidget* DashboardScreen::_pcLowStock(const Dashboard& d) {
    const AppTokens& c = tk(this);
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    // Stays empty without the "inventory" permission, and _pcHead then leaves the link out.
    std::function<void()> open;
    if (can("inventory")) open = goTo(SubScreen::Inventory);
    col->addWidget(_pcHead(t("lowStock"), tx("Buyurtma berish", "Заказать"), open));
    col->addSpacing(theme::space::md);
    const QList<Product> list = d.lowStock();
    if (list.isEmpty()) {
        col->addWidget(emptyText(tx("Hammasi yetarli", "Всё в наличии"), c));
    } else {
        QList<LowRow> rows;
        // At most five rows, the first ones in the order lowStock() gives; fewer when the list is
        // shorter.
        for (int i = 0; i < std::min<qsizetype>(5, list.size()); ++i) rows << lowStockRow(list[i]);
        PcRows::Spec s;
        s.count = int(rows.size());
        s.rowHeight = 46;
        // One loop lasts exactly one period of GrowX, so the loop's position can be fed to that
        // curve as its time in the painter below.
        s.loopMs = int(GrowX::defaultSpec().period.count());
        s.squeeze = true;
        // The rows are captured by value because the local list is gone by the time the view
        // paints.
        s.paintRow = [rows](QPainter& p, const QRectF& r, int i, const QWidget* host) {
            const AppTokens& c = tk(host);
            const LowRow& row = rows[i];
            const ToneColors tc = c.tone(row.tone);
            paintTile(p, QRectF(r.left(), r.center().y() - 18, 36, 36), 10, tc, QStringLiteral("inventory_2"), 17);
            // The tile's 36 pixels and a gap of 12 come before the text; w is what is left up to
            // the row's right edge.
            const double x = r.left() + 48, w = r.right() - x;
            const QFont qf = DsType::font(14, 700, true);
            // The quantity may take 60% of the text width at most, so the name keeps some room.
            // With w = 244 the limit is 146.4 pixels. The 2 extra pixels keep rounding from
            // eliding a text that fits.
            const double qw = std::min(w * 0.6, QFontMetricsF(qf).horizontalAdvance(row.text) + 2);
            // Text and bar form one block, 20 for the text, a gap of 5 and 6 for the bar, centred
            // as a whole: in a 46-pixel row the text spans 8 to 28 and the bar 33 to 39.
            const double textTop = r.center().y() - 15;
            paintText(p, QRectF(x, textTop, w - qw - 8, 20), row.name, DsType::font(14, 600), c.text, Qt::AlignLeft);
            paintText(p, QRectF(r.right() - qw, textTop, qw, 20), row.text, qf, tc.strong, Qt::AlignRight);
            const QRectF track(x, textTop + 25, w, 6);
            p.setPen(Qt::NoPen);
            p.setBrush(c.surface2);
            p.drawRoundedRect(track, 3, 3);
            // Without a running loop the bar stands still at its full share.
            double k = 1;
            // The cast relies on this painter being given to a PcRows and to no other widget, as
            // happens below; the loop is not reachable through QWidget.
            auto* pr = static_cast<const PcRows*>(host);
            if (pr->loop() && pr->loop()->running()) {
                const double period = double(GrowX::defaultSpec().period.count());
                // Each row runs 80 ms behind the one above. With a period of 1600 ms, row 2 at t =
                // 0.05 gives 0.05 - 0.1 = -0.05, which the next line wraps to 0.95, the end of the
                // previous round.
                double ti = pr->loop()->t() - 80.0 * i / period;
                ti -= std::floor(ti);
                // The curve's value is held between 0 and 1 so that an overshoot cannot draw the
                // fill longer than the row's own share.
                k = std::clamp(GrowX::defaultSpec().at(ti).scaleX, 0.0, 1.0);
            }
            p.setBrush(tc.fg);
            p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * row.fill * k, 6), 3, 3);
        };
        auto* view = new PcRows(std::move(s));
        view->setObjectName(QStringLiteral("pcLowStockRows"));
        // The rows are painted, not built from child widgets, so their texts are also published as
        // a property, one "name|quantity|tone" string a row. The lambda is called on the spot,
        // which makes its reference capture valid.
        view->setProperty("rowTexts", [&] {
            QStringList out;
            for (const LowRow& r : rows) out << r.name + QLatin1Char('|') + r.text + QLatin1Char('|') + r.tone;
            return out;
        }());
        col->addWidget(view);
    }
    // Takes up the spare height, so the heading and the rows stay at the top when the card is made
    // taller than they need.
    col->addStretch(1);
    auto* card = _pcCard(inner);
    card->setObjectName(QStringLiteral("pcLowStock"));
    return card;
}

QWidget* DashboardScreen::_pcRecent(const Dashboard& d) {
    const AppTokens& c = tk(this);
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    // Decides two things that should agree: the history link in the heading and whether the rows
    // can be tapped.
    const bool reports = can("reports");
    col->addWidget(_pcHead(tx("So‘nggi sotuvlar", "Последние продажи"), tx("Sotuvlar tarixi", "История продаж"),
                           reports ? goTo(SubScreen::Reports) : std::function<void()>()));
    col->addSpacing(theme::space::xs);
    const QList<RecentSale> all = d.recentSales();
    // Tested before the empty list: when the sales are hidden the card shows masked rows and says
    // nothing about whether there were any.
    if (!d.salesVisible()) {
        col->addWidget(maskedRows(5, 44, 6, false, 0.6));
    } else if (all.isEmpty()) {
        col->addWidget(emptyText(t("allClearSub"), c));
    } else {
        struct Row {
            QString glyph, tone, title, sub, total;
        };
        QList<Row> rows;
        // At most five sales, in the order the answer gives them.
        for (int i = 0; i < std::min<qsizetype>(5, all.size()); ++i) {
            const RecentSale& r = all[i];
            const QString pm = r.payMethods().value_or(QString());
            // Only the icon name of the returned pair is used. The tone then follows from that
            // name: "note" is painted in the "bad" tone, every other glyph in the accent.
            const QString glyphName = payments::payIcon(r.paymentType(), Json(), pm).second;
            rows << Row{glyphName, glyphName == QLatin1String("note") ? QStringLiteral("bad") : QStringLiteral("accent"),
                        tx("Chek", "Чек") + QStringLiteral(" #") + QString::number(r.id()),
                        format::fmtTime(r.createdAt()) + QStringLiteral(" · ") + payments::payLabel(r.paymentType(), Json(), pm),
                        i18n::group(r.total())};
        }
        PcRows::Spec s;
        s.count = int(rows.size());
        s.rowHeight = 44;
        s.gap = 6;
        s.paintRow = [rows](QPainter& p, const QRectF& r, int i, const QWidget* host) {
            const AppTokens& c = tk(host);
            const Row& row = rows[i];
            paintTile(p, QRectF(r.left(), r.center().y() - 17, 34, 34), 10, c.tone(row.tone), row.glyph, 17, true);
            const QFont money = DsType::font(15, 700, true);
            // The total is measured first and is not shortened; title and second line share the
            // rest. In a row 300 wide with a total of 80, mw is 82 and the texts get 300 - 46 - 82
            // - 8 = 164 pixels.
            const double mw = QFontMetricsF(money).horizontalAdvance(row.total) + 2;
            const double x = r.left() + 46, w = r.right() - x - mw - 8;
            paintText(p, QRectF(x, r.top() + 2, w, 20), row.title, DsType::font(14, 700), c.text, Qt::AlignLeft);
            paintText(p, QRectF(x, r.top() + 22, w, 18), row.sub, DsType::font(12, 500), c.muted, Qt::AlignLeft);
            paintText(p, QRectF(r.right() - mw, r.top(), mw, r.height()), row.total, money, c.text, Qt::AlignRight);
        };
        if (reports) {
            s.tappable = [](int) { return true; };
            QPointer<DashboardScreen> self(this);
            // Any row opens the reports as a whole, so the row index is not used. The weak pointer
            // turns a tap that arrives after the screen is gone into nothing.
            s.onTap = [self](int, bool) {
                if (self) async::detach(self->_go(SubScreen::Reports), QStringLiteral("dashboard recent sale"));
            };
        }
        auto* view = new PcRows(std::move(s));
        view->setObjectName(QStringLiteral("pcRecentRows"));
        QStringList titles;
        for (const Row& r : rows) titles << r.title + QLatin1Char('|') + r.sub + QLatin1Char('|') + r.glyph + QLatin1Char('|') + r.total;
        view->setProperty("rowTexts", titles);
        col->addWidget(view);
    }
    col->addStretch(1);
    auto* card = _pcCard(inner, QMargins(20, 18, 20, 18));
    card->setObjectName(QStringLiteral("pcRecent"));
    return card;
}

QWidget* DashboardScreen::_pcOverdue(const Dashboard& d) {
    const AppTokens& c = tk(this);
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    // Governs the heading's link, the button column, its share of the width and the tap handling,
    // so the table changes as one when the permission is absent.
    const bool reminders = can("reminders");
    col->addWidget(_pcHead(tx("Muddati o'tgan qarzlar", "Просроченные долги"), tx("Hammasi", "Все"),
                           reminders ? goTo(SubScreen::Reminders) : std::function<void()>()));
    col->addSpacing(theme::space::md);
    const QList<Debt> all = d.overdue();
    // As in the recent sales, hidden figures come before the empty case, so the card does not
    // claim that there are no debts.
    if (!d.salesVisible()) {
        col->addWidget(maskedRows(3, 44, 0, true, 0.6));
    } else if (all.isEmpty()) {
        col->addWidget(emptyText(t("allClearSub"), c));
    } else {
        struct Row {
            QString name, phone, left, due;
            bool late;
        };
        // Read once, so that all the rows count their days from the same date even if midnight
        // passes during the build.
        const QString today = format::uzToday();
        QList<Row> rows;
        for (int i = 0; i < std::min<qsizetype>(8, all.size()); ++i) {
            const Debt& x = all[i];
            const int64_t days = overdueDays(x.dueDate(), today);
            // The amount shown is what remains to be paid: a debt of 500 with 200 paid reads 300.
            // Only a positive number of days marks the row as late.
            rows << Row{x.customerName(), format::formatPhone(x.s("customer_phone")), i18n::group(x.amount() - x.paidAmount()),
                        overdueText(days), days > 0};
        }
        // Columns by weight 3, 3, 2, a 20-pixel gap, 3, and the button's 84 pixels with "reminders".
        auto columns = [reminders](double w) {
            // The fixed parts are the gap before the due column, the button and 16 pixels of
            // padding on either side; the other 3 + 3 + 2 + 3 = 11 parts share the rest.
            const double fixed = 20 + (reminders ? 84 : 0) + 32;
            // The floor of 0 keeps the columns from running backwards in a very narrow table. With
            // reminders and w = 796, unit is (796 - 136) / 11 = 60 and the starts are 16, 196,
            // 376, 516 and 696; the button then ends at 780, 16 short of the edge.
            const double unit = std::max(0.0, w - fixed) / 11;
            // Starts of customer, phone, debt, due, and the button column (or the end).
            return QList<double>{16, 16 + 3 * unit, 16 + 6 * unit, 16 + 8 * unit + 20, 16 + 11 * unit + 20};
        };
        const QString btnText = tx("Eslatish", "Напомнить");
        PcRows::Spec s;
        s.count = int(rows.size());
        s.rowHeight = 50;
        s.header = 40;
        s.frameRadius = 14;
        s.paintHeader = [columns](QPainter& p, const QRectF& r, const QWidget* host) {
            const AppTokens& c = tk(host);
            p.fillRect(r, c.surface2);
            // The same function places the header and the rows, which keeps them in line. Its
            // results are used as x positions directly, without adding r.left(), so both painters
            // count on rectangles that begin at x = 0.
            const QList<double> x = columns(r.width());
            const QFont f = DsType::font(13, 700);
            const QStringList heads{tx("Mijoz", "Клиент"), tx("Telefon", "Телефон"), tx("Qarz, so'm", "Долг, сум"), tx("Muddati", "Срок")};
            for (int k = 0; k < 4; ++k) {
                // The debt column is the one followed by the 20-pixel gap, so its text must stop
                // before the gap and not at the next column's start.
                const double end = k == 2 ? x[3] - 20 : x[k + 1];
                paintText(p, QRectF(x[k], r.top(), end - x[k] - 8, r.height()), heads[k], f, c.muted, Qt::AlignLeft);
            }
        };
        s.paintRow = [rows, columns, reminders, btnText](QPainter& p, const QRectF& r, int i, const QWidget* host) {
            const AppTokens& c = tk(host);
            const Row& row = rows[i];
            if (i % 2 == 1) p.fillRect(r, c.surface2);
            const QList<double> x = columns(r.width());
            paintText(p, QRectF(x[0], r.top(), x[1] - x[0] - 8, r.height()), row.name, DsType::font(14, 700), c.text, Qt::AlignLeft);
            paintText(p, QRectF(x[1], r.top(), x[2] - x[1] - 8, r.height()), row.phone, DsType::mono(c.muted, 14, 0, 500).font, c.muted,
                      Qt::AlignLeft);
            paintText(p, QRectF(x[2], r.top(), x[3] - 20 - x[2] - 8, r.height()), row.left, DsType::font(14, 700, true), c.text,
                      Qt::AlignLeft);
            // paintPill sizes itself by its text and does not elide, so a long due text is clipped
            // to its column here; otherwise it would run into the button. The restore lifts the
            // clip before the button is drawn.
            p.save();
            p.setClipRect(QRectF(x[3], r.top(), x[4] - x[3], r.height()));
            // Overdue rows get the "bad" tone; a row with zero days or fewer gets "warn".
            paintPill(p, QPointF(x[3], r.center().y()), 26, row.due, c.tone(row.late ? QStringLiteral("bad") : QStringLiteral("warn")));
            p.restore();
            if (reminders) {
                // Must stay the same rectangle as the one s.button returns below: this one is what
                // the user sees, that one is what decides whether a tap hit the button.
                const QRectF b(r.right() - 16 - 84, r.center().y() - 17, 84, 34);
                p.setPen(Qt::NoPen);
                p.setBrush(c.accentSoft);
                p.drawRoundedRect(b, theme::radius::lg, theme::radius::lg);
                paintText(p, b.adjusted(4, 0, -4, 0), btnText, DsType::font(13, 700), c.accentStrong, Qt::AlignHCenter);
            }
        };
        if (reminders) {
            s.tappable = [](int) { return true; };
            s.button = [](const QRectF& r) { return QRectF(r.right() - 16 - 84, r.center().y() - 17, 84, 34); };
            QPointer<DashboardScreen> self(this);
            s.onTap = [self](int, bool onButton) {
                // The whole row reports taps, but only those on the button open the reminders; a
                // tap elsewhere on the row is dropped.
                if (self && onButton) async::detach(self->_go(SubScreen::Reminders), QStringLiteral("dashboard remind"));
            };
        }
        auto* view = new PcRows(std::move(s));
        view->setObjectName(QStringLiteral("pcOverdueRows"));
        QStringList texts;
        for (const Row& r : rows) texts << r.name + QLatin1Char('|') + r.phone + QLatin1Char('|') + r.left + QLatin1Char('|') + r.due;
        view->setProperty("rowTexts", texts);
        col->addWidget(view);
    }
    col->addStretch(1);
    auto* card = _pcCard(inner, QMargins(20, 18, 20, 18));
    card->setObjectName(QStringLiteral("pcOverdue"));
    return card;
}

namespace {

// A grouped card of painted rows: a leading square, a title and a second line, a money text at the right.
struct ExtraRow {
    // Which fields count depends on thumb: with it the leading square shows the picture from
    // imageUrl or the title's initial, without it the icon in its tone. An empty sub centres the
    // title in the row.
    QString icon, tone, title, sub, money, imageUrl;
    bool moneyBad = false;
    bool thumb = false;
};

// An empty onTap makes a read-only group: no chevron, no tap handling and more room for the money
// text. The name goes to the rows view, not to the returned card.
QWidget* extraGroup(QList<ExtraRow> rows, std::function<void(int)> onTap, const QString& name) {
    PcRows::Spec s;
    s.count = int(rows.size());
    s.rowHeight = 68;
    s.grouped = true;
    auto* holder = new QWidget;
    // Created before the painter so that the painter can refer to it: the holder is what an
    // arriving picture repaints, and the weak pointer covers the case that the card has been
    // rebuilt meanwhile.
    QPointer<QWidget> guard(holder);
    s.paintRow = [rows, guard, tappable = bool(onTap)](QPainter& p, const QRectF& r, int i, const QWidget* host) {
        const AppTokens& c = tk(host);
        const ExtraRow& row = rows[i];
        const QRectF lead(r.left() + 14, r.center().y() - 22, 44, 44);
        p.setRenderHint(QPainter::Antialiasing);
        if (row.thumb) {
            std::optional<QPixmap> pic;
            if (!row.imageUrl.isEmpty()) {
                // The picture is looked up during painting. On a miss it is requested and the row
                // shows the initial for now; the callback repaints the holder, and the row painter
                // then asks the cache again. Lookup and request must use the same 132.
                pic = ImageCache::instance().get(row.imageUrl, 132);
                if (!pic && guard)
                    ImageCache::instance().fetch(row.imageUrl, 132, guard, [guard](const QPixmap&) {
                        if (guard) guard->update();
                    });
            }
            QPainterPath clip;
            clip.addRoundedRect(lead, theme::radius::xl, theme::radius::xl);
            p.save();
            // The clip rounds the corners of picture and placeholder alike; the save and restore
            // around it keep the texts that follow from being clipped to the square.
            p.setClipPath(clip);
            // A picture that arrived but is null is treated like a missing one and falls to the
            // initial.
            if (pic && !pic->isNull()) {
                p.drawPixmap(lead, *pic, QRectF(pic->rect()));
            } else {
                p.fillRect(lead, c.surface2);
                const QString initial = dashboard_screen::initialOf(row.title);
                paintText(p, lead, initial, DsType::font(18, 700), c.muted, Qt::AlignHCenter);
            }
            p.restore();
        } else {
            const ToneColors tc = c.tone(row.tone);
            p.setPen(QPen(theme::withOpacity(tc.strong, 0.28), 1));
            p.setBrush(tc.soft);
            // Half a pixel inwards on each side puts the 1-pixel outline wholly inside the
            // 44-pixel square.
            p.drawRoundedRect(lead.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
            ds::paintIcon(p, lead, row.icon, tc.strong, 22);
        }
        const QFont money = DsType::font(16, 700, true);
        const double mw = QFontMetricsF(money).horizontalAdvance(row.money) + 2;
        // The chevron takes another 22 pixels from the right. In a tappable row 400 wide with mw =
        // 100, the money ends at 364, the title starts at 70 and gets 364 - 100 - 10 - 70 = 184
        // pixels.
        const double right = r.right() - 14 - (tappable ? 22 : 0);
        const double x = lead.right() + 12, w = right - mw - 10 - x;
        if (row.sub.isEmpty()) {
            paintText(p, QRectF(x, r.top(), w, r.height()), row.title, DsType::font(16, 700), c.text, Qt::AlignLeft);
        } else {
            paintText(p, QRectF(x, r.center().y() - 21, w, 22), row.title, DsType::font(16, 700), c.text, Qt::AlignLeft);
            paintText(p, QRectF(x, r.center().y() + 1, w, 20), row.sub, DsType::font(14, 500), c.muted, Qt::AlignLeft);
        }
        paintText(p, QRectF(right - mw, r.top(), mw, r.height()), row.money, money, row.moneyBad ? c.badStrong : c.text, Qt::AlignRight);
        if (tappable) ds::paintIcon(p, QRectF(r.right() - 34, r.top(), 22, r.height()), QStringLiteral("chevron_right"), c.muted, 20);
    };
    if (onTap) {
        s.tappable = [](int) { return true; };
        s.onTap = [onTap](int i, bool) { onTap(i); };
    }
    auto* view = new PcRows(std::move(s));
    view->setObjectName(name);
    QStringList texts;
    for (const ExtraRow& r : rows) texts << r.title + QLatin1Char('|') + r.sub + QLatin1Char('|') + r.money;
    view->setProperty("rowTexts", texts);
    auto* lay = ds::column(holder, 0);
    lay->addWidget(view);
    auto* card = new DsCard(holder);
    card->setRadius(20);
    // No padding, so the painted rows reach the card's edges; they keep their own 14 pixels at the
    // sides.
    card->setPadding(0);
    card->setShadow(true);
    return card;
}

} // namespace

QList<QWidget*> DashboardScreen::_pcExtras(const Dashboard& d, bool debtsVisible, const AppTokens& c) {
    Q_UNUSED(c);
    // Filled with section labels each followed by its card, in the order due today, supplier
    // debts, expiring goods. The widgets have no parent yet: the caller has to put every one of
    // them into a layout, as _pcLayout does.
    QList<QWidget*> out;
    auto label = [](const QString& text, QWidget* trailing = nullptr) { return new DsSectionLabel(text, trailing, QMargins(0, 16, 0, 8)); };
    const QList<Debt> due = d.dueToday();
    // The customers' debts need debtsVisible as well; the supplier and expiry sections below
    // depend on their data alone.
    if (debtsVisible && !due.isEmpty()) {
        QList<ExtraRow> rows;
        for (const Debt& x : due)
            rows << ExtraRow{.icon = QStringLiteral("event"), .tone = QStringLiteral("accent"), .title = x.customerName(),
                             .money = i18n::fmt(x.amount() - x.paidAmount())};
        // Left empty without the permission, which extraGroup shows as rows with no chevron.
        std::function<void(int)> tap;
        if (can("reminders")) {
            auto open = goTo(SubScreen::Reminders);
            // The row's index is dropped: each row opens the same screen, not the tapped debt.
            tap = [open](int) { open(); };
        }
        out << label(t("dueToday")) << extraGroup(rows, tap, QStringLiteral("pcDueToday"));
    }
    const QList<SupplierDebt> sup = d.supplierDue();
    if (!sup.isEmpty()) {
        QList<ExtraRow> rows;
        for (const SupplierDebt& x : sup) {
            // An overdue debt turns both the icon and the money text to the bad colours; any other
            // status gets the warning tone and plain money.
            const bool overdue = x.status() == QLatin1String("overdue");
            const QString dueDate = x.dueDate().value_or(QString());
            rows << ExtraRow{.icon = QStringLiteral("local_shipping"),
                             .tone = overdue ? QStringLiteral("bad") : QStringLiteral("warn"),
                             .title = x.supplierName(),
                             .sub = dueDate.isEmpty() ? QString() : t("dueDate") + QStringLiteral(": ") + dueDate,
                             .money = i18n::fmt(x.amount() - x.paidAmount()),
                             .moneyBad = overdue};
        }
        std::function<void(int)> tap;
        if (can("suppliers")) {
            auto open = goTo(SubScreen::Suppliers);
            tap = [open](int) { open(); };
        }
        out << label(t("myDebtsSection")) << extraGroup(rows, tap, QStringLiteral("pcSupplierDue"));
    }
    const QList<Product> exp = d.expiringSoon();
    if (!exp.isEmpty()) {
        QList<ExtraRow> rows;
        for (const Product& x : exp) {
            // A missing day count is taken as 0 and, like zero and negative counts, reads as the
            // "expiryToday" text. A count of 3 gives the number, the short word for days and the
            // expiry date.
            const int64_t days = x.daysLeft().value_or(0);
            rows << ExtraRow{.title = x.name(),
                             .sub = days > 0 ? QString::number(days) + QLatin1Char(' ') + t("daysShort") + QStringLiteral(" · ") +
                                                   x.expiryDate().value_or(QString())
                                             : t("expiryToday"),
                             .money = i18n::fmt(x.priceAfterDiscount().value_or(x.sellPrice())),
                             .imageUrl = x.imageUrl().value_or(QString()),
                             .thumb = true};
        }
        out << label(t("expiringSoon"), new DsCount(int(exp.size()), QStringLiteral("warn")))
            << extraGroup(rows, {}, QStringLiteral("pcExpiring"));
        // Offered only below a non-empty expiring list, as its last item, and only to users who
        // may edit prices.
        if (can("price_edit")) {
            QPointer<DashboardScreen> self(this);
            auto* b = new DsButton(t("discountAction"), [self] {
                if (self) async::detach(self->_openDiscount(), QStringLiteral("dashboard discount"));
            }, DsButtonKind::secondary);
            b->setObjectName(QStringLiteral("pcDiscount"));
            b->setIcon(QStringLiteral("bolt"));
            b->setExpand(true);
            b->setButtonHeight(52);
            // The button is wrapped only to put 8 pixels between it and the group above.
            auto* box = new QWidget;
            auto* bl = ds::column(box, 0, QMargins(0, 8, 0, 0));
            bl->addWidget(b);
            out << box;
        }
    }
    return out;
}

// Makes a tap handler that starts the navigation and does nothing once the screen has been
// destroyed. It checks no permission and does not return an empty function, so callers test can()
// first and pass an empty function themselves where the target is not allowed.
std::function<void()> DashboardScreen::goTo(SubScreen sub) {
    QPointer<DashboardScreen> self(this);
    return [self, sub] {
        if (self) async::detach(self->_go(sub), QStringLiteral("dashboard open"));
    };
}

// ---- the week card -----------------------------------------------------------------

QWidget* DashboardScreen::_pcWeek(const Dashboard& d, std::function<void()> onMonth) {
    const AppTokens& c = tk(this);
    const bool hidden = !d.salesVisible();
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(new DsElidedText(tx("Haftalik savdo", "Продажи за неделю"), DsType::text(16, {.color = c.text, .weight = 700})), 1);
    // Builds one legend entry and appends it to the head row, so the order of the calls is the
    // order on screen. It is used only within this method, which makes the reference capture
    // valid; the square's painter outlives the call and copies its colour.
    auto legend = [&](const QColor& color, const QString& text, const char* name) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        auto* l = ds::rowOf(w, 6);
        auto* sq = new PaintedBox([color](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(r, 3, 3);
        });
        sq->setFixedSize(10, 10);
        l->addWidget(sq, 0, Qt::AlignVCenter);
        auto* tl = new DsElidedText(text, DsType::text(13, {.color = c.muted, .weight = 500}));
        tl->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        tl->setFixedWidth(tl->sizeHint().width());
        l->addWidget(tl);
        head->addSpacing(theme::space::xl);
        head->addWidget(w, 0, Qt::AlignVCenter);
    };
    legend(c.accent, tx("Tushum", "Выручка"), "pcLegendRevenue");
    // The profit entry is left out when the answer has no profit series, so the legend does not
    // name a colour the data cannot show.
    if (hasProfitSeries(d)) legend(c.ok, dashboard_wide::bareLabel(t("profit")), "pcLegendProfit");
    head->addSpacing(theme::space::xl);
    head->addWidget(new WeekSwitch(std::move(onMonth)), 0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addSpacing(theme::space::lg);

    auto* fig = new QHBoxLayout;
    fig->setSpacing(theme::space::base);
    // The sum itself is masked when the sales are hidden; the currency and the date range beside
    // it stay visible.
    const QString total = hidden ? kMasked : i18n::group(dashboard_screen::weekSum(d));
    auto* totalView = new TextRuns({TextRun{total, DsType::big(30).font, c.text}});
    totalView->setObjectName(QStringLiteral("pcWeekTotal"));
    fig->addWidget(totalView, 0, Qt::AlignBottom);
    QString unit = t("currency");
    const QString range = weekRange(d.week());
    // Without a range the text is the currency alone, with no dangling separator.
    if (!range.isEmpty()) unit += QStringLiteral(" · ") + range;
    auto* unitView = new DsElidedText(unit, DsType::text(14, {.color = c.muted, .weight = 600}));
    unitView->setObjectName(QStringLiteral("pcWeekRange"));
    fig->addWidget(unitView, 1, Qt::AlignBottom);
    // No value to compare means no chip at all. Otherwise a change below zero gets the "bad" tone,
    // and zero or more the "ok" one: -5 is bad, 0 is ok.
    if (const auto ch = weekChange(d)) {
        const QString text = signedText(*ch) + QStringLiteral("% ") + tx("o'tgan haftaga", "к прошлой неделе");
        fig->addWidget(new ChangeChip(text, *ch < 0 ? QStringLiteral("bad") : QStringLiteral("ok")), 0, Qt::AlignBottom);
    }
    col->addLayout(fig);
    col->addSpacing(theme::space::lg);
    // The "no sales" text needs visible sales. With hidden ones the chart widget is built even if
    // the sum is 0, so the card does not give away an empty week.
    if (!hidden && dashboard_screen::weekSum(d) == 0) {
        auto* none = new DsElidedText(t("noSalesWeek"), DsType::text(14, {.color = c.muted}));
        none->setObjectName(QStringLiteral("pcWeekNone"));
        none->setAlignment(Qt::AlignCenter);
        none->setMaxLines(2);
        // The equal stretches above and below centre the message in the space the chart would have
        // filled.
        col->addStretch(1);
        col->addWidget(none);
        col->addStretch(1);
    } else {
        col->addWidget(new PcWeekChart(d), 1);
    }
    auto* card = _pcCard(inner);
    card->setObjectName(QStringLiteral("pcWeek"));
    return card;
}

// ---- the arrangement ---------------------------------------------------------------

QWidget* DashboardScreen::_pcLayout(const Dashboard& d, bool debtsVisible) {
    const AppTokens& c = tk(this);
    // Asked for before the cards are built, because stats() below reads the stock value and
    // product count from the same state; what arrives later is picked up by the next build.
    if (wantsStock(d)) state_->_ensureStock(d);
    const QString today = format::uzToday();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("dashboardContent"));
    w->setProperty("dashLayout", QStringLiteral("wide"));
    auto* col = ds::column(w, 0);
    if (Session::isEmployee()) {
        // The employee record may be absent even in an employee session; the card is then built
        // without a name.
        const auto emp = Session::employee();
        col->addWidget(dashboard_screen::employeeCard(emp ? emp->sN("name") : std::nullopt));
        col->addSpacing(theme::space::xl);
    }
    // The top row: the hero and the figure cards (stacked in a narrow body).
    {
        auto* row = new QWidget;
        row->setFixedHeight(184);
        auto* lay = ds::rowOf(row, 16);
        // A rebuild (a reload, the stock value arriving) counts on from the figure shown, not from 0.
        auto* hero = new PcHero(d, today, can("reports") ? goTo(SubScreen::Reports) : std::function<void()>(), state_->_heroShown);
        // Must come after the hero is constructed, since the hero takes the previous figure from
        // this field. While the sales are hidden the field is cleared, so a later build has no old
        // figure to count from.
        state_->_heroShown = d.salesVisible() ? std::optional<double>(d.today().revenue()) : std::nullopt;
        TourTarget::attach(hero, QStringLiteral("hero"));
        // When stacked, the hero goes straight into the column above the row, so it needs its own
        // height and the figure cards get the row's full width.
        if (stacked_) {
            hero->setFixedHeight(184);
            col->addWidget(hero);
            col->addSpacing(theme::space::xl);
        } else {
            hero->setFixedWidth(342);
            lay->addWidget(hero);
        }
        QList<QWidget*> cards;
        for (const Stat& s : stats(d, {state_->_stockValue, state_->_productsCount}, today)) {
            std::function<void()> tap;
            // A stat without a target leaves the function empty, and its card cannot be tapped.
            if (s.target) tap = goTo(*s.target);
            QWidget* card = pcStat(s, tap);
            // The tour points at the debts card by this key; if stats() yields no such card,
            // nothing is registered under it here.
            if (s.id == QLatin1String("debts")) TourTarget::attach(card, QStringLiteral("home-stats"));
            cards << card;
        }
        lay->addWidget(gapRow(cards), 1);
        col->addWidget(row);
        col->addSpacing(theme::space::xl);
    }
    // The second row: the week chart and the low-stock card (one over the other in a narrow body).
    {
        QWidget* week = _pcWeek(d, can("reports") ? goTo(SubScreen::Reports) : std::function<void()>());
        QWidget* low = _pcLowStock(d);
        if (stacked_) {
            // Stacked cards are given the height one by one; side by side, the row's fixed height
            // sets it for both.
            week->setFixedHeight(306);
            col->addWidget(week);
            col->addSpacing(theme::space::xl);
            low->setFixedHeight(306);
            col->addWidget(low);
        } else {
            auto* row = new QWidget;
            row->setFixedHeight(306);
            auto* lay = ds::rowOf(row, 16);
            lay->addWidget(week, 1);
            low->setFixedWidth(kSide);
            lay->addWidget(low);
            col->addWidget(row);
        }
        col->addSpacing(theme::space::xl);
    }
    // The third row: the overdue table (or its space) and the recent sales.
    {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("pcThirdRow"));
        // The casts give both branches one type, as the conditional needs; the code below then
        // fills the layout without caring about its direction.
        QBoxLayout* lay = stacked_ ? static_cast<QBoxLayout*>(ds::column(row, 16)) : static_cast<QBoxLayout*>(ds::rowOf(row, 16));
        if (debtsVisible) {
            lay->addWidget(_pcOverdue(d), 1);
        } else if (!stacked_) {
            // Side by side, an empty stretch takes the table's place and keeps the recent sales in
            // the right column. Stacked there is no such column, so nothing is added.
            lay->addStretch(1);
        }
        QWidget* recent = _pcRecent(d);
        if (!stacked_) recent->setFixedWidth(kSide);
        lay->addWidget(recent);
        if (homeEmpty(d)) TourTarget::attach(row, QStringLiteral("home-empty"));
        col->addWidget(row);
    }
    if (!d.expiringSoon().isEmpty() || !d.supplierDue().isEmpty() || !d.dueToday().isEmpty()) {
        col->addSpacing(theme::space::xxs);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("pcExtras"));
        auto* lay = ds::rowOf(row, 16);
        auto* left = new QWidget;
        auto* ll = ds::column(left, 0);
        // Adding the widgets to the layout gives them their parent, and with it their owner.
        for (QWidget* v : _pcExtras(d, debtsVisible, c)) ll->addWidget(v);
        lay->addWidget(left, 1, Qt::AlignTop);
        // Keeps the extras from spreading under the right-hand column, so their groups stay below
        // the wide cards.
        lay->addSpacing(kSide);
        col->addWidget(row);
    }
    return w;
}
