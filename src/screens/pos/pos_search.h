#pragma once
// The desk's search tab: a big search field typed on its own on-screen
// keyboard, a two-column grid of matching products, and a detail panel that
// sets the quantity and adds the picked product to the active cart. The view
// is built each time the tab shows; its state lives in PosSearchState.

#include "screens/pos/pos_search_state.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QWidget>

#include <cmath>
#include <functional>
#include <optional>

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

class PosLookTween;

// The results in two columns over whatever width the grid gets. The picked
// tile's border eases in while the one picked before eases out, and a tile
// shrinks a little while it is pressed.
class PosSearchGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int kMinTileWidth = 250;
    static constexpr int kBorderMs = 160;
    static constexpr double kPressedScale = 0.94;

    explicit PosSearchGrid(QWidget* parent = nullptr);
    // Two columns; a grid too narrow for two readable tiles takes one.
    int cellWidth() const;
    void setPicked(std::optional<int64_t> productId);
    // 0 for a plain tile, 1 for the picked one, in between while it changes.
    double borderOf(int64_t productId) const;
    int pressedRow() const { return pressed_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    PosLookTween* borderRun(int64_t productId);

    std::optional<int64_t> picked_;
    QHash<int64_t, PosLookTween*> borders_;
    int pressed_ = -1;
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
    PosSearchGrid* grid() const { return grid_; }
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
    PosSearchGrid* grid_ = nullptr;
    QWidget* panel_ = nullptr;
    QVBoxLayout* panelLay_ = nullptr;
    QWidget* panelBody_ = nullptr;
    bool focused_ = false;
};
