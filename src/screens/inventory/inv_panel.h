#pragma once
// The quick-edit panel beside the desk stock table: name, the prices of the
// product's basis, the stock with a stepper and its level, saved with the
// card's PATCH request without leaving the table.

#include "core/json.h"
#include "core/models/goods.h"
#include "core/units.h"
#include "screens/inventory/inv_derive.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class DsButton;
class DsIconButton;
class ProductFieldBox;

namespace inv_panel {

struct Texts {
    QString name, cost, sell, stock;
};
struct Rights {
    bool priceEdit = true;
    bool costView = true;
};
// The PATCH body of the panel; none for an empty name.
std::optional<Json> saveBody(const Product& p, const PriceBasis& basis, const Texts& texts, const QString& stockText0,
                             double stockBase, Rights rights, const InvShop& shop);
// The stored unit price shown for the basis, rounded half up and grouped.
QString priceText(double unitPrice, const PriceBasis& basis);
// (sell - cost) / cost * 100, halves away from zero; none when the cost is below 1.
std::optional<int64_t> markupPercent(int64_t cost, int64_t sell);
// "+25% · 1 000 so‘m", "-10% · -500 so‘m".
QString markupText(int64_t percent, int64_t diff);
struct Level {
    double fill = 0;  // 0..1
    QString tone;     // "ok", "warn", "bad"
};
Level level(double qty, double limit);
// The stock after a step: never below 0.
double stepped(double qty, int delta);

} // namespace inv_panel

// The bar under the stepper: filled and toned by the stock and its limit.
class InvLevelBar : public QWidget {
    Q_OBJECT
public:
    explicit InvLevelBar(QWidget* parent = nullptr);
    void setLevel(const inv_panel::Level& l);
    const inv_panel::Level& level() const { return level_; }
    QSize sizeHint() const override { return QSize(200, 8); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    inv_panel::Level level_;
};

class InvEditPanel : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onClose, onSaved, onOpen;
    };
    static constexpr int kWidth = 380;
    InvEditPanel(const Product& product, const InvShop& shop, Callbacks cb, QWidget* parent = nullptr);
    ~InvEditPanel() override;

    // The host's product after a rebuild: the same data object changes nothing,
    // anything else drops the typing and starts from the stored values.
    void setProduct(const Product& product);
    const Product& product() const { return product_; }

    QCoro::Task<void> save();
    void step(int delta);
    double qty() const;
    bool saving() const { return saving_; }
    double stockBase() const { return stockBase_; }
    QString stockText0() const { return stockText0_; }
    std::optional<Json> body() const;

    ProductFieldBox* nameBox() const { return name_; }
    ProductFieldBox* costBox() const { return cost_; }
    ProductFieldBox* sellBox() const { return sell_; }
    QLineEdit* stockEdit() const { return stock_; }
    DsIconButton* minusButton() const { return minus_; }
    DsIconButton* plusButton() const { return plus_; }
    DsButton* saveButton() const { return saveButton_; }
    DsButton* cancelButton() const { return cancel_; }
    InvLevelBar* levelBar() const { return bar_; }
    QWidget* markupStrip() const { return markup_; }
    QLabel* markupLabel() const { return markupValue_; }

private:
    void init();
    void refresh();
    void close();
    void saveFailed(std::exception_ptr failure);

    Product product_;
    InvShop shop_;
    Callbacks cb_;
    inv_panel::Rights rights_;
    PriceBasis basis_;
    QString stockText0_;
    double stockBase_ = 0;
    bool saving_ = false;
    bool closed_ = false;

    QWidget* body_ = nullptr;
    ProductFieldBox *name_ = nullptr, *cost_ = nullptr, *sell_ = nullptr;
    QLineEdit* stock_ = nullptr;
    DsIconButton *minus_ = nullptr, *plus_ = nullptr;
    InvLevelBar* bar_ = nullptr;
    QWidget* markup_ = nullptr;
    QLabel *markupTitle_ = nullptr, *markupValue_ = nullptr;
    DsButton *saveButton_ = nullptr, *cancel_ = nullptr;
};
