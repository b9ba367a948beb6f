#pragma once
// The content of one receipt: made from a sale detail, or by hand for the
// designer's sample receipt.

#include "core/json.h"
#include "core/models/sales.h"

#include <QList>
#include <QString>

#include <optional>

struct ReceiptLine {
    QString name;
    double qty = 0;
    double price = 0;
    std::optional<QString> unit;  // none only in hand-made lines
    std::optional<QString> imei;
    std::optional<QString> warrantyUntil;
};

struct ReceiptData {
    int64_t id = 0;
    QString createdAt;  // as the service sent it
    double total = 0;   // paid, after any bargain discount
    QString paymentType;
    std::optional<Json> payments;  // a non-empty list of maps, or none
    QList<ReceiptLine> items;
    std::optional<Json> shop;  // maps, or none
    std::optional<Json> customer;
    std::optional<Json> seller;
    double returned = 0;  // sum of the returns made against the sale
    double discount = 0;

    // Every line is listed, returned ones included; only `returned` tells the refund.
    static ReceiptData fromSale(const SaleDetail& detail);
};
