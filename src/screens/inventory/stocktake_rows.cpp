/*
 * Paints the product rows of a stocktake and turns clicks and typing in them into calls on the
 * shared StocktakeState. The model hands out positions in the state's product list; the delegate
 * looks the product up by position and draws it as a phone card or a table row. The same rectangle
 * functions serve painting, the editor's place and the hit tests, so what is seen and what reacts
 * stay together. A click confirms, undoes or opens a line edit, which writes each typed change to
 * the state. New rows come in through setRows(), which carries an open editor over a model reset.
 */
#include "screens/inventory/stocktake_rows.h"

#include "core/i18n.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/stocktake.h"
#include "ui/anim/anim.h"
#include "ui/ds_icons.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <cmath>

namespace {

// Draws a pill as wide as its text plus 7 px on either side, centred vertically in r. The
// alignment picks the edge of r the pill sits on; the text is centred inside the pill. A text
// wider than r is not cut, so the pill then runs past the other edge.
void rowBadge(QPainter& p, const QRectF& r, const QString& text, const ToneColors& c, Qt::Alignment align) {
    const QFont f = DsType::font(12, 700);
    const qreal w = QFontMetricsF(f).horizontalAdvance(text) + 14;
    const qreal x = align & Qt::AlignRight ? r.right() - w : r.left();
    const QRectF b(x, r.center().y() - 11, w, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(c.soft);
    p.drawRoundedRect(b, 11, 11);
    p.setFont(f);
    p.setPen(c.strong);
    p.drawText(b, Qt::AlignCenter, text);
}

// The check mark drawn up to a fraction of its length.
void rowCheck(QPainter& p, const QRectF& box, const QColor& c, double frac) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.27, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.67);
    path.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.35);
    p.setPen(QPen(c, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(anim::partialPath(path, frac));
}

// Attributes the product lacks go in as empty strings, and so does the shop type when the session
// has none.
QString rowDetail(const Product& pr) {
    return shop_types::itemLine(session::shopType.value_or(QString()), pr.proba().value_or(QString()),
                                pr.size().value_or(QString()), pr.stone().value_or(QString()), pr.weightG());
}

} // namespace

// ---- model ---------------------------------------------------------------------------------------------

QString StocktakeRowsModel::accessibleText(const StocktakeState& state, const Product& p) {
    // A product without an id is looked up as 0, here and in the delegate.
    const int64_t id = p.id().value_or(0);
    QString out = p.name() + QStringLiteral(", ") + state.rowStatus(p).label;
    if (!state.marks().contains(id) && state.isUnreadable(id)) out += QStringLiteral(", ") + i18n::t(QStringLiteral("invUnreadableHint"));
    return out;
}

// The item behind a row is a position in the state's product list, not the row number. It goes out
// under Qt::UserRole, and the delegate checks it against the list again before use.
QVariant StocktakeRowsModel::roleData(const int& pi, int role) const {
    if (role == Qt::UserRole) return pi;
    if (role == Qt::AccessibleTextRole && state_) {
        if (pi < 0 || pi >= state_->products().size()) return {};
        return accessibleText(*state_, state_->products()[pi]);
    }
    return {};
}

// The view's edit() opens nothing on an index without ItemIsEditable. ItemIsSelectable is left
// out, so rows take no selection.
Qt::ItemFlags StocktakeRowsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

// ---- delegate ------------------------------------------------------------------------------------------

QSize StocktakeRowDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const {
    // Must stay in step with StocktakeRowsView::fitRows(), which multiplies the same two constants
    // by the row count.
    return QSize(opt.rect.width(), desk_ ? kDeskRow : kPhoneRow);
}

// Splits a row into five columns in the ratio 5:2:3:2:2 and a fixed 48 px undo column, with 16 px
// kept free at both ends. A row 920 px wide leaves 840, so one unit is 60 and the columns are 300,
// 120, 180, 120 and 120 px. The table head calls this too, which keeps its labels over the cells.
QList<QRectF> StocktakeRowDelegate::deskColumns(const QRectF& row) {
    const qreal undoW = 48, pad = 16;
    const qreal w = row.width() - 2 * pad - undoW;
    const qreal unit = w / 14.0;  // 5 + 2 + 3 + 2 + 2
    QList<QRectF> out;
    qreal x = row.left() + pad;
    for (const int k : {5, 2, 3, 2, 2}) {
        out << QRectF(x, row.top(), unit * k, row.height());
        x += unit * k;
    }
    out << QRectF(x, row.top(), undoW, row.height());
    return out;
}

// The desk button is 36 px wide and ends 4 px before the right edge of the counted column; the
// phone one is 40 px wide and ends 14 px before the card's edge.
QRectF StocktakeRowDelegate::confirmRect(const QRect& row) const {
    if (desk_) {
        const QRectF c = deskColumns(QRectF(row))[2];
        return QRectF(c.right() - 40, c.center().y() - 18, 36, 36);
    }
    const QRectF card(row);
    return QRectF(card.right() - 14 - 40, card.center().y() - 20, 40, 40);
}

// Placed from the confirm button leftwards with an 8 px gap. On the desk the 52 px taken off are
// the button with its margin (40), the gap (8) and 4 px at the left. A 180 px column would give
// 128 and is held at 110; a 108 px column gives the minimum of 56.
QRectF StocktakeRowDelegate::fieldRect(const QRect& row) const {
    const QRectF b = confirmRect(row);
    if (desk_) {
        const QRectF c = deskColumns(QRectF(row))[2];
        const qreal w = std::clamp(c.width() - 52, 56.0, 110.0);
        return QRectF(b.left() - 8 - w, c.center().y() - 18, w, 36);
    }
    return QRectF(b.left() - 8 - 84, b.top(), 84, 40);
}

// Shares the right end of a phone card with confirmRect(), so a row may offer one of the two but
// not both.
QRectF StocktakeRowDelegate::undoRect(const QRect& row) const {
    if (desk_) {
        const QRectF c = deskColumns(QRectF(row))[5];
        return QRectF(c.center().x() - 16, c.center().y() - 16, 32, 32);
    }
    const QRectF card(row);
    return QRectF(card.right() - 10 - 36, card.center().y() - 18, 36, 36);
}

// Gives no editor for a position outside the list or for a product already marked, and
// openEditor() then returns null. The object name ends in the product id, which eventFilter()
// reads back, so the two must change together.
QWidget* StocktakeRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int pi = index.data(Qt::UserRole).toInt();
    if (pi < 0 || pi >= state_->products().size()) return nullptr;
    const Product& pr = state_->products()[pi];
    const int64_t id = pr.id().value_or(0);
    if (state_->marks().contains(id)) return nullptr;
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("stocktake-count-") + QString::number(id));
    e->setFrame(false);
    e->setAlignment(Qt::AlignCenter);
    e->setFont(DsType::font(15, 700, true));
    // Digits and a decimal point only: no sign, so no negative count.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->setPlaceholderText(units::qtyText(pr.stock()));
    // Text typed earlier comes back from the state. textEdited fires for the user's typing and not
    // for setText(), so filling the field writes nothing back.
    e->setText(state_->countText(id));
    e->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
    QPointer<StocktakeState> st(state_);
    connect(e, &QLineEdit::textEdited, e, [st, id](const QString& t) {
        if (st) st->setCountText(id, t);
    });
    // createEditor() is const but an event filter has to be a non-const object, hence the cast.
    e->installEventFilter(const_cast<StocktakeRowDelegate*>(this));
    // The editor's parent is the viewport and the viewport's parent is the view. The view learns
    // of the editor here, while its edit() call is still running, and openEditor() relies on that.
    if (auto* view = qobject_cast<StocktakeRowsView*>(parent->parentWidget())) view->editorMade(e, id);
    return e;
}

// Takes Enter away from the base class, which would otherwise commit and close the editor itself.
// Other keys, Escape and Tab among them, still get the base handling.
bool StocktakeRowDelegate::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter confirms the row, as its check button does.
            // Later, not inside the editor's own key event: the confirm may close it.
            const QString name = o->objectName();
            QPointer<StocktakeState> st(state_);
            // The prefix is 16 characters long, so "stocktake-count-42" gives id 42. The id is
            // copied into the timer call because the editor may be gone by the time it runs.
            if (name.startsWith(QLatin1String("stocktake-count-")))
                QTimer::singleShot(0, state_, [st, id = name.mid(16).toLongLong()] {
                    if (st) st->confirmRow(id);
                });
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(o, e);
}

// The editor has no frame and a transparent background, so it sits 2 px inside the painted field
// and leaves the painted border visible.
void StocktakeRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& opt, const QModelIndex&) const {
    editor->setGeometry(fieldRect(opt.rect).adjusted(2, 2, -2, -2).toRect());
}

// Draws the field for rows with no editor open as well: the text typed so far from the state, or
// the books' quantity in the muted colour as a hint. Long text is cut at the left, which keeps the
// digits typed last in view.
void StocktakeRowDelegate::paintField(QPainter* p, const QRectF& r, const Product& pr, const QWidget* w) const {
    const AppTokens& t = tk(w);
    p->setPen(QPen(t.line, 1));
    p->setBrush(t.surface2);
    p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xl, theme::radius::xl);
    const QString typed = state_->countText(pr.id().value_or(0));
    p->setFont(DsType::font(15, 700, true));
    p->setPen(typed.isEmpty() ? t.muted : t.text);
    const QFontMetricsF fm(p->font());
    p->drawText(r, Qt::AlignCenter, fm.elidedText(typed.isEmpty() ? units::qtyText(pr.stock()) : typed, Qt::ElideLeft,
                                                  r.width() - 8));
}

// The painter is shared by all rows, so the pens, fonts and opacity set for this one are put back
// at the end.
void StocktakeRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const int pi = index.data(Qt::UserRole).toInt();
    if (pi < 0 || pi >= state_->products().size()) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (desk_) paintDesk(p, opt, index.row(), index.model()->rowCount(), state_->products()[pi]);
    else paintPhone(p, opt, index.row(), index.model()->rowCount(), state_->products()[pi]);
    p->restore();
}

void StocktakeRowDelegate::paintPhone(QPainter* p, const QStyleOptionViewItem& opt, int row, int count, const Product& pr) const {
    const AppTokens& t = tk(opt.widget);
    // The column around the list keeps the page's side margin; the card fills the row.
    const QRectF card(opt.rect);
    // One grouped card: rounded at its first and last row.
    {
        // The card is a fully rounded rectangle joined with plain rectangles over the halves that
        // must not be round. A middle row gets both halves and ends up square, the first row gets
        // the lower half only, and a single row gets none and keeps all four corners.
        QPainterPath path;
        const qreal rad = 20;
        const bool top = row == 0, bottom = row == count - 1;
        path.addRoundedRect(card, rad, rad);
        QPainterPath square;
        if (!top) square.addRect(card.adjusted(0, 0, 0, -card.height() / 2));
        if (!bottom) square.addRect(card.adjusted(0, card.height() / 2, 0, 0));
        p->setPen(Qt::NoPen);
        p->setBrush(t.surface);
        p->drawPath(path.united(square));
        if (!top) {
            p->setPen(QPen(t.line, 1));
            p->drawLine(QPointF(card.left() + 68, card.top() + 0.5), QPointF(card.right() - 14, card.top() + 0.5));
        }
    }
    const int64_t id = pr.id().value_or(0);
    const std::optional<double> mark = state_->marks().value(id);
    // Any tab but "left" is drawn as a list of counted products.
    const bool doneList = state_->tab() != QLatin1String("left");
    const bool unreadable = !mark && state_->isUnreadable(id);
    // The constructor's loops repaint the first five rows only, so the two limits must match.
    // Later rows show a full check mark and a steady icon.
    const bool animated = row < 5;
    const QRectF lead(card.left() + 14, card.center().y() - 20, 40, 40);
    p->setPen(Qt::NoPen);
    if (doneList) {
        const ToneColors ok = t.tone(QStringLiteral("ok"));
        p->setBrush(ok.soft);
        p->drawRoundedRect(lead, theme::radius::xl, theme::radius::xl);
        rowCheck(*p, lead, ok.strong, animated ? drawT : 1.0);
    } else if (unreadable) {
        // The server holds a mark without a readable count: to be counted again.
        const ToneColors warn = t.tone(QStringLiteral("warn"));
        p->setBrush(warn.soft);
        p->drawRoundedRect(lead, theme::radius::xl, theme::radius::xl);
        ds::paintIcon(*p, lead, QStringLiteral("warning"), warn.strong, 20);
    } else {
        p->setBrush(t.surface2);
        p->drawRoundedRect(lead, theme::radius::xl, theme::radius::xl);
        p->save();
        if (animated) p->setOpacity(anim::keyframes({{0, 1}, {0.5, 0.4}, {1, 1}}, blinkT));
        ds::paintIcon(*p, lead, QStringLiteral("inventory_2"), t.muted, 20);
        p->restore();
    }

    // The trailing part.
    qreal right = card.right() - 14;
    // A row without a mark on the counted tab still shows the field and the confirm button.
    // mouseReleaseEvent() makes the same choice to decide which targets react, so change both
    // together.
    if (!doneList || !mark) {
        const QRectF f = fieldRect(opt.rect), b = confirmRect(opt.rect);
        paintField(p, f, pr, opt.widget);
        p->setPen(Qt::NoPen);
        p->setBrush(t.ok);
        p->drawEllipse(b);
        rowCheck(*p, b, Qt::white, 1.0);
        right = f.left() - 10;
    } else {
        const QRectF u = undoRect(opt.rect);
        ds::paintIcon(*p, u, QStringLiteral("close"), t.muted, 20);
        const qreal colR = u.left() - 6;
        const QFont qf = DsType::font(16, 700, true);
        const QString qt = units::qtyText(*mark);
        const double d = stocktake::difference(*mark, pr.stock());
        const qreal qw = QFontMetricsF(qf).horizontalAdvance(qt);
        p->setFont(qf);
        p->setPen(t.text);
        // Without a difference the 22 px line is centred by itself. With one it moves up to end at
        // the middle, and the badge starts 1 px below it.
        const qreal qy = d != 0 ? card.center().y() - 22 : card.center().y() - 11;
        p->drawText(QRectF(colR - qw - 2, qy, qw + 2, 22), Qt::AlignRight | Qt::AlignVCenter, qt);
        qreal colW = qw;
        if (d != 0) {
            const QString bt = stocktake::signedQty(d);
            rowBadge(*p, QRectF(colR - 120, card.center().y() + 1, 120, 22), bt,
                     t.tone(d > 0 ? QStringLiteral("warn") : QStringLiteral("bad")), Qt::AlignRight);
            // The wider of quantity and badge sets where the name has to stop. The 14 px is the
            // padding rowBadge() adds to its text.
            colW = std::max(colW, QFontMetricsF(DsType::font(12, 700)).horizontalAdvance(bt) + 14);
        }
        right = colR - colW - 10;
    }

    // The name (with the item line) on up to two lines and the stock.
    const QRectF mid(lead.right() + 12, card.top() + 8, right - lead.right() - 12, card.height() - 16);
    const QFont nf = DsType::font(15, 700), sf = DsType::font(13, 500);
    const QString detail = rowDetail(pr);
    QString name = pr.name();
    if (!detail.isEmpty()) name += QStringLiteral("  ") + detail;
    const QStringList lines = inv_common::twoNameLines(QFontMetricsF(nf), name, mid.width());
    const qreal blockH = lines.size() * 19 + 18;
    qreal y = card.center().y() - blockH / 2;
    p->setFont(nf);
    p->setPen(t.text);
    for (const QString& l : lines) {
        p->drawText(QRectF(mid.left(), y, mid.width(), 19), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += 19;
    }
    p->setFont(sf);
    p->setPen(unreadable ? t.warnStrong : t.muted);
    // The count field's hint still shows the books' quantity of an unreadable mark.
    const QString stock = unreadable ? i18n::t(QStringLiteral("invUnreadableHint"))
                                     : i18n::t(QStringLiteral("stock")) + QStringLiteral(": ") +
                                           units::qtyWithUnit(pr.stock(), pr.s("unit", QStringLiteral("dona")));
    p->drawText(QRectF(mid.left(), y, mid.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(sf).elidedText(stock, Qt::ElideRight, mid.width()));
}

void StocktakeRowDelegate::paintDesk(QPainter* p, const QStyleOptionViewItem& opt, int row, int count, const Product& pr) const {
    const AppTokens& t = tk(opt.widget);
    const QRectF r(opt.rect);
    if (row % 2 == 1) {
        if (row == count - 1) {
            // The last row is the table card's bottom: its tint keeps the card's round corners.
            QPainterPath path;
            path.addRoundedRect(r, kTableRadius, kTableRadius);
            // This rectangle covers all but the bottom strip of kTableRadius, which squares the
            // top corners again so the tint meets the row above without a gap.
            QPainterPath top;
            top.addRect(r.adjusted(0, 0, 0, -kTableRadius));
            p->fillPath(path.united(top), t.surface2);
        } else {
            p->fillRect(r, t.surface2);
        }
    }
    const QList<QRectF> c = deskColumns(r);
    const int64_t id = pr.id().value_or(0);
    const std::optional<double> mark = state_->marks().value(id);
    const stocktake::Status st = state_->rowStatus(pr);
    const ToneColors tone = t.tone(st.tone);
    const QString unit = pr.s("unit", QStringLiteral("dona"));

    // product
    const QRectF tile(c[0].left(), r.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(tone.soft);
    p->drawRoundedRect(tile, theme::radius::lg, theme::radius::lg);
    p->setFont(DsType::font(13, 700));
    p->setPen(tone.strong);
    p->drawText(tile, Qt::AlignCenter, stocktake::initials(pr.name()));
    // The name begins 12 px after the tile and ends 8 px before the next column.
    const qreal tx = tile.right() + 12, tw = c[0].right() - tx - 8;
    const QFont nf = DsType::font(14, 700), sf = DsType::font(12, 500);
    QStringList subParts;
    if (const QString cat = pr.category().value_or(QString()); !cat.isEmpty()) subParts << cat;
    if (const QString bc = pr.barcode().value_or(QString()); !bc.isEmpty()) subParts << bc;
    const QString sub = subParts.join(QStringLiteral(" · "));
    // With a second line the block is 20 + 18 = 38 px high and starts 19 above the middle; the
    // name alone starts 10 above.
    const qreal ny = sub.isEmpty() ? r.center().y() - 10 : r.center().y() - 19;
    p->setFont(nf);
    p->setPen(t.text);
    p->drawText(QRectF(tx, ny, tw, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(nf).elidedText(pr.name(), Qt::ElideRight, tw));
    if (!sub.isEmpty()) {
        p->setFont(sf);
        p->setPen(t.muted);
        p->drawText(QRectF(tx, ny + 20, tw, 18), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(sf).elidedText(sub, Qt::ElideRight, tw));
    }
    // on the books
    const QFont qf = DsType::font(14, 600, true);
    p->setFont(qf);
    p->setPen(t.muted);
    p->drawText(c[1].adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, units::qtyWithUnit(pr.stock(), unit));
    // counted
    if (!mark) {
        paintField(p, fieldRect(opt.rect), pr, opt.widget);
        const QRectF b = confirmRect(opt.rect);
        p->setPen(Qt::NoPen);
        p->setBrush(t.ok);
        p->drawEllipse(b);
        rowCheck(*p, b, Qt::white, 1.0);
    } else {
        p->setFont(DsType::font(14, 700, true));
        p->setPen(t.text);
        p->drawText(c[2].adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, units::qtyWithUnit(*mark, unit));
    }
    // difference
    p->setFont(qf);
    // Without a count there is no difference to work out, so a dash stands here instead of a zero,
    // which would read as a match.
    if (!mark) {
        p->setPen(t.muted);
        p->drawText(c[3].adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u2014"));
    } else {
        const double d = stocktake::difference(*mark, pr.stock());
        p->setPen(d > 0 ? t.warnStrong : d < 0 ? t.badStrong : t.muted);
        p->drawText(c[3].adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, stocktake::signedQty(d));
    }
    // status and undo
    rowBadge(*p, c[4].adjusted(8, 0, 0, 0), st.label, tone, Qt::AlignLeft);
    if (mark) ds::paintIcon(*p, undoRect(opt.rect), QStringLiteral("close"), t.muted, 20);
}

// ---- view ----------------------------------------------------------------------------------------------

StocktakeRowsView::StocktakeRowsView(StocktakeState* state, bool desk, QWidget* parent)
    : PaintedListView({.pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff, .editTriggers = false}, parent),
      state_(state), desk_(desk) {
    // The base view is told not to open editors by itself; they come from openEditor(), which
    // first checks that the product is still uncounted.
    setObjectName(desk ? QStringLiteral("stocktake-table-rows") : QStringLiteral("stocktake-rows"));
    model_ = new StocktakeRowsModel(state, this);
    setModel(model_);
    delegate_ = new StocktakeRowDelegate(state, desk, this);
    setItemDelegate(delegate_);
    if (!desk) {
        // Only the first five rows carry looping icons, so a long list costs no more.
        auto repaintFirst = [this] {
            const int n = std::min(5, model_->rowCount());
            // Counts the area from the top of the viewport, which holds as long as fitRows() keeps
            // the view as high as its rows and nothing is scrolled inside it.
            if (n > 0) viewport()->update(QRect(0, 0, viewport()->width(), n * StocktakeRowDelegate::kPhoneRow));
        };
        blink_ = new anim::Loop(this, std::chrono::milliseconds(2400), [this, repaintFirst](double t) {
            delegate_->blinkT = t;
            repaintFirst();
        });
        draw_ = new anim::Loop(this, std::chrono::milliseconds(6000), [this, repaintFirst](double t) {
            // Of the 6 seconds the check stands complete for 3.3, vanishes by 3.48, is drawn again
            // until 4.68 and then rests until the loop ends.
            delegate_->drawT = anim::keyframes({{0, 1}, {0.55, 1}, {0.58, 0}, {0.78, 1}, {1, 1}}, t);
            repaintFirst();
        });
    }
}

// Searches the shown rows one by one and gives -1 for a product that the current tab or search
// leaves out. A product without an id matches no number, not even 0, so no editor opens for it.
int StocktakeRowsView::rowOf(int64_t productId) const {
    for (int r = 0; r < model_->rowCount(); ++r)
        if (state_->products()[model_->productIndex(r)].id() == productId) return r;
    return -1;
}

void StocktakeRowsView::editorMade(QLineEdit* e, int64_t id) {
    // No slot on the editor's destroyed signal: the editors die among the view's children, after this
    // view's own members are gone. The guarded pointer alone tells that an editor is gone.
    editor_ = e;
    editingId_ = id;
}

void StocktakeRowsView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The delegate closes an editor on its own (focus out, Escape): it is no longer the one typed into.
    if (editor && editor == editor_.data()) {
        editor_ = nullptr;
        editingId_.reset();
    }
    QListView::closeEditor(editor, hint);
}

void StocktakeRowsView::closeOpenEditor() {
    // Goes through the override above, which clears both members. They are cleared again below for
    // an editor that died on its own: the guarded pointer is then null, but editingId_ would still
    // name its product.
    if (QLineEdit* e = editor_) closeEditor(e, QAbstractItemDelegate::NoHint);
    editor_ = nullptr;
    editingId_.reset();
}

void StocktakeRowsView::setRows(const QList<int>& rows) {
    // Id, focus and cursor are read before the model changes, because a model reset removes the
    // open editors and nothing could be read from them afterwards.
    const std::optional<int64_t> editing = editingId();
    const bool focused = editor_ && editor_->hasFocus();
    const int cursor = editor_ ? editor_->cursorPosition() : 0;
    if (model_->setRowsIfChanged(rows)) {
        editor_ = nullptr;
        editingId_.reset();
        // The row being typed into gets its editor back, text and cursor kept.
        if (editing && !state_->marks().contains(*editing)) {
            // Once the reset's own work is done.
            QPointer<StocktakeRowsView> self(this);
            const int64_t id = *editing;
            QTimer::singleShot(0, this, [self, id, cursor, focused] {
                // Marks are checked a second time, since the product may have been marked between
                // the reset and this call.
                if (!self || self->state_->marks().contains(id)) return;
                if (QLineEdit* e = self->openEditor(id)) {
                    e->setCursorPosition(cursor);
                    if (focused) e->setFocus();
                }
            });
        }
    } else {
        // The rows are the same but a mark may have changed what they show: an editor over a
        // product now counted is closed, and the rest is painted afresh.
        if (editing && state_->marks().contains(*editing)) closeOpenEditor();
        viewport()->update();
    }
}

// Returns the editor already open for the product, with its text and cursor untouched, or closes
// another one and opens a new one. Null means that the product is not shown, is already marked or
// got no editor.
QLineEdit* StocktakeRowsView::openEditor(int64_t productId) {
    const int row = rowOf(productId);
    if (row < 0 || state_->marks().contains(productId)) return nullptr;
    if (editor_ && editingId_ == productId) return editor_;
    closeOpenEditor();
    edit(model_->index(row));
    // edit() reaches editorMade() through createEditor(), so editingId_ names this product only if
    // an editor was really made.
    return editingId_ == productId ? editor_.data() : nullptr;
}

// In viewport coordinates, and empty when the product has no row; the two functions below work the
// same way.
QRect StocktakeRowsView::fieldRect(int64_t productId) const {
    const int row = rowOf(productId);
    return row < 0 ? QRect() : delegate_->fieldRect(visualRect(model_->index(row))).toRect();
}

QRect StocktakeRowsView::confirmRect(int64_t productId) const {
    const int row = rowOf(productId);
    return row < 0 ? QRect() : delegate_->confirmRect(visualRect(model_->index(row))).toRect();
}

QRect StocktakeRowsView::undoRect(int64_t productId) const {
    const int row = rowOf(productId);
    return row < 0 ? QRect() : delegate_->undoRect(visualRect(model_->index(row))).toRect();
}

// Makes the view exactly as high as its rows, so it does not scroll by itself and the page around
// it does. Call it again whenever the number of rows changes; no rows give a height of 0.
void StocktakeRowsView::fitRows() {
    const int h = model_->rowCount() * (desk_ ? StocktakeRowDelegate::kDeskRow : StocktakeRowDelegate::kPhoneRow);
    setFixedHeight(h);
}

// An ignored wheel event goes on to the parent widget, so the page scrolls while the pointer is
// over the rows.
void StocktakeRowsView::wheelEvent(QWheelEvent* e) { e->ignore(); }

// Acts on the release of the left button and finds the target by the delegate's rectangles, as the
// buttons are painted and are no widgets. Other buttons and clicks outside the rows go to the base
// class.
void StocktakeRowsView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex idx = indexAt(pos);
    if (e->button() != Qt::LeftButton || !idx.isValid()) {
        QListView::mouseReleaseEvent(e);
        return;
    }
    const int pi = model_->productIndex(idx.row());
    const int64_t id = state_->products()[pi].id().value_or(0);
    const QRect row = visualRect(idx);
    const bool counted = state_->marks().contains(id);
    // The phone's "left" tab offers the field even for a product with a mark, as paintPhone()
    // draws it there; openEditor() still refuses to open one for it.
    const bool showsField = desk_ ? !counted : (state_->tab() == QLatin1String("left") || !counted);
    if (showsField) {
        if (delegate_->confirmRect(row).contains(pos)) state_->confirmRow(id);
        else if (delegate_->fieldRect(row).contains(pos)) {
            if (QLineEdit* ed = openEditor(id)) ed->setFocus();
        }
    } else if (delegate_->undoRect(row).adjusted(-6, -6, 6, 6).contains(pos)) {
        StocktakePage::startDetached(state_->unmark(id));
    }
    e->accept();
}

// ---- table head -----------------------------------------------------------------------------------------

StocktakeTableHead::StocktakeTableHead(QWidget* parent) : QWidget(parent) { setFixedHeight(40); }

void StocktakeTableHead::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    // The columns come from the head's own width, so the labels line up with the cells only while
    // the head is as wide as the rows.
    const QList<QRectF> c = StocktakeRowDelegate::deskColumns(QRectF(rect()));
    p.setFont(DsType::font(12, 700));
    p.setPen(t.muted);
    const QStringList labels = {i18n::tx(QStringLiteral("Mahsulot"), QStringLiteral("Товар")),
                                i18n::tx(QStringLiteral("Hisobda"), QStringLiteral("По учёту")),
                                i18n::tx(QStringLiteral("Sanaldi"), QStringLiteral("Посчитано")),
                                i18n::tx(QStringLiteral("Farq"), QStringLiteral("Разница")),
                                i18n::tx(QStringLiteral("Holat"), QStringLiteral("Статус"))};
    for (int i = 0; i < labels.size(); ++i) {
        // The three figure columns are aligned right with an 8 px gap and the status label starts
        // 8 px in, as paintDesk() places their cells. The sixth column, for undo, gets no label.
        const bool right = i >= 1 && i <= 3;
        const QRectF r = c[i].adjusted(i == 4 ? 8 : 0, 0, right ? -8 : 0, 0);
        p.drawText(r, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(labels[i], Qt::ElideRight, r.width()));
    }
    p.setPen(QPen(t.line, 1));
    // Half a pixel up, so the 1 px line fills the bottom pixel row instead of straddling the edge.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}
