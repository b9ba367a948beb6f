#pragma once
// The state of the desk's return by scan, outside its widgets: the code's
// answer (the product and the sales it may go back to), the chosen sale, the
// quantity, the reason and the way the money goes back, the look-up and the
// save in flight, and what was returned since the screen opened.

#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class PosCodeNotifier;

class PosReturnState : public QObject {
    Q_OBJECT
public:
    // Listens to the frame's codes while it lives.
    explicit PosReturnState(PosCodeNotifier* codes, QObject* parent = nullptr);
    ~PosReturnState() override;

    const std::optional<ReturnLookup>& data() const { return data_; }
    int index() const { return index_; }
    double qty() const { return qty_; }
    int reason() const { return reason_; }
    const QString& refund() const { return refund_; }
    bool saving() const { return saving_; }
    bool looking() const { return looking_; }
    int doneCount() const { return doneCount_; }
    double doneSum() const { return doneSum_; }
    bool closed() const { return closed_; }

    // ---- rules
    // The four reasons in the language shown (and sent).
    static QStringList reasons();
    static bool debtPart(const ReturnCandidate& c);
    static QString defaultRefund(const ReturnCandidate& c);
    static QString payName(const QString& paymentType);
    static QString refundName(const QString& type);
    // "Bugun, 14:05", "Kecha, 14:05", else "dd.mm HH:MM", by the shop's day; unparsed text as it is.
    static QString when(const QString& serverText, const std::optional<QDateTime>& now = std::nullopt);
    // The customer name, else "Mijozsiz".
    static QString customerOf(const ReturnCandidate& c);

    QList<ReturnCandidate> candidates() const;
    std::optional<ReturnCandidate> cand() const;
    std::optional<Product> product() const;
    QString unit() const;
    // The price shown: the chosen sale's, else the product's.
    double price() const;
    // "cash", "card", and "debt" only for a sale with a debt part.
    QStringList refundTypes() const;
    bool canMinus() const { return qty_ > 1; }
    bool canPlus() const;
    int64_t refundSum() const;
    bool canSubmit() const;

    // ---- what the user does
    void onCode();
    QCoro::Task<void> lookup(QString code);
    void apply(const ReturnLookup& answer);
    void choose(int index);
    void minus();
    void plus();
    void all();
    void setReason(int index);
    void setRefund(const QString& type);
    QCoro::Task<void> submit();

    // Stops listening; answers that come later change nothing.
    void close();

signals:
    void changed();

private:
    QPointer<PosCodeNotifier> codes_;
    std::optional<ReturnLookup> data_;
    int index_ = 0;
    double qty_ = 1;
    int reason_ = 0;
    QString refund_ = QStringLiteral("cash");
    bool saving_ = false;
    bool looking_ = false;
    int doneCount_ = 0;
    double doneSum_ = 0;
    // Raised by every applied answer: a save clears only the answer it was made for.
    int dataNo_ = 0;
    bool closed_ = false;
};
