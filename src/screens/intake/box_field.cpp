/*
 * Builds a form input around either a one-line edit or a text area that grows with its content,
 * and reports its changes as signals. Typing and program writes reach the same handlers, and
 * writing_ tells them apart so that edited() stays silent for setText(). Focus events caught by
 * the event filter drive one animation, whose level the box reads each time it paints. Text
 * changes and resizes trigger a new fit: the area takes the lines it needs, while a code field
 * steps its type down or sends the trailing widget below the box. The input has to exist before
 * the label is styled, because that styling asks it for focus.
 */
#include "screens/intake/box_field.h"

#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The frame is drawn this far inside the box widget on each side, so the ring can grow outward
// without being clipped. The insets of the text, the label and the error line add the same 4 px to
// stay lined up with the frame.
constexpr int kIntakeRing = 4;      // room for the focus ring around the box
constexpr int kIntakeBoxMin = 56;
constexpr qreal kIntakeBoxRadius = 16;
constexpr int kCodeSize = 16;     // the type of a code field
constexpr int kCodeMinSize = 12;  // its smallest step

// Blends each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b. Keep t
// within 0 to 1, or a channel can leave the range QColor accepts.
QColor intakeMix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The base turns transparent so that the surface painted by Box shows through the input lying on
// it.
void intakeTextColours(QWidget* w, const QColor& c, const QColor& placeholder) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::PlaceholderText, placeholder);
    pal.setColor(QPalette::Base, Qt::transparent);
    w->setPalette(pal);
}

} // namespace

class IntakeBoxField::Box : public QWidget {
public:
    Box(IntakeBoxField* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        // The frame itself gets at least 56 px; with the ring's room above and below, the widget
        // asks for 56 + 2 * 4 = 64.
        setMinimumHeight(kIntakeBoxMin + 2 * kIntakeRing);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double f = owner_->focusLevel();
        const bool bad = !owner_->error().isEmpty();
        const QRectF body = QRectF(rect()).adjusted(kIntakeRing, kIntakeRing, -kIntakeRing, -kIntakeRing);
        // The ring grows with the focus level in size, corner radius and opacity together: at 0.5
        // it reaches 2 px out with a radius of 18 and half its alpha. It is filled first, and the
        // surface painted over it leaves only the rim visible.
        if (f > 0) {
            QPainterPath ring;
            ring.addRoundedRect(body.adjusted(-kIntakeRing * f, -kIntakeRing * f, kIntakeRing * f, kIntakeRing * f), kIntakeBoxRadius + kIntakeRing * f,
                                kIntakeBoxRadius + kIntakeRing * f);
            p.fillPath(ring, theme::withOpacity(t.accentSoft, t.accentSoft.alphaF() * f));
        }
        // An error fixes the border at 2 px in the bad colour whatever the focus; otherwise it
        // goes from 1 to 2 px. The path is inset by half the pen, so the outer edge of the stroke
        // stays on the body while the width changes.
        const double w = bad ? 2 : 1 + f;
        const QColor border = bad ? t.bad : intakeMix(t.line, t.accent, f);
        const QRectF box = body.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        QPainterPath path;
        path.addRoundedRect(box, kIntakeBoxRadius, kIntakeBoxRadius);
        p.fillPath(path, t.surface);
        p.setPen(QPen(border, w));
        p.drawPath(path);
    }
    void mousePressEvent(QMouseEvent*) override {
        // A click on the padding around the text lands on the box and not on the input, so the
        // focus is handed on here.
        if (QWidget* in = owner_->input()) in->setFocus(Qt::MouseFocusReason);
    }

private:
    IntakeBoxField* owner_;
};

IntakeBoxField::IntakeBoxField(Opts opts, QWidget* parent) : QWidget(parent), opts_(std::move(opts)) {
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::hair);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setObjectName(QStringLiteral("boxLabel"));
    label_->setContentsMargins(kIntakeRing + 2, 0, kIntakeRing, 0);
    DsType::text(13, {.weight = 600}).applyTo(label_);
    col->addWidget(label_);
    label_->setVisible(!opts_.label.isEmpty());

    box_ = new Box(this, this);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(kIntakeRing + 14, kIntakeRing + 6, kIntakeRing + (opts_.trailing ? 4 : 14), kIntakeRing + 6);
    row->setSpacing(theme::space::xs);
    // Tabular figures only for numbers: the tabular copy of the face carries digits, not words.
    DsTextStyle style = opts_.mono   ? DsType::mono(t.text, kCodeSize, 0.04, 600)
                        : opts_.bold ? DsType::text(17, {.weight = 700})
                                     : DsType::text(opts_.tabular ? 17 : 16, {.weight = 600});
    if (opts_.tabular && !opts_.mono) style = style.withTabularFigures();
    const QColor placeholder = theme::withOpacity(t.muted, t.muted.alphaF() * 0.6);
    if (opts_.multiline) {
        area_ = new QPlainTextEdit(box_);
        area_->setFrameShape(QFrame::NoFrame);
        area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves on to the next field and does not write a tab character into the text.
        area_->setTabChangesFocus(true);
        area_->setFont(style.font);
        area_->setPlaceholderText(opts_.hint);
        // fitArea() turns lines into pixels by itself, so the document adds no margin of its own
        // to the height.
        area_->document()->setDocumentMargin(0);
        area_->viewport()->setAutoFillBackground(false);
        area_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;padding:0}"));
        intakeTextColours(area_, t.text, placeholder);
        area_->installEventFilter(this);
        connect(area_, &QPlainTextEdit::textChanged, this, [this] {
            // Text set by the program, from setText() or from the flattening below, is reported as
            // a change but not as an edit. Returning here also keeps the setPlainText() call below
            // from running the flattening again inside itself.
            if (writing_) {
                emit textChanged(area_->toPlainText());
                return;
            }
            const QString raw = area_->toPlainText();
            if (raw.contains(QLatin1Char('\n')) || raw.contains(QLatin1Char('\r'))) {
                // A pasted or typed line break: the name stays one line.
                QString flat = raw;
                static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
                flat.replace(breaks, QStringLiteral(" "));
                // The caret moves back by as many characters as the flattening took out. With
                // "ab", two breaks and "cd", the text shrinks from 6 to 5, so a caret at the end
                // goes from 6 to 5. The clamp keeps the position inside the new text.
                const int cursor = area_->textCursor().position() - int(raw.size() - flat.size());
                writing_ = true;
                area_->setPlainText(flat);
                QTextCursor c = area_->textCursor();
                c.setPosition(std::clamp(cursor, 0, int(flat.size())));
                area_->setTextCursor(c);
                writing_ = false;
            }
            fitArea();
            emit textChanged(area_->toPlainText());
            emit edited(area_->toPlainText());
        });
        row->addWidget(area_, 1, Qt::AlignVCenter);
        fitArea();
    } else {
        edit_ = new QLineEdit(box_);
        edit_->setFrame(false);
        edit_->setFont(style.font);
        edit_->setPlaceholderText(opts_.hint);
        edit_->setInputMethodHints(opts_.keyboard);
        edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
        edit_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0}"));
        intakeTextColours(edit_, t.text, placeholder);
        edit_->installEventFilter(this);
        if (!opts_.formatters.isEmpty()) inputs::bind(edit_, opts_.formatters);
        // The line edit tells an edit before the change: the change goes first here.
        connect(edit_, &QLineEdit::textEdited, this, [this](const QString& s) {
            emit textChanged(edit_->text());
            if (!writing_) emit edited(s);
        });
        connect(edit_, &QLineEdit::textChanged, this, &IntakeBoxField::textChanged);
        connect(edit_, &QLineEdit::textChanged, this, [this] { fitCode(); });
        connect(edit_, &QLineEdit::returnPressed, this, [this] { emit submitted(edit_->text()); });
        row->addWidget(edit_, 1);
    }
    suffix_ = new QLabel(box_);
    suffix_->setTextFormat(Qt::PlainText);
    DsType::text(14, {.color = t.muted}).applyTo(suffix_);
    suffix_->setText(opts_.suffix);
    suffix_->setVisible(!opts_.suffix.isEmpty());
    row->addWidget(suffix_);
    if (opts_.trailing) {
        opts_.trailing->setParent(box_);
        row->addWidget(opts_.trailing);
        trailing_ = opts_.trailing;
    }
    col->addWidget(box_);

    error_ = new QLabel(this);
    error_->setTextFormat(Qt::PlainText);
    error_->setObjectName(QStringLiteral("boxError"));
    error_->setWordWrap(true);
    error_->setContentsMargins(kIntakeRing + 2, 0, kIntakeRing, 0);
    DsType::text(13, {.color = t.badStrong, .weight = 600}).applyTo(error_);
    error_->hide();
    col->addWidget(error_);

    // The run hands over a progress from 0 to 1, which is eased and laid between the two levels
    // stored by onFocus(). Only the box is repainted, as the label takes its colour in one step.
    run_ = new decor::OneShot(std::chrono::milliseconds(150), [this](double v) {
        focusLevel_ = focusFrom_ + (focusTo_ - focusFrom_) * anim::Curve::easeInOut()(v);
        box_->update();
    }, this);
    // Comes last because restyleLabel() asks the input for its focus and fits the text to the
    // label.
    setLabel(opts_.label);
}

QWidget* IntakeBoxField::input() const { return area_ ? static_cast<QWidget*>(area_) : edit_; }

QString IntakeBoxField::text() const { return area_ ? area_->toPlainText() : edit_->text(); }

void IntakeBoxField::setText(const QString& text) {
    if (text == this->text()) return;
    // While the flag is up, the area's handler skips both its fit and its flattening. So fitArea()
    // is called by hand below, and line breaks in text given here stay: the caller passes a single
    // line if the field must show one.
    writing_ = true;
    if (area_) {
        area_->setPlainText(text);
        area_->moveCursor(QTextCursor::End);
        fitArea();
    } else {
        edit_->setText(text);
        edit_->setCursorPosition(int(text.size()));
    }
    writing_ = false;
}

void IntakeBoxField::setLabel(const QString& label) {
    opts_.label = label;
    label_->setVisible(!label.isEmpty());
    restyleLabel();
}

QString IntakeBoxField::label() const { return opts_.label; }

void IntakeBoxField::restyleLabel() {
    const AppTokens& t = tk(this);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, focused() ? t.accentStrong : t.muted);
    label_->setPalette(pal);
    // The label's own margins, 6 px on the left and 4 on the right, come off the width: 170 leaves
    // 160. The floor of 40 covers the time before the first layout, when the width says little.
    const int room = std::max(40, width() - 2 * kIntakeRing - 2);
    // "Закупочная цена · 1 шт" beside its neighbour at 390: a smaller step
    // before a cut, on one line so the paired boxes stay level.
    const text_fit::Fit f = text_fit::fit(opts_.label, room, 13, 600, 11, 1);
    label_->setFont(f.font);
    // The height is held at that of the 13 px font even when the text was fitted smaller,
    // otherwise the box below would sit higher than its neighbour's.
    label_->setMinimumHeight(QFontMetrics(DsType::font(13, 600)).height());
    label_->setText(f.shown());
    label_->setToolTip(opts_.label);
}

void IntakeBoxField::setHint(const QString& hint) {
    opts_.hint = hint;
    if (area_) {
        area_->setPlaceholderText(hint);
        fitArea();
    } else {
        edit_->setPlaceholderText(hint);
        fitCode();
    }
}

QString IntakeBoxField::hint() const { return opts_.hint; }

void IntakeBoxField::setError(const QString& error) {
    // Visibility is asked relative to this field, so the comparison holds even while the whole
    // form is hidden.
    if (error == error_->text() && error_->isVisibleTo(this) == !error.isEmpty()) return;
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
    box_->update();
}

QString IntakeBoxField::error() const { return error_->text(); }

void IntakeBoxField::setSuffix(const QString& suffix) {
    suffix_->setText(suffix);
    suffix_->setVisible(!suffix.isEmpty());
}

void IntakeBoxField::setTrailing(QWidget* trailing) {
    if (trailing == trailing_) return;
    // Brings the old widget back into the row first, because the removal below looks for it there.
    setTrailingUnder(false);
    auto* row = static_cast<QHBoxLayout*>(box_->layout());
    if (trailing_) {
        row->removeWidget(trailing_);
        trailing_->hide();
        // The field owns its trailing widget and deletes the one it replaces. The deletion is
        // deferred, so a button may cause its own replacement from its click handler.
        trailing_->deleteLater();
    }
    trailing_ = trailing;
    QMargins m = row->contentsMargins();
    m.setRight(kIntakeRing + (trailing ? 4 : 14));
    row->setContentsMargins(m);
    if (trailing) {
        trailing->setParent(box_);
        row->addWidget(trailing);
        trailing->show();
    }
    fitCode();
}

bool IntakeBoxField::focused() const { return input() && input()->hasFocus(); }

void IntakeBoxField::onFocus(bool in) {
    // Starts from the level reached so far and not from an end point: focus lost at 0.4 fades from
    // 0.4 to 0 without a jump.
    focusFrom_ = focusLevel_;
    focusTo_ = in ? 1 : 0;
    if (anim::reduceMotion(this)) run_->set(1);
    else run_->start();
    restyleLabel();
    emit focusChanged(in);
}

void IntakeBoxField::fitArea() {
    if (!area_) return;
    // The plain-text layout counts its height in lines.
    qreal lines = area_->document()->documentLayout()->documentSize().height();
    const QFontMetrics fm(area_->font());
    // An empty field shows its example wrapped at words: it gets the lines the example takes, not one cut line.
    if (area_->document()->isEmpty() && !opts_.hint.isEmpty()) {
        // The edit's own width: its viewport follows only after the resize that brings us here.
        const int w = area_->contentsRect().width() - 2 * int(area_->document()->documentMargin());
        if (w > 0) {
            QTextLayout layout(opts_.hint, area_->font());
            QTextOption wrap;
            wrap.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(wrap);
            layout.beginLayout();
            int n = 0;
            // Only the number of lines matters, so they are given a width but no position.
            // createLine() returns an invalid line once the text is used up.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++n) line.setLineWidth(w);
            layout.endLayout();
            lines = std::max(lines, qreal(n));
        }
    }
    // At least one line stays open for the caret, and 4 px are added to the sum: two lines of 20
    // px give 44.
    area_->setFixedHeight(int(std::max<qreal>(1, lines)) * fm.lineSpacing() + 4);
}

void IntakeBoxField::fitCode() {
    if (!edit_ || !opts_.mono || width() <= 0) return;
    auto* row = static_cast<QHBoxLayout*>(box_->layout());
    // A code, or the example of one: a smaller step of the type shows it whole
    // where the line edit would cut it, and where even the smallest does not
    // fit beside the buttons, the buttons go under the box.
    const QString shown = edit_->text().isEmpty() ? opts_.hint : edit_->text();
    const QColor c = tk(this).text;
    // Tries 16, 15, 14, 13 and 12 and returns the first size at which the text fits. The width is
    // rounded up, so 200.2 px needs a room of 201. No value means that even the smallest is too
    // wide.
    auto fitting = [&](int room) -> std::optional<QFont> {
        for (int size = kCodeSize; size >= kCodeMinSize; --size) {
            QFont f = DsType::mono(c, size, 0.04, 600).font;
            if (std::ceil(QFontMetricsF(f).horizontalAdvance(shown)) <= room) return f;
        }
        return std::nullopt;
    };
    // The line edit keeps two pixels at each side of its text.
    const int suffixW = suffix_->isVisibleTo(this) ? suffix_->sizeHint().width() + row->spacing() : 0;
    // Both rooms are worked out from the width and not read from the layout, which still reflects
    // the current place of the buttons. At 360 px without a suffix, alone is 360 - 36 - 4 = 320;
    // with buttons 92 px wide, beside is 238 less one spacing.
    const int alone = width() - 2 * (kIntakeRing + 14) - suffixW - 4;
    const int beside = trailing_ ? width() - (kIntakeRing + 14) - (kIntakeRing + 4) - suffixW - trailing_->sizeHint().width() -
                                       row->spacing() - 4
                                 : alone;
    std::optional<QFont> font = fitting(beside);
    const bool under = trailing_ && !font;
    if (under) font = fitting(alone);
    setTrailingUnder(under);
    // With no fit in either place the smallest step is used, and the line edit scrolls what is
    // left over.
    const QFont f = font.value_or(DsType::mono(c, kCodeMinSize, 0.04, 600).font);
    if (edit_->font() != f) edit_->setFont(f);
}

void IntakeBoxField::setTrailingUnder(bool under) {
    if (under == trailingUnder_ || !trailing_) return;
    trailingUnder_ = under;
    auto* row = static_cast<QHBoxLayout*>(box_->layout());
    auto* col = static_cast<QVBoxLayout*>(layout());
    QMargins m = row->contentsMargins();
    if (under) {
        row->removeWidget(trailing_);
        trailing_->setParent(this);
        col->insertWidget(col->indexOf(box_) + 1, trailing_, 0, Qt::AlignRight);
        // The right inset follows the place of the buttons: 14 when the text runs to the end of
        // the box, 4 when the buttons stand there.
        m.setRight(kIntakeRing + 14);
    } else {
        col->removeWidget(trailing_);
        trailing_->setParent(box_);
        row->addWidget(trailing_);
        m.setRight(kIntakeRing + 4);
    }
    row->setContentsMargins(m);
    // setParent() hides a widget, so after either move it has to be shown again.
    trailing_->show();
}

void IntakeBoxField::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitCode();
}

bool IntakeBoxField::eventFilter(QObject* o, QEvent* e) {
    // The input's events are only watched and then passed on, so it still handles them itself. Its
    // resize also refits the label; fitArea() does nothing for a line edit.
    if (o == input()) {
        if (e->type() == QEvent::FocusIn) onFocus(true);
        else if (e->type() == QEvent::FocusOut) onFocus(false);
        else if (e->type() == QEvent::Resize) {
            fitArea();
            restyleLabel();
        }
    }
    return QWidget::eventFilter(o, e);
}
