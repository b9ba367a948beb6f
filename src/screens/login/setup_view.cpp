/*
 * Collects a shop's name, owner, type, card and language, saves them with one request and passes
 * the saved shop to the owner's callback. Each edit is copied into a member at once, so the form
 * can be built again from the members, as a language change does, without losing input. redraw_
 * updates the parts that depend on validity, busy state and error without a rebuild. If the save
 * is refused because terms must be accepted, the form is hidden behind a terms step, and accepting
 * there runs the same save again.
 */
#include "screens/login/setup_view.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/shop_types.h"
#include "screens/login/auth_frame.h"
#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/inputs/formatters.h"
#include "ui/login_brand.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using login_brand::label;

namespace {


// A choice box: soft accent fill, accent border and a breathing glow when selected.
class PickBox : public DsTappable {
public:
    // The selection is fixed for the life of the box, so a changed choice is shown by building new
    // boxes. The child should let the mouse through, or taps on it would not reach this box.
    PickBox(int height, qreal radius, bool selected, DsTap tap, QWidget* child, QWidget* parent = nullptr)
        : DsTappable(parent), radius_(radius), selected_(selected) {
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(theme::space::xxs, theme::space::xxs, theme::space::xxs, theme::space::xxs);
        l->addWidget(child);
        setOnTap(std::move(tap));
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(selected_ ? t.accent : t.line, 1.5));
        p.setBrush(selected_ ? t.accentSoft : t.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius_, radius_);
    }

private:
    qreal radius_;
    bool selected_;
};

// The selected box breathes; the others stand as they are.
QWidget* breathing(PickBox* box, qreal radius) {
    // Callers must place the returned widget and not the box they passed in, since a selected box
    // comes back inside its animation wrapper.
    if (!box->selected()) return box;
    Breath::Opts o;
    o.radius = radius;
    o.field = false;
    return new Breath(box, o);
}

// A one-line text centred in the width it is given.
QWidget* centred(QWidget* text) {
    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addStretch(1);
    l->addWidget(text);
    l->addStretch(1);
    return row;
}

void haptic(Haptic h) {
    if (Toast::haptic) Toast::haptic(h);
}

QWidget* caption(const QString& text, const AppTokens& t) {
    return label(text, DsType::text(13, {.weight = 600}), t.muted);
}

// A caption over a filled input box.
InputBox* textField(QVBoxLayout* v, const QString& caption, const QString& hint, const QString& text,
                    const char* name) {
    // The text is set before the caller connects to textChanged, so filling the field does not run
    // the form's handlers. The edit is named after its box: "setupCard" holds "setupCardEdit".
    v->addWidget(new FieldLabel(caption));
    auto* box = new InputBox;
    box->setObjectName(QLatin1String(name));
    box->edit()->setObjectName(QLatin1String(name) + QStringLiteral("Edit"));
    box->edit()->setPlaceholderText(hint);
    box->edit()->setText(text);
    v->addWidget(box);
    return box;
}

} // namespace

const QList<std::pair<QString, QString>>& SetupView::languages() {
    static const QList<std::pair<QString, QString>> k = {
        {QStringLiteral("uz"), QStringLiteral("O'zbekcha (lotin)")},
        {QStringLiteral("uz_cyrl"), QStringLiteral("Ўзбекча (кирилл)")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
    };
    return k;
}

// Anything but an object is replaced by an empty one, so the lookups below can fall back to their
// defaults. The members are filled before the frame is created, because the form builder reads
// them.
SetupView::SetupView(Json shop, Done onDone, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), shop_(shop.is_object() ? std::move(shop) : Json::object()), onDone_(std::move(onDone)),
      onBack_(std::move(onBack)) {
    setObjectName(QStringLiteral("setupView"));
    const QString name = json::asStr(shop_.value("name", Json())).value_or(QString()).trimmed();
    // The placeholder counts as no name: the field starts blank and the start button stays off
    // until a name is typed.
    const bool named = !name.isEmpty() && name != QString::fromUtf8(kPlaceholderName);
    const QString card = json::asStr(shop_.value("card_number", Json())).value_or(QString());
    // Kept only when it holds exactly 16 digits. body_ later uses it to tell a card that was
    // removed from one that was never there.
    savedCard_ = format::cardDigits(card).size() == 16 ? card : QString();
    name_ = named ? name : QString();
    owner_ = json::asStr(shop_.value("owner_name", Json())).value_or(QString());
    card_ = format::formatCard(savedCard_);
    const QString type = json::asStr(shop_.value("shop_type", Json())).value_or(QString());
    shopType_ = shop_types::shopTypes().contains(type) ? type : QStringLiteral("oziq");
    const QString lang = json::asStr(shop_.value("language", Json())).value_or(QString());
    bool known = false;
    for (const auto& l : languages()) known = known || l.first == lang;
    // The shop's language counts only if the shop is named and the code is in the list. An unnamed
    // shop stored with "ru" therefore keeps the language the interface already has.
    language_ = named && known ? lang : I18n::lang();
    if (language_ != I18n::lang()) I18n::setLang(language_);

    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    frame_ = new AuthFrame([this](bool wide) { return buildForm_(wide); });
    // The frame's language menu picks the same language as the form's own tiles.
    frame_->setLanguageHandler([this](const QString& code) { setLanguage(code); });
    lay_->addWidget(frame_);
}

SetupView::~SetupView() = default;

// The card is optional, so no digits at all is fine, while a started number is bad until it is
// complete: "8600 12" has 6 digits and is refused.
bool SetupView::cardBad_() const {
    const int n = int(format::cardDigits(card_).size());
    return n >= 1 && n <= 15;
}

// A blank owner is left out of the request. The card has three outcomes: 16 digits are sent in
// grouped form, an emptied field sends "" if a full card was saved before, and otherwise the key
// is absent. Clearing a field that never had a saved card thus sends nothing about it.
Json SetupView::body_() const {
    Json b = Json::object();
    b["name"] = name_.trimmed().toStdString();
    b["shop_type"] = shopType_.toStdString();
    const QString owner = owner_.trimmed();
    if (!owner.isEmpty()) b["owner_name"] = owner.toStdString();
    const QString digits = format::cardDigits(card_);
    if (digits.size() == 16) b["card_number"] = format::formatCard(card_).toStdString();
    else if (digits.isEmpty() && !savedCard_.isEmpty()) b["card_number"] = "";
    b["language"] = language_.toStdString();
    return b;
}

void SetupView::setShopType(const QString& id) {
    if (!shop_types::shopTypes().contains(id) || id == shopType_) return;
    shopType_ = id;
    // Only the tiles: the form keeps its scroll position and focus.
    fillTypes_();
}

// The selected look is fixed when a tile is built, so a new choice replaces all the tiles. The
// cast relies on buildForm_ having given types_ a grid layout.
void SetupView::fillTypes_() {
    if (!types_) return;
    const AppTokens& t = tk(this);
    auto* grid = static_cast<QGridLayout*>(types_->layout());
    ds::clearLayout(grid);
    const auto& defs = shop_types::shopTypeDefs();
    for (int i = 0; i < defs.size(); ++i) {
        const QString id = QString::fromLatin1(defs[i].id);
        const bool selected = id == shopType_;
        const QColor fg = selected ? t.accentStrong : t.text;
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->setSpacing(theme::space::hair);
        QWidget* icon = new Glyph(QString::fromLatin1(defs[i].glyph), 20, selected ? t.accentStrong : t.muted);
        if (selected) icon = new Bob(icon, KfOptions{2400ms});
        iv->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = new DsElidedText(shop_types::shopTypeLabel(id),
                                      DsType::text(12, {.weight = selected ? 700 : 600}).withColor(fg));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        iv->addWidget(centred(text));
        inner->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* tile = new PickBox(58, 16, selected, [this, id] { setShopType(id); }, inner);
        tile->setObjectName(QStringLiteral("setupType_") + id);
        QWidget* shown = breathing(tile, 16);
        // Three tiles to a row: index 4 lands in row 1, column 1.
        grid->addWidget(shown, i / 3, i % 3);
        // Needed when the form is already on screen, where a newly added child starts hidden. It
        // must follow addWidget, because a widget without a parent would open as its own window.
        shown->show();
    }
}

void SetupView::setLanguage(const QString& code) {
    // The interface follows at once; the form is drawn again in the new language.
    I18n::setLang(code);
    // Both the interface language and this member must be set before the rebuild, since the
    // builder takes its labels from the first and the selected tile from the second.
    language_ = code;
    if (frame_) frame_->rebuild();
}

// May run many times in the life of the view. The fields start from the members and their handlers
// write back to them, and the widget pointers are moved to the new widgets so that redraw_ and
// fillTypes_ do not act on the old ones.
QWidget* SetupView::buildForm_(bool) {
    const AppTokens& t = tk(this);
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("setupForm"));
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::md);

    auto* brand = new LoginBrand(true);
    v->addWidget(brand, 0, Qt::AlignLeft);
    v->addSpacing(theme::space::xxs);
    auto* title = label(i18n::t(QStringLiteral("setupTitle")), DsType::title(t.text, 26), t.text, true);
    title->setObjectName(QStringLiteral("setupTitle"));
    v->addWidget(title);
    v->addWidget(label(i18n::t(QStringLiteral("setupSub")), DsType::text(14, {.height = 1.4}), t.muted, true));
    v->addSpacing(theme::space::xxs);

    InputBox* name = textField(v, i18n::t(QStringLiteral("setupShopName")), i18n::t(QStringLiteral("phShopName")), name_,
                               "setupShopName");
    connect(name->edit(), &QLineEdit::textChanged, this, [this](const QString& s) {
        name_ = s;
        redraw_();
    });
    QPointer<QLineEdit> nameEdit(name->edit());
    // Waits for the event loop so that the form can be placed and shown first. By then another
    // rebuild may have removed or hidden the edit, hence both checks.
    QTimer::singleShot(0, nameEdit, [nameEdit] { if (nameEdit && nameEdit->isVisible()) nameEdit->setFocus(); });
    InputBox* owner = textField(v, i18n::t(QStringLiteral("setupOwner")), i18n::t(QStringLiteral("phOwnerName")), owner_,
                                "setupOwner");
    // No redraw here: neither the button nor the card error depends on the owner's name.
    connect(owner->edit(), &QLineEdit::textChanged, this, [this](const QString& s) { owner_ = s; });

    v->addSpacing(theme::space::xxs);
    v->addWidget(caption(i18n::t(QStringLiteral("shopTypeLabel")), t));
    auto* types = new QWidget;
    types->setObjectName(QStringLiteral("setupTypes"));
    auto* grid = new QGridLayout(types);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(theme::space::xs);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    // fillTypes_ works on types_, so the pointer and the grid must be in place before the call.
    types_ = types;
    fillTypes_();
    v->addWidget(types);
    v->addWidget(new HintText(i18n::t(QStringLiteral("shopTypeHint"))));

    v->addSpacing(theme::space::xxs);
    InputBox* card = textField(v, i18n::t(QStringLiteral("setupCardShort")) + QStringLiteral(" (") +
                                      i18n::t(QStringLiteral("optionalField")) + QStringLiteral(")"),
                               QStringLiteral("8600 0000 0000 0000"), card_, "setupCard");
    card->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    inputs::bind(card->edit(), {std::make_shared<CardFormatter>()});
    cardBox_ = card;
    // Created even for a valid card; redraw_ only switches its visibility as the number changes.
    auto* cardError = label(i18n::t(QStringLiteral("cardInvalid")), DsType::text(13, {.weight = 500}), t.badStrong);
    cardError->setObjectName(QStringLiteral("setupCardError"));
    cardError_ = cardError;
    v->addWidget(cardError);
    connect(card->edit(), &QLineEdit::textChanged, this, [this](const QString& s) {
        // Stored with its grouping spaces; the checks and the request count digits through
        // cardDigits instead.
        card_ = s;
        redraw_();
    });
    v->addWidget(new HintText(i18n::t(QStringLiteral("setupCardHint"))));

    v->addSpacing(theme::space::xxs);
    v->addWidget(caption(i18n::t(QStringLiteral("navLanguage")), t));
    auto* langs = new QHBoxLayout;
    langs->setSpacing(theme::space::xs);
    for (const auto& [code, name] : languages()) {
        const bool selected = code == language_;
        auto* text = new DsElidedText(name, DsType::text(12, {.weight = selected ? 700 : 600})
                                                .withColor(selected ? t.accentStrong : t.text));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The lambda captures this plain copy, because language versions before C++20 do not let
        // it capture a structured binding.
        const QString c = code;
        auto* box = new PickBox(44, 14, selected, [this, c] { setLanguage(c); }, centred(text));
        box->setObjectName(QStringLiteral("setupLang_") + code);
        langs->addWidget(breathing(box, 14), 1);
    }
    v->addLayout(langs);

    auto* banners = new QWidget;
    banners->setObjectName(QStringLiteral("setupBanners"));
    auto* bl = new QVBoxLayout(banners);
    bl->setContentsMargins(0, theme::space::xxs, 0, 0);
    bannerBox_ = bl;
    v->addWidget(banners);

    auto* start = new DsButton(i18n::t(QStringLiteral("setupStart")));
    start->setObjectName(QStringLiteral("setupStart"));
    start->setIcon(QStringLiteral("check"));
    start->setIconWrapper([](QWidget* icon) -> QWidget* {
        auto* n = new Nudge(icon);
        n->setPeriod(3600ms);
        return n;
    });
    start->setExpand(true);
    start->setButtonHeight(56);
    start_ = start;
    v->addSpacing(theme::space::xs);
    v->addWidget(start);

    // A wrong phone number is left here, as from the terms step: the pending sign-in is dropped.
    auto* out = new TextLink(i18n::t(QStringLiteral("termsLogout")), 14, 700, t.bad, [this] {
        // The action replaces this view; keep a copy of it.
        auto back = onBack_;
        if (back) back();
    });
    out->setObjectName(QStringLiteral("setupLogout"));
    v->addWidget(out, 0, Qt::AlignHCenter);

    // Comes last because it sets the card error, the button and the banners, which must all exist
    // by now.
    redraw_();
    return col;
}

// Safe to call before the form is built, as missing widgets are skipped. A blank name or a running
// save takes the button's action away. A bad card does not: the tap goes through and finish_
// answers with the error text.
void SetupView::redraw_() {
    const bool bad = cardBad_();
    if (cardError_) cardError_->setVisible(bad);
    if (cardBox_) cardBox_->setError(bad);
    if (start_) {
        start_->setLoading(busy_);
        const bool enabled = !busy_ && !name_.trimmed().isEmpty();
        start_->setOnTap(enabled ? DsTap([this] { async::detach(finish_(), QStringLiteral("setup save")); }) : DsTap{});
    }
    if (bannerBox_)
        ds::setBanners(bannerBox_, {error_.isEmpty() ? nullptr : ds::errorBanner(error_, QStringLiteral("setupError"))});
}

// Puts the view into a given state without sending a request. Passing no terms version brings the
// form back.
void SetupView::preview_(const QString& error, bool busy, std::optional<QString> termsVersion) {
    error_ = error;
    busy_ = busy;
    termsVersion_ = std::move(termsVersion);
    showTermsOrForm_();
    redraw_();
}

// Makes the visible step match termsVersion_. The version is stored on the view as a key, so a
// repeated call for the same version keeps the existing terms view and its state, while a new
// version replaces it. With no maker registered, it returns before the frame is hidden.
void SetupView::showTermsOrForm_() {
    if (termsVersion_) {
        const QString key = QStringLiteral("terms-") + *termsVersion_;
        if (terms_ && terms_->property("viewKey").toString() == key) return;
        if (terms_) {
            terms_->hide();
            lay_->removeWidget(terms_);
            terms_->deleteLater();
        }
        const auto& make = shell_screens::makers().termsStep;
        if (!make) return;
        shell_screens::Makers::TermsStep step;
        step.version = *termsVersion_;
        // Accepting repeats the whole save with the values still held in the members.
        step.onAccepted = [this]() -> QCoro::Task<void> { return finish_(); };
        step.onLogout = [this] {
            auto back = onBack_;
            if (back) back();
        };
        QWidget* view = make(std::move(step));
        view->setProperty("viewKey", key);
        terms_ = view;
        // Hidden and not destroyed, so the form returns with its fields as they were.
        if (frame_) frame_->hide();
        lay_->addWidget(view);
        view->show();
        return;
    }
    if (terms_) {
        // This can run from inside the terms view's own accept action, by way of finish_, so the
        // view is deleted later and not while its code is still on the stack.
        terms_->hide();
        lay_->removeWidget(terms_);
        terms_->deleteLater();
        terms_ = nullptr;
    }
    if (frame_) frame_->show();
}

// Reached from the start button and from the terms step, so it checks the input itself and does
// not rely on the button being off. Failures end up in error_, not with the caller.
QCoro::Task<void> SetupView::finish_() {
    if (name_.trimmed().isEmpty()) {
        error_ = i18n::t(QStringLiteral("setupNameRequired"));
        redraw_();
        co_return;
    }
    if (cardBad_()) {
        error_ = i18n::t(QStringLiteral("cardInvalid"));
        redraw_();
        co_return;
    }
    if (busy_) co_return;
    // Set before the first suspension, so a second call made while the request is running returns
    // at the check above.
    busy_ = true;
    error_.clear();
    redraw_();
    QPointer<SetupView> self(this);
    // A snapshot held by the coroutine: typing during the request does not alter what is sent.
    const Json body = body_();
    QString version;
    QString failure;
    try {
        auto request = Api::updateMe(body);
        const Shop saved = co_await std::move(request);
        haptic(Haptic::LightImpact);
        if (onDone_) {
            auto done = onDone_(saved.map());
            co_await std::move(done);
        }
        // onDone_ may have replaced this view while it was awaited, so the members are touched
        // only if it still exists.
        if (self) {
            busy_ = false;
            redraw_();
        }
        co_return;
    } catch (const ApiError& e) {
        if (e.termsRequired) version = json::asStr(e.details.value("version", Json())).value_or(QString());
        failure = api::errorText(&e);
    } catch (...) {
        // Covers failures thrown by onDone_ as well, so an error after a successful save is also
        // shown on the form.
        failure = api::errorText(std::current_exception());
    }
    if (!self) co_return;
    // The first demand for version "2" opens the terms step. If the save after accepting is
    // refused with "2" again, the versions match and the form returns with the error, which avoids
    // an endless round of the same terms. A demand for "3" opens a new step. Failures without a
    // version go straight to the error.
    if (!version.isEmpty() && version != termsVersion_.value_or(QString())) {
        termsVersion_ = version;
    } else {
        termsVersion_.reset();
        error_ = i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + failure;
    }
    busy_ = false;
    // Runs after termsVersion_ is settled, and before redraw_ fills in the error and frees the
    // button.
    showTermsOrForm_();
    redraw_();
}

QWidget* SetupView::termsView() const { return terms_; }
AuthFrame* SetupView::frame() const { return frame_; }
DsButton* SetupView::startButton() const { return start_; }
