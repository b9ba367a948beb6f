/*
 * Shows cart lines as a flat, unselectable list painted in one of two layouts. The list owns the
 * rows; the model and the delegate read them through a pointer back to it, so neither keeps a
 * copy. setRows() replaces the rows and resets the model, after which the view asks the delegate
 * for sizes and paints again. The fonts and the row height depend on the look and come from the
 * list, so measuring and painting agree.
 */
#include "screens/pos/pos_line_list.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

class PosLineModel : public QAbstractListModel {
public:
    PosLineModel(const QList<PosLineList::Row>* rows, QObject* parent) : QAbstractListModel(parent), rows_(rows) {}
    // A valid parent means a row is being asked for its children, and a flat list has none.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows_->size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows_->size()) return {};
        // The delegate paints from the rows themselves, so this text serves other readers of the
        // model, such as accessibility tools: name, detail and sum joined by spaces.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            const PosLineList::Row& r = rows_->at(index.row());
            return r.name + QLatin1Char(' ') + r.detail + QLatin1Char(' ') + r.sum;
        }
        return {};
    }
    // One full reset stands for any change of rows, whether in their number or their text.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const QList<PosLineList::Row>* rows_;
};

class PosLineDelegate : public QStyledItemDelegate {
public:
    explicit PosLineDelegate(PosLineList* list) : QStyledItemDelegate(list), list_(list) {}
    // The height is the same for each row, which setUniformItemSizes() in the list relies on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), list_->rowHeight()};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.row() >= list_->rows().size()) return;
        const PosLineList::Row& row = list_->rows().at(index.row());
        const AppTokens& t = tk(list_);
        // The view hands the same painter to one row after another, so the font and pen set here
        // are put back by restore() at the end.
        p->save();
        p->setRenderHint(QPainter::TextAntialiasing);
        const QRect r = option.rect;
        const QFont nameF = list_->nameFont();
        const QFont detailF = list_->detailFont();
        const QFontMetrics nm(nameF), dm(detailF);
        if (list_->look() == PosLineList::Look::summary) {
            // The sum first: the name gives way to it.
            QFont sumF = nameF;
            sumF.setWeight(QFont::Bold);
            const QFontMetrics sm(sumF);
            const int sumW = sm.horizontalAdvance(row.sum);
            p->setFont(sumF);
            p->setPen(t.text);
            p->drawText(QRect(r.right() - sumW, r.top(), sumW, r.height()), Qt::AlignVCenter | Qt::AlignRight, row.sum);
            // Example: a row 300 wide with a sum of 80 leaves 300 - 80 - 12 = 208, where 12 is the
            // gap before the sum. The quantity may take half of that at most, 104, so a long one
            // can't push the name out.
            const int room = std::max(0, r.width() - sumW - 12);
            const QString qty = row.detail;
            // A pixel to spare each: a text drawn into its exact advance would be cut.
            const int qtyW = std::min(dm.horizontalAdvance(qty) + 2, room / 2);
            const QString name = nm.elidedText(row.name, Qt::ElideRight, std::max(0, room - qtyW));
            // Measured after eliding, so the quantity starts right behind the visible name and not
            // in a column of its own.
            const int nameW = nm.horizontalAdvance(name) + 1;
            p->setFont(nameF);
            p->drawText(QRect(r.left(), r.top(), nameW, r.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
            p->setFont(detailF);
            p->setPen(t.muted);
            p->drawText(QRect(r.left() + nameW, r.top(), qtyW, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        dm.elidedText(qty, Qt::ElideRight, qtyW));
            // A hairline between lines.
            p->fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), t.hairline);
        } else {
            // An odd height gives its spare pixel to the bottom half, which is sized as the
            // remainder.
            const int half = r.height() / 2;
            const QRect top(r.left(), r.top(), r.width(), half);
            const QRect bottom(r.left(), r.top() + half, r.width(), r.height() - half);
            p->setFont(nameF);
            p->setPen(t.text);
            p->drawText(top, Qt::AlignVCenter | Qt::AlignLeft, nm.elidedText(row.name, Qt::ElideRight, r.width()));
            // Measured with the name's font because the sum is drawn before the detail's font is
            // set.
            const int sumW = nm.horizontalAdvance(row.sum);
            p->drawText(bottom, Qt::AlignVCenter | Qt::AlignRight, row.sum);
            p->setFont(detailF);
            p->setPen(t.muted);
            // The detail gets what the sum leaves less a gap of 10, and never a negative width,
            // however wide the sum is.
            p->drawText(QRect(bottom.left(), bottom.top(), std::max(0, bottom.width() - sumW - 10), bottom.height()),
                        Qt::AlignVCenter | Qt::AlignLeft,
                        dm.elidedText(row.detail, Qt::ElideRight, std::max(0, bottom.width() - sumW - 10)));
        }
        p->restore();
    }

private:
    PosLineList* list_;
};

} // namespace

PosLineList::PosLineList(Look look, QWidget* parent) : QListView(parent), look_(look) {
    model_ = new PosLineModel(&rows_, this);
    setModel(model_);
    setItemDelegate(new PosLineDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the view measure one row and use its height for the rest.
    setUniformItemSizes(true);
    setSpacing(0);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView{background:transparent}"));
}

void PosLineList::setRows(const QList<Row>& rows) {
    // Equal rows leave the view alone: no reset, no new layout.
    if (rows == rows_) return;
    rows_ = rows;
    // The cast holds because the constructor alone sets model_, and to this type; the header knows
    // just the base class, as the model is local to this file.
    static_cast<PosLineModel*>(model_)->reset();
}

QFont PosLineList::nameFont() const {
    if (look_ == Look::receipt) return DsType::mono(QColor(), 13, 0, 400).font;
    return DsType::font(15, 600);
}

QFont PosLineList::detailFont() const {
    if (look_ == Look::receipt) return DsType::mono(QColor(), 13, 0, 400).font;
    return DsType::font(14, 500);
}

// For a receipt, 13 * 1.55 = 20.15 is rounded up to 21, and two such lines plus 4 make 46; paint()
// then splits that into halves of 23.
int PosLineList::rowHeight() const {
    // The paper's lines stand 1.55 apart.
    if (look_ == Look::receipt) return int(std::ceil(13 * 1.55)) * 2 + 4;
    return 44;
}
