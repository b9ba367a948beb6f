// The cards of the intake form and their rebuild from the state.
#include "screens/intake/box_field.h"
#include "screens/intake/intake_rules.h"
#include "screens/intake/intake_view.h"
#include "screens/intake/intake_parts.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/product_rules.h"
#include "core/session.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/plain_label.h"
#include "ui/scanner/scan_listener.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Lets the code below name translations by plain literals; the key is read as Latin-1.
QString icT(const char* key, const i18n::Params& params = {}) { return i18n::t(QString::fromLatin1(key), params); }

// Only digits, "." and ",": quantities and gold weights.
class IntakeDecimalFilter : public TextInputFormatter {
public:
    // Handing back the old value drops the whole change, so pasting "4.6g" over "4" leaves "4".
    // Only the characters are checked and not the shape of the number, which lets "4." through on
    // the way to "4.6".
    TextValue format(const TextValue& o, const TextValue& n) const override {
        for (QChar c : n.text)
            if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',')) return o;
        return n;
    }
};

// At most three digits: the warranty in months.
class IntakeWarrantyFilter : public TextInputFormatter {
public:
    // A fourth digit or a pasted "12 m" leaves the old text standing. Empty text passes, so the
    // field can be cleared.
    TextValue format(const TextValue& o, const TextValue& n) const override {
        if (n.text.size() > 3) return o;
        for (QChar c : n.text)
            if (!c.isDigit()) return o;
        return n;
    }
};

// Built once and shared by reference. The scale rests at 1 for the first 70 % of the 5000 ms,
// peaks at 1.06 after 3800 ms, dips to 0.99 at 4100 ms and settles back to 1 by the end, so the
// value pops briefly once in each period.
const KfSpec& intakePop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Pop");
        k.period = 5000ms;
        k.origin = {-1, 0};
        k.scale = anim::Track{{0, 1}, {0.7, 1}, {0.76, 1.06}, {0.82, 0.99}, {1, 1}};
        return k;
    }();
    return s;
}

// Each string is the chip's text and also the value written to the category, and a chip counts as
// selected only on an exact match. Respelling one would leave a category entered with the old
// spelling without a selected chip.
const QStringList& goldCategoryNames() {
    static const QStringList k = {QStringLiteral("Uzuk"),      QStringLiteral("Sirg'a"),   QStringLiteral("Zanjir"),
                                  QStringLiteral("Tros"),      QStringLiteral("Bilaguzuk"), QStringLiteral("Kulon"),
                                  QStringLiteral("Bilarzik"),  QStringLiteral("Komplekt"), QStringLiteral("Tish"),
                                  QStringLiteral("Lom")};
    return k;
}




// Two views side by side from 300 logical pixels, else one under the other.
class IntakeRow2 : public QWidget {
public:
    IntakeRow2(QWidget* a, QWidget* b) {
        lay_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        lay_->setContentsMargins(0, 0, 0, 0);
        lay_->setSpacing(theme::space::sm);
        // Equal stretch gives both views half the row. They are aligned to the top, so an error
        // line appearing under one field does not shift the box of the other.
        lay_->addWidget(a, 1, Qt::AlignTop);
        lay_->addWidget(b, 1, Qt::AlignTop);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // Only the width decides: 299 stacks the views and 300 puts them side by side. Stacking
        // makes the row taller but not wider, so the change cannot flip itself back.
        const auto dir = width() >= 300 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (lay_->direction() != dir) lay_->setDirection(dir);
    }

private:
    QBoxLayout* lay_;
};

// Captions and notes start where the field labels do, inside the focus ring's room.
QLabel* intakeCaption(const QString& text) {
    QLabel* l = ds::plainLabel(text, DsType::text(13, {.color = tk().muted, .weight = 600}), true);
    l->setContentsMargins(theme::space::xs, 0, theme::space::xxs, 0);
    return l;
}

// Asks label and selected once per item while building, so the chips are handed the state of that
// moment and a changed value needs a new set. pick is copied into each chip together with its item
// and runs long after this call, so whatever it captures must live as long as the chips do. The
// object name joins prefix and item, as in "size_XL".
QWidget* intakeChips(const QStringList& items, const std::function<QString(const QString&)>& label,
                     const std::function<bool(const QString&)>& selected, const std::function<void(const QString&)>& pick,
                     const QString& namePrefix) {
    auto* w = new QWidget;
    auto* flow = new FlowLayout(w, 8);
    for (const QString& item : items) {
        auto* chip = new DsChip(label(item), selected(item), [pick, item] { pick(item); });
        chip->setObjectName(namePrefix + item);
        flow->addWidget(chip);
    }
    return w;
}

QWidget* intakeCard(QWidget* body) {
    auto* card = new DsCard(body);
    card->setPadding(16);
    card->setRadius(24);
    card->setShadow(true);
    return card;
}



// A strip in a tone's soft colour: icon, text and an optional action at the end.
QWidget* intakeLinkStrip(QWidget* icon, const QString& text, const QString& tone, QWidget* action, const char* name) {
    const ToneColors c = tk().tone(tone);
    auto* strip = new IntakeSoftBox(c.soft, 14);
    strip->setObjectName(QString::fromLatin1(name));
    strip->setMinimumHeight(44);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(theme::space::base, theme::space::xs, theme::space::sm, theme::space::xs);
    row->setSpacing(theme::space::md);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* label = ds::plainLabel(text, DsType::text(14, {.color = c.strong, .weight = 600}), true);
    label->setObjectName(QStringLiteral("stripText"));
    row->addWidget(label, 1);
    if (action) row->addWidget(action, 0, Qt::AlignVCenter);
    return strip;
}

} // namespace

// --- building ------------------------------------------------------------------

void IntakeView::build_(QWidget* deskTabs) {
    // The cards are built in the order they are stacked, and one step depends on it:
    // productCard_() makes the size field that goldCard_() places beside the weight, so it has to
    // run first. The gold card exists only if the state says gold at this moment. relayout_()
    // comes last, when the column holds its cards.
    intakeColumn(this, 0);
    deskTabs_ = deskTabs;
    formCards_ = new QWidget;
    formCards_->setObjectName(QStringLiteral("intakeFormCards"));
    auto* col = intakeColumn(formCards_, 14);
    col->addWidget(scanCard_());
    col->addWidget(productCard_());
    if (st_.gold) col->addWidget(goldCard_());
    col->addWidget(qtyPriceCard_());
    relayout_();
}

// Fields are made once here and stay, so a refresh does not take the caret away from someone
// typing. The parts that depend on the state get only an empty slot here, and refreshProduct_()
// fills those slots later.
QWidget* IntakeView::productCard_() {
    auto* body = new QWidget;
    auto* col = intakeColumn(body, 12);

    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(theme::space::base);
    photoSlot_ = intakeSlot("intakePhotoSlot");
    topRow->addWidget(photoSlot_, 0, Qt::AlignTop);
    name_ = new IntakeBoxField({.label = icT("productName"), .multiline = true, .bold = true});
    topRow->addWidget(name_, 1);
    col->addWidget(top);
    connect(name_, &IntakeBoxField::edited, this, [this](const QString& t) { onNameChanged(t); });
    // Text put in by the program never sends edited(), so the write has to call onNameChanged()
    // itself. It passes the text through oneLineName() first, because the box flattens line breaks
    // only in typed or pasted text.
    TourTarget::attach(name_, QStringLiteral("intake-name"),
                         {.onChanged = [this](const QString& t) { onNameChanged(t); },
                          .read = [this] { return st_.values.name; },
                          .write = [this](const QString& t) {
                              setCtrl(name_, intake_view::oneLineName(t));
                              onNameChanged(st_.values.name);
                          }});

    readSlot_ = intakeSlot("intakeReadSlot");
    col->addWidget(readSlot_);
    matchSlot_ = intakeSlot("intakeMatches");
    col->addWidget(matchSlot_);
    stripSlot_ = intakeSlot("intakeStrips");
    col->addWidget(stripSlot_);

    auto* tools = new QWidget;
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(theme::space::xxs);
    auto* scanButton = new DsIconButton(QStringLiteral("qr_code_scanner"), [this] { scanCamera(); });
    scanButton->setObjectName(QStringLiteral("intakeScanButton"));
    scanButton->setTip(icT("scanner"));
    auto* make = new DsIconButton(QStringLiteral("add_box"), [this] { makeCode(); });
    make->setObjectName(QStringLiteral("intakeMakeCode"));
    make->setTip(icT("makeBarcode"));
    makeCodeButton_ = make;
    toolRow->addWidget(scanButton);
    toolRow->addWidget(make);
    // Both buttons sit in one widget, so the field can move them below the box together when a
    // code is too long to fit beside them. The label is left out here because refreshProduct_()
    // sets it from the shop kind and the barcode rule.
    code_ = new IntakeBoxField({.hint = examples_.barcode, .trailing = tools, .mono = true, .keyboard = Qt::ImhDigitsOnly});
    connect(code_, &IntakeBoxField::edited, this, [this](const QString& t) { state_->codeEdited(t); });
    TourTarget::attach(code_, QStringLiteral("intake-barcode"), {.controller = code_->edit()});
    col->addWidget(code_);

    auto* catBlock = new QWidget;
    auto* catCol = intakeColumn(catBlock, 6);
    cat_ = new IntakeBoxField({.label = icT("category") + optMarker_(), .hint = shop_types::exampleText(QStringLiteral("Cat"), st_.shopType)});
    connect(cat_, &IntakeBoxField::edited, this, [this](const QString&) { refresh(); });
    // The suggestion list is open only while this field has focus, so gaining or losing focus
    // needs a refresh just as typing does.
    connect(cat_, &IntakeBoxField::focusChanged, this, [this](bool) { refresh(); });
    // Enter takes the highlighted suggestion only while the list is on screen. With the list
    // closed, the typed category stays as it is.
    connect(cat_, &IntakeBoxField::submitted, this, [this](const QString&) {
        if (catList_->isVisible() && catList_->currentItem()) takeSuggestion_(catList_->currentItem()->text());
    });
    // This filter gives the arrow keys to the suggestion list. The field has installed its own
    // filter on the same line edit; Qt runs the one installed last first, so the arrows are seen
    // here before the field gets them.
    cat_->edit()->installEventFilter(this);
    TourTarget::attach(cat_, QStringLiteral("intake-category"),
                         {.controller = cat_->edit(), .onChanged = [this](const QString&) { refresh(); }});
    catCol->addWidget(cat_);
    catList_ = new QListWidget;
    catList_->setObjectName(QStringLiteral("intakeCatSuggestions"));
    // Without this, pressing a suggestion would take the focus from the category field, and the
    // refresh caused by that would hide the list before the click was complete.
    catList_->setFocusPolicy(Qt::NoFocus);
    catList_->setMaximumWidth(420);
    // Holds because refreshProduct_() gives every item the same height of 44; rows of differing
    // heights would be laid out wrongly with this set.
    catList_->setUniformItemSizes(true);
    catList_->setFrameShape(QFrame::NoFrame);
    catList_->setStyleSheet(QStringLiteral("QListWidget{background:%1;border:1px solid %2;border-radius:12px;padding:4px;}")
                                .arg(tk().surface.name(), tk().line.name()));
    connect(catList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { takeSuggestion_(it->text()); });
    catList_->hide();
    catCol->addWidget(catList_, 0, Qt::AlignLeft);
    goldCatSlot_ = intakeSlot("intakeGoldCats");
    catCol->addWidget(goldCatSlot_);
    col->addWidget(catBlock);

    // Only profiles with an IMEI get this block, so code elsewhere has to test warranty_ before
    // using it, as refreshProduct_() does. The warranty can be set by chip or by typing, and both
    // end up in the same value.
    if (st_.profile.hasImei) {
        auto* block = new QWidget;
        auto* bc = intakeColumn(block, 6);
        imei_ = new IntakeBoxField({.label = icT("imeiLabel") + optMarker_(), .hint = icT("imeiPh"), .mono = true,
                                    .keyboard = Qt::ImhDigitsOnly});
        TourTarget::attach(imei_, QStringLiteral("intake-imei"), {.controller = imei_->edit()});
        bc->addWidget(imei_);
        QLabel* imeiHint = ds::plainLabel(icT("imeiHint"), DsType::text(12, {.color = tk().muted}), true);
        imeiHint->setContentsMargins(theme::space::xs, 0, theme::space::xxs, 0);
        bc->addWidget(imeiHint);
        bc->addWidget(intakeCaption(icT("warrantyLabel") + optMarker_()));
        warrantySlot_ = intakeSlot("intakeWarrantyChips");
        bc->addWidget(warrantySlot_);
        warranty_ = new IntakeBoxField({.hint = icT("warrantyNone"), .suffix = icT("warrantyMonths"),
                                        .keyboard = Qt::ImhDigitsOnly,
                                        .formatters = {std::make_shared<IntakeWarrantyFilter>()}});
        warranty_->setObjectName(QStringLiteral("intakeWarranty"));
        connect(warranty_, &IntakeBoxField::edited, this, [this](const QString&) { refresh(); });
        bc->addWidget(warranty_);
        col->addWidget(block);
    }
    // One size field serves two layouts. A profile with sizes shows it below with a row of size
    // chips, while for gold goldCard_() puts it beside the weight, with its own caption and
    // example.
    if (st_.profile.hasSizes || st_.gold) {
        size_ = new IntakeBoxField({.label = st_.gold ? icT("goldSize") + optMarker_() : icT("sizeLabel") + optMarker_(),
                                    .hint = st_.gold ? QStringLiteral("18") : icT("sizePh")});
        connect(size_, &IntakeBoxField::edited, this, [this](const QString&) { refresh(); });
    }
    if (st_.profile.hasSizes) {
        auto* block = new QWidget;
        auto* bc = intakeColumn(block, 6);
        TourTarget::attach(size_, QStringLiteral("intake-size"),
                             {.controller = size_->edit(), .onChanged = [this](const QString&) { refresh(); }});
        bc->addWidget(size_);
        sizeChipSlot_ = intakeSlot("intakeSizeChips");
        bc->addWidget(sizeChipSlot_);
        col->addWidget(block);
    }
    noteSlot_ = intakeSlot("intakeNote");
    col->addWidget(noteSlot_);
    auto* card = intakeCard(body);
    card->setObjectName(QStringLiteral("intakeProductCard"));
    return card;
}

// Needs size_ from productCard_(). The chips for the proba and the price note are left as slots
// for refreshGold_().
QWidget* IntakeView::goldCard_() {
    auto* body = new QWidget;
    auto* col = intakeColumn(body, 12);
    col->addWidget(intakeCaption(icT("goldProba")));
    probaSlot_ = intakeSlot("intakeProba");
    col->addWidget(probaSlot_);
    weight_ = new IntakeBoxField({.label = icT("goldWeight"), .hint = QStringLiteral("4.6"), .suffix = QStringLiteral("g"),
                                  .keyboard = Qt::ImhFormattedNumbersOnly,
                                  .formatters = {std::make_shared<IntakeDecimalFilter>()}});
    // Passes only the weight and no proba; the proba chips in refreshGold_() do the reverse. Both
    // go through setGold(), so the two inputs of the price are handled in one place.
    connect(weight_, &IntakeBoxField::edited, this, [this](const QString& t) { setGold(std::nullopt, t); });
    col->addWidget(new IntakeRow2(weight_, size_));
    stone_ = new IntakeBoxField({.label = icT("goldStone") + optMarker_(), .hint = QStringLiteral("—")});
    col->addWidget(stone_);
    goldAutoSlot_ = intakeSlot("intakeGoldAuto");
    col->addWidget(goldAutoSlot_);
    auto* card = intakeCard(body);
    TourTarget::attach(card, QStringLiteral("intake-gold"));
    return card;
}

// The quantity and the cost share one handler, which reports to the state so that it can follow up
// on either. Expiry and selling price only need the form redrawn, so their handler is a plain
// refresh(). Labels and hints that depend on the unit or the price basis are not set here but in
// refreshPrices_().
QWidget* IntakeView::qtyPriceCard_() {
    auto* body = new QWidget;
    auto* col = intakeColumn(body, 12);
    unitSlot_ = intakeSlot("intakeUnits");
    TourTarget::attach(unitSlot_, QStringLiteral("intake-unit"));
    col->addWidget(unitSlot_);

    auto qtyChange = [this](const QString&) { state_->qtyOrCostEdited(); };
    qty_ = new IntakeBoxField({.label = icT("qtyArrived"), .bold = true, .tabular = true, .keyboard = Qt::ImhFormattedNumbersOnly,
                               .formatters = {std::make_shared<IntakeDecimalFilter>()}});
    connect(qty_, &IntakeBoxField::edited, this, qtyChange);
    TourTarget::attach(qty_, QStringLiteral("intake-qty"), {.controller = qty_->edit(), .onChanged = qtyChange});
    auto rebuild = [this](const QString&) { refresh(); };
    // The same formatter object serves typing and the tour's write, so a date gets the same mask
    // whichever way it comes in.
    auto dateMask = std::make_shared<DateMaskFormatter>();
    // Made for every profile, because refreshPrices_() sets its error without testing for null.
    // Where the profile has no expiry, the field is hidden and the quantity takes the whole row.
    expiry_ = new IntakeBoxField({.label = icT("expiry") + optMarker_(), .hint = icT("datePh"), .keyboard = Qt::ImhDigitsOnly,
                                  .formatters = {dateMask}});
    connect(expiry_, &IntakeBoxField::edited, this, rebuild);
    TourTarget::attach(expiry_, QStringLiteral("intake-expiry"),
                         {.read = [this] { return st_.values.expiry; }, .write = tourWrite_(expiry_, dateMask, rebuild)});
    if (st_.profile.hasExpiry) {
        col->addWidget(new IntakeRow2(qty_, expiry_));
    } else {
        col->addWidget(qty_);
        expiry_->hide();
    }

    basisSlot_ = intakeSlot("intakeBases");
    col->addWidget(basisSlot_);

    // One amount formatter is shared by cost, total and selling price, and by the tour writes of
    // cost and selling price, so these sums are all formatted alike.
    auto amount = std::make_shared<AmountFormatter>();
    // Has no label yet: the caption names the price basis, which can change, so refreshPrices_()
    // writes it. The same goes for the selling price below.
    cost_ = new IntakeBoxField({.hint = examples_.cost, .bold = true, .tabular = true, .keyboard = Qt::ImhDigitsOnly, .formatters = {amount}});
    connect(cost_, &IntakeBoxField::edited, this, qtyChange);
    TourTarget::attach(cost_, QStringLiteral("intake-cost"),
                         {.read = [this] { return st_.values.cost; }, .write = tourWrite_(cost_, amount, qtyChange)});
    total_ = new IntakeBoxField({.label = icT("totalPaid"), .hint = intake_view::totalHint(examples_), .tabular = true,
                                 .keyboard = Qt::ImhDigitsOnly, .formatters = {amount}});
    connect(total_, &IntakeBoxField::edited, this, [this](const QString& t) { onTotalEdited_(t); });
    TourTarget::attach(total_, QStringLiteral("intake-total"));
    col->addWidget(new IntakeRow2(cost_, total_));

    markupSlot_ = intakeSlot("intakeMarkup");
    col->addWidget(markupSlot_);
    sell_ = new IntakeBoxField({.hint = examples_.sell, .bold = true, .tabular = true, .keyboard = Qt::ImhDigitsOnly, .formatters = {amount}});
    connect(sell_, &IntakeBoxField::edited, this, rebuild);
    TourTarget::attach(sell_, QStringLiteral("intake-sell"),
                         {.read = [this] { return st_.values.sell; }, .write = tourWrite_(sell_, amount, rebuild)});
    col->addWidget(sell_);
    perUnitSlot_ = intakeSlot("intakePerUnit");
    col->addWidget(perUnitSlot_);
    summarySlot_ = intakeSlot("intakeSummarySlot");
    col->addWidget(summarySlot_);
    auto* card = intakeCard(body);
    card->setObjectName(QStringLiteral("intakePriceCard"));
    return card;
}

// Makes a writer that treats a program's text like typed text: it runs the formatter over it, with
// the caret taken to be at the end, and then reports the change by hand, since setText() sends no
// edited(). A formatter that refuses the text hands back the old value, so the field stays as it
// was and change still runs with that value. Both fmt and change may be null. The field is held by
// plain pointer and must outlive the returned function.
std::function<void(const QString&)> IntakeView::tourWrite_(IntakeBoxField* field, std::shared_ptr<const TextInputFormatter> fmt,
                                                           std::function<void(const QString&)> change) {
    return [field, fmt, change](const QString& text) {
        const TextValue before = TextValue::atEnd(field->text());
        const TextValue typed = fmt ? fmt->format(before, TextValue::atEnd(text)) : TextValue::atEnd(text);
        field->setText(typed.text);
        if (change) change(field->text());
    };
}

bool IntakeView::eventFilter(QObject* o, QEvent* e) {
    // The arrows are taken only while the list is on screen; at other times they reach the line
    // edit as usual.
    if (cat_ && o == cat_->edit() && e->type() == QEvent::KeyPress && catList_->isVisible()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            const int n = catList_->count();
            // Stops at both ends without wrapping: Up on row 0 stays on row 0, and Down with no
            // current row (-1) goes to row 0. The upper bound is never below 0 here, because
            // refreshProduct_() shows the list only when it has at least one offer.
            const int row = std::clamp(catList_->currentRow() + (key == Qt::Key_Down ? 1 : -1), 0, n - 1);
            catList_->setCurrentRow(row);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// --- rebuilding ----------------------------------------------------------------

void IntakeView::refresh() {
    // Before the product card is built there is nothing to update, so an early call ends here
    // without a refreshed() signal.
    if (!code_) return;
    showValues_();
    refreshProduct_();
    // The gold slots are made only by goldCard_(), so they are filled only for a gold shop.
    if (st_.gold) refreshGold_();
    refreshPrices_();
    refreshLayout_();
    // Sent last, so a listener finds the cards and the layout already up to date.
    emit refreshed();
}

// Brings the product card in line with the state. The fields stay and only get new hints, labels
// and errors; the panels and chips are handed to their slots as a key made from the state and a
// function that builds the content. An empty key goes with a state that has nothing to show.
void IntakeView::refreshProduct_() {
    const AppTokens& t = tk(this);
    name_->setHint(st_.reading ? icT("aiNameReading") : shop_types::exampleText(QStringLiteral("Name"), st_.shopType));

    // Match list.
    QStringList sig;
    // The key holds the text of every match in order, so a change in a product, such as its stock,
    // alters it just as a different set of matches does.
    for (const Product& p : st_.matches) sig << p.toString();
    intakeFill(matchSlot_, st_.matches.isEmpty() ? QString() : sig.join(QLatin1Char('\n')), [this, &t] {
        auto* panel = new IntakeSoftBox(t.surface2, 16, t.line);
        panel->setObjectName(QStringLiteral("intakeMatchPanel"));
        auto* pc = intakeColumn(panel, 0);
        pc->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::xs);
        pc->addWidget(ds::plainLabel(icT("intakeExisting").toUpper(), DsType::mono(t.muted, 11, 0.08, 600)));
        bool first = true;
        for (const Product& p : st_.matches) {
            // The line goes in front of each row but the first, so the panel neither starts nor
            // ends with one.
            if (!first) {
                auto* rule = new IntakeSoftBox(t.line, 0);
                rule->setFixedHeight(1);
                pc->addWidget(rule);
            }
            first = false;
            auto* row = new DsTappable;
            row->setObjectName(QStringLiteral("intakeMatchRow"));
            row->setMinimumHeight(48);
            // The row keeps its own copy of the product. A later search may replace st_.matches,
            // and a tap must still pick the product that the row shows.
            row->setOnTap([this, p] { pickProduct(p); });
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
            rl->setSpacing(theme::space::sm);
            auto* nameBox = new QWidget;
            auto* nl = new QHBoxLayout(nameBox);
            nl->setContentsMargins(0, 0, 0, 0);
            nl->setSpacing(0);
            auto* nameLabel = ds::plainLabel(p.name(), DsType::text(15, {.weight = 600}), true);
            nameLabel->setObjectName(QStringLiteral("matchName"));
            nl->addWidget(nameLabel);
            const QString detail = shop_types::itemLine(st_.shopType, p.proba().value_or(QString()), p.size().value_or(QString()),
                                                        p.stone().value_or(QString()), p.weightG());
            if (!detail.isEmpty()) {
                auto* d = ds::plainLabel(QStringLiteral("  ") + detail, DsType::text(13, {.color = t.muted}));
                QFont f = d->font();
                f.setItalic(true);
                d->setFont(f);
                nl->addWidget(d);
            }
            nl->addStretch(1);
            rl->addWidget(nameBox, 1);
            // A product saved without a unit is counted in "dona", so the stock does not appear as
            // a bare number.
            const QString unit = p.s("unit").isEmpty() ? QStringLiteral("dona") : p.s("unit");
            auto* left = ds::plainLabel(icT("leftShort") + QStringLiteral(": ") + units::qtyWithUnit(p.stock(), unit),
                                        DsType::text(13, {.color = t.muted, .weight = 600}));
            left->setObjectName(QStringLiteral("matchStock"));
            rl->addWidget(left, 0, Qt::AlignVCenter);
            pc->addWidget(row);
        }
        return panel;
    });

    // Where the values came from: the catalog strip wins over the adds-to-existing one.
    const QString stripSig = st_.link ? QStringLiteral("link") : st_.found ? QStringLiteral("found") : QString();
    // The key and the builder both test link before found and have to agree on that order, or the
    // key would name one strip while the other was built.
    intakeFill(stripSlot_, stripSig, [this, &t] {
        if (st_.link) {
            auto* cancel = new DsButton(icT("cancel"), [this] { cancelLink(); }, DsButtonKind::ghost);
            cancel->setObjectName(QStringLiteral("intakeLinkCancel"));
            cancel->setButtonHeight(36);
            auto* icon = new DsIcon(QStringLiteral("auto_awesome"), 20);
            icon->setColor(t.tone(QStringLiteral("accent")).strong);
            return intakeLinkStrip(icon, icT("intakeFromCatalog"), QStringLiteral("accent"), cancel, "intakeFromCatalogStrip");
        }
        auto* icon = DrawPath::check(QSizeF(18, 18), t.tone(QStringLiteral("ok")).strong, 3);
        icon->setObjectName(QStringLiteral("intakeAddsToCheck"));
        auto* ring = new PingRing(icon, {.tone = QStringLiteral("ok"), .spread = 12, .period = 2800ms});
        return intakeLinkStrip(ring, icT("intakeAddsTo"), QStringLiteral("ok"), nullptr, "intakeAddsToStrip");
    });

    // Barcode field.
    const QString codeLabel = icT(st_.gold ? "tagLabel" : "barcodeLabel") + (session::requireBarcode ? QStringLiteral(" *") : optMarker_());
    // The caption ends in a star when the session demands a barcode and in the optional marker
    // when it does not. Gold shops get the wording for a tag.
    code_->setLabel(codeLabel);
    code_->setError(state_->codeMissingShown() ? i18n::tx(QStringLiteral("Shtrix-kod majburiy"), QStringLiteral("Штрих-код обязателен")) : QString());
    // The button that makes a code is offered only while there is none. Blanks alone count as no
    // code.
    makeCodeButton_->setVisible(st_.values.code.trimmed().isEmpty());

    // Category suggestions.
    const QStringList offer = state_->suggestions();
    const bool open = cat_->focused() && !offer.isEmpty();
    QStringList shown;
    for (int i = 0; i < catList_->count(); ++i) shown << catList_->item(i)->text();
    // The list is refilled only when the offers differ from what it holds. Refreshes also come for
    // unrelated reasons, and refilling each time would throw the row chosen with the arrow keys
    // back to the first.
    if (shown != offer) {
        catList_->clear();
        for (const QString& c : offer) {
            auto* item = new QListWidgetItem(c);
            item->setSizeHint(QSize(0, 44));
            catList_->addItem(item);
        }
        if (!offer.isEmpty()) catList_->setCurrentRow(0);
    }
    if (open) {
        // Each row takes 44 px, and the extra 10 cover the 4 px padding and 1 px border of the
        // style sheet on both sides. Three offers give 142; six would need 274, so the list stops
        // at 240 and scrolls.
        catList_->setFixedHeight(std::min(240, int(offer.size()) * 44 + 10));
        // Follows the width of the category field but stays between 160 and 420.
        catList_->setFixedWidth(std::min(420, std::max(160, cat_->width())));
    }
    catList_->setVisible(open);

    if (st_.gold) {
        const QString cat = st_.values.category;
        // A tap on the selected chip clears the category, and a tap on another one replaces it.
        // The comparison uses the copy taken when the chips were built, so the key has to carry
        // the category.
        intakeFill(goldCatSlot_, QStringLiteral("g|") + cat, [this, cat] {
            return intakeChips(goldCategoryNames(), [](const QString& s) { return s; },
                               [cat](const QString& s) { return cat == s; },
                               [this, cat](const QString& s) { state_->setValue(&IntakeValues::category, cat == s ? QString() : s); },
                               QStringLiteral("goldCat_"));
        });
    }
    if (warranty_) {
        const QString w = st_.values.warranty;
        bool ok = false;
        const int months = w.trimmed().toInt(&ok);
        // Text that is not a number, empty text included, becomes -1, which matches no chip.
        // Comparing numbers instead of text means that a typed "06" still selects the chip for 6.
        // Tapping that chip again clears the warranty.
        const int sel = ok ? months : -1;
        intakeFill(warrantySlot_, QStringLiteral("w|%1").arg(sel), [this, sel] {
            return intakeChips({QStringLiteral("3"), QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("24")},
                               [](const QString& s) { return s + QLatin1Char(' ') + icT("warrantyMonths"); },
                               [sel](const QString& s) { return s.toInt() == sel; },
                               [this, sel](const QString& s) {
                                   state_->setValue(&IntakeValues::warranty, s.toInt() == sel ? QString() : s);
                               },
                               QStringLiteral("warranty_"));
        });
    }
    if (sizeChipSlot_) {
        // Typed sizes are trimmed and put in capitals before comparing, so " xl " selects XL. The
        // typed text itself stays as it is until a chip is tapped.
        const QString sz = st_.values.size.trimmed().toUpper();
        intakeFill(sizeChipSlot_, QStringLiteral("s|") + sz, [this, sz] {
            return intakeChips({QStringLiteral("XS"), QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"),
                                QStringLiteral("XL"), QStringLiteral("XXL"), QStringLiteral("3XL")},
                               [](const QString& s) { return s; }, [sz](const QString& s) { return sz == s; },
                               [this, sz](const QString& s) { state_->setValue(&IntakeValues::size, sz == s ? QString() : s); },
                               QStringLiteral("size_"));
        });
    }
    // The note's own text serves as the key, so a different note changes it and no note leaves it
    // empty.
    intakeFill(noteSlot_, st_.codeNote, [this] {
        auto* b = new DsBanner(st_.codeNote, DsBanner::Opts{.tone = QStringLiteral("warn")});
        b->setObjectName(QStringLiteral("intakeCodeNote"));
        return b;
    });
}

// Fills the two gold slots from proba and weight. Tapping a proba chip always sets that proba:
// unlike the category and size chips, a second tap does not clear it.
void IntakeView::refreshGold_() {
    intakeFill(probaSlot_, QStringLiteral("p|") + st_.proba, [this] {
        const QString cur = st_.proba;
        return intakeChips({QStringLiteral("375"), QStringLiteral("585"), QStringLiteral("750"), QStringLiteral("916"),
                            QStringLiteral("925"), QStringLiteral("999")},
                           [](const QString& s) { return s; }, [cur](const QString& s) { return s == cur; },
                           [this](const QString& s) { setGold(s, std::nullopt); }, QStringLiteral("proba_"));
    });
    const QString w = st_.values.weight;
    const auto price = shop_types::goldPrice(st_.proba, intake_view::num(w), st_.goldPrices);
    QString sig;
    // There are three outcomes. A price above zero gives the box with the calculation, a weight
    // without such a price gives the warning, and a blank weight leaves the key empty, so a form
    // nobody has filled in yet does not warn.
    if (price && *price > 0) sig = QStringLiteral("auto|") + w + QLatin1Char('|') + st_.proba;
    else if (!w.trimmed().isEmpty()) sig = QStringLiteral("none");
    intakeFill(goldAutoSlot_, sig, [this, price, w] {
        const AppTokens& t = tk(this);
        if (price && *price > 0) {
            // The proposal also takes in the unit and the factor of the price basis. Where
            // goldProposal() gives no value, the price worked out above is shown in its place.
            const auto proposal =
                product_edit::goldProposal(st_.proba, w, st_.unit, st_.basis.factor, st_.goldPrices).value_or(*price);
            auto* box = intakeToneBox(t.surface2, "intakeGoldAutoBox");
            auto* lay = intakeColumn(box);
            lay->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
            auto* text = ds::plainLabel(icT("goldAuto", {{QStringLiteral("w"), w},
                                                         {QStringLiteral("p"), i18n::fmt(double(st_.goldPrices.value(st_.proba, 0)))},
                                                         {QStringLiteral("s"), i18n::fmt(double(proposal))}}),
                                        DsType::text(14, {.weight = 500}), true);
            text->setObjectName(QStringLiteral("intakeGoldAutoText"));
            lay->addWidget(text);
            // The two branches make different widget types, and a lambda without a stated return
            // type needs the same one from each return, so both are cast to QWidget*.
            return static_cast<QWidget*>(new GlowPulse(Glows::n9Breath(), box, GlowPulse::Opts{.radius = 16.0}));
        }
        auto* b = new DsBanner(icT("goldNoGram"), DsBanner::Opts{.tone = QStringLiteral("warn"),
                                                                  .iconWrapper = [](QWidget* icon) -> QWidget* {
                                                                      return new Kf(Kfs::opacityPulse(QStringLiteral("n9Blink"), 1600ms, 0.4), icon);
                                                                  }});
        b->setObjectName(QStringLiteral("intakeGoldNoGram"));
        return static_cast<QWidget*>(b);
    });
}

// Brings the quantity and price card in line with the state: first the unit, since suffixes, hints
// and bases follow from it, then the price basis and the captions that name it, and last the boxes
// worked out from cost and selling price.
void IntakeView::refreshPrices_() {
    const AppTokens& t = tk(this);
    const QString unitName = units::unitName(st_.unit);
    const QStringList& offered = st_.profile.units;
    // Unit chips make sense only with a choice, so a profile with fewer than two units passes an
    // empty key.
    intakeFill(unitSlot_, offered.size() >= 2 ? QStringLiteral("u|") + st_.unit : QString(), [this, offered] {
        auto* w = new QWidget;
        auto* c = intakeColumn(w, 6);
        c->addWidget(intakeCaption(icT("unitLabel")));
        const QString cur = st_.unit;
        c->addWidget(intakeChips(offered, [](const QString& u) { return i18n::t(QStringLiteral("unit_") + u); },
                                 [cur](const QString& u) { return u == cur; }, [this](const QString& u) { pickUnit(u); },
                                 QStringLiteral("unit_")));
        return w;
    });
    qty_->setSuffix(unitName);
    // Units that can be divided get a fixed example of 10; the others use the example chosen for
    // this shop.
    qty_->setHint(units::isFractional(st_.unit) ? QStringLiteral("10") : examples_.qty);
    const auto iso = format::maskedDateToIso(st_.values.expiry);
    // The conversion marks a wrong date with the word "bad" in place of an ISO date. Only that
    // raises the error; no value or a proper date clears it.
    expiry_->setError(iso && *iso == QLatin1String("bad") ? icT("dateInvalid") : QString());

    const QList<PriceBasis> bases = units::priceBases(st_.unit);
    // As with the units, fewer than two bases leave nothing to choose. The factor is part of the
    // key because it decides which chip is selected.
    intakeFill(basisSlot_, bases.size() >= 2 ? QStringLiteral("b|%1|%2").arg(st_.unit).arg(st_.basis.factor) : QString(), [this, bases] {
        auto* w = new QWidget;
        auto* c = intakeColumn(w, 6);
        c->addWidget(intakeCaption(icT("priceBasis")));
        auto* host = new QWidget;
        auto* flow = new FlowLayout(host, 8);
        for (const PriceBasis& b : bases) {
            // Factors are doubles, so they are compared with a small tolerance; exact equality
            // could leave every chip unselected after a calculation.
            auto* chip = new DsChip(units::basisText(b), std::fabs(b.factor - st_.basis.factor) < 1e-9, [this, b] { pickBasis(b); });
            chip->setObjectName(QStringLiteral("basis_") + QString::number(b.factor));
            flow->addWidget(chip);
        }
        c->addWidget(host);
        return w;
    });
    const QString basisText = units::basisText(st_.basis);
    cost_->setLabel(icT("costPrice") + QStringLiteral(" · ") + basisText);
    sell_->setLabel(icT("sellPrice") + QStringLiteral(" · ") + basisText);
    const double q = state_->qtyNum();
    // The quantity joins the caption only once it is above zero, so an empty form shows just the
    // plain words.
    total_->setLabel(icT("totalPaid") + (q > 0 ? QStringLiteral(" · ") + units::qtyText(q) + QLatin1Char(' ') + unitName : QString()));

    const int64_t bc = state_->basisCost(), bs = state_->basisSell();
    // A markup needs a cost to start from, so the chips appear from a basis cost of 1. The key
    // carries cost and selling price, as the first sets the price of each chip and the second
    // decides which one is lit.
    intakeFill(markupSlot_, bc >= 1 ? QStringLiteral("m|%1|%2").arg(bc).arg(bs) : QString(), [bc, bs, this] {
        auto* w = new QWidget;
        auto* r = new QHBoxLayout(w);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(theme::space::md);
        r->addWidget(intakeCaption(i18n::tx(QStringLiteral("Ustama"), QStringLiteral("Наценка"))));
        auto* chips = new DsChipRow;
        for (int pct : {10, 15, 20, 25, 30}) {
            // The chip lights up when the present selling price is exactly the one it would set. A
            // price typed by hand therefore lights it too, and changing the cost puts it out until
            // the prices match again.
            const int64_t price = intake_view::markupPrice(bc, pct);
            auto* chip = new DsChip(QString::number(pct) + QLatin1Char('%'), bs == price,
                                    [this, price] { state_->setValue(&IntakeValues::sell, intake_view::amt(double(price))); });
            chip->setObjectName(QStringLiteral("markup_%1").arg(pct));
            chip->setInverted(true);
            chip->setBreathing(bs == price);
            chips->addChild(chip);
        }
        r->addWidget(chips, 1);
        return w;
    });

    const double us = state_->unitSell(), mg = state_->margin();
    // Both the price per unit and the margin have to be above zero, so a sale at or below cost
    // does not get this green box.
    intakeFill(perUnitSlot_, us > 0 && mg > 0 ? QStringLiteral("%1|%2|%3").arg(us).arg(mg).arg(st_.unit) : QString(),
             [&t, us, mg, unitName] {
                 auto* box = intakeToneBox(t.okSoft, "intakePerUnitBox");
                 auto* r = new QHBoxLayout(box);
                 r->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
                 auto* left = new QWidget;
                 auto* lc = intakeColumn(left, 2);
                 lc->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Sotuv narxi"), QStringLiteral("Цена продажи")),
                                              DsType::text(13, {.color = t.okStrong, .weight = 600})));
                 // Adding 0.5 before the floor rounds to the nearest whole sum with halves going
                 // up: 1250.5 shows as 1251. The margin below is rounded in the same way.
                 auto* value = ds::plainLabel(i18n::fmt(std::floor(us + 0.5)) + QStringLiteral(" · 1 ") + unitName,
                                              DsType::text(18, {.weight = 800}), true);
                 value->setObjectName(QStringLiteral("perUnitValue"));
                 lc->addWidget(new Kf(intakePop(), value));
                 r->addWidget(left, 1);
                 auto* plus = ds::plainLabel(QStringLiteral("+") + i18n::fmt(std::floor(mg + 0.5)) + QStringLiteral(" / ") + unitName,
                                             DsType::text(14, {.color = t.okStrong, .weight = 700}));
                 plus->setObjectName(QStringLiteral("perUnitMargin"));
                 // The margin keeps one line (wrapped, a 400 px panel broke it over four); the price beside it wraps instead.
                 plus->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
                 plus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                 r->addWidget(plus, 0, Qt::AlignVCenter);
                 return static_cast<QWidget*>(box);
             });

    const intake_view::LineSummary sum =
        intake_view::lineSummary({.qty = q, .unit = st_.unit, .basis = st_.basis, .basisCost = bc, .basisSell = bs});
    // The same pieces are joined twice: with bold tags for the label, and plain for its accessible
    // name, so that a screen reader does not read out markup.
    QString html, plain;
    for (const auto& piece : sum.pieces) {
        // Every piece is the program's own text (numbers, unit names, translations), escaped all the same.
        const QString esc = piece.text.toHtmlEscaped();
        html += piece.bold ? QStringLiteral("<b>") + esc + QStringLiteral("</b>") : esc;
        plain += piece.text;
    }
    // Shown as soon as there is a quantity or a cost. The tone stands in front of the text in the
    // key, so a change of colour alone also makes a different key.
    intakeFill(summarySlot_, q > 0 || bc >= 1 ? sum.tone + QLatin1Char('|') + html : QString(), [&t, sum, html, plain] {
        const ToneColors c = t.tone(sum.tone);
        auto* box = intakeToneBox(c.soft, "intakeSummaryBox");
        auto* r = new QHBoxLayout(box);
        r->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
        r->setSpacing(theme::space::sm);
        // The muted tone keeps the normal text colour for its text; every other tone uses its own
        // strong one.
        const QColor fg = sum.tone == QLatin1String("muted") ? t.text : c.strong;
        // Only the bad tone gets the blinking sign. It is aligned to the top, so it stays beside
        // the first line when the text wraps.
        if (sum.tone == QLatin1String("bad")) {
            auto* icon = new DsIcon(QStringLiteral("warning"), 18);
            icon->setColor(c.strong);
            auto* blink = new Kf(Kfs::opacityPulse(QStringLiteral("n9Blink"), 1600ms, 0.4), icon);
            blink->setObjectName(QStringLiteral("intakeSummaryWarn"));
            r->addWidget(blink, 0, Qt::AlignTop);
        }
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("intakeSummaryText"));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setText(html);
        label->setAccessibleName(plain);
        DsType::text(14, {.color = fg, .height = 1.4, .weight = 500}).applyTo(label);
        r->addWidget(label, 1);
        box->setProperty("tone", sum.tone);
        return static_cast<QWidget*>(box);
    });
    // With an empty key the slot may hold nothing, so its first item is asked for only after the
    // count. The target is the box itself and not the slot, which is why it is attached here,
    // after filling, and not when the card is built.
    if (summarySlot_->layout()->count() > 0)
        TourTarget::attach(summarySlot_->layout()->itemAt(0)->widget(), QStringLiteral("intake-summary"));
}
