/*
 * Shows returns in a widget that has three states: loading while there is no data, an empty
 * notice, or a summary card over the rows. setReturns stores the data and rebuild() throws away
 * the old content and makes the state that fits. The rows come from a model and are painted by a
 * delegate; a left click goes from the view to tapRow, which hands the row's sale id to the
 * callback given at construction. The list is as tall as its rows and leaves scrolling to the page
 * around it.
 */
#include "ui/returns_list.h"

#include "core/format.h"
#include "core/i18n.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/glyph.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/row_list.h"
#include "ui/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace returns_list {

// Anything but "card" and "debt", an empty or unknown type included, reads as cash.
QString refundLabel(const QString& refundType) {
    if (refundType == QLatin1String("card")) return i18n::t(QStringLiteral("payCard"));
    if (refundType == QLatin1String("debt")) return i18n::t(QStringLiteral("returnToDebt"));
    return i18n::t(QStringLiteral("payCash"));
}

QString subline(const ReturnRow& r) {
    QString out = format::fmtWhen(r.createdAt());
    const QString customer = r.customerName().value_or(QString()).trimmed();
    const QString reason = r.reason().value_or(QString()).trimmed();
    // Blank parts are left out with their separator: no customer and the reason "torn" give the
    // time, " · " and "torn".
    for (const QString& part : {customer, reason}) {
        if (part.isEmpty()) continue;
        if (!out.isEmpty()) out += QStringLiteral(" · ");
        out += part;
    }
    return out;
}

// Still until 64% of the 4.8 s (3.07 s), turned to -24 at 76% (3.65 s), past zero to 4 at 88%
// (4.22 s) and back to 0 at the end, so rounds join without a jump.
const KfSpec& aSpin() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aSpin");
        k.period = 4800ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        k.rotate = anim::Track{{0, 0}, {0.64, 0}, {0.76, -24}, {0.88, 4}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace returns_list

namespace {

// Shared by the delegate's size hint and the list's fixed height; the two must stay equal, or rows
// would be cut off or leave a gap.
constexpr int kRowH = 76;

class ReturnsModel : public RowListModel<ReturnRow> {
public:
    using RowListModel<ReturnRow>::RowListModel;

protected:
    QVariant roleData(const ReturnRow& r, int role) const override {
        if (role == Qt::DisplayRole) return r.sN("items").value_or(QStringLiteral("—"));
        return {};
    }
};

// Title over a subline of up to two lines at the left; the refund over its kind at the right.
class ReturnsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const override { return {opt.rect.width(), kRowH}; }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        // Holds only while the view uses ReturnsModel directly; a proxy model in between would
        // make this cast wrong.
        auto* model = static_cast<const ReturnsModel*>(index.model());
        const ReturnRow* r = model->at(index.row());
        if (!r) return;
        const AppTokens& t = tk(opt.widget);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(opt.rect).adjusted(theme::space::xl, 0, -theme::space::xl, 0);
        if (index.row() > 0) {
            p->setPen(QPen(t.line, 1));
            p->drawLine(QPointF(row.left(), opt.rect.top() + 0.5), QPointF(row.right(), opt.rect.top() + 0.5));
        }
        // The right column first: the amount keeps its room.
        const QString amount = QStringLiteral("−") + i18n::fmt(r->total());
        const QString kind = returns_list::refundLabel(r->refundType());
        const QFont amountF = DsType::font(15, 700, true), kindF = DsType::font(12, 500);
        // As wide as the wider of the two texts plus 2, but at most 45% of the row: in a row of
        // 320 the cap is 144, so an amount 90 wide takes 92 and one 200 wide is shortened to 144.
        const qreal rw = qMin(row.width() * 0.45,
                              qMax(QFontMetricsF(amountF).horizontalAdvance(amount), QFontMetricsF(kindF).horizontalAdvance(kind)) + 2);
        const QRectF right(row.right() - rw, row.top(), rw, row.height());
        p->setFont(amountF);
        p->setPen(t.badStrong);
        p->drawText(QRectF(right.left(), row.center().y() - 21, rw, 21), Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetricsF(amountF).elidedText(amount, Qt::ElideLeft, rw));
        p->setFont(kindF);
        p->setPen(t.muted);
        p->drawText(QRectF(right.left(), row.center().y() + 2, rw, 18), Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetricsF(kindF).elidedText(kind, Qt::ElideRight, rw));

        const qreal lw = qMax(0.0, right.left() - theme::space::base - row.left());
        const QFont titleF = DsType::font(15, 600), subF = DsType::font(12.5, 400);
        const QString title = r->sN("items").value_or(QStringLiteral("—"));
        const QString sub = returns_list::subline(*r);
        // Up to two lines of subline; the title sits over them.
        QTextLayout layout(sub, subF);
        QTextOption to;
        // A long word without spaces is broken too instead of running past the column.
        to.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(to);
        layout.beginLayout();
        QStringList lines;
        int consumed = 0;
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(lw);
            // Marks how far the lines made so far reach into the subline. With 60 characters and
            // two lines of 25 it ends at 50, so the rest is appended to the last line and the
            // whole elided to the width, which shows that text is missing.
            consumed = line.textStart() + line.textLength();
            lines << sub.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (!lines.isEmpty() && consumed < sub.size())
            lines.last() = QFontMetricsF(subF).elidedText(lines.last() + sub.mid(consumed), Qt::ElideRight, lw);
        const qreal subH = 17 * qMax<qsizetype>(1, lines.size());
        // Centres title, gap and subline as one block: 21 + 2 + 34 is 57 with two lines, 28.5
        // above the middle, which fits the row of 76 with 9.5 to spare at each end.
        const qreal top = row.center().y() - (21 + 2 + subH) / 2;
        p->setFont(titleF);
        p->setPen(t.text);
        p->drawText(QRectF(row.left(), top, lw, 21), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(titleF).elidedText(title, Qt::ElideRight, lw));
        p->setFont(subF);
        p->setPen(t.muted);
        for (int i = 0; i < lines.size(); ++i)
            p->drawText(QRectF(row.left(), top + 23 + i * 17, lw, 17), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        p->restore();
    }
};

// The rows as tall as they are: the host's page scrolls them.
class ReturnsRowsView : public PaintedListView {
public:
    ReturnsRowsView(ReturnsList* owner, QWidget* parent)
        : PaintedListView({.verticalBar = Qt::ScrollBarAlwaysOff}, parent), owner_(owner) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QModelIndex idx = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && idx.isValid()) {
            e->accept();
            owner_->tapRow(idx.row());
            return;
        }
        QListView::mouseReleaseEvent(e);
    }
    // Ignored, so the wheel reaches the page that scrolls the list.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

private:
    ReturnsList* owner_;
};

QLabel* rlLabel(const QString& text, const DsTextStyle& style) { return ds::plainLabel(text, style); }

} // namespace

ReturnsList::ReturnsList(std::optional<ReturnsInfo> returns, OpenSale openSale, QWidget* parent)
    : QWidget(parent), returns_(std::move(returns)), openSale_(std::move(openSale)), col_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("returnsList"));
    col_->setContentsMargins(0, 0, 0, 0);
    col_->setSpacing(theme::space::base);
    rebuild();
}

void ReturnsList::setReturns(std::optional<ReturnsInfo> returns) {
    returns_ = std::move(returns);
    rebuild();
}

void ReturnsList::tapRow(int row) {
    if (!rows_) return;
    const ReturnRow* r = static_cast<ReturnsModel*>(rows_->model())->at(row);
    if (!r) return;
    const auto saleId = r->saleId();
    // A return without its sale opens nothing.
    if (!saleId || !openSale_) return;
    openSale_(this, *saleId);
}

void ReturnsList::rebuild() {
    // Cleared first, since the view it points to is about to go; tapRow then does nothing until
    // new rows are in place.
    rows_ = nullptr;
    while (QLayoutItem* it = col_->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            // Hidden at once, so the old content does not show beside the new, but deleted later:
            // the callback run from a click in the rows may call setReturns, and the view must
            // outlive its own event handler.
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    if (!returns_) {
        auto* loading = new LoadingView(4);
        loading->setObjectName(QStringLiteral("returnsLoading"));
        col_->addWidget(loading);
        return;
    }
    const QList<ReturnRow> items = returns_->items();
    if (items.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("arrowDown"), i18n::t(QStringLiteral("returnsNone")),
                                     i18n::t(QStringLiteral("returnsNoneSub")));
        empty->setObjectName(QStringLiteral("returnsEmpty"));
        col_->addWidget(empty);
        return;
    }
    const AppTokens& t = tk(this);
    const ToneColors bad = t.tone(QStringLiteral("bad"));

    // Summary: the turning undo icon, the month's figure glowing red, the count.
    auto* sum = new QWidget;
    auto* row = new QHBoxLayout(sum);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::base);
    auto* tile = new QWidget;
    tile->setFixedSize(44, 44);
    tile->setObjectName(QStringLiteral("returnsIconTile"));
    // The name selector keeps the style off the tile's children, and HexArgb carries the colour's
    // alpha, which the plain name would drop.
    tile->setStyleSheet(QStringLiteral("#returnsIconTile{background:%1;border-radius:%2px;}")
                            .arg(bad.soft.name(QColor::HexArgb))
                            .arg(theme::radius::xxl));
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(0, 0, 0, 0);
    auto* icon = new Glyph(QStringLiteral("undo"), 22, bad.strong);
    tl->addWidget(new Kf(returns_list::aSpin(), icon), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(rlLabel(i18n::t(QStringLiteral("returnsMonth")), DsType::text(13, {.color = t.muted, .weight = 500})));
    auto* figure = rlLabel(QStringLiteral("−") + i18n::fmt(returns_->n("total")), DsType::big(20, bad.strong));
    figure->setObjectName(QStringLiteral("returnsTotal"));
    auto* shadow = new QGraphicsDropShadowEffect(figure);
    shadow->setOffset(0, 0);
    // Starts invisible and without offset; the glow callback below supplies colour and blur, so
    // the shadow spreads evenly round the figure.
    shadow->setBlurRadius(0);
    shadow->setColor(Qt::transparent);
    figure->setGraphicsEffect(shadow);
    // The figure owns the effect and deletes it with itself; the guarded pointer turns null then,
    // and the callback does nothing.
    QPointer<QGraphicsDropShadowEffect> fx(shadow);
    auto* glow = new TextGlow(Glows::aRed(), [fx](const QVector<TextShadow>& shadows) {
        if (!fx) return;
        if (shadows.isEmpty()) {
            fx->setColor(Qt::transparent);
            return;
        }
        fx->setColor(shadows.first().color);
        fx->setBlurRadius(shadows.first().blurRadius);
    }, 3600ms, true, figure);
    texts->addWidget(glow, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    auto* pill = new DsBadge(QString::number(returns_->count()), QStringLiteral("bad"), std::nullopt, 28);
    pill->setObjectName(QStringLiteral("returnsCount"));
    row->addWidget(pill, 0, Qt::AlignVCenter);
    auto* sumCard = new DsCard(sum);
    sumCard->setObjectName(QStringLiteral("returnsSummary"));
    sumCard->setShadow(true);
    col_->addWidget(sumCard);

    auto* list = new ReturnsRowsView(this, nullptr);
    list->setObjectName(QStringLiteral("returnsRows"));
    // Model and delegate are children of the list, as setModel and setItemDelegate do not take
    // ownership; they go when rebuild() discards it.
    auto* model = new ReturnsModel(list);
    model->setRows(items);
    list->setModel(model);
    list->setItemDelegate(new ReturnsDelegate(list));
    // Three rows make 228, so the list has nothing to scroll itself.
    list->setFixedHeight(int(items.size()) * kRowH);
    list->setCursor(Qt::PointingHandCursor);
    rows_ = list;
    auto* rowsCard = new DsCard(list);
    rowsCard->setObjectName(QStringLiteral("returnsRowsCard"));
    rowsCard->setShadow(true);
    // No side padding: the delegate insets its content and the divider lines itself.
    rowsCard->setPadding(QMargins(0, 4, 0, 4));
    col_->addWidget(rowsCard);
}
