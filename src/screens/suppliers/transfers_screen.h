#pragma once
// Stand-in for the branch-transfers screen: a labelled page that shows the
// transfer it was asked to open at start.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

#include <optional>

class TransfersScreen : public SubPage {
public:
    explicit TransfersScreen(std::optional<int64_t> transferId = std::nullopt, QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("trEntry")),
                   .body = new StandInBody(i18n::t(QStringLiteral("trEntry")),
                                           {QStringLiteral("transfer: ") +
                                            (transferId ? QString::number(*transferId) : QStringLiteral("none"))})},
                  parent),
          transferId_(transferId) {
        setObjectName(QStringLiteral("transfersScreen"));
    }
    std::optional<int64_t> transferId() const { return transferId_; }

private:
    std::optional<int64_t> transferId_;
};
