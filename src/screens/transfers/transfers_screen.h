#pragma once
// Stand-in for the transfers list: a labelled page; opened at a transfer, it
// shows that transfer's card, and the card's close brings the label back.

#include "core/i18n.h"
#include "screens/transfers/transfer_detail.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

#include <QPointer>
#include <QVBoxLayout>

#include <optional>

class TransfersScreen : public QWidget {
public:
    explicit TransfersScreen(std::optional<int64_t> transferId = std::nullopt, QWidget* parent = nullptr)
        : QWidget(parent), transferId_(transferId) {
        setObjectName(QStringLiteral("transfersScreen"));
        lay_ = new QVBoxLayout(this);
        lay_->setContentsMargins(0, 0, 0, 0);
        if (transferId && *transferId > 0) openCard(*transferId);
        else showList();
    }
    std::optional<int64_t> transferId() const { return transferId_; }
    transfer_detail::TransferDetailPage* card() const { return card_; }

private:
    void clear() {
        while (QLayoutItem* it = lay_->takeAt(0)) {
            if (QWidget* w = it->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete it;
        }
        card_ = nullptr;
    }
    void showList() {
        clear();
        auto* page = new SubPage({.title = i18n::t(QStringLiteral("trEntry")),
                                  .body = new StandInBody(i18n::t(QStringLiteral("trEntry")),
                                                          {QStringLiteral("transfer: ") +
                                                           (transferId_ ? QString::number(*transferId_) : QStringLiteral("none"))})});
        lay_->addWidget(page);
        if (isVisible()) page->show();
    }
    void openCard(int64_t id) {
        clear();
        QPointer<TransfersScreen> self(this);
        card_ = new transfer_detail::TransferDetailPage(id, [self] {
            if (self) self->showList();
        }, [] {});
        lay_->addWidget(card_);
        if (isVisible()) card_->show();
    }

    std::optional<int64_t> transferId_;
    QVBoxLayout* lay_;
    QPointer<transfer_detail::TransferDetailPage> card_;
};
