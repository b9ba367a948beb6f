/*
 * Builds the desk's product search: a field, a grid of tiles, a side panel for the picked product
 * and an on-screen keyboard. Typing, key taps, tile clicks and panel buttons go to PosSearchState,
 * which the view owns as a child. Its changed signal comes back to refresh, which resets the
 * model, moves the accent border and builds the panel anew. Text replaced by the state returns by
 * a separate signal and is written to the field with the field's signals held. The model keeps no
 * rows of its own and reads the state's results live, so it must be reset after they change.
 */
#include "screens/pos/pos_search.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/pos/pos_kassa.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/theme.h"
#include "ui/frames.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace pos_ui;

namespace {

QString stx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

const Icon kSearchBarcode{QStringLiteral("M4 5v14"), QStringLiteral("M8 5v14"), QStringLiteral("M11 5v14"),
                    QStringLiteral("M15 5v14"), QStringLiteral("M18 5v14"), QStringLiteral("M21 5v14")};

constexpr int kSearchTileH = 64;
constexpr int kSearchTileGap = 10;

// Shared by the tile's badge and the panel's header, so a product has the same colours in both
// places.
ToneColors searchTone(const AppTokens& t, const Product& p) {
    return t.tone(PosSearchState::weighed(p) ? QStringLiteral("ok") : QStringLiteral("accent"));
}

// The search field: plain text, no selection, the keyboard is the desk's own.
class PosSearchEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // Left empty so that a right click opens no edit menu over the desk.
    void contextMenuEvent(QContextMenuEvent*) override {}
    // A double click would select the word under it. Other ways to select are folded back by the
    // selectionChanged handler in searchBar.
    void mouseDoubleClickEvent(QMouseEvent*) override {}
};

// One tile of the grid: unit badge, name, code line, price; the picked one has an accent border.
class PosSearchTileDelegate : public QStyledItemDelegate {
public:
    PosSearchTileDelegate(PosSearchModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        // The delegate takes the whole product from the model, because data() gives out only the
        // name. A row that is out of range paints nothing.
        const Product* prod = model_->productAt(index.row());
        if (!prod) return;
        const AppTokens& t = tk(qobject_cast<const QWidget*>(opt.widget));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The cell includes the gap on its right and bottom: a cell of 300 by 74 leaves a tile of
        // 290 by 64. sizeHint adds the same gap, so the two must change together.
        const QRectF box = QRectF(opt.rect).adjusted(0, 0, -kSearchTileGap, -kSearchTileGap);
        const auto* grid = dynamic_cast<const PosSearchGrid*>(opt.widget);
        if (grid && grid->pressedRow() == index.row()) {
            // Moving the origin to the centre, scaling and moving back shrinks the tile around its
            // middle; scaling alone would also pull it towards the viewport's corner.
            p->translate(box.center());
            p->scale(PosSearchGrid::kPressedScale, PosSearchGrid::kPressedScale);
            p->translate(-box.center());
        }
        pos_ui::posFill(*p, box, 16, t.surface);
        // In the grid the border's strength comes from its running fade, from 0 to 1. With any
        // other view there is no fade, and the model's selection gives 0 or 1 directly.
        const double on = grid ? grid->borderOf(prod->id().value_or(0)) : (model_->selectedAt(index.row()) ? 1 : 0);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(t.line, 1));
        p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 15, 15);
        if (on > 0) {
            // The accent fades in over the plain line, on the same path.
            QColor c = t.accent;
            // The fade multiplies the accent's own alpha: an opaque accent halfway through is
            // drawn at 0.5, with the plain line still showing beneath.
            c.setAlphaF(float(c.alphaF() * on));
            p->setPen(QPen(c, 2));
            p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 15, 15);
        }

        const ToneColors tone = searchTone(t, *prod);
        // A 40 px square centred in the 64 px tile leaves 12 px above and below, the same as its
        // left inset.
        const QRectF badge(box.left() + 12, box.center().y() - 20, 40, 40);
        pos_ui::posFill(*p, badge, 12, tone.soft);
        p->setPen(tone.strong);
        p->setFont(DsType::font(13, 700));
        p->drawText(badge, Qt::AlignCenter, units::unitName(PosSearchState::unitOf(*prod)));

        const QString price = i18n::group(carts::productLinePrice(*prod));
        const QFont priceFont = DsType::font(17, 700, true);
        // The price is measured first and is not elided; the name and code get what is left. With
        // the tile's left edge at 0, a width of 290 and a price 80 wide, the price starts at 196
        // and the text at 64, so 120 px remain after the 12 px gap.
        const qreal priceW = QFontMetricsF(priceFont).horizontalAdvance(price);
        const QRectF priceBox(box.right() - 14 - priceW, box.top(), priceW, box.height());
        p->setFont(priceFont);
        p->setPen(t.text);
        p->drawText(priceBox, Qt::AlignVCenter | Qt::AlignRight, price);

        const qreal textL = badge.right() + 12;
        // On a tile too narrow for both, the difference goes negative; the floor of 0 keeps the
        // rectangles and the eliding valid.
        const qreal textW = qMax<qreal>(0, priceBox.left() - 12 - textL);
        const QString code = posSearchCodeLine(*prod);
        const QFont nameFont = DsType::font(16, 700);
        p->setFont(nameFont);
        p->setPen(t.text);
        const QString name = QFontMetricsF(nameFont).elidedText(prod->name(), Qt::ElideRight, textW);
        // Without a code the name is centred over the full height. With one, the name takes 10 to
        // 32 px from the top and the code 32 to 52.
        if (code.isEmpty()) {
            p->drawText(QRectF(textL, box.top(), textW, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        } else {
            p->drawText(QRectF(textL, box.top() + 10, textW, 22), Qt::AlignVCenter | Qt::AlignLeft, name);
            const QFont codeFont = DsType::font(13, 500);
            p->setFont(codeFont);
            p->setPen(t.muted);
            p->drawText(QRectF(textL, box.top() + 32, textW, 20), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetricsF(codeFont).elidedText(code, Qt::ElideRight, textW));
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const override {
        // The width comes from the grid, so it follows the viewport; 200 serves only a view that
        // is not a PosSearchGrid. The height is the tile plus the gap that paint takes off again.
        const auto* grid = dynamic_cast<const PosSearchGrid*>(opt.widget);
        return {grid ? grid->cellWidth() : 200, kSearchTileH + kSearchTileGap};
    }

private:
    PosSearchModel* model_;
};

} // namespace

// ---- the grid ----------------------------------------------------------------------------------

PosSearchGrid::PosSearchGrid(QWidget* parent) : QListView(parent) {}

// Two columns when two tiles of the minimum width fit, otherwise one. Once they fit, 800 usable
// pixels give cells of 399, and the row of 798 does not touch the edge. The floor of 1 keeps the
// size valid before the view has a real width.
int PosSearchGrid::cellWidth() const {
    // A wrapping list lays its rows out in the widest viewport less the room of a
    // scroll bar that may come, whether it shows or not.
    int w = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        w -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // One pixel to spare: the list wraps an item that touches its edge.
    return qMax(1, (w >= 2 * kMinTileWidth ? w / 2 : w) - 1);
}

// Fades are kept by product id, not by row, so a border stays with its product when new results
// move it. A fade is made on first use, starts at 0 and belongs to the viewport.
PosLookTween* PosSearchGrid::borderRun(int64_t productId) {
    auto it = borders_.find(productId);
    if (it == borders_.end()) it = borders_.insert(productId, new PosLookTween(viewport(), kBorderMs, 0));
    return *it;
}

void PosSearchGrid::setPicked(std::optional<int64_t> productId) {
    // refresh calls this on every change, also when only the quantity moved; the same pick returns
    // here and leaves its fade alone.
    if (productId == picked_) return;
    if (picked_) borderRun(*picked_)->to(0);
    picked_ = productId;
    if (picked_) borderRun(*picked_)->to(1);
    // Tiles long at rest need no run of their own.
    for (auto it = borders_.begin(); it != borders_.end();) {
        // A border still fading out fails this test and waits for a later sweep. An empty picked_
        // differs from every key, so with nothing picked all resting entries may go.
        if (it.key() != picked_ && !(*it)->running() && (*it)->value() == 0) {
            delete *it;
            // erase gives the next entry, so this branch must not step the iterator as well; doing
            // both would skip one or run past the end.
            it = borders_.erase(it);
        } else {
            ++it;
        }
    }
    viewport()->update();
}

// Only looks up and adds no entry, so painting leaves the map as it is. A product without a fade
// has a border of 0.
double PosSearchGrid::borderOf(int64_t productId) const {
    const auto it = borders_.constFind(productId);
    return it == borders_.constEnd() ? 0 : (*it)->value();
}

void PosSearchGrid::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    // The tiles take their width from the viewport: lay them out again.
    scheduleDelayedItemsLayout();
}

void PosSearchGrid::mousePressEvent(QMouseEvent* e) {
    // indexAt gives an invalid index between or below the tiles, and its row is -1, the same value
    // that stands for nothing pressed.
    pressed_ = e->button() == Qt::LeftButton ? indexAt(e->position().toPoint()).row() : -1;
    viewport()->update();
    QListView::mousePressEvent(e);
}

void PosSearchGrid::mouseReleaseEvent(QMouseEvent* e) {
    // Cleared before the base class runs, because that call emits clicked. The click selects a
    // product and may reset the model, after which the old row number could point at another tile.
    pressed_ = -1;
    viewport()->update();
    QListView::mouseReleaseEvent(e);
}

void PosSearchGrid::leaveEvent(QEvent* e) {
    QListView::leaveEvent(e);
    // With nothing pressed, a pointer passing out of the grid costs no repaint.
    if (pressed_ < 0) return;
    pressed_ = -1;
    viewport()->update();
}

// The PLU wins over the barcode. A weighed product with PLU 15 reads "PLU 15 · tarozi" in Uzbek.
// With neither code the result is empty, and the tile then centres its name.
QString posSearchCodeLine(const Product& p) {
    const QString plu = p.plu().value_or(QString());
    if (!plu.isEmpty()) {
        QString line = QStringLiteral("PLU ") + plu;
        if (PosSearchState::weighed(p)) line += QStringLiteral(" · ") + stx("tarozi", "весы");
        return line;
    }
    return p.barcode().value_or(QString());
}

// ---- the model ---------------------------------------------------------------------------------

PosSearchModel::PosSearchModel(PosSearchState* state, QObject* parent) : QAbstractListModel(parent), state_(state) {}

int PosSearchModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(state_->results().size());
}

QVariant PosSearchModel::data(const QModelIndex& index, int role) const {
    const Product* p = productAt(index.row());
    if (!p) return {};
    // The tiles are painted from the product itself; the name is given here for Qt's own use of
    // the text, such as accessibility.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return p->name();
    return {};
}

void PosSearchModel::reload() {
    // The pair has nothing between its calls because the rows live in the state. The reset only
    // makes the views ask for the count and the rows again.
    beginResetModel();
    endResetModel();
}

// The pointer leads into the state's result list and holds only until that list changes. Use it at
// once and don't store it.
const Product* PosSearchModel::productAt(int row) const {
    const auto& r = state_->results();
    return row >= 0 && row < r.size() ? &r[row] : nullptr;
}

bool PosSearchModel::selectedAt(int row) const {
    const Product* p = productAt(row);
    // Compared by id, since the selected product and the listed one are separate objects.
    return p && state_->sel() && state_->sel()->id() == p->id();
}

// ---- the view ----------------------------------------------------------------------------------

QList<QList<PosSearch::Key>> PosSearch::keyRows() {
    // Each character becomes a key of width 1 whose label is also the text it types.
    auto letters = [](const char* s) {
        QList<Key> row;
        for (const char* c = s; *c; ++c) row << Key{QString(QLatin1Char(*c)), QString(QLatin1Char(*c)), 1};
        return row;
    };
    // Uzbek letters written with two characters: one tap sends the letter together with its U+2018
    // mark.
    const QString o = QStringLiteral("o\u2018"), g = QStringLiteral("g\u2018");
    QList<Key> r2 = letters("asdfghjkl");
    r2 << Key{o, o, 1};
    QList<Key> r3{Key{g, g, 1}};
    r3 << letters("zxcvbnm");
    // Has no label because keyboard() draws an icon for this value. The test there compares the
    // same character, so change both together.
    r3 << Key{QString(), QStringLiteral("\u232B"), 1.6};
    // Widths are shares within one row: here 1.4 + 6 + 1.6 + 2 make 11, so the space bar takes
    // about 6/11 of it. "clear" and "search" are commands, not text: keyboard() turns "search"
    // into submit and hands the other values to the state's type().
    QList<Key> r4{Key{QStringLiteral("123"), QString(), 1.4}, Key{stx("Bo'sh joy", "Пробел"), QStringLiteral(" "), 6},
                  Key{stx("Tozalash", "Очистить"), QStringLiteral("clear"), 1.6},
                  Key{stx("Qidirish", "Найти"), QStringLiteral("search"), 2}};
    return {letters("qwertyuiop"), r2, r3, r4};
}

PosSearch::PosSearch(PosController* controller, std::function<void()> onAdded, QWidget* parent)
    : QWidget(parent), state_(new PosSearchState(controller, std::move(onAdded), this)) {
    setObjectName(QStringLiteral("posScreen-search"));
    // Made before the grid, because both the grid and its delegate take it.
    model_ = new PosSearchModel(state_, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(theme::space::xl, theme::space::xl, theme::space::xl, theme::space::xl);
    outer->setSpacing(theme::space::base);
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::xl);
    auto* left = new QVBoxLayout;
    left->setSpacing(theme::space::base);
    left->addWidget(searchBar());

    grid_ = new PosSearchGrid;
    grid_->setObjectName(QStringLiteral("posSearchGrid"));
    grid_->setModel(model_);
    grid_->setItemDelegate(new PosSearchTileDelegate(model_, grid_));
    grid_->setViewMode(QListView::ListMode);
    // Left-to-right flow with wrapping fills a row before starting the next. The number of columns
    // follows from cellWidth(), as the list puts as many cells in a row as fit.
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    // Lets the list measure one item and use its size for all. This holds because sizeHint does
    // not depend on the row.
    grid_->setUniformItemSizes(true);
    // The picked product is kept by the state and drawn by the delegate; the view's own selection
    // would be a second one beside it.
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFrameShape(QFrame::NoFrame);
    // A click on a tile leaves the focus in the search field, so typing can go on.
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->setSpacing(0);
    grid_->viewport()->setAutoFillBackground(false);
    grid_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    QPointer<PosSearch> self(this);
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (const Product* p = model_->productAt(i.row())) state_->select(*p);
    });
    left->addWidget(grid_, 1);
    top->addLayout(left, 1);

    panel_ = new PaintedBox([this](QPainter& p, const QRectF& r) {
        // The card is drawn inside the room its shadow needs. The fixed width below adds that room
        // on both sides, so the card itself stays kPanelWidth wide.
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(theme::cardShadowRoom())));
    });
    panel_->setObjectName(QStringLiteral("posSearchPanel"));
    const QMargins room = theme::cardShadowRoom();
    panel_->setFixedWidth(kPanelWidth + room.left() + room.right());
    auto* panelOuter = new QVBoxLayout(panel_);
    panelOuter->setContentsMargins(room + QMargins(theme::space::xxs, theme::space::xxl, theme::space::xxs, theme::space::xxl));
    // A short window scrolls the panel rather than squeezing its controls.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("posSearchPanelScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* content = new QWidget;
    // The content, the scroll area and its viewport all stay unfilled, so the card painted by the
    // panel shows through them.
    content->setAttribute(Qt::WA_TranslucentBackground);
    panelLay_ = new QVBoxLayout(content);
    panelLay_->setContentsMargins(theme::space::xl, 0, theme::space::xl, 0);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    panelOuter->addWidget(scroll);
    top->addWidget(panel_);
    outer->addLayout(top, 1);
    outer->addWidget(keyboard());

    connect(state_, &PosSearchState::changed, this, [this] { refresh(); });
    connect(state_, &PosSearchState::textReplaced, this, [this](const QString& text) {
        // While the blocker lives, writing the text and moving the caret wake none of the handlers
        // set in searchBar, so the state's own text does not come back to it as an edit.
        const QSignalBlocker block(field_);
        field_->setText(text);
        field_->setCursorPosition(int(text.size()));
    });
    // Needs the field's counter, the model, the grid and the panel's layout, so it runs after all
    // are built. It fills the view before the first search, whose later changes arrive through the
    // connections above.
    refresh();
    // With the empty query every loaded product lists and the first is picked.
    async::detach(state_->run(), QStringLiteral("pos search: start"));
}

// The state is a child and is deleted by the base class after this body, so the pointer is still
// valid here.
PosSearch::~PosSearch() { state_->close(); }

// Also sets field_ and count_, which the constructor's connections and refresh use later; it must
// run before them.
QWidget* PosSearch::searchBar() {
    const AppTokens& t = tk();
    auto* bar = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        pos_ui::posFill(p, r, 18, tt.surface);
        p.setPen(QPen(tt.line, 1));
        // A 1 px line is centred on its path, so half a pixel of inset keeps all of it inside the
        // bar.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::x3l, theme::radius::x3l);
    });
    bar->setObjectName(QStringLiteral("posSearchBar"));
    bar->setFixedHeight(64);
    auto* row = pos_ui::posRow(bar, QMargins(18, 0, 18, 0), 12);
    row->addWidget(new PosIcon(icons::search, 26, t.muted), 0, Qt::AlignVCenter);
    field_ = new PosSearchEdit;
    field_->setObjectName(QStringLiteral("posSearchField"));
    field_->setPlaceholderText(stx("Tovar nomi, kod yoki PLU", "Название, код или PLU"));
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field_->setFont(DsType::font(24, 600));
    // The desk types with its own keys: no system keyboard pops up over it.
    field_->setAttribute(Qt::WA_InputMethodEnabled, false);
    field_->setDragEnabled(false);
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, t.muted);
    field_->setPalette(pal);
    // textEdited comes from the user's typing and not from setText, so only real edits reach the
    // state here.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& s) { state_->edited(s); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { state_->submit(); });
    // No selection: a selection folds back to the caret at the end.
    connect(field_, &QLineEdit::selectionChanged, this, [this] {
        // Moving the caret drops the selection, which emits selectionChanged once more. By then
        // nothing is selected, and the check ends the loop.
        if (field_->hasSelectedText()) field_->setCursorPosition(int(field_->text().size()));
    });
    row->addWidget(field_, 1);
    count_ = new PosLabel(QString(), posText(t.muted, 15, {.weight = 700}), 1, Qt::AlignRight | Qt::AlignVCenter);
    count_->setObjectName(QStringLiteral("posSearchCount"));
    row->addWidget(count_, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* PosSearch::keyboard() {
    auto* kb = new QWidget;
    kb->setObjectName(QStringLiteral("posSearchKeyboard"));
    auto* col = new QVBoxLayout(kb);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    QPointer<PosSearch> self(this);
    for (const QList<Key>& keys : keyRows()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::sm);
        for (const Key& k : keys) {
            // The command keys other than search get the darker face: backspace, "123" and clear.
            // Space keeps the face of a letter but, as seen below, not its large type.
            const bool shaded = k.value == QStringLiteral("\u232B") || k.value.isEmpty() || k.value == QStringLiteral("clear");
            const bool search = k.value == QStringLiteral("search");
            auto* face = new PaintedBox([this, shaded, search](QPainter& p, const QRectF& r) {
                const AppTokens& tt = tk(this);
                if (search) {
                    pos_ui::posFill(p, r, 14, tt.accent);
                    return;
                }
                pos_ui::posFill(p, r, 14, shaded ? tt.surface2 : tt.surface);
                p.setPen(QPen(tt.line, 1));
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
            });
            face->setFixedHeight(60);
            // A small minimum lets the keys shrink with the row by their shares, instead of
            // stopping at the width of a long label.
            face->setMinimumWidth(10);
            auto* fr = pos_ui::posRow(face);
            const AppTokens& t = tk();
            if (k.value == QStringLiteral("\u232B")) {
                fr->addWidget(new PosIcon(icons::backspace, 26, t.text), 0, Qt::AlignCenter);
            } else {
                const bool letter = !shaded && !search && k.value != QStringLiteral(" ");
                auto* label = new PosLabel(k.label, posText(search ? QColor(Qt::white) : t.text, letter ? 22 : 16,
                                                            {.weight = letter ? 600 : 700}),
                                           1, Qt::AlignCenter);
                fr->addWidget(label);
            }
            // Copied for the tap, which runs long after keyRows()'s temporary list has gone.
            const QString value = k.value;
            auto* tap = new PosTap(face, [self, value] {
                if (!self) return;
                if (value == QStringLiteral("search")) self->state_->submit();
                else self->state_->type(value);
            }, 0.94);
            // Space, backspace and "123" get readable names in place of their values; the rest use
            // the value itself, as in "posKey-q" or "posKey-clear".
            tap->setObjectName(QStringLiteral("posKey-") + (value == QStringLiteral(" ") ? QStringLiteral("space")
                                                           : value.isEmpty()            ? QStringLiteral("123")
                                                           : value == QStringLiteral("\u232B") ? QStringLiteral("back")
                                                                                              : value));
            // A tapped key does not take the focus, so the caret stays in the field and a hardware
            // keyboard keeps typing there.
            tap->setFocusPolicy(Qt::NoFocus);
            // Layout stretch is a whole number, so a width such as 1.6 goes through flex() first.
            row->addWidget(tap, flex(k.width));
        }
        col->addLayout(row);
    }
    return kb;
}

void PosSearch::refresh() {
    count_->setText(QString::number(state_->results().size()) + QLatin1Char(' ') + stx("ta topildi", "найдено"));
    // Runs on every change of the state, after the results are already new: reload only makes the
    // grid read them again.
    model_->reload();
    // A missing id becomes 0 here and in the delegate's call to borderOf, so both name the same
    // border.
    grid_->setPicked(state_->sel() ? std::optional<int64_t>(state_->sel()->id().value_or(0)) : std::nullopt);
    rebuildPanel();
}

void PosSearch::rebuildPanel() {
    if (panelBody_) {
        // Out of the tree at once, deleted later: the tap that got us here may be inside it.
        panelBody_->hide();
        panelLay_->removeWidget(panelBody_);
        panelBody_->setParent(nullptr);
        panelBody_->deleteLater();
    }
    const AppTokens& t = tk();
    panelBody_ = new QWidget;
    auto* col = new QVBoxLayout(panelBody_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    panelLay_->addWidget(panelBody_);
    // Built into a panel that may already be on screen: shown explicitly once filled.
    struct ShowWhenBuilt {
        // Runs in its destructor, so the body is shown on the early return for an empty selection
        // as well as at the end. A child added to a parent already on screen stays hidden until it
        // is shown.
        QWidget* w;
        ~ShowWhenBuilt() { w->show(); }
    } showWhenBuilt{panelBody_};
    const std::optional<Product>& sel = state_->sel();
    if (!sel) {
        auto* empty = new PosLabel(stx("Tovarni tanlang", "Выберите товар"), posText(t.muted, 17, {.weight = 600}), 2,
                                   Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("posSearchEmpty"));
        col->addWidget(empty, 1);
        return;
    }
    const Product& p = *sel;
    const bool weighed = PosSearchState::weighed(p);
    const QString unit = units::unitName(PosSearchState::unitOf(p));
    const ToneColors tone = searchTone(t, p);

    // Header.
    auto* head = new QWidget;
    auto* hr = pos_ui::posRow(head, {}, 12);
    // The colour is copied into the painter, which runs on each repaint, long after this method
    // has returned.
    auto* iconTile = new PaintedBox([c = tone.soft](QPainter& pp, const QRectF& r) { pos_ui::posFill(pp, r, 14, c); });
    iconTile->setFixedSize(44, 44);
    pos_ui::posRow(iconTile)->addWidget(new PosIcon(weighed ? icons::scales : kSearchBarcode, 24, tone.strong), 0, Qt::AlignCenter);
    hr->addWidget(iconTile, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(theme::space::hair);
    auto* name = new PosLabel(p.name(), posText(t.text, 19, {.weight = 700}));
    name->setObjectName(QStringLiteral("posSearchName"));
    names->addWidget(name);
    QString sub;
    if (weighed) {
        sub = stx("Tarozi (og'irlikda sotiladigan tovar)", "Весовой товар");
        if (const QString plu = p.plu().value_or(QString()); !plu.isEmpty()) sub += QStringLiteral(" · PLU ") + plu;
    } else {
        // A piece product shows its stock here, as in "Qoldiq: 12 dona", where a weighed one shows
        // its PLU if it has one.
        sub = stx("Qoldiq", "Остаток") + QStringLiteral(": ") + units::qtyText(p.stock()) + QLatin1Char(' ') + unit;
    }
    auto* subLabel = new PosLabel(sub, posText(t.muted, 14), 2);
    subLabel->setObjectName(QStringLiteral("posSearchSub"));
    names->addWidget(subLabel);
    hr->addLayout(names, 1);
    col->addWidget(head);
    col->addSpacing(18);

    // Stepper.
    QPointer<PosSearch> self(this);
    // This lambda may capture by reference because it is called only within this method. The tap
    // inside outlives the method and so takes its values by copy.
    auto stepBtn = [&](bool plus) {
        const QColor fill = plus ? t.accentSoft : t.surface2;
        auto* face = new PaintedBox([fill](QPainter& pp, const QRectF& r) { pos_ui::posFill(pp, r, 18, fill); });
        face->setFixedSize(64, 64);
        pos_ui::posRow(face)->addWidget(new PosIcon(plus ? icons::plus : icons::minus, 28, plus ? t.accentStrong : t.text, 2.6), 0,
                               Qt::AlignCenter);
        auto* tap = new PosTap(face, [self, plus] {
            if (!self) return;
            PosSearchState* s = self->state_;
            // The quantity and the step are read at the time of the tap: from 0.25 with a step of
            // 0.05, plus asks for 0.3. The state's change then rebuilds the panel, this button
            // included.
            s->setQty(s->qty() + (plus ? s->step() : -s->step()));
        }, 0.94);
        tap->setObjectName(plus ? QStringLiteral("posSearchPlus") : QStringLiteral("posSearchMinus"));
        return tap;
    };
    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(theme::space::md);
    stepper->addWidget(stepBtn(false));
    auto* mid = new QVBoxLayout;
    mid->setSpacing(0);
    auto* qty = new PosLabel(state_->qtyShown(), posText(t.text, 34, {.weight = 700}), 1, Qt::AlignCenter);
    qty->setObjectName(QStringLiteral("posSearchQty"));
    mid->addWidget(qty);
    // The 50 g is fixed text, while the buttons take their step from the state. A change of the
    // step for weighed products needs a change here too.
    auto* qtyUnit = new PosLabel(weighed ? unit + QStringLiteral(" · ") + stx("qadam 50 g", "шаг 50 г") : unit,
                                 posText(t.muted, 14), 1, Qt::AlignCenter);
    qtyUnit->setObjectName(QStringLiteral("posSearchQtyUnit"));
    mid->addWidget(qtyUnit);
    stepper->addLayout(mid, 1);
    stepper->addWidget(stepBtn(true));
    col->addLayout(stepper);
    col->addSpacing(theme::space::lg);

    // Chips.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(theme::space::sm);
    for (double v : state_->chips()) {
        // Lit on exact equality, with no tolerance; the tap below hands this same number to
        // setQty.
        const bool on = state_->qty() == v;
        const QColor fill = on ? t.accent : t.surface2;
        auto* face = new PaintedBox([fill](QPainter& pp, const QRectF& r) { pos_ui::posFill(pp, r, 14, fill); });
        face->setFixedHeight(56);
        face->setMinimumWidth(10);
        pos_ui::posRow(face)->addWidget(new PosLabel(units::qtyText(v) + QLatin1Char(' ') + unit,
                                            posText(on ? QColor(Qt::white) : t.text, 15, {.weight = 700}), 1,
                                            Qt::AlignCenter));
        auto* tap = new PosTap(face, [self, v] { if (self) self->state_->setQty(v); }, 0.94);
        tap->setObjectName(QStringLiteral("posSearchChip-") + units::qtyText(v));
        tap->setProperty("on", on);
        chips->addWidget(tap, 1);
    }
    col->addLayout(chips);
    // Takes up the spare height, so the price line and the button sit at the panel's bottom.
    col->addStretch(1);

    // Price line.
    auto* priceRow = new QHBoxLayout;
    priceRow->setSpacing(theme::space::sm);
    const QString sum = stx("so'm", "сум");
    auto* unitPrice = new PosLabel(i18n::group(state_->unitPrice()) + QLatin1Char(' ') + sum + QStringLiteral(" / ") + unit,
                                   posText(t.muted, 15));
    unitPrice->setObjectName(QStringLiteral("posSearchUnitPrice"));
    priceRow->addWidget(unitPrice, 1, Qt::AlignVCenter);
    auto* total = new PosLabel(i18n::group(double(state_->total())) + QLatin1Char(' ') + sum,
                               posText(t.text, 26, {.weight = 800}), 1, Qt::AlignRight | Qt::AlignVCenter);
    total->setObjectName(QStringLiteral("posSearchTotal"));
    // Holds the total at its full text width, so a large sum is not squeezed; the unit price
    // beside it gives way instead.
    total->setMinimumWidth(total->sizeHint().width());
    priceRow->addWidget(total, 0, Qt::AlignVCenter);
    col->addLayout(priceRow);
    col->addSpacing(theme::space::lg);

    auto* add = new PosPrimary({.label = stx("Savatga qo'shish", "В корзину"), .icon = icons::plus,
                                .onTap = [self] {
                                    // add() is a coroutine, so the tap starts it and returns at
                                    // once. The pointer is checked because the tap may come after
                                    // the view has gone.
                                    if (self) async::detach(self->state_->add(), QStringLiteral("pos search: add"));
                                },
                                .height = 64});
    add->setObjectName(QStringLiteral("posSearchAdd"));
    col->addWidget(add);
}

void PosSearch::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only the first show takes the focus; hiding and showing the screen again leaves it where it
    // is.
    if (focused_) return;
    focused_ = true;
    // After the first frame, so that typing goes to the search at once.
    QPointer<QLineEdit> f(field_);
    // A delay of 0 queues the call until control is back in the event loop. The timer is dropped
    // if the view is destroyed first, and the pointer covers the field itself.
    QTimer::singleShot(0, this, [f] { if (f) f->setFocus(); });
}
