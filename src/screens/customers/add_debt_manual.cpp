// The add-debt screen's form typed by hand: the customer card (avatar, name,
// phone), the amount with the wide form's quick amounts, the due date, the
// note, the voice entry of the narrow form, and the save.
#include "screens/customers/add_debt_screen.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/customers/add_debt_parts.h"
#include "screens/customers/customer_detail.h"
#include "ui/due_picker.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/inputs/formatters.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"
#include "ui/trust_views.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using add_debt_parts::tx;

// Blends two colours linearly, channel by channel and alpha included: t = 0 gives a, t = 1 gives
// b. A red of 0.2 going to 0.8 is 0.35 at t = 0.25. t is not clamped, so callers keep it within 0
// to 1.
QColor adMix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The microphone's breath: squeezed to 45 % of its height and back, every 1.6 s.
const KfSpec& adWave() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every animation that uses it.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Wave");
        k.period = 1600ms;
        k.curve = anim::Curve::easeInOut();
        k.scaleY = anim::Track{{0, 1}, {0.5, 0.45}, {1, 1}};
        return k;
    }();
    return s;
}

// The empty customer's picture: a ringed circle with a person outline.
class AdNoAvatar : public QWidget {
public:
    AdNoAvatar() { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(t.surface2);
        p.setPen(QPen(t.line, 1));
        // A 1-pixel pen is centred on its path. The half-pixel inset puts the ring at 0.5 to 43.5
        // in the 44-pixel box, so its outer half is not cut off at the edges.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        ds::paintIcon(p, QRectF(rect()), QStringLiteral("person_outline"), t.muted, 22);
    }
};

// A filled circle of a token colour (the microphone's disc).
class AdDisc : public QWidget {
public:
    // Takes a function and not a colour: the tokens are read at each paint, so a repaint picks up
    // the current theme. Being a plain function pointer, it accepts only lambdas without captures.
    AdDisc(int size, QColor (*fill)(const AppTokens&)) : fill_(fill) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_(tk(this)));
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor (*fill_)(const AppTokens&);
};

// The narrow form's way to the sentence mode: an outlined strip with the
// breathing microphone, a title and the example sentence.
class AdVoiceStrip : public DsTappable {
public:
    explicit AdVoiceStrip(DsTap onTap) {
        setOnTap(std::move(onTap));
        setPressScale(0.98);
        setCursor(Qt::PointingHandCursor);
        const AppTokens& t = tk(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
        row->setSpacing(theme::space::base);
        auto* disc = new AdDisc(40, [](const AppTokens& k) { return k.accentSoft; });
        auto* discLay = new QVBoxLayout(disc);
        discLay->setContentsMargins(0, 0, 0, 0);
        auto* mic = new DsIcon(QStringLiteral("mic"), 22);
        mic->setColor(t.accentStrong);
        // The wave wraps only the icon, so the disc keeps its shape while the microphone is
        // squeezed. The glow on the next line wraps the whole disc.
        discLay->addWidget(new Kf(adWave(), mic), 0, Qt::AlignCenter);
        row->addWidget(new GlowPulse(Glows::a2Ping(), disc, GlowPulse::Opts{}), 0, Qt::AlignVCenter);
        auto* col = new QVBoxLayout;
        col->setSpacing(theme::space::hair);
        auto* title = add_debt_parts::label(tx("Ovoz bilan yozish", "Записать голосом"), 15, 700, t.text);
        title->setObjectName(QStringLiteral("ad-voice-title"));
        col->addWidget(title);
        auto* example = new DsElidedText(tx("«Tolib akaga 120 ming, shanbagacha»", "«Толибу 120 тысяч до субботы»"),
                                         DsType::text(14, {.color = t.muted}));
        example->setObjectName(QStringLiteral("ad-voice-example"));
        col->addWidget(example);
        row->addLayout(col, 1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::withOpacity(tk(this).accent, 0.7), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::x3l, theme::radius::x3l);
    }
};

// A 1-pixel line in the line colour.
class AdDivider : public QWidget {
public:
    AdDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tk(this).line); }
};

} // namespace

// ---- quick amounts --------------------------------------------------------------------------------

QuickAmountChip_::QuickAmountChip_(qint64 amount, DsTap onTap, QWidget* parent)
    : DsTappable(parent), amount_(amount), label_(i18n::fmtShort(double(amount))) {
    setOnTap(std::move(onTap));
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    // The Ignored policy makes the layout disregard the width hint, so the equal stretch given in
    // quickRow shares the row evenly whatever the label lengths.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fade_ = new decor::OneShot(200ms, [this](double v) {
        // Moves from the mix held when the fade began towards 1 for selected or 0 for not
        // selected. With from_ at 0.4 and the chip deselected, v = 0.5 gives 0.2 and v = 1 gives
        // exactly 0.
        mix_ = from_ + ((selected_ ? 1.0 : 0.0) - from_) * v;
        update();
    }, this);
}

// sync calls this for each chip on every change of the form, so an unchanged state must return
// early; otherwise each keystroke would restart the fade. Starting from the current mix_ lets a
// fade reversed halfway turn back without a jump in colour.
void QuickAmountChip_::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    from_ = mix_;
    // With reduced motion, or while the chip is hidden, the fade goes straight to its end value.
    if (anim::reduceMotion(this) || !isVisible()) fade_->set(1);
    else fade_->start();
}

QSize QuickAmountChip_::sizeHint() const {
    const QFontMetrics fm(DsType::text(13, {.weight = 700}).font);
    return {fm.horizontalAdvance(label_) + 20, 34};
}

QSize QuickAmountChip_::minimumSizeHint() const { return {40, 34}; }

void QuickAmountChip_::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(adMix(t.surface2, t.accentSoft, mix_));
    p.setPen(QPen(adMix(t.line, t.accent, mix_), 1));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFont f = DsType::text(13, {.weight = 700}).font;
    p.setFont(f);
    p.setPen(adMix(t.muted, t.accentStrong, mix_));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetrics(f).elidedText(label_, Qt::ElideRight, qMax(0, width() - 12)));
}

// ---- the form -----------------------------------------------------------------------------------

const QList<qint64>& ManualMode_::quickAmounts() {
    static const QList<qint64> amounts{50000, 100000, 120000, 200000};
    return amounts;
}

// Both an absent result and the "bad" marker keep the plain label, so a half-entered date never
// appears on the button. With a valid date the label gains a dot, the short date and, in Uzbek,
// the suffix "gacha"; the Russian suffix is empty.
QString ManualMode_::saveLabelFor(const QString& due) {
    QString label = i18n::t(QStringLiteral("addDebtBtn"));
    const std::optional<QString> iso = format::maskedDateToIso(due);
    if (!iso || *iso == QLatin1String("bad")) return label;
    // The short date stays in Latin letters in every Uzbek script; only the suffix is converted.
    label += QStringLiteral(" · ") + ds_bits::shortDate(iso) + i18n::tx(QStringLiteral("gacha"), QString());
    return label;
}

// Builds the form from top to bottom. customerCard creates name_, phone_ and avatarBox_, and
// quickRow fills chips_, so both must run before the connections at the end. The closing sync
// touches nearly all of these along with save_ and errorLabel_, so none of them may still be null
// by then.
ManualMode_::ManualMode_(Params p, QWidget* parent) : QWidget(parent), p_(std::move(p)) {
    setObjectName(QStringLiteral("ad-manual"));
    const AppTokens& t = tk(this);
    // This hidden edit holds the due date as masked text. The picker and the tour target work on
    // it, and its textChanged signal brings the date into sync like any typed field.
    due_ = new QLineEdit(this);
    due_->hide();

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(p_.wide ? QMargins() : QMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::xl));
    col->setSpacing(0);
    if (p_.wide) {
        auto* title = add_debt_parts::label(tx("Qo‘lda yozish", "Вручную"), 17, 700, t.text);
        title->setObjectName(QStringLiteral("ad-manual-title"));
        col->addWidget(title);
        col->addSpacing(theme::space::base);
    }
    col->addWidget(customerCard());
    col->addSpacing(theme::space::base);

    amount_ = new BigAmountInput({.caption = i18n::t(QStringLiteral("amount")), .autofocus = !p_.wide, .fontSize = 38,
                                  .hint = QStringLiteral("0")});
    TourTarget::attach(amount_, QStringLiteral("debt-amount"),
                         {.controller = amount_->edit(),
                          .read = [this] { return amount_->edit()->text(); },
                          .write = [this](const QString& v) { setAmountText(format::formatAmount(v)); }});
    col->addWidget(amount_);
    if (p_.wide) {
        col->addSpacing(theme::space::md);
        col->addWidget(quickRow());
    }
    col->addSpacing(theme::space::base);

    auto* picker = new DuePicker(due_, tx("Qaytarish muddati", "Срок возврата"));
    TourTarget::attach(picker, QStringLiteral("debt-due"),
                         {.read = [this] { return format::digits(due_->text()); },
                          .write = [this](const QString& v) {
                              const QString d = format::digits(v);
                              // An empty value clears the date and eight or more digits set it.
                              // One to seven digits are ignored, so a partial value leaves the
                              // current date as it was.
                              if (d.isEmpty()) due_->clear();
                              else if (d.size() >= 8) due_->setText(format::maskDateText(d));
                          }});
    col->addWidget(picker);
    col->addSpacing(theme::space::base);

    auto* noteBox = new QWidget;
    auto* nl = new QVBoxLayout(noteBox);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->setSpacing(theme::space::xs);
    nl->addWidget(new FieldLabel(tx("Izoh · ixtiyoriy", "Заметка · необязательно")));
    note_ = new InputBox;
    note_->edit()->setObjectName(QStringLiteral("ad-note-edit"));
    note_->edit()->setPlaceholderText(i18n::t(QStringLiteral("tdDebtNote")) + QStringLiteral("..."));
    note_->edit()->setFont(DsType::text(17, {.weight = 600}).font);
    nl->addWidget(note_);
    TourTarget::attach(noteBox, QStringLiteral("debt-note"), {.controller = note_->edit()});
    col->addWidget(noteBox);

    // The strip exists only when the owner supplied a voice callback.
    if (p_.onVoice) {
        col->addSpacing(theme::space::base);
        col->addWidget(voiceButton());
    }
    errorLabel_ = add_debt_parts::label(QString(), 14, 600, t.badStrong, true);
    errorLabel_->setObjectName(QStringLiteral("ad-manual-error"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setContentsMargins(0, theme::space::base, 0, 0);
    errorLabel_->hide();
    col->addWidget(errorLabel_);

    // The button starts with no tap handler; sync gives it one once the form is complete.
    save_ = new DsButton(i18n::t(QStringLiteral("addDebtBtn")), {}, DsButtonKind::primary);
    save_->setExpand(true);
    save_->setButtonHeight(56);
    save_->setMinimumWidth(80);
    TourTarget::attach(save_, QStringLiteral("debt-save"));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The wide form puts the button directly below the fields and does no scrolling of its own.
    // The narrow one scrolls the column and keeps the button in a bottom bar outside the scroller,
    // so it stays in view; the stretch holds the fields at the top when there is height to spare.
    if (p_.wide) {
        lay->addWidget(column);
        lay->addSpacing(theme::space::xl);
        lay->addWidget(save_);
    } else {
        col->addStretch(1);
        lay->addWidget(add_debt_parts::scroller(new Constrained(column, 560)), 1);
        lay->addWidget(new DsBottomCta(new Constrained(save_, 560)));
    }

    // textChanged also fires for setText, unlike textEdited, so quick amounts, tour writes and
    // changes of the hidden date edit all reach sync. The note is not connected because nothing in
    // sync depends on it.
    connect(name_->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
    connect(phone_->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
    connect(amount_->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
    connect(due_, &QLineEdit::textChanged, this, [this] { sync(); });
    // Sets the first state: the avatar, the button's label and handler, and the hidden error line.
    sync();
}

QLineEdit* ManualMode_::nameEdit() const { return name_->edit(); }
QLineEdit* ManualMode_::phoneEdit() const { return phone_->edit(); }
QLineEdit* ManualMode_::amountEdit() const { return amount_->edit(); }
QLineEdit* ManualMode_::noteEdit() const { return note_->edit(); }

// Creates name_, phone_ and avatarBox_ as well as returning the card. The avatar box stays empty
// here; syncAvatar fills it on the first sync.
QWidget* ManualMode_::customerCard() {
    const AppTokens& t = tk(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);

    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::base);
    avatarBox_ = new QWidget;
    avatarBox_->setFixedSize(44, 44);
    auto* al = new QVBoxLayout(avatarBox_);
    al->setContentsMargins(0, 0, 0, 0);
    row->addWidget(avatarBox_, 0, Qt::AlignVCenter);

    auto* nameCol = new QVBoxLayout;
    nameCol->setSpacing(0);
    auto* caption = add_debt_parts::label(tx("Mijoz", "Клиент"), 13, 600, t.muted);
    nameCol->addWidget(caption);
    name_ = new InputBox;
    name_->setBare(true);
    name_->setDense(true);
    name_->setFixedHeight(34);
    name_->edit()->setObjectName(QStringLiteral("ad-name-edit"));
    name_->edit()->setPlaceholderText(i18n::t(QStringLiteral("tdCustomer")));
    name_->edit()->setFont(DsType::text(17, {.weight = 600}).font);
    inputs::bind(name_->edit(), {std::make_shared<WordCapsFormatter>()});
    nameCol->addWidget(name_);
    row->addLayout(nameCol, 1);
    auto* nameRow = new QWidget;
    nameRow->setLayout(row);
    TourTarget::attach(nameRow, QStringLiteral("debt-name"), {.controller = name_->edit()});
    col->addWidget(nameRow);

    col->addWidget(new AdDivider);

    phone_ = new PhoneField({.label = i18n::t(QStringLiteral("debtorPhone")), .note = i18n::t(QStringLiteral("phoneWhy"))});
    phone_->box()->setBare(true);
    phone_->box()->setDense(true);
    phone_->edit()->setObjectName(QStringLiteral("ad-phone-edit"));
    phone_->edit()->setFont(DsType::text(17, {.weight = 600}).font);
    QPointer<PhoneField> phone(phone_);
    TourTarget::attach(phone_, QStringLiteral("debt-phone"),
                         {.controller = phone_->edit(),
                          .read = [phone] { return phone ? phone->text() : QString(); },
                          .write = [phone](const QString& v) {
                              if (!phone) return;
                              const QString national = PhoneFormatter::national_(v);
                              // If national_ leaves nothing, the field is cleared instead of
                              // formatting an empty number.
                              const QString shown = national.isEmpty() ? QString() : format::formatPhone(national);
                              phone->setText(shown);
                              phone->edit()->setCursorPosition(int(shown.size()));
                          }});
    col->addWidget(phone_);

    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("ad-customer-card"));
    if (p_.wide) card->setColor(t.surface2);
    return card;
}

QWidget* ManualMode_::quickRow() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ad-quick"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    for (const qint64 a : quickAmounts()) {
        // The tap only writes the amount. The text change runs sync, which compares the parsed
        // value with each chip, so tapping the 50000 chip and typing 50000 by hand select it in
        // the same way.
        auto* chip = new QuickAmountChip_(a, [this, a] { setAmountText(i18n::group(double(a))); });
        chip->setObjectName(QStringLiteral("ad-quick-%1").arg(a));
        chips_ << chip;
        row->addWidget(chip, 1);
    }
    return w;
}

QWidget* ManualMode_::voiceButton() {
    // The callbacks capture a copy of the function and not this, so they do not depend on the form
    // still existing when they run.
    const std::function<void()> onVoice = p_.onVoice;
    auto* strip = new AdVoiceStrip([onVoice] { if (onVoice) onVoice(); });
    TourTarget::attach(strip, QStringLiteral("debt-mode-voice"),
                         {.onTap = [onVoice] { if (onVoice) onVoice(); }, .on = [] { return false; }});
    return strip;
}

// setText emits textChanged when the text differs, so sync has already run by the time the cursor
// is moved to the end.
void ManualMode_::setAmountText(const QString& t) {
    amount_->edit()->setText(t);
    amount_->edit()->setCursorPosition(int(t.size()));
}

// Decides whether the button gets a tap handler. The due date is left out on purpose of the
// check's users: with a wrong date the button still works, and _save then explains what is wrong.
bool ManualMode_::complete() const {
    return !name_->edit()->text().trimmed().isEmpty() && format::amountValue(amount_->edit()->text()) > 0 &&
           format::isPhoneFilled(phone_->text());
}

void ManualMode_::syncAvatar() {
    const QString name = name_->edit()->text().trimmed();
    // The count test lets the first call through: the name and avatarName_ are both empty then,
    // and the box would otherwise stay without a picture. Later calls rebuild only when the
    // trimmed name changes.
    if (avatarBox_->layout()->count() > 0 && name == avatarName_) return;
    avatarName_ = name;
    while (QLayoutItem* item = avatarBox_->layout()->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater waits for the event loop, so the old picture is hidden at once to keep
            // it from showing together with the new one.
            old->hide();
            old->deleteLater();
        }
        // takeAt hands over the layout item, and deleting the item does not delete its widget;
        // each needs its own release.
        delete item;
    }
    QWidget* pic = name.isEmpty() ? static_cast<QWidget*>(new AdNoAvatar)
                                  : new InitialsAvatar({.name = name, .size = 44, .rounded = false});
    pic->setObjectName(QStringLiteral("ad-avatar"));
    avatarBox_->layout()->addWidget(pic);
}

// Derives the avatar, the chips, the button and the error line from the fields, busy_ and error_.
// Code that changes busy_ or error_ must call it afterwards for the change to show. It must not
// edit the connected fields itself, since their textChanged signals lead back here.
void ManualMode_::sync() {
    syncAvatar();
    const qint64 value = format::amountValue(amount_->edit()->text());
    // An empty amount selects no chip as long as it parses to 0, because the quick amounts are all
    // above zero.
    for (QuickAmountChip_* c : chips_) c->setSelected(c->amount() == value);
    save_->setLabel(saveLabelFor(due_->text()));
    save_->setLoading(busy_);
    QPointer<ManualMode_> self(this);
    // The handler is replaced on each sync: a complete form saves, an incomplete one gets an empty
    // handler. The QPointer makes a tap harmless if the form has been destroyed.
    save_->setOnTap(complete() ? DsTap([self] {
        if (self) async::detach(self->_save(), QStringLiteral("add debt"));
    })
                               : DsTap());
    // Typing does not clear error_. The message stays until a later save passes its checks or
    // replaces it.
    errorLabel_->setText(error_);
    errorLabel_->setVisible(!error_.isEmpty());
    emit synced();
}

// Checks the fields in the order name and amount, phone, date, and stops at the first failure with
// one message. The checks repeat those of complete because the coroutine can also be called
// without going through the button.
QCoro::Task<void> ManualMode_::_save() {
    if (busy_) co_return;
    const QString name = name_->edit()->text().trimmed();
    const qint64 amount = format::amountValue(amount_->edit()->text());
    if (name.isEmpty() || amount == 0) {
        error_ = i18n::t(QStringLiteral("nameAmountRequired"));
        sync();
        co_return;
    }
    const QString typedPhone = phone_->text();
    if (!format::isPhoneFilled(typedPhone)) {
        error_ = i18n::t(QStringLiteral("phoneRequired"));
        sync();
        co_return;
    }
    // A date that cannot be (31.02, or cut short) is refused, not silently dropped.
    const QString dueText = due_->text().trimmed();
    const std::optional<QString> due = format::maskedDateToIso(dueText);
    if (!dueText.isEmpty() && (!due || *due == QLatin1String("bad"))) {
        error_ = i18n::t(QStringLiteral("dateInvalid"));
        sync();
        co_return;
    }
    // Set before the first co_await, so a second call made during the request returns at the top.
    // The sync that follows shows the loading state and removes an old error.
    busy_ = true;
    error_.clear();
    sync();

    const QString phone = format::phoneE164(typedPhone);
    const QString note = note_->edit()->text();
    // An absent date is sent as an empty string.
    const QString dueIso = due.value_or(QString());
    // Copied before the await, because p_ goes away with the form if it is closed while the
    // request is running.
    const std::function<void()> onSaved = p_.onSaved;
    QPointer<ManualMode_> self(this);
    std::exception_ptr failure;
    std::optional<Debt> answer;
    try {
        const Json sum(amount);
        const std::optional<QString> customerName = name;
        const std::optional<QString> source = QStringLiteral("manual");
        auto call = Api::createDebt(sum, phone, dueIso, note, std::nullopt, customerName, source);
        answer = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The toast comes before the check of self: the debt is saved even if the form has been
        // closed, and the user should still hear of it. answer has a value here, since the await
        // either assigned it or threw.
        add_debt_screen::_savedToast(*answer, name, double(amount));
        if (!self) co_return;
        self->busy_ = false;
        self->sync();
        // Called last and through the local copy, so the callback may close or destroy the form
        // without anything here touching it afterwards.
        if (onSaved) onSaved();
        co_return;
    }
    if (!self) co_return;
    self->busy_ = false;
    // A true result means the error has already been explained, so the form adds no text or toast
    // of its own. Otherwise the reason goes both under the form and into a toast.
    if (!customer_detail::explainDebtError(failure)) {
        self->error_ = add_debt_screen::_failText(failure);
        toast::actionFailed(failure, i18n::t(QStringLiteral("debtNotSaved")));
    }
    self->sync();
}
