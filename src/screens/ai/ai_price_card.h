#pragma once
// Stand-in for the price-change card: the interface the conversation places
// and calls; the draft's note and its count are shown.

#include "core/i18n.h"
#include "core/models/ai.h"
#include "ui/ds_controls.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QLabel>
#include <QList>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>

class AiPriceCard : public DsCard {
public:
    AiPriceCard(int64_t draftId, QString note, int64_t count, QList<AiPriceItem> items, std::function<void()> onClose,
                std::function<void()> onApplied, QWidget* parent = nullptr)
        : DsCard(nullptr, parent), draftId_(draftId), note_(std::move(note)), count_(count), items_(std::move(items)),
          onClose_(std::move(onClose)), onApplied_(std::move(onApplied)) {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        col->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Narx o'zgarishi: {n} ta"), QStringLiteral("Изменение цен: {n}"),
                                               {{QStringLiteral("n"), QString::number(count_)}}),
                                      DsType::text(15, {.weight = 700}), true));
        if (!note_.isEmpty()) col->addWidget(ds::plainLabel(note_, DsType::text(14, {.color = tk().muted}), true));
        setChild(inner);
        setBorder(tk().accentLine);
    }
    int64_t draftId() const { return draftId_; }
    int64_t count() const { return count_; }
    const QList<AiPriceItem>& items() const { return items_; }

private:
    int64_t draftId_;
    QString note_;
    int64_t count_;
    QList<AiPriceItem> items_;
    std::function<void()> onClose_, onApplied_;
};
