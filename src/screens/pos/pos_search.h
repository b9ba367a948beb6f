#pragma once
// The desk's search tab: a big search field typed on its own on-screen
// keyboard, a two-column grid of matching products, and a detail panel that
// sets the quantity and adds the picked product to the active cart. The view
// is built each time the tab shows; its state lives in PosSearchState.

#include "screens/pos/pos_search_state.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <cmath>
#include <functional>

class PosController;
class PosLabel;
class QLineEdit;
class QVBoxLayout;

// The results as rows for the grid (the state is the one source).
class PosSearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PosSearchModel(PosSearchState* state, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void reload();
    const Product* productAt(int row) const;
    bool selectedAt(int row) const;

private:
    PosSearchState* state_;
};

// Second line of a tile: "PLU n" (" · tarozi" for weighed goods), else the barcode.
QString posSearchCodeLine(const Product& p);

class PosSearch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 400;

    PosSearch(PosController* controller, std::function<void()> onAdded, QWidget* parent = nullptr);
    ~PosSearch() override;
    PosSearchState* state() const { return state_; }
    QLineEdit* field() const { return field_; }
    QListView* grid() const { return grid_; }
    // The key rows as built: label, value and flex of each key.
    struct Key {
        QString label, value;
        double width;
    };
    static QList<QList<Key>> keyRows();
    static int flex(double width) { return int(std::lround(width * 10)); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* searchBar();
    QWidget* keyboard();
    void rebuildPanel();
    void refresh();

    PosSearchState* state_;
    PosSearchModel* model_;
    QLineEdit* field_ = nullptr;
    PosLabel* count_ = nullptr;
    QListView* grid_ = nullptr;
    QWidget* panel_ = nullptr;
    QVBoxLayout* panelLay_ = nullptr;
    QWidget* panelBody_ = nullptr;
    bool focused_ = false;
};
