#pragma once
// The sheet shown once a sale is recorded: the success badge, the sum, how it
// was paid and its receipt number, three receipt tiles (share, print,
// download) and the button back to the next cart. Each tile closes the sheet
// and then acts on the sale's receipt.

#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DsButton;
class QLabel;

namespace after_sale {

// The values a tile closes the sheet with.
inline const QString kShare = QStringLiteral("share");
inline const QString kPrint = QStringLiteral("print");
inline const QString kDownload = QStringLiteral("download");

// The muted line under the sum: payment label, time, receipt number, joined by " · ".
QString detailLine(const SaleDetail& detail);

// Shows the sheet over the context and waits until it closes; a tile's action
// runs on the context after the sheet has gone.
QCoro::Task<void> showAfterSale(QWidget* context, SaleDetail detail);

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
    AfterSaleBody(const SaleDetail& detail, QWidget* sheet, QWidget* parent = nullptr);
    QString titleShown() const;
    QString totalShown() const;
    QString lineShown() const;
    QList<ReceiptTile*> tiles() const { return tiles_; }
    DsButton* newCartButton() const { return newCart_; }

private:
    QPointer<QWidget> sheet_;
    QLabel* title_;
    QLabel* total_;
    QLabel* line_;
    QList<ReceiptTile*> tiles_;
    DsButton* newCart_;
};
