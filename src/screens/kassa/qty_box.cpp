#include "screens/kassa/qty_box.h"

#include "core/units.h"
#include "ui/inputs/formatters.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

QtyBox::QtyBox(const QString& key, double qty, const QString& unit, OnChanged onChanged, QWidget* parent)
    : QLineEdit(parent), qty_(qty), unit_(unit), fractional_(units::isFractional(unit)), onChanged_(std::move(onChanged)) {
    setObjectName(key);
    if (fractional_) suffix_ = units::unitName(unit);
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    setText(units::qtyText(qty));
    setInputMethodHints(fractional_ ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
    inputs::bind(this, {std::make_shared<QtyFormatter>(fractional_)});
    setFixedWidth(fractional_ ? 64 : 40);
    restyle();
    // User edits only: the owner's own replacements do not call back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (onChanged_) onChanged_(units::parseQty(t, unit_));
    });
}

QString QtyBox::keyOf(int64_t cartId, int64_t productId) {
    return QStringLiteral("qty-%1-%2").arg(cartId).arg(productId);
}

void QtyBox::restyle() {
    // No border in any state; the sheet sets no font and no colour (the tokens may flip).
    setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;padding:10px 2px;}"));
    setFont(DsType::text(16, {.weight = 700}).font);
    // Room for the unit after the centred number.
    if (fractional_) {
        const int w = QFontMetrics(DsType::text(11, {.weight = 600}).font).horizontalAdvance(suffix_);
        setTextMargins(0, 0, w + 2, 0);
    }
}

void QtyBox::setQty(double qty) {
    qty_ = qty;
    const QString shown = units::qtyText(qty);
    if (!hasFocus()) {
        if (text() != shown) setText(shown);
        return;
    }
    // Typing that already reads as the quantity stays ("1," while 1 is stored).
    if (units::parseQty(text(), unit_) == qty) return;
    setText(shown);
    setCursorPosition(int(shown.size()));
}

void QtyBox::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // After the press that gave the focus has placed the caret.
    QPointer<QtyBox> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->selectAll();
    });
}

void QtyBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    const QString shown = units::qtyText(qty_);
    if (text() != shown) setText(shown);
}

void QtyBox::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    // A tap selects the whole quantity, so typing replaces it.
    if (!hasSelectedText()) selectAll();
}

void QtyBox::paintEvent(QPaintEvent* e) {
    // The text colour of the tokens in force when it paints.
    const QColor ink = tk(this).text;
    if (palette().color(QPalette::Text) != ink) {
        QPalette pal = palette();
        pal.setColor(QPalette::Text, ink);
        setPalette(pal);
    }
    QLineEdit::paintEvent(e);
    if (suffix_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const DsTextStyle st = DsType::text(11, {.weight = 600});
    p.setFont(st.font);
    p.setPen(tk(this).muted);
    const QRect r = rect().adjusted(0, 0, -2, 0);
    p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, suffix_);
}
