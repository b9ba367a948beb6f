/*
 * Lets the owner pick a shop type from a grid of cards, explains the choice in a hint box and
 * saves it before moving on. The selected id is the shared state: a tap stores it, then the grid
 * and the hint are built again from it, with the previous id passed along so that colours can move
 * from the old look. The hint cross-fades between two stacked contents driven by one timer.
 * Continuing compares the selection with the type the screen opened with, and a difference starts
 * a coroutine that may outlive the screen.
 */
#include "screens/onboarding/onb_shop_type.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_state.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QGraphicsOpacityEffect>
#include <QStackedLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Takes a replaced view out of the tree at once (finders no longer see it) and
// deletes it once the event that replaced it is over.
void stypeRetire(QWidget* w) {
    // Null is accepted, as on the first build of the button or when no hint is fading out. Taking
    // the parent away also removes the widget from the layout that held it, so callers need not do
    // so.
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

QString stypeTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// One row of the look table. The texts are UTF-8 literals, so they must be decoded with fromUtf8
// and never freed.
struct OnbTypeLook {
    const char* id;
    QRgb from, to;
    const char* hintUz;
    const char* hintRu;
};

// The last row doubles as the fallback for ids not found here, so new types belong above it.
// Colours are written as alpha, red, green, blue, and the leading FF makes them opaque.
const OnbTypeLook kOnbTypeLooks[] = {
    {"oziq", 0xFF5FDF77, 0xFF1CB33F, "Yaroqlilik muddati, tarozi (kg) va kam qolgan tovar ogohlantirishi yoqiladi.",
     "Включаются срок годности, весы (кг) и предупреждение о малом остатке."},
    {"parfumeriya", 0xFFFF93A8, 0xFFEA3B5E, "Atir, krem, shampun — dona va ml birliklari, muddat nazorati.",
     "Духи, кремы, шампуни — штуки и мл, контроль сроков."},
    {"xoztovar", 0xFF4FD2F0, 0xFF0E9BD6, "Dona, quti, litr birliklari va kam qolgan tovar ogohlantirishi.",
     "Штуки, коробки, литры и предупреждение о малом остатке."},
    {"telefon", 0xFF5AA9FF, 0xFF0A6BE8, "Har apparatga IMEI va kafolat muddati — sotuv kunidan hisoblanadi.",
     "IMEI и гарантия на каждый аппарат — с даты продажи."},
    {"oltin", 0xFFFFDA55, 0xFFF5AE06, "Har buyum alohida: proba, massa, tosh. Narx grammga bog'lanadi.",
     "Каждое изделие отдельно: проба, вес, камень. Цена привязана к грамму."},
    {"kiyim", 0xFFB69CFF, 0xFF7C4DFF, "Razmerlar: bir ko'ylakning M va L o'lchami alohida qoldiq bilan.",
     "Размеры: M и L одной рубашки — с отдельными остатками."},
    {"qurilish", 0xFFFFB27A, 0xFFF06A1D, "Metr, kg, qop va dona — kasr miqdorlar bilan.",
     "Метры, кг, мешки и штуки — с дробными количествами."},
    {"dorixona", 0xFF6FE3C4, 0xFF11A887, "Har kirimning o'z muddati — muddat yaqinlashsa ogohlantiramiz.",
     "У каждого прихода свой срок — предупредим заранее."},
    {"boshqa", 0xFFA3AEC4, 0xFF5B6478, "Umumiy sozlamalar — keyin Profil → Do'kon ma'lumotlaridan o'zgartirasiz.",
     "Общие настройки — потом можно изменить в Профиле → Данные магазина."},
};

// Returns a reference into the static table, so the result stays valid for the whole run.
const OnbTypeLook& onbTypeLook(const QString& id) {
    for (const OnbTypeLook& l : kOnbTypeLooks)
        if (id == QLatin1String(l.id)) return l;
    return kOnbTypeLooks[std::size(kOnbTypeLooks) - 1];
}

const KfSpec& stypePop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Pop");
        k.period = 5s;
        k.scale = anim::Track{{0, 1}, {0.7, 1}, {0.76, 1.06}, {0.82, 0.99}, {1, 1}};
        return k;
    }();
    return s;
}

// The type's tile: its two colours corner to corner, the glyph in white.
class OnbTypeTile : public QWidget {
public:
    // The colours are looked up once here and kept, so painting does no table search.
    OnbTypeTile(const QString& id, const QString& glyph) : colors_(onb_intro::_typeColors(id)) {
        setFixedSize(52, 52);
        auto* lay = ds::rowOf(this, 0);
        lay->addWidget(new Glyph(glyph::glyphIcon(glyph), 26, QColor(Qt::white)), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
        g.setColorAt(0, colors_.first);
        g.setColorAt(1, colors_.second);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }

private:
    QPair<QColor, QColor> colors_;
};

// One card of the grid: accent-tinted with an accent border and a check badge when selected.
// Its fill and border move from the look it had (`was`) to the new one in 200 ms.
class OnbTypeCard : public DsTappable {
public:
    // `selected` decides the final look, the badge and the accessible state, while `was` only sets
    // where the colours start. With both equal, the tween starts and ends on the same colours and
    // nothing seems to move.
    OnbTypeCard(const QString& id, const QString& glyph, bool selected, bool was, DsTap onTap) : selected_(selected) {
        setObjectName(QStringLiteral("onbType-") + id);
        setProperty("selected", selected);
        setOnTap(std::move(onTap));
        setCursor(Qt::PointingHandCursor);
        const QString name = shop_types::shopTypeLabel(id);
        setAccessibleName(name);
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        setMinimumHeight(112);
        const AppTokens& t = tk();
        auto* lay = ds::column(this, 10, QMargins(8, 16, 8, 12));
        lay->addWidget(new OnbTypeTile(id, glyph), 0, Qt::AlignHCenter);
        name_ = new DsElidedText(name, DsType::text(13, {.color = selected ? t.accentStrong : t.text, .weight = 700}));
        name_->setObjectName(QStringLiteral("onbTypeName"));
        lay->addWidget(name_, 0, Qt::AlignHCenter);
        // The callback only asks for a repaint; paintEvent reads the current colours from the
        // tween itself.
        tween_ = new ColorTween(200ms, look(was), [this](const ColorTween::Colors&) { update(); }, this);
        tween_->setTarget(look(selected));
    }
    QWidget* name_;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        const ColorTween::Colors& c = tween_->shown();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 0.75 is half of the thicker 1.5 border, which keeps the whole stroke inside
        // the widget instead of clipping its outer half.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(c.value(1), selected_ ? 1.5 : 1));
        p.setBrush(c.value(0));
        p.drawRoundedRect(r, 18, 18);
        if (selected_) {
            // The badge is 18 wide, so starting 26 left of the right edge leaves a gap of 8, the
            // same as at the top.
            const QRectF badge(r.right() - 26, r.top() + 8, 18, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawEllipse(badge);
            ds::paintIcon(p, badge, QStringLiteral("check"), QColor(Qt::white), 13);
        }
    }

private:
    // The order is fill, then border; paintEvent reads them by index as 0 and 1.
    static ColorTween::Colors look(bool on) {
        const AppTokens& t = tk();
        return {on ? t.accentSoft : t.surface, on ? t.accent : t.line};
    }
    bool selected_;
    ColorTween* tween_ = nullptr;
};

} // namespace

namespace onb_intro {

// fromRgba takes the alpha from the table value, which the plain QColor constructor for a QRgb
// would ignore.
QPair<QColor, QColor> _typeColors(const QString& id) {
    const OnbTypeLook& l = onbTypeLook(id);
    return {QColor::fromRgba(l.from), QColor::fromRgba(l.to)};
}

QString _typeHint(const QString& id) {
    const OnbTypeLook& l = onbTypeLook(id);
    return i18n::tx(QString::fromUtf8(l.hintUz), QString::fromUtf8(l.hintRu));
}

QString _typeHintTitle(const QString& id) {
    const QString name = shop_types::shopTypeLabel(id);
    return i18n::tx(QStringLiteral("{type} uchun"), QStringLiteral("Для: {type}"), {{QStringLiteral("type"), name}});
}

// The session's kept type is tried only when the shop gives no value at all. A shop whose type is
// present but not in the known list goes straight to "oziq", without a look at the session.
QString _initialType() {
    std::optional<QString> v;
    if (const auto& shop = Session::shop()) v = shop->sN("shop_type");
    if (!v) v = session::shopType;
    const QString id = v.value_or(QStringLiteral("oziq"));
    return shop_types::shopTypes().contains(id) ? id : QStringLiteral("oziq");
}

} // namespace onb_intro

// The order of the steps matters: the builders write into the grid, the hint stack and the button
// host, so each of these must exist before its builder runs, and the selection must be set before
// the first of them.
OnbShopType::OnbShopType(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbShopType"));
    // The opening type is kept beside the selection so that _continue can tell whether there is
    // anything to save. Choosing another type and then coming back to the first one counts as
    // unchanged.
    orig_ = onb_intro::_initialType();
    sel_ = orig_;
    const AppTokens& t = tk();

    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0, QMargins(20, 12, 20, 20));
    auto* top = new QWidget;
    auto* tr = ds::rowOf(top, 8);
    auto* back = new DsIconButton(QStringLiteral("arrow_back"), [] { Onb::go(OnbPhase::Slides); });
    back->setObjectName(QStringLiteral("onbShopTypeBack"));
    back->setAccessibleName(i18n::t(QStringLiteral("back")));
    back->setToolTip(i18n::t(QStringLiteral("back")));
    tr->addWidget(back);
    tr->addStretch(1);
    auto* step = ds::plainLabel(QStringLiteral("2 / 3"), DsType::text(14, {.color = t.muted, .weight = 600}));
    step->setObjectName(QStringLiteral("onbShopTypeStep"));
    tr->addWidget(step);
    col->addWidget(top);
    col->addSpacing(14);
    auto* title = ds::plainLabel(stypeTx("Do'kon turini tanlang", "Выберите тип магазина"), DsType::title(t.text, 26), true);
    col->addWidget(title);
    col->addSpacing(6);
    col->addWidget(ds::plainLabel(stypeTx("Ilova shunga moslashadi — keyin ham o'zgartirasiz",
                                     "Приложение подстроится — изменить можно позже"),
                                  DsType::text(14, {.color = t.muted}), true));
    col->addSpacing(16);

    auto* gridBox = new QWidget;
    gridBox->setObjectName(QStringLiteral("onbShopTypeGrid"));
    grid_ = new QGridLayout(gridBox);
    grid_->setContentsMargins(4, 4, 4, 4);
    grid_->setSpacing(10);
    // Passing the current selection as the previous one makes the first grid appear in its final
    // colours.
    buildGrid(sel_);
    QScrollArea* scroll = verticalScroller(nullptr, gridBox);
    col->addWidget(scroll, 1);
    col->addSpacing(14);

    hintHost_ = new QWidget;
    ds::column(hintHost_, 0);
    col->addWidget(hintHost_);
    // One progress value from 0 to 1 drives both contents in opposite directions. Each effect is
    // looked up again on every step, since either content may be gone or may carry no effect.
    hintFade_ = new decor::OneShot(
        250ms,
        [this](double v) {
            // The old content fades out while the new one fades in over it.
            if (hintOut_) {
                if (auto* fx = qobject_cast<QGraphicsOpacityEffect*>(hintOut_->graphicsEffect())) fx->setOpacity(1 - v);
            }
            if (hintIn_) {
                if (auto* fx = qobject_cast<QGraphicsOpacityEffect*>(hintIn_->graphicsEffect())) fx->setOpacity(v);
            }
            if (v >= 1) endHintFade();
        },
        this);
    {
        auto* box = new TintBox(t.accentSoft, 16);
        box->setObjectName(QStringLiteral("onbShopTypeHint"));
        auto* bc = ds::column(box, 0, QMargins(14, 12, 14, 12));
        auto* stack = new QWidget;
        hintStack_ = new QStackedLayout(stack);
        // StackAll keeps both contents visible at the same time; the default mode would show just
        // the current one and there would be nothing to cross-fade.
        hintStack_->setStackingMode(QStackedLayout::StackAll);
        bc->addWidget(stack);
        hint_ = box;
        hintHost_->layout()->addWidget(box);
    }
    buildHint();
    col->addSpacing(14);
    buttonHost_ = new QWidget;
    ds::column(buttonHost_, 0);
    col->addWidget(buttonHost_);
    buildButton();

    // At most 560 wide and centred; the grid's scroll area gives up height first, so the button stays in view.
    inner->setMaximumWidth(560);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scroll->setMinimumHeight(120);
    auto* lay = ds::rowOf(this, 0);
    lay->addStretch(0);
    lay->addWidget(inner, 1);
    lay->addStretch(0);
}

// Tells a save still waiting for its answer that the members are gone. The coroutine holds its own
// share of the flag, so it can read it after this object is destroyed.
OnbShopType::~OnbShopType() { *alive_ = false; }

// Wraps the tappable card in the press effect and, for the selected type alone, in the breathing
// glow. The id is captured by value because the tap comes long after this call has returned.
QWidget* OnbShopType::card(const QString& id, const QString& glyph, const QString& was) {
    const bool on = id == sel_;
    auto* c = new OnbTypeCard(id, glyph, on, id == was, [this, id] { _select(id); });
    QWidget* face = new Pressable(c, true, 0.98);
    if (on) face = new BreathKf(face, GlowWidget::Opts{.radius = 18.0, .spec = Glows::a2Breath()});
    face->setObjectName(QStringLiteral("onbTypeCell-") + id);
    return face;
}

// Builds each card again instead of restyling it, because the selected state is fixed when a card
// is made. Needs sel_ to hold the new id already.
void OnbShopType::buildGrid(const QString& was) {
    // Deleting a layout item does not delete its widget, so the two are handled apart. The widget
    // must not be deleted on the spot: a tap reaches this loop from inside the handler of one of
    // these very cards.
    while (QLayoutItem* it = grid_->takeAt(0)) {
        if (QWidget* w = it->widget()) stypeRetire(w);
        delete it;
    }
    const auto& defs = shop_types::shopTypeDefs();
    // Three cards to a row, filled from the left: the fifth type has i = 4 and lands in row 1,
    // column 1, counting from zero.
    for (int i = 0; i < defs.size(); ++i)
        grid_->addWidget(card(QString::fromLatin1(defs[i].id), QString::fromLatin1(defs[i].glyph), was), i / 3, i % 3);
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, 1);
}

// Adds a new content for the current selection and makes it the incoming one. It overwrites
// hintIn_ without retiring the old content, so a caller with one on show must first move it to
// hintOut_.
void OnbShopType::buildHint() {
    const AppTokens& t = tk(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("onbShopTypeHintContent"));
    auto* row = ds::rowOf(content, 12);
    auto* bulb = new DsIcon(QStringLiteral("lightbulb"), 22);
    bulb->setColor(t.accentStrong);
    row->addWidget(new Kf(stypePop(), bulb), 0, Qt::AlignTop);
    auto* texts = new QWidget;
    auto* tc = ds::column(texts, 3);
    auto* title = ds::plainLabel(onb_intro::_typeHintTitle(sel_), DsType::text(14, {.color = t.accentStrong, .weight = 700}));
    title->setObjectName(QStringLiteral("onbShopTypeHintTitle"));
    tc->addWidget(title);
    auto* body = ds::plainLabel(onb_intro::_typeHint(sel_), DsType::text(13, {.color = t.text, .height = 1.35}), true);
    body->setObjectName(QStringLiteral("onbShopTypeHintText"));
    tc->addWidget(body);
    row->addWidget(texts, 1);
    hintStack_->addWidget(content);
    // With StackAll the current widget is raised above the others, which puts the new content over
    // the outgoing one.
    hintStack_->setCurrentWidget(content);
    hintIn_ = content;
}

// Brings the hint to its resting state, with one content and no effect. It also serves changes
// made without a fade, when there may be nothing going out.
void OnbShopType::endHintFade() {
    stypeRetire(hintOut_);
    // The pointer would clear itself only on the real deletion, which comes later; until then the
    // retired content would still count as outgoing.
    hintOut_ = nullptr;
    // Setting a null effect deletes the installed one, so the resting hint is painted directly and
    // not through an opacity layer.
    if (hintIn_) hintIn_->setGraphicsEffect(nullptr);
}

// The busy state is given to the button when it is made, so showing or hiding the progress means
// making a new button.
void OnbShopType::buildButton() {
    stypeRetire(button_);
    auto* b = new OnbButton({.label = stypeTx("Davom etish", "Продолжить"), .onTap = [this] { _continue(); },
                             .primary = true, .height = 56, .radius = 18, .busy = busy_});
    b->setObjectName(QStringLiteral("onbShopTypeContinue"));
    button_ = b;
    buttonHost_->layout()->addWidget(b);
}

// Unknown ids and a tap on the selected card change nothing. Otherwise the grid is rebuilt first,
// then the shown hint becomes the outgoing one and a new hint is built, and last the fade is
// started or skipped.
void OnbShopType::_select(const QString& id) {
    if (!shop_types::shopTypes().contains(id) || id == sel_) return;
    // A screen not shown yet has nothing to move from.
    const QString was = isVisible() ? sel_ : id;
    // Must come before buildGrid and buildHint, which both read the selection from here.
    sel_ = id;
    buildGrid(was);
    // A change during a fade: what was coming in goes out from where it is.
    hintFade_->stop();
    // Keeps at most two contents in the stack. When C is chosen while A is still fading to B, A is
    // dropped here, B becomes the outgoing content and C comes in.
    stypeRetire(hintOut_);
    hintOut_ = hintIn_;
    if (hintOut_) {
        // The outgoing texts keep no names: the hint's title and text are the new ones.
        for (QLabel* l : hintOut_->findChildren<QLabel*>()) l->setObjectName(l->objectName() + QStringLiteral("Out"));
        hintOut_->setObjectName(QStringLiteral("onbShopTypeHintOut"));
    }
    buildHint();
    // A screen not shown yet has nothing to fade from.
    if (!hintOut_ || !isVisible() || anim::reduceMotion(this)) {
        // Without a fade the outgoing content is dropped at once and the new one stands alone.
        endHintFade();
        return;
    }
    auto* outFx = qobject_cast<QGraphicsOpacityEffect*>(hintOut_->graphicsEffect());
    if (!outFx) {
        outFx = new QGraphicsOpacityEffect(hintOut_);
        outFx->setOpacity(1);
        hintOut_->setGraphicsEffect(outFx);
    }
    // The new content is made fully transparent before the fade begins, so it cannot flash at full
    // strength over the old one. The widget takes ownership of the effect.
    auto* inFx = new QGraphicsOpacityEffect(hintIn_);
    inFx->setOpacity(0);
    hintIn_->setGraphicsEffect(inFx);
    hintFade_->start();
}

void OnbShopType::setBusy(bool on) {
    // An unchanged state returns early, which spares the button a needless rebuild.
    if (busy_ == on) return;
    busy_ = on;
    buildButton();
}

void OnbShopType::_continue() {
    // A second tap while a save is under way must not start another request.
    if (busy_) return;
    if (sel_ == orig_) {
        Onb::go(OnbPhase::Ready);
        return;
    }
    // Set before the coroutine starts, because save clears it at its end; the other way round, a
    // save that finished without waiting would leave the button busy.
    setBusy(true);
    async::detach(save(sel_), QStringLiteral("shop type save"));
}

// The type is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the call has returned and the coroutine is still waiting. The two guards are made before
// the first wait, while the screen is known to exist.
QCoro::Task<void> OnbShopType::save(QString type) {
    QPointer<OnbShopType> self(this);
    const std::shared_ptr<bool> alive = alive_;
    try {
        Json body = Json::object();
        body["shop_type"] = type.toStdString();
        const Shop shop = co_await Api::updateMe(std::move(body));
        // The session gets the answer before the phase changes, so the ready screen, which reads
        // the shop from the session, is built from the saved data.
        Session::updateShop(shop.map());
        Onb::go(OnbPhase::Ready);
    } catch (...) {
        // A failed save leads nowhere: the message appears, the selection stays and the button
        // becomes usable again below, so the owner can retry.
        toast::actionFailed(std::current_exception());
    }
    // The screen may have been destroyed during the wait or by the change of phase, so members may
    // be touched only after this check. The steps above it use none.
    if (!*alive || !self) co_return;
    self->setBusy(false);
}
