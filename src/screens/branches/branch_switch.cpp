/*
 * Moves the app to another branch and shows the sheet from which one is picked. A tap on a tile
 * runs SwitchList::_go(), which marks the branch, redraws the list and awaits switchShopChecked().
 * That function asks about open carts, fetches the other branch's token and only then clears the
 * routes, resets the shell and applies the token. While switching_ is set, the tiles take no taps
 * and the sheet refuses to be dismissed.
 */
#include "screens/branches/branch_switch.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/session.h"
#include "shell/nav.h"
#include "shell/quick_actions.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace branch_switch {

namespace {

QString bt(const char* key) { return i18n::t(QString::fromLatin1(key)); }

QString cartsWarn(int n) { return i18n::t(QStringLiteral("branchSwitchCartsWarn"), {{QStringLiteral("n"), QString::number(n)}}); }

// The hop of a tile's icon box. The keys at 0 and 0.7 both hold 0, so the box rests first, rises 4
// by the key at 0.76 and is back at 0.84. First and last key are equal, so a repeat starts without
// a jump.
const KfSpec& aShop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aShop");
        k.period = 5000ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        k.ty = anim::Track{{0, 0}, {0.7, 0}, {0.76, -4}, {0.84, 0}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& aShake() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aShake");
        k.period = 3600ms;
        k.curve = anim::Curve::easeInOut();
        k.rotate = anim::Track{{0, 0}, {0.72, 0}, {0.78, -10}, {0.86, 8}, {0.94, 0}, {1, 0}};
        return k;
    }();
    return s;
}

QCoro::Task<void> refreshShop() {
    QCoro::Task<void> t = Session::refreshMe();
    co_await std::move(t);
}

} // namespace

QCoro::Task<bool> switchShopChecked(QWidget* context, int64_t shopId) {
    // The widget may be destroyed during any of the waits below, so it is reached through a
    // QPointer.
    QPointer<QWidget> ctx(context);
    const int n = Carts::openCount();
    if (n > 0) {
        sheets::ConfirmOpts opts;
        opts.okText = bt("ok");
        QCoro::Task<bool> ask = sheets::confirmDialog(ctx.data(), cartsWarn(n), opts);
        const bool yes = co_await std::move(ask);
        if (!yes) co_return false;
    }
    QCoro::Task<Json> req = Api::switchBranch(shopId);
    const Json answer = co_await std::move(req);
    QString token;
    // Each check guards the next: the key lookup needs an object, and get<std::string>() throws on
    // a value of another type. A missing token, a number or a string of spaces all end as the
    // empty token refused below.
    if (answer.is_object() && answer.contains("token") && answer["token"].is_string())
        token = QString::fromStdString(answer["token"].get<std::string>()).trimmed();
    if (token.isEmpty()) throw ApiError(bt("branchSwitchFailed"));
    // Only now does anything local change, and in this order.
    if (Navigator* root = toast::navigatorKey().currentState()) root->popToFirst();
    else if (ctx)
        if (Navigator* own = Navigator::of(ctx)) own->popToFirst();
    // The routes above the first are popped before this, and the new token comes last. The context
    // may have gone with its route, so nothing below uses it.
    Shell::reset();
    QCoro::Task<void> apply = Session::switchShopToken(token);
    co_await std::move(apply);
    co_return true;
}

// The targets are worked out once, here. Later rebuilds draw the same list and read switching_,
// the cart count and the theme's colours afresh.
SwitchList::SwitchList(std::optional<JsonView> shop, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("branchSwitchList"));
    targets_ = nav::switchTargets(shop);
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(0, 0, 0, 0);
    col_->setSpacing(theme::space::sm);
    rebuild();
}

void SwitchList::rebuild() {
    shownColors_.clear();
    while (QLayoutItem* it = col_->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            // The tween is found as a direct child of the card, under the name tile() gives it;
            // the warning banner has none and is passed over.
            if (auto* c = w->findChild<ColorTween*>(QStringLiteral("branchTileColors"), Qt::FindDirectChildrenOnly))
                shownColors_.insert(w->property("branchId").toLongLong(), c->shown());
            // Gone at once for anyone looking it up; deleted once the tap that rebuilt it has ended.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete it;
    }
    for (int i = 0; i < targets_.size(); ++i) col_->addWidget(tile(targets_.at(i), i));
    if (const int n = Carts::openCount(); n > 0) {
        DsBanner::Opts o;
        o.tone = QStringLiteral("warn");
        o.iconWrapper = [](QWidget* icon) -> QWidget* { return new Kf(aShake(), icon); };
        auto* warn = new DsBanner(cartsWarn(n), o);
        warn->setObjectName(QStringLiteral("branchSwitchWarn"));
        col_->addWidget(warn);
    }
    // Widgets added to a parent already on screen would be shown by the layout only on a later
    // turn of the event loop. On the first build the list is still hidden, and its children appear
    // along with it.
    if (isVisible())
        for (int i = 0; i < col_->count(); ++i)
            if (QWidget* w = col_->itemAt(i)->widget()) w->show();
    emit changed();
}

// The colours of a tile's look: fill, border, icon box, glyph. The border is
// always 2 px wide, see-through outside the current shop's tile, so that it can fade.
ColorTween::Colors tileColors(const AppTokens& t, bool current) {
    // The accent with alpha 0, not Qt::transparent, which is black with alpha 0: a fade between
    // the two borders then changes only the opacity.
    QColor none = t.accent;
    none.setAlpha(0);
    return current ? ColorTween::Colors{t.accentSoft, t.accent, t.accent, QColor(Qt::white)}
                   : ColorTween::Colors{t.surface2, none, t.accentSoft, t.accentStrong};
}

namespace {

// The 40-px rounded square behind a tile's glyph.
class TileIconBox : public QWidget {
public:
    TileIconBox() { setFixedSize(40, 40); }
    void setColor(const QColor& c) {
        if (c == color_) return;
        color_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 13, 13);
        p.fillPath(path, color_);
    }

private:
    QColor color_;
};

} // namespace

// Builds one tile in one of three looks. The current shop wins over a running switch, and the mark
// at the right end follows the same order as the "look" property.
QWidget* SwitchList::tile(const GroupShop& b, int index) {
    const AppTokens& t = tk(this);
    const bool current = b.current();
    const bool marked = switching_ && *switching_ == b.id();
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("branchTile-%1").arg(b.id()));
    card->setProperty("look", current ? "current" : marked ? "switching" : "other");
    card->setProperty("branchId", qint64(b.id()));
    card->setRadius(18);
    card->setPadding(QMargins(12, 10, 12, 10));
    card->setMinimumHeight(64);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* box = new TileIconBox;
    box->setObjectName(QStringLiteral("branchTileIcon"));
    auto* boxLay = new QHBoxLayout(box);
    boxLay->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new Glyph(b.isMain() ? QStringLiteral("store") : QStringLiteral("house"), 20,
                            current ? QColor(Qt::white) : t.accentStrong);
    boxLay->addWidget(glyph, 0, Qt::AlignCenter);
    // A tile made again for the same branch goes on from the colours its predecessor showed.
    const ColorTween::Colors look = tileColors(t, current);
    const auto was = shownColors_.constFind(b.id());
    // Without a remembered colour the tween starts at its target and nothing moves. A tile last
    // shown in surface2 starts from surface2 and reaches its new look over kTileChange, 200 ms.
    // The card is passed as parent, which is what lets rebuild() find the tween.
    auto* colours = new ColorTween(kTileChange, was != shownColors_.cend() ? *was : look,
                                   [card, box, glyph](const ColorTween::Colors& c) {
                                       card->setColor(c.at(0));
                                       card->setBorder(c.at(1), 2);
                                       box->setColor(c.at(2));
                                       glyph->setColor(c.at(3));
                                   }, card);
    colours->setObjectName(QStringLiteral("branchTileColors"));
    colours->setTarget(look);
    // Only the first five hop: a long list does not dance.
    if (index < 5) {
        auto* hop = new Kf(aShop(), box);
        hop->setObjectName(QStringLiteral("branchTileHop"));
        row->addWidget(hop, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(box, 0, Qt::AlignVCenter);
    }
    row->addSpacing(theme::space::base);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(b.name(), DsType::text(16, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("branchTileName"));
    texts->addWidget(name);
    const QString address = b.address().value_or(QString()).trimmed();
    // The main branch shows its label in place of the address. For another one a missing or blank
    // address leaves the line out.
    const QString sub = b.isMain() ? bt("branchMain") : address;
    if (!sub.isEmpty()) {
        auto* s = new DsElidedText(sub, DsType::text(13, {.color = t.muted}));
        s->setObjectName(QStringLiteral("branchTileSub"));
        texts->addWidget(s);
    }
    row->addLayout(texts, 1);
    row->addSpacing(theme::space::sm);

    QWidget* end = nullptr;
    if (current) {
        auto* dot = new QWidget;
        dot->setFixedSize(24, 24);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(t.accent.name()));
        auto* dl = new QHBoxLayout(dot);
        dl->setContentsMargins(0, 0, 0, 0);
        dl->addWidget(new Glyph(QStringLiteral("check"), 16, Qt::white), 0, Qt::AlignCenter);
        end = dot;
    } else if (marked) {
        end = new DsElidedText(bt("branchSwitching"), DsType::text(14, {.color = t.muted}));
    } else {
        auto* chevron = new DsIcon(QStringLiteral("chevron_right"), 22);
        chevron->setColor(t.muted);
        end = chevron;
    }
    end->setObjectName(QStringLiteral("branchTileEnd"));
    row->addWidget(end, 0, Qt::AlignVCenter);
    card->setChild(body);

    // No tile gets a handler while a switch runs. The branch is copied into the handler because b
    // refers to an element of the list.
    if (!switching_) {
        QPointer<SwitchList> self(this);
        const GroupShop branch = b;
        card->setOnTap([self, branch] {
            if (self) async::detach(self->_go(branch), QStringLiteral("branch switch"));
        });
    }
    return card;
}

void SwitchList::closeSheet() {
    if (Navigator* n = Navigator::of(this))
        if (Route* r = n->routeOf(this); r && r->isOpen()) n->close(r);
}

QCoro::Task<void> SwitchList::_go(GroupShop branch) {
    // Drops a tap that arrives after another one has started a switch, even from a tile made
    // before the rebuild.
    if (switching_) co_return;
    if (branch.current()) {
        closeSheet();
        co_return;
    }
    QPointer<SwitchList> self(this);
    switching_ = branch.id();
    rebuild();
    try {
        QCoro::Task<bool> sw = switchShopChecked(this, branch.id());
        const bool done = co_await std::move(sw);
        // After a finished switch the list is not touched, since its route may be closed and the
        // list deleted. switching_ stays set, so a list that still exists takes no second tap.
        if (done) co_return;
        if (self) {
            // Cleared before the rebuild, because tile() gives out tap handlers only while
            // switching_ is empty.
            self->switching_.reset();
            self->rebuild();
        }
    } catch (const ApiError& e) {
        if (self) {
            self->switching_.reset();
            self->rebuild();
        }
        if (e.status == 404 || e.status == 409) {
            // The group's flags are stale: bring them up to date, and leave no stale list open.
            async::detach(refreshShop(), QStringLiteral("refresh shop"));
            // The code branch_blocked has its own text; any other 404 or 409 is reported as a
            // closed branch. switching_ is empty by now, so the sheet's will-pop rule no longer
            // holds it open.
            Toast::fail(bt("branchSwitchFailed"),
                        e.code == QStringLiteral("branch_blocked") ? bt("branch_blocked") : bt("branchSwitchClosed"));
            if (self) self->closeSheet();
        } else {
            toast::actionFailed(e, bt("branchSwitchFailed"));
        }
    } catch (const std::exception& e) {
        if (self) {
            self->switching_.reset();
            self->rebuild();
        }
        toast::actionFailed(e, bt("branchSwitchFailed"));
    }
}

QCoro::Task<void> showBranchSwitchSheet(QWidget* context, std::optional<JsonView> shop) {
    QPointer<SwitchList> list;
    sheets::SheetOpts opts;
    opts.title = bt("branchSwitchTitle");
    Route* r = sheets::openSheet(context, [&list, shop](QWidget*) -> QWidget* {
        auto* l = new SwitchList(shop);
        list = l;
        return l;
    }, opts);
    if (!r) co_return;
    r->setObjectName(QStringLiteral("branchSwitchSheet"));
    // No closing while a switch runs.
    QPointer<SwitchList> guard = list;
    r->setWillPop([guard] { return !(guard && guard->switching()); });
    if (list) {
        QPointer<Navigator> nav(Navigator::of(list));
        // The warning comes and goes with the cart count, so the height can change and the sheet
        // is laid out again. With the list as context object, the connection ends with it.
        QObject::connect(list, &SwitchList::changed, list, [nav] {
            if (nav) nav->relayout();
        });
    }
    // The awaiter gets a bare pointer, so this shared pointer keeps the route's state alive until
    // the wait is over.
    std::shared_ptr<RouteState> st = r->state();
    RouteAwaiter closed{st.get()};
    co_await closed;
}

} // namespace branch_switch
