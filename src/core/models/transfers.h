#pragma once
// Transfers of goods between the branches of a group.

#include "core/models/model.h"

// One transfer between two branches.
class TransferRow : public JsonView {
    ZELMORA_MODEL(TransferRow, JsonView)
    int64_t id() const { return i("id"); }
    // "pending", "accepted", "rejected"; anything else counts as cancelled.
    QString status() const { return s("status"); }
    // "in" when the goods come to the viewing shop; anything else is outgoing.
    QString direction() const { return s("direction"); }
    QString fromName() const { return s("from_name"); }
    QString toName() const { return s("to_name"); }
    QString createdAt() const { return s("created_at"); }
    std::optional<QString> createdByName() const { return sN("created_by_name"); }
    std::optional<QString> note() const { return sN("note"); }
    int64_t linesCount() const { return i("lines_count"); }
    // Lines received short.
    std::optional<int64_t> shortageLines() const { return iN("shortage_lines"); }
    double totalSell() const { return n("total_sell"); }
    std::optional<double> totalCost() const { return nN("total_cost"); }
    // The service sends the key (even as null) only to a viewer allowed to see costs.
    bool hasCost() const { return models::hasKey(*this, "total_cost"); }
    std::optional<double> receivedSell() const { return nN("received_sell"); }
    std::optional<double> receivedCost() const { return nN("received_cost"); }
    std::optional<QString> decidedAt() const { return sN("decided_at"); }
    std::optional<QString> decidedByName() const { return sN("decided_by_name"); }
    std::optional<QString> decisionNote() const { return sN("decision_note"); }
};

// A line of a transfer.
class TransferItem : public JsonView {
    ZELMORA_MODEL(TransferItem, JsonView)
    int64_t id() const { return i("id"); }
    QString name() const { return s("name"); }
    QString unit() const { return s("unit", QStringLiteral("dona")); }
    double qtySent() const { return n("qty_sent"); }
    double sellPrice() const { return n("sell_price"); }
    std::optional<QString> barcode() const { return sN("barcode"); }
    QStringList barcodes() const { return json::asStrList((*this)["barcodes"]); }
    // The service's proposal for receiving the line.
    std::optional<JsonView> suggestion() const { return m("suggestion"); }
    std::optional<double> qtyReceived() const { return nN("qty_received"); }
    // The receiving shop's product the line went to.
    std::optional<JsonView> toProduct() const { return m("to_product"); }
    // How the line was received.
    std::optional<JsonView> outcome() const { return m("outcome"); }
    QList<JsonView> slices() const { return l("slices"); }
    // The product details of the line (proba, weight_g, size, imei, ...).
    JsonView meta() const { return models::objectOrEmpty<JsonView>(*this, "meta"); }
};

// One transfer with its lines and what the viewing shop may do with it.
class TransferDetail : public JsonView {
    ZELMORA_MODEL(TransferDetail, JsonView)
    TransferRow transfer() const { return models::objectOrEmpty<TransferRow>(*this, "transfer"); }
    QList<TransferItem> items() const { return models::mapList<TransferItem>(*this, "items"); }
    JsonView viewer() const { return models::objectOrEmpty<JsonView>(*this, "viewer"); }
    QString side() const { return viewer().s("side"); }
    bool canAccept() const { return viewer().b("can_accept"); }
    bool canCancel() const { return viewer().b("can_cancel"); }
    bool canCreate() const { return viewer().b("can_create"); }
    // The send repeated an earlier request with the same client uid.
    bool duplicate() const { return b("duplicate"); }
};

// A product of the receiving shop that a line may be mapped to.
class TransferBrief : public JsonView {
    ZELMORA_MODEL(TransferBrief, JsonView)
    int64_t id() const { return i("id"); }
    QString name() const { return s("name"); }
    QString unit() const { return s("unit", QStringLiteral("dona")); }
    double stock() const { return n("stock"); }
    // Counted in an open stocktake.
    bool inStocktake() const { return b("in_stocktake"); }
    std::optional<QString> proba() const { return sN("proba"); }
    std::optional<QString> size() const { return sN("size"); }
    std::optional<double> weightG() const { return nN("weight_g"); }
    std::optional<QString> imageUrl() const { return sN("image_url"); }
};

class TransferSummary : public JsonView {
    ZELMORA_MODEL(TransferSummary, JsonView)
    bool hasAny() const { return b("has_any"); }
    int64_t incomingPending() const { return i("incoming_pending"); }
    int64_t outgoingPending() const { return i("outgoing_pending"); }
    // The number of branches goods can be sent to.
    int64_t targets() const { return i("targets"); }
};
