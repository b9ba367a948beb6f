// The sale screen's cart lines and result tiles: the card of the active cart's
// lines, kept tile by tile across rebuilds.
#include "screens/kassa/sale_mode.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "screens/kassa/cart_line_tile.h"
#include "screens/kassa/qty_box.h"
#include "screens/kassa/sale_results.h"
#include "ui/ds_controls.h"
#include "ui/toast.h"

#include <QHash>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QString SaleMode::_itemLine(const Product& product) {
    return shop_types::itemLine(session::shopType.value_or(QString()), product.proba().value_or(QString()),
                                product.size().value_or(QString()), product.stone().value_or(QString()),
                                product.weightG());
}

CartLineTile* SaleMode::lineTile(int64_t productId) const {
    const Cart* a = active();
    if (!a) return nullptr;
    return lineTiles_.value(QtyBox::keyOf(a->id, productId)).data();
}

CartLineTile* SaleMode::_cartLineTile(const QString& key, const CartLine& line) {
    const int64_t pid = line.product.id().value_or(0);
    QPointer<SaleState> st(state_);
    CartLineTile::Hooks hooks{
        .step = [st, pid](int direction) {
            if (st) st->_changeQty(pid, direction);
        },
        .typed = [st, pid](double qty) {
            if (st) st->_setQty(pid, qty);
        },
    };
    const QString detail = cart_lines::detailText(_itemLine(line.product), line.product);
    return new CartLineTile(key, line.product, line.qty, detail, std::move(hooks));
}

void SaleMode::rebuildLines() {
    const Cart* a = active();
    const bool has = a && !a->lines.isEmpty();
    linesGap_->setFixedHeight(!searchSection_->isHidden() ? 12 : 4);
    linesGap_->setVisible(has);
    if (!linesCard_) {
        linesList_ = new QWidget;
        auto* listLay = new QVBoxLayout(linesList_);
        listLay->setContentsMargins(0, 0, 0, 0);
        listLay->setSpacing(0);
        auto* card = new DsCard(linesList_);
        card->setObjectName(QStringLiteral("kassaLines"));
        card->setPadding(QMargins(12, 4, 12, 4));
        card->setRadius(24);
        linesCard_ = card;
        linesSlot_->layout()->addWidget(card);
    }
    linesSlot_->setVisible(has);

    // Newest first; the key ties a tile (and the box being edited) to one product in one cart.
    // The store may hold one product twice: the first line is the one the steppers change, shown where the last is.
    QStringList keys;
    QList<const CartLine*> shown;
    QSet<QString> keySet;
    if (has) {
        QHash<int64_t, const CartLine*> firstOf;
        firstOf.reserve(a->lines.size());
        for (const CartLine& l : a->lines)
            if (!firstOf.contains(l.product.id().value_or(0))) firstOf.insert(l.product.id().value_or(0), &l);
        for (int i = int(a->lines.size()) - 1; i >= 0; --i) {
            const CartLine& l = a->lines[i];
            const int64_t pid = l.product.id().value_or(0);
            const QString key = QtyBox::keyOf(a->id, pid);
            if (keySet.contains(key)) continue;
            keySet.insert(key);
            keys << key;
            shown << firstOf.value(pid);
        }
    }
    for (auto it = lineTiles_.begin(); it != lineTiles_.end();) {
        if (keySet.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        // Its own minus may be what removed the line: it goes after the tap is done.
        if (CartLineTile* gone = it.value()) {
            gone->hide();
            gone->setParent(nullptr);
            gone->deleteLater();
        }
        it = lineTiles_.erase(it);
    }
    auto* lay = static_cast<QVBoxLayout*>(linesList_->layout());
    for (int i = 0; i < keys.size(); ++i) {
        const CartLine* first = shown[i];
        CartLineTile* tile = lineTiles_.value(keys[i]);
        if (!tile) {
            tile = _cartLineTile(keys[i], *first);
            lineTiles_.insert(keys[i], tile);
        }
        // The product may be a newer copy than the tile's: its price, stock and notice follow.
        // The detail is read only for a copy that differs from the tile's.
        const int64_t pid = first->product.id().value_or(0);
        const bool sameProduct = first->product.map() == tile->product().map();
        tile->setLine(first->product, first->qty,
                      sameProduct ? QString() : cart_lines::detailText(_itemLine(first->product), first->product),
                      state_->_priceNote(a->id, pid));
        tile->setDivider(i > 0);
        // Only a tile out of its place moves: a new line on top moves none of the others.
        QLayoutItem* at = i < lay->count() ? lay->itemAt(i) : nullptr;
        if (!at || at->widget() != tile) {
            lay->removeWidget(tile);
            lay->insertWidget(i, tile);
        }
        if (tile->isHidden()) tile->show();
    }
}

ResultTile* SaleMode::_resultTile(const Product& product) {
    QPointer<SaleState> st(state_);
    auto* tile = new ResultTile(product, _itemLine(product), [st, product] {
        if (st) async::detach(st->_addToCart(product), QStringLiteral("kassa: add to cart"));
    });
    tile->setObjectName(QStringLiteral("kassaResult-%1").arg(product.id().value_or(0)));
    return tile;
}
