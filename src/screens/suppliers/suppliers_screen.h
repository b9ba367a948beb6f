#pragma once
// What the shop owes its suppliers: the total, one card per supplier on a
// narrow content, and from 900 pixels the desk layout, a list pane with the
// selected supplier's card beside it. A debt recorded under a new name is how
// a supplier joins the list.

#include "screens/suppliers/supplier_card.h"
#include "screens/suppliers/supplier_rows.h"
#include "screens/suppliers/suppliers_state.h"
#include "ui/ds_controls.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

class SuppliersScreen : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersScreen(QWidget* parent = nullptr);
    // autoLoad false: the gallery and tests hand the state in.
    explicit SuppliersScreen(bool autoLoad, QWidget* parent = nullptr);

    SuppliersState* state() const { return st_; }
    bool deskShown() const { return desk_; }
    bool headerAddShown() const { return headerAdd_; }
    // The desk's embedded card, null in the narrow layout or without a selection.
    SupplierDetailPage* embeddedCard() const { return card_; }
    // The desk's list pane and the narrow layout's cards (null when not shown).
    SupplierListView* pcList() const { return pcList_; }
    SupplierListView* cardList() const { return cards_; }
    int rebuilds() const { return rebuilds_; }

    QCoro::Task<void> _load() { return st_->load(); }
    QCoro::Task<void> _open(Supplier s);
    QCoro::Task<void> _add();

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void rebuild();
    bool stillShown() const;
    int contentWidth() const;
    int windowWidth() const;
    QWidget* body();
    QWidget* phone(const QList<Supplier>& items);
    QWidget* summary(const QList<Supplier>& items);
    QWidget* wide(const QList<Supplier>& items);
    QWidget* emptyView(bool withButton);

    SuppliersState* st_;
    bool autoLoad_;
    QVBoxLayout* lay_;
    QWidget* page_ = nullptr;
    QPointer<SupplierDetailPage> card_;
    QPointer<class QAbstractScrollArea> scroll_;
    QPointer<SupplierListView> pcList_, cards_;
    int64_t cardId_ = 0;
    bool desk_ = false;
    bool headerAdd_ = true;
    bool built_ = false;
    int rebuilds_ = 0;
};
