#pragma once
// The controller behind the POS desk: its own copy of the cart store, the
// shop's products with a category filter, the open cash shift and the busy
// state of a checkout. The carts' lines follow the products' latest prices. Every change of its state is told through changed(),
// synchronously, and the desk's views rebuild from it.

#include "core/carts/carts.h"
#include "core/json.h"
#include "core/models/goods.h"
#include "core/models/sales.h"
#include "core/models/shifts.h"
#include "screens/pos/pos_debt_customer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class QWidget;


// The outcome of a checkout that the service (or the outbox) took.
struct PosSaleResult {
    int64_t saleId = 0;  // negative: a temporary id of a sale held in the outbox
    int64_t total = 0;
    int64_t discount = 0;
    QString method;       // "cash", "card", "debt", or "mixed" for a split
    int64_t given = 0;
    int64_t change = 0;   // 0 for a split and for a debt sale
    QList<CartLine> lines;
    std::optional<SaleDetail> detail;  // none when it could not be read back
};

class PosController : public QObject {
    Q_OBJECT
public:
    // Switches the desk to its goods intake for a code (possibly empty).
    using OpenIntake = std::function<void(const QString& code)>;

    static constexpr int kMaxCarts = 8;

    explicit PosController(QObject* parent = nullptr);
    ~PosController() override;

    // ---- state
    const CartState& state() const { return state_; }
    const Json& saleUids() const { return uids_; }
    const QList<Product>& products() const { return products_; }
    bool loading() const { return loading_; }
    std::exception_ptr loadError() const { return loadError_; }
    const QString& category() const { return category_; }
    const std::optional<Shift>& shift() const { return shift_; }
    bool busy() const { return busy_; }
    bool saving() const { return saving_; }

    // ---- products and shift
    // The products, then (not awaited) the shift. After every change of the
    // shop's data (a sale, an intake, a saved card) the products are read
    // again by themselves, quietly: a failure keeps the ones there are.
    QCoro::Task<void> load();
    QCoro::Task<void> loadShift();
    const Cart* active() const { return state_.active(); }
    QList<Product> visible() const;
    // (name, number of products), largest first, ties in order of first appearance.
    QList<QPair<QString, int>> categories() const;
    void pickCategory(const QString& name);

    // ---- lines
    double qtyOf(int64_t productId) const;
    // "Narx o'zgardi (avval 4 000)" for a line whose product's price changed
    // since it was added or last seen; empty for the others.
    QString priceNote(int64_t cartId, int64_t productId) const { return priceNotes_.note(cartId, productId); }
    // The line last added while it is still in the active cart, else that cart's last line.
    std::optional<CartLine> lastAdded() const;
    QCoro::Task<void> add(Product product, double qty = 1);
    void step(int64_t productId, int direction);
    QCoro::Task<void> handleCode(QWidget* context, QString code, OpenIntake openIntake);

    // ---- carts
    void addCart();
    void selectCart(int64_t cartId);
    void setDiscount(int64_t discount);
    // The method chosen for the active cart, kept in memory; the store's next save writes it.
    void rememberPayment(const QString& method);
    // Saves the store and tells the listeners.
    void commit();

    // ---- the sale
    QCoro::Task<std::optional<PosSaleResult>> checkout(QWidget* context, int64_t amount, QString method,
                                                       OpenIntake openIntake, bool mixed, bool allowNegative = false);

    // Stops listening to the store and to nothing else after it; no operation may follow.
    void dispose();

signals:
    void changed();

private:
    void notify();
    void _onCarts();
    // Newer copies of products (a load, a look-up): every cart's lines of them
    // show and charge the new price, a changed line keeps a notice, the store is saved.
    void takeProducts_(const QList<Product>& fresh);
    // The answer of a product read: the rows with an id become the catalog, and the lines follow them.
    void applyProducts_(const QList<Product>& rows);
    void _onData();
    // One read at a time; a change while it runs asks for one more after it.
    QCoro::Task<void> reloadProducts_();
    Cart* cartById(int64_t id);
    // A checkout goes on only with the cart it started on.
    bool stillActive(int64_t cartId) const;
    QCoro::Task<std::optional<PosSaleResult>> checkout_(QPointer<QWidget> context, int64_t amount, QString method,
                                                        OpenIntake openIntake, bool mixed, bool allowNegative,
                                                        std::optional<PosDebtCustomer> debtor);

    CartState state_;
    Json uids_ = Json::object();
    QList<Product> products_;
    bool loading_ = true;
    std::exception_ptr loadError_;
    QString category_;
    std::optional<Shift> shift_;
    bool busy_ = false;
    // The line last added, by its cart and product; dropped when the state
    // is read anew from the store, whose lines are other lines.
    std::optional<QPair<int64_t, int64_t>> lastAdded_;
    carts::PriceNotes priceNotes_;
    bool saving_ = false;
    bool disposed_ = false;
    QMetaObject::Connection cartsLink_;
    QMetaObject::Connection dataLink_;
    bool reloading_ = false;
    bool reloadAgain_ = false;
};
