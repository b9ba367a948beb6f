/*
 * Builds the text inputs of the forms: captions, a rounded box that paints the frame and label
 * around a frameless line edit, and the amount, phone, date and search fields on top of it. Each
 * field's constructor lays out the box, sets up the edit and calls wire, which passes typing on as
 * changed and Return as submitted. Text set by code does not raise changed, so the buttons that
 * alter the value emit it themselves. Looks that depend on the content follow textChanged instead,
 * which fires in both cases.
 */
#include "ui/inputs/fields.h"

#include "core/format.h"
#include "core/i18n.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Sets both roles because a label draws with WindowText and a line edit with Text.
void setColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// Waits for the next turn of the event loop, as a field under construction is not yet on screen.
// With the edit as context the call is dropped if the edit is deleted first.
void focusSoon(QLineEdit* e) {
    QTimer::singleShot(0, e, [e] { e->setFocus(Qt::OtherFocusReason); });
}

} // namespace

// ---- captions -----------------------------------------------------------------

FieldLabel::FieldLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setFont(DsType::text(13, {.weight = 600}).font);
    setColor(this, tk(this).muted);
}

bool FieldLabel::event(QEvent* e) {
    // The constructor's colour was looked up before the label had its final place, so it is looked
    // up again once the label is polished or moved to another parent.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) setColor(this, tk(this).muted);
    return QLabel::event(e);
}

HintText::HintText(const QString& text, std::optional<QColor> color, Qt::Alignment align, QWidget* parent)
    : QLabel(text, parent), color_(color) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(align);
    setFont(DsType::text(13, {.height = 1.35}).font);
    setColor(this, color_.value_or(tk(this).muted));
}

bool HintText::event(QEvent* e) {
    // Same renewal as in FieldLabel, except that a colour given by the caller stays.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
        setColor(this, color_.value_or(tk(this).muted));
    return QLabel::event(e);
}

// ---- InputBox -----------------------------------------------------------------

InputBox::InputBox(QWidget* parent) : QWidget(parent) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 0, 16, 0);
    row_->setSpacing(8);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The edit draws no background or border of its own, since InputBox paints both beneath it.
    edit_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0}"));
    edit_->setFont(DsType::text(16).font);
    // Focus goes to the edit, not the box, so the box has to watch it to update its border and
    // label.
    edit_->installEventFilter(this);
    // Typing floats the label (nothing happens while there is none).
    connect(edit_, &QLineEdit::textChanged, this, &InputBox::syncLabel);
    row_->addWidget(edit_, 1);
    setDense(false);
    setCursor(Qt::IBeamCursor);
}

void InputBox::setDense(bool on) { setFixedHeight(on ? 48 : 56); }

void InputBox::addPrefix(QWidget* w) {
    w->setParent(this);
    // The counter is the insert position: prefixes stand before the edit in the order they were
    // added, and suffixes follow it in theirs.
    row_->insertWidget(prefixCount_++, w, 0, Qt::AlignVCenter);
}

void InputBox::addSuffix(QWidget* w) {
    w->setParent(this);
    row_->addWidget(w, 0, Qt::AlignVCenter);
}

void InputBox::setBare(bool on) {
    bare_ = on;
    // This and setFloatingLabel both write the row's margins, so the later call decides them.
    row_->setContentsMargins(on ? 0 : 16, 0, on ? 0 : 16, 0);
    update();
}

void InputBox::setError(bool on) {
    error_ = on;
    update();
}

bool InputBox::eventFilter(QObject* o, QEvent* e) {
    if (o == edit_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        syncLabel();
        update();
    }
    // The event is only observed; the edit still has to receive it to handle its own focus.
    return QWidget::eventFilter(o, e);
}

void InputBox::setFloatingLabel(const QString& text) {
    label_ = text;
    if (label_.isEmpty()) {
        row_->setContentsMargins(16, 0, 16, 0);
    } else {
        // The text sits under the floated label.
        row_->setContentsMargins(16, 18, 16, 2);
    }
    syncLabel();
}

// With a label set, focus or any text lifts it; an empty field without focus lets it rest in the
// middle.
bool InputBox::labelFloats() const { return !label_.isEmpty() && (edit_->hasFocus() || !edit_->text().isEmpty()); }

// Moves the hint in and out of the edit as the label floats. With the hint "0", an unfocused empty
// field stores "0" in hint_ and blanks the placeholder; on focus the blank one does not overwrite
// hint_, and "0" comes back.
void InputBox::syncLabel() {
    if (label_.isEmpty()) return;
    // The hint shows only under a floated label, as the label itself rests where the hint would be.
    if (!edit_->placeholderText().isEmpty()) hint_ = edit_->placeholderText();
    const QString want = labelFloats() ? hint_ : QString();
    if (edit_->placeholderText() != want) {
        const QSignalBlocker block(edit_);
        edit_->setPlaceholderText(want);
    }
    update();
}

// Clicks on the padding or on a plain prefix land here rather than on the edit, and should start
// typing too.
void InputBox::mousePressEvent(QMouseEvent*) { edit_->setFocus(Qt::MouseFocusReason); }

void InputBox::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    setColor(edit_, t.text);
    // Read again after setColor, so that the text colour just set is kept when the hint and
    // selection colours are added.
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::PlaceholderText, t.muted);
    pal.setColor(QPalette::Highlight, theme::withOpacity(t.accent, 0.3));
    edit_->setPalette(pal);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focus = edit_->hasFocus();
    // The border is 2 px only when focused, and then only with an accent focus or an error;
    // otherwise it is 1 px.
    const qreal w = (focus && (accentFocus_ || error_)) ? 2 : 1;
    // An error outranks focus, so a wrong value stays marked while it is being corrected.
    const QColor border = error_ ? t.bad : (focus && accentFocus_ ? t.accent : t.line);
    // The stroke is centred on its path, so the box shrinks by half the pen, 1 px for a 2 px
    // border, to keep the outer half from being cut off.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    if (!bare_) {
        p.fillPath(path, t.surface);
        p.setPen(QPen(border, w));
        p.drawPath(path);
    }
    if (!label_.isEmpty()) {
        // Starts where the edit does, so the label lines up with the typed text and clears any
        // prefix. At a width of 300 and x of 16, 268 px are left before the text is elided.
        const qreal x = edit_->geometry().left();
        const QRectF room(x, 0, width() - x - 16, height());
        if (labelFloats()) {
            p.setFont(DsType::text(12, {.weight = 600}).font);
            p.setPen(focus ? t.accentStrong : t.muted);
            // The small label takes the strip from y 8 to 24, above the text that the larger top
            // margin has pushed down.
            p.drawText(QRectF(x, 8, room.width(), 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetricsF(p.font()).elidedText(label_, Qt::ElideRight, room.width()));
        } else {
            p.setFont(DsType::text(16, {.weight = 500}).font);
            p.setPen(t.muted);
            p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetricsF(p.font()).elidedText(label_, Qt::ElideRight, room.width()));
        }
    }
}

// ---- FieldBase ----------------------------------------------------------------

FieldBase::FieldBase(QWidget* parent) : QWidget(parent), box_(new InputBox(this)) {}

QString FieldBase::text() const { return edit()->text(); }

// QLineEdit does not own its validator, so the old one survives being taken off and can be put
// back. No textEdited follows, hence no changed signal; a caller that needs one emits it.
void FieldBase::setText(const QString& t) {
    const QValidator* v = edit()->validator();
    // The caller's own value goes in as it is; formatting is for typing.
    edit()->setValidator(nullptr);
    // This still raises textChanged, which updates the floating label, the clear buttons and the
    // date check.
    edit()->setText(t);
    edit()->setValidator(v);
}

// Called once by each field's constructor; a second call would deliver every signal twice.
// textEdited is used because it reports only the user's edits, which keeps setText from echoing
// back to its caller.
void FieldBase::wire() {
    connect(edit(), &QLineEdit::textEdited, this, [this] { emit changed(edit()->text()); });
    connect(edit(), &QLineEdit::returnPressed, this, [this] { emit submitted(edit()->text()); });
}

// ---- AmountField --------------------------------------------------------------

AmountField::AmountField(Params p, QWidget* parent) : FieldBase(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(box_);
    // Set before the floating label, which takes the placeholder over as its hint and hides it
    // while the label rests.
    edit()->setPlaceholderText(p.hint);
    edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    if (p.big) {
        edit()->setFont(DsType::big(26).font);
        // Replaces the box's usual height of 56; a label needs 8 px more than the large digits
        // alone.
        box_->setFixedHeight(p.label ? 72 : 64);
    }
    if (p.label) box_->setFloatingLabel(*p.label);
    suffix_ = ds::plainLabel(i18n::t(QStringLiteral("currency")), box_);
    suffix_->setFont(DsType::text(15, {.weight = 600}).font);
    setColor(suffix_, tk(this).muted);
    box_->addSuffix(suffix_);
    inputs::bind(edit(), {std::make_shared<AmountFormatter>()});
    wire();
    if (p.autofocus) focusSoon(edit());
}

// ---- PhoneField ---------------------------------------------------------------

PhoneField::PhoneField(Params p, QWidget* parent) : FieldBase(parent), prefixed_(p.prefixed) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // The caption belongs to the form without a prefix; with one, p.label is not used.
    if (!prefixed_) col->addWidget(new FieldLabel(p.label.value_or(i18n::t(QStringLiteral("phone"))), this));
    col->addWidget(box_);
    edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    if (prefixed_) {
        const AppTokens& t = tk(this);
        // The country code is a label beside the edit, not part of its content, so text() does not
        // include it. The hint below accordingly shows only the nine remaining digits.
        auto* prefix = ds::plainLabel(QStringLiteral("+998"), box_);
        prefix->setObjectName(QStringLiteral("phonePrefix"));
        DsType::mono(t.text, 16).applyTo(prefix);
        box_->addPrefix(prefix);
        auto* divider = new QWidget(box_);
        divider->setFixedSize(1, 24);
        // A plain child widget paints nothing by itself; filling it with the Window colour is what
        // makes the 1 px line visible.
        divider->setAutoFillBackground(true);
        QPalette dp = divider->palette();
        dp.setColor(QPalette::Window, t.line);
        divider->setPalette(dp);
        box_->addPrefix(divider);
        edit()->setFont(DsType::mono(t.text, 16).font);
        edit()->setPlaceholderText(QStringLiteral("90 123 45 67"));
        inputs::bind(edit(), {std::make_shared<PhoneFormatter>(), std::make_shared<NoPrefixFormatter>()});
    } else {
        edit()->setPlaceholderText(QStringLiteral("+998 90 123 45 67"));
        inputs::bind(edit(), {std::make_shared<PhoneFormatter>()});
    }
    if (!p.note.isEmpty()) col->addWidget(new HintText(p.note, std::nullopt, Qt::AlignLeft, this));
    wire();
    if (p.autofocus) focusSoon(edit());
}

// ---- DateField ----------------------------------------------------------------

DateField::DateField(Params p, QWidget* parent) : FieldBase(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    edit()->setPlaceholderText(QStringLiteral("kk.oo.yyyy"));
    if (p.inlineLabel) {
        // The label's margins of 18 above and 2 below leave 24 px of these 44, just the height of
        // the clear button.
        box_->setFixedHeight(44);
        // The placeholder is already in place here, so it is taken over as the hint under the
        // label.
        box_->setFloatingLabel(p.label);
    } else if (!p.label.isEmpty()) {
        col->addWidget(new FieldLabel(p.label, this));
    }
    col->addWidget(box_);
    edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* clear = new DsTappable(box_);
    clear->setFixedSize(24, 24);
    auto* clearLay = new QHBoxLayout(clear);
    clearLay->setContentsMargins(3, 3, 3, 3);
    auto* x = new DsIcon(QStringLiteral("close"), 18, clear);
    x->setColor(tk(this).muted);
    clearLay->addWidget(x);
    clear->setObjectName(QStringLiteral("dateClear"));
    clear->setOnTap([this] {
        // Clearing by code raises textChanged but not textEdited: refresh runs by itself, while
        // changed must be emitted by hand.
        edit()->clear();
        emit changed(QString());
    });
    clear_ = clear;
    box_->addSuffix(clear);
    error_ = ds::plainLabel(QString(), this);
    error_->setFont(DsType::text(13, {.weight = 500}).font);
    setColor(error_, tk(this).badStrong);
    col->addWidget(error_);
    if (!p.quickDays.isEmpty()) {
        auto* chipsBox = new QWidget(this);
        auto* chipsLay = new QHBoxLayout(chipsBox);
        chipsLay->setContentsMargins(0, 2, 0, 0);
        chipsLay->setSpacing(8);
        for (int n : p.quickDays) {
            // 0 gives the word for today; 3 gives "+3" followed by the short word for days.
            const QString label = n == 0 ? i18n::t(QStringLiteral("today"))
                                         : QStringLiteral("+%1 %2").arg(n).arg(i18n::t(QStringLiteral("daysShort")));
            auto* chip = new DsChip(label, false, {}, chipsBox);
            chip->setChipHeight(34);
            chip->setOnTap([this, n] {
                // The date is worked out at the tap, not when the chip is built, so a form left
                // open past midnight still counts from the current day.
                const QString v = format::isoToMasked(format::isoAddDays(format::uzToday(), n));
                setText(v);
                // setText is silent, so the listeners are told here.
                emit changed(v);
            });
            chips_ << chip;
            chipsLay->addWidget(chip);
        }
        chipsLay->addStretch(1);
        col->addWidget(chipsBox);
    }
    inputs::bind(edit(), {std::make_shared<DateMaskFormatter>()});
    wire();
    // textChanged covers typing, the chips, the clear button and setText alike.
    connect(edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    // Nothing has changed yet, so the starting state, with the clear button hidden on an empty
    // field, is set by a direct call.
    refresh();
}

QString DateField::errorText() const { return error_->text(); }

void DateField::refresh() {
    const auto iso = format::maskedDateToIso(text());
    // The converter marks an invalid date with the word "bad" in place of an ISO date; any other
    // result, or none, shows no error.
    const bool bad = iso && *iso == QLatin1String("bad");
    error_->setText(bad ? i18n::t(QStringLiteral("dateInvalid")) : QString());
    // Hidden rather than just emptied, so that it takes no height in the column.
    error_->setVisible(bad);
    box_->setError(bad);
    clear_->setVisible(!text().isEmpty());
}

// ---- SearchField --------------------------------------------------------------

SearchField::SearchField(Params p, QWidget* parent) : FieldBase(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(box_);
    box_->setDense(true);
    auto* icon = new DsIcon(QStringLiteral("search"), 20, box_);
    icon->setColor(tk(this).muted);
    // The icon takes the place before the edit, so the text begins to its right.
    box_->addPrefix(icon);
    edit()->setPlaceholderText(p.hint.value_or(i18n::t(QStringLiteral("search"))));
    edit()->setFont(DsType::text(16).font);
    edit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    if (p.clearable) {
        auto* clear = new DsTappable(box_);
        clear->setObjectName(QStringLiteral("searchClear"));
        clear->setFixedSize(24, 24);
        // A press leaves the cursor in the field, as the toolkit's own clear button does.
        clear->setFocusPolicy(Qt::NoFocus);
        clear->setToolTip(i18n::t(QStringLiteral("close")));
        auto* clearLay = new QHBoxLayout(clear);
        clearLay->setContentsMargins(3, 3, 3, 3);
        auto* x = new DsIcon(QStringLiteral("close"), 18, clear);
        x->setColor(tk(this).muted);
        clearLay->addWidget(x);
        clear->setOnTap([this] {
            edit()->clear();
            // clear() does not count as typing, so the emptied search is announced here.
            emit changed(QString());
            edit()->setFocus(Qt::OtherFocusReason);
            // A screen that lays itself out again after the change may move the field: focus it once more then.
            QPointer<QLineEdit> e(edit());
            QTimer::singleShot(0, e, [e] {
                if (e && e->isVisible()) e->setFocus(Qt::OtherFocusReason);
            });
        });
        // The field starts empty; the connection below shows the button with the first character
        // and hides it with the last.
        clear->setVisible(false);
        connect(edit(), &QLineEdit::textChanged, clear, [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
        clear_ = clear;
        box_->addSuffix(clear);
    }
    // Added after the clear button, so it stands at the far right; addSuffix also makes it a child
    // of the box, which then owns it.
    if (p.trailing) box_->addSuffix(p.trailing);
    wire();
    if (p.autofocus) focusSoon(edit());
}
