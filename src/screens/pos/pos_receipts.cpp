/*
 * Builds the receipts screen: search, tabs and a painted table of sales at the left, the chosen
 * receipt and its actions at the right. Input goes to PosReceiptsState, whose changed signal runs
 * refresh(); that updates the model, picks spinner, empty text or table, and builds the right
 * panel anew. Delegates paint the rows from the model and from the view's press and glow values,
 * so those effects need just a repaint. posReceiptCells places both the header titles and the row
 * cells, which keeps the columns in line.
 */
#include "screens/pos/pos_receipts.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/pos/pos_kassa.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/frames.h"
#include "ui/row_list.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace pos_ui;
using namespace std::chrono_literals;

namespace {

// The Uzbek text comes first, the Russian second; both are decoded as UTF-8.
QString rtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

constexpr int kRowPad = 16;
constexpr int kCellGap = 10;
constexpr int kHeaderH = 44;
// View width in pixels below which applyWidth() switches to the compact layout.
constexpr int kCompactBelow = 1000;
constexpr int kCompactPanel = 360;
// Includes the 10 px gap below each line: the delegate takes kCellGap off, which leaves 46 px for
// a 22 px name and a 20 px detail.
constexpr int kLineH = 56;

// "cPrint": the printer dips 3 px at 0.66 of every 3.6 s.
const KfSpec& cPrint() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("cPrint");
        k.period = 3600ms;
        k.curve = anim::Curve::easeInOut();
        // The keys are fractions of the period: the icon rests until 2160 ms, is lowest at 2376
        // ms, is back at 2592 ms and then rests to the end of the cycle.
        k.ty = KfSpec::Track{{0, 0}, {0.6, 0}, {0.66, 3}, {0.72, 0}, {1, 0}};
        return k;
    }();
    return s;
}

ToneColors chipColors(const AppTokens& t, const QString& tone) {
    // Neutral is settled here with the plain text colour on surface2; other tones come from the
    // theme.
    if (tone == QLatin1String("neutral")) return ToneColors{t.text, t.text, t.surface2};
    return t.tone(tone);
}

// Draws a 26 px high pill at the cell's left edge, centred vertically and as wide as its text plus
// 10 px on each side, but never wider than the cell. The painter's font and pen stay changed
// afterwards, so the caller sets its own before the next text.
void drawChip(QPainter& p, const QRectF& cell, const QString& text, const ToneColors& c, const QColor& outline = {}) {
    // A long chip text (Cyrillic) steps down a size before it is cut.
    QFont f = DsType::font(13, 700);
    if (QFontMetricsF(f).horizontalAdvance(text) + 20 > cell.width()) f = DsType::font(12, 700);
    // Measured again with the font finally chosen, so the pill fits what is drawn. In a 100 px
    // cell, a text of 95 px needs 115 and steps down to size 12; if it is still wider than 80 px
    // there, it is cut with an ellipsis.
    const QFontMetricsF fm(f);
    const qreal w = qMin(cell.width(), fm.horizontalAdvance(text) + 20);
    const QRectF pill(cell.left(), cell.center().y() - 13, w, 26);
    posFill(p, pill, 13, c.soft);
    // The default argument is an invalid colour, which means no outline.
    if (outline.isValid() && outline.alpha()) {
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        // The half pixel inset keeps the 1 px stroke inside the pill, and the radius shrinks by
        // the same half pixel.
        p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 12.5, 12.5);
    }
    p.setFont(f);
    p.setPen(c.strong);
    p.drawText(pill.adjusted(10, 0, -10, 0), Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, pill.width() - 20));
}

// One sale of the table.
class PosReceiptRowDelegate : public QStyledItemDelegate {
public:
    // The view is the parent and deletes the delegate; the model and view pointers are borrowed,
    // and both must live as long as the painting goes on.
    PosReceiptRowDelegate(PosReceiptsModel* model, PosReceipts* view)
        : QStyledItemDelegate(view), model_(model), view_(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const SaleRow* row = model_->rowAt(index.row());
        if (!row) return;
        const AppTokens& t = tk(qobject_cast<const QWidget*>(opt.widget));
        // Paired with the restore at the end: the press scaling and the pens must not leak into
        // the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box(opt.rect);
        const bool sel = model_->selectedAt(index.row());
        if (const double k = view_->rowScale(index.row()); k < 1) {
            // Moving the origin to the row's centre and back makes the row shrink towards its
            // middle instead of its top left corner.
            p->translate(box.center());
            p->scale(k, k);
            p->translate(-box.center());
        }
        // Selection wins over the striping, where even rows take surface and odd rows surface2.
        p->fillRect(box, sel ? t.accentSoft : (index.row() % 2 == 0 ? t.surface : t.surface2));
        if (sel) {
            // "cSel": the accent glow breathing at the row's edges.
            const double k = view_->glow();
            if (k > 0.001) {
                // Four nested 1 px frames fade inwards: at full glow their alphas are 0.22, 0.165,
                // 0.11 and 0.055.
                for (int i = 0; i < 4; ++i) {
                    QColor g = QColor::fromRgba(0xFF3D6BFF);
                    g.setAlphaF(0.22 * k * (4 - i) / 4.0);
                    p->setPen(QPen(g, 1));
                    p->setBrush(Qt::NoBrush);
                    p->drawRect(box.adjusted(0.5 + i, 0.5 + i, -0.5 - i, -0.5 - i));
                }
            }
            // Painted after the glow so that the 3 px accent bar covers the frames at the left
            // edge.
            p->fillRect(QRectF(box.left(), box.top(), 3, box.height()), t.accent);
        }
        p->fillRect(QRectF(box.left(), box.bottom() - 0.5, box.width(), 1), t.line);

        const QList<QRectF> c = posReceiptCells(box);
        p->setFont(DsType::mono(t.text, 15, 0, 700).font);
        p->setPen(t.text);
        p->drawText(c[0], Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(QStringLiteral("#") + QString::number(row->id()), Qt::ElideRight, int(c[0].width())));

        // The customer in bold, then the count of positions in the muted colour; one line.
        const QFont nameFont = DsType::font(15, 700), restFont = DsType::font(14, 500);
        const QString suffix = QStringLiteral(" · ") + QString::number(PosReceiptsState::positions(*row)) +
                               QLatin1Char(' ') + rtx("xil", "поз.");
        const QFontMetricsF nfm(nameFont), rfm(restFont);
        const qreal suffixW = rfm.horizontalAdvance(suffix);
        // A narrow cell keeps more of the name than of the count.
        const QString full = PosReceiptsState::customerOf(*row);
        // The name gets what the count leaves over, but no less than 65 % of the cell if it needs
        // that much. With a 60 px count, a long name gets 140 px in a 200 px cell; in a 120 px
        // cell it gets 78 px instead of 60, and the count is cut to the remaining 42.
        const qreal nameRoom = qMax(c[1].width() - suffixW, qMin(nfm.horizontalAdvance(full), c[1].width() * 0.65));
        const QString name = nfm.elidedText(full, Qt::ElideRight, qMax<qreal>(0, nameRoom));
        // Measured after the cut, so the count starts right behind the visible name rather than
        // behind the room reserved for it.
        const qreal nameW = qMin(c[1].width(), nfm.horizontalAdvance(name));
        p->setFont(nameFont);
        p->drawText(QRectF(c[1].left(), c[1].top(), nameW + 1, c[1].height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        p->setFont(restFont);
        p->setPen(t.muted);
        const QRectF restBox(c[1].left() + nameW, c[1].top(), qMax<qreal>(0, c[1].width() - nameW), c[1].height());
        p->drawText(restBox, Qt::AlignVCenter | Qt::AlignLeft, rfm.elidedText(suffix, Qt::ElideRight, restBox.width()));

        const QString tone = PosReceiptsState::chipTone(*row);
        drawChip(*p, c[2], PosReceiptsState::chipText(*row), chipColors(t, tone),
                 tone == QLatin1String("neutral") ? t.line : QColor());

        // On a narrow desk posReceiptCells gives the time no width, and it is left out.
        if (c[3].width() > 0) {
            p->setFont(DsType::font(14, 500, true));
            p->setPen(t.muted);
            p->drawText(c[3], Qt::AlignVCenter | Qt::AlignRight, format::fmtWhen(row->createdAt()));
        }
        p->setFont(DsType::font(16, 700, true));
        p->setPen(t.text);
        p->drawText(c[4], Qt::AlignVCenter | Qt::AlignRight,
                    p->fontMetrics().elidedText(i18n::group(PosReceiptsState::netTotal(*row)), Qt::ElideLeft, int(c[4].width())));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const override {
        // The height is the same for each row; the width simply follows the rectangle offered.
        return {opt.rect.width(), PosReceipts::kRowHeight};
    }

private:
    PosReceiptsModel* model_;
    PosReceipts* view_;
};

// The lines of the shown receipt.
class PosReceiptLinesModel : public QAbstractListModel {
public:
    // Holds its own list of items for one receipt. It has no way to change them: rebuildPanel()
    // makes a new model for each receipt it shows.
    PosReceiptLinesModel(QList<SaleItem> items, QObject* parent) : QAbstractListModel(parent), items_(std::move(items)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(items_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        const SaleItem* it = at(index.row());
        // The name is given out as display and accessible text; the delegate does not use it, as
        // it paints from at().
        if (!it || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
        return it->name();
    }
    // A row out of range gives null, which both data() and the delegate test for.
    const SaleItem* at(int row) const { return row >= 0 && row < items_.size() ? &items_[row] : nullptr; }

private:
    QList<SaleItem> items_;
};

class PosReceiptLineDelegate : public QStyledItemDelegate {
public:
    PosReceiptLineDelegate(PosReceiptLinesModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const SaleItem* it = model_->at(index.row());
        if (!it) return;
        const AppTokens& t = tk(qobject_cast<const QWidget*>(opt.widget));
        p->save();
        const QRectF box = QRectF(opt.rect).adjusted(0, 0, 0, -kCellGap);
        const QString sum = i18n::group(PosReceiptsState::lineSum(*it));
        const QFont sumFont = DsType::font(16, 700, true);
        const qreal sumW = QFontMetricsF(sumFont).horizontalAdvance(sum);
        p->setFont(sumFont);
        p->setPen(t.text);
        p->drawText(QRectF(box.right() - sumW, box.top(), sumW, box.height()), Qt::AlignVCenter | Qt::AlignRight, sum);
        // The sum is measured first and keeps its full width; name and detail share what is left
        // after a 12 px gap. In a box 300 px wide, a sum of 80 px leaves them 208 px, and a longer
        // text is cut.
        const qreal textW = qMax<qreal>(0, box.width() - sumW - 12);
        const QFont nameFont = DsType::font(15, 700);
        p->setFont(nameFont);
        p->drawText(QRectF(box.left(), box.top(), textW, 22), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetricsF(nameFont).elidedText(it->name(), Qt::ElideRight, textW));
        const QFont detailFont = DsType::font(13, 500, true);
        p->setFont(detailFont);
        p->setPen(t.muted);
        const QString detail = units::qtyText(it->qty()) + QStringLiteral(" × ") + i18n::group(it->price());
        p->drawText(QRectF(box.left(), box.top() + 22, textW, 20), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetricsF(detailFont).elidedText(detail, Qt::ElideRight, textW));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const override { return {opt.rect.width(), kLineH}; }

private:
    PosReceiptLinesModel* model_;
};

// A row of two texts: the label at the left, the value at the right.
QWidget* pairRow(const QString& label, const DsTextStyle& labelStyle, const QString& value, const DsTextStyle& valueStyle,
                 const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* lay = posRow(row, {}, theme::space::base);
    lay->addWidget(new PosLabel(label, labelStyle), 1, Qt::AlignVCenter);
    auto* v = new PosLabel(value, valueStyle, 1, Qt::AlignRight | Qt::AlignVCenter);
    v->setObjectName(name + QStringLiteral("Value"));
    // The value's own width is its minimum, so in a tight row the label gives way and the number
    // stays whole.
    v->setMinimumWidth(v->sizeHint().width());
    lay->addWidget(v, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// Splits a row into five cells: number, customer, payment, time and total. There are five in the
// result at any width, so callers can index them without a check; a cell that has to go gets width
// 0.
QList<QRectF> posReceiptCells(const QRectF& row) {
    const qreal inner = qMax<qreal>(0, row.width() - 2 * kRowPad);
    constexpr qreal kMinRest = 110, kNarrowRest = 80;
    // Cell 1, the customer, has no width of its own and takes what the others leave. A row 832 px
    // wide has 800 inside the padding, less 40 for gaps and 500 for the fixed cells, which leaves
    // 260.
    qreal widths[5] = {90, 0, 150, 130, 130};
    int gaps = 4;
    // The 500 is the sum of the fixed widths above and must change with them. The narrow layout
    // begins when the inner width is below 650 px, which means a row below 682.
    if (inner - 4 * kCellGap - 500 < kMinRest) {
        // A narrow desk: the time goes, the other fixed cells shrink to what their texts need.
        widths[0] = 64;
        widths[2] = 100;
        widths[3] = 0;
        widths[4] = 86;
        gaps = 3;
        // The sum of the three narrow cells, 64 + 100 + 86; keep it in step with them, as the
        // scaling below divides by it.
        const qreal fixed = 250;
        if (inner - gaps * kCellGap - fixed < kNarrowRest) {
            // Scales the fixed cells so that the customer still gets 80 px. An inner width of 260
            // gives (260 - 30 - 80) / 250 = 0.6, so the cells become 38.4, 60 and 51.6. Below 110
            // px the factor is 0 and the customer shrinks as well.
            const qreal k = qMax<qreal>(0, inner - gaps * kCellGap - kNarrowRest) / fixed;
            for (int i : {0, 2, 4}) widths[i] *= k;
        }
    }
    widths[1] = qMax<qreal>(0, inner - gaps * kCellGap - (widths[0] + widths[2] + widths[3] + widths[4]));
    QList<QRectF> out;
    qreal x = row.left() + kRowPad;
    for (qreal w : widths) {
        out << QRectF(x, row.top(), w, row.height());
        // A cell without width takes no gap either, which matches the count of three gaps once the
        // time is gone.
        if (w > 0) x += w + kCellGap;
    }
    return out;
}

// ---- the model -----------------------------------------------------------------------------------

PosReceiptsModel::PosReceiptsModel(PosReceiptsState* state, QObject* parent) : QAbstractListModel(parent), state_(state) {}

// A flat list: a valid parent is a row, and rows have no children.
int PosReceiptsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PosReceiptsModel::data(const QModelIndex& index, int role) const {
    const SaleRow* r = rowAt(index.row());
    if (!r) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QStringLiteral("#") + QString::number(r->id()) + QStringLiteral(" · ") + PosReceiptsState::customerOf(*r);
    return {};
}

void PosReceiptsModel::refresh() {
    const QList<SaleRow> next = state_->list();
    bool same = next.size() == rows_.size();
    // Rows are compared by their whole content, in order, and the comparison stops at the first
    // difference.
    for (qsizetype i = 0; same && i < next.size(); ++i) same = next[i].map() == rows_[i].map();
    if (same) {
        rows_ = next;
        // Sent even though the rows are equal, because the selection lives in the state and not in
        // them: a tap on another row needs this repaint. An empty list has no first or last index
        // to name, so it is skipped.
        if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    // Different rows reset the model, so indexes and row pointers taken earlier are no longer
    // valid.
    beginResetModel();
    rows_ = next;
    endResetModel();
}

// The pointer leads into rows_ and holds until the next refresh(); take what is needed from it
// before then.
const SaleRow* PosReceiptsModel::rowAt(int row) const { return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr; }

bool PosReceiptsModel::selectedAt(int row) const {
    const SaleRow* r = rowAt(row);
    // With nothing selected the optional is empty, and no row matches.
    return r && state_->selectedId() && *state_->selectedId() == r->id();
}

// ---- the tabs ------------------------------------------------------------------------------------

PosReceiptsTabs::PosReceiptsTabs(bool returned, std::function<void(bool)> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), slide_(new PosLookTween(this, kSlideMs, returned ? 1 : 0)) {
    setObjectName(QStringLiteral("posReceiptsTabs"));
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
}

void PosReceiptsTabs::setReturned(bool returned) { slide_->to(returned ? 1 : 0); }

double PosReceiptsTabs::position() const { return slide_->value(); }

QSize PosReceiptsTabs::sizeHint() const {
    const QFontMetrics fm(DsType::font(15, 700));
    const int w = qMax(fm.horizontalAdvance(rtx("Sotuvlar", "Продажи")), fm.horizontalAdvance(rtx("Qaytarilgan", "Возвраты")));
    // Both halves take the width of the wider label plus 36 px, and 8 px go to the margins around
    // the knob: a 90 px label gives 2 * 126 + 8 = 260.
    return {2 * (w + 36) + 8, 56};
}

void PosReceiptsTabs::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    posFill(p, r, 18, t.surface2);
    const qreal half = (r.width() - 8) / 2;
    // The knob travels by one half. At a width of 300 a half is 146 px, so its left edge moves
    // from 4 to 150.
    const QRectF knob(r.left() + 4 + half * position(), r.top() + 4, half, r.height() - 8);
    posFill(p, knob, 14, t.surface, t.line, 1);
    p.setFont(DsType::font(15, 700));
    const QString labels[2] = {rtx("Sotuvlar", "Продажи"), rtx("Qaytarilgan", "Возвраты")};
    for (int i = 0; i < 2; ++i) {
        const QRectF cell(r.left() + 4 + half * i, r.top(), half, r.height());
        // Follows the moving knob and not the chosen tab, so the label colours change over as the
        // knob passes the middle.
        const bool on = std::abs(position() - i) < 0.5;
        p.setPen(on ? t.accentStrong : t.muted);
        p.drawText(cell.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                   p.fontMetrics().elidedText(labels[i], Qt::ElideRight, int(cell.width() - 12)));
    }
}

void PosReceiptsTabs::mouseReleaseEvent(QMouseEvent* e) {
    // Letting go outside the tabs cancels the tap.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    // The right half asks for the returned sales. The knob is not moved here: it follows through
    // setReturned() once the state has changed.
    if (onTap_) onTap_(e->position().x() >= width() / 2.0);
}

// ---- the view ------------------------------------------------------------------------------------

PosReceipts::PosReceipts(std::function<void()> onScan, std::function<void()> onReturn, QWidget* parent)
    : QWidget(parent), state_(new PosReceiptsState(this)), onReturn_(std::move(onReturn)) {
    setObjectName(QStringLiteral("posScreen-receipts"));
    // Made before tableCard(), which hands it to the table and to the row delegate.
    model_ = new PosReceiptsModel(state_, this);

    auto* outer = posRow(this, QMargins(theme::space::xl, theme::space::xl, theme::space::xl, theme::space::xl), 18);
    auto* left = new QVBoxLayout;
    left->setSpacing(theme::space::base);
    topLay_ = left;

    topRow_ = new QWidget;
    auto* top = posRow(topRow_, {}, theme::space::base);
    top->addWidget(searchRow(), 1);
    // The callbacks below hold this guarded pointer, so a tap that arrives after the view is gone
    // does nothing.
    QPointer<PosReceipts> self(this);
    auto* scanFace = new PaintedBox([this](QPainter& p, const QRectF& r) { posFill(p, r, 16, tk(this).accentSoft); });
    scanFace->setFixedSize(56, 56);
    posRow(scanFace)->addWidget(new PosIcon(icons::scanFrame, 26, tk().accentStrong), 0, Qt::AlignCenter);
    auto* scan = new PosTap(scanFace, [onScan = std::move(onScan)] { if (onScan) onScan(); }, 0.94);
    scan->setObjectName(QStringLiteral("posReceiptsScan"));
    scan->setToolTip(i18n::t(QStringLiteral("scanner")));
    top->addWidget(scan);
    tabs_ = new PosReceiptsTabs(state_->returnedTab(), [self](bool returned) { if (self) self->state_->tapTab(returned); });
    top->addWidget(tabs_);
    left->addWidget(topRow_);
    left->addWidget(tableCard(), 1);
    outer->addLayout(left, 1);
    outer->addWidget(receiptColumn());

    glowLoop_ = new anim::Loop(table_->viewport(), 3000ms, [this](double t) {
        // The loop's 0 to 1 is folded into a rise and a fall: the glow peaks at 0.5, which is 1.5
        // s into the 3 s cycle, and is back to nothing at 1. The ends meet, so the repeat shows no
        // jump.
        const double u = anim::Curve::easeInOut()(t < 0.5 ? t * 2 : (1 - t) * 2);
        glow_ = std::clamp(u, 0.0, 1.0);
        // Only the selected row breathes.
        if (!table_) return;
        for (int i = 0; i < model_->rowCount(); ++i)
            if (model_->selectedAt(i)) table_->viewport()->update(table_->visualRect(model_->index(i)));
    });

    connect(state_, &PosReceiptsState::changed, this, [this] { refresh(); });
    // Fills the screen once before the state starts, so that the spinner or empty text, the panel
    // and its actions exist from the beginning. The signal is connected earlier still, so no
    // change made by start() is missed.
    refresh();
    state_->start();
}

PosReceipts::~PosReceipts() {
    // Its frames read the model and the table, which go before the viewport that owns it.
    delete glowLoop_;
    glowLoop_ = nullptr;
    state_->close();
}

QWidget* PosReceipts::searchRow() {
    const AppTokens& t = tk();
    searchBox_ = new PaintedBox([this](QPainter& p, const QRectF& r) {
        // The theme is read at each paint here, while the icon and the text palette below take
        // their colours once, when the row is built.
        const AppTokens& tt = tk(this);
        posFill(p, r, 18, tt.surface, tt.line, 1);
    });
    searchBox_->setObjectName(QStringLiteral("posReceiptsSearch"));
    searchBox_->setFixedHeight(56);
    searchBox_->setMinimumWidth(160);
    auto* row = posRow(searchBox_, QMargins(theme::space::xl, 0, theme::space::xl, 0), theme::space::md);
    row->addWidget(new PosIcon(icons::search, 22, t.muted), 0, Qt::AlignVCenter);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("posReceiptsField"));
    field_->setPlaceholderText(rtx("Kod, tovar, mijoz yoki chek raqami", "Код, товар, клиент или номер чека"));
    field_->setFrame(false);
    // The painted box supplies background and border, so the field itself must show neither.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field_->setFont(DsType::font(17, 500));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, t.muted);
    field_->setPalette(pal);
    // Each edit goes straight to the state; the table follows through its changed signal.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& s) { state_->setSearch(s); });
    row->addWidget(field_, 1);
    return searchBox_;
}

QWidget* PosReceipts::tableCard() {
    const QMargins room = theme::cardShadowRoom();
    auto* card = new PaintedBox([this, room](QPainter& p, const QRectF& r) {
        const AppTokens& t = tk(this);
        // The widget is larger than the visible card by the room its shadow needs. Painting takes
        // that room off, and the column layout below adds it to its margins, so both agree on
        // where the card lies.
        const QRectF body = r.marginsRemoved(QMarginsF(room));
        posCard(t).paint(p, body);
        // The header band and its titles, inside the card's corners.
        QPainterPath clip;
        clip.addRoundedRect(body, theme::radius::x6l, theme::radius::x6l);
        p.save();
        // Without the clip the square header band would paint over the card's rounded top corners.
        p.setClipPath(clip);
        const QRectF band(body.left(), body.top(), body.width(), kHeaderH);
        p.fillRect(band, t.surface2);
        p.fillRect(QRectF(band.left(), band.bottom() - 0.5, band.width(), 1), t.line);
        p.restore();
        // The same split as in the rows, so when the time column goes in a narrow table its title
        // gets no width either.
        const QList<QRectF> c = posReceiptCells(band);
        const QString titles[5] = {rtx("Chek", "Чек"), rtx("Mijoz · tovarlar", "Клиент · товары"), rtx("To'lov", "Оплата"),
                                   rtx("Vaqt", "Время"), rtx("Jami", "Итого")};
        p.setFont(DsType::font(13, 700));
        p.setPen(t.muted);
        for (int i = 0; i < 5; ++i)
            p.drawText(c[i], Qt::AlignVCenter | (i >= 3 ? Qt::AlignRight : Qt::AlignLeft),
                       p.fontMetrics().elidedText(titles[i], Qt::ElideRight, int(c[i].width())));
    });
    card->setObjectName(QStringLiteral("posReceiptsTable"));
    // The top margin keeps the rows below the painted header, and the 18 px at the bottom keep
    // them clear of the rounded corners.
    auto* col = posColumn(card, room + QMargins(0, kHeaderH, 0, 18), 0);
    table_ = new PaintedListView(PaintedListView::Options{.focusable = false, .editTriggers = false});
    table_->setObjectName(QStringLiteral("posReceiptsRows"));
    table_->setModel(model_);
    table_->setItemDelegate(new PosReceiptRowDelegate(model_, this));
    connect(table_, &QListView::clicked, this, [this](const QModelIndex& i) { tapRow(i.row()); });
    press_ = pos_onoff::make(kPressMs, false, table_->viewport());
    // The press effect needs the raw mouse events of the viewport; the choice of a row comes from
    // the clicked signal above.
    table_->viewport()->installEventFilter(this);
    col->addWidget(table_, 1);
    tableSpinner_ = new PosSpinner(36, 3, tk().accent);
    tableSpinner_->setObjectName(QStringLiteral("posReceiptsLoading"));
    // Table, spinner and empty text share this column, and refresh() leaves exactly one of them
    // visible.
    col->addWidget(tableSpinner_, 1, Qt::AlignCenter);
    empty_ = new PosLabel(rtx("Cheklar yo\u2018q", "Чеков нет"), posText(tk().muted, 17, {.weight = 600}), 1, Qt::AlignCenter);
    empty_->setObjectName(QStringLiteral("posReceiptsEmpty"));
    col->addWidget(empty_, 1);
    return card;
}

QWidget* PosReceipts::receiptColumn() {
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("posReceiptsColumn"));
    column_->setFixedWidth(kPanelWidth);
    auto* col = posColumn(column_, {}, theme::space::base);
    const QMargins room = theme::cardShadowRoom();
    auto* panel = new PaintedBox([this, room](QPainter& p, const QRectF& r) {
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(room)));
    });
    panel->setObjectName(QStringLiteral("posReceiptsPanel"));
    // This layout and the one for the actions are kept, because rebuildPanel() swaps the bodies
    // inside them while the card around stays.
    panelLay_ = posColumn(panel, room + QMargins(22, 20, 22, 20), 0);
    col->addWidget(panel, 1);
    actions_ = new QWidget;
    actionsLay_ = posColumn(actions_, {}, theme::space::base);
    col->addWidget(actions_);
    return column_;
}

double PosReceipts::rowScale(int row) const {
    // Tests pressShown_ and not pressed_: after the release pressed_ is already -1, but the row
    // still has to ease back to full size.
    if (row < 0 || row != pressShown_) return 1.0;
    return 1.0 - (1.0 - kPressedScale) * pos_onoff::value(press_);
}

bool PosReceipts::eventFilter(QObject* o, QEvent* e) {
    if (table_ && o == table_->viewport()) {
        const auto type = e->type();
        // The second press of a fast double tap arrives as a double click, and it should press the
        // row like the first.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            const auto* me = static_cast<QMouseEvent*>(e);
            // Empty space below the rows gives an invalid index, whose row is -1, the same value
            // as for no press.
            pressed_ = me->button() == Qt::LeftButton ? table_->indexAt(me->position().toPoint()).row() : -1;
            if (pressed_ >= 0) {
                // Another row's easing back ends at once: one row moves at a time.
                if (pressShown_ != pressed_) pos_onoff::jump(press_, false);
                pressShown_ = pressed_;
                pos_onoff::set(press_, true);
            }
        } else if ((type == QEvent::MouseButtonRelease || type == QEvent::Leave) && pressed_ >= 0) {
            // pressShown_ keeps its row, so rowScale() can play the way back.
            pressed_ = -1;
            pos_onoff::set(press_, false);
        }
    }
    // The event is watched and not consumed, so the list still handles the press and can report
    // the click.
    return QWidget::eventFilter(o, e);
}

void PosReceipts::tapRow(int row) {
    // Just the id is handed on, as the row pointer may not survive the next refresh.
    if (const SaleRow* r = model_->rowAt(row))
        async::detach(state_->select(r->id()), QStringLiteral("pos receipts: tap"));
}

void PosReceipts::refresh() {
    // The model goes first: its new row count decides below whether the empty text is shown.
    model_->refresh();
    tabs_->setReturned(state_->returnedTab());
    // The spinner replaces the table only while there are no rows at all; a load that runs with
    // rows present leaves them on screen.
    const bool spinning = state_->loading() && state_->rows().isEmpty();
    const bool none = !spinning && model_->rowCount() == 0;
    tableSpinner_->setVisible(spinning);
    empty_->setVisible(none);
    table_->setVisible(!spinning && !none);
    rebuildPanel();
}

void PosReceipts::rebuildPanel() {
    // Either entry may be null on the first run. The action body has no member of its own and is
    // found by its object name among the direct children of actions_.
    for (QWidget* old : {panelBody_, actions_->findChild<QWidget*>(QStringLiteral("posReceiptsActionBody"), Qt::FindDirectChildrenOnly)}) {
        if (!old) continue;
        // Out of the tree at once, deleted later: the tap that got us here may be inside it.
        old->hide();
        // Having no parent also hides the old body from the lookup above, so a rebuild before the
        // deferred deletion cannot find it again.
        old->setParent(nullptr);
        old->deleteLater();
    }
    const AppTokens& t = tk();
    QPointer<PosReceipts> self(this);
    panelBody_ = new QWidget;
    panelBody_->setObjectName(QStringLiteral("posReceiptsPanelBody"));
    auto* col = posColumn(panelBody_, {}, 0);
    panelLay_->addWidget(panelBody_);
    const std::optional<SaleDetail>& d = state_->detail();
    // Without a detail the panel shows a spinner, but the actions below are built all the same.
    if (!d) {
        auto* spin = new PosSpinner(36, 3, t.accent);
        spin->setObjectName(QStringLiteral("posReceiptsPanelLoading"));
        col->addWidget(spin, 1, Qt::AlignCenter);
    } else {
        auto* head = new QWidget;
        auto* hr = posRow(head, {}, theme::space::base);
        auto* title = new PosLabel(rtx("Chek", "Чек") + QStringLiteral(" #") + QString::number(d->id()), DsType::title(t.text, 20));
        title->setObjectName(QStringLiteral("posReceiptTitle"));
        hr->addWidget(title, 1, Qt::AlignBottom);
        auto* when = new PosLabel(format::fmtDateTime(d->createdAt()), posText(t.muted, 14), 1, Qt::AlignRight | Qt::AlignBottom);
        when->setObjectName(QStringLiteral("posReceiptWhen"));
        // The date keeps its full width, so a long receipt title is what gives way.
        when->setMinimumWidth(when->sizeHint().width());
        hr->addWidget(when, 0, Qt::AlignBottom);
        col->addWidget(head);
        col->addSpacing(theme::space::xs);
        auto* who = new PosLabel(rtx("Sotuvchi", "Продавец") + QStringLiteral(": ") + PosReceiptsState::sellerOf(*d) +
                                     QStringLiteral(" · ") + PosReceiptsState::customerOf(*d),
                                 posText(t.muted, 14));
        who->setObjectName(QStringLiteral("posReceiptWho"));
        col->addWidget(who);
        col->addSpacing(theme::space::lg);
        col->addWidget(new PosDashLine(t.line, 2));
        col->addSpacing(theme::space::base);
        auto* lines = new PaintedListView(PaintedListView::Options{.focusable = false, .editTriggers = false});
        lines->setObjectName(QStringLiteral("posReceiptLines"));
        // The list owns this model, so the lines go away together with the panel body at the next
        // rebuild.
        auto* linesModel = new PosReceiptLinesModel(d->items(), lines);
        lines->setModel(linesModel);
        lines->setItemDelegate(new PosReceiptLineDelegate(linesModel, lines));
        lines->setMinimumHeight(kLineH);
        // The lines take the spare height, which holds the totals at the bottom of the panel; with
        // many lines the list scrolls.
        col->addWidget(lines, 1);
        col->addWidget(new PosDashLine(t.line, 2));
        col->addSpacing(theme::space::base);
        const double back = PosReceiptsState::returnedValue(*d);
        // The returned row appears only when something came back, and its amount is written with a
        // minus sign in front.
        if (back > 0) {
            const DsTextStyle bad = posText(t.badStrong, 15, {.weight = 700});
            col->addWidget(pairRow(rtx("Qaytarilgan", "Возвращено"), bad, QStringLiteral("\u2212") + i18n::group(back), bad,
                                   QStringLiteral("posReceiptReturned")));
            col->addSpacing(theme::space::sm);
        }
        col->addWidget(pairRow(rtx("Jami", "Итого"), posText(t.text, 17, {.weight = 700}),
                               i18n::group(PosReceiptsState::detailTotal(*d)) + QLatin1Char(' ') + rtx("so'm", "сум"),
                               posText(t.text, 24, {.weight = 800}), QStringLiteral("posReceiptTotal")));
        col->addSpacing(theme::space::xs);
        auto* pay = new PosLabel(rtx("To'lov", "Оплата") + QStringLiteral(": ") + PosReceiptsState::payName(d->paymentType()),
                                 posText(t.muted, 14));
        pay->setObjectName(QStringLiteral("posReceiptPay"));
        col->addWidget(pay);
    }
    // A widget added to a parent that is already visible starts hidden, so it is shown explicitly;
    // the same goes for the action body.
    panelBody_->show();

    // The actions follow the receipt shown.
    auto* body = new QWidget(actions_);
    // The next rebuild finds the body by this exact name. If the two differ, old buttons pile up
    // above the new ones.
    body->setObjectName(QStringLiteral("posReceiptsActionBody"));
    auto* ac = posColumn(body, {}, theme::space::base);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(theme::space::base);
    // Without a receipt, print and send get an empty tap, so they stay in place but have nothing
    // to run.
    const bool shown = d.has_value();
    auto* print = new PosButton({.label = rtx("Chekni chop etish", "Печать чека"),
                                 .onTap = shown ? DsTap([self] { if (self) self->state_->print(); }) : DsTap{},
                                 .fontSize = compact_ ? 14.0 : 16.0,
                                 .primary = true,
                                 .leading = new Kf(cPrint(), new PosIcon(icons::printer, 22, Qt::white))});
    print->setObjectName(QStringLiteral("posReceiptsPrint"));
    pair->addWidget(print, 1);
    // A sent receipt changes the label and the icon; the tap stays, so it can be sent again.
    const bool sent = state_->sent();
    auto* send = new PosButton({.label = sent ? rtx("Yuborildi", "Отправлено") : rtx("Chek yuborish", "Отправить чек"),
                                .icon = sent ? icons::check : icons::send,
                                .onTap = shown ? DsTap([self] {
                                    // The guard is tested when the button is tapped, and the view
                                    // itself goes along as the argument of the send.
                                    if (self) async::detach(self->state_->send(self), QStringLiteral("pos receipts: send"));
                                })
                                               : DsTap{},
                                .fontSize = compact_ ? 14.0 : 16.0,
                                .tinted = true});
    send->setObjectName(QStringLiteral("posReceiptsSend"));
    pair->addWidget(send, 1);
    ac->addLayout(pair);
    // Always there, even with an empty table: it leads to the return by scan.
    auto* retFace = new PaintedBox([this](QPainter& p, const QRectF& r) { posFill(p, r, 20, tk(this).badSoft); });
    retFace->setFixedHeight(60);
    auto* rr = posRow(retFace, QMargins(18, 0, 18, 0), theme::space::md);
    rr->addStretch(1);
    rr->addWidget(new PosIcon(icons::returnIcon, 22, t.badStrong), 0, Qt::AlignVCenter);
    rr->addWidget(new PosLabel(rtx("Tovarni qaytarish", "Возврат товара"), posText(t.badStrong, 17, {.weight = 700})), 0,
                  Qt::AlignVCenter);
    rr->addStretch(1);
    // Runs whether or not a receipt is shown, and does nothing if no callback was given.
    auto* ret = new PosTap(retFace, [self] { if (self && self->onReturn_) self->onReturn_(); }, 0.97);
    ret->setObjectName(QStringLiteral("posReceiptsReturn"));
    ac->addWidget(ret);
    actionsLay_->addWidget(body);
    body->show();
}

void PosReceipts::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applyWidth();
}

void PosReceipts::applyWidth() {
    const bool compact = width() < kCompactBelow;
    // Work is done only when the width crosses the limit: going from 1040 to 990 px switches the
    // layout, going on to 950 returns here. Without this test each resize step would rebuild the
    // panel.
    if (compact == compact_) return;
    compact_ = compact;
    // A narrow desk gives the table more room: a narrower receipt and the tabs under the search.
    column_->setFixedWidth(compact ? kCompactPanel : kPanelWidth);
    auto* top = static_cast<QHBoxLayout*>(topRow_->layout());
    if (compact) {
        // The tabs leave one layout before they enter the other. Index 1 puts them between the
        // search row and the table card.
        top->removeWidget(tabs_);
        topLay_->insertWidget(1, tabs_);
    } else {
        topLay_->removeWidget(tabs_);
        // Added at the end, behind the scan button, which is where the constructor placed them.
        top->addWidget(tabs_);
    }
    // The print and send buttons take their font size, 14 or 16, when they are built, so they have
    // to be made again.
    rebuildPanel();
}
