/*
 * Builds and runs the card on which a shop worker edits one product: its photo, name, prices,
 * unit, stock, gold details, discount and supplier. The page creates its input fields once,
 * together with empty host widgets. Its central refresh then reads the fields and state members
 * and refills the hosts with new chips, pickers, badges and notes. An edit or tap changes a field
 * or member and ends in that refresh, so build must run first. Saving gathers the same state into
 * a JSON body, sends it and either closes the page or shows the error in it. Network work runs in
 * coroutines that can outlast the page, so they hold guarded pointers to it.
 */
#include "screens/inventory/product_edit.h"
#include "ui/image_cache.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/narx.h"
#include "core/perms.h"
#include "core/print_settings.h"
#include "core/session.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/product_batches.h"
#include "screens/inventory/product_codes.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/inputs/formatters.h"
#include "ui/navigator.h"
#include "ui/photo/photo_picker.h"
#include "ui/scanner/scan_listener.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QAction>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;


namespace {

QString peT(const char* key, const i18n::Params& params = {}) { return i18n::t(QString::fromLatin1(key), params); }

// The text is set as plain text because product names and typed values pass through here, and a
// name such as "<b>x" must appear literally instead of being read as markup. An invalid colour,
// the default, leaves the colour out of the text style.
QLabel* peLabel(const QString& text, qreal size, int weight, QColor color = {}, bool wrap = true) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setText(text);
    DsType::text(size, {.color = color.isValid() ? std::optional<QColor>(color) : std::nullopt, .weight = weight})
        .applyTo(l);
    return l;
}

// Keyframe specs of the card's motion; the kit stills them in lite mode.
KfSpec peFloatSpec() {
    // The track pairs a fraction of the period with an offset in pixels: at half of the 4 seconds
    // the widget sits 2 pixels higher, since y grows downwards, and it is back at 0 at the end, so
    // the loop has no jump.
    KfSpec k;
    k.name = QStringLiteral("a2Float");
    k.period = 4s;
    k.ty = anim::Track{{0, 0}, {0.5, -2}, {1, 0}};
    return k;
}
KfSpec peBobSpec() {
    KfSpec k;
    k.name = QStringLiteral("axBob");
    k.period = 2800ms;
    k.ty = anim::Track{{0, 0}, {0.5, -2}, {1, 0}};
    return k;
}
KfSpec peRiseSpec() {
    // The icon rests for the first 70% of the cycle and then makes one short hop to the upper
    // right. With a 4 second period it starts at 2.8 s, peaks 2 pixels right and 2 up at 3.12 s,
    // and is back at 3.44 s. Both tracks share the same time points, which keeps the hop diagonal.
    KfSpec k;
    k.name = QStringLiteral("a2Rise");
    k.period = 4s;
    k.tx = anim::Track{{0, 0}, {0.7, 0}, {0.78, 2}, {0.86, 0}, {1, 0}};
    k.ty = anim::Track{{0, 0}, {0.7, 0}, {0.78, -2}, {0.86, 0}, {1, 0}};
    return k;
}

// The photo box: the picked or stored photo cropped to cover, the thumbnail
// without one, the broken-image box when the stored photo failed.
class PePhotoBox : public QWidget {
public:
    // Photo and failure are passed as callbacks, not values, so each paint asks for the present
    // state; a picture that arrives in the cache later needs just a call to sync.
    PePhotoBox(const Product& p, std::function<std::optional<QPixmap>()> photo, std::function<bool()> failed,
               std::function<void()> tap)
        : photo_(std::move(photo)), failed_(std::move(failed)), tap_(std::move(tap)) {
        setObjectName(QStringLiteral("product-photo"));
        setFixedSize(72, 72);
        setCursor(Qt::PointingHandCursor);
        thumb_ = new InvThumb(p, 72, false, this);
        // The thumbnail covers the whole box, so without this attribute it would stand between the
        // mouse and this widget's release handler.
        thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
        sync();
    }
    void sync() {
        // The thumbnail is a child and would lie over what paintEvent draws, so it is hidden as
        // soon as there is a photo or a failed load to paint. When neither holds, paintEvent draws
        // nothing and the thumbnail fills the box.
        thumb_->setVisible(!photo_() && !failed_());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto pm = photo_();
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 20.88, 20.88);
        if (pm) {
            p.setClipPath(path);
            // Scaling by expanding makes the shorter side fit and lets the longer one overflow the
            // clip path evenly. The target is 71 by 71 after the half pixel inset, so a 200x100
            // photo is drawn at 142x71 and loses 35.5 pixels on the left and on the right.
            const QSizeF s = QSizeF(pm->size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            p.drawPixmap(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), *pm, pm->rect());
        } else if (failed_()) {
            p.fillPath(path, t.surface2);
            p.setPen(QPen(t.line, 1));
            p.drawPath(path);
            ds::paintIcon(p, r, QStringLiteral("broken_image"), t.muted, 33.12);
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (tap_) tap_();
    }

private:
    std::function<std::optional<QPixmap>()> photo_;
    std::function<bool()> failed_;
    std::function<void()> tap_;
    InvThumb* thumb_ = nullptr;
};

// The round camera button over the photo's corner.
class PeCameraButton : public DsTappable {
public:
    PeCameraButton() {
        setObjectName(QStringLiteral("product-photo-camera"));
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        auto* icon = new DsIcon(QStringLiteral("photo_camera"), 16);
        icon->setColor(Qt::white);
        auto* bob = new Kf(peBobSpec(), icon, {}, this);
        // The moving icon must not take the mouse, or a tap on the middle of the button would not
        // reach the button itself. The 16 pixel icon is centred in the 30 pixel circle by the
        // offset of 7 on the next line.
        bob->setAttribute(Qt::WA_TransparentForMouseEvents);
        bob->setGeometry(7, 7, 16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface);
        p.drawEllipse(QRectF(rect()));
        p.setBrush(t.accent);
        // The accent circle is inset by 2 pixels, which leaves the first circle visible as a ring
        // that sets the button off from the photo beneath it.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

// A box that reads a caption over a value with a down arrow; a tap opens a menu.
class PePickBox : public DsTappable {
public:
    // The value is fixed at construction. The page does not update a box after a choice; it
    // changes its own state, and refresh puts a new box in place of this one.
    PePickBox(const QString& caption, const QString& value) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        auto* v = new QVBoxLayout;
        v->setContentsMargins(theme::space::lg, theme::space::sm, theme::space::sm, theme::space::sm);
        v->setSpacing(theme::space::hair);
        v->addWidget(peLabel(caption, 13, 600, tk(this).muted, false));
        value_ = new DsElidedText(value, DsType::text(17, {.weight = 600}));
        v->addWidget(value_);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, theme::space::md, 0);
        h->addLayout(v, 1);
        h->addWidget(new DsIcon(QStringLiteral("expand_more"), 22));
    }
    QString value() const { return value_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        ds::paintOutlinedBox(p, rect(), t.surface, t.line, 16);
    }

private:
    DsElidedText* value_;
};

QMenu* peMenu(QWidget* owner, const QList<QPair<QString, QString>>& items, const QString& current,
              std::function<void(const QString&)> chosen) {
    // The menu belongs to the owner and not to the box that was tapped, because a choice leads to
    // a refresh that removes that box while the menu is still closing. It deletes itself on close,
    // so each tap can create a new one.
    auto* menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [value, label] : items) {
        QAction* a = menu->addAction(label);
        a->setCheckable(true);
        a->setChecked(value == current);
        // The action fires after this loop and the caller's list are gone, so the lambda keeps its
        // own copy of the value instead of a reference into the list. With the owner as context,
        // the connection ends when the owner is destroyed.
        const QString v = value;
        QObject::connect(a, &QAction::triggered, owner, [chosen, v] { chosen(v); });
    }
    return menu;
}

} // namespace

// ---- ProductFieldBox ----------------------------------------------------------------------------------

ProductFieldBox::ProductFieldBox(const QString& label, const QString& text, Opts opts, QWidget* parent)
    : QWidget(parent), opts_(std::move(opts)) {
    // Exactly one of area_ and edit_ is created, according to opts_.multiline, and the other
    // methods branch on area_. The starting text is set before the change signal is connected, so
    // building a field does not report an edit.
    setMinimumHeight(56);
    setCursor(Qt::IBeamCursor);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(theme::space::lg, theme::space::sm, theme::space::lg, theme::space::sm);
    v->setSpacing(theme::space::hair);
    label_ = peLabel(label, 13, 600, {}, false);
    v->addWidget(label_);
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xs);
    const QFont f = DsType::font(17, opts_.strong ? 700 : 600, true);
    if (opts_.multiline) {
        area_ = new QPlainTextEdit;
        area_->setFrameShape(QFrame::NoFrame);
        area_->setFont(f);
        area_->setPlaceholderText(opts_.hint);
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area_->document()->setDocumentMargin(0);
        area_->setPlainText(text);
        area_->viewport()->setAutoFillBackground(false);
        area_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;}"));
        area_->installEventFilter(this);
        // The height is fitted before changed is emitted, so a listener that reacts to the text
        // finds the area already at its new size.
        connect(area_, &QPlainTextEdit::textChanged, this, [this] {
            fitArea();
            emit changed(area_->toPlainText());
        });
        row->addWidget(area_, 1);
    } else {
        edit_ = new QLineEdit;
        edit_->setFrame(false);
        edit_->setFont(f);
        edit_->setPlaceholderText(opts_.hint);
        edit_->setText(text);
        edit_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;}"));
        edit_->installEventFilter(this);
        if (opts_.decimal)
            edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edit_));
        if (opts_.amount) inputs::bind(edit_, {std::make_shared<AmountFormatter>()});
        connect(edit_, &QLineEdit::textChanged, this, &ProductFieldBox::changed);
        row->addWidget(edit_, 1);
    }
    if (!opts_.suffix.isEmpty()) {
        suffix_ = peLabel(opts_.suffix, 15, 600, {}, false);
        row->addWidget(suffix_, 0, Qt::AlignBottom);
    }
    v->addLayout(row);
    // Styling waits until here because restyle touches both the caption and the optional suffix.
    // The area is fitted last, once its font and text are set.
    restyle();
    if (area_) fitArea();
}

QString ProductFieldBox::text() const { return area_ ? area_->toPlainText() : edit_->text(); }

void ProductFieldBox::setText(const QString& t) {
    // Setting an equal text would move the cursor for nothing, so it stops here. A different text
    // does emit changed, just as typing does; callers that don't want that block the signals of
    // this object.
    if (text() == t) return;
    if (area_) area_->setPlainText(t);
    else edit_->setText(t);
}

void ProductFieldBox::setLabel(const QString& l) { label_->setText(l); }
QString ProductFieldBox::label() const { return label_->text(); }

void ProductFieldBox::setReadOnly(bool on) {
    if (area_) area_->setReadOnly(on);
    else edit_->setReadOnly(on);
}

bool ProductFieldBox::focused() const { return area_ ? area_->hasFocus() : edit_->hasFocus(); }

void ProductFieldBox::fitArea() {
    // For a plain text edit the document height is counted in lines, not pixels, so it is
    // multiplied by the line spacing. Three wrapped lines with a spacing of 20 give 3 * 20 + 4 =
    // 64 pixels. The minimum of one line keeps an empty field from collapsing.
    const int lines = qMax(1, int(std::ceil(area_->document()->size().height())));
    const int h = lines * area_->fontMetrics().lineSpacing() + 4;
    area_->setFixedHeight(h);
}

void ProductFieldBox::restyle() {
    const AppTokens& t = tk(this);
    // The caption follows the same framed() test as the border in paintEvent, so both change
    // together when focus moves.
    const QColor c = framed() ? t.accent : t.muted;
    DsType::text(13, {.color = c, .weight = 600}).applyTo(label_);
    if (suffix_) DsType::text(15, {.color = t.muted, .weight = 600}).applyTo(suffix_);
    update();
}

bool ProductFieldBox::eventFilter(QObject* o, QEvent* e) {
    // Focus goes to the inner editor and not to this widget, so the filter is how the box learns
    // that its frame and caption colour have to change.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) restyle();
    // A new width changes how the text wraps and thus the number of lines. Fitting sets the
    // height, which can cause another resize, but the line count depends on the width, so the
    // second pass arrives at the same height and the exchange ends.
    if (area_ && o == area_ && e->type() == QEvent::Resize) fitArea();
    return QWidget::eventFilter(o, e);
}

void ProductFieldBox::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) update();
}

// A press on the caption or the padding reaches this widget instead of the editor, so the focus is
// handed on and the whole box behaves as one field.
void ProductFieldBox::mousePressEvent(QMouseEvent*) {
    if (area_) area_->setFocus(Qt::MouseFocusReason);
    else edit_->setFocus(Qt::MouseFocusReason);
}

void ProductFieldBox::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = framed();
    // The 3 pixel inset is the room the glow needs: its widest ring is the box grown by 3, which
    // ends at the widget's edge. It is kept without focus too, so the box does not change size
    // when focus arrives.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (on) {
        // The soft glow lies inside the widget, so no parent clips it.
        for (int i = 3; i >= 1; --i) {
            // The rings grow fainter outwards: i = 3 gives an opacity of 0.06, i = 2 gives 0.12
            // and i = 1 gives 0.18. The radius grows with the ring so that the corners stay
            // concentric.
            p.setPen(QPen(theme::withOpacity(t.accent, 0.06 * (4 - i)), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(-i, -i, i, i), 16 + i, 16 + i);
        }
    }
    p.setPen(QPen(on ? t.accent : t.line, on ? 2 : 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(r, theme::radius::card, theme::radius::card);
}

// ---- ProductEditPage ----------------------------------------------------------------------------------

ProductEditPage::ProductEditPage(const Product& product, QWidget* parent)
    : ProductEditPage(product, new QWidget, new QWidget, parent) {}

ProductEditPage::ProductEditPage(const Product& product, QWidget* body, QWidget* bar, QWidget* parent)
    : SubPage({.title = i18n::tx(QStringLiteral("Tovar kartochkasi"), QStringLiteral("Карточка товара")),
               .body = body,
               .bottomBar = bar},
              parent),
      product_(product) {
    setObjectName(QStringLiteral("productEditPage"));
    const QString type = session::shopType.value_or(QStringLiteral("oziq"));
    profile_ = shop_types::shopProfile(type);
    gold_ = shop_types::isGoldType(type);
    priceEdit_ = Perms::can(QStringLiteral("price_edit"));
    costView_ = Perms::can(QStringLiteral("cost_view"));
    goldPrices_ = shop_types::goldPrices(session::goldPrices);

    const QString rawUnit = product.s("unit", QStringLiteral("dona"));
    // unit0_ keeps the unit the card was opened with, while unit_ follows the picker. The stock
    // badge and the floor warning need the old one even after another unit is chosen.
    unit_ = unit0_ = units::normalizeUnit(rawUnit);
    basis_ = units::basisOf(unit_, product.priceQty());
    // The stock is kept twice. stockText0_ is the text as first displayed and decides whether the
    // user changed the field; stockBase_ is the number sent along as the stock that the change was
    // based on, and it can be corrected after a conflict.
    stockText0_ = format::numText(product.stock());
    stockBase_ = product.stock();
    if (auto sid = product.supplierId()) supplierId_ = QString::number(*sid);
    proba_ = product.proba().value_or(QStringLiteral("585"));
    discount_ = product.discountPercent();
    plu_ = product.plu();
    sampleBarcode_ = product_codes::sampleFor(plu_);
    labelWithPrice_ = print_settings::labelPrice();
    // The order matters: build creates the fields and hosts, and refresh uses them without null
    // checks. The codes and suppliers are requested last, so their results find a finished page.
    build(body, bar);
    refresh();
    startTask(loadCodes());
    loadSuppliers();
}

QString ProductEditPage::heroTag() const {
    return QStringLiteral("product-photo-") + QString::number(product_.id().value_or(0));
}

QString ProductEditPage::headerName() const {
    // While the name field is blank the header falls back to the stored name, so clearing the
    // field to type a new name does not leave the header empty.
    const QString n = name_->text().trimmed();
    return n.isEmpty() ? product_.name() : n;
}

// The price fields hold the amount for the chosen basis, while the unit variants turn it into the
// price of one unit through basis_.factor. Markup, profit, the discount note and the saved body
// work with the unit prices, so they do not depend on which basis is on display.
double ProductEditPage::basisCost() const { return double(format::amountValue(cost_->text())); }
double ProductEditPage::basisSell() const { return double(format::amountValue(sell_->text())); }
double ProductEditPage::unitCost() const { return product_edit::unitPrice(basisCost(), basis_.factor); }
double ProductEditPage::unitSell() const { return product_edit::unitPrice(basisSell(), basis_.factor); }
std::optional<int64_t> ProductEditPage::markup() const { return product_edit::markup(unitCost(), unitSell()); }
std::optional<int64_t> ProductEditPage::floorWarning() const {
    return product_edit::floorWarning(stock_->text(), stockText0_, unit_, unit0_);
}

void ProductEditPage::startTask(QCoro::Task<void>&& t) {
    // The lambda captures nothing and receives the task as a parameter, because a coroutine copies
    // its parameters into its own frame, whereas captures would vanish with the temporary lambda.
    // Nobody awaits the result, so an exception that a task lets through ends here as a log line.
    [](QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            qWarning() << "product card:" << e.what();
        } catch (...) {
            qWarning() << "product card: task failed";
        }
    }(std::move(t));
}

// Empties the host and puts the new widget in, or hides the host when w is null so that an absent
// row takes no space. The old widget is not deleted directly, because a tap on a discount chip
// runs through setDiscount and refresh back to here and replaces that very chip while its handler
// is on the stack.
void ProductEditPage::replaceIn(QWidget* host, QWidget* w) {
    auto* lay = host->layout();
    while (auto* item = lay->takeAt(0)) {
        if (auto* old = item->widget()) {
            // Out of the tree at once (a tap handler of its own may still be running).
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt hands over the layout item, which has to be freed separately; deleting it does
        // not delete the widget it pointed to.
        delete item;
    }
    if (w) lay->addWidget(w);
    host->setVisible(w != nullptr);
}

static QWidget* peHost(QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return w;
}

// Input fields are created here once, so a refresh during typing does not cost them focus or
// cursor position. The parts that are cheap to rebuild get an empty host, which refresh fills.
// Permissions and the shop profile decide which fields exist, so weight_, size_, stone_ and
// several hosts can stay null.
void ProductEditPage::build(QWidget* body, QWidget* bar) {
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("product-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // A scanner's code, while the card is the current page, is added as if typed.
    outer->addWidget(new RouteScanListener(scroll, [this](const QString& code) { startTask(addCode(code)); }));

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("product-column"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::page);
    col->setSpacing(theme::space::base);
    auto* holder = new Constrained(column, 640);
    holder->setAutoFillBackground(false);
    scroll->setWidget(holder);

    const QString basisNote;
    // The changed text itself is ignored, since refresh reads the fields again.
    auto onChange = [this](const QString&) { refresh(); };

    // 1. header
    header_ = peHost();
    col->addWidget(header_);

    // 2. name
    name_ = new ProductFieldBox(i18n::tx(QStringLiteral("Nomi"), QStringLiteral("Название")), product_.name(), {});
    name_->setObjectName(QStringLiteral("product-name"));
    connect(name_, &ProductFieldBox::changed, this, onChange);
    col->addWidget(name_);

    // 3. gold
    if (gold_) {
        col->addWidget(peLabel(peT("goldProba"), 13, 600, tk(this).muted));
        probaHost_ = peHost();
        col->addWidget(probaHost_);
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::md);
        weight_ = new ProductFieldBox(peT("goldWeight"),
                                      product_.weightG() ? format::numText(*product_.weightG()) : QString(),
                                      {.hint = QStringLiteral("4.6"), .decimal = true});
        weight_->setObjectName(QStringLiteral("product-weight"));
        weightPrev_ = weight_->text();
        connect(weight_, &ProductFieldBox::changed, this, [this](const QString& t) {
            // weightPrev_ must still hold the earlier weight during this call, because setGoldAuto
            // rebuilds the earlier proposal from it to tell an automatic price from a typed one.
            // It is moved on afterwards.
            setGoldAuto(proba_, t);
            weightPrev_ = t;
            refresh();
        });
        size_ = new ProductFieldBox(peT("goldSize"), product_.size().value_or(QString()), {.hint = QStringLiteral("18")});
        size_->setObjectName(QStringLiteral("product-size"));
        row->addWidget(weight_, 1);
        row->addWidget(size_, 1);
        col->addLayout(row);
        stone_ = new ProductFieldBox(peT("goldStone"), product_.stone().value_or(QString()),
                                     {.hint = QStringLiteral("—")});
        stone_->setObjectName(QStringLiteral("product-stone"));
        col->addWidget(stone_);
    }

    // 4. prices
    {
        const QString cur = peT("currency");
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::md);
        // Product prices are per unit, while the field shows the price for the chosen basis, so
        // they are converted on the way in. The cast drops any fraction before the digits are
        // grouped.
        auto priceText = [this](double unitPrice) {
            return format::formatAmount(
                QString::number(qint64(units::priceForBasis(unitPrice, basis_.factor))));
        };
        sell_ = new ProductFieldBox(peT("sellPrice"), priceText(product_.sellPrice()),
                                    {.hint = QStringLiteral("0"), .suffix = cur, .strong = true, .amount = true});
        sell_->setObjectName(QStringLiteral("product-sell"));
        cost_ = new ProductFieldBox(peT("costPrice"), priceText(product_.costPrice()),
                                    {.hint = QStringLiteral("0"), .suffix = cur, .amount = true});
        cost_->setObjectName(QStringLiteral("product-cost"));
        connect(sell_, &ProductFieldBox::changed, this, onChange);
        connect(cost_, &ProductFieldBox::changed, this, onChange);
        // Only who may edit prices types them; who may not see costs does not see the field.
        sell_->setReadOnly(!priceEdit_);
        cost_->setReadOnly(!priceEdit_);
        // The cost field is hidden, not omitted, because the basis change and the unit cost
        // calculation read it without a null check. markupRow tests the same permission, so the
        // cost cannot be worked out from the markup either.
        cost_->setVisible(costView_);
        row->addWidget(sell_, 1);
        row->addWidget(cost_, 1);
        col->addLayout(row);
    }

    // 5. unit-price note
    unitNote_ = peLabel({}, 13, 400, tk(this).muted);
    unitNote_->setObjectName(QStringLiteral("product-unit-note"));
    col->addWidget(unitNote_);

    // 6. stock row
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::md);
        auto* left = new QVBoxLayout;
        left->setSpacing(theme::space::xxs);
        stock_ = new ProductFieldBox(i18n::tx(QStringLiteral("Qoldiq"), QStringLiteral("Остаток")), stockText0_,
                                     {.decimal = true});
        stock_->setObjectName(QStringLiteral("product-stock"));
        connect(stock_, &ProductFieldBox::changed, this, onChange);
        left->addWidget(stock_);
        floorNote_ = peLabel({}, 13, 600, tk(this).warnStrong);
        floorNote_->setObjectName(QStringLiteral("product-floor-note"));
        left->addWidget(floorNote_);
        left->addStretch();
        row->addLayout(left, 1);
        unitHost_ = peHost();
        row->addWidget(unitHost_, 1, Qt::AlignTop);
        col->addLayout(row);
    }

    // 7. price bases
    basisCaption_ = peLabel(peT("priceBasis"), 13, 600, tk(this).muted);
    col->addWidget(basisCaption_);
    basisHost_ = peHost();
    col->addWidget(basisHost_);

    col->addWidget(buildCodeField());

    // 9. markup
    markupHost_ = peHost();
    col->addWidget(markupHost_);

    // 10. sizes
    if (profile_.hasSizes && !gold_) {
        size_ = new ProductFieldBox(peT("sizeLabel"), product_.size().value_or(QString()), {.hint = peT("sizePh")});
        size_->setObjectName(QStringLiteral("product-size"));
        connect(size_, &ProductFieldBox::changed, this, onChange);
        col->addWidget(size_);
        sizeChipsHost_ = peHost();
        col->addWidget(sizeChipsHost_);
    }

    // 11. toggle
    toggleHost_ = peHost();
    col->addWidget(toggleHost_);

    // 12. more
    moreBlock_ = new QWidget;
    moreBlock_->setObjectName(QStringLiteral("product-more"));
    {
        auto* m = new QVBoxLayout(moreBlock_);
        m->setContentsMargins(0, 0, 0, 0);
        m->setSpacing(theme::space::base);
        // The product's own limit comes first, and the shop profile's value fills in when it has
        // none. saveBody falls back to the same profile value when the field yields 0.
        const double low0 = product_.lowStockThreshold().value_or(profile_.lowStock);
        low_ = new ProductFieldBox(peT("lowStockLimit"), format::numText(low0), {.decimal = true});
        low_->setObjectName(QStringLiteral("product-low"));
        m->addWidget(low_);
        m->addWidget(peLabel(peT("discountLabel") + QStringLiteral(" (") + peT("optional") + QStringLiteral(")"), 13, 600,
                             tk(this).muted));
        discountHost_ = peHost();
        m->addWidget(discountHost_);
        discountNote_ = peLabel({}, 13, 600, tk(this).okStrong);
        discountNote_->setObjectName(QStringLiteral("product-discount-note"));
        m->addWidget(discountNote_);
        codesHost_ = peHost();
        m->addWidget(codesHost_);
        if (profile_.hasScale) {
            scaleHost_ = peHost();
            m->addWidget(scaleHost_);
        }
        // The barcodes, the scale code and the batches take their places here.
        if (!profile_.singlePiece) m->addWidget(new Batches(product_, profile_.hasExpiry));
        m->addWidget(peLabel(peT("supplierOfProduct") + QStringLiteral(" (") + peT("optional") + QStringLiteral(")"),
                             13, 600, tk(this).muted));
        supplierHost_ = peHost();
        m->addWidget(supplierHost_);
    }
    col->addWidget(moreBlock_);

    // 13. error banner
    errorHost_ = peHost();
    col->addWidget(errorHost_);

    // 14. delete
    deleteButton_ = new DsButton(peT("deleteProduct"), [this] { startTask(remove()); }, DsButtonKind::danger);
    deleteButton_->setObjectName(QStringLiteral("product-delete"));
    deleteButton_->setIcon(QStringLiteral("delete"));
    deleteButton_->setExpand(true);
    col->addWidget(deleteButton_);
    col->addStretch();

    // Bottom bar: the label printing, then the save button.
    auto* barLay = new QVBoxLayout(bar);
    barLay->setContentsMargins(0, 0, 0, 0);
    saveButton_ = new DsButton(peT("save"), [this] { startTask(save()); });
    saveButton_->setObjectName(QStringLiteral("productEditSave"));
    saveButton_->setExpand(true);
    auto* inner = new QWidget;
    auto* il = new QHBoxLayout(inner);
    il->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::base);
    auto* print = new DsButton({}, [this] { startTask(openLabels()); }, DsButtonKind::outline);
    print->setObjectName(QStringLiteral("product-print"));
    print->setIcon(QStringLiteral("print"));
    print->setToolTip(peT("printLabel"));
    print->setFixedWidth(56);
    il->addWidget(print);
    il->addWidget(saveButton_, 1);
    barLay->addWidget(new DsBottomCta(inner));
}

QWidget* ProductEditPage::photoCorner() {
    // The header is rebuilt on each refresh, and the callbacks made here belong to widgets that
    // are deleted later than they are replaced. The guarded pointer lets such a callback find out
    // that the page has gone.
    QPointer<ProductEditPage> self(this);
    auto* corner = new QWidget;
    corner->setFixedSize(80, 80);
    const QString url = Api::imageUrl(product_.imageUrl()).value_or(QString());
    auto* box = new PePhotoBox(
        product_, [self] { return self ? self->photo() : std::nullopt; },
        [self, url] {
            // A failed download counts only while no new photo has been picked and the product has
            // an image address. Otherwise the broken picture would hide the thumbnail of a product
            // that simply has no photo.
            return self && !self->image_ && !url.isEmpty() &&
                   ImageCache::instance().failed(url);
        },
        [self] {
            if (self) self->onPhotoTap();
        });
    // The tag names the product, so the box can be matched with the same photo elsewhere. It comes
    // from heroTag, which onPhotoTap also uses for the cache key of a picked photo.
    box->setProperty("heroTag", heroTag());
    photoBox_ = box;
    // An address is enough to count as having a photo, even before the picture has loaded. So the
    // floating motion and the "take photo" hint are reserved for products with neither an address
    // nor a picked image.
    const bool hasPhoto = image_ || !url.isEmpty();
    QWidget* shown = box;
    if (!hasPhoto) {
        auto* fl = new Kf(peFloatSpec(), box);
        fl->setFixedSize(72, 72);
        shown = fl;
    }
    shown->setParent(corner);
    shown->move(0, 0);
    if (!url.isEmpty())
        connect(&ImageCache::instance(), &ImageCache::ready, box, [box, url](const QString& u) {
            if (u == url) box->sync();
        });
    auto* cam = new PeCameraButton;
    cam->setToolTip(hasPhoto ? peT("changePhoto") : peT("takePhoto"));
    cam->setOnTap([self] {
        if (self) self->startTask(self->pickImage());
    });
    cam->setParent(corner);
    // Over the photo's lower right corner, 4 pixels outside it.
    cam->move(72 + 4 - 30, 72 + 4 - 30);
    return corner;
}

std::optional<QPixmap> ProductEditPage::photo() const {
    // A picked photo takes precedence over the stored one as long as it could be decoded. With no
    // usable picked photo and no image address the result is empty, which the box shows as a
    // thumbnail and onPhotoTap takes as a request to pick one.
    if (image_ && !imagePixmap_.isNull()) return imagePixmap_;
    const auto url = Api::imageUrl(product_.imageUrl());
    if (!url) return std::nullopt;
    return ImageCache::instance().get(*url, 216);
}

QWidget* ProductEditPage::buildHeader() {
    const AppTokens& t = tk(this);
    auto* inner = new QWidget;
    auto* h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::lg);
    h->addWidget(photoCorner(), 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(theme::space::sm);
    auto* name = peLabel(headerName(), 19, 700, t.text);
    name->setObjectName(QStringLiteral("product-header-name"));
    // A long name wraps, and this limit cuts it after two lines, with 2 spare pixels, so that it
    // cannot push the badges far down.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    right->addWidget(name);
    auto* pills = new QWidget;
    pills->setObjectName(QStringLiteral("product-pills"));
    auto* flow = new FlowLayout(pills, 6);
    // The badge shows the stored stock in the unit the card was opened with, not what is being
    // typed, so the user can compare the two while editing.
    auto* stock = new DsBadge(units::qtyWithUnit(product_.stock(), unit0_), QStringLiteral("accent"));
    stock->setObjectName(QStringLiteral("product-stock-pill"));
    flow->addWidget(stock);
    if (profile_.hasExpiry) {
        // A badge appears from seven days before expiry. For example, 8 days gives none, 7 and 0
        // give the warning with the days left, and -3 gives the "bad" badge with 3 days passed,
        // the sign being turned round for display. A product without a usable date has no value
        // here and gets no badge.
        if (const auto days = inv_common::daysTo(product_.expiryDate()); days && *days <= 7) {
            DsBadge* b = *days < 0
                             ? new DsBadge(QString::number(-*days) + QLatin1Char(' ') + peT("daysPassed"),
                                           QStringLiteral("bad"))
                             : new DsBadge(i18n::tx(QStringLiteral("srogi"), QStringLiteral("срок")) + QLatin1Char(' ') +
                                               QString::number(*days) + QLatin1Char(' ') +
                                               i18n::tx(QStringLiteral("kun"), QStringLiteral("дн.")),
                                           QStringLiteral("warn"));
            b->setObjectName(QStringLiteral("product-expiry"));
            auto* blink = new Blink(b, 1800ms);
            flow->addWidget(blink);
        }
    }
    if (discount_ > 0) {
        auto* d = new DsBadge(QStringLiteral("\u2212") + format::numText(discount_) + QLatin1Char('%'),
                              QStringLiteral("bad"));
        d->setObjectName(QStringLiteral("product-discount-pill"));
        flow->addWidget(d);
    }
    right->addWidget(pills);
    right->addStretch();
    h->addLayout(right, 1);
    auto* card = new DsCard(inner);
    card->setObjectName(QStringLiteral("product-header"));
    card->setPadding(14);
    return card;
}

// Builds a row of choice chips from string keys; the callbacks supply the label, the selected
// state and the action. The selection is read once while building, so a change appears after a
// refresh has built a new row. Object names are the prefix plus the key, which keeps them stable
// across rebuilds.
QWidget* ProductEditPage::chips(const QStringList& items, std::function<QString(const QString&)> label,
                                std::function<bool(const QString&)> selected, std::function<void(const QString&)> tap,
                                const QString& namePrefix, bool enabled) {
    auto* w = new QWidget;
    auto* flow = new FlowLayout(w, 8);
    for (const QString& it : items) {
        const bool on = selected(it);
        auto* chip = new DsChip(label(it), on);
        chip->setObjectName(namePrefix + it);
        // A disabled row still shows which value is chosen; its chips just get no tap handler.
        if (enabled) chip->setOnTap([tap, it] { tap(it); });
        flow->addWidget(new BreathKf(chip, {.radius = theme::radius::xxl, .active = on}));
    }
    return w;
}

QWidget* ProductEditPage::unitPicker() {
    auto* box = new PePickBox(i18n::tx(QStringLiteral("Birlik"), QStringLiteral("Единица")), units::unitName(unit_));
    box->setObjectName(QStringLiteral("product-unit"));
    box->setToolTip(peT("unitLabel"));
    QPointer<ProductEditPage> self(this);
    box->setOnTap([self, box] {
        if (!self) return;
        // The menu entries are worked out at the tap, from the shop profile and the product's own
        // unit, and unit_ as it is at that moment gets the tick.
        QList<QPair<QString, QString>> items;
        for (const QString& u : product_edit::offeredUnits(self->profile_, self->product_.s("unit")))
            items << qMakePair(u, i18n::t(QStringLiteral("unit_") + u));
        QMenu* m = peMenu(self, items, self->unit_, [self](const QString& u) {
            if (self) self->pickUnit(u);
        });
        m->setObjectName(QStringLiteral("product-unit-menu"));
        // popup returns at once and the choice arrives later through the callback, which is why
        // that callback checks the page again.
        m->popup(box->mapToGlobal(QPoint(0, box->height())));
    });
    return box;
}

QList<QPair<QString, QString>> ProductEditPage::supplierItems() const {
    // The empty id stands for "no supplier". It is an ordinary entry, so choosing it stores an
    // empty supplierId_, which saveBody turns into null.
    QList<QPair<QString, QString>> items{{QString(), peT("noSupplierGroup")}};
    bool found = false;
    for (const Supplier& s : suppliers_) {
        const QString id = QString::number(s.id());
        items << qMakePair(id, s.name());
        found = found || id == supplierId_;
    }
    // The current supplier may be absent from the list, for instance while it is still loading or
    // after loading failed. It is then added by hand so the selection stays visible. With id 12
    // and an empty list, the menu offers "no supplier" and the product's supplier name, or "#12"
    // if the name is unknown.
    if (!supplierId_.isEmpty() && !found)
        items << qMakePair(supplierId_, product_.supplierName().value_or(QStringLiteral("#") + supplierId_));
    return items;
}

QWidget* ProductEditPage::supplierPicker() {
    QString current;
    const auto items = supplierItems();
    for (const auto& [v, l] : items)
        if (v == supplierId_) current = l;
    auto* box = new PePickBox(peT("supplierOfProduct"), current);
    box->setObjectName(QStringLiteral("product-supplier"));
    QPointer<ProductEditPage> self(this);
    box->setOnTap([self, box] {
        if (!self) return;
        QMenu* m = peMenu(self, self->supplierItems(), self->supplierId_, [self](const QString& v) {
            if (self) self->setSupplier(v);
        });
        m->setMinimumWidth(box->width());
        m->popup(box->mapToGlobal(QPoint(0, box->height())));
    });
    return box;
}

QWidget* ProductEditPage::markupRow() {
    const auto m = markup();
    // Returning null makes replaceIn hide the row. That happens when no markup can be computed or
    // when the user may not see costs.
    if (!m || !costView_) return nullptr;
    // A markup of exactly 0 is shown in the "ok" tone with the rising icon; a sale below cost is
    // what switches to "bad".
    const bool down = *m < 0;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("product-markup"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::md);
    const ToneColors tone = tk(this).tone(down ? QStringLiteral("bad") : QStringLiteral("ok"));
    auto* pill = new QWidget;
    pill->setObjectName(QStringLiteral("product-markup-pill"));
    auto* ph = new QHBoxLayout(pill);
    ph->setContentsMargins(theme::space::md, theme::space::xxs, theme::space::base, theme::space::xxs);
    ph->setSpacing(theme::space::xs);
    auto* icon = new DsIcon(down ? QStringLiteral("trending_down") : QStringLiteral("trending_up"), 18);
    icon->setColor(tone.strong);
    ph->addWidget(new Kf(peRiseSpec(), icon));
    const QString text = i18n::tx(QStringLiteral("Ustama"), QStringLiteral("Наценка")) + QLatin1Char(' ') +
                         QString::number(*m) + QLatin1Char('%');
    auto* l = peLabel(text, 14, 700, tone.strong, false);
    l->setObjectName(QStringLiteral("product-markup-text"));
    ph->addWidget(l);
    pill->setAutoFillBackground(true);
    QPalette pal = pill->palette();
    pal.setColor(QPalette::Window, tone.soft);
    pill->setPalette(pal);
    h->addWidget(pill);
    // The profit is the difference of the two unit prices, so it refers to one unit_ even when the
    // fields show the price for a larger basis. When the cost exceeds the price the number is
    // negative.
    const QString profit = i18n::tx(QStringLiteral("har {u}dan {n} foyda"), QStringLiteral("прибыль {n} с единицы"),
                                    {{QStringLiteral("u"), units::unitName(unit_)},
                                     {QStringLiteral("n"), i18n::fmt(unitSell() - unitCost())}});
    auto* note = peLabel(profit, 13, 400, tk(this).muted);
    note->setObjectName(QStringLiteral("product-profit"));
    h->addWidget(note, 1);
    return w;
}

QWidget* ProductEditPage::moreToggle() {
    auto* row = new DsCard;
    row->setObjectName(QStringLiteral("product-more-toggle"));
    row->setBorder(tk(this).line);
    row->setPadding(QMargins(16, 12, 14, 12));
    row->setRadius(16);
    auto* inner = new QWidget;
    auto* h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(peLabel(i18n::tx(QStringLiteral("Yana parametrlar"), QStringLiteral("Ещё параметры")), 15, 600,
                         tk(this).text, false));
    h->addStretch();
    auto* count = peLabel(i18n::tx(QStringLiteral("{n} ta"), QStringLiteral("{n}"), {{QStringLiteral("n"), QString::number(moreCount())}}),
                          13, 500, tk(this).muted, false);
    count->setObjectName(QStringLiteral("product-more-count"));
    h->addWidget(count);
    h->addWidget(new DsIcon(more_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22));
    row->setChild(inner);
    QPointer<ProductEditPage> self(this);
    row->setOnTap([self] {
        if (self) self->setMore(!self->more_);
    });
    return row;
}

// Brings the parts that depend on the state up to date and announces it with refreshed. It is the
// common end of typing, taps and arriving data. The steps here write labels, notes and hosts but
// not the text of the price and stock fields, so typing, which triggers a refresh, is not
// overwritten.
void ProductEditPage::refresh() {
    const AppTokens& t = tk(this);
    replaceIn(header_, buildHeader());
    // A unit with a single basis leaves nothing to choose, so the basis chips and the addition in
    // brackets after the price captions appear from two bases on.
    const bool multi = units::priceBases(unit_).size() >= 2;
    const QString bt = multi ? QStringLiteral(" (") + units::basisText(basis_) + QLatin1Char(')') : QString();
    sell_->setLabel(peT("sellPrice") + bt);
    cost_->setLabel(peT("costPrice") + bt);

    // The note translates the entered price into the price of one unit. With a factor of 1 it
    // would repeat the field, and without a price there is nothing to translate.
    const bool noteOn = basis_.factor != 1 && basisSell() > 0;
    unitNote_->setVisible(noteOn);
    if (noteOn) unitNote_->setText(QStringLiteral("1 ") + units::unitName(unit_) + QStringLiteral(" = ") + i18n::fmt(unitSell()));

    const auto fl = floorWarning();
    floorNote_->setVisible(fl.has_value());
    if (fl) floorNote_->setText(peT("stockWillFloor", {{QStringLiteral("n"), QString::number(*fl)}}));

    replaceIn(unitHost_, unitPicker());
    unitHost_->setVisible(true);

    basisCaption_->setVisible(multi);
    if (multi) {
        const auto bases = units::priceBases(unit_);
        QStringList keys;
        // The chips work on strings, so each basis is represented by its index: key "1" is turned
        // back into bases[1] by the callbacks. These hold their own copy of the list, because a
        // tap comes long after this method has returned.
        for (int i = 0; i < bases.size(); ++i) keys << QString::number(i);
        replaceIn(basisHost_, chips(
                                  keys, [bases](const QString& k) { return units::basisText(bases[k.toInt()]); },
                                  [this, bases](const QString& k) {
                                      // Factors are floating-point numbers, so they are compared
                                      // with a small tolerance instead of for equality.
                                      return std::fabs(bases[k.toInt()].factor - basis_.factor) < 1e-9;
                                  },
                                  [this, bases](const QString& k) { pickBasis(bases[k.toInt()]); },
                                  QStringLiteral("product-basis-")));
    } else {
        replaceIn(basisHost_, nullptr);
    }

    replaceIn(markupHost_, markupRow());
    refreshCodes();

    if (probaHost_)
        replaceIn(probaHost_, chips(
                                  shop_types::goldPurities(), [](const QString& p) { return p; },
                                  [this](const QString& p) { return p == proba_; },
                                  [this](const QString& p) { pickProba(p); }, QStringLiteral("product-proba-")));
    if (sizeChipsHost_) {
        static const QStringList sizes{"XS", "S", "M", "L", "XL", "XXL", "3XL"};
        // The typed size is trimmed and put in capitals for the comparison, so " xl" lights the XL
        // chip. The field keeps what the user typed.
        const QString cur = size_->text().trimmed().toUpper();
        replaceIn(sizeChipsHost_, chips(
                                      sizes, [](const QString& s) { return s; },
                                      [cur](const QString& s) { return s == cur; },
                                      [this](const QString& s) { tapSize(s); }, QStringLiteral("product-sizechip-")));
    }

    replaceIn(toggleHost_, moreToggle());
    moreBlock_->setVisible(more_);
    deleteButton_->setVisible(more_);
    // While the block is folded its hosts are not rebuilt and may hold older content. Opening it
    // goes through setMore, which refreshes, so it is brought up to date as it appears.
    if (more_) {
        static const QList<int> steps{0, 10, 20, 30, 50};
        QStringList keys;
        for (int s : steps) keys << QString::number(s);
        replaceIn(discountHost_, chips(
                                     keys,
                                     [](const QString& k) {
                                         return k == QLatin1String("0") ? peT("discountNone")
                                                                        : QStringLiteral("\u2212") + k + QLatin1Char('%');
                                     },
                                     [this](const QString& k) { return discount_ == k.toDouble(); },
                                     [this](const QString& k) { setDiscount(k.toDouble()); },
                                     QStringLiteral("product-discount-"), priceEdit_));
        discountNote_->setVisible(discount_ > 0);
        if (discount_ > 0)
            discountNote_->setText(peT("discountNewPrice") + QStringLiteral(": ") +
                                   units::priceLabel(unit_, basis_.factor, narx::priceAfter(unitSell(), discount_)));
        replaceIn(supplierHost_, supplierPicker());
    }

    if (error_.isEmpty()) {
        replaceIn(errorHost_, nullptr);
    } else {
        auto* banner = new DsBanner(error_, {.icon = GlyphIcon{0xE000, GlyphStyle::Round}, .tone = QStringLiteral("bad")});
        banner->setObjectName(QStringLiteral("product-error"));
        replaceIn(errorHost_, banner);
    }
    saveButton_->setLoading(saving_);
    Q_UNUSED(t);
    emit refreshed();
}

// Changes the basis, and the unit too if one is given, while restating both price texts from the
// old factor to the new. The old factor is therefore read before basis_ is replaced.
void ProductEditPage::pickBasis(const PriceBasis& basis, std::optional<QString> unit) {
    if (unit) unit_ = *unit;
    const double old = basis_.factor;
    // Without the blockers each setText would start a refresh while one price is already converted
    // and basis_ is still the old one. The single refresh at the end sees a consistent state.
    const QSignalBlocker b1(cost_), b2(sell_);
    cost_->setText(product_edit::restatePrice(cost_->text(), old, basis.factor));
    sell_->setText(product_edit::restatePrice(sell_->text(), old, basis.factor));
    basis_ = basis;
    refresh();
}

void ProductEditPage::pickUnit(const QString& unit) {
    const QString u = units::normalizeUnit(unit);
    // Picking the current unit again ends here, because going on would throw away the chosen basis
    // in favour of the first one. A new unit has bases of its own, so the first of them is taken.
    if (u == unit_) return;
    pickBasis(units::priceBases(u).first(), u);
}

// Proposes a sell price from purity and weight without overwriting one typed by hand. It
// recomputes the old proposal from proba_ and weightPrev_ and replaces the field if that is blank
// or still equals it. With an old proposal of 2000000, a field showing 2000000 follows the new
// proposal, while 2100000 stays. Callers must update proba_ and weightPrev_ after this call, not
// before.
void ProductEditPage::setGoldAuto(const QString& proba, const QString& weightText) {
    const auto next = product_edit::goldProposal(proba, weightText, unit_, basis_.factor, goldPrices_);
    if (!next) return;
    const auto old = product_edit::goldProposal(proba_, weightPrev_, unit_, basis_.factor, goldPrices_);
    const QString cur = sell_->text();
    if (cur.trimmed().isEmpty() || (old && format::amountValue(cur) == *old)) {
        // The change signal is held back because both callers refresh once their own state has
        // been updated.
        const QSignalBlocker b(sell_);
        sell_->setText(format::formatAmount(QString::number(*next)));
    }
}

void ProductEditPage::pickProba(const QString& proba) {
    setGoldAuto(proba, weight_ ? weight_->text() : QString());
    proba_ = proba;
    refresh();
}

void ProductEditPage::tapSize(const QString& size) {
    if (!size_) return;
    // Tapping the selected size clears the field and another one replaces its text: with "m" in
    // the field, M empties it and L writes "L". No refresh is called here, since setText emits
    // changed and the field is connected to refresh.
    size_->setText(size_->text().trimmed().toUpper() == size ? QString() : size);
}

void ProductEditPage::setDiscount(double d) {
    discount_ = d;
    refresh();
}

void ProductEditPage::setSupplier(const QString& id) {
    supplierId_ = id;
    refresh();
}

void ProductEditPage::setMore(bool on) {
    more_ = on;
    refresh();
}

void ProductEditPage::setSuppliers(const QList<Supplier>& list) {
    suppliers_ = list;
    refresh();
}

void ProductEditPage::setError(const QString& e) {
    error_ = e;
    refresh();
}

void ProductEditPage::loadSuppliers() {
    QPointer<ProductEditPage> self(this);
    // The guarded pointer is passed as a parameter, not captured, so that it lives in the
    // coroutine's frame. It is tested after the await because the user may have closed the card in
    // the meantime.
    startTask([](QPointer<ProductEditPage> self) -> QCoro::Task<void> {
        QList<Supplier> list;
        try {
            list = co_await Api::suppliers();
        } catch (...) {
            co_return;  // the drop-down offers what it has
        }
        if (self) self->setSuppliers(list);
    }(self));
}

// Collects the fields and state into the request. A key that is left out says nothing about that
// value, whereas null is sent where a value is absent, so the two must not be swapped.
Json ProductEditPage::saveBody() const {
    Json b = Json::object();
    b["name"] = name_->text().trimmed().toStdString();
    // Prices and discount are sent just by those who may edit them, and the cost needs the right
    // to see it as well. The cast drops the fraction of the unit price.
    if (priceEdit_) {
        b["sell_price"] = int64_t(unitSell());
        b["discount_percent"] = discount_;
        if (costView_) b["cost_price"] = int64_t(unitCost());
    }
    b["unit"] = unit_.toStdString();
    b["price_qty"] = basis_.factor;
    // The stock is sent only if its text differs from the one first shown, so saving a new name
    // does not touch the stock. Opened at 12 and changed to 10, a whole-number unit sends stock 10
    // with stock_before 12, the number the user started from.
    if (stock_->text() != stockText0_) {
        const double qty = units::parseQty(stock_->text(), unit_);
        b["stock"] = units::isFractional(unit_) ? Json(qty) : Json(int64_t(qty));
        b["stock_before"] = stockBase_;
    }
    double low = units::parseQty(low_->text(), unit_);
    if (low == 0) low = profile_.lowStock;
    b["low_stock_threshold"] = low;
    bool ok = false;
    const qlonglong sid = supplierId_.toLongLong(&ok);
    // The empty id of "no supplier" is not a number, so the conversion fails and null is sent.
    b["supplier_id"] = ok ? Json(int64_t(sid)) : Json();
    if (image_) b["image"] = image_->toStdString();
    if (gold_) {
        b["proba"] = proba_.toStdString();
        const auto w = product_edit::readDecimal(weight_->text());
        // An unreadable weight and a weight of 0 are both sent as null instead of as a number.
        b["weight_g"] = w && *w != 0 ? Json(*w) : Json();
        b["stone"] = stone_->text().trimmed().toStdString();
    }
    if (size_ && (gold_ || profile_.hasSizes)) b["size"] = size_->text().trimmed().toStdString();
    return b;
}

QCoro::Task<void> ProductEditPage::save() {
    // A second tap during a running request stops here. The flag is not reset on success because
    // the page is closed then; saveFailed clears it so that the user can try again.
    if (saving_) co_return;
    QPointer<ProductEditPage> self(this);
    error_.clear();
    // The body, id and name are taken before the await, while the page surely exists. The success
    // message can thus still name the product if the page has gone by then.
    const Json body = saveBody();
    const int64_t id = product_.id().value_or(0);
    const QString name = name_->text().trimmed();
    saving_ = true;
    refresh();
    std::exception_ptr failure;
    try {
        co_await Api::updateProduct(id, body);
    } catch (...) {
        // The exception is kept and handled after the block, where the page pointer is checked
        // first. If the page was closed during the request, a failure goes no further.
        failure = std::current_exception();
    }
    if (!failure) {
        Toast::success(peT("toastProductSaved"), name);
        if (self) self->closeDone();
        co_return;
    }
    if (self) self->saveFailed(failure);
}

void ProductEditPage::closeDone() {
    // The card's own route: a confirmation may still be fading out above it.
    Navigator* nav = Navigator::of(this);
    // The value true is handed to the route as its result, for whoever opened the card. Without a
    // navigator or a route nothing is closed.
    if (Route* r = nav ? nav->routeOf(this) : nullptr) nav->close(r, true);
}

void ProductEditPage::saveFailed(std::exception_ptr failure) {
    saving_ = false;
    const ApiError* api = nullptr;
    // Rethrowing is the way to learn the type of a stored exception. An error of another type
    // leaves api null, and the tests below take that into account.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        api = &e;
    } catch (...) {
    }
    // The exception object lives on in `failure`, so the pointer stays good.
    if (api && api->code == QLatin1String("stock_changed")) {
        const Json cur = api->details.is_object() && api->details.contains("current") ? api->details["current"] : Json();
        const auto current = json::asDouble(cur);
        // The stock on the service has moved on, so its number becomes the base of the next
        // attempt, while the user's text stays. Opened at 12, changed to 10 and refused because
        // the service has 9: the next save sends 10 with stock_before 9. stockText0_ remains "12",
        // so the field still counts as changed.
        if (current) stockBase_ = *current;
        error_ = peT("stockChangedErr", {{QStringLiteral("n"), units::qtyWithUnit(current.value_or(0), unit_)}});
        refresh();
        Toast::error(peT("stock_changed"));
        return;
    }
    // A lost connection gets its own wording, which says that nothing was saved; other failures
    // use the general error text. The banner stays in the page, in addition to the toast.
    error_ = api && api->offline ? peT("offlineNotSaved") + QStringLiteral(" — ") + peT("offlineNotSavedSub")
                                 : api::errorText(failure);
    refresh();
    toast::actionFailed(failure, peT("productNotSaved"));
}

QCoro::Task<void> ProductEditPage::remove() {
    QPointer<ProductEditPage> self(this);
    const QString title = peT("deleteConfirm");
    sheets::ConfirmOpts opts;
    opts.okText = peT("delete");
    opts.danger = true;
    const bool ok = co_await sheets::confirmDialog(this, title, opts);
    // The dialog can stay open for as long as the user likes, so the page is checked together with
    // the answer before any member is read.
    if (!ok || !self) co_return;
    const int64_t id = product_.id().value_or(0);
    // The stored name is used here, not the text in the field, since an unsaved new name would be
    // unfamiliar in the message.
    const QString name = product_.name();
    std::exception_ptr failure;
    try {
        co_await Api::deleteProduct(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        Toast::info(peT("toastProductDeleted"), name);
        if (self) self->closeDone();
        co_return;
    }
    removeFailed(failure);
}

void ProductEditPage::removeFailed(std::exception_ptr failure) {
    bool hasSales = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        // A product that has sales is refused with its own code, which gets a message giving that
        // reason. Other errors share the general text.
        hasSales = e.code == QLatin1String("has_sales");
    } catch (...) {
    }
    if (hasSales) Toast::error(peT("hasSales"));
    else toast::actionFailed(failure, peT("productNotDeleted"));
}

QCoro::Task<void> ProductEditPage::pickImage() {
    QPointer<ProductEditPage> self(this);
    std::optional<QString> url;
    try {
        url = co_await photo::pickPhotoDataUrl(this);
    } catch (...) {
        Toast::error(peT("error"), api::errorText(std::current_exception()));
        co_return;
    }
    // No result means that nothing was picked, and the card stays as it was.
    if (!url || !self) co_return;
    QPixmap pm;
    const QString prefix = QStringLiteral("base64,");
    const qsizetype at = url->indexOf(prefix);
    // The picture arrives as a data URL, and the part after the marker is decoded. In
    // "data:image/png;base64,AAAA" the marker starts at 15 and is 7 long, so decoding begins at 22
    // with "AAAA". Without a marker the pixmap stays null, and photo() falls back to the stored
    // picture.
    if (at >= 0) pm.loadFromData(QByteArray::fromBase64(url->mid(at + prefix.size()).toLatin1()));
    // The full data URL is kept for saveBody and the pixmap for display. Nothing is uploaded until
    // the user saves.
    self->image_ = *url;
    self->imagePixmap_ = pm;
    self->refresh();
}

// A tap without a photo to show opens the picker, and with one it opens the viewer. A photo still
// loading or failed may count as absent, depending on what the cache returns to photo().
void ProductEditPage::onPhotoTap() {
    const auto pm = photo();
    if (!pm) {
        startTask(pickImage());
        return;
    }
    QString url;
    // The same test as in photo() is used, so the viewer opens the picture that the box displays.
    if (image_ && !imagePixmap_.isNull()) {
        // The viewer reads the picture through the cache; the picked photo is not on the service.
        url = QStringLiteral("picked:") + heroTag();
        ImageCache::instance().put(url, 1600, imagePixmap_);
    } else {
        url = Api::imageUrl(product_.imageUrl()).value_or(QString());
    }
    // The photo grows out of its box in the header.
    startTask(inv_common::openPhotoViewer(this, url, caption(), photoBox_ ? photoBox_.data() : header_));
}
