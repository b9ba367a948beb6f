#pragma once
// The sheet shown once a sale is recorded: the success badge, the sum, how it
// was paid and its receipt number, three receipt tiles (share, print,
// download) and the button back to the next cart. Each tile closes the sheet
// and then acts on the sale's receipt. A sale the service booked at another
// total than the one taken at the desk gets a warning and both figures instead
// of the plain success.

#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class DsButton;
class QLabel;

namespace after_sale {

// The values a tile closes the sheet with.
inline const QString kShare = QStringLiteral("share");
inline const QString kPrint = QStringLiteral("print");
inline const QString kDownload = QStringLiteral("download");

// The muted line under the sum: how it was paid (each method of a split with
// its amount), time, receipt number, joined by " · ".
QString detailLine(const SaleDetail& detail);
// How the sale was paid: the label of its one method, or every method of its
// payments with its amount ("Naqd 12 000 + Karta 20 000").
QString paidLine(const SaleDetail& detail);

// Shows the sheet over the context and waits until it closes; a tile's action
// runs on the context after the sheet has gone. collected: the sum taken at
// the desk, compared with the sale's "total".
QCoro::Task<void> showAfterSale(QWidget* context, SaleDetail detail, std::optional<int64_t> collected = std::nullopt);

} // namespace after_sale

// One receipt tile: an icon over a one-line label on the raised surface.
class ReceiptTile : public QWidget {
    Q_OBJECT
public:
    ReceiptTile(const QString& icon, const QString& label, std::function<void()> action, QWidget* parent = nullptr);
    QString label() const { return label_; }
    void tap();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString label_;
    std::function<void()> action_;
};

// The 76-px success circle with its check mark, ring, glow and confetti.
class SuccessBadge : public QWidget {
    Q_OBJECT
public:
    explicit SuccessBadge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The sheet's content.
class AfterSaleBody : public QWidget {
    Q_OBJECT
public:
    AfterSaleBody(const SaleDetail& detail, QWidget* sheet, std::optional<int64_t> collected = std::nullopt,
                  QWidget* parent = nullptr);
    QString titleShown() const;
    QString totalShown() const;
    QString lineShown() const;
    // The service's total is not the one taken: the warning and both figures show.
    bool totalDiffers() const { return differs_; }
    // "Kassada olindi: …" over "Yozildi: …"; empty when the totals agree.
    QString differenceShown() const;
    QList<ReceiptTile*> tiles() const { return tiles_; }
    DsButton* newCartButton() const { return newCart_; }

private:
    QPointer<QWidget> sheet_;
    QLabel* title_;
    QLabel* total_;
    QLabel* line_;
    QLabel* difference_ = nullptr;
    bool differs_ = false;
    QList<ReceiptTile*> tiles_;
    DsButton* newCart_;
};
