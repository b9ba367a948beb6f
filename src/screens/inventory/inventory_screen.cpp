/*
 * Shows the shop's stock as a searchable, filterable list and opens from it the pages that edit,
 * count, transfer and export products. InventoryState holds the products, the chosen filters and
 * the values derived from them; the screen passes user input to it, and its changed signal leads
 * to rebuild(), which brings the widgets in line. The constructor makes the phone column and the
 * desk page once; rebuild() picks between them by desk_ and keeps the parts of the phone head
 * whose signature is the same. Row delegates paint straight from the models and are repainted as
 * images arrive. Longer work runs in detached coroutines, which hold a QPointer to the screen and
 * test it before they touch the screen again.
 */
#include "screens/inventory/inventory_screen.h"
#include "ui/image_cache.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/inv_desk.h"
#include "screens/inventory/inv_panel.h"
#include "screens/inventory/product_edit.h"
#include "screens/inventory/stocktake.h"
#include "shell/nav.h"
#include "ui/common_views.h"
#include "ui/ds_bits.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/scanner/scan_listener.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"
#include "ui/text_fit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Looks the text up at the moment of the call, so a widget built after a language change gets the
// new wording.
QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Logs the failure of a task nobody waits for.
QCoro::Task<void> invDetached(QCoro::Task<void> t) {
    // The task is a by-value parameter, so this coroutine's frame owns it until it ends. A QCoro
    // task starts at once and runs on when its handle is dropped, which is why callers can ignore
    // the result. An exception has to stop here: nobody awaits the outer task, so nobody would see
    // it.
    try {
        co_await std::move(t);
    } catch (const std::exception& e) {
        // A std::exception brings its own text to the log; the branch below takes whatever else
        // was thrown.
        qWarning() << "inventory:" << e.what();
    } catch (...) {
        qWarning() << "inventory: task failed";
    }
}

// A small rounded label in a tone.
void paintTag(QPainter& p, const QPointF& at, qreal maxW, const inv_rules::Tag& tag, const AppTokens& t) {
    const ToneColors c = t.tone(tag.tone);
    const QFont f = DsType::font(12, 700);
    const QFontMetricsF fm(f);
    // The text's width plus 8 px of padding on either side, capped by the room left. A text of 50
    // px asks for 66; with maxW at 40 the box is 40 wide and the text is elided to 24.
    const qreal w = qMin(maxW, fm.horizontalAdvance(tag.text) + 16);
    // Below 24 px less than 8 would remain for the text, so nothing is drawn. A negative maxW, as
    // when the stock text has filled the row, ends here too.
    if (w < 24) return;
    const QRectF box(at.x(), at.y(), w, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(c.soft);
    p.drawRoundedRect(box, theme::radius::lg, theme::radius::lg);
    p.setFont(f);
    p.setPen(c.strong);
    p.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignCenter, fm.elidedText(tag.text, Qt::ElideRight, w - 16));
}

// The no-price strip: a warning over the values card's foot; a tap toggles its filter.
class NoPriceStrip : public DsTappable {
public:
    NoPriceStrip(int n, DsTap tap) : n_(n) {
        setObjectName(QStringLiteral("inv-noprice"));
        setOnTap(std::move(tap));
        // 44 px here and in sizeHint() keep the strip tall enough for a finger, whatever the
        // text's own height.
        setMinimumHeight(44);
        setCursor(Qt::PointingHandCursor);
        // The warning blinks and the chevron nudges; the text between them is painted.
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(13, 0, 13, 0);
        warnIcon_ = new DsIcon(QStringLiteral("warning"), 20);
        warnIcon_->setObjectName(QStringLiteral("inv-noprice-warn"));
        chevron_ = new DsIcon(QStringLiteral("chevron_right"), 20);
        chevron_->setObjectName(QStringLiteral("inv-noprice-chevron"));
        row->addWidget(new Blink(warnIcon_, std::chrono::milliseconds(1800)));
        // The stretch keeps the middle of the row free of widgets: the text is painted there by
        // paintEvent().
        row->addStretch(1);
        row->addWidget(new Nudge(chevron_));
    }
    QString text() const { return i18n::tn(QStringLiteral("invNoPriceWarn"), n_); }
    QSize sizeHint() const override { return QSize(300, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
        p.fillPath(path, t.warnSoft);
        p.setPen(QPen(t.warn, 1));
        p.drawLine(QPointF(14, 0.5), QPointF(width() - 14, 0.5));
        // The colours are taken from the theme at paint time, so the icons follow a theme change
        // without a rebuild. The comparison matters: setting the same colour from within each
        // paint could ask for another paint, and so on.
        if (warnIcon_->color() != t.warnStrong) warnIcon_->setColor(t.warnStrong);
        if (chevron_->color() != t.warnStrong) chevron_->setColor(t.warnStrong);
        p.setFont(DsType::font(13, 600));
        p.setPen(t.warnStrong);
        // The text begins at 42: the 13 px margin, the 20 px icon and a gap of 9. On the right 40
        // px stay free for the chevron and its margin. A strip 300 wide leaves 218 for the text.
        const QRectF tr(42, 0, width() - 42 - 40, height());
        p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, tr.width()));
    }

private:
    int n_;
    DsIcon* warnIcon_;
    DsIcon* chevron_;
};

// The breathing glow of an active count chip; an inactive chip stands bare.
QWidget* invChipGlow(CountChip* chip, bool active) {
    // The caller must place the returned widget, not the chip it passed in, since an active chip
    // comes back wrapped. syncHeadCounts() still finds the chip by its object name, because that
    // search goes down the whole subtree.
    if (!active) return chip;
    return new GlowPulse(Glows::a2Breath(), chip);
}

// The intake pill of the header: accent, "Kirim".
class IntakePill : public DsButton {
public:
    explicit IntakePill(DsTap tap) : DsButton(i18n::tx(QStringLiteral("Kirim"), QStringLiteral("Приход")), std::move(tap)) {
        setObjectName(QStringLiteral("inv-intake"));
        setIcon(QStringLiteral("add"));
        setButtonHeight(44);
    }
};

} // namespace

// ---- model ----------------------------------------------------------------------------

// ---- delegate --------------------------------------------------------------------------

QRectF InvRowDelegate::thumbRect(const QRect& row) {
    // Painting and hit testing both use this rectangle, so the place that opens the photo is
    // exactly the place where the picture is drawn. It is a 48 px square, 14 px in from the card's
    // edge, reaching 24 px above and below the row's middle.
    const QRectF card = QRectF(row).adjusted(kSide, 0, -kSide, 0);
    return QRectF(card.left() + 14, card.center().y() - 24, 48, 48);
}

// The height is the same constant that fitRows() multiplies by the row count. If the two differed,
// the last rows would be cut off or a gap would follow them.
QSize InvRowDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const {
    return QSize(opt.rect.width(), kRowHeight);
}

void InvRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    // A foreign model gives null from the cast, and a row without a product gives a null item; in
    // either case nothing is painted.
    auto* model = qobject_cast<const InvListModel*>(index.model());
    const InvItem* it = model ? model->item(index.row()) : nullptr;
    if (!it) return;
    const AppTokens& t = tk(opt.widget);
    const InvShop& shop = screen_->shop();
    // The count decides which row is the last and so gets the rounded bottom.
    const int row = index.row(), count = model->productCount();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(opt.rect).adjusted(kSide, 0, -kSide, 0);
    // The grouped cell: the first rounded on top, the last at the bottom.
    QPainterPath cell;
    const qreal r = 24;
    const bool first = row == 0, last = row == count - 1;
    // The cell is a rounded rectangle with plain rectangles laid over half of it. Under the
    // default odd-even rule the overlap would become a hole; the winding rule makes it a union.
    cell.setFillRule(Qt::WindingFill);
    cell.addRoundedRect(card, (first || last) ? r : 0, (first || last) ? r : 0);
    // Squares off the top half of a row that is not the first. With three rows, row 0 keeps its
    // round top, row 1 is a plain rectangle with radius 0, and row 2 keeps its round bottom. A
    // single row is both first and last, so neither half is added and all four corners stay round.
    if (!first) cell.addRect(card.adjusted(0, 0, 0, -card.height() / 2));
    if (!last) cell.addRect(card.adjusted(0, card.height() / 2, 0, 0));
    // simplified() melts the pieces into one outline, so no seam shows where they meet.
    p->fillPath(cell.simplified(), t.surface);
    // The divider belongs to the lower of two rows and is drawn at its top, so the first row has
    // none. The half pixel puts the 1 px line on a pixel row instead of blurring it over two.
    if (!first) {
        p->setPen(QPen(t.line, 1));
        p->drawLine(QPointF(card.left() + 12, card.top() + 0.5), QPointF(card.right() - 12, card.top() + 0.5));
    }
    // Thumbnail.
    const QRectF thumb = thumbRect(opt.rect);
    // Stays empty when there is no usable address or the picture is not at hand. A picture that
    // arrives later brings a repaint through ImageCache::ready, connected in the screen's
    // constructor.
    std::optional<QPixmap> img;
    if (auto url = Api::imageUrl(it->p.imageUrl())) img = ImageCache::instance().get(*url, 144);
    InvThumb::paint(*p, thumb, img, opt.widget);

    // Right column.
    const bool costHidden = shop.costHidden;
    const inv_rules::PriceLines pl = inv_rules::priceLines(*it, costHidden);
    const QFont priceF = DsType::font(15, 700, true), secondF = DsType::font(12, 400, true);
    const qreal priceW = QFontMetricsF(priceF).horizontalAdvance(pl.price);
    const qreal secondW = pl.second.isEmpty() ? 0 : QFontMetricsF(secondF).horizontalAdvance(pl.second);
    // The prices take what they need but at most 42% of the card, so the name keeps its share. On
    // a card 360 wide the cap is 151.2; prices of 80 and 60 px give 82, while a price of 200 px is
    // cut to the cap. The 2 extra pixels keep rounding from bringing in an ellipsis.
    const qreal rightW = qMin(card.width() * 0.42, qMax(priceW, secondW) + 2);
    const QRectF right(card.right() - 14 - rightW, card.top() + 10, rightW, card.height() - 20);
    p->setFont(priceF);
    p->setPen(pl.discounted ? t.okStrong : t.text);
    // A lone price is centred: its box is 22 high and starts 11 above the middle. With a second
    // line the price moves up to 4 px below the top, and the second line follows 24 px under it.
    const qreal priceTop = pl.second.isEmpty() ? right.center().y() - 11 : right.top() + 4;
    // Elided on the left, so the end of the figure stays readable and the column keeps its right
    // edge.
    p->drawText(QRectF(right.left(), priceTop, right.width(), 22), Qt::AlignRight | Qt::AlignVCenter,
                QFontMetricsF(priceF).elidedText(pl.price, Qt::ElideLeft, right.width()));
    if (!pl.second.isEmpty()) {
        // A copy, so that striking out touches the second line alone. The line through the text
        // does not widen it, so secondW still holds.
        QFont f = secondF;
        f.setStrikeOut(pl.struck);
        p->setFont(f);
        p->setPen(t.muted);
        p->drawText(QRectF(right.left(), priceTop + 24, right.width(), 18), Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetricsF(f).elidedText(pl.second, Qt::ElideLeft, right.width()));
    }

    // Middle.
    const qreal left = thumb.right() + 12;
    // The middle gets what the thumbnail and the price column leave over, with gaps of 12 and 10
    // px. That is why the right column has to be measured first.
    const QRectF mid(left, card.top() + 10, right.left() - 10 - left, card.height() - 20);
    const QString belgi = inv_rules::belgi(*it, shop);
    const QFont smallF = DsType::font(12, 400), stockF = DsType::font(13, 600, true);
    // Without a second line the name starts 4 px lower to balance the row. The stock line then
    // begins at 4 + 20 + 2 = 26 px below the top of the middle; with the line it is 20 + 16 + 2 =
    // 38.
    qreal y = mid.top() + (belgi.isEmpty() ? 4 : 0);
    p->setPen(t.text);
    // A name a little too long for the phone's row takes a smaller step before an ellipsis.
    text_fit::draw(*p, QRectF(mid.left(), y, mid.width(), 20), text_fit::fit(it->name, mid.width(), 15, 600, 13, 1),
                   Qt::AlignLeft | Qt::AlignVCenter);
    y += 20;
    if (!belgi.isEmpty()) {
        p->setFont(smallF);
        p->setPen(t.muted);
        p->drawText(QRectF(mid.left(), y, mid.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(smallF).elidedText(belgi, Qt::ElideRight, mid.width()));
        y += 16;
    }
    y += 2;
    const QString stockTone = inv_rules::stockTone(*it, shop);
    const QString stock = units::qtyWithUnit(it->stock, it->p.s("unit", QStringLiteral("dona")));
    p->setFont(stockF);
    // An empty tone means there is nothing to point out, and the stock is drawn muted.
    p->setPen(stockTone.isEmpty() ? t.muted : t.tone(stockTone).strong);
    // The measured width, not the full middle, because the tag is placed right after the text.
    const qreal sw = qMin(mid.width(), QFontMetricsF(stockF).horizontalAdvance(stock) + 1);
    p->drawText(QRectF(mid.left(), y, sw, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(stockF).elidedText(stock, Qt::ElideRight, sw));
    // The tag gets the room behind the stock text less a gap of 8. With a middle of 180 px and a
    // stock text of 70, it may take up to 102.
    if (auto tag = inv_rules::tag(*it, shop, screen_->nowMs()))
        paintTag(*p, QPointF(mid.left() + sw + 8, y), mid.width() - sw - 8, *tag, t);
    p->restore();
}

// ---- list view ----------------------------------------------------------------------------

// The page scrolls; the list is as tall as its rows and paints only those in view.
InvListView::InvListView(InventoryScreen* screen, QWidget* parent)
    : PaintedListView({.pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff}, parent), screen_(screen) {
    setObjectName(QStringLiteral("inv-list-item"));
}

void InvListView::fitRows() {
    // Has to be called after each change of the model's rows. The list does not scroll by itself,
    // so its height must equal the sum of its rows for the page to scroll through them; 10 rows
    // make it 10 times kRowHeight tall. Without a model or rows it is hidden.
    const int n = model() ? model()->rowCount() : 0;
    setFixedHeight(n * InvRowDelegate::kRowHeight);
    setVisible(n > 0);
}

// An ignored wheel event goes up to the parent, so the page scrolls when the pointer is over the
// list.
void InvListView::wheelEvent(QWheelEvent* e) { e->ignore(); }

// In viewport coordinates; an empty rectangle when the list has no product row.
QRect InvListView::firstRowRect() const {
    auto* m = qobject_cast<InvListModel*>(model());
    if (!m || m->productCount() == 0) return {};
    return visualRect(m->index(0));
}

// Takes a row index that may be out of date or out of range: a null item ends the call quietly.
void InvListView::tapRow(int productIndex, bool onThumb) {
    auto* m = qobject_cast<InvListModel*>(model());
    const InvItem* it = m ? m->item(productIndex) : nullptr;
    if (!it) return;
    // A tap on the thumbnail opens the photo when the product has a usable picture address.
    // Without one it falls through to the edit page, so the tap is not lost.
    if (onThumb && Api::imageUrl(it->p.imageUrl())) {
        inv_common::openPhotoView(this, it->p.imageUrl(), it->name, this);
        return;
    }
    auto t = screen_->openEdit(it->p);
    invDetached(std::move(t));
}

void InvListView::mouseReleaseEvent(QMouseEvent* e) {
    // A point beside the rows gives an invalid index, whose row is -1; item() must answer null for
    // it, and the event then goes to the base class.
    const QModelIndex idx = indexAt(e->position().toPoint());
    auto* m = qobject_cast<InvListModel*>(model());
    if (e->button() == Qt::LeftButton && m && m->item(idx.row())) {
        // visualRect() and the event position are both in viewport coordinates, so they can be
        // compared without mapping.
        const bool onThumb = InvRowDelegate::thumbRect(visualRect(idx)).contains(e->position());
        tapRow(idx.row(), onThumb);
        e->accept();
        return;
    }
    QListView::mouseReleaseEvent(e);
}

// ---- screen ---------------------------------------------------------------------------------

InventoryScreen::InventoryScreen(const QString& key, std::optional<int> transferId, QWidget* parent)
    : InventoryScreen(key, transferId, Opts{}, parent) {}

InventoryScreen::InventoryScreen(const QString& key, std::optional<int> transferId, Opts opts, QWidget* parent)
    : QWidget(parent), key_(key), transferId_(transferId), autoLoad_(opts.autoLoad) {
    setObjectName(QStringLiteral("inventoryScreen"));
    setProperty("bodyKey", key);
    // Made before any widget, because parts built below already read from it, such as the table
    // head. Being a child of the screen, it lives as long as the screen does.
    state_ = new InventoryState(this);
    // The one way from data to widgets: setters and loads change the state, and its signal
    // rebuilds the screen.
    connect(state_, &InventoryState::changed, this, [this] { rebuild(); });
    connect(state_, &InventoryState::failed, this, [](std::exception_ptr e) { toast::loadFailed(e); });

    QList<QWidget*> actions;
    auto* scan = new DsIconButton(QStringLiteral("qr_code_scanner"), [this] { openScanner(); });
    TourTarget::attach(scan, QStringLiteral("inv-scan"), {.onTap = [this] { openScanner(); }});
    scan->setTip(tr_("scanner"));
    // Each action in a holder of its own: the header shows what it is given, the holder's child can hide.
    auto held = [](QWidget* w) {
        auto* holder = new QWidget;
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(w);
        return holder;
    };
    actions << held(scan);
    // The inner button is remembered, not its holder. rebuild() hides it on the desk while the
    // header keeps its set of actions.
    scanAction_ = scan;
    // Without this permission no intake button is made; rebuild() therefore tests the pointer
    // before it uses it.
    if (Perms::can(QStringLiteral("intake")))
        actions << held(intakeAction_ = new PingRing(new IntakePill([this] { openIntake(); }),
                                                     {.tone = QStringLiteral("accent"), .spread = 12,
                                                      .period = std::chrono::milliseconds(2600), .active = true}));

    // Holds the current body at position 0 and the pick bar below it; showBody() swaps the first
    // of them.
    bodyHost_ = new QWidget;
    bodyLay_ = new QVBoxLayout(bodyHost_);
    bodyLay_->setContentsMargins(0, 0, 0, 0);

    // The content scrolls as one: the head, the rows, the tail; at most 860 wide, centred.
    content_ = new QScrollArea(bodyHost_);
    content_->setObjectName(QStringLiteral("inv-scroll"));
    // It is already a child of bodyHost_ but not yet in its layout. Left visible, it would lie
    // over the loading view in the corner.
    content_->hide();
    content_->setFrameShape(QFrame::NoFrame);
    content_->setWidgetResizable(true);
    content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_->viewport()->setAutoFillBackground(false);
    content_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(860);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The column takes nearly the whole width through its stretch of 100 against 1 and 1, until it
    // reaches 860. At 1060 px the remaining 200 split into 100 on either side, which centres it.
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    content_->setWidget(inner);

    head_ = new QWidget;
    head_->setObjectName(QStringLiteral("inv-head"));
    headLay_ = new QVBoxLayout(head_);
    headLay_->setContentsMargins(InvRowDelegate::kSide, theme::space::sm, InvRowDelegate::kSide, theme::space::base);
    headLay_->setSpacing(theme::space::base);
    SearchField::Params sp;
    sp.hint = i18n::tx(QStringLiteral("Nomi yoki shtrix-kod"), QStringLiteral("Название или штрих-код"));
    sp.clearable = true;
    search_ = new SearchField(sp);
    // The field's own change signal filters the list, also when the tour types into it.
    TourTarget::attach(search_, QStringLiteral("inv-search"), {.controller = search_->edit()});
    // setQuery() returns at once when the text is already the current query, so setting the field
    // from code does not go round in circles.
    connect(search_->edit(), &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    headLay_->addWidget(search_);

    list_ = new InvListView(this);
    TourTarget::attach(list_, QStringLiteral("inv-list-item"));
    // The model is a child of the view and goes with it. It starts without rows, so the fitRows()
    // below hides the list until data is there.
    model_ = new InvListModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new InvRowDelegate(this, list_));
    list_->fitRows();
    // The cache is shared and outlives the screen. With the viewport as context object, the
    // connection ends when the viewport is destroyed, so a late picture does not call into a dead
    // list.
    connect(&ImageCache::instance(), &ImageCache::ready, list_->viewport(),
            [this] { list_->viewport()->update(); });
    tailHost_ = new QWidget;
    tailLay_ = new QVBoxLayout(tailHost_);
    tailLay_->setContentsMargins(0, 0, 0, 0);
    // The pick rows of both layouts; they move to the page in use.
    pickView_ = new InvPickView(this);
    // The steppers have to follow the rows when the view's size changes.
    connect(pickView_, &InvPickView::resized, this, [this] { placePickSteppers(); });
    pickModel_ = new InvPickModel(pickView_);
    pickView_->setModel(pickModel_);
    pickView_->setItemDelegate(new InvPickDelegate(this, pickView_));
    pickView_->hide();
    connect(&ImageCache::instance(), &ImageCache::ready, pickView_->viewport(),
            [this] { pickView_->viewport()->update(); });
    col->addWidget(head_);
    col->addWidget(list_);
    col->addWidget(pickView_);
    col->addWidget(tailHost_);
    col->addStretch(1);
    // Kept so that rebuild() can put pickView_ back into the phone column after the desk layout
    // has taken it.
    phoneCol_ = col;

    // The desk: what stays above the table, the table card with the panel, or one scrolling list.
    deskHost_ = new QWidget(bodyHost_);
    deskHost_->setObjectName(QStringLiteral("inv-desk"));
    // Hidden for the same reason as content_: until showBody() puts it in the layout, it would lie
    // loose over the body.
    deskHost_->hide();
    // A short window (1366 x 768 under the bars) left the table three rows and the edit panel
    // only its buttons: the table row keeps a usable height and the page scrolls instead.
    auto* hostLay = new QVBoxLayout(deskHost_);
    hostLay->setContentsMargins(0, 0, 0, 0);
    auto* deskPage = new QScrollArea;
    deskPage->setObjectName(QStringLiteral("inv-desk-page"));
    deskPage->setFrameShape(QFrame::NoFrame);
    deskPage->setWidgetResizable(true);
    deskPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deskPage->viewport()->setAutoFillBackground(false);
    deskPage->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    hostLay->addWidget(deskPage);
    auto* deskInner = new QWidget;
    // Only the height scrolls; the width follows the window.
    deskInner->setMinimumWidth(1);
    auto* deskLay = new QVBoxLayout(deskInner);
    deskLay->setContentsMargins(theme::space::page, theme::space::base, theme::space::page, theme::space::xl);
    deskPage->setWidget(deskInner);
    // A shown bar stands in the page's right margin rather than taking the table's room.
    connect(deskPage->verticalScrollBar(), &QScrollBar::rangeChanged, deskInner, [deskLay, deskPage](int, int max) {
        // A maximum above 0 means the content is taller than the window and a bar is shown. With a
        // margin of 24 and a bar of 10, the right margin shrinks to 14, so the table keeps its
        // width. A bar wider than the margin brings it to 0, not below.
        const int bar = max > 0 ? deskPage->verticalScrollBar()->sizeHint().width() : 0;
        QMargins m = deskLay->contentsMargins();
        m.setRight(std::max(0, theme::space::page - bar));
        // New margins lay the page out again, which can change the scroll range and call this
        // lambda once more. The comparison ends that circle.
        if (m != deskLay->contentsMargins()) deskLay->setContentsMargins(m);
    });
    deskLay->setSpacing(0);
    auto* deskTop = new QWidget;
    deskTopLay_ = new QVBoxLayout(deskTop);
    deskTopLay_->setContentsMargins(0, 0, 0, 0);
    deskTopLay_->setSpacing(0);
    deskLay->addWidget(deskTop);
    deskTableRow_ = new QWidget;
    // With this floor a low window gives the outer page something to scroll, instead of squeezing
    // the table.
    deskTableRow_->setMinimumHeight(kDeskRowMinH);
    auto* tableRow = new QHBoxLayout(deskTableRow_);
    tableRow->setContentsMargins(0, 0, 0, 0);
    tableRow->setSpacing(theme::space::xl);
    auto* tableInner = new QWidget;
    auto* tableCol = new QVBoxLayout(tableInner);
    tableCol->setContentsMargins(0, 0, 0, 0);
    tableCol->setSpacing(0);
    tableHead_ = new InvTableHead(state_->shop().costHidden);
    table_ = new InvTableView(this);
    // The same tour key as the phone's list, so either layout has a target for that step.
    TourTarget::attach(table_, QStringLiteral("inv-list-item"));
    tableModel_ = new InvTableModel(table_);
    table_->setModel(tableModel_);
    table_->setItemDelegate(new InvTableDelegate(this, table_));
    connect(&ImageCache::instance(), &ImageCache::ready, table_->viewport(),
            [this] { table_->viewport()->update(); });
    tableCol->addWidget(tableHead_);
    tableCol->addWidget(table_, 1);
    auto* tableCard = new DsCard(tableInner);
    tableCard->setObjectName(QStringLiteral("inv-table"));
    // No padding, so that the table's head and rows run to the card's edges.
    tableCard->setPadding(QMargins(0, 0, 0, 0));
    tableCard->setRadius(22);
    tableCard->setShadow(true);
    tableCard_ = tableCard;
    tableRow->addWidget(tableCard, 1);
    deskLay->addWidget(deskTableRow_, 1);
    deskScroll_ = new QScrollArea;
    deskScroll_->setObjectName(QStringLiteral("inv-desk-scroll"));
    deskScroll_->setFrameShape(QFrame::NoFrame);
    deskScroll_->setWidgetResizable(true);
    deskScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deskScroll_->viewport()->setAutoFillBackground(false);
    deskScroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* deskScrollInner = new QWidget;
    deskScrollLay_ = new QVBoxLayout(deskScrollInner);
    deskScrollLay_->setContentsMargins(0, 0, 0, 0);
    deskScrollLay_->setSpacing(0);
    deskScroll_->setWidget(deskScrollInner);
    deskScroll_->hide();
    // The table row and this scroll area have the same stretch; whichever of them is visible takes
    // the height below the top part.
    deskLay->addWidget(deskScroll_, 1);
    SearchField::Params dsp;
    dsp.hint = i18n::tx(QStringLiteral("Tovar nomi yoki kod"), QStringLiteral("Название или код"));
    dsp.clearable = true;
    deskSearch_ = new SearchField(dsp);
    TourTarget::attach(deskSearch_, QStringLiteral("inv-search"),
                         {.controller = deskSearch_->edit(), .onChanged = [this](const QString& t) { setQuery(t); }});
    // As wide as shows its hint whole (in every language).
    {
        QLineEdit* e = deskSearch_->edit();
        // What the field needs around its text: its own size hint less that of the bare line edit.
        // If the field asks for 260 and the edit for 140, that is 120. A hint text 150 wide with
        // no text margins then gives 120 + 150 + 8 = 278; one of 50 gives 178 and is raised to
        // 200.
        const int chrome = qMax(0, deskSearch_->sizeHint().width() - e->sizeHint().width());
        const QMargins tm = e->textMargins();
        const int hint = int(std::ceil(QFontMetricsF(e->font()).horizontalAdvance(dsp.hint.value_or(QString()))));
        // The line edit keeps a few pixels of its frame and cursor room around the text.
        // When the row is short the pills take a row of their own; the hint is not cut for them.
        deskSearch_->setFixedWidth(qMax(200, chrome + hint + tm.left() + tm.right() + 8));
    }
    deskSearch_->hide();
    // The tour's onChanged above and this signal may both report the same text; the second call
    // finds the query unchanged and does nothing.
    connect(deskSearch_->edit(), &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    deskScrollKept_ << pickView_;

    // The bottom bar of pick mode, under either layout.
    pickBar_ = new QWidget(bodyHost_);
    pickBar_->setObjectName(QStringLiteral("inv-pick-bar"));
    auto* pb = new QHBoxLayout(pickBar_);
    pb->setContentsMargins(theme::space::page, theme::space::md, theme::space::page, theme::space::lg);
    pb->setSpacing(theme::space::base);
    pickBarText_ = new QLabel;
    pickBarText_->setObjectName(QStringLiteral("inv-pick-count"));
    // Plain text, so that characters such as angle brackets are shown and not read as markup.
    pickBarText_->setTextFormat(Qt::PlainText);
    DsType::text(15, {.weight = 700}).applyTo(pickBarText_);
    pickContinue_ = new DsButton(tr_("trContinue"), [this] { startDetached(openSend()); });
    pickContinue_->setObjectName(QStringLiteral("inv-pick-continue"));
    pb->addWidget(pickBarText_, 1);
    pb->addWidget(pickContinue_);
    pickBar_->hide();
    // Added while the layout is still empty. showBody() inserts the body at index 0 later, so the
    // bar ends up under it.
    bodyLay_->addWidget(pickBar_);

    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is inside this screen and leaves other pages alone.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { refresh(); });
    // The desk's back while picking: Escape leaves pick mode.
    backKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    backKey_->setContext(Qt::WidgetWithChildrenShortcut);
    // Disabled outside pick mode, so that Escape stays free for others; rebuild() switches it
    // together with pickMode_.
    backKey_->setEnabled(false);
    connect(backKey_, &QShortcut::activated, this, [this] { handleBack(); });

    page_ = new SubPage({.title = tr_("navInventory"), .actions = actions, .body = bodyHost_});
    // Receives codes from a scanner while the page is in use. pickMode_ is read when the code
    // comes in, not now, so the same listener serves both modes.
    auto* scanWrap = new RouteScanListener(page_, [this](const QString& code) {
        auto t = pickMode_ ? scanPick(code) : scanFound(code);
        invDetached(std::move(t));
    });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(scanWrap);

    // Has to come after all the widgets above, because rebuild() uses pickBar_, backKey_ and the
    // models without testing them. Run before the loads, it puts up the loading view right away.
    rebuild();
    // Products and summary load side by side and neither waits for the other. With autoLoad off,
    // the caller has to supply the data, for instance through applyProducts() and applySummary().
    if (autoLoad_) {
        startDetached(load());
        startDetached(loadSummary());
    }
    if (transferId_ && *transferId_ > 0) {
        const int id = *transferId_;
        QPointer<InventoryScreen> self(this);
        // Waits for the next turn of the event loop. During construction the screen is not yet
        // placed under a navigator, and openTransfers() would find none and give up.
        QTimer::singleShot(0, this, [self, id] {
            if (!self) return;
            // Remembered so that a later setTransfer() with the same id does not open the page a
            // second time.
            self->openedTransfer_ = id;
            self->startDetached(self->openTransfers(id));
        });
    }
}

InventoryScreen::~InventoryScreen() {
    // Keys a scanner held back may still reach the field while the children go.
    disconnect(search_->edit(), nullptr, this, nullptr);
}

void InventoryScreen::startDetached(QCoro::Task<void>&& t) { invDetached(std::move(t)); }

void InventoryScreen::setTransfer(std::optional<int> transferId) {
    // Nothing happens without an id, with one below 1, or with the one opened last.
    if (!transferId || *transferId < 1 || transferId == openedTransfer_) return;
    const int id = *transferId;
    // Set before the timer fires. Two calls with the same id in one turn of the event loop would
    // otherwise both pass the test above and push two pages.
    openedTransfer_ = id;
    QPointer<InventoryScreen> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (!self) return;
        // The transfer shows over the list, not over a pick the user can no longer see through.
        self->exitSelect();
        self->startDetached(self->openTransfers(id));
    });
}

void InventoryScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A back navigation while picking leaves pick mode, not the page.
    if (Navigator* nav = Navigator::of(this))
        if (Route* r = nav->routeOf(this)) {
            // The callback answers whether the page may close. handleBack() returns true when it
            // has dealt with the step, so closing is then refused. If the screen is already gone,
            // closing is allowed.
            QPointer<InventoryScreen> self(this);
            r->setWillPop([self] { return !(self && self->handleBack()); });
        }
}

void InventoryScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Rebuilds when the width crosses the border between phone and desk. Dragging the window
    // within one layout costs no rebuild.
    if (deskWidth(width()) != desk_) {
        // Has to be set before rebuild(), which picks the layout by it.
        desk_ = deskWidth(width());
        rebuild();
    }
}

// ---- loading --------------------------------------------------------------------------------

QCoro::Task<void> InventoryScreen::load() { return state_->load(); }

QCoro::Task<void> InventoryScreen::loadSummary() { return state_->loadSummary(); }

void InventoryScreen::applyProducts(const QList<Product>& products) { state_->applyProducts(products); }

void InventoryScreen::applyError(std::exception_ptr e) { state_->applyError(e); }

void InventoryScreen::applySummary(std::optional<TransferSummary> s) { state_->applySummary(std::move(s)); }

std::optional<Product> InventoryScreen::byId(std::optional<int64_t> id) const { return state_->byId(id); }

// ---- scan -------------------------------------------------------------------------------------

void InventoryScreen::openScanner() {
    QPointer<InventoryScreen> self(this);
    // The lambda captures nothing and takes the pointer as a parameter. Parameters are copied into
    // the coroutine's frame, whereas captures live in the lambda object, which is gone by the time
    // the scan returns.
    auto run = [](QPointer<InventoryScreen> self) -> QCoro::Task<void> {
        const std::optional<QString> title = i18n::t(QStringLiteral("invScanHint"));
        const std::optional<QString> code = co_await scanner::scanBarcode(self, title);
        // Between opening the camera and getting a code the screen may have been destroyed or
        // covered, or the user may have cancelled. In each case the result is dropped.
        if (!self || !self->isVisible() || !code) co_return;
        // The mode is read after the wait, so the code goes where the screen stands now.
        if (self->pickMode_) co_await self->scanPick(*code);
        else co_await self->scanFound(*code);
    };
    invDetached(run(self));
}

QCoro::Task<InventoryScreen::ScanHit> InventoryScreen::lookupScanned(QString code) {
    return state_->lookupScanned(std::move(code));
}

// Three outcomes: a product found is opened; one merely recognised by name in a shop of single
// pieces is reported as sold; any other code goes into the search field.
QCoro::Task<void> InventoryScreen::scanFound(QString code) {
    QPointer<InventoryScreen> self(this);
    // The code is a by-value parameter and so lives in the coroutine's frame; it is still needed
    // below, after the wait.
    const ScanHit hit = co_await lookupScanned(code);
    if (!self) co_return;
    const std::optional<Product>& found = hit.found;
    const std::optional<Product>& named = hit.named;
    if (found) {
        co_await self->openEdit(*found);
        co_return;
    }
    // Reached when there is no product to open. Toast::haptic is a hook that may be unset, so it
    // is tested before the call.
    if (Toast::haptic) Toast::haptic(Haptic::HeavyImpact);
    // In such a shop the name is enough for an answer, so the search and the list are left as they
    // are.
    if (named && named->id() && self->state_->shop().singlePiece) {
        Toast::info(i18n::t(QStringLiteral("invScanSold")), named->name());
        co_return;
    }
    // Setting the text fires textChanged, which runs setQuery(): the list narrows to the code, and
    // the desk's field gets the same text. The user can then correct the code by hand.
    self->search_->edit()->setText(code);
    Toast::info(i18n::t(QStringLiteral("invScanNotFound")), code);
}

// ---- openers --------------------------------------------------------------------------------------

QCoro::Task<void> InventoryScreen::openEdit(Product product) {
    QPointer<InventoryScreen> self(this);
    Navigator* nav = Navigator::of(this);
    // Outside a navigator there is nothing to push onto, and the call ends without effect.
    if (!nav) co_return;
    const QVariant v = co_await nav->push(new ProductEditPage(product), QStringLiteral("product"));
    if (!self) co_return;
    // A page closed without a result gives an invalid value, which counts as no change.
    const bool changed = v.isValid() && v.toBool();
    // A change reloads the list. With session::requireBarcode set it is reloaded even when the
    // page reported none.
    if (changed || session::requireBarcode) co_await self->load();
}

QCoro::Task<void> InventoryScreen::openTransfers(std::optional<int64_t> id) {
    QPointer<InventoryScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    const auto& make = shell_screens::makers().transfers;
    // The shell supplies the maker of the transfers page, so this screen does not depend on that
    // page's class. If none was set, the action does nothing.
    if (!make) co_return;
    co_await nav->push(make(id), QStringLiteral("transfers"));
    if (!self) co_return;
    // A transfer can change both the stock and the pending counts, so both are loaded again. They
    // run detached, and openTransfers() ends without waiting for them.
    self->startDetached(self->load());
    self->startDetached(self->loadSummary());
}

QCoro::Task<void> InventoryScreen::openStocktake() {
    QPointer<InventoryScreen> self(this);
    // Not waited for, so that the page opens at once.
    startDetached(loadSummary());
    // Transfers still pending in either direction, from the summary in hand: 2 incoming and 3
    // outgoing give 5. Without a summary it is 0.
    const int pending = state_->summary() ? int(state_->summary()->incomingPending() + state_->summary()->outgoingPending()) : 0;
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->push(new StocktakePage(state_->products(), pending), QStringLiteral("stocktake"));
    if (!self) co_return;
    // Forgets the title text handed over last. rebuild() passes on only a changed text, so without
    // this the top bar would not get this page's title back. It comes before load(), whose result
    // brings the rebuild.
    self->deskSubtitle_.reset();
    co_await self->load();
}

void InventoryScreen::openIntake() {
    // Goes back to the first page before the till is opened, so that no inventory page is left on
    // top of the stack.
    if (Navigator* nav = Navigator::of(this)) nav->popToFirst();
    Shell::openKassa(QStringLiteral("intake"));
}

// ---- export -----------------------------------------------------------------------------------------

QCoro::Task<void> InventoryScreen::exportExcel() {
    // One export at a time: a second call during a download ends here. The Excel chip also loses
    // its tap while exporting.
    if (state_->exporting()) co_return;
    QPointer<InventoryScreen> self(this);
    state_->setExporting(true);
    const QString fallback = inv_common::defaultExportName();
    // One block covers both the download and the saving, so a failure in either gives the same
    // error toast. Nothing inside it touches the screen, so the file is still saved when the page
    // was closed during the download.
    try {
        auto [bytes, name] = co_await Api::download(QStringLiteral("/products/export.xlsx"), fallback);
        const QString path = co_await inv_common::saveDownloadedFile(bytes, name);
        Toast::success(i18n::t(QStringLiteral("excelReady")), path);
    } catch (...) {
        Toast::error(i18n::t(QStringLiteral("excelFailed")), api::errorText(std::current_exception()));
    }
    // Placed after the try block, so that the flag is cleared on success and on failure alike. If
    // it stayed set, the export would be blocked for good.
    if (!self) co_return;
    self->state_->setExporting(false);
}

// ---- picks ------------------------------------------------------------------------------------------

void InventoryScreen::setFilter(const QString& key) { state_->setFilter(key); }
void InventoryScreen::setCategory(const QString& v) { state_->setCategory(v); }
void InventoryScreen::setSize(const QString& v) { state_->setSize(v); }
void InventoryScreen::setProba(const QString& v) { state_->setProba(v); }
void InventoryScreen::setQuery(const QString& text) {
    // Stops the echo: a field's textChanged calls this method, and this method writes into the
    // fields.
    if (state_->picks().query == text) return;
    // Both fields carry the same text, so the query stays visible when a resize changes the
    // layout. The field being typed in already has the text and is left alone, which keeps its
    // cursor in place.
    for (SearchField* f : {search_, deskSearch_})
        if (f->edit()->text() != text) {
            // Blocked so that writing to the other field does not call setQuery() again from
            // inside the loop.
            const QSignalBlocker b(f->edit());
            f->edit()->setText(text);
            // The blocked signal does not reach the field's own close button.
            if (QWidget* clear = f->clearButton()) clear->setVisible(!text.isEmpty());
        }
    // True just for the length of this call, so that code run synchronously by the state's signal
    // can tell typing from other changes.
    typing_ = true;
    state_->setQuery(text);
    typing_ = false;
}

// ---- build --------------------------------------------------------------------------------------------

void InventoryScreen::showBody() {
    QWidget* want = nullptr;
    // Loaded data comes first, then an error, then loading. A reload that fails therefore leaves
    // the list on screen and is reported by the toast alone; the error view is for a failure with
    // nothing to show.
    if (state_->loaded()) {
        want = desk_ ? deskHost_ : content_;
    } else if (state_->error()) {
        QPointer<InventoryScreen> self(this);
        auto* ev = new ErrorView(state_->error(), [self] {
            if (!self) return;
            // The error is cleared before the new load, because an error left in place would keep
            // the error view up while loading.
            self->state_->clearError();
            self->startDetached(self->load());
        });
        ev->setObjectName(QStringLiteral("inv-error"));
        want = ev;
    } else {
        // Keeps a loading view that is already shown; otherwise each rebuild during the load would
        // start it anew.
        if (shownBody_ && shownBody_->objectName() == QLatin1String("inv-loading")) return;
        auto* lv = new LoadingView(6);
        lv->setObjectName(QStringLiteral("inv-loading"));
        want = lv;
    }
    if (shownBody_ == want) return;
    if (shownBody_) {
        bodyLay_->removeWidget(shownBody_);
        shownBody_->hide();
        // The two layouts are merely hidden, since they are used again and hold the search field
        // and the scroll position. Loading and error views are thrown away. deleteLater() is
        // needed because the retry tap may still be running inside the error view.
        if (shownBody_ != content_ && shownBody_ != deskHost_) {
            shownBody_->setParent(nullptr);
            shownBody_->deleteLater();
        }
    }
    shownBody_ = want;
    // Position 0 with stretch 1: the body fills the height and the pick bar keeps its own below.
    bodyLay_->insertWidget(0, want, 1);
    want->show();
}

void InventoryScreen::rebuild() {
    ++rebuilds_;
    // First, so that the right body is in place before its parts are filled.
    showBody();
    if (scanAction_) scanAction_->setVisible(!desk_);
    // Hidden while picking as well, because opening the intake would leave the page and the
    // selection.
    if (intakeAction_) intakeAction_->setVisible(!desk_ && !pickMode_);
    pickBar_->setVisible(state_->loaded() && pickMode_);
    backKey_->setEnabled(pickMode_);
    if (state_->loaded() && desk_) {
        // Drops the phone's head parts and their signatures, so that going back to the phone
        // layout builds them afresh instead of trusting old ones.
        clearPhoneHead();
        // Empties the phone's list while the desk is shown. The check avoids resetting a model
        // that is already empty.
        if (model_->rowCount() > 0) {
            model_->setRows(&state_->items(), {});
            list_->fitRows();
        }
        rebuildDesk();
        syncPickRows();
    } else if (state_->loaded()) {
        syncPanel();
        rebuildHead();
        const bool probaView = state_->picks().filter == QLatin1String("proba");
        // The rows are indexes into items(). The weights view and pick mode show something else in
        // the list's place, so the model gets no indexes and fitRows() hides the list.
        model_->setRows(&state_->items(), probaView || pickMode_ ? QList<int>{} : state_->derived().shown);
        list_->fitRows();
        if (pickMode_ && !probaView) {
            // An index below 0 means the desk layout has taken the view. It goes back just before
            // the tail, where the constructor had put it.
            if (phoneCol_->indexOf(pickView_) < 0) phoneCol_->insertWidget(phoneCol_->indexOf(tailHost_), pickView_);
            pickView_->show();
            syncPickRows();
        } else {
            pickView_->hide();
        }
    }
    // The tail is made anew at each rebuild. It is taken out at once and deleted later, because
    // its discount button may be what led here.
    if (tail_) {
        tailLay_->removeWidget(tail_);
        tail_->hide();
        tail_->setParent(nullptr);
        tail_->deleteLater();
        tail_ = nullptr;
    }
    // Phone layout only, and buildTail() returns null when neither the discount button nor the
    // empty state applies.
    if (state_->loaded() && !desk_) {
        tail_ = buildTail();
        if (tail_) {
            tailLay_->addWidget(tail_);
            tail_->show();
        }
    }
    if (state_->loaded()) {
        // On the desk the top bar carries the count; only a change is handed over.
        if (Shell::instance().deskMode) {
            // For example "3 xil tovar", or in Russian "3 вида товара", where txn() picks the form
            // that fits the number.
            const QString sub = QString::number(state_->derived().fig.kinds) + QLatin1Char(' ') +
                                i18n::txn(QStringLiteral("xil tovar"), QStringLiteral("вид товара|вида товара|видов товара"),
                                          state_->derived().fig.kinds);
            // The text is compared again inside the timer. Several rebuilds in one turn can each
            // queue the same text: the first to fire stores it, and the others find it equal and
            // stop.
            if (deskSubtitle_ != sub) {
                QPointer<InventoryScreen> self(this);
                // Handed over only while this page is on top: under another page it would take that page's title.
                QTimer::singleShot(0, this, [self, sub] {
                    if (!self || !self->isVisible() || !Shell::pageOnTop(self) || self->deskSubtitle_ == sub) return;
                    self->deskSubtitle_ = sub;
                    Shell::setDeskTitle(i18n::t(QStringLiteral("navInventory")), sub);
                });
            }
        }
    }
    // Last, so that listeners find the widgets in their new state.
    emit rebuilt();
}

// Everything the head's top part depends on, joined into one string; rebuildHead() keeps the part
// while the string is the same. Turning the "kodsiz" filter on changes the fourth field from 0 to
// 1 and so remakes the banner. Language and theme are in it because texts and colours are fixed
// when the widgets are built. A new input to valuesCard(), noCodeBanner() or pickBanner() has to
// be added here, or the part will go stale.
QString InventoryScreen::headTopSig() const {
    // The figures are the load's: the same load values, the same figures.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(pickMode_)
        .arg(state_->derived().base ? state_->derived().base->serial : 0)
        .arg(state_->itemsGen())
        .arg(state_->picks().filter == QLatin1String("kodsiz"))
        .arg(I18n::lang())
        .arg(theme::activeDark());
}

QString InventoryScreen::headBottomSig() const {
    // In this view the result is empty, and rebuildHead() reads an empty signature as a part that
    // must not be reused.
    const bool probaView = state_->picks().filter == QLatin1String("proba");
    // The weights of a gold shop are those of the filtered list: built anew each time.
    if (probaView) return {};
    // The chosen filter chip is not in it: that row alone follows it (rebuildHead).
    QString s = QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(pickMode_)
                    .arg(state_->loaded())
                    .arg(state_->exporting())
                    .arg(state_->products().isEmpty())
                    .arg(I18n::lang())
                    .arg(theme::activeDark());
    // The counts are not in it: they change in place (syncHeadCounts).
    for (const InvChip& c : state_->derived().chips) s += QStringLiteral("|c:%1:%2:%3").arg(c.key, c.label).arg(state_->derived().filterCount(c.key) < 0);
    // These values decide which action chips exist. The pending count is among them because
    // actionChips() writes it at build time and syncHeadCounts() does not update it.
    if (state_->summary())
        s += QStringLiteral("|t:%1:%2:%3").arg(state_->summary()->targets()).arg(state_->summary()->hasAny()).arg(state_->summary()->incomingPending());
    // The permission decides whether the pick chip is there.
    s += QStringLiteral("|p:%1").arg(Perms::can(QStringLiteral("transfer")));
    // Adds a row's name, the chosen value and the values in order, without their counts. For sizes
    // S, M and L with M chosen it adds "|size:M:S:M:L". A new value, another order or another
    // choice remakes the row; a changed count does not.
    auto picks = [&s](const QString& name, const QList<InvPick>& list, const QString& picked) {
        s += QStringLiteral("|%1:%2").arg(name, picked);
        for (const InvPick& p : list) s += QStringLiteral(":") + p.value;
    };
    // The same shop conditions as for the rows in rebuildHead(): a row that is not built does not
    // need to affect the signature.
    if (state_->shop().gold) picks(QStringLiteral("proba"), state_->derived().probaCounts, state_->picks().proba);
    if (state_->shop().hasSizes) picks(QStringLiteral("size"), state_->derived().sizeCounts, state_->picks().size);
    picks(QStringLiteral("category"), state_->derived().categoryCounts, state_->picks().category);
    return s;
}

void InventoryScreen::syncHeadCounts() {
    auto set = [this](const QString& name, int count) {
        // Searches the whole subtree, since an active chip sits inside a glow. A chip that is not
        // there is skipped, so rows left out by rebuildHead() do no harm.
        if (auto* c = headDynamicBottom_->findChild<CountChip*>(name)) c->setCount(count);
    };
    for (const InvChip& c : state_->derived().chips) set(QStringLiteral("inv-chip-") + c.key, state_->derived().filterCount(c.key));
    auto picks = [&](const QString& name, int all, const QList<InvPick>& list) {
        set(name + QStringLiteral("-all"), all);
        // The names must match those given in pickerRow(), including the dash for an empty value.
        // If they drift apart, the counts silently stop changing.
        for (const InvPick& p : list) set(name + QLatin1Char('-') + (p.value.isEmpty() ? QStringLiteral("—") : p.value), p.count);
    };
    if (state_->shop().gold) picks(QStringLiteral("inv-proba-row"), state_->derived().allProbas, state_->derived().probaCounts);
    if (state_->shop().hasSizes) picks(QStringLiteral("inv-size-row"), state_->derived().allSizes, state_->derived().sizeCounts);
    picks(QStringLiteral("inv-category-row"), state_->derived().allCategories, state_->derived().categoryCounts);
}

void InventoryScreen::rebuildHead() {
    // Out of the tree at once (the tap that asked for this may still be running in it), deleted later.
    auto drop = [this](QWidget*& w) {
        // The parameter is a reference to the member, so the member itself becomes null and the
        // tests below see that the part has to be built.
        if (!w) return;
        headLay_->removeWidget(w);
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
        w = nullptr;
    };
    // The search field is never built again: it keeps its focus. A part
    // whose values did not change stays as it is.
    const QString topSig = headTopSig();
    // Building on a missing widget as well as on a changed signature covers the first run and the
    // return from the desk.
    if (!headDynamicTop_ || topSig != headTopSig_) {
        drop(headDynamicTop_);
        headTopSig_ = topSig;
        headDynamicTop_ = new QWidget;
        auto* top = new QVBoxLayout(headDynamicTop_);
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(theme::space::base);
        if (pickMode_) {
            top->addWidget(pickBanner());
        } else {
            top->addWidget(valuesCard());
            // The banner stays while its filter is on, even with no such product left, because it
            // is the place to switch the filter off again.
            if (state_->derived().fig.noCode > 0 || state_->picks().filter == QLatin1String("kodsiz")) top->addWidget(noCodeBanner(state_->derived().fig.noCode));
        }
        headLay_->insertWidget(0, headDynamicTop_);
        // Shown now, not after the next turn of the event loop.
        headDynamicTop_->show();
    }
    // Keeps the order: top part at 0, search at 1, bottom part after it.
    if (headLay_->indexOf(search_) < 0) headLay_->insertWidget(1, search_);

    const QString bottomSig = headBottomSig();
    if (headDynamicBottom_ && !bottomSig.isEmpty() && bottomSig == headBottomSig_) {
        // Another chosen filter: the filter row alone is made again, in its place.
        QWidget* chips = headDynamicBottom_->layout()->itemAt(0)->widget();
        // filterChips() stores the filter it was built for in this property. The lookup takes item
        // 0 of the layout, so the filter row has to remain the first widget added below.
        if (chips && chips->property("shownFilter").toString() != state_->derived().shownFilter) {
            QWidget* row = filterChips();
            // replaceWidget() changes the layout but leaves the old row a visible child, so it has
            // to be hidden, detached and deleted by hand. Detaching it at once also keeps
            // syncHeadCounts() from finding its chips, which have the same names.
            headDynamicBottom_->layout()->replaceWidget(chips, row);
            chips->hide();
            chips->setParent(nullptr);
            chips->deleteLater();
            row->show();
        }
        // Runs after the swap, so that it reaches the chips now in the layout.
        syncHeadCounts();
        return;
    }
    drop(headDynamicBottom_);
    // Stored with the build it describes. In the weights view it is empty, so the next call builds
    // again.
    headBottomSig_ = bottomSig;
    headDynamicBottom_ = new QWidget;
    auto* bottom = new QVBoxLayout(headDynamicBottom_);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(theme::space::sm);
    bottom->addWidget(filterChips());
    // Null in pick mode, when these actions are not offered.
    if (QWidget* a = actionChips()) bottom->addWidget(a);
    const bool probaView = state_->picks().filter == QLatin1String("proba");
    QPointer<InventoryScreen> self(this);
    // The picker rows are left out in the weights view, and a row without values would offer
    // nothing but its "all" chip.
    if (state_->shop().gold && !probaView && !state_->derived().probas.isEmpty())
        bottom->addWidget(pickerRow(QStringLiteral("inv-proba-row"), QStringLiteral("probaAll"), state_->derived().allProbas,
                                    state_->derived().probaCounts, state_->picks().proba, QStringLiteral("probaNone"),
                                    [self](const QString& v) { if (self) self->setProba(v); }));
    if (state_->shop().hasSizes && !probaView && !state_->derived().sizes.isEmpty())
        bottom->addWidget(pickerRow(QStringLiteral("inv-size-row"), QStringLiteral("sizeAll"), state_->derived().allSizes,
                                    state_->derived().sizeCounts, state_->picks().size, QStringLiteral("sizeNone"),
                                    [self](const QString& v) { if (self) self->setSize(v); }));
    if (!probaView && !state_->derived().categories.isEmpty())
        bottom->addWidget(pickerRow(QStringLiteral("inv-category-row"), QStringLiteral("categoryAll"),
                                    state_->derived().allCategories, state_->derived().categoryCounts, state_->picks().category, QString(),
                                    [self](const QString& v) { if (self) self->setCategory(v); }));
    // In this view the weights stand in the head, where the list would otherwise follow.
    if (probaView) bottom->addWidget(probaWeights());
    headLay_->addWidget(headDynamicBottom_);
    headDynamicBottom_->show();
}

void InventoryScreen::clearPhoneHead() {
    // Everything but the search field goes; the field keeps its focus.
    // Out of the tree at once (the tap that asked for this may still be running in it), deleted later.
    auto drop = [this](QWidget*& w) {
        if (!w) return;
        headLay_->removeWidget(w);
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
        w = nullptr;
    };
    drop(headDynamicTop_);
    drop(headDynamicBottom_);
    // Signatures have to go together with the widgets they describe.
    headTopSig_.clear();
    headBottomSig_.clear();
}

QWidget* InventoryScreen::valuesCard() {
    const AppTokens& t = tk(this);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    auto* halves = new QHBoxLayout;
    halves->setSpacing(theme::space::lg);
    // The cost may be absent; a dash then stands for an unknown value, so that it is not taken for
    // zero.
    auto* costStat = new DsStat(tr_("invCostValue"), state_->derived().fig.cost ? ds_bits::shortSum(*state_->derived().fig.cost) : QStringLiteral("—"));
    costStat->setObjectName(QStringLiteral("inv-cost-value"));
    halves->addWidget(costStat, 1);
    auto* line = new QFrame;
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(t.line.name(QColor::HexArgb)));
    halves->addWidget(line);
    auto* right = new QVBoxLayout;
    right->setSpacing(theme::space::xxs);
    auto* sellLabel = new QLabel(tr_("invSellValue"));
    sellLabel->setTextFormat(Qt::PlainText);
    DsType::text(13, {.color = t.muted, .weight = 600}).applyTo(sellLabel);
    right->addWidget(sellLabel);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(theme::space::sm);
    auto* sell = new QLabel(ds_bits::shortSum(state_->derived().fig.sell));
    sell->setObjectName(QStringLiteral("inv-sell-value"));
    sell->setTextFormat(Qt::PlainText);
    DsType::text(22, {.color = t.text, .weight = 800}).withTabularFigures().applyTo(sell);
    valueRow->addWidget(sell);
    // Shown for a positive markup alone, for instance "+25%". Absent, zero or negative values
    // leave the space empty.
    if (state_->derived().fig.markup && *state_->derived().fig.markup > 0) {
        auto* mk = new QLabel(QStringLiteral("+%1%").arg(*state_->derived().fig.markup));
        mk->setObjectName(QStringLiteral("inv-markup"));
        mk->setTextFormat(Qt::PlainText);
        DsType::text(14, {.color = t.okStrong, .weight = 700}).withTabularFigures().applyTo(mk);
        valueRow->addWidget(new Pop(mk, std::chrono::milliseconds(6000)));
    }
    valueRow->addStretch(1);
    right->addLayout(valueRow);
    halves->addLayout(right, 1);
    col->addLayout(halves);
    // The strip sits at the foot of the card and exists only while some product has no price.
    if (state_->derived().fig.noPrice > 0) col->addWidget(noPriceStrip(state_->derived().fig.noPrice));
    auto* card = new DsCard(inner);
    TourTarget::attach(card, QStringLiteral("inv-values"));
    card->setShadow(true);
    return card;
}

QWidget* InventoryScreen::noPriceStrip(int n) {
    QPointer<InventoryScreen> self(this);
    return new NoPriceStrip(n, [self] {
        // The filter is read at the time of the tap, so the same strip turns it on and off: from
        // "narxsiz" back to "all", from anything else to "narxsiz".
        if (self) self->setFilter(self->state_->picks().filter == QLatin1String("narxsiz") ? QStringLiteral("all") : QStringLiteral("narxsiz"));
    });
}

QWidget* InventoryScreen::noCodeBanner(int n) {
    QPointer<InventoryScreen> self(this);
    // One closure serves the banner's tap, its close button and the "show" button, so they cannot
    // disagree.
    auto toggle = [self] {
        if (self) self->setFilter(self->state_->picks().filter == QLatin1String("kodsiz") ? QStringLiteral("all") : QStringLiteral("kodsiz"));
    };
    const bool on = state_->picks().filter == QLatin1String("kodsiz");
    // A count below 1 is reached when the filter is still on after the last such product has got
    // its code. A plain title is used then, as a sentence counting 0 products would read oddly.
    const QString title = n < 1 ? i18n::tx(QStringLiteral("Kodsiz"), QStringLiteral("Без кода"))
                                : i18n::txn(QStringLiteral("Sizda shtrix-kodi kiritilmagan {n} ta tovar bor"),
                                            QStringLiteral("У вас {n} товар без штрих-кода|У вас {n} товара без штрих-кода|"
                                                           "У вас {n} товаров без штрих-кода"),
                                            n);
    DsBanner::Opts o;
    o.tone = QStringLiteral("warn");
    o.icon = glyph::glyphIcon(QStringLiteral("qr"));
    o.onTap = toggle;
    // With the filter on the banner offers a close button, otherwise a button that turns it on.
    if (on) o.onClose = toggle;
    else {
        auto* show = new DsButton(i18n::tx(QStringLiteral("Ko‘rsatish"), QStringLiteral("Показать")), toggle, DsButtonKind::ghost);
        show->setObjectName(QStringLiteral("inv-nocode-show"));
        show->setButtonHeight(36);
        o.trailing = show;
    }
    auto* b = new DsBanner(title, o);
    b->setObjectName(QStringLiteral("inv-nocode"));
    return b;
}

QWidget* InventoryScreen::filterChips() {
    QList<QWidget*> chips;
    QPointer<InventoryScreen> self(this);
    for (const InvChip& c : state_->derived().chips) {
        // Copied for the lambda: the derived list may be replaced long before the chip is tapped.
        const QString key = c.key;
        const bool on = state_->derived().shownFilter == key;
        auto* chip = new CountChip(c.label, state_->derived().filterCount(key), on, [self, key] {
            if (self) self->setFilter(key);
        });
        // syncHeadCounts() finds the chip by this name.
        chip->setObjectName(QStringLiteral("inv-chip-") + key);
        chips << invChipGlow(chip, on);
    }
    auto* row = new DsChipRow(chips);
    // Read by rebuildHead() to see whether the row still fits the chosen filter.
    row->setProperty("shownFilter", state_->derived().shownFilter);
    TourTarget::attach(row, QStringLiteral("inv-filters"));
    return row;
}

QWidget* InventoryScreen::actionChips() {
    if (pickMode_) return nullptr;
    QList<QWidget*> chips;
    QPointer<InventoryScreen> self(this);
    auto chip = [&](const QString& name, const QString& label, const QString& icon, DsTap tap) {
        auto* c = new DsChip(label, false, std::move(tap));
        c->setObjectName(name);
        c->setIcon(icon);
        c->setChipHeight(40);
        chips << c;
        return c;
    };
    // Without a summary there are no known targets, and the transfer actions stay away until it
    // arrives.
    const int64_t targets = state_->summary() ? state_->summary()->targets() : 0;
    // Either a target or hasAny() is enough. With 0 targets the entry can still be shown, while
    // the pick action below needs at least one.
    if (state_->summary() && (targets > 0 || state_->summary()->hasAny())) {
        auto* c = chip(QStringLiteral("inv-transfers"), tr_("trEntry"), QStringLiteral("swap_horiz"), [self] {
            if (self) self->startDetached(self->openTransfers());
        });
        if (state_->summary()->incomingPending() >= 1) c->setCount(int(state_->summary()->incomingPending()));
    }
    if (targets > 0 && Perms::can(QStringLiteral("transfer")))
        chip(QStringLiteral("inv-pick"), tr_("trSelect"), QStringLiteral("checklist"), [self] {
            if (self) self->startSelect();
        });
    if (state_->loaded()) {
        auto* st = chip(QStringLiteral("inv-stocktake"), tr_("stocktake"), QStringLiteral("fact_check"), [self] {
            if (self) self->startDetached(self->openStocktake());
        });
        TourTarget::attach(st, QStringLiteral("inv-stocktake"));
    }
    // While an export runs, or with no products, the chip stays visible but gets an empty tap. The
    // row thus keeps its shape when an export starts.
    const bool canExport = !state_->exporting() && !state_->products().isEmpty();
    chip(QStringLiteral("inv-excel"), state_->exporting() ? QStringLiteral("Excel…") : QStringLiteral("Excel"),
         QStringLiteral("table_chart"), canExport ? DsTap([self] {
             if (self) self->startDetached(self->exportExcel());
         })
                                                  : DsTap());
    if (chips.isEmpty()) return nullptr;
    auto* row = new DsChipRow(chips);
    row->setObjectName(QStringLiteral("inv-actions"));
    row->setContentsMargins(0, theme::space::sm, 0, 0);
    return row;
}

QWidget* InventoryScreen::pickerRow(const QString& name, const QString& allKey, int allCount,
                                    const QList<InvPick>& picks, const QString& picked, const QString& noneKey,
                                    std::function<void(const QString&)> set) {
    QList<QWidget*> chips;
    // An empty choice means "all", so this chip is active exactly when nothing is picked, and a
    // tap on it clears the choice.
    auto* all = new CountChip(i18n::t(allKey), allCount, picked.isEmpty(), [set] { set(QString()); });
    all->setObjectName(name + QStringLiteral("-all"));
    chips << invChipGlow(all, picked.isEmpty());
    for (const InvPick& p : picks) {
        // Products without a value are stored as a dash, because an empty string already means
        // "all". Without this, picking them would select everything.
        const QString stored = p.value.isEmpty() ? QStringLiteral("—") : p.value;
        const QString label = p.value.isEmpty() && !noneKey.isEmpty() ? i18n::t(noneKey) : p.value;
        const bool on = picked == stored;
        // A tap on the chosen chip clears the choice: with M picked, tapping M sets an empty
        // value, and tapping L sets L. The chip state is captured at build time, which holds
        // because a changed choice changes the signature and remakes the row.
        auto* c = new CountChip(label, p.count, on, [set, stored, on] { set(on ? QString() : stored); });
        c->setObjectName(name + QStringLiteral("-") + stored);
        chips << invChipGlow(c, on);
    }
    auto* row = new DsChipRow(chips);
    row->setObjectName(name);
    return row;
}

QWidget* InventoryScreen::probaWeights() {
    QList<Product> list;
    // Uses the filtered list and copies the products, so the widget does not depend on the state's
    // items once it is built.
    for (int i : state_->derived().filtered) list << state_->items()[i].p;
    return new ProbaWeights(list, state_->shop().costHidden);
}

QWidget* InventoryScreen::buildTail() {
    const bool probaView = state_->picks().filter == QLatin1String("proba");
    // The discount button needs at least one row and the empty state needs none, so the tail
    // carries one of them or is not made at all.
    const bool discount = state_->picks().filter == QLatin1String("expiry") && !state_->derived().shown.isEmpty();
    const bool empty = !probaView && state_->loaded() && state_->derived().shown.isEmpty();
    if (!discount && !empty) return nullptr;
    auto* tail = new QWidget;
    auto* v = new QVBoxLayout(tail);
    v->setContentsMargins(InvRowDelegate::kSide, theme::space::base, InvRowDelegate::kSide, theme::space::page);
    if (discount) v->addWidget(discountButton());
    if (empty) {
        // Tells an empty shop from an empty result. A query of more than blanks, or a filter other
        // than "all", gets the text about filters.
        const bool narrowed = !state_->picks().query.trimmed().isEmpty() || state_->picks().filter != QLatin1String("all");
        auto* e = new EmptyState(QStringLiteral("boxes"), tr_("noProducts"),
                                 tr_(narrowed ? "noProductsFilter" : "noProductsSub"));
        TourTarget::attach(e, QStringLiteral("inv-empty"));
        v->addWidget(e);
    }
    return tail;
}

QWidget* InventoryScreen::discountButton() {
    QPointer<InventoryScreen> self(this);
    {
        auto* b = new DsButton(tr_("discountAction"), [self] {
            if (!self) return;
            // The products are gathered when the button is tapped and copied, so the sheet works
            // on a fixed list even if the state reloads behind it.
            QList<Product> shown;
            for (int i : self->state_->derived().shown) shown << self->state_->items()[i].p;
            auto run = [](QPointer<InventoryScreen> self, QList<Product> shown) -> QCoro::Task<void> {
                // As in openTransfers(), the shell supplies the maker, and without one the tap
                // does nothing.
                const auto& sheet = shell_screens::makers().discountSheet;
                if (!sheet) co_return;
                QCoro::Task<bool> saving = sheet(self, shown);
                const bool saved = co_await std::move(saving);
                // Reloads only after a saved discount; a sheet that was cancelled leaves the list
                // as it is.
                if (saved && self) co_await self->load();
            };
            invDetached(run(self, shown));
        }, DsButtonKind::secondary);
        b->setObjectName(QStringLiteral("inv-discount"));
        b->setIcon(QStringLiteral("bolt"));
        return b;
    }
}

// ---- gold weights -------------------------------------------------------------------------------------

QList<ProbaWeights::Group> ProbaWeights::groups(const QList<Product>& products) {
    // Groups in one pass: the hash maps a key to its index in the list. Items with 585, 750 and
    // 585 make two groups at 0 and 1, and the third product adds to group 0. An index is stored,
    // not a pointer, because the list may move its elements as it grows.
    QList<Group> out;
    QHash<QString, int> at;
    for (const Product& p : products) {
        // Trimmed, so that " 585" and "585" fall into one group. A missing value becomes the empty
        // key, a group of its own.
        const QString key = p.proba().value_or(QString()).trimmed();
        auto it = at.find(key);
        if (it == at.end()) {
            it = at.insert(key, int(out.size()));
            out.push_back(Group{key});
        }
        // The reference holds for this turn of the loop alone; the next push_back may move the
        // list.
        Group& g = out[*it];
        g.count += 1;
        g.grams += inv_common::gramsOf(p);
        const double c = p.stock() * p.costPrice();
        // A cost that is not a finite number is left out, since one NaN would spoil the sum for
        // good. The product still counts in the pieces and the grams.
        if (std::isfinite(c)) g.cost += c;
    }
    // A stable sort: keys with the same position keep the order in which they first appeared, so
    // the cards do not swap places between rebuilds.
    std::stable_sort(out.begin(), out.end(), [](const Group& a, const Group& b) {
        return inv_common::probaPos(a.key) < inv_common::probaPos(b.key);
    });
    return out;
}

ProbaWeights::ProbaWeights(const QList<Product>& products, bool costHidden, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inv-proba-weights"));
    const AppTokens& t = tk(parent);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, theme::space::sm, 0, 0);
    v->setSpacing(theme::space::md);
    const QList<Group> gs = groups(products);
    // Without groups only the empty state is shown, with no hint and no total of zeros.
    if (gs.isEmpty()) {
        v->addWidget(new EmptyState(QStringLiteral("boxes"), tr_("noProducts"), tr_("probaEmpty")));
        return;
    }
    auto* hint = new QLabel(tr_("probaWeightHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    DsType::text(13, {.color = t.muted}).applyTo(hint);
    v->addWidget(hint);
    // The total is a group whose key is its caption, so the same row builder can draw it.
    Group total{tr_("total")};
    // Builds the card for a group or for the total; isTotal changes the colours, the caption and
    // the object name, not the figures.
    auto rowOf = [&](const Group& g, bool isTotal) {
        auto* inner = new QWidget;
        auto* h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(theme::space::base);
        // The empty key gets a readable caption for products without a value. For the total, the
        // key is already the text to show.
        auto* chip = new QLabel(isTotal ? g.key : (g.key.isEmpty() ? tr_("probaNone") : g.key));
        chip->setTextFormat(Qt::PlainText);
        chip->setAlignment(Qt::AlignCenter);
        chip->setMinimumWidth(52);
        chip->setFixedHeight(30);
        const QColor bg = isTotal ? t.accent : t.warnSoft, fg = isTotal ? QColor(Qt::white) : t.warnStrong;
        chip->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:10px;padding:0 10px;}")
                                .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb)));
        DsType::text(14, {.weight = 700}).applyTo(chip);
        h->addWidget(chip);
        auto* mid = new QVBoxLayout;
        mid->setSpacing(theme::space::hair);
        auto* grams = new QLabel(format::gramFmt(g.grams) + QLatin1Char(' ') + tr_("unit_gramm"));
        grams->setTextFormat(Qt::PlainText);
        DsType::text(16, {.color = t.text, .weight = 700}).withTabularFigures().applyTo(grams);
        QString sub = format::numText(g.count) + QLatin1Char(' ') + tr_("unit_dona");
        // From 1000 g on the weight is given in kilograms as well: 1500 g adds 1.5 to the line,
        // while 999 g adds nothing.
        if (g.grams >= 1000) sub += QStringLiteral(" · ") + format::gramFmt(g.grams / 1000) + QLatin1Char(' ') + tr_("unit_kg");
        auto* subL = new QLabel(sub);
        subL->setTextFormat(Qt::PlainText);
        DsType::text(13, {.color = t.muted}).applyTo(subL);
        mid->addWidget(grams);
        mid->addWidget(subL);
        h->addLayout(mid, 1);
        // The sums are made in either case, but no label is created when costs are to be hidden
        // from this user.
        if (!costHidden) {
            auto* cost = new QLabel(i18n::fmt(g.cost));
            cost->setTextFormat(Qt::PlainText);
            DsType::text(15, {.color = t.text, .weight = 600}).withTabularFigures().applyTo(cost);
            h->addWidget(cost);
        }
        auto* card = new DsCard(inner);
        card->setPadding(QMargins(14, 12, 14, 12));
        if (isTotal) card->setColor(t.accentSoft);
        // An empty key is named "none", so that its card can still be told apart by name.
        card->setObjectName(isTotal ? QStringLiteral("inv-proba-total") : QStringLiteral("inv-proba-") + (g.key.isEmpty() ? QStringLiteral("none") : g.key));
        return card;
    };
    // The total is summed from the groups while their cards are made, so its card has to be built
    // after the loop.
    for (const Group& g : gs) {
        v->addWidget(rowOf(g, false));
        total.count += g.count;
        total.grams += g.grams;
        total.cost += g.cost;
    }
    v->addWidget(rowOf(total, true));
}
