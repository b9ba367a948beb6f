#pragma once
// The state of the desk's sale-done screen, outside its widgets: the sale, the
// seller printed on the preview and the receipt step ("ask", "printed",
// "skip"), with the print, and the texts of the pills and of the receipt
// preview as they follow from the sale and the signed-in shop.

#include "screens/pos/pos_controller.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

struct ReceiptData;

class PosDoneState : public QObject {
    Q_OBJECT
public:
    PosDoneState(PosSaleResult result, QString seller, QObject* parent = nullptr);
    ~PosDoneState() override;

    const PosSaleResult& result() const { return result_; }
    const QString& seller() const { return seller_; }
    // "ask", "printed" or "skip".
    const QString& receiptState() const { return receipt_; }
    bool printing() const { return printing_; }

    // ---- texts
    static QString methodName(const QString& method);
    // The method pill, and for cash the change pill (empty otherwise).
    QString methodPill() const;
    QString changePill() const;
    QString question() const;
    QString status() const;
    QString printText() const;

    // ---- the preview
    // The signed-in shop's "receipt_paper_mm" (0 without the key), 80 without a shop.
    static int paperMm();
    // "address · +998 ...", only the parts that are not blank; empty without both.
    static QString shopContact();
    struct Line {
        QString name, detail, sum;
        bool operator==(const Line&) const = default;
    };
    static Line previewLine(const CartLine& line);
    QList<Line> previewLines() const;
    // The rows under the lines: the discount (only above 0) and the money rows after the total.
    QList<QPair<QString, QString>> discountRows() const;
    QList<QPair<QString, QString>> moneyRows() const;
    // "Chek № <id>" and the sale's time ("" without the detail).
    QString receiptNo() const;
    QString receiptTime() const;
    bool canSend() const { return result_.detail.has_value(); }

    // ---- operations
    void skip();
    // Prints the sale's receipt through the print service; without the detail the "error" toast.
    QCoro::Task<void> print();
    void close();

    // What prints a receipt, true once it printed; none is the print service (tests put a failing one here).
    using Printer = std::function<QCoro::Task<bool>(ReceiptData)>;
    static inline Printer printer_;

signals:
    void changed();

private:
    void changed_();

    PosSaleResult result_;
    QString seller_;
    QString receipt_ = QStringLiteral("ask");
    bool printing_ = false;
    bool closed_ = false;
};
