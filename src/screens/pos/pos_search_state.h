#pragma once
// The state of the desk's search tab, outside its widgets: the query, the
// results (the loaded products at once, the service's answer from two
// characters on), the picked product and the quantity to add. Only the newest
// run may replace the results.

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class PosController;

class PosSearchState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTyped = 24;
    static constexpr int kDebounceMs = 250;
    static constexpr double kMaxQty = 99999;

    PosSearchState(PosController* controller, std::function<void()> onAdded, QObject* parent = nullptr);
    ~PosSearchState() override;

    const QString& text() const { return text_; }
    const QList<Product>& results() const { return results_; }
    const std::optional<Product>& sel() const { return sel_; }
    double qty() const { return qty_; }
    int seq() const { return seq_; }
    bool debouncePending() const { return debounceAt_.has_value(); }

    // One key of the on-screen keyboard: "⌫", "clear" or text to append
    // (refused past 24 characters). The field then shows the result.
    void type(const QString& key);
    // What a hardware keyboard typed into the field: no length limit.
    void edited(const QString& text);
    // Enter in the field and the "search" key: a run at once.
    void submit();
    // A pending run whose time has come starts (tests move the clock, then call it).
    void checkDebounce();

    QCoro::Task<void> run();
    static bool tovarMosLocal(const QString& query, const Product& product);
    // What the match reads of a product, read once per load of the products.
    struct Key {
        QString nameLower, barcode, plu;
        static Key of(const Product& p);
    };
    static bool matchesLocal(const QString& lowerQuery, const Key& key);
    void pickDefault();
    void select(const Product& product);
    double step() const;
    void setQty(double x);
    QCoro::Task<void> add();

    // ---- what the view reads
    static bool weighed(const Product& p);
    static QString unitOf(const Product& p);
    // The quantity as the stepper shows it: "1,250" for weighed goods.
    QString qtyShown() const;
    QList<double> chips() const;
    double unitPrice() const;
    // Unit price times quantity, to a whole so'm, halves up.
    int64_t total() const;

    // Stops the pending run; answers that come later change nothing.
    void close();

signals:
    void changed();
    // The field's text was set from here (keys, clear), the caret goes to its end.
    void textReplaced(const QString& text);

private:
    void changed_();
    void cancelDebounce();

    PosController* controller_;
    std::function<void()> onAdded_;
    QString text_;
    QList<Product> results_;
    // The keys of the products they were read from (the controller's list, shared).
    QList<Product> keyedFrom_;
    QList<Key> keys_;
    std::optional<Product> sel_;
    double qty_ = 1;
    int seq_ = 0;
    std::optional<int64_t> debounceAt_;
    QTimer timer_;
    bool closed_ = false;
};
