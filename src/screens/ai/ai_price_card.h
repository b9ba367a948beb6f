#pragma once
// A price-change draft in the chat: the changes the assistant proposes, page
// by page, and the three decisions sent to the service: apply the draft, take
// an applied draft back, or discard it. Applying and taking back need the
// price-editing permission; without it only discarding is offered.

#include "core/models/ai.h"
#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace ai_price {
constexpr int kPageRows = 10;
// Pages of ten rows; one for none.
int pages(int items);
// A stored page brought into range.
int clampPage(int page, int items);
// The first item decides: a rise when its new price is not below the old one (and for no items).
bool rise(const QList<AiPriceItem>& items);
// "12 600 so'm".
QString priceText(double value);
} // namespace ai_price

class AiPriceCard : public DsCard {
    Q_OBJECT
public:
    AiPriceCard(int64_t draftId, QString note, int64_t count, QList<AiPriceItem> items, std::function<void()> onClose,
                std::function<void(int64_t)> onApplied, QWidget* parent = nullptr);
    int64_t draftId() const { return draftId_; }
    int64_t count() const { return count_; }
    const QList<AiPriceItem>& items() const { return items_; }

    bool busy() const { return busy_; }
    const std::optional<QString>& batchId() const { return batchId_; }
    bool undone() const { return undone_; }
    int page() const { return page_; }
    void setPage(int page);
    // The pager's caption ("11–20 / 25"); empty without a pager.
    QString pagerCaption() const;
    // The names of the rows shown.
    QStringList shownNames() const;

    // Shows a decision already made (fixtures): applied with a batch, and taken back.
    void setDecided(QString batchId, bool undone);
    // Shows a decision under way (fixtures).
    void setBusy(bool on);

    QCoro::Task<void> _confirm();
    QCoro::Task<void> _undo();
    QCoro::Task<void> _cancel();

private:
    void rebuild();
    QWidget* decision();
    int64_t draftId_;
    QString note_;
    int64_t count_;
    QList<AiPriceItem> items_;
    std::function<void()> onClose_;
    std::function<void(int64_t)> onApplied_;
    bool busy_ = false;
    std::optional<QString> batchId_;
    bool undone_ = false;
    int page_ = 0;
    QWidget* inner_ = nullptr;
    QVBoxLayout* lay_ = nullptr;
};
