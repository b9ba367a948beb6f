#pragma once
// The branch group of the signed-in shop and the branches page.

#include "core/models/model.h"

// A shop of the signed-in shop's group.
class GroupShop : public JsonView {
    ZELMORA_MODEL(GroupShop, JsonView)
    int64_t id() const { return i("id"); }
    QString name() const { return s("name"); }
    std::optional<QString> address() const { return sN("address"); }
    bool isMain() const { return b("is_main"); }
    // The signed-in shop.
    bool current() const { return b("current"); }
    bool blocked() const { return b("blocked"); }
    bool closed() const { return b("closed"); }
};

class GroupInfo : public JsonView {
    ZELMORA_MODEL(GroupInfo, JsonView)
    QList<GroupShop> branches() const { return models::mapList<GroupShop>(*this, "branches"); }
    // The signed-in shop is a branch, not the main shop.
    bool isBranch() const { return b("is_branch"); }
    // The main shop's name.
    QString rootName() const { return s("root_name"); }
};

// A shop of the branches page.
class BranchRow : public JsonView {
    ZELMORA_MODEL(BranchRow, JsonView)
    int64_t employees() const { return i("employees"); }
    int64_t pendingTransfers() const { return i("pending_transfers"); }
};

class BranchesInfo : public JsonView {
    ZELMORA_MODEL(BranchesInfo, JsonView)
    QList<BranchRow> shops() const { return models::mapList<BranchRow>(*this, "shops"); }
    int64_t currentId() const { return i("current_id"); }
    bool canCreate() const { return b("can_create"); }
    // The most branches the group may have.
    int64_t maxBranches() const { return i("max_branches"); }
};
