// The two layouts around the intake form: the phone column with its bottom
// bar, and the desk with its scan bar, the table of received lines and the
// side panel with the running figures.
#include "screens/intake/box_field.h"
#include "screens/intake/intake_parts.h"
#include "screens/intake/intake_rules.h"
#include "screens/intake/intake_view.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/session.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/scanner/scan_listener.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Keys are read as Latin-1, which is enough for plain ASCII keys; visible text with Cyrillic or
// typographic marks has to go through layTx, which reads UTF-8.
QString layT(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString layTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Built once on first use and shared by reference afterwards. The track ends where it starts, so
// the loop repeats without a jump: the line is 30 down at 1300 ms and back at the top at 2600 ms.
// The 30 belongs together with the top offset given to the laser in IntakeScanBarFrame; change one
// and the other has to be checked.
const KfSpec& pcLaserSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("pcLaser");
        k.period = 2600ms;
        k.ty = anim::Track{{0, 0}, {0.5, 30}, {1, 0}};
        return k;
    }();
    return s;
}

// The figure rests for the first 3500 ms, swells to 1.08 at 3800 ms, dips to 0.98 at 4200 ms and
// stands still again from 4500 ms until the 5000 ms period starts over.
const KfSpec& pcPopSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("pcPop");
        k.period = 5000ms;
        k.scale = anim::Track{{0, 1}, {0.7, 1}, {0.76, 1.08}, {0.84, 0.98}, {0.9, 1}, {1, 1}};
        return k;
    }();
    return s;
}

// The scroll area takes ownership of the page. The page should already have its layout when it
// comes here, as QScrollArea expects for a widget handed to setWidget.
QScrollArea* layScroll(QWidget* page, const char* name) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(name));
    // The page follows the width of the viewport, so with the horizontal bar off its content has
    // to be able to shrink; whatever stays wider is cut and cannot be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    return scroll;
}

QWidget* layDivider() {
    auto* rule = new IntakeSoftBox(tk().line, 0);
    rule->setFixedHeight(1);
    return rule;
}

// A muted label and a bold value on one row.
QWidget* layFigure(const QString& label, const QString& value, const QColor& valueColor, const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(theme::space::sm);
    // The label takes all the spare width, which pushes the value to the right edge and lines up
    // the values of figures stacked in one box.
    r->addWidget(ds::plainLabel(label, DsType::text(14, {.color = tk().muted})), 1);
    auto* v = ds::plainLabel(value, DsType::text(14, {.color = valueColor, .weight = 700}).withTabularFigures());
    // Rows made here and by layPurchase all call their value label "value", so a lookup by name
    // has to start from the row's own object name.
    v->setObjectName(QStringLiteral("value"));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r->addWidget(v);
    return w;
}

// The purchase sum in large figures that pop now and then.
QWidget* layPurchase(double amount) {
    const AppTokens& t = tk();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("intakePurchase"));
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(theme::space::sm);
    r->addWidget(ds::plainLabel(layTx("Kelgan narxda", "По закупке"), DsType::text(14, {.weight = 700})), 1, Qt::AlignVCenter);
    // Anything below 1, negative sums included, is shown as a muted 0 and not as a fraction: 0.4
    // gives "0", while 1 is already grouped and drawn in the text colour.
    const bool none = amount < 1;
    auto* v = ds::plainLabel(none ? QStringLiteral("0") : i18n::group(amount),
                             DsType::text(26, {.color = none ? t.muted : t.text, .weight = 700}).withTabularFigures());
    v->setObjectName(QStringLiteral("value"));
    // Only the number is wrapped in the animation, so the caption beside it stays still while the
    // figure pops.
    r->addWidget(new Kf(pcPopSpec(), v, {}), 0, Qt::AlignVCenter);
    return w;
}

// Callers add their rows through box->layout() cast to QVBoxLayout, so the column installed here
// must stay the box's own layout and stay of that type.
QWidget* layRaisedBox(const char* name, int margin) {
    auto* box = new IntakeSoftBox(tk().surface2, 16);
    box->setObjectName(QString::fromLatin1(name));
    intakeColumn(box, 8)->setContentsMargins(margin, margin, margin, margin);
    return box;
}

// The phone's scan square: accent-soft, with the scanner icon and a ping.
class IntakeScanSquare : public DsTappable {
public:
    IntakeScanSquare() {
        setFixedSize(52, 52);
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        icon_ = new DsIcon(QStringLiteral("qr_code_scanner"), 26);
        icon_->setColor(tk().accentStrong);
        // The icon covers the middle of the square; without this it would be the target of presses
        // there, and not the square that handles the tap.
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
        lay->addWidget(icon_, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The opacity applies to the background drawn here only, since the icon is a child that
        // paints itself. The state is read at paint time, which is why refreshActions_ asks for an
        // update after changing the tap.
        p.setOpacity(tapEnabled() ? 1.0 : 0.45);
        ds::paintOutlinedBox(p, rect(), tk(this).accentSoft, Qt::transparent, 16);
    }

private:
    DsIcon* icon_;
};

// The desk scan bar's frame: surface, accent border, and a laser sweeping over
// the scanner button only, so that it never runs across the typed text, the
// placeholder or the read-the-label button.
class IntakeScanBarFrame : public QWidget {
public:
    IntakeScanBarFrame() {
        setObjectName(QStringLiteral("intakeScanBar"));
        setFixedHeight(52);
        // The button is 44 high: the line moves 30 down from 6, within it.
        laser_ = new Laser(pcLaserSpec(), {.color = tk().accent, .thickness = 2, .inset = 8, .top = 6}, this);
        laser_->setObjectName(QStringLiteral("intakeBarLaser"));
        // Once raised, the laser lies over the scanner button, so it has to let clicks through to
        // it.
        laser_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The button must be a direct child of this frame, because place_ copies its geometry without
    // mapping coordinates. The filter is needed since the layout gives the button its final place
    // only later, after this first placing.
    void setScanWindow(QWidget* w) {
        window_ = w;
        w->installEventFilter(this);
        place_();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The filter only watches: the event is passed on to the base class, so the button still
        // handles its own moves and resizes.
        if (o == window_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) place_();
        return QWidget::eventFilter(o, e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        place_();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::paintOutlinedBox(p, rect().adjusted(1, 1, -1, -1), tk(this).surface, Qt::transparent, 16);
        // A 2 px pen is centred on its path, so the path is inset by 1: the stroke then covers 0
        // to 2 px from the edge and is not clipped by the widget's bounds.
        QPen pen(tk(this).accent, 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), theme::radius::card, theme::radius::card);
    }

private:
    void place_() {
        // A resize can arrive before setScanWindow was called or after the button is gone; in both
        // cases there is nothing to follow.
        if (!window_) return;
        laser_->setGeometry(window_->geometry());
        // The laser is made in the constructor, before the button joins the frame, so without
        // raising it would be stacked beneath the button.
        laser_->raise();
    }
    QPointer<QWidget> window_;
private:
    Laser* laser_;
};

} // namespace

// --- placing ---------------------------------------------------------------------

void IntakeView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool desk = e->size().width() >= kDeskWidth;
    // The layout is rebuilt only when the width crosses kDeskWidth, a width equal to it counting
    // as desk. A rebuild makes a new scan field and new scroll areas, so doing it on each resize
    // would lose typed text and scroll positions.
    if (desk != desk_) {
        desk_ = desk;
        relayout_();
    }
}

// Switches between phone and desk. The order matters: lift out the widgets that survive, retire
// the old tree, forget the pointers into it, build the new tree, then refresh it. The desk_ flag
// must already hold the new value, as it picks the builder here and the parts refreshed in
// refreshLayout_.
void IntakeView::relayout_() {
    // The cards live on; only what holds them is built anew.
    if (formCards_) formCards_->setParent(nullptr);
    // The tabs and the form cards are children of the old tree and would be destroyed with it if
    // they kept their parent. Taking the parent away also hides them, hence the show() calls
    // further down.
    if (deskTabs_) deskTabs_->setParent(nullptr);
    if (content_) {
        // Deletion waits for the event loop, so the old tree is still alive while the new one is
        // built; hiding it keeps the two from showing together.
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    // These all point into the tree being dropped. Each builder sets only its own share, so on a
    // phone the summary slots, the lines slot and the scan field stay null, and on a desk
    // phoneScan_ does.
    for (auto& s : summarySlots_) s = nullptr;
    linesSlot_ = nullptr;
    readBarSlot_ = nullptr;
    saveButton_ = nullptr;
    saveLabelButton_ = nullptr;
    phoneScan_ = nullptr;
    scanEdit_ = nullptr;

    QWidget* body = desk_ ? deskLayout_() : phoneLayout_();
    // The listener holds the view weakly, so a scan that arrives after the view is gone is
    // ignored.
    QPointer<IntakeView> self(this);
    auto* listener = new HardwareScanListener(body, [self](const QString& code) {
        if (self) self->lookupBarcode(code);
    });
    content_ = listener;
    layout()->addWidget(listener);
    formCards_->show();
    if (deskTabs_) deskTabs_->show();
    listener->show();
    // Comes last because the buttons were built without taps and the slots without content.
    refresh();
}

// The form scrolls while the bottom bar stands outside the scroll area, so the scan square and the
// save buttons stay in reach however long the form is.
QWidget* IntakeView::phoneLayout_() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("intakePhone"));
    auto* col = intakeColumn(root, 0);
    auto* inner = new QWidget;
    auto* ic = intakeColumn(inner, 14);
    // On a phone the tabs sit above the cards and scroll away with them; on a desk deskLayout_
    // puts the same widget beside the scan bar.
    if (deskTabs_) ic->addWidget(deskTabs_);
    ic->addWidget(formCards_);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("intakeBody"));
    auto* pc = intakeColumn(page, 0);
    pc->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::page);
    pc->addWidget(new Constrained(inner, 860));
    pc->addStretch(1);
    col->addWidget(layScroll(page, "intakeScroll"), 1);

    auto* bar = new QWidget;
    auto* br = new QHBoxLayout(bar);
    br->setContentsMargins(0, 0, 0, 0);
    br->setSpacing(theme::space::md);
    auto* square = new IntakeScanSquare;
    square->setObjectName(QStringLiteral("intakePhoneScan"));
    square->setToolTip(layTx("Keyingi tovarni skanerlash", "Сканировать следующий товар"));
    // refreshActions_ casts this pointer to DsTappable without a check, so only a DsTappable may
    // be stored here.
    phoneScan_ = square;
    // The ping is given the same 16 radius the square paints its box with, so the glow follows its
    // corners.
    auto* ping = new GlowPulse(Glows::a2Ping(), square, GlowPulse::Opts{.radius = 16.0});
    br->addWidget(ping, 0, Qt::AlignVCenter);
    br->addWidget(actions_(false), 1);
    col->addWidget(new DsBottomCta(bar));
    return root;
}

// The scan bar stays on top while the table and the side panel scroll apart from each other, so a
// long list of lines never moves the form or the save buttons.
QWidget* IntakeView::deskLayout_() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("intakeDesk"));
    auto* col = intakeColumn(root, 0);
    auto* top = new QWidget;
    auto* tr = new QHBoxLayout(top);
    tr->setContentsMargins(theme::space::x3l, theme::space::xl, theme::space::x3l, theme::space::xl);
    tr->setSpacing(theme::space::base);
    if (deskTabs_) tr->addWidget(deskTabs_, 0, Qt::AlignVCenter);
    tr->addWidget(pcScanBar_(), 1);
    col->addWidget(top);

    auto* body = new QWidget;
    auto* br = new QHBoxLayout(body);
    br->setContentsMargins(0, 0, 0, 0);
    br->setSpacing(0);
    auto* left = new QWidget;
    auto* lc = intakeColumn(left, 0);
    lc->setContentsMargins(theme::space::x3l, 0, theme::space::sm, theme::space::x4l);
    lc->addWidget(linesTable_());
    lc->addStretch(1);
    br->addWidget(layScroll(left, "intakeLinesScroll"), 1);
    auto* right = new QWidget;
    auto* rc = intakeColumn(right, 0);
    rc->setContentsMargins(theme::space::sm, 0, theme::space::x3l, theme::space::page);
    rc->addWidget(summaryPanel_());
    rc->addStretch(1);
    auto* side = layScroll(right, "intakeSideScroll");
    // The side panel keeps its 400 px, and the table, with the only stretch in the row, takes the
    // rest of the width.
    side->setFixedWidth(400);
    br->addWidget(side);
    col->addWidget(body, 1);
    return root;
}

// Makes both save buttons without taps and stores them for refreshActions_, which decides whether
// they act. Stacked is the desk form, where plain saving is the primary button; in the phone's row
// saving with a label is primary.
QWidget* IntakeView::actions_(bool stacked) {
    auto* w = new QWidget;
    // The two layouts are different types, so one branch has to be cast to the common base for the
    // conditional to compile.
    QBoxLayout* lay = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::sm);
    auto* saveB = new DsButton(layT(stacked ? "saveIntake" : "save"), {}, stacked ? DsButtonKind::primary : DsButtonKind::outline);
    if (stacked) saveB->setIcon(QStringLiteral("check"));
    saveB->setObjectName(QStringLiteral("intakeSaveButton"));
    auto* labelB = new DsButton(layT("saveAndLabel"), {}, stacked ? DsButtonKind::secondary : DsButtonKind::primary);
    labelB->setIcon(QStringLiteral("qr_code_2"));
    labelB->setObjectName(QStringLiteral("intakeSaveLabelButton"));
    for (DsButton* b : {saveB, labelB}) {
        b->setButtonHeight(56);
        b->setExpand(true);
        // A long label takes a smaller step or a second line rather than widening a phone's bar.
        b->setSizePolicy(QSizePolicy::Ignored, b->sizePolicy().verticalPolicy());
    }
    // With the width hints ignored, the stretch alone divides the phone's row: of 300 px left
    // after the spacing, the save button gets 120 and the label button 180. In the stacked column
    // a stretch would divide height, so it is 0.
    lay->addWidget(saveB, stacked ? 0 : 2);
    lay->addWidget(labelB, stacked ? 0 : 3);
    saveButton_ = saveB;
    saveLabelButton_ = labelB;
    TourTarget::attach(w, QStringLiteral("intake-save"));
    return w;
}

// --- the desk's parts ---------------------------------------------------------

QWidget* IntakeView::pcScanBar_() {
    const AppTokens& t = tk();
    auto* bar = new IntakeScanBarFrame;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(theme::space::sm, theme::space::xxs, theme::space::sm, theme::space::xxs);
    row->setSpacing(theme::space::sm);
    auto* cam = new DsIconButton(QStringLiteral("qr_code_scanner"), [this] { scanCamera(); });
    cam->setObjectName(QStringLiteral("intakeBarScan"));
    cam->setTip(layT("scanner"));
    row->addWidget(cam, 0, Qt::AlignVCenter);
    // Has to follow addWidget: joining the row makes the button a child of the bar, which gives
    // its geometry in the coordinates the laser uses.
    bar->setScanWindow(cam);

    auto* field = new QWidget;
    auto* grid = new QGridLayout(field);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("intakeScanEdit"));
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;}"));
    DsType::text(15, {.weight = 500}).applyTo(edit);
    scanEdit_ = edit;
    // The field and the hint share one grid cell, so the hint lies over the field like a
    // placeholder, with an animated caret that QLineEdit's own placeholder does not offer.
    grid->addWidget(edit, 0, 0);
    auto* hint = new QWidget;
    hint->setObjectName(QStringLiteral("intakeScanHint"));
    // The hint covers the field, so clicks must fall through it for the field to take focus.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hr = new QHBoxLayout(hint);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(theme::space::hair);
    auto* hintText = ds::plainLabel(layTx("Shtrix-kodni skanerlang yoki tovar nomini yozing", "Сканируйте штрих-код или введите название"),
                                    DsType::text(15, {.color = t.muted}));
    hintText->setMinimumWidth(0);
    // With this policy the text grows no wider than its own length, so the caret stands right
    // after the last word and the stretch takes the remaining space. The zero minimum width lets
    // the hint shrink in a narrow window and not force the bar wider.
    hintText->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    hr->addWidget(hintText, 0, Qt::AlignVCenter);
    hr->addWidget(new CaretKf(18, 2, t.accent), 0, Qt::AlignVCenter);
    hr->addStretch(1);
    grid->addWidget(hint, 0, 0);
    // textChanged also fires for changes made in code, so the hint comes back by itself when
    // submitScan clears the field.
    connect(edit, &QLineEdit::textChanged, hint, [hint](const QString& s) { hint->setVisible(s.isEmpty()); });
    connect(edit, &QLineEdit::returnPressed, this, [this] { submitScan(); });
    row->addWidget(field, 1);

    auto* read = intakeSlot("intakeBarRead");
    readBarSlot_ = read;
    row->addWidget(read, 0, Qt::AlignVCenter);
    return bar;
}

// Runs when Enter is pressed in the desk scan field. On a phone scanEdit_ is null and nothing
// happens.
void IntakeView::submitScan() {
    if (!scanEdit_) return;
    const QString text = scanEdit_->text().trimmed();
    if (text.isEmpty()) return;
    // A code takes the same path as one read by the hardware scanner, through lookupBarcode; other
    // text becomes the name of the product being entered.
    if (intake_view::scanTextIsCode(text)) {
        lookupBarcode(text);
    } else {
        state_->nameFromScan(text);
    }
    scanEdit_->clear();
}

// Stacks the panel by position: slots 0, 1 and 2, the form cards, slots 4 and 5, then the buttons.
// The empty containers are filled by refreshSummary_, which addresses them by the same indexes.
QWidget* IntakeView::summaryPanel_() {
    auto* body = new QWidget;
    auto* col = intakeColumn(body, 12);
    // The null name marks position 3, which belongs to the form cards; summarySlots_[3] therefore
    // stays null and must not be filled. A new part means changing this array, the loop bound and
    // the indexes in refreshSummary_ together.
    const char* names[] = {"intakeSumHeader", "intakeSumTotals", "intakeSumCurrent", nullptr, "intakeSumFigures", "intakeSumAddsTo"};
    for (int i = 0; i < 6; ++i) {
        if (i == 3) {
            col->addWidget(formCards_);
            continue;
        }
        auto* s = intakeSlot(names[i]);
        summarySlots_[i] = s;
        col->addWidget(s);
    }
    col->addWidget(actions_(true));
    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("intakeSummaryPanel"));
    card->setPadding(20);
    card->setRadius(24);
    card->setShadow(true);
    return card;
}

// The header is built once per layout, while the rows live in a slot that refreshLines_ fills, so
// the captions stay put when a line is added.
QWidget* IntakeView::linesTable_() {
    auto* body = new QWidget;
    auto* col = intakeColumn(body, 0);
    auto* header = new QWidget;
    header->setFixedHeight(44);
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(theme::space::xl, 0, theme::space::xl, 0);
    hr->setSpacing(theme::space::sm);
    const DsTextStyle hs = DsType::text(13, {.color = tk().muted, .weight = 600});
    // The shares 5, 2, 2, 2, 2, 3 are repeated as stretches in refreshLines_ and add up to 16: of
    // 1600 px to divide, the product column gets 500, a number column 200 and the status 300.
    // Margins and spacing are the same in both places too; a change on one side only would shift
    // the captions off their columns.
    const struct {
        const char* uz;
        const char* ru;
        int share;
        bool right;
    } cols[] = {{"Mahsulot", "Товар", 5, false},  {"Keldi", "Пришло", 2, true},     {"Kirim narxi", "Закупка", 2, true},
                {"Sotuv narxi", "Продажа", 2, true}, {"Ustama", "Наценка", 2, true}, {"Holat", "Статус", 3, false}};
    for (const auto& c : cols) {
        // Share 3 occurs only in the status column, which gets a gap to part it from the
        // right-aligned markup. The rows add the same gap before their badge, and another column
        // with share 3 would get one as well.
        if (c.share == 3) hr->addSpacing(theme::space::xl);
        // Cut with an ellipsis when the share is narrower than the word, not clipped at its start.
        auto* l = new DsElidedText(layTx(c.uz, c.ru), hs);
        l->setAlignment(c.right ? Qt::AlignRight : Qt::AlignLeft);
        // Ignoring the width hints leaves the shares alone to set the columns, whatever the length
        // of a caption in either language.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        hr->addWidget(l, c.share);
    }
    col->addWidget(header);
    col->addWidget(layDivider());
    auto* rows = intakeSlot("intakeLinesRows");
    linesSlot_ = rows;
    col->addWidget(rows);
    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("intakeLinesTable"));
    card->setPadding(0);
    card->setRadius(24);
    card->setShadow(true);
    return card;
}

// --- rebuilding the layout's parts ----------------------------------------------

void IntakeView::refreshLayout_() {
    refreshActions_();
    refreshPhoto_();
    // The summary and lines slots are made only by the desk's builders and are null on a phone.
    if (desk_) {
        refreshSummary_();
        refreshLines_();
    }
}

void IntakeView::refreshActions_() {
    // A line without a name, or one whose code is reported missing, cannot be saved in either way.
    const bool blocked = state_->nameEmpty() || state_->codeMissing();
    if (saveButton_) {
        saveButton_->setLoading(st_.saving);
        // The tap is set anew on each refresh, so the buttons follow the form as it changes; an
        // empty DsTap leaves the button with nothing to run.
        saveButton_->setOnTap(blocked ? DsTap() : DsTap([this] { save(false); }));
    }
    // The label button shows no loading state of its own; during a save it loses its tap, so a
    // second save cannot start from it.
    if (saveLabelButton_)
        saveLabelButton_->setOnTap(blocked || st_.saving ? DsTap() : DsTap([this] { save(true); }));
    if (auto* sq = static_cast<DsTappable*>(phoneScan_.data())) {
        // Scanning stays possible while the form is still incomplete, since a scan is one way to
        // fill it; only a running save holds it back.
        sq->setOnTap(st_.saving ? DsTap() : DsTap([this] { scanCamera(); }));
        sq->update();
    }
}

// Rebuilds the desk panel slot by slot. Each intakeFill gets a short key for what the slot shows
// and a builder for its content; the figures are worked out first and copied into the builder.
void IntakeView::refreshSummary_() {
    const AppTokens& t = tk(this);
    const QString name = st_.values.name.trimmed();
    const QString day = intake_view::shopDayDate(clock_::now());
    // The header shows only whether there is a name, through the draft badge, so the key carries 0
    // or 1 and not the name: typing further letters leaves the key the same.
    intakeFill(summarySlots_[0], QStringLiteral("h|%1|%2").arg(day).arg(name.isEmpty()), [&t, name, day] {
        auto* w = new QWidget;
        auto* r = new QHBoxLayout(w);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(theme::space::sm);
        auto* title = ds::plainLabel(layTx("KIRIM", "ПРИХОД") + QStringLiteral(" · ") + day,
                                     DsType::mono(t.accentStrong, 13, 0.06, 700));
        title->setObjectName(QStringLiteral("intakeSumTitle"));
        r->addWidget(title, 1, Qt::AlignVCenter);
        if (!name.isEmpty()) {
            auto* badge = new DsBadge(layTx("Qoralama", "Черновик"), QStringLiteral("warn"));
            badge->setObjectName(QStringLiteral("intakeDraftBadge"));
            r->addWidget(badge, 0, Qt::AlignVCenter);
        }
        return w;
    });

    const intake_view::SessionTotals tot = intake_view::sessionTotals(st_.lines);
    // With no received lines the key is empty, as it is for the last slot when its note does not
    // apply.
    intakeFill(summarySlots_[1], st_.lines.isEmpty() ? QString() : QStringLiteral("t|%1|%2|%3|%4").arg(tot.count).arg(tot.qty).arg(tot.sell).arg(tot.cost),
               [&t, tot] {
                   auto* box = layRaisedBox("intakeSessionTotals", 14);
                   auto* c = static_cast<QVBoxLayout*>(box->layout());
                   c->addWidget(layFigure(layTx("Mahsulot", "Товар"),
                                          QString::number(tot.count) + QLatin1Char(' ') + layTx("xil", "вид.") + QStringLiteral(" · ") +
                                              units::totalsText(tot.byUnit),
                                          t.text, "intakeTotKinds"));
                   if (tot.sell > 0)
                       c->addWidget(layFigure(layTx("Sotilsa", "При продаже"), i18n::fmt(std::floor(tot.sell + 0.5)), t.text, "intakeTotSell"));
                   // Profit needs both sums; with one of them missing, the difference would
                   // present the whole of the other as gain or loss.
                   if (tot.cost > 0 && tot.sell > 0) {
                       // With sales of 150 000 and a cost of 120 000 this gives 30 000, shown with
                       // a plus in the ok colour. Only the plus is added by hand, since a loss is
                       // already a negative number. Adding 0.5 before floor rounds to the nearest
                       // whole, halves upwards.
                       const double d = tot.sell - tot.cost;
                       c->addWidget(layFigure(layTx("Kutilgan foyda", "Ожид. прибыль"),
                                              (d >= 0 ? QStringLiteral("+") : QString()) + i18n::fmt(std::floor(d + 0.5)),
                                              d >= 0 ? t.okStrong : t.badStrong, "intakeTotProfit"));
                   }
                   c->addWidget(layDivider());
                   c->addWidget(layPurchase(std::floor(tot.cost + 0.5)));
                   return box;
               });

    const QString code = st_.values.code.trimmed();
    // The parts are joined with + and not through arg(), so a name that contains "%1" is not taken
    // for a placeholder.
    intakeFill(summarySlots_[2], QStringLiteral("c|") + name + QLatin1Char('|') + code, [&t, name, code] {
        auto* w = new QWidget;
        auto* c = intakeColumn(w, 2);
        c->addWidget(ds::plainLabel(layTx("Joriy satr", "Текущая строка"), DsType::text(13, {.color = t.muted})));
        auto* n = ds::plainLabel(name.isEmpty() ? QStringLiteral("—") : name, DsType::text(17, {.weight = 700}), true);
        n->setObjectName(QStringLiteral("intakeSumName"));
        // Caps a wrapped name at two lines so that a long one cannot push the form down: with a
        // line spacing of 20 px the limit is 42 px. It is measured from the label's own font, so
        // that font must be set before.
        n->setMaximumHeight(QFontMetrics(n->font()).lineSpacing() * 2 + 2);
        c->addWidget(n);
        if (!code.isEmpty()) {
            auto* cl = ds::plainLabel(code, DsType::mono(t.muted, 13, 0.06, 500));
            cl->setObjectName(QStringLiteral("intakeSumCode"));
            c->addWidget(cl);
        }
        return w;
    });

    const double q = state_->qtyNum();
    // Rounded once, after multiplying, so no rounding error is multiplied by the quantity: 1.5
    // units at 999 make 1498.5, shown as 1499.
    const double sellSum = std::floor(state_->unitSell() * q + 0.5);
    // Without a quantity the profit is 0, and neither the profit nor the loss row appears.
    const double profit = q > 0 ? std::floor(state_->margin() * q + 0.5) : 0;
    // This is the total typed in the form, read back as a number, and not a unit cost multiplied
    // by the quantity.
    const double paid = double(format::amountValue(st_.values.total));
    intakeFill(summarySlots_[4], QStringLiteral("f|%1|%2|%3|%4|%5").arg(q).arg(st_.unit).arg(sellSum).arg(profit).arg(paid),
               [this, &t, q, sellSum, profit, paid] {
                   auto* box = layRaisedBox("intakeLineFigures", 14);
                   auto* c = static_cast<QVBoxLayout*>(box->layout());
                   c->addWidget(layFigure(layT("qtyArrived"),
                                          q > 0 ? units::qtyText(q) + QLatin1Char(' ') + units::unitName(st_.unit) : QStringLiteral("—"),
                                          t.text, "intakeFigQty"));
                   if (sellSum >= 1) c->addWidget(layFigure(layTx("Sotilsa", "При продаже"), i18n::fmt(sellSum), t.text, "intakeFigSell"));
                   // A gain and a loss differ in caption and colour but share one object name, so
                   // one lookup finds whichever is shown; an exact zero gives no row.
                   if (profit > 0)
                       c->addWidget(layFigure(layTx("Kutilgan foyda", "Ожид. прибыль"), QStringLiteral("+") + i18n::fmt(profit), t.okStrong,
                                              "intakeFigProfit"));
                   else if (profit < 0)
                       c->addWidget(layFigure(layT("sellBelowCost"), i18n::fmt(profit), t.badStrong, "intakeFigProfit"));
                   c->addWidget(layDivider());
                   c->addWidget(layPurchase(paid));
                   return box;
               });

    // The note applies when a product was found and no link is set. Its text does not depend on
    // the product, so a constant key is enough.
    intakeFill(summarySlots_[5], st_.found && !st_.link ? QStringLiteral("adds") : QString(), [&t] {
        auto* box = new IntakeSoftBox(t.okSoft, 14);
        box->setObjectName(QStringLiteral("intakeSumAddsToNote"));
        auto* r = new QHBoxLayout(box);
        r->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
        r->setSpacing(theme::space::md);
        auto* icon = new DsIcon(QStringLiteral("inventory_2"), 18);
        icon->setColor(t.okStrong);
        r->addWidget(icon, 0, Qt::AlignTop);
        r->addWidget(ds::plainLabel(layT("intakeAddsTo"), DsType::text(13, {.color = t.muted}), true), 1);
        return static_cast<QWidget*>(box);
    });
}

void IntakeView::refreshLines_() {
    // Lines are only ever added, so their number tells when the rows change.
    intakeFill(linesSlot_, QString::number(st_.lines.size()), [this] {
        const AppTokens& t = tk(this);
        auto* w = new QWidget;
        auto* c = intakeColumn(w, 0);
        // With no lines the key is "0" and not empty, so the hint for an empty table is built
        // through the same slot and gives way to rows with the first line.
        if (st_.lines.isEmpty()) {
            auto* empty = new QWidget;
            empty->setObjectName(QStringLiteral("intakeLinesEmpty"));
            auto* ec = intakeColumn(empty, 10);
            ec->setContentsMargins(theme::space::page, theme::space::x5l, theme::space::page, theme::space::x5l);
            auto* icon = new DsIcon(QStringLiteral("inventory_2"), 36);
            icon->setColor(t.muted);
            ec->addWidget(icon, 0, Qt::AlignHCenter);
            auto* text = ds::plainLabel(layTx("Hali satr yo‘q — tovarni skanerlang yoki pastda kiriting",
                                              "Строк пока нет — отсканируйте или введите товар ниже"),
                                        DsType::text(14, {.color = t.muted}), true);
            text->setAlignment(Qt::AlignCenter);
            ec->addWidget(text);
            c->addWidget(empty);
            return w;
        }
        int index = 0;
        for (const IntakeLine& line : st_.lines) {
            // Rows with an odd index, the second, fourth and so on, get the tinted background. The
            // plain widget needs the cast on the other branch to share one type.
            auto* row = index % 2 == 1 ? static_cast<QWidget*>(new IntakeSoftBox(t.surface2, 0)) : new QWidget;
            row->setObjectName(QStringLiteral("intakeLineRow"));
            row->setMinimumHeight(56);
            auto* r = new QHBoxLayout(row);
            r->setContentsMargins(theme::space::xl, theme::space::xs, theme::space::xl, theme::space::xs);
            r->setSpacing(theme::space::sm);

            auto* product = new QWidget;
            // Together with the same policy on the names inside, this keeps a long product name
            // from widening its column: the name is cut with an ellipsis within its share.
            product->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* pr = new QHBoxLayout(product);
            pr->setContentsMargins(0, 0, 0, 0);
            pr->setSpacing(theme::space::md);
            auto* square = new IntakeSoftBox(t.accentSoft, 10);
            square->setFixedSize(32, 32);
            auto* sq = new QHBoxLayout(square);
            sq->setContentsMargins(0, 0, 0, 0);
            auto* ini = ds::plainLabel(intake_view::initials(line.name), DsType::text(12, {.color = t.accentStrong, .weight = 800}));
            ini->setObjectName(QStringLiteral("lineInitials"));
            sq->addWidget(ini, 0, Qt::AlignCenter);
            pr->addWidget(square, 0, Qt::AlignVCenter);
            auto* names = new QWidget;
            names->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* nc = intakeColumn(names, 1);
            auto* nm = new DsElidedText(line.name, DsType::text(14, {.weight = 700}));
            nm->setObjectName(QStringLiteral("lineName"));
            nc->addWidget(nm);
            if (!line.category.isEmpty()) {
                auto* cat = new DsElidedText(line.category, DsType::text(12, {.color = t.muted}));
                cat->setObjectName(QStringLiteral("lineCategory"));
                nc->addWidget(cat);
            }
            pr->addWidget(names, 1, Qt::AlignVCenter);
            r->addWidget(product, 5);

            // Builds one of the four number cells. The stretch of 2 matches the header's share,
            // and the ignored width lets a long number wrap, up to two lines, without shifting the
            // columns out of line with the captions.
            auto cell = [&](const QString& text, const QColor& color, int weight, const char* name) {
                auto* l = ds::plainLabel(text, DsType::text(14, {.color = color, .weight = weight}).withTabularFigures(), true);
                l->setObjectName(QString::fromLatin1(name));
                l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                l->setMaximumHeight(QFontMetrics(l->font()).lineSpacing() * 2 + 2);
                r->addWidget(l, 2);
            };
            cell(units::qtyText(line.qty) + QLatin1Char(' ') + units::unitName(line.unit), t.text, 600, "lineQty");
            // A cost of zero or less is shown as a dash, so a price that was not given does not
            // read as a real price of 0; the sale price below is treated the same way.
            cell(line.cost > 0 ? i18n::group(std::floor(line.cost + 0.5)) : QStringLiteral("—"), t.muted, 500, "lineCost");
            cell(line.sell > 0 ? i18n::group(std::floor(line.sell + 0.5)) : QStringLiteral("—"), t.text, 600, "lineSell");
            // The result is optional: when no percentage comes back for this pair of prices, the
            // cell shows a muted dash, which is distinct from a markup of 0, shown as "+0%".
            const auto m = intake_view::markupPercent(line.cost, line.sell);
            if (m)
                cell((*m >= 0 ? QStringLiteral("+") : QString()) + QString::number(*m) + QLatin1Char('%'), *m >= 0 ? t.okStrong : t.badStrong,
                     700, "lineMarkup");
            else
                cell(QStringLiteral("—"), t.muted, 500, "lineMarkup");
            r->addSpacing(theme::space::xl);
            // The first match wins: a product already in stock but received without a price is
            // marked as having no price, as that is the state someone still has to act on.
            DsBadge* badge = line.noPrice    ? new DsBadge(layTx("Narxsiz", "Без цены"), QStringLiteral("warn"))
                             : line.existing ? new DsBadge(layTx("Omborda bor", "Есть на складе"), QStringLiteral("ok"))
                                             : new DsBadge(layTx("Yangi", "Новый"), QStringLiteral("accent"));
            badge->setObjectName(QStringLiteral("lineStatus"));
            // The box takes the column's share while the badge inside keeps its own size at the
            // left; placed in the row directly, the badge would be laid out by its own width hint
            // and upset the shares.
            auto* badgeBox = new QWidget;
            badgeBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* bb = new QHBoxLayout(badgeBox);
            bb->setContentsMargins(0, 0, 0, 0);
            bb->addWidget(badge, 0, Qt::AlignLeft | Qt::AlignVCenter);
            bb->addStretch(1);
            r->addWidget(badgeBox, 3);
            c->addWidget(row);
            ++index;
        }
        return w;
    });
}
