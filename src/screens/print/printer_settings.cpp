/*
 * Builds the settings page of one printer kind: labels get paper sizes, a live preview,
 * calibration and a test print, other kinds the receipt designer. The label values live in
 * PrintPrefs, which both the preview and the calibration controls read. A calibration tap writes
 * its values there first and then goes through the page's save, which lets one request run at a
 * time; a size change is taken over only from the shop's answer. Refreshing rebuilds the buttons,
 * and new ones pick up running animations from old ones with the same object name. Network,
 * rendering and printer calls are coroutines that hold a QPointer and check it after waiting,
 * since the widget may have gone.
 */
#include "screens/print/printer_settings.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/pdf/pdf_docs.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "ui/print/pdf_print.h"
#include "screens/print/receipt_designer.h"
#include "screens/print/receipt_views.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/fonts.h"
#include "ui/plain_label.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace printer_settings {

// The made-up label shared by the preview and the test print, so both show the same content. A
// gold shop's label also carries proba, weight and size, which take room in the layout and so
// belong in the picture.
LabelItem sample(bool gold) {
    LabelItem item;
    item.name = i18n::t(QStringLiteral("printerSample"));
    item.price = 25000;
    item.code = QStringLiteral("4780000000014");
    if (gold) {
        item.proba = QStringLiteral("585");
        item.weight = 2.35;
        item.size = QStringLiteral("18");
    }
    return item;
}

// Turns settings back into the shop's field names, the form setFromShop takes. LabelAdjust::setRun
// lays its changes over this map and uses the same function to go back to the old values. A layout
// or logo that is not set becomes null rather than being left out.
Json psFields(const PrintSettings& s) {
    Json m = Json::object();
    m["receipt_paper_mm"] = s.receiptPaper;
    m["label_w_mm"] = s.labelW;
    m["label_h_mm"] = s.labelH;
    m["label_gap_mm"] = s.labelGap;
    m["label_dx_mm"] = s.labelDx;
    m["label_dy_mm"] = s.labelDy;
    m["label_rot"] = s.labelRot;
    m["label_font_pct"] = s.labelFont;
    m["receipt_layout"] = s.receiptLayout ? Json(s.receiptLayout->toStdString()) : Json(nullptr);
    m["receipt_logo"] = s.receiptLogo ? Json(s.receiptLogo->toStdString()) : Json(nullptr);
    return m;
}

// Keeps a label shift within 15 mm either way: 15 + 1 stays 15, and -15 - 1 stays -15.
int clampShift(int mm) { return std::clamp(mm, -15, 15); }

// Puts a plus before positive shifts so that the direction is plain: 3 gives "+3", 0 gives "0" and
// -2 gives "-2".
QString signedText(int n) { return n >= 1 ? QStringLiteral("+") + QString::number(n) : QString::number(n); }

// Kept in rising order, because nextFontStep walks the list by position. It holds 100, the value
// the calibration reset sends.
const QList<int>& fontSteps() {
    static const QList<int> s{80, 90, 100, 110, 125};
    return s;
}

// Steps through the sizes in a circle: 100 gives 110, and 125 wraps to 80. A size outside the
// list, such as 95, has no position and starts again at 80.
int nextFontStep(int font) {
    const QList<int>& s = fontSteps();
    const qsizetype at = s.indexOf(font);
    return at < 0 ? s.first() : s.at((at + 1) % s.size());
}

// Width and height in millimetres. The page draws one button for each pair, and a stored size that
// is not listed here opens the page in its custom mode.
const QList<QPair<int, int>>& labelPresets() {
    static const QList<QPair<int, int>> p{{40, 30}, {58, 40}, {58, 30}, {43, 25}, {30, 20}};
    return p;
}

// Works out how large the label is drawn on screen. The gap is added to the height only, so the
// picture covers the label together with the gap. Without a width or height the box is empty,
// which sizeHint and paintEvent take as nothing to show.
PreviewBox previewBox(double wMm, double hMm, double gapMm) {
    if (wMm <= 0 || hMm <= 0) return {};
    // Pixels in one millimetre at 96 pixels to the inch, about 3.78.
    constexpr double p = 96 / 25.4;
    // Fits the width into 280 pixels but magnifies no more than 3.2 times. A 40 mm label is about
    // 151 pixels wide, so the scale is about 1.85 and one millimetre takes 7 pixels; with a 30 mm
    // height and a 2 mm gap the box is about 280 by 224. A 20 mm label would need 3.7, is held at
    // 3.2 and comes out about 242 wide.
    const double s = std::min(280 / (wMm * p), 3.2);
    return {s, wMm * p * s, (hMm + gapMm) * p * s};
}

// Both limits are inclusive: 20 by 15 passes, 19 by 30 does not. The 0 by 0 of sheet printing
// fails here too, and that choice reaches applyLabel without this check.
bool labelSizeAllowed(int w, int h) { return w >= 20 && w <= 120 && h >= 15 && h <= 120; }

// Built once on first use and handed out by reference, so the spec outlives the animations that
// use it.
const KfSpec& n9NudgeSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("n9Nudge");
        k.period = 3500ms;
        k.curve = anim::Curve::easeInOut();
        // Rests for the first 80 % of the period, then moves 3 to the side and back: with 3500 ms
        // that is still until 2800 ms, furthest at 3010 ms and back at 3220 ms.
        k.tx = anim::Track{{0, 0}, {0.8, 0}, {0.86, 3}, {0.92, 0}, {1, 0}};
        return k;
    }();
    return s;
}

// Travels from -40 to 360 at constant speed, 400 in 3.2 seconds. The curve is linear because
// easing would make the band slow down at the ends.
const KfSpec& n9RunSpec() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("n9Run");
        k.period = 3200ms;
        k.curve = anim::Curve::linear();
        k.tx = anim::Track{{0, -40}, {1, 360}};
        return k;
    }();
    return s;
}

namespace {

// A thin line in the line colour, across (horizontal) or up (vertical).
class PsRule final : public QWidget {
public:
    // Only the thickness is fixed; the length comes from the layout or, as with the divider in the
    // calibration row, from the caller. The colour is looked up at each paint, so it is not frozen
    // at construction.
    explicit PsRule(bool vertical, QWidget* parent = nullptr) : QWidget(parent), vertical_(vertical) {
        if (vertical) setFixedWidth(1);
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tk(this).line); }

private:
    bool vertical_;
};

QHBoxLayout* psRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// The context is used for its theme colour alone and does not become the parent. The label belongs
// to nobody until the caller puts it into a layout.
QLabel* psNote(const QString& text, QWidget* context) {
    auto* l = ds::plainLabel(text, DsType::text(13, {.color = tk(context).muted, .height = 1.35}), true);
    l->setObjectName(QStringLiteral("printerNote"));
    return l;
}

// A row that scrolls sideways when the window is too narrow for it.
QWidget* psSideScroll(QWidget* content) {
    // The area must not resize its content: the row keeps its natural width, and the part that
    // does not fit is reached by scrolling.
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(false);
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Moved by wheel or touchpad; a bar would stand over the buttons.
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    s->setAutoFillBackground(false);
    // With resizing off the content keeps the size it has, so it is given its natural size before
    // it goes into the area.
    content->adjustSize();
    s->setWidget(content);
    // The scroll area fills its widget with the window colour; the row lies on the card.
    content->setAutoFillBackground(false);
    // As tall as the row itself, which leaves nothing to scroll up or down. The height is taken
    // once, so the row must be complete when it is passed in.
    s->setFixedHeight(content->sizeHint().height());
    return s;
}

} // namespace

// ---- Small buttons --------------------------------------------------------------

InkButton::InkButton(QWidget* parent) : DsTappable(parent) {
    // Both runs only ask for a repaint at each step; paintEvent reads their progress through
    // shownLook and paintInk.
    inkRun_ = new receipt_views::Transition(receipt_views::kRippleMs, [this](double) { update(); }, this);
    colourRun_ = new receipt_views::Transition(std::chrono::milliseconds(200), [this](double) { update(); }, this);
}

// The look to paint now: the subclass's target look, or a mix on the way to it while a colour run
// lasts. Halfway from opacity 1.0 to 0.6 it gives 0.8. The target is asked for at each call, so it
// may change during the run.
InkButton::Look InkButton::shownLook() const {
    const Look to = look();
    if (!colourRun_->running()) return to;
    const double k = colourRun_->value();
    return {receipt_views::rcMix(from_.fill, to.fill, k), receipt_views::rcMix(from_.border, to.border, k),
            receipt_views::rcMix(from_.text, to.text, k), from_.opacity + (to.opacity - from_.opacity) * k};
}

// Lets a rebuilt button continue where the old one stood. It starts from what the old button was
// showing, which may itself be a mix, so quick changes in a row do not jump. Without a difference
// no colour run is started.
void InkButton::takeOver(const InkButton& old) {
    const Look was = old.shownLook();
    if (!(was == look())) {
        from_ = was;
        colourRun_->start();
    }
    if (old.inkRun_->running()) {
        inkAt_ = old.inkAt_;
        // Started with the old start time, so the ripple goes on from its present size and does
        // not begin again.
        inkRun_->start(old.inkRun_->startMs());
    }
}

// The ripple begins on the press, before it is known whether a tap follows. Other mouse buttons
// and buttons that take no taps show none, but the event is passed on to the base class in either
// case.
void InkButton::mousePressEvent(QMouseEvent* e) {
    if (tapEnabled() && e->button() == Qt::LeftButton) {
        inkAt_ = e->position();
        inkRun_->start();
    }
    DsTappable::mousePressEvent(e);
}

// Called by the subclasses after the fill and before the text or icon, so the ripple lies between
// them. The ripple's centre is the point of the press, kept in inkAt_.
void InkButton::paintInk(QPainter& p, const QPainterPath& shape, const QColor& ink) const {
    if (inkRun_->running()) receipt_views::paintRipple(p, shape, inkAt_, size(), ink, inkRun_->value());
}

namespace {
// Buttons rebuilt under the same name carry on the changes of the ones they replace.
void psTakeOver(const QList<InkButton*>& olds, QWidget* fresh) {
    // Matching is by object name, so a button keeps its animation only if it gets the same name at
    // each rebuild. Unnamed buttons are left out because they would share one empty key; of two
    // with the same name the later one counts.
    QHash<QString, InkButton*> was;
    for (InkButton* o : olds)
        if (!o->objectName().isEmpty()) was.insert(o->objectName(), o);
    if (was.isEmpty()) return;
    // The old buttons are read here, so they must still exist when this runs. A new button without
    // a namesake appears in its final look at once.
    for (InkButton* n : fresh->findChildren<InkButton*>())
        if (InkButton* o = was.value(n->objectName())) n->takeOver(*o);
}
} // namespace

// One choice in a row of choices. The selected state is fixed at construction; a change of choice
// is shown by building a new button that takes over from this one.
OptButton::OptButton(const QString& label, bool selected, DsTap tap, int height, bool muted, QWidget* parent)
    : InkButton(parent), label_(label), selected_(selected), muted_(muted), height_(height) {
    setOnTap(std::move(tap));
    setPressScale(0.98);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

// The text width, 12 pixels of inset on each side and one to spare. For a 60-pixel text this gives
// 85, of which paintEvent leaves 61 for the text, so the label is not shortened at this width. The
// font here must stay the one used in paintEvent.
QSize OptButton::sizeHint() const {
    const QFontMetrics fm(DsType::text(15, {.weight = 600}).font);
    return {fm.horizontalAdvance(label_) + 24 + 1, height_};
}

InkButton::Look OptButton::look() const {
    const AppTokens& t = tk(this);
    // The unselected fill is the accent at opacity 0, not another colour, so selecting fades the
    // accent in. The selected border has opacity 0, for which paintEvent sets no pen.
    if (selected_) return {t.accent, theme::withOpacity(t.accent, 0), QColor(Qt::white), contentOpacity()};
    return {theme::withOpacity(t.accent, 0), t.line, muted_ ? t.muted : t.text, contentOpacity()};
}

void OptButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const Look l = shownLook();
    p.setOpacity(l.opacity);
    // Rounder corners for the 44-pixel buttons than for the 40-pixel ones of the size row.
    const qreal r = height_ >= 44 ? 14 : 12;
    // Half a pixel inwards, so the one-pixel border lies on whole pixels and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(l.border.alpha() > 0 ? QPen(l.border, 1) : QPen(Qt::NoPen));
    p.setBrush(l.fill);
    p.drawRoundedRect(box, r, r);
    QPainterPath shape;
    shape.addRoundedRect(box, r, r);
    paintInk(p, shape, l.text);
    p.setPen(l.text);
    p.setFont(DsType::text(15, {.weight = 600}).font);
    const QRectF inner = QRectF(rect()).adjusted(12, 0, -12, 0);
    // Shortened with an ellipsis when the layout gives less width than the size hint asks for.
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(label_, Qt::ElideRight, int(inner.width()) + 1));
}

// Starts the same way as OptButton but has no selected state. The height also decides the type
// size, the inset and the corner radius, with the change above 32 pixels.
SoftButton::SoftButton(const QString& label, DsTap tap, int height, QWidget* parent)
    : InkButton(parent), label_(label), height_(height) {
    setOnTap(std::move(tap));
    setPressScale(0.98);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

// Must agree with paintEvent on font and inset: above 32 pixels it is size 14 with 12 on each
// side, otherwise size 13 with 10. The 30-pixel reset button takes the small form.
QSize SoftButton::sizeHint() const {
    const bool big = height_ > 32;
    const QFontMetrics fm(DsType::text(big ? 14 : 13, {.weight = 600}).font);
    return {fm.horizontalAdvance(label_) + 2 * (big ? 12 : 10) + 1, height_};
}

// A button without a tap is drawn at 0.6 opacity. This is how the reset shows that a save is
// running, as it is rebuilt with an empty tap then.
InkButton::Look SoftButton::look() const {
    const AppTokens& t = tk(this);
    return {t.accentSoft, t.accentSoft, t.accentStrong, hasTap() ? 1.0 : 0.6};
}

void SoftButton::paintEvent(QPaintEvent*) {
    const bool big = height_ > 32;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const Look l = shownLook();
    p.setOpacity(l.opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(l.fill);
    const qreal r = big ? 12 : 10;
    p.drawRoundedRect(QRectF(rect()), r, r);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), r, r);
    paintInk(p, shape, l.text);
    p.setPen(l.text);
    p.setFont(DsType::text(big ? 14 : 13, {.weight = 600}).font);
    const int inset = big ? 12 : 10;
    const QRectF inner = QRectF(rect()).adjusted(inset, 0, -inset, 0);
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(label_, Qt::ElideRight, int(inner.width()) + 1));
}

// Shows either an icon or a short text, both in a fixed 44-pixel square. Without a tooltip the
// text on the face becomes the accessible name, as with the "0" of the shift cross.
SquareButton::SquareButton(Face face, DsTap tap, const QString& tooltip, QWidget* parent)
    : InkButton(parent), face_(std::move(face)) {
    setOnTap(std::move(tap));
    setPressScale(0.96);
    setFixedSize(44, 44);
    if (!tooltip.isEmpty()) setToolTip(tooltip);
    setAccessibleName(tooltip.isEmpty() ? face_.text : tooltip);
}

// The face may bring its own colour; otherwise the normal text colour is used. That colour serves
// for the icon or text and for the ripple.
InkButton::Look SquareButton::look() const {
    const AppTokens& t = tk(this);
    return {t.surface2, t.line, face_.color.value_or(t.text), contentOpacity()};
}

void SquareButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const Look l = shownLook();
    p.setOpacity(l.opacity);
    p.setPen(QPen(l.border, 1));
    p.setBrush(l.fill);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, theme::radius::xl, theme::radius::xl);
    QPainterPath shape;
    shape.addRoundedRect(box, theme::radius::xl, theme::radius::xl);
    paintInk(p, shape, l.text);
    const QColor c = l.text;
    if (!face_.icon.isEmpty()) {
        // Centred by numbers: 12 + 20 + 12 fills the 44 pixels. A face with an icon returns here,
        // so a text given along with it is not drawn.
        ds::paintIcon(p, QRectF(12, 12, 20, 20), face_.icon, c, 20);
        return;
    }
    p.setPen(c);
    p.setFont(DsType::text(face_.textSize, {.weight = face_.weight}).font);
    p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, face_.text);
}

// ---- Print dialog steps ----------------------------------------------------------

PrintDialogSteps::PrintDialogSteps(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("printDialogSteps"));
    const AppTokens& t = tk(parent);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
    lay->setSpacing(theme::space::xs);
    // The order of the keys is the order of the steps, as the number before each comes from its
    // position. Adding a step needs only another key here.
    const QStringList keys{"printStepPrinter", "printStepPaper", "printStepHeaders", "printStepMargins", "printStepScale"};
    for (int i = 0; i < keys.size(); ++i) {
        auto* row = psRow(0);
        auto* number = ds::plainLabel(QString::number(i + 1) + QStringLiteral("."),
                                      DsType::text(13, {.color = t.accentStrong, .weight = 700}));
        number->setFixedWidth(22);
        row->addWidget(number, 0, Qt::AlignTop);
        auto* text = ds::plainLabel(i18n::t(keys.at(i)), DsType::text(13, {.color = t.accentStrong, .height = 1.4, .weight = 500}), true);
        text->setObjectName(QStringLiteral("printStep"));
        row->addWidget(text, 1);
        lay->addLayout(row);
    }
}

// Only the rounded background is painted here; the step texts are child labels and come on top of
// it.
void PrintDialogSteps::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk(this).accentSoft);
    p.drawRoundedRect(QRectF(rect()), theme::radius::x4l, theme::radius::x4l);
}

// ---- Device printer --------------------------------------------------------------

DevicePrinter::DevicePrinter(const QString& kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // The remembered printer is loaded before the first build, because rebuild shows its name.
    // Whether printing can go straight to a device has to be asked, so the card is built again
    // when queryRun has the answer.
    setObjectName(QStringLiteral("devicePrinter"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(theme::space::sm);
    saved_ = printer_memory::savedPrinter(kind_);
    rebuild();
    async::detach(queryRun(QPointer<DevicePrinter>(this)), QStringLiteral("printer capabilities"));
}

// Takes a QPointer and not this, since the card can be destroyed while the question is open. After
// the wait, members are touched only once the pointer has been checked.
QCoro::Task<void> DevicePrinter::queryRun(QPointer<DevicePrinter> self) {
    bool direct = false;
    try {
        // The service and the pending task are kept in named locals, which live in the coroutine's
        // frame until the wait is over.
        auto svc = pdf_print::service();
        auto asking = svc->info();
        const pdf_print::Info info = co_await std::move(asking);
        direct = info.direct;
    } catch (...) {
        // An unanswered question leaves the card away.
        direct = false;
    }
    if (!self) co_return;
    self->direct_ = direct;
    self->rebuild();
}

void DevicePrinter::rebuild() {
    // The card is thrown away and built anew whenever the answer or the remembered printer
    // changes, so the widgets below have no update path of their own.
    ds::clearLayout(lay_);
    // Nothing at all, not even room, while documents cannot go straight to a printer.
    if (!direct_) return;
    const AppTokens& t = tk(this);
    lay_->addWidget(new DsSectionLabel(i18n::tx(QStringLiteral("Shu qurilmadagi printer"), QStringLiteral("Принтер на этом устройстве"))));
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    auto* head = psRow(12);
    auto* tile = new QWidget;
    tile->setFixedSize(36, 36);
    auto* tileLay = new QVBoxLayout(tile);
    tileLay->setContentsMargins(theme::space::sm, theme::space::sm, theme::space::sm, theme::space::sm);
    auto* glyph = new DsIcon(QStringLiteral("print"), 20);
    glyph->setColor(t.accentStrong);
    tileLay->addWidget(glyph);
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(t.accentSoft.name(QColor::HexArgb)));
    head->addWidget(tile, 0, Qt::AlignVCenter);
    QLabel* name;
    if (saved_)
        name = ds::plainLabel(saved_->name, DsType::text(15, {.color = t.text, .weight = 600}), true);
    else
        name = ds::plainLabel(i18n::tx(QStringLiteral("Har safar chop etish oynasida tanlanadi"),
                                       QStringLiteral("Выбирается каждый раз в окне печати")),
                              DsType::text(15, {.color = t.muted, .weight = 400}), true);
    name->setObjectName(QStringLiteral("devicePrinterName"));
    head->addWidget(name, 1);
    col->addLayout(head);
    auto* buttons = psRow(10);
    // The remove button exists only while a printer is remembered. The choose button is there in
    // both cases and takes the full width when it stands alone.
    if (saved_) {
        auto* remove = new DsButton(i18n::tx(QStringLiteral("Olib tashlash"), QStringLiteral("Убрать")),
                                    [this] { this->remove(); }, DsButtonKind::outline);
        remove->setObjectName(QStringLiteral("devicePrinterRemove"));
        remove->setButtonHeight(44);
        remove->setExpand(true);
        buttons->addWidget(remove, 1);
    }
    auto* pick = new DsButton(i18n::tx(QStringLiteral("Tanlash"), QStringLiteral("Выбрать")), [this] { choose(); },
                              DsButtonKind::secondary);
    pick->setObjectName(QStringLiteral("devicePrinterChoose"));
    pick->setButtonHeight(44);
    pick->setExpand(true);
    buttons->addWidget(pick, 1);
    col->addLayout(buttons);
    col->addWidget(psNote(i18n::tx(QStringLiteral("Printer tanlansa, chop etish oynasi ochilmaydi — to'g'ridan-to'g'ri shu "
                                                   "printerga chiqadi. Bu faqat shu qurilmaning sozlamasi. Qog'oz o'lchami "
                                                   "printer drayverida ham to'g'ri bo'lsin."),
                                   QStringLiteral("Если выбрать принтер, окно печати не открывается — печать идёт сразу на "
                                                  "него. Это настройка только этого устройства. Размер бумаги в драйвере "
                                                  "принтера тоже должен быть верным.")),
                          this));
    auto* card = new DsCard(inner);
    card->setPadding(16);
    card->setRadius(20);
    card->setShadow(true);
    lay_->addWidget(card);
    // A layout shows widgets added to a visible parent only on a later turn of the event loop.
    // Showing them here makes the rebuilt card appear at once.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
}

void DevicePrinter::choose() { async::detach(chooseRun(QPointer<DevicePrinter>(this)), QStringLiteral("choose a printer")); }

// Asks for a printer and remembers it for this kind. An error is reported in a toast and changes
// nothing; an empty choice also leaves the remembered printer as it was.
QCoro::Task<void> DevicePrinter::chooseRun(QPointer<DevicePrinter> self) {
    if (!self) co_return;
    std::optional<pdf_print::Printer> chosen;
    try {
        auto svc = pdf_print::service();
        const QString title = i18n::tx(QStringLiteral("Printerni tanlang"), QStringLiteral("Выберите принтер"));
        auto choosing = svc->choosePrinter(self, title);
        chosen = co_await std::move(choosing);
    } catch (...) {
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(std::current_exception()));
        co_return;
    }
    // A choice made after the card went is dropped.
    if (!chosen || !self) co_return;
    const printer_memory::SavedPrinter saved{chosen->id, chosen->name};
    printer_memory::setSavedPrinter(self->kind_, saved);
    // Read back from the store, so the card shows what was kept there and not merely what was
    // picked.
    self->saved_ = printer_memory::savedPrinter(self->kind_);
    self->rebuild();
}

// Forgets the printer in the store and in the card; the rebuild then shows the text about choosing
// in the print window and drops the remove button.
void DevicePrinter::remove() {
    printer_memory::setSavedPrinter(kind_, std::nullopt);
    saved_.reset();
    rebuild();
}

// ---- Label picture --------------------------------------------------------------

LabelPreview::LabelPreview(bool gold, int rev, QWidget* parent) : QWidget(parent), gold_(gold), rev_(rev) {
    setObjectName(QStringLiteral("labelPreview"));
    // The loop turns the waiting arc. It asks for repaints only while there is no picture, so a
    // finished preview is not redrawn at every step.
    spin_ = new anim::Loop(this, 900ms, [this](double t) {
        spinT_ = t;
        if (!png_) update();
    });
    render();
}

// Renders only when something differs. Size, gap, shift and the rest are read from PrintPrefs and
// are not compared here, so a caller that has changed them must raise rev to get a new picture.
void LabelPreview::setInputs(bool gold, int rev) {
    if (gold == gold_ && rev == rev_) return;
    gold_ = gold;
    rev_ = rev;
    render();
}

// Reads the settings at each call, so the box follows a new size or gap before the new picture is
// ready.
PreviewBox LabelPreview::box() const {
    const PrintSettings& s = PrintPrefs::current();
    return previewBox(s.labelW, s.labelH, s.labelGap);
}

// The text shown in place of a picture: the label's size without the gap, for example "40×30 mm".
QString LabelPreview::failText() const {
    const PrintSettings& s = PrintPrefs::current();
    return QStringLiteral("%1×%2 mm").arg(s.labelW).arg(s.labelH);
}

// The picture, one pixel of frame on each side and the room the shadow needs, rounded up so that
// nothing is cut. Without a label size the widget asks for no space.
QSize LabelPreview::sizeHint() const {
    const PreviewBox b = box();
    if (b.w <= 0) return {0, 0};
    const QMargins r = theme::cardShadowRoom();
    return {int(std::ceil(b.w + 2)) + r.left() + r.right(), int(std::ceil(b.h + 2)) + r.top() + r.bottom()};
}

// Gives the render a number of its own before starting it. Several can be under way after quick
// taps, and renderRun uses the number to drop the results of older ones.
void LabelPreview::render() {
    ++seq_;
    updateGeometry();
    update();
    async::detach(renderRun(QPointer<LabelPreview>(this), seq_, gold_), QStringLiteral("label preview"));
}

// Makes the preview by the way of printing: it builds the label document and turns its first page
// into an image. The flag and the number are passed by value, so they keep the state of the moment
// the render began.
QCoro::Task<void> LabelPreview::renderRun(QPointer<LabelPreview> self, int seq, bool gold) {
    std::optional<QByteArray> png;
    QImage picture;
    bool failed = false;
    try {
        QList<LabelItem> items{sample(gold)};
        // The document takes the label values current now.
        auto building = pdf_docs::buildLabelsPdf(std::move(items), gold, print_settings::labelPrice(), false);
        const QByteArray pdf = co_await std::move(building);
        auto svc = pdf_print::service();
        QList<int> pages{0};
        auto drawing = svc->rasterise(pdf, pages, 200);
        const QList<QImage> images = co_await std::move(drawing);
        // An empty or null image is no error but leaves png without a value, which below counts as
        // a failure as well.
        if (!images.isEmpty() && !images.first().isNull()) {
            QByteArray bytes;
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            images.first().save(&buf, "PNG");
            png = bytes;
            // Drawn from the raster itself: decoding the bytes just made would give it back.
            picture = images.first();
        }
    } catch (...) {
        failed = true;
    }
    // Only the newest render changes what is shown.
    if (!self || self->seq_ != seq) co_return;
    // After an exception the former picture stays, and paintEvent goes on drawing it. A render
    // that ends without an image clears it, and the size text appears.
    if (failed) {
        self->failed_ = true;
    } else {
        self->png_ = png;
        self->failed_ = !png;
        self->shown_ = picture;
    }
    self->update();
}

// Draws the first thing that applies: the picture, else the size text after a failure, else the
// turning arc. The shadow, the white paper and the frame come first in each case.
void LabelPreview::paintEvent(QPaintEvent*) {
    const PreviewBox b = box();
    if (b.w <= 0) return;
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QMargins r = theme::cardShadowRoom();
    // Two pixels larger than the box for the frame, which inner takes off again, so a 280-pixel
    // box gives the picture exactly 280.
    const QRectF outer(r.left(), r.top(), b.w + 2, b.h + 2);
    theme::paintShadows(p, outer, 4, t.cardShadow);
    p.setPen(QPen(t.line, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xs, theme::radius::xs);
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    if (!shown_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaled to the current box whatever the image's own size, so a picture made for other
        // settings is stretched until its successor arrives.
        p.drawImage(inner, shown_);
        return;
    }
    if (failed_) {
        p.setPen(t.muted);
        p.setFont(DsType::text(13, {.weight = 600}).font);
        p.drawText(inner.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextSingleLine, failText());
        return;
    }
    p.setPen(QPen(t.accent, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF c = inner.center();
    // Qt counts arcs in sixteenths of a degree, with positive angles going counterclockwise. The
    // minus makes it turn clockwise: at a quarter of the loop the start is -1440, which is -90
    // degrees. The arc itself covers 270 degrees.
    p.drawArc(QRectF(c.x() - 10, c.y() - 10, 20, 20), int(-spinT_ * 360 * 16), 270 * 16);
}

// ---- Calibration ------------------------------------------------------------------

LabelAdjust::LabelAdjust(bool gold, bool busy, Save onSave, QWidget* parent)
    : QWidget(parent), gold_(gold), busy_(busy), onSave_(std::move(onSave)) {
    // The preview is made once and kept, while the controls under it are rebuilt by refresh. The
    // call to refresh comes last because it needs both the layout and the preview.
    setObjectName(QStringLiteral("labelAdjust"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(theme::space::base);

    // The picture in its box, nudged now and then while a light band runs over it.
    const AppTokens& t = tk(parent);
    preview_ = new LabelPreview(gold_, rev_);
    auto* nudge = new Kf(n9NudgeSpec(), preview_);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("labelPreviewBox"));
    holder->setMinimumHeight(124);
    auto* hl = new QHBoxLayout(holder);
    hl->setContentsMargins(theme::space::base, theme::space::base, theme::space::base, theme::space::base);
    hl->addStretch(1);
    hl->addWidget(nudge, 0, Qt::AlignCenter);
    hl->addStretch(1);
    // The name selector limits the style to this box; without it the background would also apply
    // to the child widgets.
    holder->setStyleSheet(QStringLiteral("#labelPreviewBox{background:%1;border-radius:16px;}").arg(t.surface2.name(QColor::HexArgb)));
    auto* sweep = new Sweep(holder, n9RunSpec(),
                            Sweep::Opts{.bandWidth = 30.0, .alpha = 0.18, .skewDeg = 0, .radius = theme::radius::card, .color = t.accent});
    lay_->addWidget(sweep);
    lay_->addWidget(psNote(i18n::t(QStringLiteral("labelPreviewHint")), this));
    refresh();
}

// The page calls this at each of its refreshes, so an unchanged state returns early and spares
// rebuilding the controls.
void LabelAdjust::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    refresh();
}

// A small caption over its value. The value's object name tells the several stats apart.
QWidget* LabelAdjust::stat(const QString& caption, const QString& value, const QString& name) {
    const AppTokens& t = tk(this);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::hair);
    col->addWidget(ds::plainLabel(caption, DsType::text(13, {.color = t.muted, .weight = 600})));
    DsTextStyle vs = DsType::text(16, {.color = t.text, .weight = 700});
    // Digits of equal width, so the number does not shift sideways as it is stepped up and down.
    vs.font.setFamily(fonts::tabularFamily(vs.font.family()));
    auto* v = ds::plainLabel(value, vs);
    v->setObjectName(name);
    col->addWidget(v);
    return box;
}

// Rebuilds the controls from the values in PrintPrefs, so those must be changed before this is
// called. The preview is kept and gets only the new inputs; it renders again when rev_ has moved.
void LabelAdjust::refresh() {
    const AppTokens& t = tk(this);
    const PrintSettings& s = PrintPrefs::current();
    preview_->setInputs(gold_, rev_);
    preview_->updateGeometry();
    QList<InkButton*> olds;
    if (controls_) {
        olds = controls_->findChildren<InkButton*>();
        controls_->hide();
        // A tap on one of these buttons leads here while its handler is still running, so they are
        // hidden now and deleted later. That also keeps them alive for the takeover at the end of
        // this method.
        controls_->deleteLater();
    }
    controls_ = new QWidget;
    auto* col = new QVBoxLayout(controls_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    const bool on = !busy_;
    // Gives the tap only when no save is running and the step is allowed, else an empty one. Busy
    // and end-of-range buttons thus share one form.
    const auto tapIf = [on](bool allowed, DsTap tap) { return on && allowed ? tap : DsTap(); };

    // Gap and font.
    auto* gapRow = psRow(8);
    gapRow->addWidget(stat(i18n::t(QStringLiteral("labelGapTitle")), QString::number(s.labelGap) + QStringLiteral(" mm"),
                           QStringLiteral("labelGapValue")),
                      1);
    const int gap = s.labelGap;
    // The gap goes down to 0 and up to kGapLast. The buttons hold the value they were built with,
    // which stays right because setRun rebuilds them after changing it.
    auto* minus = new SquareButton({.text = QStringLiteral("−")},
                                   tapIf(gap >= 1, [this, gap] { set(Json{{"label_gap_mm", gap - 1}}); }),
                                   QStringLiteral("−"));
    minus->setObjectName(QStringLiteral("labelGapMinus"));
    auto* plus = new SquareButton({.text = QStringLiteral("+")},
                                  tapIf(gap < kGapLast, [this, gap] { set(Json{{"label_gap_mm", gap + 1}}); }),
                                  QStringLiteral("+"));
    plus->setObjectName(QStringLiteral("labelGapPlus"));
    gapRow->addWidget(minus);
    gapRow->addWidget(plus);
    auto* divider = new PsRule(true);
    divider->setFixedHeight(36);
    gapRow->addSpacing(theme::space::xxs);
    gapRow->addWidget(divider, 0, Qt::AlignVCenter);
    gapRow->addSpacing(theme::space::xxs);
    gapRow->addWidget(stat(i18n::t(QStringLiteral("labelFontTitle")), QString::number(s.labelFont) + QStringLiteral("%"),
                           QStringLiteral("labelFontValue")),
                      1);
    // The tooltip names the size the tap will lead to, not the present one: at 100 it reads
    // "110%".
    const int next = nextFontStep(s.labelFont);
    auto* font = new SquareButton({.text = QStringLiteral("A")}, tapIf(true, [this, next] { set(Json{{"label_font_pct", next}}); }),
                                  QString::number(next) + QStringLiteral("%"));
    font->setObjectName(QStringLiteral("labelFontNext"));
    gapRow->addWidget(font);
    col->addLayout(gapRow);
    col->addWidget(psNote(i18n::t(QStringLiteral("labelGapHint")), this));

    // Rotation.
    auto* rotRow = psRow(8);
    rotRow->addWidget(ds::plainLabel(i18n::t(QStringLiteral("labelRotTitle")), DsType::text(15, {.color = t.text, .weight = 600})), 1);
    // Only these two directions are offered. A stored rotation of another value would leave both
    // buttons unselected.
    for (const auto& [deg, key] : QList<QPair<int, QString>>{{0, "labelRotNormal"}, {180, "labelRotFlip"}}) {
        const int d = deg;
        auto* b = new OptButton(i18n::t(key), s.labelRot == d, tapIf(true, [this, d] { set(Json{{"label_rot", d}}); }), 44);
        b->setObjectName(QStringLiteral("labelRot-") + QString::number(d));
        rotRow->addWidget(b);
    }
    col->addLayout(rotRow);

    // Shift.
    auto* reset = new SoftButton(i18n::t(QStringLiteral("labelAdjustReset")), tapIf(true, [this] {
        set(Json{{"label_gap_mm", 0}, {"label_dx_mm", 0}, {"label_dy_mm", 0}, {"label_rot", 0}, {"label_font_pct", 100}});
    }), 30);
    reset->setObjectName(QStringLiteral("labelAdjustReset"));
    col->addWidget(new DsSectionLabel(i18n::t(QStringLiteral("labelShiftTitle")), reset));

    auto* shiftBox = new QWidget;
    shiftBox->setObjectName(QStringLiteral("labelShiftBox"));
    shiftBox->setStyleSheet(QStringLiteral("#labelShiftBox{background:%1;border-radius:16px;}").arg(t.surface2.name(QColor::HexArgb)));
    auto* sb = psRow(16);
    auto* shiftLay = new QHBoxLayout(shiftBox);
    shiftLay->setContentsMargins(theme::space::lg, theme::space::lg, theme::space::lg, theme::space::lg);
    shiftLay->addLayout(sb);
    auto* cross = new QWidget;
    auto* grid = new QGridLayout(cross);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(theme::space::xs);
    // The arrows of the cross move one millimetre per tap: right and down count up, left and up
    // count down. The name given here is what the rebuilt arrow is matched by.
    const auto arrow = [&](const QString& icon, const QString& key, int dx, int dy, const QString& name) {
        auto* b = new SquareButton({.icon = icon}, tapIf(true, [this, dx, dy] { shift(dx, dy); }), i18n::t(key));
        b->setObjectName(name);
        return b;
    };
    grid->addWidget(arrow(QStringLiteral("arrow_upward"), QStringLiteral("labelShiftUp"), 0, -1, QStringLiteral("labelShiftUp")), 0, 1);
    grid->addWidget(arrow(QStringLiteral("arrow_back"), QStringLiteral("labelShiftLeft"), -1, 0, QStringLiteral("labelShiftLeft")), 1, 0);
    // With both shifts at 0 the middle button has nothing to do and gets no tap.
    const bool centred = s.labelDx == 0 && s.labelDy == 0;
    auto* zero = new SquareButton({.text = QStringLiteral("0"), .color = t.accentStrong, .textSize = 13, .weight = 700},
                                  tapIf(!centred, [this] { set(Json{{"label_dx_mm", 0}, {"label_dy_mm", 0}}); }));
    zero->setObjectName(QStringLiteral("labelShiftZero"));
    grid->addWidget(zero, 1, 1);
    grid->addWidget(arrow(QStringLiteral("arrow_forward"), QStringLiteral("labelShiftRight"), 1, 0, QStringLiteral("labelShiftRight")), 1, 2);
    grid->addWidget(arrow(QStringLiteral("arrow_downward"), QStringLiteral("labelShiftDown"), 0, 1, QStringLiteral("labelShiftDown")), 2, 1);
    sb->addWidget(cross, 0, Qt::AlignTop);
    auto* values = new QVBoxLayout;
    values->setSpacing(theme::space::xs);
    DsTextStyle vs = DsType::text(15, {.color = t.text, .weight = 700});
    vs.font.setFamily(fonts::tabularFamily(vs.font.family()));
    auto* xLine = ds::plainLabel(QStringLiteral("X: ") + signedText(s.labelDx) + QStringLiteral(" mm"), vs);
    xLine->setObjectName(QStringLiteral("labelShiftX"));
    auto* yLine = ds::plainLabel(QStringLiteral("Y: ") + signedText(s.labelDy) + QStringLiteral(" mm"), vs);
    yLine->setObjectName(QStringLiteral("labelShiftY"));
    values->addWidget(xLine);
    values->addWidget(yLine);
    values->addWidget(psNote(i18n::t(QStringLiteral("labelShiftHint")), this));
    values->addWidget(psNote(i18n::tx(QStringLiteral("Ramka kesilsa, kesilgan tomonga qarshi suring"),
                                      QStringLiteral("Если рамка обрезана — сдвиньте в противоположную сторону")),
                             this));
    values->addStretch(1);
    sb->addLayout(values, 1);
    col->addWidget(shiftBox);
    col->addWidget(psNote(i18n::t(QStringLiteral("labelAdjustHint")), this));
    lay_->addWidget(controls_);
    // Shown now, not on the next turn of the loop: the card never shows a frame without controls.
    controls_->show();
    // Comes after the new buttons have their names and while the old ones wait for deletion, since
    // it needs both sets.
    psTakeOver(olds, controls_);
}

// Adds the step to the values current at the tap and keeps both within the limit. From X 14 a step
// to the right gives 15, and the next one sends 15 again.
void LabelAdjust::shift(int dx, int dy) {
    const PrintSettings& s = PrintPrefs::current();
    // Sent also when the limit keeps them as they are.
    set(Json{{"label_dx_mm", clampShift(s.labelDx + dx)}, {"label_dy_mm", clampShift(s.labelDy + dy)}});
}

void LabelAdjust::set(Json fields) { async::detach(setRun(QPointer<LabelAdjust>(this), std::move(fields)), QStringLiteral("label calibration")); }

// Shows a change first and saves it second, so the preview does not wait for the network. For a
// gap going from 2 to 3, PrintPrefs holds 3 while the request runs; if it fails, 2 is written back
// and the preview is rendered again.
QCoro::Task<void> LabelAdjust::setRun(QPointer<LabelAdjust> self, Json fields) {
    // A tap that arrives during a save is dropped and not queued. This comes before the old values
    // are read, so the values to go back to are not those of an unsaved change.
    if (!self || self->busy_) co_return;
    const PrintSettings old = PrintPrefs::current();
    // Shown at once, the receipt design and logo kept as they are.
    Json local = psFields(old);
    for (auto it = fields.begin(); it != fields.end(); ++it) local[it.key()] = it.value();
    // The order matters: refresh reads the values from PrintPrefs, and the raised rev_ is what
    // makes it render the preview anew.
    PrintPrefs::setFromShop(local);
    ++self->rev_;
    self->refresh();
    // The callback is copied into the coroutine, because this widget and its own copy may be
    // destroyed while the save is under way.
    Save save = self->onSave_;
    auto saving = save(fields);
    const std::optional<Shop> answer = co_await std::move(saving);
    // After a success nothing is left to do, as the page's saveRun has already stored the shop's
    // answer and refreshed the controls.
    if (answer || !self) co_return;
    // Nothing saved: the old values again.
    PrintPrefs::setFromShop(psFields(old));
    // Raised again and not set back: the preview compares it only with the last value it got, and
    // the old settings need a new picture too.
    ++self->rev_;
    self->refresh();
}

} // namespace printer_settings

// ---- The page --------------------------------------------------------------------


PrinterSettingsPage::PrinterSettingsPage(const QString& kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setObjectName(QStringLiteral("printerSettingsPage"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // For a kind other than labels the page is the designer alone, with the steps and the device
    // printer handed to it. The label members are not set up in that case.
    if (kind_ != print_service::kLabel) {
        designer_ = new ReceiptPrinterPage({new DsSectionLabel(i18n::tx(QStringLiteral("Chop etish oynasida"), QStringLiteral("В окне печати"))),
                                            new printer_settings::PrintDialogSteps, new printer_settings::DevicePrinter(print_service::kReceipt)});
        lay->addWidget(designer_);
        return;
    }
    const auto& shop = Session::shop();
    // The size as labels are printed at: one the print settings do not keep prints on the sheet.
    const PrintSettings from = shop ? print_settings::normalize_(shop->map()) : PrintPrefs::current();
    lw_ = from.labelW;
    lh_ = from.labelH;
    // A stored size counts as custom when it is a real size but no preset: 50 by 30 opens the
    // fields, 58 by 40 marks its button, and 0 by 0 is the sheet.
    custom_ = lw_ >= 1 && !printer_settings::labelPresets().contains(QPair<int, int>(lw_, lh_));
    // Set before the page is built, because the calibration card made there takes it over.
    gold_ = shop_types::goldShop();
    buildLabelPage();
}

QLabel* PrinterSettingsPage::note(const QString& text) { return printer_settings::psNote(text, this); }

// The title takes the free width and pushes a trailing widget, if there is one, to the right edge.
QWidget* PrinterSettingsPage::cardTitle(const QString& text, QWidget* trailing) {
    auto* box = new QWidget;
    auto* row = printer_settings::psRow(8);
    box->setLayout(row);
    row->addWidget(ds::plainLabel(text, DsType::text(16, {.color = tk(this).text, .weight = 700}), true), 1);
    if (trailing) row->addWidget(trailing);
    return box;
}

// Creates the parts that stay for the life of the page. What depends on the size or on a running
// save is left to refresh, which is called at the end.
void PrinterSettingsPage::buildLabelPage() {
    const AppTokens& t = tk(this);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QWidget;
    auto* outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::page);
    auto* column = new QWidget;
    column->setMaximumWidth(860);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    // The column takes the width up to its limit of 860; what is left over goes to the empty
    // stretches on both sides and keeps it in the middle.
    outerRow->addStretch(0);
    outerRow->addWidget(column, 1);
    outerRow->addStretch(0);
    scroll->setWidget(outer);

    auto* hint = ds::plainLabel(i18n::t(QStringLiteral("printerHint")), DsType::text(14, {.color = t.muted, .height = 1.4}), true);
    hint->setObjectName(QStringLiteral("printerHint"));
    col->addWidget(hint);

    // The size card.
    auto* sizeBox = new QWidget;
    auto* sl = new QVBoxLayout(sizeBox);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(theme::space::base);
    sl->addWidget(cardTitle(i18n::t(QStringLiteral("labelSizeTitle"))));
    presets_ = new QWidget;
    auto* pl = new QVBoxLayout(presets_);
    pl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(presets_);

    customRow_ = new QWidget;
    customRow_->setObjectName(QStringLiteral("labelCustomRow"));
    auto* cr = printer_settings::psRow(10);
    customRow_->setLayout(cr);
    // Builds a captioned number field and adds it to the custom row itself, so the order of the
    // calls is the order on screen.
    const auto field = [&](const QString& labelKey, const QString& hintText, const QString& name) {
        auto* box = new QWidget;
        auto* fl = new QVBoxLayout(box);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(theme::space::xxs);
        fl->addWidget(ds::plainLabel(i18n::t(labelKey), DsType::text(13, {.color = t.muted, .weight = 600})));
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(hintText);
        // Only keeps the input to four digits. The real limits are checked when saving, since a
        // number still being typed, such as the 4 of 40, would already break them.
        edit->setValidator(new QIntValidator(0, 9999, edit));
        edit->setMaxLength(4);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setFixedHeight(56);
        edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:14px;padding:0 12px;color:%3;}")
                                .arg(t.surface2.name(QColor::HexArgb), t.line.name(QColor::HexArgb), t.text.name(QColor::HexArgb)));
        fl->addWidget(edit);
        cr->addWidget(box, 1, Qt::AlignBottom);
        return edit;
    };
    widthField_ = field(QStringLiteral("labelWidthMm"), QStringLiteral("40"), QStringLiteral("labelWidthField"));
    heightField_ = field(QStringLiteral("labelHeightMm"), QStringLiteral("30"), QStringLiteral("labelHeightField"));
    customSave_ = new DsButton(i18n::t(QStringLiteral("save")), [this] { saveCustom(); });
    customSave_->setObjectName(QStringLiteral("labelCustomSave"));
    customSave_->setButtonHeight(56);
    cr->addWidget(customSave_, 0, Qt::AlignBottom);
    sl->addWidget(customRow_);
    sl->addWidget(note(i18n::t(QStringLiteral("labelSizeHint"))));

    // Holds what makes sense only with a label size. The calibration card is added under the rule
    // by refresh, once there is a size.
    sized_ = new QWidget;
    auto* zl = new QVBoxLayout(sized_);
    zl->setContentsMargins(0, 0, 0, 0);
    zl->setSpacing(theme::space::base);
    paperNote_ = note(QString());
    paperNote_->setObjectName(QStringLiteral("labelPaperNote"));
    zl->addWidget(paperNote_);
    zl->addWidget(new printer_settings::PsRule(false));
    sl->addWidget(sized_);

    auto* sizeCard = new DsCard(sizeBox);
    sizeCard->setObjectName(QStringLiteral("labelSizeCard"));
    sizeCard->setPadding(12);
    sizeCard->setRadius(20);
    sizeCard->setShadow(true);
    col->addWidget(sizeCard);

    col->addWidget(new DsSectionLabel(i18n::t(QStringLiteral("printerTest"))));
    col->addWidget(new printer_settings::PrintDialogSteps);
    col->addWidget(new printer_settings::DevicePrinter(print_service::kLabel));
    col->addStretch(1);

    testButton_ = new DsButton(i18n::t(QStringLiteral("printerTestLabel")), [this] { testLabel(); });
    testButton_->setObjectName(QStringLiteral("printerTestLabel"));
    testButton_->setIcon(QStringLiteral("print"));
    testButton_->setButtonHeight(56);
    testButton_->setExpand(true);
    auto* page = new SubPage({.title = i18n::t(QStringLiteral("labelPrinterTitle")), .body = scroll, .bottomBar = new DsBottomCta(testButton_)});
    layout()->addWidget(page);
    // Both calls come last: they use the fields, the rows and the test button, which must exist by
    // then.
    setSizeFields();
    refresh();
}

// A size of 0, as for the sheet, leaves the fields empty so that their placeholders show.
void PrinterSettingsPage::setSizeFields() {
    widthField_->setText(lw_ >= 1 ? QString::number(lw_) : QString());
    heightField_->setText(lh_ >= 1 ? QString::number(lh_) : QString());
}

// Brings the page in line with the size, the custom mode and the saving state. Without the preset
// row there is no label page, and nothing is done.
void PrinterSettingsPage::refresh() {
    if (!presets_) return;
    const bool on = !saving_;
    // The preset row.
    auto* pl = static_cast<QVBoxLayout*>(presets_->layout());
    // Gathered before the layout is cleared. They are still read by the takeover further down, so
    // clearing must not delete them at once.
    const QList<printer_settings::InkButton*> olds = presets_->findChildren<printer_settings::InkButton*>();
    ds::clearLayout(pl);
    auto* row = new QWidget;
    auto* rl = printer_settings::psRow(6);
    row->setLayout(rl);
    // The size of a preset is highlighted only outside custom mode. A tap leaves that mode first,
    // while the new size itself is taken over after the shop has answered.
    for (const auto& [w, h] : printer_settings::labelPresets()) {
        const int pw = w, ph = h;
        auto* b = new printer_settings::OptButton(QStringLiteral("%1×%2").arg(pw).arg(ph), !custom_ && lw_ == pw && lh_ == ph,
                                on ? DsTap([this, pw, ph] {
                                    custom_ = false;
                                    applyLabel(pw, ph);
                                })
                                   : DsTap(),
                                40);
        b->setObjectName(QStringLiteral("labelPreset-%1x%2").arg(pw).arg(ph));
        rl->addWidget(b);
    }
    // Stored as 0 by 0. With that size the paper note and the calibration card go away.
    auto* sheet = new printer_settings::OptButton(i18n::t(QStringLiteral("labelSheet")), !custom_ && lw_ == 0,
                                on ? DsTap([this] {
                                    custom_ = false;
                                    applyLabel(0, 0);
                                })
                                   : DsTap(),
                                40);
    sheet->setObjectName(QStringLiteral("labelSheet"));
    rl->addWidget(sheet);
    // Only opens the fields and saves nothing; the size changes when the save button beside them
    // is pressed.
    auto* customB = new printer_settings::OptButton(i18n::t(QStringLiteral("labelCustom")), custom_,
                                  on ? DsTap([this] {
                                      custom_ = true;
                                      refresh();
                                  })
                                     : DsTap(),
                                  40, !custom_);
    customB->setObjectName(QStringLiteral("labelCustom"));
    rl->addWidget(customB);
    QWidget* scroller = printer_settings::psSideScroll(row);
    pl->addWidget(scroller);
    scroller->show();
    printer_settings::psTakeOver(olds, row);

    customRow_->setVisible(custom_);
    // While a save runs these buttons get an empty tap, in the same way as the preset buttons
    // above.
    customSave_->setOnTap(on ? DsTap([this] { saveCustom(); }) : DsTap());
    testButton_->setOnTap(on ? DsTap([this] { testLabel(); }) : DsTap());

    const bool sized = lw_ > 0 && lh_ > 0;
    sized_->setVisible(sized);
    if (sized) {
        paperNote_->setText(i18n::tx(QStringLiteral("Chop etish oynasida: qog‘oz — %1×%2 mm, chekka — «Yo‘q», masshtab — 100%.")
                                         .arg(lw_)
                                         .arg(lh_),
                                     QStringLiteral("В окне печати: бумага — %1×%2 мм, поля — «Нет», масштаб — 100%.").arg(lw_).arg(lh_)));
        // Made at the first refresh with a size and then kept, so the preview and its picture
        // survive later refreshes.
        if (!adjust_) {
            QPointer<PrinterSettingsPage> self(this);
            // The callback holds a QPointer because the calibration coroutine keeps a copy that
            // may outlast the page. It is no coroutine itself but passes on the task it gets from
            // save.
            adjust_ = new printer_settings::LabelAdjust(gold_, saving_, [self](Json fields) -> QCoro::Task<std::optional<Shop>> {
                // The caller expects a task in any case, so a page that has gone is answered with
                // one that yields nothing.
                if (!self) return []() -> QCoro::Task<std::optional<Shop>> { co_return std::nullopt; }();
                return self->save(std::move(fields));
            }, this);
            sized_->layout()->addWidget(adjust_);
            adjust_->show();
        }
        adjust_->setBusy(saving_);
    } else if (adjust_) {
        // Without a size there is nothing to calibrate. The pointer is cleared at once, so that a
        // later size makes a new card and does not reach for the one about to be deleted.
        adjust_->hide();
        adjust_->deleteLater();
        adjust_ = nullptr;
    }
}

QCoro::Task<std::optional<Shop>> PrinterSettingsPage::save(Json fields) { return saveRun(QPointer<PrinterSettingsPage>(this), std::move(fields)); }

// The one way to the shop for both sizes and calibration. It returns the shop's answer, or nothing
// when the request failed, the page has gone or another save is running; callers treat these alike
// as not saved.
QCoro::Task<std::optional<Shop>> PrinterSettingsPage::saveRun(QPointer<PrinterSettingsPage> self, Json fields) {
    if (!self || self->saving_) co_return std::nullopt;
    // Set before the first wait and followed by a refresh, so a second tap finds no action, and
    // the check above stops a call that still gets through.
    self->saving_ = true;
    self->refresh();
    std::optional<Shop> answer;
    try {
        auto request = Api::updateMe(fields);
        Shop shop = co_await std::move(request);
        answer = shop;
    } catch (...) {
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(std::current_exception()));
    }
    if (answer) {
        // The next label anywhere prints so, even when the page has gone.
        PrintPrefs::setFromShop(answer->map());
        // Runs on its own: the caller gets its answer without waiting for the session to be read
        // again.
        async::detach(Session::refreshMe(), QStringLiteral("refresh the shop"));
        Toast::success(i18n::t(QStringLiteral("printerSaved")));
    }
    // Reached after success and failure alike, so an error does not leave the buttons without
    // their taps.
    if (self) {
        self->saving_ = false;
        self->refresh();
    }
    co_return answer;
}

void PrinterSettingsPage::applyLabel(int w, int h) { async::detach(applyRun(QPointer<PrinterSettingsPage>(this), w, h), QStringLiteral("label size")); }

// Sends a size and takes it over only from the answer. On failure lw_ and lh_ keep the old size,
// so the old choice is still the marked one when the page is not in custom mode.
QCoro::Task<void> PrinterSettingsPage::applyRun(QPointer<PrinterSettingsPage> self, int w, int h) {
    if (!self) co_return;
    // Shows the custom row closed right away when a preset or the sheet was tapped.
    self->refresh();
    Json body = Json::object();
    body["label_w_mm"] = w;
    body["label_h_mm"] = h;
    auto saving = self->save(body);
    const std::optional<Shop> answer = co_await std::move(saving);
    if (!answer || !self) co_return;
    // The size labels are printed at, as the print settings keep it.
    const PrintSettings kept = print_settings::normalize_(answer->map());
    // The refresh inside save ran with the old size, so the fields and the page are brought up to
    // date once more here.
    self->lw_ = kept.labelW;
    self->lh_ = kept.labelH;
    self->setSizeFields();
    self->refresh();
}

// Checks the typed size and sends it. Custom mode is left on, so a typed 40 by 30 keeps the fields
// open although it equals a preset.
void PrinterSettingsPage::saveCustom() {
    const int w = widthField_->text().toInt();
    const int h = heightField_->text().toInt();
    // An empty field reads as 0, so this catches a missing number and a typed zero together.
    if (w == 0 || h == 0) {
        Toast::error(i18n::t(QStringLiteral("labelNeedBoth")));
        return;
    }
    // A size the print settings would not keep is refused before it is sent.
    if (!printer_settings::labelSizeAllowed(w, h)) {
        Toast::error(i18n::t(QStringLiteral("error")), i18n::t(QStringLiteral("labelSizeRange")));
        return;
    }
    applyLabel(w, h);
}

// Prints the same sample the preview shows, with the current price setting, so the paper can be
// compared with the picture. It runs detached and does not set the saving state.
void PrinterSettingsPage::testLabel() {
    async::detach(print_service::printLabels({printer_settings::sample(gold_)}, 1, print_settings::labelPrice(), true), QStringLiteral("test label"));
}
