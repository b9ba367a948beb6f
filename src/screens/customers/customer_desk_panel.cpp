/*
 * Builds the desk's side panel for one loaded customer, from the header and balance down to the
 * debt list and the pay button, and starts payments from it. The rules in desk_panel turn the
 * customer into tones, texts and amounts, and the small widgets above them paint the result. The
 * typed amount and the paying flag live in the card's state object, so a newly built panel picks
 * them up again. The button and the field's Enter both go to _panelPay(), which settles on one
 * debt and caps the amount before the state sends it. A tapped row opens a payment sheet instead.
 */
#include "screens/customers/customer_desk_panel.h"

#include <QLineEdit>

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "screens/customers/customer_detail.h"
#include "ui/debt_rows.h"
#include "ui/due_picker.h"
#include "ui/links.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The literals hold non-ASCII letters, hence fromUtf8. Both texts are built at each call and
// i18n::tx chooses between them.
QString dpTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

const QColor kDpWhite(255, 255, 255);

// A 44 px rounded square with one icon; without a tap it shows no press.
class DpSquare final : public DsTappable {
public:
    // The colours come as functions of the tokens, not as values, so that each paint takes them
    // from the theme then in force.
    DpSquare(const QString& icon, std::function<QColor(const AppTokens&)> bg, std::function<QColor(const AppTokens&)> fg,
             DsTap tap)
        : icon_(icon), bg_(std::move(bg)), fg_(std::move(fg)) {
        setFixedSize(44, 44);
        setPressScale(0.94);
        setOnTap(std::move(tap));
        // Asked after setOnTap, because an empty tap is a valid argument: the call button of a
        // customer without a phone gets one and keeps the plain cursor.
        if (hasTap()) setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The press is applied to the painter before anything is drawn, so the background and the
        // icon move together.
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(bg_(t));
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
        ds::paintIcon(p, QRectF(rect()), icon_, fg_(t), 22);
    }

private:
    QString icon_;
    std::function<QColor(const AppTokens&)> bg_, fg_;
};

// One of the three quick amounts.
class DpQuick final : public DsTappable {
public:
    DpQuick(const QString& label, DsTap tap) : label_(label) {
        setFixedHeight(40);
        setMinimumWidth(40);
        // Ignoring the label's width lets the buttons share the row equally by stretch, however
        // long a translation is; the label is cut with an ellipsis instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setPressScale(0.96);
        setOnTap(std::move(tap));
    }
    void setSelected(bool on) {
        // syncQuick() calls this for the whole row at each change of the amount, so an unchanged
        // button skips the repaint.
        if (on == selected_) return;
        selected_ = on;
        setProperty("selected", on);
        update();
    }
    bool selected() const { return selected_; }
    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(selected_ ? t.accent : t.accentSoft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
        const QFont f = DsType::text(14, {.weight = 700}).font;
        p.setFont(f);
        p.setPen(selected_ ? kDpWhite : t.accentStrong);
        // Six pixels are kept free on either side: in a button 100 px wide the label has 88 px
        // before it is cut.
        const QRectF inner = QRectF(rect()).adjusted(6, 0, -6, 0);
        p.drawText(inner, Qt::AlignCenter, QFontMetricsF(f).elidedText(label_, Qt::ElideRight, inner.width()));
    }

private:
    QString label_;
    bool selected_ = false;
};

// The remind button: a paper plane and its label, as wide as they are.
class DpRemind final : public DsTappable {
public:
    explicit DpRemind(DsTap tap) : label_(dpTx("Eslatish", "Напомнить")) {
        setObjectName(QStringLiteral("cdp-remind"));
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setPressScale(0.96);
        setOnTap(std::move(tap));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // The sum is 16 px of left padding, a 20 px icon, an 8 px gap and 16 px of right padding,
        // 60 px beside the text. The paint code uses the same figures, so both must change
        // together.
        return {int(std::ceil(QFontMetricsF(font_()).horizontalAdvance(label_))) + 16 + 20 + 8 + 16, 48};
    }
    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface2);
        // The half pixel inset puts the 1 px border on whole pixels and keeps its outer edge
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
        ds::paintIcon(p, QRectF(16, 0, 20, height()), QStringLiteral("send"), t.text, 20);
        p.setFont(font_());
        p.setPen(t.text);
        // The text starts at 44, which is 16 + 20 + 8. The right margin is 12 rather than the 16
        // of the size hint, which leaves 4 px to spare around the measured text.
        p.drawText(QRectF(44, 0, width() - 44 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    }

private:
    static QFont font_() { return DsType::text(15, {.weight = 700}).font; }
    QString label_;
};

// The pay button: a check (a spinner while paying) and the label on one line,
// scaled down when the width is short; faded while it cannot be used.
class DpPay final : public DsTappable {
public:
    // Busy and usable are fixed for the button's life; another state needs a new button, which
    // comes with a rebuilt panel.
    DpPay(bool busy, bool usable, DsTap tap)
        : label_(dpTx("To‘lovni qabul qilish", "Принять оплату")), busy_(busy), usable_(usable) {
        setObjectName(QStringLiteral("cdp-pay"));
        setFixedHeight(48);
        setMinimumWidth(80);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setPressScale(0.97);
        // Without a tap the button cannot send a second payment while one is running, nor one for
        // a customer with no open debt.
        if (usable && !busy) {
            setOnTap(std::move(tap));
            setCursor(Qt::PointingHandCursor);
        }
        setProperty("busy", busy);
        setProperty("opacity", opacity());
        spin_ = new anim::Loop(this, 900ms, [this](double t) {
            spinT_ = t;
            update();
        }, busy);
    }
    bool busy() const { return busy_; }
    QString label() const { return label_; }
    qreal opacity() const { return usable_ ? 1.0 : 0.45; }
    // The label's scale in the current width (1 when it fits).
    qreal labelScale() const {
        // The 32 is the padding of both sides and the 28 is the icon with its gap. At a width of
        // 200 the room is 140, so a label 175 px long is drawn at 0.8. With no room left the scale
        // stays 1, which avoids a zero or negative factor.
        const qreal room = width() - 32 - 28;
        const qreal natural = QFontMetricsF(font_()).horizontalAdvance(label_);
        return natural > room && room > 0 ? room / natural : 1.0;
    }
    QSize sizeHint() const override {
        return {int(std::ceil(QFontMetricsF(font_()).horizontalAdvance(label_))) + 32 + 28, 48};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity());
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
        const QFont f = font_();
        const qreal k = labelScale();
        const qreal textW = QFontMetricsF(f).horizontalAdvance(label_) * k;
        // Centres the icon and the scaled label as one group. With a width of 200 and a label of
        // 140, x0 is (200 - 140 - 28) / 2 = 16.
        const qreal x0 = (width() - textW - 28) / 2;
        const QRectF iconBox(x0, (height() - 20) / 2.0, 20, 20);
        if (busy_) {
            p.setPen(QPen(kDpWhite, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign
            // turns the spinner clockwise. A quarter of the loop gives -1440, which is 90 degrees;
            // the arc itself spans 270.
            p.drawArc(iconBox.adjusted(2, 2, -2, -2), int(-spinT_ * 360 * 16), 270 * 16);
        } else {
            ds::paintIcon(p, iconBox, QStringLiteral("check"), kDpWhite, 20);
        }
        p.save();
        // The origin moves to the label's left end on the middle line before scaling, so a shrunk
        // label stays vertically centred beside the icon.
        p.translate(x0 + 28, height() / 2.0);
        p.scale(k, k);
        p.setFont(f);
        p.setPen(kDpWhite);
        const QFontMetricsF fm(f);
        // drawText with a point takes the baseline. With an ascent of 14 and a descent of 4 it
        // lies 5 px below the middle, which centres the line.
        p.drawText(QPointF(0, (fm.ascent() - fm.descent()) / 2), label_);
        p.restore();
    }

private:
    static QFont font_() { return DsType::text(15, {.weight = 700}).font; }
    QString label_;
    bool busy_, usable_;
    anim::Loop* spin_ = nullptr;
    double spinT_ = 0;
};

// The initials on the panel tone's soft colour.
class DpInitials final : public QWidget {
public:
    DpInitials(const QString& initials, const QString& tone) : initials_(initials), tone_(tone) {
        setObjectName(QStringLiteral("cdp-initials"));
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ToneColors c = tk(this).tone(tone_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.soft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
        p.setFont(DsType::text(20, {.weight = 800}).font);
        p.setPen(c.strong);
        p.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    QString initials_, tone_;
};

// The balance figure and its unit in white, scaled down as a whole to fit, aligned left.
class DpFigure final : public QWidget {
public:
    DpFigure(const QString& value, const QString& unit) : value_(value), unit_(QLatin1Char(' ') + unit) {
        setObjectName(QStringLiteral("cdp-balance"));
        setProperty("figure", text());
        // The width hint is ignored so that a long balance cannot widen the panel; scale() shrinks
        // the figure instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(QFontMetricsF(valueFont()).height())) + 2);
    }
    QString text() const { return value_ + unit_; }
    qreal scale() const {
        const qreal natural = naturalWidth();
        // A figure 300 px long in a width of 240 is drawn at 0.8. A width of zero, as before the
        // first layout, gives 1 and no division result of zero.
        return natural > width() && width() > 0 ? width() / natural : 1.0;
    }
    QSize sizeHint() const override { return {int(std::ceil(naturalWidth())), height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF vf(valueFont()), uf(unitFont());
        const qreal k = scale();
        p.translate(0, height() / 2.0);
        p.scale(k, k);
        const qreal base = (vf.ascent() - vf.descent()) / 2;
        p.setFont(valueFont());
        p.setPen(kDpWhite);
        p.drawText(QPointF(0, base), value_);
        p.setFont(unitFont());
        p.setPen(theme::withOpacity(kDpWhite, 0.82));
        // The unit begins where the value ends and shares its baseline; the space between them is
        // part of unit_. Both are drawn under one scale, so they cannot drift apart.
        p.drawText(QPointF(vf.horizontalAdvance(value_), base), unit_);
    }

private:
    static QFont valueFont() { return DsType::big(28).font; }
    static QFont unitFont() { return DsType::text(15, {.weight = 600}).font; }
    qreal naturalWidth() const {
        return QFontMetricsF(valueFont()).horizontalAdvance(value_) + QFontMetricsF(unitFont()).horizontalAdvance(unit_);
    }
    QString value_, unit_;
};

// The balance block's surface: one fixed diagonal gradient in both themes.
class DpBalance final : public QWidget {
public:
    static constexpr qreal kRadius = 20;
    DpBalance() { setObjectName(QStringLiteral("cdp-balance-block")); }
    // For a box of 300 by 100 the gradient runs from (60, 0) to (240, 100): the centre at 150,
    // less and plus 0.6 of half the width.
    static QLinearGradient gradientFor(const QRectF& r) {
        // Alignment (-0.6, -1) to (0.6, 1) of the box.
        QLinearGradient g(r.center() + QPointF(-0.6 * r.width() / 2, -r.height() / 2),
                          r.center() + QPointF(0.6 * r.width() / 2, r.height() / 2));
        // The top byte is the alpha, and fromRgba keeps it where the plain QColor constructor from
        // a QRgb would drop it. The block is therefore slightly translucent.
        g.setColorAt(0, QColor::fromRgba(0xF72554F0));
        g.setColorAt(0.6, QColor::fromRgba(0xF21532AA));
        g.setColorAt(1, QColor::fromRgba(0xF7101C50));
        return g;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(gradientFor(QRectF(rect())));
        p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
};

// Paints the rows of the debt list: status dot, title, creation time, amount.
class DpRowDelegate final : public QStyledItemDelegate {
public:
    // The view is kept because the theme tokens are looked up through a widget, and a delegate is
    // not one.
    explicit DpRowDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {0, CustomerDeskPanel::kRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        // The cast holds only while the view is given a DeskDebtModel directly; a proxy model in
        // between would make it invalid.
        const auto* model = static_cast<const DeskDebtModel*>(index.model());
        const Debt& debt = model->debtAt(index.row());
        const AppTokens& t = tk(view_);
        const QString status = debt.s("status", QStringLiteral("active"));
        const ToneColors tone = t.tone(ds_bits::debtStatusTone(status));
        const bool paid = status == QLatin1String("paid");
        const QRectF r = opt.rect;
        // The painter is shared with the other rows, so the fonts, pens and hints set here are
        // undone at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // A paid row gets no hover, in step with tapRow(), which ignores a click on it.
        if (!paid && (opt.state & QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            p->setBrush(theme::withOpacity(t.text, 0.04));
            p->drawRoundedRect(r.adjusted(0, 1, 0, -1), theme::radius::lg, theme::radius::lg);
        }
        // The dot is 18 px wide and starts 4 px from the left edge, so its centre lies 13 px in.
        const QPointF c(r.left() + 4 + 9, r.center().y());
        p->setPen(Qt::NoPen);
        p->setBrush(tone.soft);
        p->drawEllipse(c, 9, 9);
        p->setBrush(tone.fg);
        p->drawEllipse(c, 5, 5);

        // The amount is measured first and is not cut; the title and the time below it share what
        // is left.
        const QString amount = desk_panel::rowAmount(debt);
        const QFont af = DsType::text(15, {.weight = 700}).withTabularFigures().font;
        const QFontMetricsF afm(af);
        const qreal aw = afm.horizontalAdvance(amount);
        p->setFont(af);
        p->setPen(paid ? t.okStrong : tone.strong);
        p->drawText(QRectF(r.right() - aw - 4, r.top(), aw + 2, r.height()), Qt::AlignVCenter | Qt::AlignRight, amount);

        const qreal x = r.left() + 4 + 18 + 10;
        // In a row from 0 to 300 with an amount of 80, the text starts at 32 and has 300 - 80 - 4
        // - 10 - 32 = 174 px. The lower bound of zero keeps a very narrow row from giving a
        // negative width.
        const qreal w = std::max<qreal>(0, r.right() - aw - 4 - 10 - x);
        const QFont tf = DsType::text(14, {.weight = 600}).font;
        const QFont sf = DsType::text(12, {.weight = 500}).font;
        const QFontMetricsF tfm(tf), sfm(sf);
        // Centres the two lines and the 2 px between them as one block: lines of 18 and 15 in a
        // height of 56 start 10.5 px down.
        const qreal top = r.top() + (r.height() - tfm.height() - sfm.height() - 2) / 2;
        p->setFont(tf);
        p->setPen(t.text);
        p->drawText(QRectF(x, top, w, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tfm.elidedText(desk_panel::rowTitle(debt), Qt::ElideRight, w));
        p->setFont(sf);
        p->setPen(t.muted);
        p->drawText(QRectF(x, top + tfm.height() + 2, w, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sfm.elidedText(format::fmtDateTime(debt.createdAt()), Qt::ElideRight, w));
        p->restore();
    }

private:
    QWidget* view_;
};

QLabel* dpLabel(const QString& text, qreal size, int weight, const QColor& color) {
    return ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}));
}

} // namespace

// ---- rules ------------------------------------------------------------------------------------

namespace desk_panel {

// An overdue customer is shown as bad whatever the trust level, but only while something is owed:
// overdue days with a zero balance fall through to the level's own tone. Without trust data the
// tone is the neutral accent.
QString panelTone(const CustomerDetail& d) {
    const std::optional<Trust> tr = d.trust();
    if (d.n("balance") > 0 && tr && tr->overdueDays() > 0) return QStringLiteral("bad");
    if (tr) return trust::trustTone(tr->level());
    return QStringLiteral("accent");
}

// The last entry carries the whole balance, which may be zero or have a fraction; quickSelected()
// and the tap both round it.
QList<QuickAmount> quickAmounts(const CustomerDetail& d) {
    return {{QStringLiteral("200 000"), 200000},
            {QStringLiteral("500 000"), 500000},
            {dpTx("Hammasi", "Всё"), d.n("balance")}};
}

// The lower bound of 1 keeps an empty field from selecting the whole-balance button when the
// balance is 0. The amount is rounded as it is when a button fills the field, so 350000.4 matches
// a typed 350 000.
bool quickSelected(const QString& typed, double amount) {
    const qint64 v = format::amountValue(typed);
    return v >= 1 && v == json::jsRound(amount);
}

// Newest first. The sort is stable, so debts with the same creation time keep the order they came
// in, and it works on a copy, leaving the customer as it was.
QList<Debt> listedDebts(const CustomerDetail& d) {
    QList<Debt> out = d.debts();
    std::stable_sort(out.begin(), out.end(), [](const Debt& a, const Debt& b) { return a.createdAt() > b.createdAt(); });
    return out;
}

// The note stands in for the generic word when there is one. A paid debt ends with its status and
// leaves before the due date is added.
QString rowTitle(const Debt& debt) {
    const QString note = debt.s("note");
    QString title = note.isEmpty() ? dpTx("Qarz", "Долг") : note;
    if (debt.s("status", QStringLiteral("active")) == QLatin1String("paid"))
        return title + QStringLiteral(" · ") + i18n::t(QStringLiteral("statusPaid"));
    const QString due = debt.dueDate().value_or(QString());
    if (!due.isEmpty()) title += QStringLiteral(" · ") + dpTx("muddat", "срок") + QLatin1Char(' ') + format::isoToMasked(due);
    return title;
}

// A paid debt shows its full amount with a true minus sign, an open one what is still owed with a
// plus: 500 000 with 200 000 already paid reads as +300 000.
QString rowAmount(const Debt& debt) {
    if (debt.s("status", QStringLiteral("active")) == QLatin1String("paid"))
        return QStringLiteral("\u2212") + i18n::group(debt.amount());
    return QStringLiteral("+") + i18n::group(debt.amount() - debt.paidAmount());
}

// A customer without a due date gets a dash, so the line keeps its place; a limit of zero or less
// is left out.
QString dueLine(const CustomerDetail& d) {
    const std::optional<QString> due = CustomerDetailPage::earliestDue(d);
    QString line = dpTx("Muddat", "Срок") + QStringLiteral(": ") + (due ? format::isoToMasked(*due) : QStringLiteral("—"));
    const double limit = d.creditLimit();
    if (limit > 0) line += QStringLiteral(" · ") + dpTx("limit", "лимит") + QLatin1Char(' ') + i18n::group(limit);
    return line;
}

QString remindText(double balance) {
    return i18n::tx(QStringLiteral("Assalomu alaykum! Qarzingiz: ") + i18n::fmt(balance),
                    QStringLiteral("Здравствуйте! Ваш долг: ") + i18n::fmt(balance));
}

} // namespace desk_panel

// The delegate paints from the debt itself, so these roles serve whatever reads the model by role.
// The id is stored as qlonglong, and the height must stay equal to the delegate's.
QVariant DeskDebtModel::roleData(const Debt& d, int role) const {
    if (role == Qt::DisplayRole) return desk_panel::rowTitle(d);
    if (role == Qt::UserRole) return QVariant::fromValue<qlonglong>(d.id());
    if (role == Qt::SizeHintRole) return QSize(0, CustomerDeskPanel::kRowHeight);
    return {};
}

// ---- the panel --------------------------------------------------------------------------------

CustomerDeskPanel::CustomerDeskPanel(CustomerDetailPage* card, const CustomerDetail& d, QWidget* parent)
    : QWidget(parent), card_(card), tone_(desk_panel::panelTone(d)) {
    setObjectName(QStringLiteral("customerDeskPanel"));
    const AppTokens& t = tk(card);
    const CustomerCardState& st = *card->state();
    // Decided once here: it controls whether the quick amounts take a tap and whether the pay
    // button is usable.
    anyOpen_ = !CustomerDetailPage::openDebts(d).isEmpty();
    // The handlers below can run after the page is gone, so they capture this guarded pointer and
    // test it instead of the raw one.
    QPointer<CustomerDetailPage> owner(card);
    const QString phone = d.s("phone");
    const bool hasPhone = CustomerDetailPage::hasPhone(d);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::xl, theme::space::xl, theme::space::xl, theme::space::xl);
    col->setSpacing(theme::space::base);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(theme::space::base);
    header->addWidget(new DpInitials(ds_bits::initialsOf(d.s("name")), tone_));
    auto* who = new QVBoxLayout;
    who->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(d.s("name"), DsType::text(17, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("cdp-name"));
    // A narrow panel (a 900 to 1180 desk) left "Dilshod Rahi…": the name wraps to a second line instead.
    name->setMaxLines(2);
    // This stretch and the one after the phone line centre the name and the phone beside the
    // initials, whether the name takes one line or two.
    who->addStretch(1);
    who->addWidget(name);
    if (hasPhone) {
        auto* l = new DsElidedText(format::formatPhoneSoft(phone), DsType::mono(t.muted, 13, 0.02, 500));
        l->setObjectName(QStringLiteral("cdp-phone"));
        // The number is read whole or not at all: a smaller size before a cut.
        l->setSmallestSize(10);
        who->addWidget(l);
    } else {
        auto* l = new DsElidedText(i18n::t(QStringLiteral("noPhone")), DsType::text(13, {.color = t.badStrong, .weight = 600}));
        l->setObjectName(QStringLiteral("cdp-no-phone"));
        who->addWidget(l);
    }
    who->addStretch(1);
    header->addLayout(who, 1);
    edit_ = new DpSquare(QStringLiteral("edit"), [](const AppTokens& k) { return k.surface2; },
                         [](const AppTokens& k) { return k.text; }, [owner] { if (owner) owner->_toggleEdit(); });
    edit_->setObjectName(QStringLiteral("cdp-edit"));
    edit_->setToolTip(i18n::t(QStringLiteral("edit")));
    header->addWidget(edit_);
    // The handler captures a copy of the number, not the customer, because d is a reference that
    // need not outlive the constructor.
    call_ = new DpSquare(QStringLiteral("call"), [](const AppTokens& k) { return k.okSoft; },
                         [](const AppTokens& k) { return k.okStrong; },
                         hasPhone ? DsTap([phone] { async::detach(links::callPhone(phone), QStringLiteral("customer call")); })
                                  : DsTap());
    call_->setObjectName(QStringLiteral("cdp-call"));
    call_->setToolTip(i18n::t(QStringLiteral("chCall")));
    header->addWidget(call_);
    col->addLayout(header);

    // Balance block.
    auto* block = new DpBalance;
    auto* bcol = new QVBoxLayout(block);
    bcol->setContentsMargins(18, theme::space::xl, 18, theme::space::xl);
    bcol->setSpacing(theme::space::xxs);
    bcol->addWidget(dpLabel(dpTx("Umumiy qarz", "Общий долг"), 13, 600, theme::withOpacity(kDpWhite, 0.82)));
    auto* figure = new DpFigure(i18n::group(d.n("balance")), i18n::t(QStringLiteral("currency")));
    bcol->addWidget(new Pop(figure, 6000ms));
    auto* due = dpLabel(desk_panel::dueLine(d), 13, 500, theme::withOpacity(kDpWhite, 0.82));
    due->setObjectName(QStringLiteral("cdp-due"));
    bcol->addWidget(due);
    // The sheen takes the block's own radius so that the two outlines agree, and the same 6000 ms
    // period as the figure's pop. The sheen, built around the block, is what goes into the column.
    auto* sheen = new Sheen(block, Sheen::Opts{.radius = DpBalance::kRadius, .period = 6000ms, .bandWidth = 70, .alpha = 0.18, .start = 0.58});
    sheen->setObjectName(QStringLiteral("cdp-sheen"));
    col->addWidget(sheen);

    // Payment box.
    col->addWidget(dpLabel(dpTx("To‘lov qabul qilish", "Принять оплату"), 13, 600, t.muted));
    amount_ = new AmountField({.label = dpTx("Summa", "Сумма")});
    amount_->setObjectName(QStringLiteral("cdp-amount"));
    // Filled before the signals are connected, so restoring the stored amount does not run the
    // handler while the quick buttons do not exist yet.
    amount_->setText(st.payAmount());
    connect(amount_, &FieldBase::changed, this, [this](const QString& v) {
        // The amount is stored at each change because changed() rebuilds the card, and the next
        // panel reads its text from the state.
        if (card_) card_->state()->setPayAmount(v);
        syncQuick();
    });
    // Enter is not held back by anyOpen_ or by a running payment; _panelPay() makes both checks
    // itself.
    connect(amount_, &FieldBase::submitted, this, [owner] {
        if (owner) async::detach(owner->_panelPay(), QStringLiteral("customer panel payment"));
    });
    col->addWidget(amount_);
    auto* quickRow = new QHBoxLayout;
    quickRow->setSpacing(theme::space::sm);
    amounts_ = desk_panel::quickAmounts(d);
    for (int i = 0; i < amounts_.size(); ++i) {
        const double value = amounts_[i].amount;
        // The field, the state and the selection are all set here, so the result does not rest on
        // setText emitting a change. A balance of 199999.6 fills in as 200 000.
        auto* b = new DpQuick(amounts_[i].label, anyOpen_ ? DsTap([this, value] {
            const QString text = format::formatAmount(QString::number(json::jsRound(value)));
            amount_->setText(text);
            if (card_) card_->state()->setPayAmount(text);
            syncQuick();
        })
                                                          : DsTap());
        b->setObjectName(QStringLiteral("cdp-quick-%1").arg(i));
        // quick_ grows in the order of amounts_, and syncQuick() relies on the same index meaning
        // the same button in both.
        quick_ << b;
        quickRow->addWidget(b, 1);
    }
    col->addLayout(quickRow);
    // Marks the button that matches an amount restored from the state.
    syncQuick();

    // The history's title row.
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(dpLabel(i18n::t(QStringLiteral("debtHistory")), 13, 600, t.muted));
    titleRow->addStretch(1);
    auto* add = new DsTappable;
    add->setObjectName(QStringLiteral("cdp-add-debt"));
    auto* addLay = new QHBoxLayout(add);
    addLay->setContentsMargins(theme::space::xxs, theme::space::hair, 0, theme::space::hair);
    addLay->addWidget(dpLabel(QStringLiteral("+ ") + i18n::t(QStringLiteral("addDebtBtn")), 13, 700, t.accentStrong));
    add->setOnTap([owner] { if (owner) owner->startDebt(); });
    add->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(add);
    col->addLayout(titleRow);

    // The debt list.
    const QList<Debt> listed = desk_panel::listedDebts(d);
    if (listed.isEmpty()) {
        auto* none = dpLabel(i18n::t(QStringLiteral("noDebts")), 14, 500, t.muted);
        none->setObjectName(QStringLiteral("cdp-no-debts"));
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(none, 1);
    } else {
        list_ = new PaintedListView({.focusable = false, .hover = true});
        list_->setObjectName(QStringLiteral("cdp-debts"));
        // A view does not take ownership of its model or its delegate, so the list is made the
        // parent of both and they go when it does.
        model_ = new DeskDebtModel(listed, list_);
        list_->setModel(model_);
        list_->setItemDelegate(new DpRowDelegate(list_));
        // Two rows stay visible in a low window; beyond that the list takes the spare height
        // through its stretch.
        list_->setMinimumHeight(kRowHeight * 2);
        connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { tapRow(i.row()); });
        col->addWidget(list_, 1);
    }

    // Remind and pay.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(theme::space::md);
    const double balance = d.n("balance");
    // With a phone the reminder is a text message, which needs nothing from the page; without one
    // it goes by Telegram through the page, and so needs the guard. The balance in the message is
    // the one this panel was built with.
    remind_ = new DpRemind([owner, phone, hasPhone, balance] {
        if (hasPhone) async::detach(links::sendSms(phone, desk_panel::remindText(balance)), QStringLiteral("customer remind"));
        else if (owner) async::detach(owner->_openTelegram(), QStringLiteral("customer telegram"));
    });
    bottom->addWidget(remind_);
    pay_ = new DpPay(st.paying(), anyOpen_, [owner] {
        if (owner) async::detach(owner->_panelPay(), QStringLiteral("customer panel payment"));
    });
    bottom->addWidget(pay_, 1);
    col->addLayout(bottom);
}

QSize CustomerDeskPanel::sizeHint() const { return {380, 680}; }

// More than one button can be selected at a time: a balance of exactly 200 000 matches both the
// first amount and the whole balance. The cast is sound because the constructor puts nothing but
// DpQuick buttons into quick_.
void CustomerDeskPanel::syncQuick() {
    const QString typed = amount_ ? amount_->text() : QString();
    for (int i = 0; i < quick_.size() && i < amounts_.size(); ++i)
        static_cast<DpQuick*>(quick_[i])->setSelected(desk_panel::quickSelected(typed, amounts_[i].amount));
}

void CustomerDeskPanel::tapRow(int row) {
    // The model is made only when there are debts to list, and the card or its loaded customer may
    // be missing by the time of a click.
    if (!model_ || row < 0 || row >= model_->rowCount() || !card_ || !card_->state()->detail()) return;
    const Debt debt = model_->debtAt(row);
    if (debt.s("status", QStringLiteral("active")) == QLatin1String("paid")) return;
    CustomerCardState* st = card_->state();
    // This way of paying goes past panelPay(), so it neither sets paying_ nor clears the amount
    // typed in the panel. payFn() carries its own guard, so the sheet may call it after the state
    // object is gone.
    auto sheet = debt_rows::showDebtPaySheet(card_, st->payFn(), i18n::t(QStringLiteral("acceptPayment")),
                                             CustomerDetailPage::_rowOf(debt), st->detail()->s("name"));
    async::detach(std::move(sheet), QStringLiteral("customer panel row payment"));
}

// ---- paying from the panel --------------------------------------------------------------------

QCoro::Task<void> CustomerDetailPage::_panelPay() {
    if (st_->paying() || !st_->detail()) co_return;
    // A copy, because a reload can replace the state's customer during the waits below, while the
    // picker and the chooser still work from this one.
    const CustomerDetail detail = *st_->detail();
    int64_t amount = format::amountValue(st_->payAmount());
    const QList<Debt> open = openDebts(detail);
    if (open.isEmpty()) co_return;
    // With no amount typed there is nothing to send yet, so the page's own picker takes over and
    // this payment ends with it.
    if (amount <= 0) {
        auto pick = _payPick(detail);
        co_await std::move(pick);
        co_return;
    }
    QPointer<CustomerDetailPage> self(this);
    std::optional<Debt> debt;
    // A single open debt is taken without asking. This path has no wait, so the checks made at the
    // top still hold.
    if (open.size() == 1) {
        debt = open.first();
    } else {
        auto chosen = chooseDebt(open, detail.s("name") + QStringLiteral(" · ") + i18n::fmt(double(amount)));
        debt = co_await std::move(chosen);
        // A payment started meanwhile (the field's Enter) keeps the one at a time.
        if (!debt || !self || st_->paying()) co_return;
    }
    const int64_t left = debt_rows::leftOf(_rowOf(*debt));
    // A typed 500 000 on a debt with 320 000 left sends 320 000; the rest is not spread over the
    // other debts.
    if (amount > left) amount = left;
    // A debt whose record leaves nothing owed gets no empty payment.
    if (amount <= 0) co_return;
    // Nothing is awaited between the last check of paying() and this call, so no other payment
    // from the panel can slip in before panelPay() raises its flag.
    auto pay = st_->panelPay(debt->id(), amount);
    co_await std::move(pay);
}
