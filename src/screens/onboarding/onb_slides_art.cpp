/*
 * Builds the picture of a slide as an ordinary widget tree: slideArt takes the current tokens,
 * hands them to the builder for the index and names the card that comes back. The builders fill an
 * OnbArtCard, which paints the frame and the glow, with layouts of labels, tinted boxes and small
 * animated parts. The motion comes from specs that are made on first use and then shared by
 * reference. Texts and label colours are settled while a picture is being built, so a change of
 * language or theme needs a new picture. The figures are literals, so no shop data is read.
 */
#include "screens/onboarding/onb_slides_art.h"

#include "core/i18n.h"
#include "screens/onboarding/onb_kit.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The Uzbek text comes first and the Russian second. Both are plain char pointers, so swapped
// arguments would still compile and show the wrong language.
QString artTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
QString artLit(const char* s) { return QString::fromUtf8(s); }

using ds::column;
using ds::rowOf;

// The function-local static is built on the first call and lives until the program ends, so
// widgets can share the returned reference. Opacity falls to 0.4 at half the period, 900 ms, and
// is back at 1 at 1800 ms; equal first and last keys let one round join the next without a jump.
const KfSpec& artBlink() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Blink");
        k.period = 1800ms;
        k.opacity = anim::Track{{0, 1}, {0.5, 0.4}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& artScan() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("obScan");
        k.period = 2600ms;
        // The keys go out and back, 0.22 to 0.74 at 1300 ms and to 0.22 again at 2600 ms, so the
        // line turns round at the ends instead of jumping back to the start.
        k.scan = anim::Track{{0, 0.22}, {0.5, 0.74}, {1, 0.22}};
        k.scanRelative = true;
        return k;
    }();
    return s;
}

const KfSpec& artWave() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("obWave");
        k.period = 1100ms;
        k.origin = QPointF(0, 0);
        // Only the vertical scale changes, so a bar keeps its width. It is at 0.4 of its height
        // after 550 ms and whole again at 1100 ms.
        k.scaleY = anim::Track{{0, 1}, {0.5, 0.4}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& artPop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Pop");
        k.period = 5s;
        // Mostly rest: of the 5 s, the first 3.5 s hold scale 1, then it swells to 1.06 at 3.8 s,
        // dips to 0.99 at 4.1 s and settles at 1 by the end. Two equal keys at 0 and 0.7 make the
        // pause.
        k.scale = anim::Track{{0, 1}, {0.7, 1}, {0.76, 1.06}, {0.82, 0.99}, {1, 1}};
        return k;
    }();
    return s;
}

// The card of an illustration: a fixed height with a glow behind its content.
class OnbArtCard : public QWidget {
public:
    OnbArtCard() {
        setFixedHeight(onb_intro::kArtHeight);
        markStaticPicture(this);
    }

protected:
    // Paints in layers: the surface, the glow clipped to the card's shape, then the outline. The
    // tokens are read at each paint, so the frame takes the colours in force then, unlike the
    // label colours chosen by the builders.
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset puts the middle of the 1-pixel outline on pixel centres, which
        // keeps it sharp and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(r, theme::radius::x6l, theme::radius::x6l);
        p.fillPath(shape, t.surface);
        p.save();
        // The glow is filled as a plain rectangle, so without the clip it would spill past the
        // rounded corners. The restore below comes before the outline, because the clip would cut
        // off the outer half of its stroke.
        p.setClipPath(shape);
        // The glow's centre sits a fifth of the width from the right edge and a tenth of the
        // height from the top. On a card 300 wide and 236 high that is about x 240, y 24, with a
        // radius near 179. The outer stop is the same accent at zero opacity, so it fades out
        // without an edge.
        QRadialGradient g(QPointF(r.right() - r.width() * 0.2, r.top() + r.height() * 0.1), r.width() * 0.6);
        g.setColorAt(0, theme::withOpacity(t.accent, t.dark ? 0.28 : 0.16));
        g.setColorAt(1, theme::withOpacity(t.accent, 0));
        p.fillRect(r, g);
        p.restore();
        p.setPen(QPen(t.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
};

QLabel* artText(const QString& s, qreal size, const QColor& color, int weight = 400) {
    return ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}));
}

// A small filled dot.
QWidget* artDot(const QColor& color, int size) {
    // The colour is captured by value because the box paints long after this function has
    // returned.
    auto* d = new PaintedBox([color](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r);
    });
    d->setFixedSize(size, size);
    return d;
}

// A product row of the artSale: name and price.
QWidget* artProductRow(const QString& name, const QString& price, const AppTokens& t) {
    auto* row = new QWidget;
    auto* l = rowOf(row, 8);
    // The stretch gives the name all spare width and so pushes the price to the right edge, which
    // lines the prices up from row to row.
    l->addWidget(artText(name, 13, t.text, 600), 1);
    l->addWidget(artText(price, 13, t.text, 700));
    return row;
}

// Two columns: the left one stretches with the card and holds the search box, the products and the
// total; the right one has a fixed width for the scanner and the payment chips. The total is a
// literal of its own and is not added up from the rows.
QWidget* artSale(const AppTokens& t) {
    auto* card = new OnbArtCard;
    auto* lay = rowOf(card, 12);
    lay->setContentsMargins(theme::space::xl, theme::space::xl, theme::space::xl, theme::space::xl);

    auto* left = new QWidget;
    auto* lc = column(left, 8);
    auto* search = new TintBox(t.surface2, 12);
    search->setObjectName(QStringLiteral("onbArtSearch"));
    auto* sl = rowOf(search, 6);
    sl->setContentsMargins(theme::space::md, 7, theme::space::md, 7);
    sl->addWidget(new DsIcon(QStringLiteral("search"), 16));
    sl->addWidget(artText(artTx("sut", "молоко"), 13, t.text, 600));
    sl->addWidget(new Kf(artBlink(), new CaretKf(16, 2, t.accent)));
    sl->addStretch(1);
    lc->addWidget(search);
    lc->addWidget(artProductRow(artTx("Sut 1 L", "Молоко 1 л"), artLit("12 000"), t));
    lc->addWidget(artProductRow(artTx("Non (oq)", "Хлеб (белый)"), artLit("4 000"), t));
    lc->addWidget(artProductRow(artTx("Suv 1,5 L", "Вода 1,5 л"), artLit("5 000"), t));
    // The stretch takes up the spare height, which keeps the total at the bottom of the column.
    lc->addStretch(1);
    auto* total = new PaintedBox([&t](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(r, t));
        p.drawRoundedRect(r, theme::radius::xl, theme::radius::xl);
    });
    total->setObjectName(QStringLiteral("onbArtTotal"));
    total->setFixedHeight(40);
    auto* tl = rowOf(total, 8);
    tl->setContentsMargins(theme::space::base, 0, theme::space::base, 0);
    tl->addWidget(artText(artTx("Jami", "Итого"), 13, QColor(Qt::white), 600));
    tl->addStretch(1);
    tl->addWidget(artText(i18n::fmt(48000), 14, QColor(Qt::white), 700));
    lc->addWidget(new Sheen(total, Sheen::Opts{.radius = theme::radius::xl, .period = 5500ms}));
    lay->addWidget(left, 1);

    auto* right = new QWidget;
    right->setFixedWidth(104);
    auto* rc = column(right, 8);
    auto* scanner = new TintBox(t.surface2, 14);
    scanner->setObjectName(QStringLiteral("onbArtScanner"));
    scanner->setFixedHeight(96);
    auto* scl = column(scanner, 0);
    scl->addWidget(new DsIcon(QStringLiteral("qr_code_scanner"), 34), 0, Qt::AlignCenter);
    auto* laser = new Laser(artScan(), Laser::Opts{.color = t.accent, .inset = 10}, scanner);
    // The laser is placed by hand over the scanner, outside its layout, so 104 and 96 repeat the
    // column's width and the scanner's height. Change them together, or the line no longer spans
    // the box. Being added after the icon, it is drawn above it.
    laser->setGeometry(0, 0, 104, 96);
    rc->addWidget(scanner);
    // These labels come from the translation table by key, unlike the texts written here in both
    // languages. One key, payCash, gets the selected colours. Scanner, chips and gaps take 96 + 3
    // × 26 + 3 × 8 = 198 of the card's 236, which leaves 38 for the margins above and below.
    for (const char* key : {"payCash", "payCard", "payDebt"}) {
        const bool on = QLatin1String(key) == QLatin1String("payCash");
        auto* chip = new TintBox(on ? t.accentSoft : t.surface2, 10);
        chip->setFixedHeight(26);
        auto* cl = rowOf(chip, 0);
        auto* l = artText(i18n::t(QString::fromLatin1(key)), 12, on ? t.accentStrong : t.muted, 700);
        l->setAlignment(Qt::AlignCenter);
        cl->addWidget(l, 1);
        rc->addWidget(chip);
    }
    rc->addStretch(1);
    lay->addWidget(right);
    return card;
}

QWidget* artStock(const AppTokens& t) {
    auto* card = new OnbArtCard;
    auto* lay = column(card, 12, QMargins(18, 18, 18, 18));
    auto* panel = new TintBox(t.surface2, 16);
    auto* pl = column(panel, 6, QMargins(16, 14, 16, 14));
    pl->addWidget(artText(artTx("Ombordagi pul", "Деньги на складе"), 13, t.muted, 600));
    auto* figure = ds::plainLabel(artTx("48,6 mln", "48,6 млн"), DsType::big(36, t.text));
    figure->setObjectName(QStringLiteral("onbArtStockFigure"));
    pl->addWidget(figure);
    auto* kinds = new QWidget;
    auto* kl = rowOf(kinds, 8);
    kl->addWidget(new Kf(artBlink(), artDot(t.warn, 8)));
    kl->addWidget(artText(artTx("412 xil tovar", "412 видов товара"), 13, t.muted, 600));
    kl->addStretch(1);
    pl->addWidget(kinds);
    auto* bar = new PaintedBox([&t](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.line);
        p.drawRoundedRect(r, 3, 3);
        QRectF f = r;
        // The filled share is a fixed 0.68, not worked out from the figures above: a bar 200 wide
        // is filled for 136. The gradient is made for the filled part alone, so its whole colour
        // range shows there.
        f.setWidth(r.width() * 0.68);
        p.setBrush(theme::accentGradient(f, t));
        p.drawRoundedRect(f, 3, 3);
    });
    bar->setFixedHeight(6);
    pl->addWidget(bar);
    lay->addWidget(panel);
    auto* pills = new QWidget;
    auto* pr = rowOf(pills, 8);
    pr->addWidget(new OnbPill(artTx("Kam qoldi · 3", "Мало · 3"), t.warnSoft, t.warnStrong));
    pr->addWidget(new OnbPill(artTx("Muddati: 2 kun", "Срок: 2 дня"), t.badSoft, t.badStrong));
    pr->addStretch(1);
    lay->addWidget(pills);
    lay->addStretch(1);
    return card;
}

// The tone name picks one pair of colours for the row: the soft one fills the avatar, the strong
// one colours the initials and the due text. Initials and amount are shown the same in both
// languages, so they come as plain literals.
QWidget* artDebtRow(const char* initials, const QString& name, const QString& goods, const char* amount,
                 const QString& due, const QString& tone, const AppTokens& t) {
    const ToneColors c = t.tone(tone);
    auto* row = new QWidget;
    auto* l = rowOf(row, 10);
    // A corner radius of 16 is half of the 32-pixel side, which makes the box a circle. Change
    // both together.
    auto* avatar = new TintBox(c.soft, 16);
    avatar->setFixedSize(32, 32);
    auto* al = rowOf(avatar, 0);
    auto* ini = artText(artLit(initials), 12, c.strong, 700);
    ini->setAlignment(Qt::AlignCenter);
    al->addWidget(ini, 1);
    l->addWidget(avatar);
    auto* who = new QWidget;
    auto* wl = column(who, 0);
    wl->addWidget(artText(name, 13, t.text, 600));
    wl->addWidget(artText(goods, 11, t.muted));
    l->addWidget(who, 1);
    auto* sum = new QWidget;
    auto* sl = column(sum, 0);
    auto* a = artText(artLit(amount), 13, t.text, 700);
    a->setAlignment(Qt::AlignRight);
    sl->addWidget(a);
    auto* d = artText(due, 11, c.strong, 600);
    d->setAlignment(Qt::AlignRight);
    sl->addWidget(d);
    l->addWidget(sum);
    return row;
}

QWidget* artDebts(const AppTokens& t) {
    auto* card = new OnbArtCard;
    auto* lay = column(card, 8, QMargins(16, 14, 16, 14));
    lay->addWidget(artText(artTx("Qarz daftari", "Тетрадь долгов"), 13, t.muted, 700));
    // The spoken line at the bottom of the card names this same debt, with the same person, the
    // sum of 120 000 and the day, so an edit here has to be repeated there.
    lay->addWidget(artDebtRow("TA", artTx("Tolib aka", "Толиб ака"), artTx("un, yog'", "мука, масло"), "120 000",
                           artTx("shanba", "суббота"), QStringLiteral("warn"), t));
    lay->addWidget(artDebtRow("NO", artTx("Nigora opa", "Нигора опа"), artTx("bolalar sharbati", "детский сок"), "46 000",
                           artTx("bugun", "сегодня"), QStringLiteral("bad"), t));
    lay->addWidget(artDebtRow("JA", artTx("Jamshid", "Жамшид"), artTx("non, sut", "хлеб, молоко"), "18 000",
                           artTx("to'ladi", "оплатил"), QStringLiteral("ok"), t));
    lay->addStretch(1);
    auto* voice = new TintBox(t.surface2, 14);
    voice->setObjectName(QStringLiteral("onbArtVoice"));
    voice->setFixedHeight(44);
    auto* vl = rowOf(voice, 10);
    vl->setContentsMargins(theme::space::sm, 0, theme::space::base, 0);
    auto* badge = new QWidget;
    badge->setFixedSize(30, 30);
    // The badge has no layout, so ring and microphone are given the same 30 by 30 place by hand.
    // The order of creation matters: the microphone disc comes second and covers the ring's
    // middle.
    auto* ring = new Beacon(artDot(theme::withOpacity(t.accent, 0.5), 30), {}, {}, badge);
    ring->setGeometry(0, 0, 30, 30);
    auto* mic = new TintBox(t.accent, 15, badge);
    mic->setGeometry(0, 0, 30, 30);
    auto* ml = rowOf(mic, 0);
    auto* micIcon = new DsIcon(QStringLiteral("mic"), 16);
    micIcon->setColor(Qt::white);
    ml->addWidget(micIcon, 0, Qt::AlignCenter);
    vl->addWidget(badge);
    vl->addWidget(new WaveBars({14, 20, 12, 18}, 4, 3, t.accent, artWave(), 150ms));
    auto* said = artText(artTx("«Tolib akaga 120 ming shanbagacha»", "«Толибу 120 тысяч до субботы»"), 12, t.text, 600);
    said->setObjectName(QStringLiteral("onbArtSaid"));
    vl->addWidget(said, 1);
    lay->addWidget(voice);
    return card;
}

QWidget* artReports(const AppTokens& t) {
    auto* card = new OnbArtCard;
    auto* lay = column(card, 12, QMargins(18, 18, 18, 18));
    auto* panel = new TintBox(t.surface2, 16);
    auto* pl = column(panel, 4, QMargins(16, 14, 16, 14));
    pl->addWidget(artText(artTx("Bugungi savdo", "Продажи сегодня"), 13, t.muted, 600));
    pl->addWidget(ds::plainLabel(artLit("4 860 000"), DsType::big(32, t.text)));
    pl->addWidget(artText(artTx("foyda 912 000", "прибыль 912 000"), 13, t.okStrong, 700));
    lay->addWidget(panel);
    auto* tip = new TintBox(t.accentSoft, 14);
    tip->setObjectName(QStringLiteral("onbArtTip"));
    auto* tl = rowOf(tip, 10);
    tl->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
    auto* spark = new Glyph(QStringLiteral("sparkle"), 20, t.accentStrong);
    // Top alignment keeps the sparkle beside the first line when the tip's text runs to several
    // lines.
    tl->addWidget(new Kf(artPop(), spark, KfOptions{.delay = 480ms}), 0, Qt::AlignTop);
    auto* say = ds::plainLabel(artTx("Foyda kechagidan 12% ko'p. Sutni 20 dona buyurtma qiling.",
                                  "Прибыль на 12% больше вчерашней. Закажите 20 шт. молока."),
                               DsType::text(13, {.color = t.text, .weight = 600}), true);
    tl->addWidget(say, 1);
    lay->addWidget(tip);
    lay->addStretch(1);
    return card;
}

} // namespace

namespace onb_intro {

// The card is returned without a parent, so the caller has to put it into a layout or give it one.
// The tokens are asked for without a widget, since none exists yet.
QWidget* slideArt(int index) {
    const AppTokens& t = tk();
    QWidget* art = nullptr;
    switch (index) {
    case 0: art = artSale(t); break;
    case 1: art = artStock(t); break;
    case 2: art = artDebts(t); break;
    case 3: art = artReports(t); break;
    // An index outside the table still gets a card of the same height, so the page keeps its
    // layout. The name below is set here too: index 7 gives an empty card called onbSlideArtCard7.
    default: art = new OnbArtCard; break;
    }
    art->setObjectName(QStringLiteral("onbSlideArtCard%1").arg(index));
    return art;
}

} // namespace onb_intro
