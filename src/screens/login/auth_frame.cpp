/*
 * Surrounds a sign-in form supplied by the caller's builder: the form goes into a scrolling,
 * centred column, with a brand panel beside it when there is room. Width drives the flow: a
 * resize, a show or a getter leads to the rebuild, which clears the row, calls the builder for the
 * wide or narrow shape and puts the new widgets in. A language picked in the menu travels through
 * a zero timer to the frame, which hands it to the owner or sets it and builds again. The language
 * and appearance switches float outside the layouts, so their position is worked out by hand after
 * a build and after a resize.
 */
#include "screens/login/auth_frame.h"

#include "core/i18n.h"
#include "core/session.h"
#include "ui/login_brand.h"
#include "ui/appearance.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/login_settings.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Made in its final place: the area works out its content's size as it takes
// it, which styles every widget inside, and a widget moved to another parent
// after that is styled once more.
QScrollArea* scroller(QWidget* inner, QWidget* parent) {
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    // The inner widget takes the viewport's size, which gives the stretches of centredColumn free
    // height to share. Without this it would stay at its own size hint in the top left corner.
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent without a style sheet of its own: nothing in it fills a
    // background, and a widget's own sheet has every widget inside it styled
    // once more, a good part of the sign-in's first build.
    s->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    s->setWidget(inner);
    return s;
}

// A column centred in the free height, at most maxWidth wide.
QWidget* centredColumn(QWidget* content, int maxWidth, const QMargins& margins) {
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(margins);
    // This stretch and its twin below split the spare height evenly. When the content is taller
    // than the viewport both shrink to nothing and the area scrolls.
    v->addStretch(1);
    v->addWidget(new Constrained(content, maxWidth));
    v->addStretch(1);
    return inner;
}

// A pill of the top actions: glass, hairline, fully rounded.
class Pill : public QWidget {
public:
    explicit Pill(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(40); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.hairline, 1));
        p.setBrush(t.glass);
        // Half a pixel in on each side, the 1 px pen falls on whole pixels and stays inside the
        // widget. A height of 40 leaves 39, so the corner radius is 19.5 and the ends are half
        // circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// A round 32 px light or dark button.
class ModeButton : public DsTappable {
public:
    ModeButton(const QString& glyph, bool current, DsTap tap, QWidget* parent = nullptr)
        : DsTappable(parent), glyph_(glyph), current_(current) {
        setFixedSize(32, 32);
        // The button of the mode already on gets no tap, so pressing it does not set the same mode
        // again.
        if (!current) setOnTap(std::move(tap));
        setCursor(Qt::PointingHandCursor);
    }
    bool current() const { return current_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (current_) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawEllipse(QRectF(rect()));
        }
        glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(glyph_), 17, current_ ? QColor(Qt::white) : t.muted);
    }

private:
    QString glyph_;
    bool current_;
};

// A tile of the brand panel: glass, radius 18, hairline, a glyph square, title over text.
class FeatureTile : public QWidget {
public:
    FeatureTile(const QString& glyph, const QString& title, const QString& text, QWidget* parent = nullptr)
        : QWidget(parent) {
        const AppTokens& t = tk(this);
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(theme::space::xl, theme::space::xl, theme::space::xl, theme::space::xl);
        lay->setSpacing(theme::space::sm);
        auto* square = new QWidget;
        square->setFixedSize(42, 42);
        auto* sq = new QVBoxLayout(square);
        sq->setContentsMargins(0, 0, 0, 0);
        sq->addWidget(new Glyph(glyph, 22, t.accentStrong), 0, Qt::AlignCenter);
        square->setObjectName(QStringLiteral("tileSquare"));
        // Kept for paintEvent: the square is a plain widget that draws nothing itself, and the
        // tile paints the soft accent box behind it from its geometry.
        square_ = square;
        lay->addWidget(square);
        lay->addWidget(login_brand::label(title, DsType::text(15, {.weight = 700}), t.text, true));
        lay->addWidget(login_brand::label(text, DsType::text(13), t.muted, true));
        // Takes up the extra height when the neighbour in the row is taller, so the glyph and
        // texts stay at the top.
        lay->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        ds::paintOutlinedBox(p, rect(), t.glass, t.hairline, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(QRectF(square_->geometry()), 13, 13);
    }

private:
    QWidget* square_;
};

} // namespace

// ---- top actions -------------------------------------------------------------------------------

QString DeskTopActions_::languageName(const QString& code) {
    // Codes other than the two tested here, an empty one included, get the Latin Uzbek name.
    if (code == QLatin1String("uz_cyrl")) return QStringLiteral("Ўзбекча");
    if (code == QLatin1String("ru")) return QStringLiteral("Русский");
    return QStringLiteral("O‘zbekcha");
}

DeskTopActions_::DeskTopActions_(std::function<void(const QString&)> onLanguage, QWidget* parent)
    : QWidget(parent), onLanguage_(std::move(onLanguage)) {
    setObjectName(QStringLiteral("loginTopActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    // Both signals build the row again, since its texts, colours and the marked mode are read
    // during the build. With this as context the connections end together with the widget.
    connect(&Session::instance(), &Session::changed, this, [this] { rebuild(); });
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { rebuild(); });
    rebuild();
}

void DeskTopActions_::rebuild() {
    // The cast relies on the constructor having installed a QHBoxLayout before its first call of
    // rebuild.
    auto* row = static_cast<QHBoxLayout*>(layout());
    ds::clearLayout(row);
    const AppTokens& t = tk(this);

    auto* lang = new Pill;
    lang->setObjectName(QStringLiteral("loginLang"));
    auto* lr = new QHBoxLayout(lang);
    lr->setContentsMargins(theme::space::lg, 0, theme::space::xl, 0);
    lr->setSpacing(theme::space::sm);
    lr->addWidget(new Glyph(QStringLiteral("globe"), 16, t.text));
    lr->addWidget(login_brand::label(languageName(I18n::lang()), DsType::text(14, {.weight = 600}), t.text));
    // The tap target wraps the pill: the pill sits in its grid without margins, so the whole pill
    // answers a press, and the menu hangs from this widget.
    auto* langTap = new DsTappable;
    langTap->setObjectName(QStringLiteral("loginLangButton"));
    auto* overlay = new QGridLayout(langTap);
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->addWidget(lang, 0, 0);
    // Guarded pointers read as null once their widget is deleted. The handlers below can run after
    // a rebuild has replaced the pill or after the row itself has gone, so they test these first.
    QPointer<DsTappable> anchor(langTap);
    QPointer<DeskTopActions_> self(this);
    langTap->setOnTap([anchor, self] {
        if (!anchor) return;
        auto* menu = new QMenu(anchor);
        menu->setObjectName(QStringLiteral("loginLangMenu"));
        // A tap makes a new menu. Deleting it on close keeps used menus from piling up as children
        // of the pill.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const char* code : {"uz", "uz_cyrl", "ru"}) {
            const QString c = QString::fromLatin1(code);
            QAction* a = menu->addAction(languageName(c));
            a->setObjectName(QStringLiteral("loginLang_") + c);
            // Later: the change builds these actions, and the menu with them, again.
            QObject::connect(a, &QAction::triggered, [self, c] {
                if (!self || !self->onLanguage_) return;
                // Zero delay means the next pass of the event loop, when the menu's own click
                // handling has returned. The row may be deleted in between: as the timer's context
                // it cancels the call, and the handler is tested again inside.
                QTimer::singleShot(0, self, [self, c] {
                    if (self && self->onLanguage_) self->onLanguage_(c);
                });
            });
        }
        // Opens 4 px under the pill's lower left corner: a height of 40 puts the menu 44 below the
        // pill's top. popup returns at once, so the handler does not wait for a choice.
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    });
    row->addWidget(langTap);

    auto* modes = new Pill;
    modes->setObjectName(QStringLiteral("loginModes"));
    auto* mr = new QHBoxLayout(modes);
    mr->setContentsMargins(theme::space::xxs, theme::space::xxs, theme::space::xxs, theme::space::xxs);
    mr->setSpacing(theme::space::xxs);
    // One answer feeds both buttons, as dark and its opposite, so exactly one of them is marked as
    // current.
    const bool dark = Appearance::instance().isDark();
    auto* light = new ModeButton(QStringLiteral("sun"), !dark, [] { Appearance::instance().setMode(QStringLiteral("light")); });
    light->setObjectName(QStringLiteral("loginLight"));
    auto* darkB = new ModeButton(QStringLiteral("moon"), dark, [] { Appearance::instance().setMode(QStringLiteral("dark")); });
    darkB->setObjectName(QStringLiteral("loginDark"));
    mr->addWidget(light);
    mr->addWidget(darkB);
    row->addWidget(modes);
    // The frame keeps this row outside its layouts, so nothing else would fit it to the new
    // contents. Language names differ in length, and with them the width.
    adjustSize();
}

// ---- brand panel -------------------------------------------------------------------------------

BrandPanel_::BrandPanel_(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginBrandPanel"));
    const AppTokens& t = tk(this);
    auto* outer = new QVBoxLayout(this);
    // The 1 px on the right stays free of children, because paintEvent draws the dividing hairline
    // there and a child would cover it.
    outer->setContentsMargins(0, 0, 1, 0);
    outer->setSpacing(0);

    auto* site = new QWidget;
    auto* sr = new QHBoxLayout(site);
    sr->setContentsMargins(theme::space::x4l, theme::space::page, theme::space::x4l, 0);
    sr->setSpacing(theme::space::sm);
    sr->addWidget(new Glyph(QStringLiteral("globe"), 16, t.muted));
    sr->addWidget(login_brand::label(login_screen::siteDomain(), DsType::text(14, {.weight = 600}), t.muted));
    sr->addStretch(1);
    outer->addWidget(site);

    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::base);
    v->addWidget(new LogoDisc_(260), 0, Qt::AlignHCenter);
    v->addWidget(new Wordmark_(46));
    auto* sub = login_brand::label(i18n::t(QStringLiteral("loginSubtitle")).toUpper(), DsType::mono(t.muted, 14, 0.22),
                                   t.muted, true);
    sub->setAlignment(Qt::AlignHCenter);
    v->addWidget(sub);
    v->addSpacing(theme::space::base);

    struct Def {
        const char *glyph, *titleUz, *titleRu, *textUz, *textRu;
    };
    // The texts are picked for the current language while the panel is built. A change of language
    // shows here once a new panel is made, as AuthFrame::rebuild does.
    static const Def defs[] = {
        {"cart", "Kassa", "Касса", "Skaner, bir nechta savat, naqd · karta · qarzga",
         "Сканер, несколько корзин, наличные · карта · в долг"},
        {"boxes", "Ombor", "Склад", "Qoldiq, kam qolgan tovar, inventarizatsiya",
         "Остатки, заканчивающиеся товары, инвентаризация"},
        {"note", "Qarzlar", "Долги", "Muddat va Telegram eslatmalari", "Сроки и напоминания в Telegram"},
        {"chart", "Foyda", "Прибыль", "Kechki hisobot har kuni Telegramga", "Вечерний отчёт каждый день в Telegram"},
    };
    auto* grid = new QGridLayout;
    grid->setSpacing(theme::space::base);
    const double delays[] = {1.3, 1.4, 1.5, 1.6};
    // The index runs over defs and delays together, so another tile needs an entry in both and a
    // higher bound. Row and column come from the halves: tile 2 goes to row 1, column 0.
    for (int i = 0; i < 4; ++i) {
        const Def& d = defs[i];
        auto* tile = new FeatureTile(QString::fromLatin1(d.glyph), i18n::tx(QString::fromUtf8(d.titleUz), QString::fromUtf8(d.titleRu)),
                                     i18n::tx(QString::fromUtf8(d.textUz), QString::fromUtf8(d.textRu)));
        tile->setObjectName(QStringLiteral("loginTile%1").arg(i));
        grid->addWidget(new Rise_(delays[i], tile), i / 2, i % 2);
    }
    // Two equal columns whatever the texts' lengths, and the tiles of a row equally tall.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);

    auto* inner = centredColumn(col, 620, QMargins(56, 48, 56, 48));
    // The site line above keeps its own height, and the scroll area gets what is left, so the line
    // stays in place while the rest scrolls.
    outer->addWidget(scroller(inner, this), 1);
}

void BrandPanel_::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Alignment (-0.4, -0.6) with radius 0.9 of the shorter side's half.
    const QPointF c(width() / 2.0 * (1 - 0.4), height() / 2.0 * (1 - 0.6));
    // For a panel of 760 by 1000 the centre is (228, 200) and the radius 342. The glow is gone at
    // 0.7 of that, about 239 px out.
    const double r = 0.9 * std::min(width(), height()) / 2.0;
    QRadialGradient g(c, r);
    g.setColorAt(0, t.glow);
    // The same colour with zero alpha, so the glow fades without changing hue. The last stop also
    // holds beyond the radius, so filling the whole rectangle leaves the rest of the panel as it
    // was.
    QColor clear = t.glow;
    clear.setAlpha(0);
    g.setColorAt(0.7, clear);
    g.setColorAt(1, clear);
    p.fillRect(rect(), g);
    p.setPen(QPen(t.hairline, 1));
    p.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
}

// ---- the frame ---------------------------------------------------------------------------------

AuthFrame::AuthFrame(Builder builder, QWidget* parent) : AuthFrame(std::move(builder), FirstBuild::Now, parent) {}

AuthFrame::AuthFrame(Builder builder, FirstBuild first, QWidget* parent) : QWidget(parent), builder_(std::move(builder)) {
    setObjectName(QStringLiteral("authFrame"));
    body_ = new QWidget;
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DsBackdrop(body_));
    // The layout installs itself on body_, and rebuild later casts body_->layout() back to this
    // type. Another layout type here would break that cast.
    new QHBoxLayout(body_);
    body_->layout()->setContentsMargins(0, 0, 0, 0);
    body_->layout()->setSpacing(0);
    // At once, so that the form exists before the first layout; or at the
    // first layout, for the width the frame gets there (a frame made before
    // its window is sized would build its narrow form only to build the wide
    // one a moment later), or when the form is asked for sooner. A resize
    // builds it again only when it moves across the wide width.
    if (first == FirstBuild::Now) rebuild();
}

// Behind the const getters, so that they can be asked before the first layout. It builds for the
// width the frame has at that moment, and a later resize across the wide width builds again.
void AuthFrame::ensureBuilt() const {
    if (!built_) const_cast<AuthFrame*>(this)->rebuild();
}

void AuthFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Growing from 900 to 1100 builds again, while 1100 to 1300 just moves the switches. A width
    // of exactly 1000 counts as wide.
    if (!built_ || (width() >= kWideFrom) != wide_) rebuild();
    placeActions();
}

void AuthFrame::showEvent(QShowEvent* e) {
    // Covers a frame that is shown before a resize has built it, so it does not appear empty.
    ensureBuilt();
    QWidget::showEvent(e);
}

void AuthFrame::rebuild() {
    // Both flags are set before the builder runs: a builder that asks the frame for wide() gets
    // the new answer and does not start a second build from inside this one.
    built_ = true;
    wide_ = width() >= kWideFrom;
    auto* row = static_cast<QHBoxLayout*>(body_->layout());
    ds::clearLayout(row);
    // The builder starts over, so input and progress survive only if it carries them into the new
    // widget. With no builder a blank widget stands in, as calling an empty std::function throws.
    QWidget* content = builder_ ? builder_(wide_) : new QWidget;
    content_ = content;
    if (wide_) {
        panel_ = new BrandPanel_(body_);
        auto* right = new QWidget(body_);
        right_ = right;
        auto* rl = new QVBoxLayout(right);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->addWidget(scroller(centredColumn(content, 420, QMargins(40, 32, 40, 32)), right));
        // A child of the right part but in no layout, so it lies over the scroll area. It has to
        // be raised above its sibling, shown explicitly and placed by placeActions.
        actions_ = new DeskTopActions_([this](const QString& code) { pickLanguage(code); }, right);
        // These stretch factors share the width 760 to 680. placeActions repeats the same ratio,
        // so the two must change together.
        row->addWidget(panel_, 760);
        row->addWidget(right, 680);
        actions_->raise();
        actions_->show();
    } else {
        // In the narrow form the getters for the panel and the switches return null, and
        // placeActions sees the null and does nothing.
        panel_ = nullptr;
        actions_ = nullptr;
        right_ = nullptr;
        row->addWidget(scroller(centredColumn(content, 440, QMargins(16, 16, 16, 24)), body_), 1);
    }
    // Widgets added to a frame already on screen stay hidden until shown.
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* w = row->itemAt(i)->widget()) w->show();
    placeActions();
}

void AuthFrame::pickLanguage(const QString& code) {
    // Picking the language already in use must not build the form again, which could lose what was
    // typed.
    if (code == I18n::lang()) return;
    // An owner's handler takes over completely: the frame then neither sets the language nor
    // builds anything.
    if (onLanguage_) {
        onLanguage_(code);
        return;
    }
    I18n::setLang(code);
    rebuild();
}

void AuthFrame::placeActions() {
    if (!actions_ || !right_) return;
    actions_->adjustSize();
    // Worked out from the frame's width, because right_ may not be laid out yet when rebuild calls
    // this. Multiplying first matters, as 680 / 1440 is 0 in integers. A width of 1440 gives 680,
    // and 1000 gives 472; switches 200 wide then start at 472 - 32 - 200 = 240.
    const int rightWidth = width() * 680 / (760 + 680);
    actions_->move(rightWidth - 32 - actions_->width(), 24);
}
