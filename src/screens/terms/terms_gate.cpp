/*
 * Builds the screens that ask for consent to the terms: one where the owner ticks the agreement
 * and accepts, and one where an employee can only retry or sign out. Each puts its column into
 * termsFrame() and has a redraw_() that carries its state fields into the widgets, so handlers
 * change the fields first and call it after. Accepting sends the version and the language, then
 * runs the caller's onAccepted, which is meant to replace the view. A view still visible after
 * that shows an error and unlocks itself for another try.
 */
#include "screens/terms/terms_gate.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "ui/login_brand.h"
#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/login_settings.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using login_brand::label;

namespace terms_gate {

void termsLogout() {
    // Emptied by hand along with the reset, so that what was put off in this session does not
    // reach the next sign-in.
    Shell::instance().termsLater.clear();
    Shell::reset();
    Session::logout();
}

void open_(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    // A bare path such as "/oferta/" is a valid QUrl even in strict mode, so the scheme is tested
    // separately.
    if (!u.isValid() || u.scheme().isEmpty()) return;
    // Opening a page is a side matter: its result is ignored and an exception ends here, leaving
    // the terms view as it was.
    try {
        (void)platform::urls().open(u);
    } catch (...) {
    }
}

namespace {
// The path must start with a slash. With a base of "site//" and "/oferta/", the slashes are cut to
// "site", Russian makes it "site/ru", and the result is "site/ru/oferta/". Other languages get no
// prefix.
QString docUrl(const char* path) {
    QString base = login_screen::siteUrl();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (I18n::lang() == QLatin1String("ru")) base += QStringLiteral("/ru");
    return base + QLatin1String(path);
}
} // namespace

QString ofertaUrl() { return docUrl("/oferta/"); }
QString privacyUrl() { return docUrl("/maxfiylik/"); }

} // namespace terms_gate

namespace {

const GlyphIcon kDocIcon{0xE873, GlyphStyle::Round};     // description

// The design-system backdrop with a scrolling column at most 480 wide, and an optional bottom bar.
QWidget* termsFrame(QWidget* content, QWidget* bottom = nullptr) {
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* inner = new QWidget;
    // Neither the inner widget nor the viewport below paints a background, or they would cover the
    // DsBackdrop behind them.
    inner->setAutoFillBackground(false);
    auto* iv = new QVBoxLayout(inner);
    iv->setContentsMargins(theme::space::xl, theme::space::page, theme::space::xl, theme::space::page);
    // The equal stretches above and below centre a short column; a tall one uses up their room and
    // scrolls.
    iv->addStretch(1);
    iv->addWidget(new Constrained(content, 480));
    iv->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("termsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the width of the viewport, which lets the texts wrap, as there is
    // no horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(inner);
    // The scroll area takes all spare height, and the bottom bar stays outside it, in view however
    // long the content is.
    v->addWidget(scroll, 1);
    if (bottom) v->addWidget(bottom);
    return new DsBackdrop(body);
}

// A rounded tile: a fill (gradient or tone) behind a centred glyph.
class IconTile : public QWidget {
public:
    IconTile(int size, qreal radius, QColor top, QColor bottom, QWidget* glyph, QWidget* parent = nullptr)
        : QWidget(parent), radius_(radius), top_(top), bottom_(bottom) {
        setFixedSize(size, size);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(glyph, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs from the top left corner to the bottom right one. Equal colours give a
        // flat tile, which the employee's screen uses.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, top_);
        g.setColorAt(1, bottom_);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    qreal radius_;
    QColor top_, bottom_;
};

// A soft tone surface around its content.
class ToneBox : public QWidget {
public:
    ToneBox(const QString& tone, qreal radius, QWidget* parent = nullptr) : QWidget(parent), tone_(tone), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // The colours are looked up at each paint, so a repaint after a theme change already has
        // the new ones.
        const ToneColors c = tk(this).tone(tone_);
        QPainter p(this);
        ds::paintOutlinedBox(p, rect(), c.soft, theme::withOpacity(c.fg, 0.35), radius_);
    }

private:
    QString tone_;
    qreal radius_;
};

// The card of the five points and the two links.
class PointsCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        ds::paintOutlinedBox(p, rect(), t.surface, t.line, 20);
    }
};

// A document link: glyph, gap, one line cut with an ellipsis, 44 px high.
class DocLink : public DsTappable {
public:
    DocLink(const QString& glyph, const QString& text, std::function<void()> tap, QWidget* parent = nullptr)
        : DsTappable(parent), glyph_(glyph), text_(text) {
        setFixedHeight(44);
        setMinimumWidth(60);
        setCursor(Qt::PointingHandCursor);
        setOnTap(std::move(tap));
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred in the fixed height: (44 - 16) / 2 puts the icon 14 px from the top.
        const QRectF icon(0, (height() - 16) / 2.0, 16, 16);
        glyph::paintIcon(p, icon, glyph::glyphIcon(glyph_), 16, t.accentStrong);
        const DsTextStyle st = DsType::text(14, {.weight = 700});
        p.setFont(st.font);
        p.setPen(t.accentStrong);
        // The text starts at 24, the 16 px icon plus a gap of 8. At the minimum width of 60 it
        // still has 36 px, and the elision below uses the same width.
        const QRectF box(24, 0, width() - 24, height());
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text_, Qt::ElideRight, int(box.width())));
    }

private:
    QString glyph_, text_;
};

// A green check that draws itself from the left, played by the kit's "axDraw" over 7 s.
class DrawnCheck : public QWidget {
public:
    DrawnCheck(QColor color, std::chrono::milliseconds delay, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
        setFixedSize(20, 20);
        const KfSpec& spec = DrawReveal::axDraw();
        loop_ = new anim::Loop(this, 7000ms, [this](double t) {
            // The value serves as a share of the width, so anything the keyframes give outside 0
            // to 1 is cut off.
            const double f = std::clamp(DrawReveal::axDraw().at(t).draw, 0.0, 1.0);
            // While the keyframes hold a value there is nothing new to draw, and the repaint is
            // saved.
            if (f == fraction_) return;
            fraction_ = f;
            update();
        }, true, spec.restT, anim_kf::kfPhase(7000ms, delay));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (fraction_ <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The whole glyph is painted each time and the clip reveals it: a fraction of 0.5 shows
        // the left 10 of 20 px.
        p.setClipRect(QRectF(0, 0, width() * fraction_, height()));
        glyph::paintIcon(p, QRectF(rect()), glyph::icons::check, 18, color_);
    }

private:
    QColor color_;
    // Starts at 1, so a paint before the loop's first step shows the complete check.
    double fraction_ = 1;
    anim::Loop* loop_ = nullptr;
};

// The check box of the agreement row.
class AgreeBox : public QWidget {
public:
    // The state is fixed for the life of the box; a change of agreement makes a new row with a new
    // box.
    explicit AgreeBox(bool on, QWidget* parent = nullptr) : QWidget(parent), on_(on) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2 px pen runs along the middle of the edge, 1 px to each side, so an inset of 1
        // keeps the border inside the widget.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawRoundedRect(r, 7, 7);
            glyph::paintIcon(p, r, glyph::icons::check, 18, Qt::white);
        } else {
            p.setPen(QPen(t.line, 2));
            p.setBrush(t.surface);
            p.drawRoundedRect(r, 7, 7);
        }
    }

private:
    bool on_;
};

// The agreement row: tappable as a whole, soft accent fill and border when agreed.
class AgreeRow : public DsTappable {
public:
    AgreeRow(bool on, std::function<void()> tap, QWidget* parent = nullptr) : DsTappable(parent), on_(on) {
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
        const AppTokens& t = tk(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
        row->setSpacing(theme::space::base);
        auto* box = new AgreeBox(on);
        box->setObjectName(QStringLiteral("termsAgreeBox"));
        QWidget* shown = box;
        // Only the ticked box is wrapped in the animation; the empty one appears plainly.
        if (on) shown = new Pop(box);
        row->addWidget(shown, 0, Qt::AlignVCenter);
        auto* text = label(i18n::t(QStringLiteral("termsAgree")), DsType::text(15, {.weight = 600}), t.text, true);
        // Clicks on the text pass through to the row, which makes the whole row one target.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 1);
        setOnTap(std::move(tap));
    }
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(on_ ? t.accent : t.line, 1.5));
        p.setBrush(on_ ? t.accentSoft : t.surface);
        // Half of the 1.5 px pen on each side, so the outline is not cut at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), theme::radius::card, theme::radius::card);
    }

private:
    bool on_;
};


} // namespace

// ---- the acceptance view ----------------------------------------------------------------------

TermsView::TermsView(Params p, QWidget* parent) : QWidget(parent), p_(std::move(p)) {
    setObjectName(QStringLiteral("termsView"));
    const AppTokens& t = tk(this);
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("termsContent"));
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::lg);

    // Header.
    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::base);
    auto* tile = new IconTile(44, 14, QColor(0xFF5B8CFF), QColor(0xFF1546E8), new Glyph(kDocIcon, 22, Qt::white));
    head->addWidget(new Swing(tile), 0, Qt::AlignVCenter);
    // The first flag changes just the wording, here and in the line below the title; the layout
    // and the actions are the same.
    auto* title = label(i18n::t(p_.first ? QStringLiteral("termsFirstTitle") : QStringLiteral("termsTitle")), DsType::title(t.text, 22), t.text, true);
    title->setObjectName(QStringLiteral("termsTitle"));
    head->addWidget(title, 1);
    v->addLayout(head);
    auto* sub = label(i18n::t(p_.first ? QStringLiteral("termsFirstSub") : QStringLiteral("termsSub")), DsType::text(14, {.height = 1.4}), t.muted, true);
    sub->setObjectName(QStringLiteral("termsSub"));
    v->addWidget(sub);

    // This check also covers the dereference of effectiveAt in the text below.
    if (showsEffectiveDate()) {
        auto* box = new ToneBox(QStringLiteral("warn"), 14);
        box->setObjectName(QStringLiteral("termsEffective"));
        auto* bl = new QHBoxLayout(box);
        bl->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
        bl->setSpacing(theme::space::md);
        const QColor strong = t.tone(QStringLiteral("warn")).strong;
        bl->addWidget(new Glyph(QStringLiteral("clock"), 18, strong), 0, Qt::AlignTop);
        auto* text = label(i18n::t(QStringLiteral("termsEffective"), {{QStringLiteral("date"), format::fmtDay(*p_.effectiveAt)}}),
                           DsType::text(14, {.weight = 600}), strong, true);
        text->setObjectName(QStringLiteral("termsEffectiveText"));
        bl->addWidget(text, 1);
        v->addWidget(box);
    }

    // The five points and the two documents.
    auto* card = new PointsCard;
    card->setObjectName(QStringLiteral("termsPoints"));
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(theme::space::xl, theme::space::xl, theme::space::xl, theme::space::sm);
    cv->setSpacing(theme::space::base);
    // One delay per point, shifting the phase of each mark so that they draw one after another.
    // Another point needs an entry here, a higher loop limit and a "termsP6" text, since the keys
    // count from 1.
    const int delays[] = {0, 200, 500, 800, 1000};
    for (int i = 0; i < 5; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::md);
        auto* mark = new DrawnCheck(t.okStrong, std::chrono::milliseconds(delays[i]));
        mark->setObjectName(QStringLiteral("termsMark%1").arg(i + 1));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* point = label(i18n::t(QStringLiteral("termsP%1").arg(i + 1)), DsType::text(14, {.height = 1.4}), t.text, true);
        point->setObjectName(QStringLiteral("termsP%1").arg(i + 1));
        row->addWidget(point, 1);
        cv->addLayout(row);
    }
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    // The line is simply the filled background of a 1 px frame, so its colour goes into the
    // palette's Window role.
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, t.line);
    divider->setPalette(dp);
    cv->addWidget(divider);
    auto* links = new QHBoxLayout;
    links->setSpacing(theme::space::sm);
    // The address is built at the tap and not here, so it follows the language set at that moment.
    auto* oferta = new DocLink(QStringLiteral("note"), i18n::t(QStringLiteral("termsOferta")),
                               [] { terms_gate::open_(terms_gate::ofertaUrl()); });
    oferta->setObjectName(QStringLiteral("termsOferta"));
    auto* privacy = new DocLink(QStringLiteral("shield"), i18n::t(QStringLiteral("termsPrivacy")),
                                [] { terms_gate::open_(terms_gate::privacyUrl()); });
    privacy->setObjectName(QStringLiteral("termsPrivacy"));
    links->addWidget(oferta, 1);
    links->addWidget(privacy, 1);
    cv->addLayout(links);
    v->addWidget(card);

    // The agreement row is rebuilt with its state.
    auto* agreeHolder = new QWidget;
    auto* ah = new QVBoxLayout(agreeHolder);
    ah->setContentsMargins(0, 0, 0, 0);
    // Despite its name this is the holder, which stays; redraw_() replaces the row inside it.
    agreeRow_ = agreeHolder;
    v->addWidget(agreeHolder);

    // Made without an action: redraw_() gives it one once the agreement is ticked.
    auto* accept = new DsButton(i18n::t(QStringLiteral("termsAccept")));
    accept->setObjectName(QStringLiteral("termsAccept"));
    accept->setExpand(true);
    accept->setButtonHeight(56);
    acceptBtn_ = accept;
    v->addWidget(accept);

    auto* banners = new QWidget;
    banners->setObjectName(QStringLiteral("termsBanners"));
    auto* bl = new QVBoxLayout(banners);
    bl->setContentsMargins(0, 0, 0, 0);
    bannerBox_ = bl;
    v->addWidget(banners);

    // Bottom row: later, the version, sign-out.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(theme::space::sm);
    if (p_.onLater) {
        // The action is empty here and set by redraw_(), which can take it away during a request.
        // Without onLater the link does not exist and later_ stays unset.
        auto* later = new TextLink(i18n::t(QStringLiteral("termsLater")), 14, 700, t.accentStrong, {});
        later->setObjectName(QStringLiteral("termsLater"));
        later_ = later;
        bottom->addWidget(later);
    }
    auto* version = label(i18n::t(QStringLiteral("termsVersion")) + QStringLiteral(": ") + p_.version, DsType::text(13),
                          t.muted);
    version->setObjectName(QStringLiteral("termsVersion"));
    // Between two links the version is centred; without "later" it opens the row and so stands at
    // the left.
    version->setAlignment(p_.onLater ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    bottom->addWidget(version, 1);
    auto* out = new TextLink(i18n::t(QStringLiteral("termsLogout")), 14, 700, t.bad, [this] {
        // The action may end the session and so this view; keep a copy of it.
        auto action = p_.onLogout;
        if (action) action();
    });
    out->setObjectName(QStringLiteral("termsLogout"));
    bottom->addWidget(out);
    v->addLayout(bottom);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(termsFrame(col));
    // Must come after the widgets above are stored: this first call creates the agreement row and
    // sets the taps.
    redraw_();
}

bool TermsView::showsEffectiveDate() const {
    // The date is shown only where the owner may still postpone; without onLater even a given date
    // is left out.
    return p_.onLater && p_.effectiveAt && !p_.effectiveAt->isEmpty();
}

void TermsView::setAgreed(bool on) {
    // Setting the same value again would rebuild the row for nothing.
    if (agreed_ == on) return;
    agreed_ = on;
    redraw_();
}

// Puts the view into a busy or failed look without sending a request; the agreement stays as it
// is.
void TermsView::preview_(bool busy, const QString& error) {
    busy_ = busy;
    error_ = error;
    redraw_();
}

void TermsView::redraw_() {
    if (agreeRow_) {
        // A tap on the old row leads here through setAgreed(), so the row is swapped while its own
        // handler is still running. Nothing in that handler may use the row after the call.
        ds::clearLayout(agreeRow_->layout());
        auto* row = new AgreeRow(agreed_, [this] { setAgreed(!agreed_); });
        row->setObjectName(QStringLiteral("termsAgree"));
        agreeRow_->layout()->addWidget(row);
        // A child added to a parent that is already visible starts hidden.
        row->show();
    }
    if (acceptBtn_) {
        acceptBtn_->setLoading(busy_);
        acceptBtn_->setLabel(busy_ ? i18n::t(QStringLiteral("loading")) : i18n::t(QStringLiteral("termsAccept")));
        // The button has an action only when the terms are agreed and no request is running; it is
        // set anew on each redraw because either may have changed.
        acceptBtn_->setOnTap(agreed_ && !busy_ ? DsTap([this] { async::detach(accept_(), QStringLiteral("terms accept")); })
                                            : DsTap{});
    }
    if (later_) {
        // Postponing is blocked during a request, so the view is not dismissed while an acceptance
        // is on its way.
        later_->setOnTap(busy_ ? DsTap{} : DsTap([this] {
            // A copy, because the action may remove this view and p_ with it.
            auto action = p_.onLater;
            if (action) action();
        }));
        later_->setEnabled(!busy_);
    }
    if (bannerBox_)
        ds::setBanners(bannerBox_, {error_.isEmpty() ? nullptr : ds::errorBanner(error_, QStringLiteral("termsError"))});
}

QCoro::Task<void> TermsView::accept_() {
    // The button's own condition again, for calls that do not come through a tap.
    if (!agreed_ || busy_) co_return;
    busy_ = true;
    // The message of an earlier try disappears as soon as a new one starts.
    error_.clear();
    redraw_();
    QPointer<TermsView> self(this);
    // Both are copied before the wait, so the request does not lean on the view, which may be
    // deleted meanwhile.
    const QString version = p_.version;
    const QString lang = I18n::lang();
    QString failure;
    bool failed = false;
    try {
        auto request = Api::acceptTerms(version, lang);
        co_await std::move(request);
    } catch (...) {
        failed = true;
        failure = api::errorText(std::current_exception());
    }
    // With the view gone nothing more happens, and onAccepted is not called either.
    if (!self) co_return;
    if (failed) {
        // An empty error_ means no banner, so a failure without a text gets the general one;
        // otherwise the button would unlock with no explanation.
        error_ = failure.isEmpty() ? i18n::t(QStringLiteral("error")) : failure;
        busy_ = false;
        redraw_();
        co_return;
    }
    // The root or the setup replaces this view; the action may outlive it.
    auto action = p_.onAccepted;
    if (action) {
        // The acceptance is already stored at this point. An exception from the follow-up is
        // dropped here, and the visibility check below turns it into the error banner.
        try {
            auto accepted = action();
            co_await std::move(accepted);
        } catch (...) {
        }
    }
    // Still on screen: the refresh failed or the service still asks, so the owner may try again.
    if (!self || !self->isVisible()) co_return;
    // busy_ has been true since the start, through onAccepted too, so no second acceptance could
    // begin before this point.
    error_ = i18n::t(QStringLiteral("error"));
    busy_ = false;
    redraw_();
}

// ---- the owner's gate -------------------------------------------------------------------------

TermsGate::TermsGate(const QString& version, std::optional<QString> effectiveAt, std::function<void()> later,
                     std::function<QCoro::Task<void>()> accepted, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("termsGate"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    TermsView::Params p;
    p.version = version;
    p.effectiveAt = std::move(effectiveAt);
    p.onLater = std::move(later);
    p.onAccepted = std::move(accepted);
    // Sign-out is the same for every gate and captures nothing, so it stays valid while the view
    // is being torn down.
    p.onLogout = [] { terms_gate::termsLogout(); };
    // The parameters move into the view, and version() and hasLater() read them back from there;
    // the gate keeps no copy that could differ.
    view_ = new TermsView(std::move(p));
    lay->addWidget(view_);
}

QString TermsGate::version() const { return view_->params().version; }
bool TermsGate::hasLater() const { return bool(view_->params().onLater); }

// ---- the employee's wait screen ---------------------------------------------------------------

TermsOwnerNeeded::TermsOwnerNeeded(std::function<QCoro::Task<void>()> retry, QWidget* parent)
    : QWidget(parent), retry_fn_(std::move(retry)) {
    setObjectName(QStringLiteral("termsOwnerNeeded"));
    const AppTokens& t = tk(this);
    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, theme::space::page, 0, theme::space::page);
    v->setSpacing(theme::space::lg);
    const ToneColors warn = t.tone(QStringLiteral("warn"));
    // The same tone twice makes the gradient flat.
    auto* tile = new IconTile(76, 24, warn.soft, warn.soft, new Glyph(QStringLiteral("shield"), 36, warn.strong));
    v->addWidget(tile, 0, Qt::AlignHCenter);
    auto* title = label(i18n::t(QStringLiteral("termsOwnerTitle")), DsType::title(t.text, 22), t.text, true);
    title->setObjectName(QStringLiteral("termsOwnerTitle"));
    title->setAlignment(Qt::AlignHCenter);
    v->addWidget(title);
    auto* sub = label(i18n::t(QStringLiteral("termsOwnerSub")), DsType::text(15, {.height = 1.4}), t.muted, true);
    sub->setObjectName(QStringLiteral("termsOwnerSub"));
    sub->setAlignment(Qt::AlignHCenter);
    v->addWidget(sub);

    auto* buttons = new QWidget;
    auto* bv = new QVBoxLayout(buttons);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(theme::space::md);
    // Like the accept button, it gets its tap from redraw_().
    retryBtn_ = new DsButton(i18n::t(QStringLiteral("termsRetry")));
    retryBtn_->setObjectName(QStringLiteral("termsRetry"));
    retryBtn_->setIcon(QStringLiteral("refresh"));
    retryBtn_->setExpand(true);
    retryBtn_->setButtonHeight(56);
    bv->addWidget(retryBtn_);
    auto* out = new DsButton(i18n::t(QStringLiteral("termsLogout")), [] { terms_gate::termsLogout(); },
                             DsButtonKind::outline);
    out->setObjectName(QStringLiteral("termsLogout"));
    out->setExpand(true);
    out->setButtonHeight(48);
    bv->addWidget(out);
    auto* cta = new DsBottomCta(new Constrained(buttons, 512));
    cta->setObjectName(QStringLiteral("termsOwnerCta"));

    timer_ = new QTimer(this);
    // Fires once per retry and ends the busy look; retry_() starts it again each time.
    timer_->setSingleShot(true);
    timer_->setInterval(kRetryBusyMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        busy_ = false;
        redraw_();
    });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The buttons go in as the bottom bar, so retry and sign-out stay reachable when the text has
    // to scroll.
    lay->addWidget(termsFrame(col, cta));
    // Needs retryBtn_ and gives the button its first tap.
    redraw_();
}

void TermsOwnerNeeded::retry_() {
    // Taps within the busy time are ignored. After kRetryBusyMs the button works again even if the
    // earlier request is still running, so two may overlap.
    if (busy_) return;
    busy_ = true;
    redraw_();
    // The busy time does not depend on the request.
    timer_->start();
    // Copied because the retry may end with this screen being replaced, and retry_fn_ would go
    // with it.
    auto action = retry_fn_;
    // Nobody waits for the result here: the screen shows no outcome of its own and stays until its
    // owner replaces it.
    if (action) async::detach(action(), QStringLiteral("terms retry"));
}

void TermsOwnerNeeded::redraw_() {
    retryBtn_->setLoading(busy_);
    retryBtn_->setOnTap(busy_ ? DsTap{} : DsTap([this] { retry_(); }));
}

DsButton* TermsView::acceptButton() const { return acceptBtn_; }
