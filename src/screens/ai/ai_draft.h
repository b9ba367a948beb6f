#pragma once
// Stand-in for the intake draft card: the interface the conversation places
// and calls; the draft's lines are only counted here.

#include "core/i18n.h"
#include "core/json.h"
#include "ui/ds_controls.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QLabel>
#include <QList>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>

class AiDraftCard : public DsCard {
public:
    AiDraftCard(int64_t draftId, QList<Json> items, std::function<void(const QString&)> onDone, QWidget* parent = nullptr)
        : DsCard(nullptr, parent), draftId_(draftId), items_(std::move(items)), onDone_(std::move(onDone)) {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        col->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Tovar qabul qilish qoralamasi"), QStringLiteral("Черновик приёмки")),
                                      DsType::text(15, {.weight = 700}), true));
        col->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("{n} ta qator"), QStringLiteral("Строк: {n}"),
                                               {{QStringLiteral("n"), QString::number(items_.size())}}),
                                      DsType::text(14, {.color = tk().muted}), true));
        setChild(inner);
        setBorder(tk().accentLine);
    }
    int64_t draftId() const { return draftId_; }
    const QList<Json>& items() const { return items_; }

private:
    int64_t draftId_;
    QList<Json> items_;
    std::function<void(const QString&)> onDone_;
};
