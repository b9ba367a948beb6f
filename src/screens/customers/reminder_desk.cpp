/*
 * Builds the wide layout of the reminder log: tabs, filter chips and the check button on top, a
 * hint band, then a painted table beside a panel for one log. filtered() decides which logs are
 * listed and chosenLog() picks one of them; the table's highlight and the panel both ask
 * chosenLog(), which keeps them on the same log. A click passes the log's id from the table to the
 * screen. After a change of choice chosenChanged() fades the highlight in place, while fillAside()
 * replaces the whole panel. The table head and the rows compute their columns with the same
 * function.
 */
#include "screens/customers/reminder_desk.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "ui/due_picker.h"
#include "ui/links.h"
#include "screens/customers/reminder_modes.h"
#include "screens/customers/reminders_screen.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/theme.h"
#include "ui/text_fit.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
using namespace reminders_screen;

namespace {

QString deskTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The fallback covers a log without a name; a name that is present but empty stays empty.
QString deskNameOf(const ReminderLog& log) { return log.customerName().value_or(QStringLiteral("Mijoz")); }

QColor deskMix(const QColor& a, const QColor& b, double k) {
    // An invalid colour stands for "nothing painted below". Its components read as black, so
    // mixing from it would darken the fade; instead b keeps its hue and only its alpha grows. With
    // k 0.25 and an alpha of 200 the result is b at alpha 50.
    if (!a.isValid()) return QColor(b.red(), b.green(), b.blue(), int(b.alpha() * k));
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                            a.blueF() + (b.blueF() - a.blueF()) * k, a.alphaF() + (b.alphaF() - a.alphaF()) * k);
}

// The accent band over the table with the reminders' hint.
class RemHintBand : public QWidget {
public:
    explicit RemHintBand(const QString& text) {
        setObjectName(QStringLiteral("rem-hint-band"));
        auto* l = new QHBoxLayout(this);
        l->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
        l->setSpacing(theme::space::md);
        auto* icon = new DsIcon(QStringLiteral("info"), 20);
        icon->setColor(tk(this).accentStrong);
        l->addWidget(icon, 0, Qt::AlignTop);
        auto* label = ds::plainLabel(text, DsType::text(13, {.color = tk(this).text, .weight = 500}), true);
        label->setObjectName(QStringLiteral("rem-hint-band-text"));
        l->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = t.accent;
        border.setAlphaF(0.22);
        p.setPen(QPen(border, 1));
        p.setBrush(t.accentSoft);
        // A one pixel pen is centred on its path, so the half pixel inset puts the border onto
        // whole pixels and keeps it inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    }
};

// A small muted caption over a bold value that shrinks to stay on one line.
class RemFigureBox : public QWidget {
public:
    RemFigureBox(const QString& caption, const QString& value) : caption_(caption), value_(value) {
        setProperty("value", value);
        setFixedHeight(66);
        // Ignored width lets the layout's stretch alone set the size. Two boxes with equal stretch
        // stay equally wide however long their values are, and paintEvent fits the value to what
        // it gets.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface2);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
        const QRectF in = QRectF(rect()).adjusted(12, 8, -12, -8);
        const QFont cf = DsType::font(12, 500);
        p.setFont(cf);
        p.setPen(t.muted);
        p.drawText(QRectF(in.left(), in.top(), in.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(cf).elidedText(caption_, Qt::ElideRight, in.width()));
        QFont vf = DsType::font(18, 700, true);
        const qreal natural = QFontMetricsF(vf).horizontalAdvance(value_);
        // The size shrinks in proportion to the overflow, rounded down so that the text does not
        // end up wider than the box, but not below 9 pixels. A value 200 wide in 150 of room gets
        // floor(18 * 150 / 200) = 13.
        if (natural > in.width() && natural > 0) vf.setPixelSize(qMax(9, int(std::floor(18 * in.width() / natural))));
        p.setFont(vf);
        p.setPen(t.text);
        p.drawText(QRectF(in.left(), in.top() + 20, in.width(), in.height() - 20), Qt::AlignLeft | Qt::AlignVCenter, value_);
    }

private:
    QString caption_, value_;
};

// One mode of the panel's chooser: a radio, the name and its description.
class RemModeRow : public DsTappable {
public:
    RemModeRow(const ReminderModeInfo& mode, bool marked, DsTap tap) : marked_(marked) {
        name_ = i18n::t(mode.labelKey);
        desc_ = i18n::t(mode.labelKey + QStringLiteral("Desc"));
        setObjectName(QStringLiteral("rem-mode-") + mode.key);
        setProperty("marked", marked);
        setFixedHeight(48);
        // The marked mode is already in use, so its row drops the tap it was given: clicking it
        // starts nothing and it shows no hand cursor.
        if (!marked) {
            setOnTap(std::move(tap));
            setCursor(Qt::PointingHandCursor);
            setPressScale(0.98);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(marked_ ? QPen(t.accent, 1) : Qt::NoPen);
        p.setBrush(marked_ ? t.accentSoft : t.surface2);
        p.drawRoundedRect(box, theme::radius::xl, theme::radius::xl);
        const QRectF radio(12, height() / 2.0 - 9, 18, 18);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(marked_ ? t.accent : t.muted, 2));
        p.drawEllipse(radio.adjusted(1, 1, -1, -1));
        if (marked_) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawEllipse(radio.adjusted(5, 5, -5, -5));
        }
        // The text starts 10 pixels after the radio and ends 12 before the right edge. In a row
        // 340 wide the radio ends at 30, left is 40 and w is 288, so the name may take 144 at most
        // and the description gets what the name leaves.
        const qreal left = radio.right() + 10, w = width() - left - 12;
        const QFont nf = DsType::font(14, 700);
        const QFontMetricsF nfm(nf);
        const QString name = nfm.elidedText(name_, Qt::ElideRight, w * 0.5);
        const qreal nw = nfm.horizontalAdvance(name);
        p.setFont(nf);
        p.setPen(t.text);
        p.drawText(QRectF(left, 0, nw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setPen(t.muted);
        const qreal dl = left + nw + 8;
        // The description says what the mode does: beside the panel's narrow column it takes a
        // second line rather than ending in "…".
        const QRectF descBox(dl, 0, qMax(0.0, width() - 12 - dl), height());
        text_fit::draw(p, descBox, text_fit::fit(desc_, descBox.width(), 12, 400, 11, 2), Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    QString name_, desc_;
    bool marked_;
};

// The prepared text as plain, selectable text, so that a part of it can be copied.
QWidget* deskPayloadView(const QString& text, const QColor& color) {
    auto* label = ds::plainLabel(text, DsType::text(14, {.color = color, .height = 1.45}), true);
    label->setObjectName(QStringLiteral("rem-aside-payload"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

} // namespace

// ---- model, delegate, table -----------------------------------------------------------------

QVariant RemDeskModel::roleData(const ReminderLog& l, int role) const {
    // The delegate paints from the log itself; these roles give the name and the id to code that
    // reads the model through its indexes.
    if (role == Qt::DisplayRole) return deskNameOf(l);
    if (role == Qt::UserRole) return QVariant::fromValue<qlonglong>(l.id());
    return {};
}

// Lays the columns out from the right edge: status, due, debt, each 12 pixels apart, and the
// client column takes what is left. The left inset is the 3 pixel stripe of the chosen row plus 16
// of padding. Rows and head must be given the same width, or the captions will not stand over
// their figures.
RemDeskDelegate::Columns RemDeskDelegate::columns(const QRectF& row) {
    Columns c;
    c.client = row.left() + 3 + 16;
    const qreal right = row.right() - 16;
    // The figures give up room before the names: below kMinClient of client
    // column they narrow towards their compact widths.
    constexpr qreal kMinClient = 220, debtC = 112, dueC = 104, statusC = 150;
    const qreal full = kDebtW + kDueW + kStatusW, compact = debtC + dueC + statusC;
    // What the three figure columns may share once both insets, the three gaps and the client's
    // minimum are taken off. A row 657 wide leaves 657 - 19 - 16 - 36 - 220 = 366, just the
    // compact sum, so k is 0 and the client column gets exactly 220.
    const qreal spare = right - c.client - 3 * 12 - kMinClient;
    // One factor moves all three widths together, from compact at 0 to full at 1. Below the
    // compact sum it stays 0, and from there on the client column is the one that shrinks.
    const qreal k = std::clamp((spare - compact) / (full - compact), 0.0, 1.0);
    c.debtW = debtC + (kDebtW - debtC) * k;
    c.dueW = dueC + (kDueW - dueC) * k;
    c.statusW = statusC + (kStatusW - statusC) * k;
    c.status = right - c.statusW;
    c.due = c.status - 12 - c.dueW;
    c.debt = c.due - 12 - c.debtW;
    // In a very narrow row the debt column would start left of the names; the width then stays 0
    // instead of turning negative.
    c.clientW = qMax(0.0, c.debt - 12 - c.client);
    return c;
}

text_fit::Fit RemDeskDelegate::statusFit(const QString& label, qreal statusW) {
    // The 32 pixels are the pill's own insets: 22 on the left, where the dot sits, and 10 on the
    // right. They must match the insets used in paint(), or the text is measured for a different
    // width than it is drawn in. A column of 150 leaves 118 for the label.
    return text_fit::fit(label, qMax(0.0, statusW - 32), 12, 700, 11, 2);
}

QSize RemDeskDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const {
    return QSize(opt.rect.width(), kRow);
}

void RemDeskDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    auto* model = qobject_cast<const RemDeskModel*>(index.model());
    const ReminderLog* log = model ? model->log(index.row()) : nullptr;
    // Covers an index from another kind of model as well as a row without a log; this comes before
    // save(), so the painter is left as it was.
    if (!log) return;
    const AppTokens& t = tk(opt.widget);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF row(opt.rect);
    const int64_t id = log->id();
    // Odd rows get a stripe colour. Even rows keep an invalid colour, which means no fill at all
    // and lets the card show through.
    const QColor base = index.row() % 2 == 1 ? t.surface2 : QColor();
    // How strongly this row is highlighted. During a fade the new row takes mix_ and the previous
    // one the rest: at 0.25 the new row stands at 0.25 and the old one at 0.75. At 1 the old row
    // is back to its base colour.
    const double k = chosen_ == id ? mix_ : (before_ == id ? 1 - mix_ : 0);
    const QColor bg = k > 0 ? deskMix(base, t.accentSoft, k) : base;
    if (bg.isValid()) p->fillRect(row, bg);
    if (k > 0) {
        QColor stripe = t.accent;
        stripe.setAlphaF(k);
        p->fillRect(QRectF(row.left(), row.top(), 3, row.height()), stripe);
    }

    const Badge badge = _statusBadge(*log);
    const Columns c = columns(row);
    const QString name = deskNameOf(*log);

    // Client.
    const ToneColors av = t.tone(badge.tone == QLatin1String("bad") ? QStringLiteral("bad") : QStringLiteral("accent"));
    const QRectF sq(c.client, row.center().y() - 17, 34, 34);
    p->setPen(Qt::NoPen);
    p->setBrush(av.soft);
    p->drawRoundedRect(sq, 0.32 * 34, 0.32 * 34);
    p->setFont(DsType::font(0.34 * 34, 700));
    p->setPen(av.strong);
    p->drawText(sq, Qt::AlignCenter, ds_bits::initialsOf(name));
    // The name and the phone share the room between the avatar and the debt column, less a 12
    // pixel gap. Only the name may shrink to fit; the phone line is cut with an ellipsis.
    const qreal nl = sq.right() + 12, nw = qMax(0.0, c.debt - 12 - nl);
    const QFont subF = DsType::font(12, 400);
    p->setPen(t.text);
    text_fit::draw(*p, QRectF(nl, row.center().y() - 19, nw, 19), text_fit::fit(name, nw, 14, 700, 12, 1),
                   Qt::AlignLeft | Qt::AlignVCenter);
    const QString phone = log->customerPhone().value_or(QString());
    const QString sub = phone.isEmpty() ? i18n::t(QStringLiteral("noPhone")) : format::formatPhoneSoft(phone);
    p->setFont(subF);
    p->setPen(phone.isEmpty() ? t.badStrong : t.muted);
    p->drawText(QRectF(nl, row.center().y() + 1, nw, 17), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(subF).elidedText(sub, Qt::ElideRight, nw));

    // Debt.
    const auto amount = log->amount();
    const QFont debtF = DsType::font(14, 700, true);
    p->setFont(debtF);
    p->setPen(t.text);
    p->drawText(QRectF(c.debt, row.top(), c.debtW, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                QFontMetricsF(debtF).elidedText(amount ? i18n::group(*amount) : QStringLiteral("—"), Qt::ElideLeft, c.debtW));

    // Due.
    const QFont dueF = DsType::font(13, 500);
    p->setFont(dueF);
    p->setPen(t.text);
    p->drawText(QRectF(c.due, row.top(), c.dueW, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(dueF).elidedText(dueText(log->dueDate(), today_, tomorrow_), Qt::ElideRight, c.dueW));

    // Status pill.
    const ToneColors tone = t.tone(badge.tone);
    const QString label = pillLabel(badge, PillPlace::table);
    // A status is read whole: a column narrowed beside the panel ("Qo'ng'iroq qilish k…" at 1440)
    // gets a smaller step, then a second line in a taller pill.
    const text_fit::Fit pfit = statusFit(label, c.statusW);
    const QFontMetricsF pfm(pfit.font);
    qreal textW = 0;
    for (const QString& line : pfit.lines) textW = qMax(textW, pfm.horizontalAdvance(line));
    const qreal pw = qMin<qreal>(c.statusW, std::ceil(textW) + 32);
    // One line normally keeps the height of 24; two lines with a total height of 28 make it 36.
    // The pill is centred on the row, so it grows up and down alike.
    const qreal ph = qMax<qreal>(24, std::ceil(text_fit::linesHeight(pfit)) + 8);
    const QRectF pill(c.status, row.center().y() - ph / 2, pw, ph);
    p->setPen(Qt::NoPen);
    p->setBrush(tone.soft);
    p->drawRoundedRect(pill, theme::radius::xl, theme::radius::xl);
    p->setBrush(tone.strong);
    // The dot takes 10 to 16 from the pill's left edge, which leaves 6 pixels before the text at
    // 22.
    p->drawEllipse(QRectF(pill.left() + 10, pill.center().y() - 3, 6, 6));
    p->setPen(tone.strong);
    text_fit::draw(*p, pill.adjusted(22, 0, -10, 0), pfit, Qt::AlignLeft | Qt::AlignVCenter);
    p->restore();
}

RemDeskTable::RemDeskTable(RemindersScreen* screen, const QList<ReminderLog>& rows, QWidget* parent)
    : PaintedListView(parent), screen_(screen), model_(new RemDeskModel(this)), delegate_(new RemDeskDelegate(this)) {
    // The rows are handed over once, here; afterwards only the highlight is updated in place. The
    // delegate holds the days, the chosen id and the mix, so all of them are set before the first
    // paint.
    setObjectName(QStringLiteral("rem-table"));
    setModel(model_);
    setItemDelegate(delegate_);
    setCursor(Qt::PointingHandCursor);
    // Today and tomorrow once for this build of the table.
    const QDateTime now = clock_::now();
    delegate_->setDays(format::uzToday(now), format::uzToday(now.addSecs(86400)));
    model_->setRows(rows);
    const auto chosen = screen->chosenLog();
    // A mix of 1 with no previous row shows the current choice at full strength at once, so
    // building the table does not run a fade.
    delegate_->setChosen(chosen ? std::optional<int64_t>(chosen->id()) : std::nullopt, std::nullopt, 1);
    // Each step of the fade reads the chosen id back from the delegate and before_ from the table,
    // and changes only the mix. Both must therefore be in place before the fade starts.
    fade_ = new decor::OneShot(200ms, [this](double v) {
        const auto now = delegate_->chosen();
        delegate_->setChosen(now, before_, v);
        viewport()->update();
    }, this);
    // The refresh callback holds the screen through a QPointer, so a pull that comes after the
    // screen is destroyed does nothing.
    QPointer<RemindersScreen> self(screen);
    new PullToRefresh(this, [self] {
        if (self) async::detach(self->_load(), QStringLiteral("reminders refresh"));
    });
}

void RemDeskTable::clickRow(int row) {
    // A row the model has no log for is ignored. The id is passed on, not the row number, because
    // a row number only has meaning within this filtered list.
    if (const ReminderLog* l = model_->log(row)) screen_->selectLog(l->id());
}

void RemDeskTable::chosenChanged() {
    const auto chosen = screen_->chosenLog();
    const std::optional<int64_t> now = chosen ? std::optional<int64_t>(chosen->id()) : std::nullopt;
    // Without this a call that leaves the choice as it was would set before_ to the chosen row
    // itself and run the fade again.
    if (now == delegate_->chosen()) return;
    // The old choice has to be saved before setChosen overwrites it. The fade is then stopped and
    // put back to 0, so that a second click within the 200 milliseconds starts a full fade from
    // the row chosen last.
    before_ = delegate_->chosen();
    delegate_->setChosen(now, before_, 0);
    fade_->stop();
    fade_->set(0);
    fade_->start();
    viewport()->update();
}

void RemDeskTable::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    // A left release on a row is handled here alone and does not reach QListView. Other buttons,
    // and releases below the last row, take the list's usual path.
    if (e->button() == Qt::LeftButton && idx.isValid()) {
        e->accept();
        clickRow(idx.row());
        return;
    }
    QListView::mouseReleaseEvent(e);
}

RemDeskHead::RemDeskHead()
    : labels_{deskTx("Mijoz", "Клиент"), deskTx("Qarz", "Долг"), deskTx("Muddat", "Срок"), deskTx("Holat", "Статус")} {
    setObjectName(QStringLiteral("rem-table-head"));
    // The captions are painted, not held in labels, so the property is where they can be read from
    // outside.
    setProperty("labels", labels_);
    setFixedHeight(44);
}

void RemDeskHead::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.fillRect(rect(), t.surface2);
    // Computed from the head's own width on each paint, so the captions follow the columns when
    // the table is resized.
    const RemDeskDelegate::Columns c = RemDeskDelegate::columns(QRectF(rect()));
    const QRectF cells[] = {QRectF(c.client, 0, c.clientW, height()), QRectF(c.debt, 0, c.debtW, height()),
                            QRectF(c.due, 0, c.dueW, height()), QRectF(c.status, 0, c.statusW, height())};
    // Marks the captions drawn to the right: the debt, whose figures the delegate also aligns to
    // the right.
    const bool end[] = {false, true, false, false};
    const QFont f = DsType::font(12, 600);
    p.setFont(f);
    p.setPen(t.muted);
    for (int i = 0; i < 4 && i < labels_.size(); ++i)
        p.drawText(cells[i], (end[i] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(labels_[i], Qt::ElideRight, qMax(0.0, cells[i].width())));
    p.setPen(QPen(t.line, 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

// ---- the screen's desk log ------------------------------------------------------------------

QList<ReminderLog> RemindersScreen::filtered() const {
    QList<ReminderLog> out;
    // Before the info is there the list is empty, so chosenLog() has no log either.
    if (!s_.info) return out;
    for (const ReminderLog& l : s_.info->logs())
        if (_logPasses(l, s_.filter)) out << l;
    return out;
}

std::optional<ReminderLog> RemindersScreen::chosenLog() const {
    // Looks for the selected id among the filtered rows only. With logs 5, 6 and 7 shown and 6
    // selected it returns 6; if the filter hides 6, it returns 5. The stored id is not touched, so
    // 6 is chosen again once the filter lets it through. It is empty only when no row is listed.
    const QList<ReminderLog> rows = filtered();
    if (rows.isEmpty()) return std::nullopt;
    if (s_.selectedLogId)
        for (const ReminderLog& l : rows)
            if (l.id() == *s_.selectedLogId) return l;
    return rows.first();
}

std::optional<Customer> RemindersScreen::_customerOf(const ReminderLog& log) const {
    // Only two full national numbers pick a customer: a short or partial
    // phone would otherwise land on someone else and change their mode.
    const QString logDigits = format::phoneDigits(log.customerPhone().value_or(QString()));
    // The log's number must have nine digits and the customer's must be equal to it in full, so a
    // missing phone, which gives no digits, cannot match customers who have none either.
    if (logDigits.size() == 9)
        for (const Customer& c : s_.customers)
            if (format::phoneDigits(c.s("phone")) == logDigits) return c;
    // Without a match by phone the exact name decides, and among customers of the same name the
    // first in the list. A log without a name skips this: the "Mijoz" that deskNameOf shows for it
    // is not searched for.
    if (const auto name = log.customerName())
        for (const Customer& c : s_.customers)
            if (c.s("name") == *name) return c;
    return std::nullopt;
}

QWidget* RemindersScreen::_wideLog() {
    // Reads s_.info without a test, so the info must be loaded before this layout is built.
    const QList<ReminderLog> logs = s_.info->logs();
    // The table gets the filtered logs, while the chips get the full list.
    const QList<ReminderLog> shown = filtered();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("rem-desk"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(theme::space::x3l, theme::space::xxl, theme::space::x3l, theme::space::xxl);
    col->setSpacing(theme::space::lg);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(theme::space::base);
    auto* tabsBox = new QWidget;
    tabsBox->setFixedWidth(250);
    auto* tl = new QVBoxLayout(tabsBox);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(_tabs());
    bar->addWidget(tabsBox, 0, Qt::AlignVCenter);
    bar->addWidget(_filterChips(logs, 36), 1, Qt::AlignVCenter);
    auto* check = new DsButton(deskTx("Hozir tekshirish", "Проверить сейчас"), [this] { start(_checkNow(), "reminders check"); });
    check->setObjectName(QStringLiteral("rem-check-desk"));
    check->setIcon(QStringLiteral("schedule"));
    check->setButtonHeight(44);
    check->setLoading(s_.checking);
    // The ring pulses only while the prepared count is above zero. The count is read here once, so
    // a new count shows after the layout is built again.
    const bool prepared = statOf(*s_.info, "prepared") > 0;
    auto* ring = new PingRing(check, {.tone = QStringLiteral("accent"), .spread = 12, .period = 2600ms, .radius = theme::radius::xxl, .active = prepared});
    ring->setObjectName(QStringLiteral("rem-check-desk-ring"));
    bar->addWidget(ring, 0, Qt::AlignVCenter);
    col->addLayout(bar);

    col->addWidget(new RemHintBand(i18n::t(QStringLiteral("reminderHint"))));

    auto* main = new QHBoxLayout;
    main->setSpacing(theme::space::xl);
    main->addWidget(_wideTable(shown), 1);
    auto* aside = new QWidget;
    aside->setObjectName(QStringLiteral("rem-aside-host"));
    aside->setFixedWidth(380);
    auto* al = new QVBoxLayout(aside);
    al->setContentsMargins(0, 0, 0, 0);
    // fillAside() finds its place through this pointer and returns at once without it, so it is
    // set before the call below. The host stays while the panel inside it is replaced.
    asideHost_ = aside;
    main->addWidget(aside);
    col->addLayout(main, 1);
    fillAside();
    return w;
}

QWidget* RemindersScreen::_wideTable(const QList<ReminderLog>& shown) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new RemDeskHead);
    if (shown.isEmpty()) {
        // Tells an empty log from one the filter has emptied: only the first gets the explaining
        // second line.
        const bool none = s_.info->logs().isEmpty();
        auto* empty = new EmptyState(QStringLiteral("calendar"), i18n::t(QStringLiteral("noReminders")),
                                     none ? i18n::t(QStringLiteral("noRemindersSub")) : QString());
        empty->setObjectName(QStringLiteral("rem-table-empty"));
        col->addWidget(empty);
        col->addStretch(1);
    } else {
        table_ = new RemDeskTable(this, shown, box);
        col->addWidget(table_, 1);
    }
    auto* card = new DsCard(box);
    card->setObjectName(QStringLiteral("rem-table-card"));
    card->setShadow(true);
    card->setPadding(QMargins(0, 0, 0, 8));
    return card;
}

void RemindersScreen::fillAside() {
    // Replaces the panel with one for the log chosenLog() gives at this moment. The cast below
    // relies on the host having the QVBoxLayout that _wideLog() gave it.
    if (!asideHost_) return;
    auto* lay = static_cast<QVBoxLayout*>(asideHost_->layout());
    // takeAt hands the item over, so it is deleted here, but its widget is a separate object. That
    // one is hidden at once, as deleteLater waits for the event loop and the old panel would be
    // seen along with the new one until then. The wait also lets a button inside the old panel
    // finish its own click.
    while (QLayoutItem* item = lay->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto chosen = chosenLog();
    QWidget* panel = chosen ? _aside(*chosen) : _asideEmpty();
    lay->addWidget(panel);
    panel->show();
}

QWidget* RemindersScreen::_asideEmpty() {
    const AppTokens& t = tk(this);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    auto* l = ds::plainLabel(deskTx("Yozuvni tanlang — tayyor matn shu yerda", "Выберите запись — готовый текст здесь"),
                             DsType::text(14, {.color = t.muted, .weight = 500}), true);
    l->setObjectName(QStringLiteral("rem-aside-empty-text"));
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(l);
    col->addStretch(1);
    auto* card = new DsCard(box);
    card->setObjectName(QStringLiteral("rem-aside-empty"));
    card->setShadow(true);
    return card;
}

QWidget* RemindersScreen::_aside(const ReminderLog& log) {
    const AppTokens& t = tk(this);
    // The missing parts are settled here once: an absent phone or text becomes an empty string,
    // and the sections below test for that to decide whether they appear.
    const QString name = deskNameOf(log);
    const QString phone = log.customerPhone().value_or(QString());
    const QString payload = log.payload().value_or(QString());
    const Badge badge = _statusBadge(log);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);

    auto* who = new QHBoxLayout;
    who->setSpacing(theme::space::base);
    who->addWidget(new InitialsAvatar({.name = name, .size = 48}), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(theme::space::hair);
    auto* nameView = new DsElidedText(name, DsType::text(19, {.color = t.text, .weight = 700}));
    nameView->setObjectName(QStringLiteral("rem-aside-name"));
    names->addWidget(nameView);
    auto* phoneView = ds::plainLabel(phone.isEmpty() ? i18n::t(QStringLiteral("noPhone")) : format::formatPhoneSoft(phone),
                                     DsType::text(13, {.color = phone.isEmpty() ? t.badStrong : t.muted, .weight = 500}));
    phoneView->setObjectName(QStringLiteral("rem-aside-phone"));
    names->addWidget(phoneView);
    who->addLayout(names, 1);
    col->addLayout(who);

    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(theme::space::md);
    const auto amount = log.amount();
    auto* debt = new RemFigureBox(deskTx("Qarz", "Долг"), amount ? i18n::group(*amount) + QLatin1Char(' ') + i18n::t(QStringLiteral("currency"))
                                                                 : QStringLiteral("—"));
    debt->setObjectName(QStringLiteral("rem-aside-debt"));
    const QString dueRaw = log.dueDate().value_or(QString());
    // Only the first ten characters are used, the year-month-day part of an ISO value, so a time
    // behind the date is cut off before the conversion.
    auto* due = new RemFigureBox(deskTx("Muddat", "Срок"), dueRaw.isEmpty() ? QStringLiteral("—") : format::isoToMasked(dueRaw.left(10)));
    due->setObjectName(QStringLiteral("rem-aside-due"));
    boxes->addWidget(debt, 1);
    boxes->addWidget(due, 1);
    col->addLayout(boxes);

    auto* badgeView = new DsBadge(pillLabel(badge, PillPlace::panel), badge.tone, std::nullopt, 26);
    badgeView->setObjectName(QStringLiteral("rem-aside-badge"));
    col->addWidget(badgeView, 0, Qt::AlignLeft);

    if (!payload.isEmpty()) {
        auto* pbox = new QWidget;
        auto* pl = new QVBoxLayout(pbox);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(theme::space::xs);
        pl->addWidget(ds::plainLabel(deskTx("Tayyor matn", "Готовый текст"), DsType::text(12, {.color = t.muted, .weight = 600})));
        pl->addWidget(deskPayloadView(payload, t.text));
        auto* pcard = new DsCard(pbox);
        pcard->setObjectName(QStringLiteral("rem-aside-text"));
        pcard->setColor(t.surface2);
        pcard->setRadius(16);
        pcard->setPadding(12);
        col->addWidget(pcard);
    }

    // The mode belongs to the customer and not to the log, so the chooser appears only when the
    // log can be matched to one.
    if (const auto customer = _customerOf(log)) {
        auto* modes = new QWidget;
        modes->setObjectName(QStringLiteral("rem-aside-modes"));
        auto* ml = new QVBoxLayout(modes);
        ml->setContentsMargins(0, 0, 0, 0);
        ml->setSpacing(theme::space::xs);
        ml->addWidget(ds::plainLabel(deskTx("Eslatma rejimi", "Режим напоминаний"), DsType::text(12, {.color = t.muted, .weight = 600})));
        // A customer without a stored mode is shown as "soft", so that row is marked and cannot be
        // tapped.
        const QString current = customer->s("reminder_mode", QStringLiteral("soft"));
        for (const ReminderModeInfo& m : reminder_modes::modes()) {
            // The tap runs long after this function has returned, so it holds its own copies of
            // the customer and the key.
            const Customer c = *customer;
            const QString key = m.key;
            ml->addWidget(new RemModeRow(m, m.key == current, [this, c, key] { start(_setCustomerMode(c, key), "reminder mode"); }));
        }
        col->addWidget(modes);
    }

    if (phone.isEmpty()) {
        auto* warn = new ToneCard(QStringLiteral("warn"), i18n::t(QStringLiteral("noPhoneWarning")), {}, QStringLiteral("warning"));
        warn->setObjectName(QStringLiteral("rem-aside-warning"));
        col->addWidget(warn);
    }

    // Either button may stand alone, and then it takes the whole width through its stretch. With
    // neither a text nor a phone the row is left out, so no empty gap is added.
    if (!payload.isEmpty() || !phone.isEmpty()) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(theme::space::sm);
        if (!payload.isEmpty()) {
            // The lambda keeps its own copy of the text and does not refer to the panel, which may
            // be replaced while the copying still runs; the call button does the same with the
            // phone.
            auto* copy = new DsButton(i18n::t(QStringLiteral("copy")),
                                      [payload] { async::detach(links::copyToClipboard(payload, false), QStringLiteral("copy")); },
                                      DsButtonKind::outline);
            copy->setObjectName(QStringLiteral("rem-aside-copy"));
            copy->setIcon(QStringLiteral("content_copy"));
            copy->setButtonHeight(56);
            copy->setExpand(true);
            buttons->addWidget(copy, 1);
        }
        if (!phone.isEmpty()) {
            auto* call = new DsButton(i18n::t(QStringLiteral("chCall")),
                                      [phone] { async::detach(links::callPhone(phone), QStringLiteral("call")); });
            call->setObjectName(QStringLiteral("rem-aside-call"));
            call->setIcon(QStringLiteral("call"));
            call->setButtonHeight(56);
            call->setExpand(true);
            buttons->addWidget(new Ping(call, {.radius = theme::radius::x3l}), 1);
        }
        col->addLayout(buttons);
    }
    // Takes up the spare height, so the sections stay together at the top when the panel is taller
    // than they are.
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->setWidget(content);
    // Must come after setWidget, because QScrollArea turns the background fill of its widget on
    // there. Done earlier it would be undone, and the content would cover the card's surface.
    content->setAutoFillBackground(false);
    auto* card = new DsCard(scroll);
    card->setObjectName(QStringLiteral("rem-aside"));
    // Records which log the card was built for, so that it can be read from the widget.
    card->setProperty("logId", QVariant::fromValue<qlonglong>(log.id()));
    card->setShadow(true);
    card->setPadding(18);
    return card;
}
