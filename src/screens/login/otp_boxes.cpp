/*
 * Draws a row of digit cells by hand while one line edit of zero opacity, stretched over the same
 * area, takes the focus, the keys and the pastes. Whatever reaches that edit passes its
 * textChanged handler, which reduces it to digits, asks for a repaint and tells the owner about a
 * new value. Painting reads the digits and the focus back from the edit, so the cells keep no
 * state of their own.
 */
#include "screens/login/otp_boxes.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>

OtpBoxes::OtpBoxes(Params p, QWidget* parent) : QWidget(parent), p_(std::move(p)) {
    setObjectName(p_.dots ? QStringLiteral("otpDots") : QStringLiteral("otpBoxes"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::IBeamCursor);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("otpField"));
    // Digits only, at most length of them; pasted separators are filtered by the owner's change action.
    field_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    field_->setProperty("autofillHint", autofillHint());
    field_->setFrame(false);
    field_->setContextMenuPolicy(Qt::NoContextMenu);
    // Zero opacity instead of hiding, because a hidden widget cannot hold the keyboard focus.
    auto* fx = new QGraphicsOpacityEffect(field_);
    fx->setOpacity(0);
    field_->setGraphicsEffect(fx);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Keep the digits of whatever arrived (a paste with separators, an autofill).
        QString digits;
        // With a length of 6, a pasted "12-34 5678" becomes "123456". The bound of 128 drops the
        // digits of other scripts, which isDigit accepts as well.
        for (const QChar c : t)
            if (c.isDigit() && c.unicode() < 128) digits += c;
        digits.truncate(p_.length);
        if (digits != t) {
            // Without the blocker this setText would emit textChanged and run the handler again
            // inside itself.
            const QSignalBlocker b(field_);
            field_->setText(digits);
        }
        update();
        // A key past the last box is cut off again: the digits did not change, and nobody is told.
        if (digits == reported_) return;
        // Recorded before the call, so a callback that sets the same digits again does not trigger
        // another report.
        reported_ = digits;
        if (p_.onChanged) p_.onChanged(digits);
    });
    setMinimumHeight(p_.dots ? 40 : 56);
}

QString OtpBoxes::autofillHint() const { return p_.dots ? QString() : QStringLiteral("oneTimeCode"); }

QString OtpBoxes::text() const { return field_->text(); }

void OtpBoxes::setText(const QString& t) {
    // Passes through the same handler as typing, so onChanged fires here too if the digits differ
    // from the last reported ones.
    field_->setText(t);
    field_->setCursorPosition(field_->text().size());
}

QSize OtpBoxes::sizeHint() const { return p_.dots ? QSize(p_.length * 40, 40) : QSize(p_.length * 56, 56); }
QSize OtpBoxes::minimumSizeHint() const { return p_.dots ? QSize(p_.length * 40, 40) : QSize(p_.length * 30, 56); }

void OtpBoxes::resizeEvent(QResizeEvent*) { field_->setGeometry(rect()); }

void OtpBoxes::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (p_.autofocus) {
        QPointer<QLineEdit> f(field_);
        // Deferred to the event loop so that the focus request comes after the show event is
        // finished. With the field as context, the call is dropped if the field is destroyed
        // first.
        QTimer::singleShot(0, field_, [f] { if (f) f->setFocus(Qt::OtherFocusReason); });
    }
}

void OtpBoxes::mousePressEvent(QMouseEvent*) { field_->setFocus(Qt::MouseFocusReason); }

bool OtpBoxes::eventFilter(QObject* o, QEvent* e) {
    if (o == field_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) update();
    // The field's own pointer handling would move a caret nobody sees.
    if (o == field_ && e->type() == QEvent::MouseButtonPress) {
        field_->setFocus(Qt::MouseFocusReason);
        field_->setCursorPosition(field_->text().size());
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// With "12" typed and the focus in the field, cells 0 and 1 are filled, 2 is current and the rest
// are empty. A full row has no current cell, since typed then equals the length.
OtpBoxes::Cell OtpBoxes::cellAt(int i) const {
    const int typed = field_->text().size();
    if (i < typed) return Cell::Filled;
    if (i == typed && field_->hasFocus()) return Cell::Current;
    return Cell::Empty;
}

void OtpBoxes::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString digits = field_->text();
    if (p_.dots) {
        const double d = 18, gap = 22;  // 11 px on each side
        // Six dots take 6 * 18 + 5 * 22 = 218, so in a widget 240 wide they start at x = 11.
        const double total = p_.length * d + (p_.length - 1) * gap;
        double x = (width() - total) / 2;
        const double y = (height() - d) / 2;
        for (int i = 0; i < p_.length; ++i, x += d + gap) {
            const Cell c = cellAt(i);
            const QRectF r(x + 1, y + 1, d - 2, d - 2);
            if (c == Cell::Filled) {
                p.setPen(QPen(t.accent, 2));
                p.setBrush(t.accent);
            } else {
                p.setPen(QPen(c == Cell::Current ? t.accentStrong : t.line, 2));
                p.setBrush(Qt::NoBrush);
            }
            p.drawEllipse(r);
        }
        return;
    }
    const double gap = 7;
    const double w = (width() - gap * (p_.length - 1)) / p_.length;
    QFont f(fonts::kText);
    f.setPixelSize(24);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    for (int i = 0; i < p_.length; ++i) {
        // Inset by half the 1.5 pen so that the outer borders are not cut off at the widget's
        // edge.
        const QRectF r(i * (w + gap) + 0.75, 0.75, w - 1.5, 56 - 1.5);
        const Cell c = cellAt(i);
        QColor border = t.line;
        if (c == Cell::Current) border = t.accent;
        else if (c == Cell::Filled) border = theme::withOpacity(t.accentStrong, 128 / 255.0);
        p.setPen(QPen(border, 1.5));
        p.setBrush(t.surface);
        p.drawRoundedRect(r, theme::radius::xxl, theme::radius::xxl);
        if (c == Cell::Filled) {
            p.setPen(t.text);
            p.drawText(r, Qt::AlignCenter, QString(digits.at(i)));
        }
    }
}
