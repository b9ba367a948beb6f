#pragma once
// Stand-in for the stock screen: takes its key and an optional transfer id;
// with an id of 1 or more it opens the transfer after its first frame (here:
// shows the transfer it got), and again when rebuilt with another positive id.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

#include <QPointer>
#include <QTimer>

#include <optional>

class InventoryScreen : public SubPage {
public:
    explicit InventoryScreen(const QString& key, std::optional<int> transferId = std::nullopt, QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navInventory")),
                   .body = new StandInBody(i18n::t(QStringLiteral("navInventory")), {QStringLiteral("key: ") + key})},
                  parent) {
        setObjectName(QStringLiteral("inventoryScreen"));
        setProperty("bodyKey", key);
        setTransfer(transferId);
    }
    // A rebuild with another id.
    void setTransfer(std::optional<int> transferId) {
        if (!transferId || *transferId < 1 || transferId == openedTransfer_) return;
        QPointer<InventoryScreen> self(this);
        const int id = *transferId;
        QTimer::singleShot(0, this, [self, id] {
            if (!self) return;
            self->openedTransfer_ = id;
            if (auto* b = qobject_cast<StandInBody*>(self->body())) b->setFact(QStringLiteral("transfer"), QString::number(id));
        });
    }
    std::optional<int> openedTransfer() const { return openedTransfer_; }

private:
    std::optional<int> openedTransfer_;
};
