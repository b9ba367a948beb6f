/*
 * Lets the seller agree on a new total and turns it into a discount for the cart. The amount field
 * is the single source: chips write into it, and refresh() reads it through figures() to update
 * the former total, chips, discount and sum to pay. Applying computes the figures once more and
 * pops the sheet with the discount, not with the new total; clearing pops zero. showBargainSheet
 * hands that number to its caller, or no value when the sheet was closed without a choice.
 */
#include "screens/kassa/bargain_sheet.h"

#include "core/format.h"
#include "core/i18n.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/sheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

namespace bargain_sheet {

// Turns the field's text into the numbers shown and applied. Of the sum typed, what counts is the
// total narx::taqsimla gives for the rows; the discount is measured from that. If 180 000 is typed
// on a full 200 000 and the rows come to 180 000, off is 20 000 and percent 10.
Figures figures(const QList<SavdoQator>& rows, int64_t full, const QString& fieldText) {
    Figures f;
    // Typing more than the full price counts as the full price, so there is no negative discount.
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    f.typed = std::clamp<int64_t>(format::amountValue(fieldText), 0, std::max<int64_t>(full, 0));
    f.reached = narx::taqsimla(rows, double(f.typed)).total;
    f.off = std::max<int64_t>(0, full - f.reached);
    // Avoids a division by zero for an empty or free cart.
    f.percent = full < 1 ? 0.0 : double(f.off) * 100.0 / double(full);
    return f;
}

// Rounding step that grows with the total. The limits are inclusive: 1 000 000 takes 10 000, while
// 999 999 still takes 5 000.
int64_t stepFor(int64_t full) {
    if (full >= 1'000'000) return 10'000;
    if (full >= 100'000) return 5'000;
    if (full >= 10'000) return 1'000;
    return 500;
}

int64_t roundedFor(int64_t full) {
    if (full <= 0) return 0;
    const int64_t step = stepFor(full);
    // Integer division drops the remainder, so the result is rounded down: 127 300 has the step 5
    // 000, 127 300 / 5 000 is 25, and the result is 125 000. A total below 500 gives 0.
    return full / step * step;
}

// New total after n percent off, rounded half up without floating point. For 12 345 and 15
// percent: 85 x 12 345 x 2 + 100 = 2 098 750, and divided by 200 that is 10 493. An exact half
// goes up: 10 with 5 percent off is 9.5 and gives 10. The rounding holds for totals from zero up.
int64_t percentChipValue(int64_t full, int n) {
    // floor((100 - n) x full / 100 + 0.5) in whole numbers.
    return ((100 - n) * full * 2 + 100) / 200;
}

// The percentage follows only when there is a discount, with one decimal below 10 and none from 10
// on: 4 gives "4.0%", 12.4 gives "12%". Both parts carry the true minus sign, not a hyphen.
QString offText(int64_t off, double percent) {
    const QString minus = QString(QChar(0x2212));
    QString s = minus + i18n::fmt(double(off));
    if (off >= 1)
        s += QStringLiteral(" · ") + minus + QString::number(percent, 'f', percent < 10 ? 1 : 0) + QLatin1Char('%');
    return s;
}

QCoro::Task<std::optional<int64_t>> showBargainSheet(QWidget* context, int64_t discount, int64_t full,
                                                     QList<SavdoQator> rows) {
    // The builder copies the sums and the rows, so the sheet does not depend on the caller's list.
    const sheets::ContentBuilder build = [discount, full, rows](QWidget* sheet) {
        return new BargainBody(sheet, discount, full, rows);
    };
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("bargainTitle"));
    opts.subtitle = i18n::t(QStringLiteral("bargainHint"));
    opts.handleAnim = Kfs::opacityPulse(QStringLiteral("aGrab"), 3000ms, 0.55);
    // The type has to match the qlonglong that the body's two buttons put into the QVariant.
    QCoro::Task<std::optional<qlonglong>> shown = sheets::showSheet<qlonglong>(context, build, opts);
    const std::optional<qlonglong> v = co_await std::move(shown);
    // No value means the sheet was closed without a choice, and the caller should keep the
    // discount it has. Zero is a real answer: the discount was cleared.
    if (!v) co_return std::nullopt;
    co_return int64_t(*v);
}

} // namespace bargain_sheet

namespace {

// A 44-px stadium: accent-soft with an accent border when selected, else the raised surface.
class BargainChip : public DsChip {
public:
    BargainChip(const QString& label, DsTap tap) : DsChip(label, false, std::move(tap)) {
        setChipHeight(44);
        setCursor(Qt::PointingHandCursor);
    }
    // Measures with the same font that paintEvent draws with; a change to one has to go into the
    // other. The width is rounded up so that the text is not cut, plus 14 px on each side: 40.2 px
    // of text makes a chip of 69 px.
    QSize sizeHint() const override {
        const QFontMetricsF fm(DsType::text(15, {.weight = 700}).font);
        return {int(std::ceil(fm.horizontalAdvance(label()))) + 28, 44};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        // The half-pixel inset puts the 1-px border on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(selected() ? t.accent : t.line, 1));
        p.setBrush(selected() ? t.accentSoft : t.surface2);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(DsType::text(15, {.weight = 700}).font);
        p.setPen(selected() ? t.accentStrong : t.text);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, label());
    }
};

// Wraps the row's children as they need, 8 px apart.
class WrapRow : public QWidget {
public:
    explicit WrapRow(QWidget* parent = nullptr) : QWidget(parent) {}
    // Takes the widget over as a child and tells the outer layout that the height may have
    // changed. The widget gets its position later, in resizeEvent.
    void add(QWidget* w) {
        w->setParent(this);
        items_ << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures without moving anything, so the layout can ask for the height at any width before
    // the row is resized.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {300, place(300, false)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // One pass serves both measuring and placing, so the height reported matches the places given.
    // With items of 69 x 44 in a width of 300, four fit exactly (231 + 69 = 300), the fifth starts
    // a second line at y = 52, and the height is 96. Without items it is 0.
    int place(int width, bool apply) const {
        int x = 0, y = 0, line = 0;
        for (QWidget* w : items_) {
            const QSize s = w->sizeHint();
            // The x > 0 test lets an item wider than the row stay at the start of its line;
            // otherwise it would leave an empty line above itself.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 8;
                line = 0;
            }
            if (apply) w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 8;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget*> items_;
};

QLabel* plain(const QString& text, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Gives a widget a column without margins. It also prepares chipsSlot_ and paysSlot_, whose
// layout() is later used without a null check.
QVBoxLayout* bargainColumn(QWidget* w) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return lay;
}

// The pop of the figure to pay: still until 0.64, 1.07 at 0.7, back from 0.78 (4 s).
const KfSpec& bargainPop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aPop");
        k.period = 4000ms;
        // Over 4 s the figure starts to grow at 2.56 s, peaks at 2.8 s and is back to its size at
        // 3.12 s. It ends at the scale it began with, so the loop repeats without a jump.
        k.scale = anim::Track{{0, 1}, {0.64, 1}, {0.7, 1.07}, {0.78, 1}, {1, 1}};
        return k;
    }();
    return s;
}

} // namespace

// Builds the fixed parts once; whatever depends on the typed amount is left empty or neutral and
// filled by the refresh() at the end. full is the total before the discount, and discount is the
// one already in force.
BargainBody::BargainBody(QWidget* sheet, int64_t discount, int64_t full, QList<SavdoQator> rows, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), full_(full) {
    setObjectName(QStringLiteral("bargainSheet"));
    // The tokens are read from the sheet because the body itself is created without a parent in
    // showBargainSheet.
    const AppTokens& t = tk(sheet);
    auto* col = bargainColumn(this);

    // The former total.
    auto* wasRow = new QWidget;
    auto* wasLay = new QHBoxLayout(wasRow);
    wasLay->setContentsMargins(theme::space::lg, 0, theme::space::lg, 0);
    auto* wasLabel = plain(i18n::t(QStringLiteral("bargainWas")) + QStringLiteral(" · ") +
                           QString::number(rows_.size()) + QLatin1Char(' ') + i18n::t(QStringLiteral("itemsShort")));
    DsType::text(14, {.color = t.muted}).applyTo(wasLabel);
    wasLay->addWidget(wasLabel, 1);
    was_ = plain(i18n::fmt(double(full_)));
    was_->setObjectName(QStringLiteral("bargainWas"));
    wasLay->addWidget(was_);
    auto* wasCard = new DsCard(wasRow);
    wasCard->setColor(t.surface2);
    wasCard->setRadius(14);
    wasCard->setPadding(0);
    wasCard->setFixedHeight(44);
    col->addWidget(wasCard);
    col->addSpacing(theme::space::base);

    // The new total.
    const int64_t agreed = std::max<int64_t>(0, full_ - discount);
    field_ = new AmountField(AmountField::Params{.label = i18n::t(QStringLiteral("bargainNewTotal")), .autofocus = true, .big = true});
    field_->setObjectName(QStringLiteral("bargainField"));
    // The text is set before the signal is connected, so refresh() cannot run from here while the
    // labels, the card and the slots it touches are still to be made.
    field_->setText(format::formatAmount(QString::number(agreed)));
    connect(field_, &FieldBase::changed, this, [this] { refresh(); });
    col->addWidget(new GlowPulse(G1Glows::aField(t.accentSoft), field_, GlowPulse::Opts{.radius = 16.0}));
    col->addSpacing(theme::space::base);

    // The chips.
    for (int n : {5, 10, 15, 20}) chipValues_ << bargain_sheet::percentChipValue(full_, n);
    const int64_t rounded = bargain_sheet::roundedFor(full_);
    // An already round total gets no such chip, as it would offer no discount: 200 000 rounds to
    // itself. When present it comes fifth, after the four percentages, and buildChips counts on
    // that order.
    if (rounded < full_) chipValues_ << rounded;
    chipsSlot_ = new QWidget;
    bargainColumn(chipsSlot_);
    col->addWidget(chipsSlot_);
    col->addSpacing(theme::space::lg);

    // The discount and what the customer pays.
    auto* inner = new QWidget;
    auto* innerCol = bargainColumn(inner);
    auto* offRow = new QWidget;
    offRow->setMinimumHeight(44);
    auto* offLay = new QHBoxLayout(offRow);
    offLay->setContentsMargins(0, 0, 0, 0);
    auto* offLabel = plain(i18n::t(QStringLiteral("bargainOff")));
    DsType::text(14, {.color = t.muted}).applyTo(offLabel);
    offLay->addWidget(offLabel, 1);
    off_ = plain(QString());
    off_->setObjectName(QStringLiteral("bargainOffText"));
    // Starts switched off; refresh() turns the glow on while there is a discount.
    offGlow_ = new GlowPulse(G1Glows::aGlowOff(), off_, GlowPulse::Opts{.radius = 8.0, .enabled = false});
    offLay->addWidget(offGlow_);
    innerCol->addWidget(offRow);
    auto* hair = new QWidget;
    hair->setFixedHeight(1);
    // A plain QWidget paints no background of its own, so the hairline is its Window colour filled
    // in over 1 px of height.
    hair->setAutoFillBackground(true);
    QPalette hp = hair->palette();
    hp.setColor(QPalette::Window, t.hairline);
    hair->setPalette(hp);
    innerCol->addWidget(hair);
    auto* paysRow = new QWidget;
    paysRow->setMinimumHeight(52);
    auto* paysLay = new QHBoxLayout(paysRow);
    paysLay->setContentsMargins(0, 0, 0, 0);
    auto* paysLabel = plain(i18n::t(QStringLiteral("bargainPays")));
    DsType::text(15, {.color = t.text, .weight = 600}).applyTo(paysLabel);
    paysLay->addWidget(paysLabel, 1);
    paysSlot_ = new QWidget;
    bargainColumn(paysSlot_);
    paysLay->addWidget(paysSlot_);
    innerCol->addWidget(paysRow);
    box_ = new DsCard(inner);
    box_->setRadius(18);
    box_->setPadding(QMargins(16, 2, 16, 2));
    col->addWidget(box_);
    col->addSpacing(theme::space::xl);

    // The figures are worked out again at the tap, so the discount matches the field's text at
    // that moment. It is taken from the total the rows reach, as shown on the sheet, not from the
    // number typed.
    apply_ = new DsButton(i18n::t(QStringLiteral("bargainApply")), [this, sheet] {
        if (auto* nav = Navigator::of(sheet)) nav->pop(QVariant(qlonglong(figures().off)));
    });
    apply_->setObjectName(QStringLiteral("bargainApply"));
    apply_->setIcon(QStringLiteral("check"));
    apply_->setButtonHeight(56);
    apply_->setExpand(true);
    // Apply and clear stay in sight under the scrolling figures.
    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("bargainActions"));
    auto* actionsCol = new QVBoxLayout(actions);
    actionsCol->setContentsMargins(0, 0, 0, 0);
    actionsCol->setSpacing(theme::space::sm);
    actionsCol->addWidget(apply_);
    col->addWidget(actions);

    // Clearing is offered only when the sheet was opened with a discount in force.
    if (discount > 0) {
        auto* clear = new DsTappable;
        clear->setObjectName(QStringLiteral("bargainClear"));
        clear->setMinimumHeight(44);
        clear->setCursor(Qt::PointingHandCursor);
        auto* clearLay = new QHBoxLayout(clear);
        clearLay->setContentsMargins(0, 0, 0, 0);
        auto* clearText = plain(i18n::t(QStringLiteral("bargainClear")));
        clearText->setAlignment(Qt::AlignCenter);
        DsType::text(15, {.color = t.badStrong, .weight = 600}).applyTo(clearText);
        clearLay->addWidget(clearText);
        clear->setOnTap([sheet] {
            // Pops an explicit zero, which differs from closing the sheet without a value.
            if (auto* nav = Navigator::of(sheet)) nav->pop(QVariant(qlonglong(0)));
        });
        clear_ = clear;
        actionsCol->addWidget(clear);
    }
    sheets::pinActions(sheet, actions);
    // Has to come last, because it uses the labels, the card, the glow and both slots made above.
    refresh();
}

// Replaces the whole row of chips to match chipsSelected_, which refresh() must set beforehand.
void BargainBody::buildChips() {
    auto* lay = chipsSlot_->layout();
    while (QLayoutItem* it = lay->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            // Hidden at once because deleteLater waits for the event loop. Deleting directly would
            // be wrong here: a tapped chip reaches this code through _set() and refresh(), so its
            // own handler may still be running.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it held.
        delete it;
    }
    chips_.clear();
    auto* row = new WrapRow;
    for (int i = 0; i < chipValues_.size(); ++i) {
        const int64_t v = chipValues_[i];
        // The first four labels are derived from the index, 5 x (i + 1), so index 2 reads 15
        // percent. They must agree with the list of percentages in the constructor. The rounded
        // total shows its amount instead.
        const QString label = i < 4 ? QString(QChar(0x2212)) + QString::number(5 * (i + 1)) + QLatin1Char('%')
                                    : i18n::group(double(v));
        auto* chip = new BargainChip(label, [this, v] { _set(v); });
        chip->setObjectName(i < 4 ? QStringLiteral("bargainChip-%1").arg(5 * (i + 1)) : QStringLiteral("bargainChip-round"));
        // Bit i of the mask belongs to chip i.
        const bool on = (chipsSelected_ >> i) & 1;
        chip->setSelected(on);
        chips_ << chip;
        // The row holds the breathing wrapper, not the chip itself, so it is the wrapper's size
        // that decides where lines break. The 22 is half the chip's height of 44, which matches
        // its round ends.
        row->add(new BreathOn(Glows::zmBreath(), on, 22, std::nullopt, chip));
    }
    lay->addWidget(row);
    row->show();
}

bargain_sheet::Figures BargainBody::figures() const { return bargain_sheet::figures(rows_, full_, field_->text()); }

// Shared path of all chips: the amount goes through the field like typed text. The refresh is
// called directly, so the figures do not depend on the field signalling a change made in code.
void BargainBody::_set(int64_t amount) {
    field_->setText(format::formatAmount(QString::number(amount)));
    refresh();
}

QString BargainBody::offShown() const { return off_->text(); }
QString BargainBody::wasShown() const { return was_->text(); }
bool BargainBody::wasStruck() const { return was_->font().strikeOut(); }

// Brings everything in line with the field, from one set of figures so that the parts agree. Cheap
// styling is redone on each call; the chips and the large figure are rebuilt only on a change.
void BargainBody::refresh() {
    const AppTokens& t = tk(this);
    const bargain_sheet::Figures f = figures();
    const bool off = f.off >= 1;

    DsTextStyle wasStyle = DsType::text(17, {.color = off ? t.muted : t.text, .weight = 700});
    wasStyle.font.setStrikeOut(off);
    wasStyle.applyTo(was_);

    // The selected chip breathes: the row is made again when the selection moves.
    int selected = 0;
    // A mask and not an index, since two chips can stand for the same sum. For a full 5 263, both
    // 5 percent off and the rounded total are 5 000, so typing that sets bits 0 and 4, a mask of
    // 17. The typed amount is compared, not the reached one, so a tapped chip lights up even if
    // the rows come to another total.
    for (int i = 0; i < chipValues_.size(); ++i)
        if (chipValues_[i] == f.typed) selected |= 1 << i;
    // Leaves the row alone while typing does not move the selection. chipsSelected_ must start at
    // a value no selection can produce, or a first refresh without a match would leave the row
    // empty.
    if (selected != chipsSelected_) {
        chipsSelected_ = selected;
        buildChips();
    }

    off_->setText(bargain_sheet::offText(f.off, f.percent));
    DsType::text(16, {.color = off ? t.okStrong : t.muted, .weight = 700}).applyTo(off_);
    offGlow_->setLoopEnabled(off);
    box_->setColor(off ? t.okSoft : t.surface2);
    box_->setBorder(off ? t.ok : t.line);

    // The figure is made anew when its amount changes and otherwise kept, so its pop is not
    // restarted by every keystroke. As with the chips, paysShown_ has to start at an amount that
    // cannot be reached for the first figure to appear.
    if (f.reached != paysShown_) {
        paysShown_ = f.reached;
        auto* lay = paysSlot_->layout();
        while (QLayoutItem* it = lay->takeAt(0)) {
            if (QWidget* w = it->widget()) w->deleteLater();
            delete it;
        }
        auto* big = new DsBigNumber(i18n::group(double(f.reached)), i18n::t(QStringLiteral("currency")), 20);
        big->setObjectName(QStringLiteral("bargainPays"));
        lay->addWidget(new Kf(bargainPop(), big));
    }
}
