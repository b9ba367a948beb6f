#pragma once
// The paper-receipt preview of one sale, beside the history's desk table and
// in the sale card's wide layout: the sale as its paper receipt reads, with
// the return, send and print buttons under it.

#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class DsButton;
class QVBoxLayout;

// What the preview knows and does apart from its looks. Loads are numbered:
// only the answer of the latest one, for the sale now asked for, is kept.
class ReceiptPreviewState : public QObject {
    Q_OBJECT
public:
    explicit ReceiptPreviewState(int64_t saleId, QObject* parent = nullptr);

    int64_t saleId() const { return saleId_; }
    // Another sale: the held one stops showing at once.
    void setSaleId(int64_t saleId);
    // The detail shown: the held one only while it is of the sale asked for.
    std::optional<SaleDetail> shown() const;
    std::exception_ptr error() const { return error_; }
    bool sending() const { return sending_; }
    bool printing() const { return printing_; }
    int loadSeq() const { return loadSeq_; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _print(SaleDetail detail);
    QCoro::Task<void> _send(QWidget* context, int64_t saleId);

    // The state as the gallery and tests hand it in.
    void applyDetail(const SaleDetail& d);
    void applyError(std::exception_ptr e);

signals:
    void changed();

private:
    int64_t saleId_;
    std::optional<SaleDetail> detail_;
    std::exception_ptr error_;
    bool sending_ = false, printing_ = false;
    int loadSeq_ = 0;
};

class SaleReceiptPreview : public QWidget {
    Q_OBJECT
public:
    // onReturn, when given, takes the return instead of opening the sale card.
    using OnReturn = std::function<QCoro::Task<void>(SaleDetail detail)>;
    struct Opts {
        bool autoLoad = true;  // false: the gallery hands the state in
    };

    explicit SaleReceiptPreview(int64_t saleId, std::optional<bool> showSeller = std::nullopt,
                                std::function<void()> onChanged = {}, OnReturn onReturn = {},
                                QWidget* parent = nullptr);
    SaleReceiptPreview(int64_t saleId, std::optional<bool> showSeller, std::function<void()> onChanged,
                       OnReturn onReturn, Opts opts, QWidget* parent = nullptr);
    int64_t saleId() const { return st_->saleId(); }
    // Another sale: the old one disappears at once and the new one loads.
    void setSaleId(int64_t saleId);
    ReceiptPreviewState* state() const { return st_; }

    // Money as the paper shows it: floor(x + 0.5), grouped, "-" before a negative.
    static QString moneyText(double x);
    // The left column of a line: "qty × price", and " · −returned" after a return.
    static QString lineLeft(const SaleItem& item);
    // The status pill (tone, text) of a shown sale.
    static QPair<QString, QString> pill(const SaleDetail& d);

    QCoro::Task<void> _return(SaleDetail detail);

signals:
    void rebuilt();

private:
    void rebuild();
    QWidget* header(const std::optional<SaleDetail>& d);
    QWidget* paper(const std::optional<SaleDetail>& d);
    QWidget* buttons(const std::optional<SaleDetail>& d);

    ReceiptPreviewState* st_;
    std::optional<bool> showSeller_;
    std::function<void()> onChanged_;
    OnReturn onReturn_;
    QVBoxLayout* lay_ = nullptr;
    QWidget* content_ = nullptr;
};

// The dashed divider of the paper: dashes of 6 every 10 in the line colour.
class ReceiptDash : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptDash(QWidget* parent = nullptr);
    // The dashes' spans across a width: [start, end) pairs, the last cut at the edge.
    static QList<QPair<int, int>> dashes(int width);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The decorative QR mark: a checkerboard of 4-px cells and a scanning laser.
class ReceiptQrMark : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptQrMark(QWidget* parent = nullptr);
    // Whether the cell at row r and column c is filled.
    static bool filled(int r, int c) { return (r + c) % 2 == 0; }
    static int cells(int side) { return side / 4; }

protected:
    void paintEvent(QPaintEvent*) override;
};
