/*
 * Shows the language choice as a list of tiles and applies a pick. A tap on a tile starts the
 * state's coroutine, which marks itself busy, switches the session language, sends the code to the
 * shop and then signals twice: once to redraw and once to close. The view keeps no copy of the
 * selection. Every redraw builds a whole new page from the current language and the busy flag,
 * whether the state or the session asked for it.
 */
#include "screens/profile/language_page.h"

#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/models/shop.h"
#include "core/session.h"
#include "screens/profile/profile_widgets.h"
#include "ui/anim/anim.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// ---- LanguageViewState -------------------------------------------------------

LanguageViewState::LanguageViewState(QObject* parent) : QObject(parent) {}

// The order here is the order of the tiles, and each code also serves as the tile's object name
// suffix and the value sent in the save.
const QStringList& LanguageViewState::codes() {
    static const QStringList c{QStringLiteral("uz"), QStringLiteral("uz_cyrl"), QStringLiteral("ru")};
    return c;
}

// A loaded shop's own language takes precedence; the interface language counts only while there is
// no shop.
QString LanguageViewState::current() {
    if (const auto& shop = Session::shop()) return Shop(*shop).language();
    return I18n::lang();
}

// The code is taken by value because the coroutine outlives the tap that started it, and a
// reference could dangle after the co_await.
QCoro::Task<void> LanguageViewState::_pick(QString code) {
    if (busy_) co_return;
    QPointer<LanguageViewState> self(this);
    busy_ = true;
    emit changed();
    // The interface follows at once; the service is told afterwards.
    Session::setLang(code);
    try {
        Json body{{"language", code.toStdString()}};
        QCoro::Task<void> save = profile_widgets::patchShop(std::move(body));
        co_await std::move(save);
    } catch (...) {
        // A failed save ends in this toast and then runs the same steps below as a successful one.
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(std::current_exception()));
    }
    // The view owns this state and may be destroyed while the save is pending, so no member may be
    // touched before this check.
    if (!self) co_return;
    // Cleared before the signal, since the rebuild it triggers reads the flag to give the tiles
    // their taps back and drop the ring.
    busy_ = false;
    emit changed();
    emit finished();
}

// ---- LangTile ----------------------------------------------------------------

namespace {

// The tile's round mark: filled with a white check when chosen, an empty ring otherwise.
class CheckCircle : public QWidget {
public:
    explicit CheckCircle(bool on, QWidget* parent = nullptr) : QWidget(parent), on_(on) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 2-wide pen straddles the outline by 1 on each side, so a 20-wide ring inset by 1 fills
        // the 22 square exactly.
        const QRectF r(1, 1, 20, 20);
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawEllipse(QRectF(0, 0, 22, 22));
            glyph::paintIcon(p, QRectF(0, 0, 22, 22), glyph::glyphIcon(QStringLiteral("check")), 15, Qt::white);
        } else {
            p.setPen(QPen(t.line, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r);
        }
    }

private:
    bool on_;
};

} // namespace

LangTile::LangTile(const QString& label, bool selected, DsTap onTap, QWidget* parent)
    : DsCard(nullptr, parent), label_(label), selected_(selected) {
    const AppTokens& t = tk(this);
    auto* inner = new QWidget;
    inner->setFixedHeight(60);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(theme::space::xl, 0, theme::space::xl, 0);
    row->setSpacing(theme::space::md);
    auto* name = ds::plainLabel(label, DsType::text(16, {.color = t.text, .weight = 600}));
    name->setObjectName(QStringLiteral("langTileLabel"));
    row->addWidget(name, 1);
    row->addWidget(new CheckCircle(selected));
    setChild(inner);
    setPadding(0);
    setRadius(16);
    setShadow(true);
    if (selected) {
        setColor(t.accentSoft);
        setBorder(t.accent, 2);
    } else {
        setColor(t.surface);
        setBorder(t.line, 1);
    }
    if (onTap) setOnTap(std::move(onTap));
}

// ---- BusyRing ----------------------------------------------------------------

BusyRing::BusyRing(int size, qreal stroke, QWidget* parent) : QWidget(parent), size_(size), stroke_(stroke) {
    setFixedSize(size, size);
    new anim::Loop(this, 900ms, [this](double t) {
        t_ = t;
        update();
    });
}

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(tk(this).accent, stroke_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Half the stroke lies outside the arc's path; the extra 0.5 leaves room for antialiasing. A
    // stroke of 3 gives an inset of 2.
    const qreal in = stroke_ / 2 + 0.5;
    const QRectF r = QRectF(rect()).adjusted(in, in, -in, -in);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus turns the
    // ring clockwise: t_ of 0.25 starts at -1440, which is -90 degrees. The span stays at three
    // quarters of a circle.
    p.drawArc(r, int(-t_ * 360 * 16), 270 * 16);
}

// ---- LanguageView ------------------------------------------------------------

LanguageView::LanguageView(QWidget* parent) : QWidget(parent), state_(new LanguageViewState(this)) {
    setObjectName(QStringLiteral("profileView-language"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    holder_ = new QWidget;
    auto* hl = new QVBoxLayout(holder_);
    hl->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(holder_);
    connect(state_, &LanguageViewState::changed, this, &LanguageView::rebuild);
    connect(state_, &LanguageViewState::finished, this, &LanguageView::closeIfPushed);
    // The title and the chosen tile follow the language and the shop.
    connect(&Session::instance(), &Session::changed, this, &LanguageView::rebuild);
    rebuild();
}

// Searches the current page only, so a replaced page still awaiting deletion can't supply a stale
// tile with the same name.
LangTile* LanguageView::tile(const QString& code) const {
    if (!body_) return nullptr;
    return body_->findChild<LangTile*>(QStringLiteral("langTile-") + code);
}

void LanguageView::rebuild() {
    // A pick in the hub's pane rebuilds the page: the keys stay on the tile they were on.
    const ViewCarry carry(body_, {QStringLiteral("languageList")});
    const QString current = LanguageViewState::current();
    QList<QWidget*> items;
    QPointer<LanguageViewState> st(state_);
    for (const QString& code : LanguageViewState::codes()) {
        DsTap tap;
        // While a save runs the tap stays empty and LangTile then installs no handler, so the
        // tiles don't react.
        if (!state_->busy())
            tap = [st, code] {
                if (st) async::detach(st->_pick(code), QStringLiteral("language pick"));
            };
        auto* tile = new LangTile(profile_widgets::langName(code), code == current, std::move(tap));
        tile->setObjectName(QStringLiteral("langTile-") + code);
        auto* spaced = new QWidget;
        auto* sl = new QVBoxLayout(spaced);
        sl->setContentsMargins(0, items.isEmpty() ? 0 : theme::space::sm, 0, 0);
        sl->addWidget(tile);
        items << spaced;
    }
    if (state_->busy()) {
        auto* ringRow = new QWidget;
        auto* rl = new QHBoxLayout(ringRow);
        rl->setContentsMargins(0, theme::space::xl, 0, 0);
        auto* ring = new BusyRing;
        ring->setObjectName(QStringLiteral("langBusy"));
        rl->addStretch(1);
        rl->addWidget(ring);
        rl->addStretch(1);
        items << ringRow;
    }
    auto* list = new ProfileList(items);
    list->setObjectName(QStringLiteral("languageList"));
    auto* page = new SubPage({.title = i18n::t(QStringLiteral("navLanguage")), .body = list});
    // The rebuild can be running inside a tap on one of the old page's tiles, so that page is
    // hidden now and deleted later; deleting it here would destroy the tile under its own handler.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = page;
    holder_->layout()->addWidget(page);
    page->show();
    carry.apply(page);
}

// Pops only when this view's own route is on top. Embedded in another page, or covered by a newer
// one when the save ends, it leaves the navigator alone.
void LanguageView::closeIfPushed() {
    Navigator* nav = Navigator::of(this);
    if (!nav || !nav->canPop()) return;
    Route* mine = nav->routeOf(this);
    if (mine && nav->top() == mine) nav->pop();
}
