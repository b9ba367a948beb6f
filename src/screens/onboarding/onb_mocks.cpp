/*
 * Builds small sample pictures of the app's screens for the tour from labels and painted boxes,
 * with fixed figures in place of shop data. The constructor picks one picture by its TourMock
 * value and stacks the parts in a column, using line, seg and pill for the repeated ones. Words
 * come from the translation table, amounts from the onb_mocks functions or from literals. Nothing
 * here reacts to the mouse. Most colours are read once while building, so a theme change needs a
 * new view to show fully.
 */
#include "screens/onboarding/onb_mocks.h"

#include "core/i18n.h"
#include "core/perms.h"
#include "screens/onboarding/onb_kit.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace onb_mocks {

// The names are translation keys, not texts; the constructor translates them when it builds the
// rows.
QList<CartLine> cartLines() {
    return {{QStringLiteral("tdMockBread"), 2, 4000}, {QStringLiteral("tdMockCola"), 1, 15000}};
}

// Summed from the same lines that the cart shows, so rows and total agree: 2 × 4000 + 1 × 15000 =
// 23000.
int64_t cartTotal() {
    int64_t sum = 0;
    for (const CartLine& l : cartLines()) sum += l.total();
    return sum;
}

QStringList paymentKeys() {
    // Cash has to stay first, because the constructor draws the first key as the selected segment.
    // The debt key is added only for a user with that right, so the bar has two or three segments.
    QStringList keys{QStringLiteral("payCash"), QStringLiteral("payCard")};
    if (Perms::can(QStringLiteral("pos_debt"))) keys << QStringLiteral("payDebt");
    return keys;
}

// The text is taken by value, so the replacing works on a copy. A translation that lacks a slot
// passes through unchanged.
QString fillAiSlots(QString text) {
    text.replace(QStringLiteral("{sum}"), i18n::fmt(1250000));
    text.replace(QStringLiteral("{profit}"), i18n::fmt(215000));
    return text;
}

// The raw table text: i18n::t would empty the slots it is not given.
QString aiAnswer() { return fillAiSlots(I18n::translate(QStringLiteral("tdAiAnswer"))); }

} // namespace onb_mocks

namespace {

// A rounded box in one colour, optionally raised with the card shadow's colour as a line.
class OnbMockBox : public QWidget {
public:
    // Leaving out the line colour gives an invalid QColor, which paintEvent takes to mean a flat
    // box with neither outline nor shadow. A radius of 0 asks for a separator.
    OnbMockBox(QColor fill, double radius, QColor line = {}) : fill_(fill), line_(line), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen one pixel wide is centred on the path, so the half-pixel inset keeps the outline
        // sharp and inside the widget. A box one pixel high shrinks to height 0 this way, which is
        // why it is handled apart below.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (line_.isValid()) {
            // A soft drop under a raised segment: the card shadow drawn as a second, offset box.
            p.setPen(Qt::NoPen);
            // The shadow is stronger in the dark theme, 0.4 against 0.1, where a faint one would
            // hardly show.
            p.setBrush(theme::withOpacity(QColor(0xFF101828), tk(this).dark ? 0.4 : 0.1));
            p.drawRoundedRect(r.translated(0, 1), radius_, radius_);
        }
        if (radius_ <= 0) {
            // A separator line: a plain fill, as a rounded box of one pixel would vanish.
            p.fillRect(rect(), fill_);
            return;
        }
        p.setPen(line_.isValid() ? QPen(line_, 1) : Qt::NoPen);
        p.setBrush(fill_);
        p.drawRoundedRect(r, radius_, radius_);
    }

private:
    QColor fill_, line_;
    double radius_;
};

QLabel* onbMockText(const QString& text, double size, int weight, QColor color, bool wrap = false) {
    QLabel* l = ds::plainLabel(text, DsType::text(size, {.color = color, .height = 1.3, .weight = weight}), wrap);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A label cut with an ellipsis when its share of the row is short.
class OnbMockElided : public QLabel {
public:
    OnbMockElided(const QString& text, double size, int weight, QColor color) : full_(text) {
        DsType::text(size, {.color = color, .weight = weight}).applyTo(this);
        // Plain text keeps markup characters in a name as they are, and the cut cannot fall inside
        // a tag.
        setTextFormat(Qt::PlainText);
        // With the Ignored policy a long text does not widen its row: the label takes the width
        // the layout has left for it, down to the 10 pixels set below.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(10);
        setText(full_);
    }
    QString full() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Cut from full_ and not from the text on show, so letters come back when the label grows.
        // The new text has another width hint, but the Ignored policy keeps it from affecting the
        // row.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

} // namespace

// Only the name has a stretch factor and can be cut; quantity and sum keep their full width, so
// the amounts stay readable in a narrow row. The row has no parent until the caller adds it to a
// layout.
QWidget* TourMockView::line(const QString& name, int64_t qty, int64_t price) {
    const AppTokens& t = tk();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("tourMockLine"));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::sm);
    auto* n = new OnbMockElided(name, 13, 600, t.text);
    n->setObjectName(QStringLiteral("tourMockLineName"));
    // The texts have sizes 13 and 12, so they are lined up by baseline and not by their boxes.
    lay->addWidget(n, 1, Qt::AlignBaseline);
    auto* q = onbMockText(QString::number(qty) + QStringLiteral(" × ") + i18n::fmt(double(price)), 12, 400, t.muted);
    q->setObjectName(QStringLiteral("tourMockLineQty"));
    lay->addWidget(q, 0, Qt::AlignBaseline);
    // Multiplied as integers and turned into a double only for formatting: 2 at 4000 shows as
    // 8000.
    auto* sum = onbMockText(i18n::fmt(double(qty * price)), 13, 700, t.text);
    sum->setObjectName(QStringLiteral("tourMockLineTotal"));
    lay->addWidget(sum, 0, Qt::AlignBaseline);
    return row;
}

QWidget* TourMockView::seg(const QString& text, bool selected) {
    const AppTokens& t = tk();
    // An unselected segment is also a box, only transparent, so both kinds have the same margins
    // and the texts line up.
    auto* box = selected ? new OnbMockBox(t.surface, 8, t.line) : new OnbMockBox(Qt::transparent, 8);
    box->setObjectName(selected ? QStringLiteral("tourMockSegOn") : QStringLiteral("tourMockSeg"));
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(theme::space::xs, theme::space::xs, theme::space::xs, theme::space::xs);
    auto* l = new OnbMockElided(text, 12, selected ? 700 : 500, selected ? t.text : t.muted);
    l->setAlignment(Qt::AlignCenter);
    lay->addWidget(l);
    return box;
}

QWidget* TourMockView::pill(const QString& text) {
    const AppTokens& t = tk();
    // Without a line colour the pill stays flat, unlike the raised segment.
    auto* box = new OnbMockBox(t.accentSoft, 12);
    box->setObjectName(QStringLiteral("tourMockPill"));
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(theme::space::sm, 5, theme::space::sm, 5);
    auto* l = new OnbMockElided(text, 12, 700, t.accentStrong);
    l->setAlignment(Qt::AlignCenter);
    lay->addWidget(l);
    return box;
}

TourMockView::TourMockView(TourMock mock, QWidget* parent) : QWidget(parent), mock_(mock) {
    setObjectName(QStringLiteral("tourMock"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    onb_kit::markHidden(this);
    const AppTokens& t = tk();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::base);
    col->setSpacing(theme::space::sm);
    auto* cap = onbMockText(i18n::t(QStringLiteral("tourMockCap")).toUpper(), 10, 700, t.muted);
    cap->setObjectName(QStringLiteral("tourMockCap"));
    col->addWidget(cap);
    // The local name hides QObject::tr inside this constructor, so the short calls below look up
    // keys in the app's own table.
    const auto tr = [](const char* key) { return i18n::t(QString::fromUtf8(key)); };

    switch (mock_) {
    case TourMock::Cart: {
        for (const onb_mocks::CartLine& l : onb_mocks::cartLines()) col->addWidget(line(i18n::t(l.nameKey), l.qty, l.price));
        auto* sep = new OnbMockBox(t.line, 0);
        // The box holds nothing that would give it a height, so the one pixel has to be set.
        sep->setFixedHeight(1);
        col->addWidget(sep);
        auto* total = new QWidget;
        auto* tl = new QHBoxLayout(total);
        tl->setContentsMargins(0, 0, 0, 0);
        // The caption takes the spare width and pushes the sum to the right edge.
        tl->addWidget(onbMockText(tr("tdMockTotal"), 13, 700, t.text), 1);
        auto* sum = onbMockText(i18n::fmt(double(onb_mocks::cartTotal())), 14, 800, t.text);
        sum->setObjectName(QStringLiteral("tourMockTotal"));
        tl->addWidget(sum);
        col->addWidget(total);
        break;
    }
    case TourMock::Payment: {
        auto* bar = new OnbMockBox(t.surface2, 10);
        bar->setObjectName(QStringLiteral("tourMockSegments"));
        auto* bl = new QHBoxLayout(bar);
        bl->setContentsMargins(3, 3, 3, 3);
        bl->setSpacing(3);
        const QStringList keys = onb_mocks::paymentKeys();
        // Equal stretch and labels that ignore their text width give equal segments: each gets
        // half the bar with two keys, a third with three.
        for (int i = 0; i < keys.size(); ++i) bl->addWidget(seg(i18n::t(keys[i]), i == 0), 1);
        col->addWidget(bar);
        col->addWidget(onbMockText(tr("splitPay"), 12, 600, t.accentStrong));
        break;
    }
    case TourMock::DebtSale: {
        auto* field = new OnbMockBox(t.surface, 10, t.line);
        auto* fl = new QHBoxLayout(field);
        fl->setContentsMargins(theme::space::base, theme::space::sm, theme::space::base, theme::space::sm);
        // The prefix ends in a space of its own, so the layout adds none between the two labels.
        fl->setSpacing(0);
        fl->addWidget(onbMockText(QStringLiteral("+998 "), 14, 500, t.muted));
        fl->addWidget(onbMockText(QStringLiteral("90 123 45 67"), 14, 600, t.text), 1);
        col->addWidget(field);
        auto* who = new QWidget;
        auto* wl = new QHBoxLayout(who);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->setSpacing(0);
        wl->addWidget(onbMockText(tr("tdMockNewCustomer") + QStringLiteral(": "), 12, 400, t.muted));
        // The stretch goes to the last label, which keeps the name right after its caption instead
        // of spreading the two apart.
        wl->addWidget(onbMockText(tr("tdCustomer"), 12, 700, t.text), 1);
        col->addWidget(who);
        break;
    }
    case TourMock::Finish: {
        auto* bar = new OnbMockBox(t.accent, 12);
        auto* bl = new QHBoxLayout(bar);
        bl->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
        // The amount is a literal equal to cartTotal(), 23000. If the sample lines change, this
        // number has to be changed with them.
        auto* l = onbMockText(QStringLiteral("✓ ") + tr("finishSale") + QStringLiteral(" · ") + i18n::fmt(23000), 14, 700,
                              QColor(Qt::white));
        l->setAlignment(Qt::AlignCenter);
        l->setObjectName(QStringLiteral("tourMockFinish"));
        bl->addWidget(l);
        col->addWidget(bar);
        break;
    }
    case TourMock::Customer: {
        auto* card = new OnbMockBox(t.surface, 12, t.line);
        auto* cl = new QVBoxLayout(card);
        cl->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
        cl->setSpacing(theme::space::hair);
        cl->addWidget(onbMockText(tr("tdCustomer"), 14, 700, t.text));
        auto* debt = onbMockText(i18n::fmt(120000), 15, 800, t.bad);
        debt->setObjectName(QStringLiteral("tourMockDebt"));
        cl->addWidget(debt);
        cl->addWidget(onbMockText(tr("tdMockTrust"), 12, 600, t.okStrong));
        col->addWidget(card);
        auto* pills = new QWidget;
        auto* pl = new QHBoxLayout(pills);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(theme::space::xs);
        // Equal stretch gives each pill half the row, and a caption too long for its half ends in
        // an ellipsis.
        pl->addWidget(pill(tr("tdMockAcceptPay")), 1);
        pl->addWidget(pill(tr("tdMockTelegram")), 1);
        col->addWidget(pills);
        break;
    }
    case TourMock::Ai: {
        // The lambda uses the column and the colours by reference, which is fine because it is
        // called only inside this constructor.
        const auto bubble = [&](const QString& text, bool mine, const QString& name) {
            auto* row = new QWidget;
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(0, 0, 0, 0);
            rl->setSpacing(0);
            auto* b = mine ? new OnbMockBox(t.accent, 14) : new OnbMockBox(t.surface, 14, t.line);
            b->setObjectName(name);
            auto* bl = new QVBoxLayout(b);
            bl->setContentsMargins(theme::space::md, 7, theme::space::md, 7);
            // This is the one text here that wraps, so the height of a bubble depends on the width
            // it gets.
            bl->addWidget(onbMockText(text, 12, mine ? 600 : 400, mine ? QColor(Qt::white) : t.text, true));
            // The question takes 85 % of the width on the right, the answer 92 % on the left.
            if (mine) {
                // The factors of each row add up to 100 and so read as percentages. The order of
                // stretch and bubble decides the side.
                rl->addStretch(15);
                rl->addWidget(b, 85);
            } else {
                rl->addWidget(b, 92);
                rl->addStretch(8);
            }
            col->addWidget(row);
        };
        bubble(tr("tdAiQuestion"), true, QStringLiteral("tourMockQuestion"));
        // Not looked up through tr, since the answer has slots that need their sample amounts.
        bubble(onb_mocks::aiAnswer(), false, QStringLiteral("tourMockAnswer"));
        break;
    }
    }
}

// Gives the wording as written, even where a narrow row shows it cut. The caption comes back in
// capitals, as it was set.
QStringList TourMockView::texts() const {
    QStringList out;
    for (const QLabel* l : findChildren<QLabel*>()) {
        // OnbMockElided has no Q_OBJECT macro, so qobject_cast cannot tell it from a plain QLabel
        // and dynamic_cast is used.
        if (const auto* e = dynamic_cast<const OnbMockElided*>(l)) out << e->full();
        else out << l->text();
    }
    return out;
}

void TourMockView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Read at paint time, so the background follows the theme on the next repaint, unlike the
    // colours passed to the parts.
    p.setBrush(tk(this).bg);
    p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
}
