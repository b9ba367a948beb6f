#pragma once
// The state of the desk's payment screen, outside its widgets: the method,
// the cash + card split, the typed amount and what follows from them (the
// right box, the quick sums, the card's rest), and the finish that hands the
// active cart to the controller's checkout. A result that comes after the
// screen closed is dropped.

#include "screens/pos/pos_controller.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class PosPayState : public QObject {
    Q_OBJECT
public:
    using OnDone = std::function<void(PosSaleResult)>;

    struct QuickSum {
        QString label;
        int64_t amount = 0;
        bool operator==(const QuickSum&) const = default;
    };
    // The amount card's right box: its label, amount and tone ("ok", "warn", "bad").
    struct RightBox {
        QString label;
        int64_t amount = 0;
        QString tone;
        bool operator==(const RightBox&) const = default;
    };

    PosPayState(PosController* controller, OnDone onDone, PosController::OpenIntake openIntake,
                QObject* parent = nullptr);
    ~PosPayState() override;

    // ---- the rules
    // The smallest multiple of step not below value; 0 for a value of 0 or below.
    static int64_t roundUp(int64_t value, int64_t step);
    // "cash", "card", and "debt" only with the permission for it.
    static QStringList methods();
    // The method a cart that remembers `stored` opens with.
    static QString startMethod(const QString& stored);
    // The amount text a method opens with for a total.
    static QString startAmount(const QString& method, int64_t total);
    // "Aniq" at the total, then the roundings above it: at most four.
    static QList<QuickSum> quickSums(int64_t total);
    static RightBox rightBox(const QString& method, bool mixed, int64_t total, int64_t given);
    // The tile label of a method.
    static QString methodLabel(const QString& method);

    // ---- what it holds
    const QString& method() const { return method_; }
    bool mixed() const { return mixed_; }
    const QString& given() const { return given_; }
    // The cart being paid: the active cart, or the copy that went to the service
    // once the controller dropped it (until the result is handed over).
    const Cart* cart() const;
    int64_t total() const;
    int64_t givenNum() const;
    // What the card pays of a split: total - given, never below 0.
    int64_t cardRest() const;
    RightBox rightBox() const { return rightBox(method_, mixed_, total(), givenNum()); }
    QList<QuickSum> quickSums() const { return quickSums(total()); }
    // The controller's sale request runs: the finish shows a spinner and takes no taps.
    bool busy() const;
    // A finish is on its way (its dialogs or its request).
    bool finishing() const { return finishing_; }
    PosController* controller() const { return controller_; }

    // ---- operations
    void choose(const QString& method);
    void flipMixed();
    void key(const QString& key);
    void quick(int64_t amount);
    // The context opens the checkout's dialogs.
    QCoro::Task<void> finish(QWidget* context);

    // The screen is gone: what comes later changes nothing.
    void close();
    bool closed() const { return closed_; }

signals:
    void changed();

private:
    void changed_();
    void onController();

    // The desk may drop its controller before this screen.
    QPointer<PosController> controller_;
    OnDone onDone_;
    PosController::OpenIntake openIntake_;
    QString method_ = QStringLiteral("cash");
    bool mixed_ = false;
    QString given_;
    bool finishing_ = false;
    std::optional<Cart> sold_;
    bool closed_ = false;
};
