/*
 * Builds the sheet for printing labels of one product and hands the job to the print service. The
 * coroutine at the end works out the code once, opens the sheet and waits; the sheet body shows a
 * paper preview, the copy counts and, outside gold shops, a price switch. Body and coroutine share
 * one SheetChoice: taps write to it, sync() copies it into the widgets, and the coroutine reads it
 * after the sheet has closed with true. Without a usable code the body shows an explanation in
 * place of the paper, and nothing is printed.
 */
#include "screens/intake/intake_label.h"

#include "core/barcode.h"
#include "core/i18n.h"
#include "core/print_settings.h"
#include "core/shop_types.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/print/print_service.h"
#include "ui/sheets.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace intake_label {
namespace {

// The label imitates print: the same ink and paper in both themes.
const QColor kLabelInk(0x16, 0x1A, 0x23);
const QColor kLabelPaperWhite(0xFF, 0xFF, 0xFF);

// The paper's size limits, its margins, its size hint and its painting all take their shadow room
// from this list, so a larger blur or offset here also enlarges the widget around the paper.
DsShadows labelPaperShadows() {
    return {{QColor(10, 20, 40, 34), QPointF(0, 4), 16, 0}, {QColor(10, 20, 40, 18), QPointF(0, 1), 3, 0}};
}

DsTextStyle labelNameStyle() { return DsType::text(16, {.color = kLabelInk, .height = 1.25, .weight = 700}); }

// The bars of the 95 modules, one black rectangle per "1", made once: a
// preview never changes its code.
class Ean13BarsPainter final : public QWidget {
public:
    Ean13BarsPainter(const QString& modules, QWidget* parent) : QWidget(parent) {
        // The width is rounded up so that a fractional module width does not clip the last bar.
        setFixedSize(qCeil(95 * Ean13Preview::kModule), int(Ean13Preview::kBarHeight));
        // The position in the string gives the position on the label: "101" makes bars at 0 and at
        // 2 × kModule with a gap of one module between them. Neighbouring ones touch and read as
        // one wider bar.
        for (qsizetype i = 0; i < modules.size(); ++i)
            if (modules.at(i) == QLatin1Char('1'))
                bars_.addRect(QRectF(qreal(i) * Ean13Preview::kModule, 0, Ean13Preview::kModule, Ean13Preview::kBarHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillPath(bars_, Qt::black);
    }

private:
    QPainterPath bars_;
};

// The bordered show-price row; a tap anywhere on it flips the choice.
class LabelPriceRow final : public DsTappable {
public:
    explicit LabelPriceRow(QWidget* parent = nullptr) : DsTappable(parent) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The tokens are read at every paint, so a repaint after a theme change takes the new
        // colours, unlike the paper with its fixed ink.
        const AppTokens& t = tk(this);
        QPainter p(this);
        ds::paintOutlinedBox(p, rect(), t.surface, t.line, 14);
    }
};

// The panel the label paper lies on.
class LabelPreviewPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface2);
        p.drawRoundedRect(QRectF(rect()), theme::radius::x3l, theme::radius::x3l);
    }
};

} // namespace

// ---- rules --------------------------------------------------------------------------------------

std::optional<QString> labelCodeFor(const Product& product, bool gold) {
    const std::optional<QString> code = product.barcode();
    // A gold shop uses the barcode exactly as stored, whatever its format; only a missing or empty
    // one gives no label.
    if (gold) {
        if (!code || code->isEmpty()) return std::nullopt;
        return code;
    }
    if (!code) return std::nullopt;
    // Elsewhere labelEan13 decides, so a product can have a barcode and still get no label code.
    // An empty barcode is passed on to it as well.
    return barcode::labelEan13(*code);
}

// This list is both the row of pills, in this order, and the set of values setCount accepts, so a
// new count needs adding only here.
const QList<int>& countChoices() {
    static const QList<int> counts{1, 4, 8, 12, 24};
    return counts;
}

// Shows the stored barcode, not the label code, so the subtitle can name a code even when no label
// can be made from it.
QString sheetSubtitle_(const Product& product) {
    const std::optional<QString> code = product.barcode();
    const QString shown = code && !code->isEmpty() ? *code : i18n::t(QStringLiteral("noCode"));
    return product.name() + QStringLiteral(" · ") + shown;
}

// Tells apart the two reasons for having no label code: a barcode that labelEan13 turned down, or
// no barcode at all. In a gold shop only the second can occur, because any barcode that is not
// empty is accepted there.
QString noCodeText_(const Product& product) {
    const std::optional<QString> code = product.barcode();
    if (code && !code->isEmpty())
        return i18n::t(QStringLiteral("labelCodeUnsupported")) + QStringLiteral(" — ") +
               i18n::t(QStringLiteral("labelCodeUnsupportedHint"));
    return i18n::t(QStringLiteral("noCodeForLabel"));
}

// The code comes in as an argument because outside gold shops it is the result of labelEan13, and
// the print must carry the same code as the preview.
LabelItem labelItem_(const Product& product, const QString& code) {
    LabelItem item;
    item.name = product.name();
    item.price = product.sellPrice();
    item.code = code;
    item.proba = product.proba();
    const std::optional<double> weight = product.weightG();
    // A weight that is NaN or infinite counts as missing and leaves the item's field untouched.
    if (weight && std::isfinite(*weight)) item.weight = weight;
    item.size = product.size();
    item.stone = product.stone();
    return item;
}

// ---- Ean13Preview -------------------------------------------------------------------------------

Ean13Preview::Ean13Preview(const QString& code, QWidget* parent) : QWidget(parent), modules_(barcode::ean13Modules(code)) {
    setObjectName(QStringLiteral("labelEan13"));
    auto* col = new QVBoxLayout(this);
    col->setSpacing(theme::space::xxs);
    if (modules_) {
        // A white panel with a quiet zone on both sides, so the bars read on any backdrop.
        setAutoFillBackground(true);
        // Auto-fill paints with the Window role of the palette, so that role has to be white for
        // the panel to come out white.
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
        col->setContentsMargins(theme::space::base, theme::space::sm, theme::space::base, theme::space::xs);
        bars_ = new Ean13BarsPainter(*modules_, this);
        col->addWidget(bars_, 0, Qt::AlignHCenter);
    } else {
        // With no modules there are no bars and no white panel: just the code as text, in the
        // label's own ink.
        col->setContentsMargins(0, 0, 0, 0);
    }
    code_ = ds::plainLabel(code, DsType::mono(modules_ ? QColor(Qt::black) : kLabelInk, 13, 2.0 / 13.0, 500), false, this);
    code_->setAlignment(Qt::AlignHCenter);
    col->addWidget(code_);
}

// ---- GoldTagPreview_ ----------------------------------------------------------------------------

GoldTagPreview_::GoldTagPreview_(const QString& code, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("labelGoldTag"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xs);
    // This is a fixed icon, the same for every product; the code is not encoded in it and appears
    // only in the text below.
    auto* qr = new DsIcon(QStringLiteral("qr_code_2"), 72, this);
    qr->setColor(kLabelInk);
    col->addWidget(qr, 0, Qt::AlignHCenter);
    code_ = ds::plainLabel(code, DsType::mono(kLabelInk, 13, 2.0 / 13.0, 500), false, this);
    code_->setAlignment(Qt::AlignHCenter);
    col->addWidget(code_);
}

// ---- LabelName_ ---------------------------------------------------------------------------------

LabelName_::LabelName_(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
    setObjectName(QStringLiteral("labelName"));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the layout would not ask heightForWidth, and a name that wraps would not
    // get its second line.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Measuring and painting both read the widget's font(), so the style is applied to the widget
    // itself and the two cannot differ.
    labelNameStyle().applyTo(this);
}

// Returns no line, one line or two. Wrapping fixes only the first line; all the text after it
// becomes the second. If "Silver ring" fills the first line of "Silver ring with blue stone", the
// rest is "with blue stone", shortened if it is too wide.
QStringList LabelName_::linesAt(int width) const {
    if (name_.isEmpty() || width <= 0) return {};
    const QFontMetricsF fm(font());
    QTextLayout layout(name_, font());
    QTextOption opt;
    // A single word wider than the label is broken inside the word instead of running over the
    // edge.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    int secondStart = -1;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's start and length are read, since this call is
        // what lays the text out.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            secondStart = line.textStart();
            break;
        }
        // The space at the break still belongs to the first line, so it is trimmed to keep the
        // centring true.
        lines << name_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (secondStart >= 0) {
        // The rest goes on the second line, cut with an ellipsis when it does not fit.
        const QString rest = name_.mid(secondStart).trimmed();
        lines << fm.elidedText(rest, Qt::ElideRight, width);
    }
    return lines;
}

int LabelName_::heightForWidth(int w) const {
    // An empty name still takes the height of one line.
    const int n = std::max<int>(1, int(linesAt(w).size()));
    // The factor 1.2 also stands in minimumSizeHint and paintEvent; all three must change
    // together, or lines get cut off or leave a gap.
    return qCeil(QFontMetricsF(font()).height() * 1.2 * n);
}

// The 32 is the paper's side margins, 16 on each side, so this is the name's width on the widest
// paper.
QSize LabelName_::sizeHint() const { return {LabelPaper_::kMaxWidth - 32, heightForWidth(LabelPaper_::kMaxWidth - 32)}; }

// One line: the height comes from heightForWidth, so the layouts' figures agree with what is laid out.
QSize LabelName_::minimumSizeHint() const { return {40, qCeil(QFontMetricsF(font()).height() * 1.2)}; }

void LabelName_::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(kLabelInk);
    const QFontMetricsF fm(font());
    const qreal lineH = fm.height() * 1.2;
    qreal y = 0;
    // The lines are worked out again for the actual width, by the same function that gave the
    // height.
    for (const QString& line : linesAt(width())) {
        p.drawText(QRectF(0, y, width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineH;
    }
}

// ---- LabelPaper_ --------------------------------------------------------------------------------

LabelPaper_::LabelPaper_(const QString& name, const std::optional<QString>& priceText, QWidget* codePreview,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("labelPaper"));
    const QMargins room = theme::shadowRoom(labelPaperShadows());
    // kMinWidth and kMaxWidth measure the visible paper; the widget is larger by the room its
    // shadow needs.
    setMinimumWidth(kMinWidth + room.left() + room.right());
    setMaximumWidth(kMaxWidth + room.left() + room.right());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(room.left() + 16, room.top() + 14, room.right() + 16, room.bottom() + 14);
    col->setSpacing(theme::space::xs);
    name_ = new LabelName_(name, this);
    col->addWidget(name_);
    price_ = ds::plainLabel(QString(), DsType::text(26, {.color = kLabelInk, .spacing = -0.4, .weight = 800}), false, this);
    price_->setObjectName(QStringLiteral("labelPrice"));
    price_->setAlignment(Qt::AlignHCenter);
    col->addWidget(price_);
    // Must come after price_ is created, since it sets both the text and the visibility of that
    // label.
    setPriceText(priceText);
    if (codePreview) {
        // The preview arrives without a parent, and from here the paper owns it. A null preview
        // leaves just the name and price.
        codePreview->setParent(this);
        col->addSpacing(theme::space::hair);
        col->addWidget(codePreview, 0, Qt::AlignHCenter);
    }
}

void LabelPaper_::setPriceText(const std::optional<QString>& priceText) {
    price_->setText(priceText.value_or(QString()));
    // A hidden label takes no space in the layout, so the paper closes up when the price is
    // switched off.
    price_->setVisible(priceText.has_value());
}

QSize LabelPaper_::sizeHint() const {
    const QMargins room = theme::shadowRoom(labelPaperShadows());
    const QSize inner = QWidget::sizeHint();
    // The width asked for is the largest one whatever the content, so the paper does not change
    // width as the price comes and goes.
    return {kMaxWidth + room.left() + room.right(), inner.height()};
}

void LabelPaper_::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).marginsRemoved(QMarginsF(theme::shadowRoom(labelPaperShadows())));
    theme::paintShadows(p, body, 8, labelPaperShadows());
    p.setPen(Qt::NoPen);
    p.setBrush(kLabelPaperWhite);
    p.drawRoundedRect(body, theme::radius::md, theme::radius::md);
}

// ---- CountPill_ ---------------------------------------------------------------------------------

CountPill_::CountPill_(int n, bool selected, DsTap onTap, QWidget* parent) : DsTappable(parent), n_(n), selected_(selected) {
    setObjectName(QStringLiteral("labelCount%1").arg(n));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setOnTap(std::move(onTap));
}

void CountPill_::setSelected(bool on) {
    // sync() calls this on every pill after each change; the early return limits repaints to the
    // pills whose state differs.
    if (selected_ == on) return;
    selected_ = on;
    update();
}

void CountPill_::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    // The half-pixel inset keeps the one-pixel outline wholly inside the widget and on whole
    // pixels.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = body.height() / 2;
    p.setPen(selected_ ? Qt::NoPen : QPen(t.line, 1));
    p.setBrush(selected_ ? t.accent : t.surface);
    p.drawRoundedRect(body, r, r);
    const DsTextStyle style = DsType::text(15, {.weight = 700});
    p.setFont(style.font);
    p.setPen(selected_ ? QColor(Qt::white) : t.text);
    p.drawText(rect(), Qt::AlignCenter, QString::number(n_));
}

// ---- LabelSheetBody -----------------------------------------------------------------------------

LabelSheetBody::LabelSheetBody(Product product, bool gold, std::optional<QString> code,
                               std::shared_ptr<SheetChoice> choice, QWidget* sheet, QWidget* parent)
    : QWidget(parent), product_(std::move(product)), gold_(gold), code_(std::move(code)), choice_(std::move(choice)) {
    setObjectName(QStringLiteral("intakeLabelSheet"));
    // Colours are taken from the sheet because the content builder creates this body without
    // giving it a parent.
    const AppTokens& t = tk(sheet);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);

    auto* panel = new LabelPreviewPanel(this);
    panel->setObjectName(QStringLiteral("labelPreviewPanel"));
    auto* panelLay = new QVBoxLayout(panel);
    panelLay->setContentsMargins(theme::space::base, theme::space::base, theme::space::base, theme::space::base);
    if (code_) {
        // The cast gives both branches one type, which the conditional operator needs. Neither
        // preview has a parent yet; LabelPaper_ takes it over.
        QWidget* preview = gold_ ? static_cast<QWidget*>(new GoldTagPreview_(*code_)) : new Ean13Preview(*code_);
        paper_ = new LabelPaper_(product_.name(), priceText(), preview, panel);
        panelLay->addWidget(paper_, 0, Qt::AlignHCenter);
    } else {
        explanation_ = ds::plainLabel(noCodeText_(product_), DsType::text(14, {.color = t.muted, .height = 1.35}), true, panel);
        explanation_->setObjectName(QStringLiteral("labelExplanation"));
        explanation_->setAlignment(Qt::AlignCenter);
        panelLay->setContentsMargins(theme::space::xxl, theme::space::page, theme::space::xxl, theme::space::page);
        panelLay->addWidget(explanation_);
    }
    col->addWidget(panel);

    auto* caption = ds::plainLabel(i18n::t(QStringLiteral("labelCount")),
                                   DsType::text(13, {.color = t.muted, .weight = 600}), false, this);
    caption->setObjectName(QStringLiteral("labelCountCaption"));
    auto* counts = new QVBoxLayout;
    counts->setSpacing(theme::space::sm);
    counts->addWidget(caption);
    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(theme::space::sm);
    for (int n : countChoices()) {
        auto* pill = new CountPill_(n, n == choice_->count, [this, n] { setCount(n); }, this);
        pills_ << pill;
        pillRow->addWidget(pill, 1);
    }
    counts->addLayout(pillRow);
    col->addLayout(counts);

    // Gold labels show no price, so the row and its switch are not built, and sync() has to test
    // switch_ before using it.
    if (!gold_) {
        priceRow_ = new LabelPriceRow(this);
        priceRow_->setObjectName(QStringLiteral("labelPriceRow"));
        priceRow_->setOnTap([this] { setWithPrice(!choice_->withPrice); });
        auto* rowLay = new QHBoxLayout(priceRow_);
        rowLay->setContentsMargins(theme::space::xl, theme::space::base, theme::space::base, theme::space::base);
        rowLay->setSpacing(theme::space::base);
        auto* text = ds::plainLabel(i18n::t(QStringLiteral("labelShowPrice")),
                                    DsType::text(15, {.color = t.text, .weight = 600}), true, priceRow_);
        rowLay->addWidget(text, 1);
        // The switch and the row around it both end in setWithPrice, so the stored choice stays
        // the single source for what is shown.
        switch_ = new DsSwitch(choice_->withPrice, [this](bool on) { setWithPrice(on); }, DsSwitch::Tone::accent, priceRow_);
        switch_->setObjectName(QStringLiteral("labelPriceSwitch"));
        rowLay->addWidget(switch_, 0, Qt::AlignVCenter);
        col->addWidget(priceRow_);
    }

    QPointer<QWidget> sh(sheet);
    DsTap printTap;
    // Without a code the tap stays empty, so the button cannot close the sheet with true.
    if (code_)
        printTap = [sh] {
            // The value passed to pop becomes the answer showIntakeLabelSheet waits for. The
            // guarded pointer covers a sheet that is already gone.
            if (sh)
                if (Navigator* nav = Navigator::of(sh)) nav->pop(true);
        };
    print_ = new DsButton(QString(), std::move(printTap), DsButtonKind::primary, this);
    print_->setObjectName(QStringLiteral("labelPrintButton"));
    print_->setIcon(QStringLiteral("print"));
    print_->setButtonHeight(56);
    print_->setExpand(true);
    col->addWidget(print_);
    // Print stays in sight under the label preview, however short the window.
    sheets::pinActions(sheet, print_);
    // Comes last because sync() uses print_ without a check and gives the button its text, which
    // was empty until now.
    sync();
}

std::optional<QString> LabelSheetBody::priceText() const {
    // No value means the price line is hidden, not shown blank.
    if (gold_ || !choice_->withPrice) return std::nullopt;
    return i18n::fmt(product_.sellPrice());
}

void LabelSheetBody::setCount(int n) {
    // Counts that have no pill are ignored, so one pill is always left selected after a change.
    if (!countChoices().contains(n)) return;
    choice_->count = n;
    sync();
}

void LabelSheetBody::setWithPrice(bool on) {
    choice_->withPrice = on;
    // Kept at once: it is the default of every later label sheet, printed or not.
    print_settings::setLabelPrice(on);
    sync();
}

// Carries choice_ into the widgets and must run after every change to it. With a count of 8, the
// pill for 8 becomes selected and the button text ends in "· 8".
void LabelSheetBody::sync() {
    for (CountPill_* pill : pills_) pill->setSelected(pill->number() == choice_->count);
    if (switch_) switch_->setOn(choice_->withPrice);
    if (paper_) paper_->setPriceText(priceText());
    print_->setLabel(i18n::t(QStringLiteral("labelPrint")) + QStringLiteral(" · ") + QString::number(choice_->count));
}

// ---- the sheet ----------------------------------------------------------------------------------

QCoro::Task<void> showIntakeLabelSheet(QWidget* context, Product product) {
    if (!context) co_return;
    const bool gold = shop_types::goldShop();
    const std::optional<QString> code = labelCodeFor(product, gold);
    // Shared ownership keeps the choice alive for the print call below, even if the sheet and its
    // body have been destroyed by then.
    auto choice = std::make_shared<SheetChoice>();
    // Starts from the default that setWithPrice last stored.
    choice->withPrice = print_settings::labelPrice();
    // The page may be destroyed while the sheet is open, so it is watched here and checked again
    // after the wait.
    QPointer<QWidget> page(context);
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("labelPrint"));
    opts.subtitle = sheetSubtitle_(product);
    sheets::ContentBuilder content = [product, gold, code, choice](QWidget* sheet) -> QWidget* {
        return new LabelSheetBody(product, gold, code, choice, sheet);
    };
    QCoro::Task<std::optional<bool>> open = sheets::showSheet<bool>(context, std::move(content), std::move(opts));
    const std::optional<bool> answer = co_await std::move(open);
    // A sheet closed without an answer counts as a refusal. The check on code also protects the
    // dereference in the next step.
    if (!answer.value_or(false) || !code || !page) co_return;
    QList<LabelItem> items{labelItem_(product, *code)};
    // The list holds one item and the copies travel as a number: choosing 12 sends a single item
    // with a count of 12.
    auto printing = print_service::printLabels(std::move(items), choice->count, choice->withPrice, false);
    co_await std::move(printing);
}

} // namespace intake_label
