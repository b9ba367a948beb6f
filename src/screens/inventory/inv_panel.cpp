/*
 * Shows one product in a fixed-width side panel, lets its name, prices and stock be edited, and
 * sends the changes through Api::updateProduct. The functions in inv_panel are the arithmetic:
 * they turn prices and stock into texts and a bar level, and the texts back into a request body.
 * The panel keeps no second copy of what is typed: refresh() and body() read the fields each time.
 * init() sets the baselines first (basis_, stockText0_, stockBase_), and both refresh() and save()
 * depend on them. save() runs as a coroutine, so it checks that the panel is still there and open
 * before it reports anything.
 */
#include "screens/inventory/inv_panel.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/perms.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/product_edit.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace inv_panel {

QString priceText(double unitPrice, const PriceBasis& basis) {
    const double v = std::floor(units::priceForBasis(std::isfinite(unitPrice) ? unitPrice : 0, basis.factor) + 0.5);
    return format::formatAmount(QString::number(qint64(v)));
}

// Markup is measured on the cost: cost 8000 and sell 10000 give 2000 / 8000, so 25; cost 10000 and
// sell 9000 give -10. A cost below 1 has no percentage, which also keeps the division away from
// zero; refresh() then hides the strip.
std::optional<int64_t> markupPercent(int64_t cost, int64_t sell) {
    if (cost < 1) return std::nullopt;
    return int64_t(std::round(double(sell - cost) / double(cost) * 100.0));
}

QString markupText(int64_t percent, int64_t diff) {
    // Only zero and up need a sign put in front, as a negative number prints its own minus.
    return (percent >= 0 ? QStringLiteral("+") : QString()) + QString::number(percent) + QStringLiteral("% · ") +
           i18n::fmt(double(diff));
}

// The bar is full at twice the limit, so the limit itself sits in the middle. With a limit of 5, a
// stock of 4 gives 0.4 and "warn", 5 gives 0.5 and still "warn", 6 gives 0.6 and "ok", and 12 is
// clamped to 1.
Level level(double qty, double limit) {
    Level l;
    // Without a positive limit there is nothing to measure against, and dividing by it must be
    // avoided: the bar is then simply full or empty.
    if (limit > 0) l.fill = std::clamp(qty / (2 * limit), 0.0, 1.0);
    else l.fill = qty > 0 ? 1 : 0;
    l.tone = qty > limit ? QStringLiteral("ok") : qty > 0 ? QStringLiteral("warn") : QStringLiteral("bad");
    return l;
}

// A step down stops at zero instead of going negative: 0.5 with a delta of -1 gives 0, not -0.5.
double stepped(double qty, int delta) { return std::max(0.0, qty + delta); }

// Builds the request from the field texts plus the product values the panel does not edit, such as
// discount, supplier and threshold, which are passed along as they are. No value comes back when
// the trimmed name is empty, and save() then sends nothing.
std::optional<Json> saveBody(const Product& p, const PriceBasis& basis, const Texts& texts, const QString& stockText0,
                             double stockBase, Rights rights, const InvShop& shop) {
    const QString name = texts.name.trimmed();
    if (name.isEmpty()) return std::nullopt;
    const QString unit = units::normalizeUnit(p.s("unit", QStringLiteral("dona")));
    Json b = Json::object();
    b["name"] = name.toStdString();
    // Prices go out only with the right to edit them, and the cost needs the right to see it as
    // well. Without these rights the keys are left out altogether, so a user who cannot see the
    // cost does not send one.
    if (rights.priceEdit) {
        // The field holds the price of the whole basis, so it is turned back into a unit price
        // here; priceText() did the opposite when the field was filled.
        b["sell_price"] = int64_t(product_edit::unitPrice(double(format::amountValue(texts.sell)), basis.factor));
        const double d = p.discountPercent();
        b["discount_percent"] = std::isfinite(d) ? d : 0.0;
        if (rights.costView)
            b["cost_price"] = int64_t(product_edit::unitPrice(double(format::amountValue(texts.cost)), basis.factor));
    }
    b["unit"] = unit.toStdString();
    b["price_qty"] = basis.factor;
    // Stock is sent only when its text differs from the one init() put there, so a change of name
    // or price leaves the count alone. The comparison is by text, not by number. stock_before
    // carries the count the edit started from, which lets a save be answered with "stock_changed".
    if (texts.stock != stockText0) {
        const double qty = units::parseQty(texts.stock, unit);
        // A unit that is not fractional gets an integer in the JSON; the cast drops whatever
        // follows the decimal point.
        b["stock"] = units::isFractional(unit) ? Json(qty) : Json(int64_t(qty));
        b["stock_before"] = stockBase;
    }
    b["low_stock_threshold"] = inv_common::lowLimit(p, shop.lowDefault);
    const auto sid = p.supplierId();
    // The key is present even when the product has no supplier; it then holds an empty Json.
    b["supplier_id"] = sid ? Json(*sid) : Json();
    if (shop.gold) {
        b["proba"] = p.proba().value_or(QStringLiteral("585")).toStdString();
        const auto w = p.weightG();
        b["weight_g"] = w ? Json(*w) : Json();
        b["stone"] = p.stone().value_or(QString()).toStdString();
    }
    if (shop.gold || shop.hasSizes) b["size"] = p.size().value_or(QString()).toStdString();
    return b;
}

} // namespace inv_panel

namespace {

QLabel* panelLabel(const QString& text, qreal size, int weight, const QColor& color, bool wrap = false) {
    auto* l = new QLabel(text);
    // Plain text keeps a product name with characters such as < or & from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    DsType::text(size, {.color = color, .weight = weight}).applyTo(l);
    return l;
}

QString panelTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The product header: thumbnail, name, category and code, an open mark; a tap opens the card.
class PanelProductHead : public DsTappable {
public:
    PanelProductHead(const Product& p, std::function<void()> open) {
        // init() finds the old header by this object name when it swaps in a new one, so the two
        // must stay the same.
        setObjectName(QStringLiteral("inv-panel-open"));
        setOnTap(std::move(open));
        setCursor(Qt::PointingHandCursor);
        const AppTokens& t = tk(this);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
        h->setSpacing(theme::space::base);
        h->addWidget(new InvThumb(p, 48, false), 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        col->setSpacing(theme::space::hair);
        auto* name = panelLabel(p.name(), 15, 700, t.text, true);
        name->setObjectName(QStringLiteral("inv-panel-name"));
        // Wrapping is on, so the height is capped at two lines and 2 spare pixels; a longer name
        // is cut there instead of pushing the fields down.
        name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
        col->addWidget(name);
        QStringList sub;
        if (const QString c = p.category().value_or(QString()); !c.isEmpty()) sub << c;
        if (const QString b = p.barcode().value_or(QString()); !b.isEmpty()) sub << b;
        // With neither category nor barcode no label is made, so no empty line is left under the
        // name.
        if (!sub.isEmpty()) {
            auto* l = panelLabel(sub.join(QStringLiteral(" · ")), 13, 400, t.muted);
            l->setObjectName(QStringLiteral("inv-panel-sub"));
            col->addWidget(l);
        }
        col->addStretch(1);
        h->addLayout(col, 1);
        auto* mark = new DsIcon(QStringLiteral("open_in_new"), 18);
        mark->setColor(t.muted);
        h->addWidget(mark, 0, Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).surface2);
        p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
        applyPress(p);
    }
};

// A read-only box: caption over the value.
QWidget* panelReadBox(const QString& caption, const QString& value, const QString& name) {
    auto* box = new ProductFieldBox(caption, value, {});
    box->setReadOnly(true);
    box->setObjectName(name);
    return box;
}

} // namespace

InvLevelBar::InvLevelBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inv-panel-level"));
    setFixedHeight(8);
}

void InvLevelBar::setLevel(const inv_panel::Level& l) {
    level_ = l;
    update();
}

void InvLevelBar::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r(rect());
    p.setBrush(t.surface2);
    p.drawRoundedRect(r, theme::radius::xs, theme::radius::xs);
    if (level_.fill <= 0) return;
    p.setBrush(t.tone(level_.tone).fg);
    // The filled part is never narrower than the bar is high, so a tiny stock still shows as a
    // rounded dot. On a bar 300 wide and 8 high, a fill of 0.01 would be 3 pixels and is drawn as
    // 8.
    p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * level_.fill), r.height()), theme::radius::xs, theme::radius::xs);
}

InvEditPanel::InvEditPanel(const Product& product, const InvShop& shop, Callbacks cb, QWidget* parent)
    : QWidget(parent), product_(product), shop_(shop), cb_(std::move(cb)) {
    setObjectName(QStringLiteral("inv-panel-") + QString::number(product.id().value_or(0)));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    // Its save buttons stay clear of notices.
    Messenger::keepClear(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // init() creates body_, so it has to run before body_ is added to the layout.
    init();
    v->addWidget(body_);
}

// Sets the same flag as close(), which save() tests after its request.
InvEditPanel::~InvEditPanel() { closed_ = true; }

void InvEditPanel::setProduct(const Product& product) {
    // When the id, the root and the address of the map all match, nothing is touched and typed
    // text survives. With a difference in one of them, init() overwrites the fields and the
    // baselines, and unsaved edits are lost.
    if (product.id() == product_.id() && product.root() == product_.root() && &product.map() == &product_.map())
        return;
    product_ = product;
    setObjectName(QStringLiteral("inv-panel-") + QString::number(product.id().value_or(0)));
    // Building the panel anew costs more than a frame beside a long table: its views take the new values.
    init();
}

// Builds the views once; every call puts the product's values into them.
void InvEditPanel::init() {
    if (!body_) {
        // Rights are read only on this first build. The layout and the enabled state below depend
        // on them, so a later setProduct() keeps the same rights.
        rights_ = {Perms::can(QStringLiteral("price_edit")), Perms::can(QStringLiteral("cost_view"))};
        const AppTokens& t = tk(this);

        auto* card = new QWidget;
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(18, theme::space::xl, 18, theme::space::xl);
        col->setSpacing(theme::space::base);

        // 1. header line
        auto* head = new QHBoxLayout;
        head->addWidget(panelLabel(panelTx("TOVAR TAHRIRI", "РЕДАКТИРОВАНИЕ"), 12, 700, t.muted), 1);
        auto* closeBtn = new DsIconButton(QStringLiteral("close"), [this] { close(); });
        closeBtn->setObjectName(QStringLiteral("inv-panel-close"));
        closeBtn->setTip(panelTx("Yopish", "Закрыть"));
        head->addWidget(closeBtn);
        col->addLayout(head);

        // 2. product header (made with the values)

        // 3. name
        name_ = new ProductFieldBox(panelTx("Nomi", "Название"), QString(), {});
        name_->setObjectName(QStringLiteral("inv-panel-name-box"));
        col->addWidget(name_);

        // 4. prices
        auto* prices = new QHBoxLayout;
        prices->setSpacing(theme::space::md);
        const QString cur = i18n::t(QStringLiteral("currency"));
        cost_ = new ProductFieldBox(QString(), QString(), {.hint = QStringLiteral("0"), .suffix = cur, .amount = true});
        cost_->setObjectName(QStringLiteral("inv-panel-cost"));
        sell_ = new ProductFieldBox(QString(), QString(), {.hint = QStringLiteral("0"), .suffix = cur, .strong = true, .amount = true});
        sell_->setObjectName(QStringLiteral("inv-panel-sell"));
        cost_->setVisible(rights_.costView);
        for (ProductFieldBox* b : {cost_, sell_}) {
            // The boxes are locked by the same right that makes saveBody() leave the prices out.
            b->setEnabled(rights_.priceEdit);
            connect(b, &ProductFieldBox::changed, this, [this] { refresh(); });
        }
        // Without the right to see costs the box stays out of the row but still exists, because
        // init(), refresh() and body() use it regardless.
        if (rights_.costView) prices->addWidget(cost_, 1);
        prices->addWidget(sell_, 1);
        col->addLayout(prices);

        // 5. markup strip
        markup_ = new QWidget;
        markup_->setObjectName(QStringLiteral("inv-panel-markup"));
        markup_->setAttribute(Qt::WA_StyledBackground, true);
        auto* mh = new QHBoxLayout(markup_);
        mh->setContentsMargins(theme::space::base, theme::space::sm, theme::space::base, theme::space::sm);
        markupTitle_ = panelLabel(panelTx("Ustama", "Наценка"), 13, 600, t.okStrong);
        markupValue_ = panelLabel({}, 13, 700, t.okStrong);
        markupValue_->setObjectName(QStringLiteral("inv-panel-markup-value"));
        mh->addWidget(markupTitle_);
        mh->addStretch(1);
        mh->addWidget(markupValue_);
        col->addWidget(markup_);

        // 6. stock stepper
        col->addWidget(panelLabel(panelTx("Qoldiq", "Остаток"), 13, 600, t.muted));
        auto* stepper = new QHBoxLayout;
        stepper->setSpacing(theme::space::sm);
        minus_ = new DsIconButton(QStringLiteral("remove"), [this] { step(-1); });
        minus_->setObjectName(QStringLiteral("inv-panel-minus"));
        minus_->setTip(panelTx("Kamaytirish", "Уменьшить"));
        plus_ = new DsIconButton(QStringLiteral("add"), [this] { step(+1); });
        plus_->setObjectName(QStringLiteral("inv-panel-plus"));
        plus_->setTip(panelTx("Ko‘paytirish", "Увеличить"));
        stock_ = new QLineEdit;
        stock_->setObjectName(QStringLiteral("inv-panel-stock"));
        stock_->setAlignment(Qt::AlignCenter);
        stock_->setPlaceholderText(QStringLiteral("0"));
        // Typing is limited to digits, dots and commas, so a minus sign cannot be entered. The
        // pattern does not check the order: "1,,2" passes, and units::parseQty() has to deal with
        // it.
        stock_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), stock_));
        stock_->setFont(DsType::text(18, {.weight = 700}).withTabularFigures().font);
        stock_->setMinimumHeight(44);
        stock_->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:none;border-radius:12px;}")
                                  .arg(t.surface2.name(QColor::HexArgb), t.text.name(QColor::HexArgb)));
        connect(stock_, &QLineEdit::textChanged, this, [this] { refresh(); });
        stepper->addWidget(minus_);
        stepper->addWidget(stock_, 1);
        auto* unitLabel = panelLabel(QString(), 14, 600, t.muted);
        unitLabel->setObjectName(QStringLiteral("inv-panel-unit"));
        stepper->addWidget(unitLabel);
        stepper->addWidget(plus_);
        col->addLayout(stepper);

        // 7. level bar, 8. threshold
        bar_ = new InvLevelBar;
        col->addWidget(bar_);
        auto* thr = panelLabel(QString(), 13, 400, t.muted);
        thr->setObjectName(QStringLiteral("inv-panel-threshold"));
        col->addWidget(thr);

        // 9. read-only boxes
        auto* ro = new QHBoxLayout;
        ro->setSpacing(theme::space::md);
        ro->addWidget(panelReadBox(panelTx("Kategoriya", "Категория"), QString(), QStringLiteral("inv-panel-category")), 1);
        // The expiry date, or the supplier of a product without one (named with the values).
        ro->addWidget(panelReadBox(QString(), QString(), QStringLiteral("inv-panel-supplier")), 1);
        col->addLayout(ro);
        col->addStretch(1);

        // Only the fields scroll. The save and cancel buttons are laid out below the scroll area,
        // so they stay in view on a short window.
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        card->setAutoFillBackground(false);
        scroll->setWidget(card);

        // 10. the bottom buttons
        auto* bottom = new QHBoxLayout;
        bottom->setContentsMargins(18, theme::space::sm, 18, theme::space::xl);
        bottom->setSpacing(theme::space::md);
        cancel_ = new DsButton(panelTx("Bekor qilish", "Отмена"), [this] { close(); }, DsButtonKind::danger);
        cancel_->setObjectName(QStringLiteral("inv-panel-cancel"));
        cancel_->setIcon(QStringLiteral("close"));
        saveButton_ = new DsButton(panelTx("Saqlash", "Сохранить"), [this] {
            auto t = save();
            // Nothing awaits the click, so this small coroutine takes the task over and logs what
            // escapes it. The task is a parameter, not a capture: parameters live in the
            // coroutine's frame, while captures would die with the temporary lambda. Request
            // errors do not get here, as save() catches those itself.
            [](QCoro::Task<void> t) -> QCoro::Task<void> {
                try {
                    co_await std::move(t);
                } catch (...) {
                    qWarning() << "inventory panel: save task failed";
                }
            }(std::move(t));
        });
        saveButton_->setObjectName(QStringLiteral("inv-panel-save"));
        saveButton_->setIcon(QStringLiteral("check"));
        saveButton_->setExpand(true);
        bottom->addWidget(cancel_);
        bottom->addWidget(saveButton_, 1);

        auto* cardBox = new DsCard;
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->setSpacing(0);
        iv->addWidget(scroll, 1);
        iv->addLayout(bottom);
        cardBox->setChild(inner);
        cardBox->setPadding(QMargins(0, 0, 0, 0));
        cardBox->setShadow(true);
        cardBox->setRadius(22);
        body_ = cardBox;
    }

    // The values.
    const QString unit = product_.s("unit", QStringLiteral("dona"));
    basis_ = units::basisOf(unit, product_.priceQty());
    // A count that is not finite is shown as 0. The next two fields belong together: the text
    // tells whether the user changed the stock, the number is what goes out as stock_before.
    const double stock = std::isfinite(product_.stock()) ? product_.stock() : 0;
    stockText0_ = format::numText(stock);
    stockBase_ = stock;

    // The head: its picture, name and codes are the product's.
    auto* scroll = body_->findChild<QScrollArea*>();
    QLayout* col = scroll->widget()->layout();
    auto* head = new PanelProductHead(product_, [this] { if (cb_.onOpen) cb_.onOpen(); });
    // The header takes its product in the constructor, so it is replaced, not updated. The old one
    // is detached at once so that a later lookup by name cannot find it, and deleted later because
    // this call may come from its own tap.
    if (QWidget* old = scroll->widget()->findChild<QWidget*>(QStringLiteral("inv-panel-open"))) {
        col->replaceWidget(old, head);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
        head->show();
    } else {
        // Index 1 is right after the title line with the close button and before the name box.
        qobject_cast<QBoxLayout*>(col)->insertWidget(1, head);
    }

    name_->setText(product_.name());
    // The captions name the basis only when it is not a single unit, since the amounts in both
    // price boxes are for that whole quantity.
    const QString basisSuffix = basis_.factor != 1 ? QStringLiteral(" / ") + units::basisText(basis_) : QString();
    cost_->setLabel(panelTx("Tan narxi", "Себестоимость") + basisSuffix);
    cost_->setText(inv_panel::priceText(product_.costPrice(), basis_));
    sell_->setLabel(panelTx("Sotuv narxi", "Цена продажи") + basisSuffix);
    sell_->setText(inv_panel::priceText(product_.sellPrice(), basis_));
    {
        // Keeps setText() from running refresh() through textChanged in the middle of filling; the
        // refresh() at the end covers it.
        const QSignalBlocker b(stock_);
        stock_->setText(stockText0_);
    }
    body_->findChild<QLabel*>(QStringLiteral("inv-panel-unit"))->setText(units::unitName(unit));
    const double limit = inv_common::lowLimit(product_, shop_.lowDefault);
    body_->findChild<QLabel*>(QStringLiteral("inv-panel-threshold"))->setText(
        panelTx("Kam qolgan chegarasi", "Порог остатка") + QStringLiteral(": ") + units::qtyWithUnit(limit, unit));
    body_->findChild<ProductFieldBox*>(QStringLiteral("inv-panel-category"))->setText(product_.category().value_or(QStringLiteral("—")));
    // This box is renamed according to what it shows, so it may carry either name from the product
    // before. Both must be tried.
    auto* extra = body_->findChild<ProductFieldBox*>(QStringLiteral("inv-panel-expiry"));
    if (!extra) extra = body_->findChild<ProductFieldBox*>(QStringLiteral("inv-panel-supplier"));
    if (const auto exp = product_.expiryDate()) {
        extra->setObjectName(QStringLiteral("inv-panel-expiry"));
        extra->setLabel(panelTx("Yaroqlilik", "Срок годности"));
        extra->setText(format::fmtDay(*exp));
    } else {
        extra->setObjectName(QStringLiteral("inv-panel-supplier"));
        extra->setLabel(panelTx("Ta’minotchi", "Поставщик"));
        extra->setText(product_.supplierName().value_or(QStringLiteral("—")));
    }
    scroll->verticalScrollBar()->setValue(0);
    // Laid out narrow first: the fields start from the text's beginning.
    for (ProductFieldBox* b : {name_, cost_, sell_}) b->edit()->home(false);
    refresh();
}

double InvEditPanel::qty() const {
    return units::parseQty(stock_->text(), product_.s("unit", QStringLiteral("dona")));
}

// Only the text is changed; textChanged then runs refresh(), which updates the bar and the minus
// button. A typed "3" with +1 is read as 3 and written back as 4.
void InvEditPanel::step(int delta) { stock_->setText(format::numText(inv_panel::stepped(qty(), delta))); }

// Recomputes what depends on the fields: minus button, bar, markup strip and the state of the
// bottom buttons. It runs on changes of the price and stock texts, so it must not write to those
// fields itself.
void InvEditPanel::refresh() {
    const AppTokens& t = tk(this);
    const double q = qty();
    minus_->setEnabled(q > 0);
    bar_->setLevel(inv_panel::level(q, inv_common::lowLimit(product_, shop_.lowDefault)));
    const int64_t cost = format::amountValue(cost_->text()), sell = format::amountValue(sell_->text());
    // Both prices are on the same basis, so the percentage equals that of a single unit, while the
    // difference shown is for the whole basis. Without the cost right the strip stays hidden,
    // since a markup beside the sell price would give the cost away.
    const auto pct = rights_.costView ? inv_panel::markupPercent(cost, sell) : std::nullopt;
    markup_->setVisible(bool(pct));
    if (pct) {
        const ToneColors c = t.tone(*pct >= 0 ? QStringLiteral("ok") : QStringLiteral("bad"));
        markup_->setProperty("tone", *pct >= 0 ? QStringLiteral("ok") : QStringLiteral("bad"));
        // The selector names the strip itself, so the labels inside do not take on its background
        // and rounding.
        markup_->setStyleSheet(QStringLiteral("#inv-panel-markup{background:%1;border-radius:12px;}")
                                   .arg(c.soft.name(QColor::HexArgb)));
        markupValue_->setText(inv_panel::markupText(*pct, sell - cost));
        for (QLabel* l : {markupTitle_, markupValue_}) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, c.strong);
            l->setPalette(pal);
        }
    }
    saveButton_->setLoading(saving_);
    // Cancel is blocked during a save, but the close button in the title line is not, so a request
    // can outlast the open panel.
    cancel_->setEnabled(!saving_);
}

std::optional<Json> InvEditPanel::body() const {
    return inv_panel::saveBody(product_, basis_, {name_->text(), cost_->text(), sell_->text(), stock_->text()},
                               stockText0_, stockBase_, rights_, shop_);
}

void InvEditPanel::close() {
    // The flag is set before the callback, which may delete the panel; nothing here touches
    // members after it. The panel does not hide itself, that is left to onClose.
    closed_ = true;
    if (cb_.onClose) cb_.onClose();
}

QCoro::Task<void> InvEditPanel::save() {
    // A second click during a running save does nothing, and neither does a product without an id.
    if (saving_ || !product_.id()) co_return;
    const std::optional<Json> b = body();
    if (!b) co_return;
    QPointer<InvEditPanel> self(this);
    // Id and name are copied before the request, because setProduct() may put another product into
    // the fields while it is under way.
    const int64_t id = *product_.id();
    const QString name = name_->text().trimmed();
    saving_ = true;
    refresh();
    std::exception_ptr failure;
    try {
        const Json sent = *b;
        co_await Api::updateProduct(id, sent);
    } catch (...) {
        // The exception is kept instead of handled here, so that success and failure both pass the
        // check for a live panel and the reset of saving_ first.
        failure = std::current_exception();
    }
    // The owner may have deleted or closed the panel during the wait. Then members must not be
    // touched, and neither a toast nor onSaved follows, whatever the outcome was.
    if (!self || self->closed_) co_return;
    self->saving_ = false;
    self->refresh();
    if (failure) {
        self->saveFailed(failure);
        co_return;
    }
    Toast::success(i18n::t(QStringLiteral("toastProductSaved")), name);
    // Comes last, since the callback may remove the panel.
    if (self->cb_.onSaved) self->cb_.onSaved();
}

void InvEditPanel::saveFailed(std::exception_ptr failure) {
    // Rethrowing is the way to get at the type of a stored exception. Errors other than
    // "stock_changed" drop out of the handlers to the general message below.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        if (e.code == QLatin1String("stock_changed")) {
            const Json cur = e.details.is_object() && e.details.contains("current") ? e.details["current"] : Json();
            // Takes the reported count as the new base and leaves the typed text alone, so saving
            // again repeats the user's choice on fresh ground. Opened at 10, typed 12, reported 8:
            // the next body has stock 12 and stock_before 8. Without a usable "current" the old
            // base stays.
            if (const auto current = json::asDouble(cur)) stockBase_ = *current;
            Toast::error(i18n::t(QStringLiteral("stock_changed")));
            return;
        }
    } catch (...) {
    }
    toast::actionFailed(failure, i18n::t(QStringLiteral("productNotSaved")));
}
