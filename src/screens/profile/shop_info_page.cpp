/*
 * Edits a working copy of the session's shop and sends it back in a single write. ShopViewState
 * reads the session once, at construction; after that the fields write their text into it, and
 * ShopView builds its widgets from it, so a page can be thrown away without losing typed text. Two
 * signals split the work: changed builds the whole page again, while ruleChanged refreshes just
 * the save button and the card warnings, leaving the field being typed in alone. The window width
 * picks one of two layouts that share the same text fields. A build has to end with syncRule,
 * because the layouts create the save button without a tap.
 */
#include "screens/profile/shop_info_page.h"

#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/models/shop.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "screens/profile/profile_widgets.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace sp = theme::space;

namespace shop_info {

// Judges the digits cardDigits leaves of the text, so the grouped form in the field can be passed
// as it is. "8600 12" counts 6 and is bad; an empty text counts 0 and is good, which keeps the
// card optional.
bool cardBad(const QString& text) {
    const auto n = format::cardDigits(text).size();
    return n >= 1 && n <= 15;
}

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// order here is also the order of the gold rows and of the first entries in ShopViewState::gold.
const QStringList& shownPurities() {
    static const QStringList p{"375", "585", "750", "916", "925", "999"};
    return p;
}

// A purity without a stored price arrives here as 0 and becomes an empty field rather than a "0".
// body() leaves such a field out again on save.
QString priceText(int64_t price) { return price >= 1 ? format::formatAmount(QString::number(price)) : QString(); }

} // namespace shop_info

// ---- ShopViewState -------------------------------------------------------------

ShopViewState::ShopViewState(QObject* parent) : QObject(parent) {
    // Without a session the default view takes its place, so the rest of the constructor runs the
    // same way and the texts come out empty.
    const auto& session = Session::shop();
    const JsonView shop = session.value_or(JsonView());
    // A missing key and a value that asStr cannot give as text both end as an empty string, so the
    // lines below need no checks of their own.
    const auto text = [&](const char* key) -> QString {
        if (!shop.has(key)) return {};
        return json::asStr(shop[key]).value_or(QString());
    };
    name = text("name");
    ownerName = text("owner_name");
    address = text("address");
    card = format::formatCard(text("card_number"));
    const QString type = text("shop_type");
    // An empty stored type falls back to the value the member starts with, so loading never leaves
    // body() with an empty shop_type.
    shopType = type.isEmpty() ? QStringLiteral("oziq") : type;
    const QString stored = text("gold_prices");
    // Nothing stored is passed on as no value, not as an empty text to be parsed.
    const auto prices = shop_types::goldPrices(stored.isEmpty() ? std::optional<QString>() : std::optional<QString>(stored));
    // Each shown purity gets an entry even when it has no price. setGold changes existing entries
    // and adds none, so without this a first price typed for a purity would be lost.
    for (const QString& p : shop_info::shownPurities()) gold.append({p, shop_info::priceText(prices.value(p, 0))});
    // Purities the page does not show go back with the next save unchanged.
    for (auto it = prices.begin(); it != prices.end(); ++it)
        if (!shop_info::shownPurities().contains(it.key()))
            gold.append({it.key(), format::formatAmount(QString::number(it.value()))});
    // For display: body() does not send the phone.
    phone = format::formatPhone(text("phone"));
    if (session) {
        // The group may be absent; branch then stays false, and the page leaves out the hint about
        // a branch's phone.
        const auto g = Shop(*session).group();
        branch = g && g->isBranch();
    }
}

// Returns the field's text, not a number; a purity without an entry gives an empty text.
QString ShopViewState::goldText(const QString& purity) const {
    for (const auto& [p, t] : gold)
        if (p == purity) return t;
    return {};
}

// Emits nothing: a price changes neither the save rule nor the layout, and a rebuild here would
// replace the field under the cursor. A purity without an entry is ignored.
void ShopViewState::setGold(const QString& purity, const QString& text) {
    for (auto& entry : gold)
        if (entry.first == purity) entry.second = text;
}

// The early return keeps a tap on the chosen type from rebuilding the page. A real change needs
// the rebuild, since it moves the highlight and adds or removes the gold section. Text already
// typed survives, because the new fields are filled from this state.
void ShopViewState::setShopType(const QString& id) {
    if (id == shopType) return;
    shopType = id;
    emit changed();
}

// The name is part of canSave, so the button has to be checked again after a keystroke. Emitting
// changed instead would replace the field while the user types in it.
void ShopViewState::setName(const QString& t) {
    name = t;
    emit ruleChanged();
}

void ShopViewState::setCard(const QString& t) {
    card = t;
    emit ruleChanged();
}

// Built afresh from the current texts on each call. Gold prices travel as a JSON text inside a
// string, not as a nested object: with 585 at 650000 and the other fields empty, gold_prices is
// the string {"585":650000}.
Json ShopViewState::body() const {
    Json b = Json::object();
    b["name"] = name.toStdString();
    b["owner_name"] = ownerName.toStdString();
    b["card_number"] = card.toStdString();
    b["address"] = address.toStdString();
    b["shop_type"] = shopType.toStdString();
    // For another type the key is left out altogether. The typed prices stay in gold, so switching
    // back to this type within the same visit shows them again.
    if (shopType == QLatin1String("oltin")) {
        Json prices = Json::object();
        for (const auto& [p, t] : gold) {
            // An empty or zero field yields no positive value and is dropped, so clearing a price
            // removes its purity from what is sent.
            const qint64 v = format::amountValue(t);
            if (v > 0) prices[p.toStdString()] = v;
        }
        b["gold_prices"] = prices.dump();
    }
    return b;
}

// Runs as a coroutine that may outlive the page, so everything after the await relies on locals
// until self has been checked. The order matters: busy is set before changed is emitted, so that
// the rebuilt button already shows its loading state.
QCoro::Task<void> ShopViewState::_save() {
    // Checked before the first suspension. A second press on the same thread finds busy set and
    // ends here, so two writes from this state never overlap.
    if (busy) co_return;
    QPointer<ShopViewState> self(this);
    error.clear();
    busy = true;
    emit changed();
    QString failure;
    try {
        // Taken before the wait: what the user types while the request runs is not part of this
        // save.
        Json sent = body();
        QCoro::Task<void> save = profile_widgets::patchShop(std::move(sent));
        co_await std::move(save);
        // Reached when the write did not throw. It touches no member, so it also appears when the
        // page has been closed in the meantime.
        Toast::success(i18n::t(QStringLiteral("saved")));
    } catch (...) {
        // Kept in a local, because the state may be gone by now and writing to error directly
        // would touch freed memory.
        failure = i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(std::current_exception());
    }
    // The object can be destroyed during the await; from here on members may be used only because
    // self is still set.
    if (!self) co_return;
    // On success failure is empty, so this also clears the error. Both members are set before the
    // one signal, so the rebuild shows the message and the idle button together.
    error = failure;
    busy = false;
    emit changed();
}

// ---- small views -----------------------------------------------------------------

namespace {

// A shop type of the narrow form: its glyph above its label, 96 wide.
class TypeTile : public DsTappable {
public:
    TypeTile(const QString& glyph, const QString& label, bool selected, DsTap tap)
        : selected_(selected) {
        const AppTokens& t = tk(this);
        setFixedWidth(96);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(theme::space::xs, theme::space::md, theme::space::xs, theme::space::md);
        col->setSpacing(sp::xs);
        auto* g = new Glyph(glyph, 24, selected ? t.accentStrong : t.muted);
        // The glyph and the label let mouse events through, so a press on them reaches the tile,
        // which owns the tap.
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(g, 0, Qt::AlignHCenter);
        // A long word steps down the type scale before it is cut; at most two lines.
        const int weight = selected ? 700 : 500;
        // The text may take 84 of the tile's 96 pixels. The weight goes into the measurement
        // because the bold label of a chosen tile is wider than the normal one and may break
        // differently.
        const text_fit::Fit fit = text_fit::fit(label, 96 - 12, 12, weight, 10, 2);
        auto* text = ds::plainLabel(fit.lines.join(QLatin1Char('\n')), DsType::text(12, {.color = t.text, .height = 1.15, .weight = weight}));
        // Set after the label is made with size 12; otherwise a text that was fitted at a smaller
        // size would be drawn too large for its lines.
        text->setFont(fit.font);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Gives the full label back when fitting had to cut it.
        text->setToolTip(label);
        col->addWidget(text);
        col->addStretch(1);
        setMinimumHeight(84);
        setOnTap(std::move(tap));
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        const qreal w = selected_ ? 2 : 1;
        // Moves the outline in by half the pen width, since a pen is centred on its path. With a
        // pen of 2 the path of a 96 wide tile runs from 1 to 95 and the stroke fills 0 to 96;
        // without the inset its outer half would be clipped.
        const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.setPen(QPen(selected_ ? t.accent : t.line, w));
        p.setBrush(selected_ ? t.accentSoft : t.surface2);
        p.drawRoundedRect(r, theme::radius::xxl, theme::radius::xxl);
    }

private:
    bool selected_;
};

// A shop type of the desk form: a chip with the type's glyph.
class TypeChip : public DsTappable {
public:
    // The height is fixed but the width follows the label, so unlike the tile it needs no text
    // fitting.
    TypeChip(const QString& glyph, const QString& label, bool selected, DsTap tap) : selected_(selected) {
        const AppTokens& t = tk(this);
        setFixedHeight(40);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::base, 0, theme::space::lg, 0);
        row->setSpacing(sp::xs);
        auto* g = new Glyph(glyph, 18, selected ? t.accentStrong : t.muted);
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(g);
        auto* text = ds::plainLabel(label, DsType::text(14, {.color = selected ? t.accentStrong : t.text, .weight = selected ? 700 : 500}));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text);
        setOnTap(std::move(tap));
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        // The border is 1 wide in both states here, so a constant half pixel keeps the stroke
        // inside the chip.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(selected_ ? t.accent : t.line, 1));
        p.setBrush(selected_ ? t.accentSoft : t.surface);
        p.drawRoundedRect(r, theme::radius::x4l, theme::radius::x4l);
    }

private:
    bool selected_;
};

// Puts the gap into a wrapper and leaves the widget's own margins as they are. The wrapper becomes
// the parent, so the caller must add the returned box, not the widget it passed in.
QWidget* spaced(QWidget* w, int top) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, top, 0, 0);
    lay->addWidget(w);
    return box;
}

// Two equal columns. A null right side becomes an empty widget with the same stretch, so a lone
// field keeps half the width. Top alignment holds a neighbour in place when one side grows, as the
// card field does when its error line appears.
QWidget* pair(QWidget* left, QWidget* right) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(sp::md);
    row->addWidget(left, 1, Qt::AlignTop);
    row->addWidget(right ? right : new QWidget, 1, Qt::AlignTop);
    return box;
}

// A labelled text field bound to a setter; the initial text is set before the binding.
QWidget* textField(const QString& objectName, const QString& label, const QString& hint, const QString& text,
                   std::function<void(const QString&)> onChange, InputBox** out = nullptr) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(sp::xs);
    col->addWidget(new FieldLabel(label));
    auto* input = new InputBox;
    input->setObjectName(objectName);
    input->edit()->setPlaceholderText(hint);
    input->edit()->setText(text);
    // Bound after setText, so that filling the field does not call the setter and emit a signal in
    // the middle of a build. The box is the context object, so the connection ends with the field.
    QObject::connect(input->edit(), &QLineEdit::textChanged, box, [onChange](const QString& v) { onChange(v); });
    col->addWidget(input);
    if (out) *out = input;
    return box;
}

} // namespace

// ---- ShopView ----------------------------------------------------------------------

ShopView::ShopView(QWidget* parent) : QWidget(parent), state_(new ShopViewState(this)) {
    setObjectName(QStringLiteral("profileView-shop"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // A lasting host for the replaceable page: rebuild swaps the child inside it and leaves the
    // view's own layout untouched.
    holder_ = new QWidget;
    auto* hl = new QVBoxLayout(holder_);
    hl->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(holder_);
    connect(state_, &ShopViewState::changed, this, &ShopView::rebuild);
    connect(state_, &ShopViewState::ruleChanged, this, &ShopView::syncRule);
    rebuild();
}

// True when this view sits on a route above the navigator's first one, which is when a back button
// makes sense. Without a navigator the answer is false; that can be so during construction, and
// showEvent therefore asks again.
bool ShopView::pushed() const {
    const Navigator* nav = Navigator::of(this);
    if (!nav || !nav->canPop()) return false;
    return nav->routeOf(this) != nav->routeAt(0);
}

// The constructor may have built the page before the view had its place in a window, when window()
// is the view itself and its width says nothing about the real one. Both inputs of the layout are
// compared again here.
void ShopView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if ((window()->width() >= shop_info::kDeskFrom) != desk_ || pushed() != pushed_) rebuild();
}

// Acts when the width crosses kDeskFrom: going from 1100 to 980 switches the form, from 980 to 900
// does nothing. The rebuild waits for the event loop so that children are not replaced while the
// resize is still being handled.
void ShopView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if ((window()->width() >= shop_info::kDeskFrom) != desk_)
        QTimer::singleShot(0, this, [this] {
            // Asked again because several resizes can queue several timers, and the width may have
            // moved back. The first rebuild updates desk_, so the timers after it find nothing to
            // do.
            if ((window()->width() >= shop_info::kDeskFrom) != desk_) rebuild();
        });
}

// desk_ and pushed_ are set first, as deskPage reads pushed_. The old page is hidden at once but
// deleted later: the call can come from a tap on a type tile inside it, whose handler is still
// running.
void ShopView::rebuild() {
    desk_ = window()->width() >= shop_info::kDeskFrom;
    pushed_ = pushed();
    QWidget* page = desk_ ? deskPage() : narrowPage();
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = page;
    holder_->layout()->addWidget(page);
    page->show();
    // Has to come last: it gives the new save button its tap and loading state, and sets whether
    // the new card warnings are visible.
    syncRule();
}

// Applies the state to whatever widgets the current page has; the pointers are checked because the
// desk form has no cardErrorLine_.
void ShopView::syncRule() {
    const bool bad = state_->_cardBad();
    if (save_) {
        if (state_->canSave()) {
            QPointer<ShopViewState> st(state_);
            save_->setOnTap([st] {
                if (st) async::detach(st->_save(), QStringLiteral("shop save"));
            });
        } else {
            // Takes the action away while the card is incomplete or the name is blank, so that
            // _save, which does not check the rule itself, is not started from the button.
            save_->setOnTap({});
        }
        save_->setLoading(state_->busy);
    }
    if (cardBox_) cardBox_->setError(bad);
    if (cardError_) cardError_->setVisible(bad);
    if (cardErrorLine_) cardErrorLine_->setVisible(bad);
}

QWidget* ShopView::nameField() {
    QPointer<ShopViewState> st(state_);
    return textField(QStringLiteral("shopName"), i18n::t(QStringLiteral("shopName")), {}, state_->name,
                     [st](const QString& v) {
                         if (st) st->setName(v);
                     });
}

// Writes straight to the member: the save rule does not depend on the owner, nor on the address
// below, so no signal is needed.
QWidget* ShopView::ownerField() {
    QPointer<ShopViewState> st(state_);
    return textField(QStringLiteral("shopOwner"), i18n::t(QStringLiteral("ownerName")),
                     i18n::t(QStringLiteral("phOwnerName")), state_->ownerName, [st](const QString& v) {
                         if (st) st->ownerName = v;
                     });
}

QWidget* ShopView::addressField() {
    QPointer<ShopViewState> st(state_);
    return textField(QStringLiteral("shopAddress"), i18n::t(QStringLiteral("address")),
                     i18n::t(QStringLiteral("phAddress")), state_->address, [st](const QString& v) {
                         if (st) st->address = v;
                     });
}

QWidget* ShopView::cardField() {
    QPointer<ShopViewState> st(state_);
    InputBox* box = nullptr;
    QWidget* field = textField(QStringLiteral("shopCard"), i18n::t(QStringLiteral("setupCardShort")),
                               QStringLiteral("8600 0000 0000 0000"), state_->card,
                               [st](const QString& v) {
                                   if (st) st->setCard(v);
                               },
                               &box);
    // The text set above came from the state, where the constructor had already grouped it. The
    // digits-only hint merely selects a virtual keyboard; it does not filter input.
    inputs::bind(box->edit(), {std::make_shared<CardFormatter>()});
    box->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    box->edit()->setFont(DsType::font(15, 500, true));
    cardBox_ = box;
    // Lives in the field's own layout, so both forms get it. Whether it shows is decided by
    // syncRule after the build.
    auto* err = new HintText(i18n::t(QStringLiteral("cardInvalid")), tk(this).badStrong);
    err->setObjectName(QStringLiteral("shopCardError"));
    err->setWordWrap(true);
    field->layout()->addWidget(err);
    cardError_ = err;
    return field;
}

QWidget* ShopView::typeTiles() {
    auto* card = new DsCard;
    card->setRadius(20);
    card->setShadow(true);
    card->setPadding(12);
    auto* inner = new QWidget;
    auto* flow = new FlowLayout(inner, sp::sm, sp::sm);
    QPointer<ShopViewState> st(state_);
    for (const ShopTypeDef& d : shop_types::shopTypeDefs()) {
        // A copy the tap can keep. The tap leads through setShopType and changed to a rebuild that
        // discards this very tile, so the lambda holds no reference to the tile or the loop.
        const QString id = QString::fromLatin1(d.id);
        auto* tile = new TypeTile(QString::fromLatin1(d.glyph), shop_types::shopTypeLabel(id), id == state_->shopType,
                                  [st, id] {
                                      if (st) st->setShopType(id);
                                  });
        tile->setObjectName(QStringLiteral("shopType-") + id);
        flow->addWidget(tile);
    }
    card->setChild(inner);
    return card;
}

QWidget* ShopView::typeChips() {
    auto* inner = new QWidget;
    auto* flow = new FlowLayout(inner, sp::sm, sp::sm);
    QPointer<ShopViewState> st(state_);
    for (const ShopTypeDef& d : shop_types::shopTypeDefs()) {
        const QString id = QString::fromLatin1(d.id);
        auto* chip = new TypeChip(QString::fromLatin1(d.glyph), shop_types::shopTypeLabel(id), id == state_->shopType,
                                  [st, id] {
                                      if (st) st->setShopType(id);
                                  });
        // The same name as the tile in the narrow form, so a type is found by one name in either
        // layout.
        chip->setObjectName(QStringLiteral("shopType-") + id);
        flow->addWidget(chip);
    }
    return inner;
}

namespace {
// Text first, connection second: filling the field must not write back into the state. Later edits
// reach setGold as text and become numbers in body().
AmountField* goldField(ShopViewState* state, const QString& purity) {
    auto* f = new AmountField(AmountField::Params{});
    f->setObjectName(QStringLiteral("shopGold-") + purity);
    f->setText(state->goldText(purity));
    QPointer<ShopViewState> st(state);
    QObject::connect(f->edit(), &QLineEdit::textChanged, f, [st, purity](const QString& v) {
        if (st) st->setGold(purity, v);
    });
    return f;
}

// The fixed width and the equal-width figures line up the price fields beside the labels. ref
// serves just to look up the theme's colour.
QLabel* purityLabel(const QString& purity, int width, const QWidget* ref) {
    auto* l = ds::plainLabel(purity, DsType::text(15, {.color = tk(ref).text, .weight = 700}).withTabularFigures());
    l->setFixedWidth(width);
    return l;
}
} // namespace

QWidget* ShopView::goldCard() {
    auto* card = new DsCard;
    card->setRadius(20);
    card->setShadow(true);
    card->setPadding(12);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(sp::sm);
    // Purities outside this list get no row, but they remain in the state and are sent with the
    // next save.
    for (const QString& p : shop_info::shownPurities()) {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(sp::md);
        row->addWidget(purityLabel(p, 56, this));
        row->addWidget(goldField(state_, p), 1);
        col->addWidget(line);
    }
    card->setChild(inner);
    return card;
}

QWidget* ShopView::goldBoxes() {
    auto* inner = new QWidget;
    auto* flow = new FlowLayout(inner, sp::md, sp::md);
    for (const QString& p : shop_info::shownPurities()) {
        auto* box = new DsCard;
        box->setRadius(16);
        box->setShadow(true);
        box->setPadding(QMargins(12, 8, 12, 8));
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(sp::sm);
        row->addWidget(purityLabel(p, 48, this));
        // The box is the field's own card: no second frame inside it, so a price of millions has room.
        AmountField* field = goldField(state_, p);
        field->box()->setBare(true);
        row->addWidget(field, 1);
        box->setChild(line);
        // The card's width includes the room for its shadow, so that room is added to keep the
        // visible box at 220. With 8 on both sides the widget would be 236 wide.
        box->setFixedWidth(220 + box->shadowRoom().left() + box->shadowRoom().right());
        box->setObjectName(QStringLiteral("shopGoldBox-") + p);
        flow->addWidget(box);
    }
    return inner;
}

QWidget* ShopView::narrowPage() {
    QList<QWidget*> items;
    items << nameField() << spaced(ownerField(), sp::md) << spaced(addressField(), sp::md);
    items << spaced(cardField(), sp::md);
    items << spaced(new HintText(i18n::t(QStringLiteral("setupCardHint"))), sp::xxs);
    items << spaced(new DsSectionLabel(i18n::t(QStringLiteral("shopTypeLabel"))), sp::xl) << spaced(typeTiles(), sp::xs);
    // Decided while building, so a change of type shows up here only through a rebuild.
    if (state_->shopType == QLatin1String("oltin")) {
        items << spaced(new DsSectionLabel(i18n::t(QStringLiteral("goldPriceTitle"))), sp::xl)
              << spaced(goldCard(), sp::xs) << spaced(new HintText(i18n::t(QStringLiteral("goldGramHint"))), sp::xxs);
    }
    auto* phoneCard = new DsCard;
    phoneCard->setRadius(20);
    phoneCard->setShadow(true);
    phoneCard->setPadding(0);
    auto* phoneRow = new DsListRow({.title = i18n::t(QStringLiteral("phone")),
                                    .glyph = QStringLiteral("phone"),
                                    .trailingText = state_->phone,
                                    .chevron = false});
    phoneRow->setObjectName(QStringLiteral("shopPhone"));
    phoneCard->setChild(phoneRow);
    items << spaced(phoneCard, sp::xl);
    if (state_->branch) {
        auto* hint = new ProfileHint(i18n::t(QStringLiteral("branchPhoneHint")), false, QMargins(4, 6, 4, 0));
        hint->setObjectName(QStringLiteral("shopBranchHint"));
        items << hint;
    }
    // A second card warning, at the end of the list; syncRule shows and hides it together with the
    // one under the field.
    auto* line = new ProfileError(i18n::t(QStringLiteral("cardInvalid")));
    line->setObjectName(QStringLiteral("shopCardErrorLine"));
    cardErrorLine_ = line;
    items << line;
    // Holds the last failed save until the next one starts, since _save clears it before its first
    // signal.
    if (!state_->error.isEmpty()) {
        auto* err = new ProfileError(state_->error);
        err->setObjectName(QStringLiteral("shopError"));
        items << err;
    }
    auto* save = new DsButton(i18n::t(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("shopSave"));
    save->setIcon(QStringLiteral("check"));
    save->setButtonHeight(56);
    save->setExpand(true);
    save_ = save;
    return new SubPage({.title = i18n::t(QStringLiteral("shopInfo")),
                        .body = new ProfileList(items),
                        .bottomBar = new DsBottomCta(save)});
}

QWidget* ShopView::deskPage() {
    const AppTokens& t = tk(this);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("shopDesk"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    QList<QWidget*> items;
    auto* headRow = new QWidget;
    auto* hr = new QHBoxLayout(headRow);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(sp::md);
    // Relies on the value rebuild has just stored; showEvent rebuilds the page if it turns out to
    // be different.
    if (pushed_) {
        auto* back = new DsIconButton(QStringLiteral("arrow_back"), [this] {
            if (Navigator* nav = Navigator::of(this)) nav->maybePop();
        });
        back->setObjectName(QStringLiteral("shopBack"));
        hr->addWidget(back);
    }
    auto* heading = ds::plainLabel(i18n::t(QStringLiteral("shopInfo")), DsType::title(t.text, 22));
    heading->setObjectName(QStringLiteral("shopHeading"));
    hr->addWidget(heading, 1);
    items << headRow;
    items << spaced(pair(nameField(), ownerField()), sp::base);

    auto* phoneBox = new QWidget;
    auto* pc = new QVBoxLayout(phoneBox);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(sp::xs);
    pc->addWidget(new FieldLabel(i18n::t(QStringLiteral("phone"))));
    // An input frame is used for its look alone: it is read-only, disabled and bound to no setter,
    // so the phone cannot change through it.
    auto* frame = new InputBox;
    frame->setObjectName(QStringLiteral("shopPhone"));
    frame->edit()->setText(state_->phone);
    frame->edit()->setReadOnly(true);
    frame->setEnabled(false);
    frame->edit()->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;color:%1}").arg(t.muted.name()));
    pc->addWidget(frame);
    items << spaced(pair(addressField(), phoneBox), sp::md);
    items << spaced(pair(cardField(), nullptr), sp::md);
    items << spaced(new HintText(i18n::t(QStringLiteral("setupCardHint"))), sp::xxs);
    if (state_->branch) {
        auto* hint = new HintText(i18n::t(QStringLiteral("branchPhoneHint")));
        hint->setObjectName(QStringLiteral("shopBranchHint"));
        hint->setWordWrap(true);
        items << spaced(hint, sp::xxs);
    }
    items << spaced(new DsSectionLabel(i18n::t(QStringLiteral("shopTypeLabel"))), sp::xl) << spaced(typeChips(), sp::xs);
    if (state_->shopType == QLatin1String("oltin")) {
        items << spaced(new DsSectionLabel(i18n::t(QStringLiteral("goldPriceTitle"))), sp::xl)
              << spaced(goldBoxes(), sp::xs) << spaced(new HintText(i18n::t(QStringLiteral("goldGramHint"))), sp::xxs);
    }
    if (!state_->error.isEmpty()) {
        auto* err = new ProfileError(state_->error);
        err->setObjectName(QStringLiteral("shopError"));
        items << err;
    }
    v->addWidget(new ProfileList(items), 1);

    // The painter takes its colours from page, which is an ancestor of the bar and so is still
    // there whenever the bar paints.
    auto* bar = new PaintedBox([page](QPainter& p, const QRectF& r) {
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), tk(page).line);
    });
    auto* br = new QHBoxLayout(bar);
    br->setContentsMargins(sp::xl, sp::base, sp::xl, sp::base);
    br->addStretch(1);
    auto* save = new DsButton(i18n::t(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("shopSave"));
    save->setIcon(QStringLiteral("check"));
    save->setButtonHeight(48);
    save_ = save;
    br->addWidget(save);
    v->addWidget(bar);
    // After a switch from the narrow form the old page waits for deletion, so this pointer would
    // still lead to its hidden warning line, and syncRule would go on changing it.
    cardErrorLine_ = nullptr;
    return page;
}
