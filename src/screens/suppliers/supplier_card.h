#pragma once
// One supplier's card: what the shop owes it, its phone, its link to the
// service's Telegram bot and the debts, each open one payable in part. A page
// of its own, or embedded beside the desk list where it reports payments.

#include "screens/suppliers/suppliers_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class DsButton;

// The blue hero gradient with its sheen, holding a child.
class SupplierHero : public QWidget {
    Q_OBJECT
public:
    explicit SupplierHero(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The Telegram block of the card.
class SupplierBot : public QWidget {
    Q_OBJECT
public:
    // fetch false: the state is handed in (gallery, tests).
    SupplierBot(SupplierBotState* state, bool fetch = true, QWidget* parent = nullptr);
    supplier_rules::BotState shownState() const { return shown_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rebuild();
    QPointer<SupplierBotState> st_;
    bool fetch_;
    supplier_rules::BotState shown_ = supplier_rules::BotState::none;
    QVBoxLayout* lay_;
    QWidget* body_ = nullptr;
};

class SupplierDetailPage : public QWidget {
    Q_OBJECT
public:
    // autoLoad false: the gallery and tests hand the state in.
    SupplierDetailPage(int64_t supplierId, QString name, bool embedded, std::function<void()> onChanged = {},
                       bool autoLoad = true, QWidget* parent = nullptr);

    int64_t supplierId() const { return st_->supplierId(); }
    bool embedded() const { return embedded_; }
    SupplierCardState* state() const { return st_; }
    SupplierBotState* bot() const { return bot_; }
    int rebuilds() const { return rebuilds_; }

    QCoro::Task<void> _load() { return st_->load(); }
    // Opens the take-payment sheet for a debt; completes when it closes.
    QCoro::Task<void> _payRow(DebtRowData row);

signals:
    void rebuilt();

private:
    void rebuild();
    bool stillShown() const;
    QWidget* placeholder();
    QWidget* hero(const SupplierDetail& d);
    QWidget* pcHead(const SupplierDetail& d);
    QWidget* pcDebtTable(const SupplierDetail& d);

    bool embedded_;
    bool autoLoad_;
    QString name_;
    SupplierCardState* st_;
    SupplierBotState* bot_;
    QVBoxLayout* lay_;
    QWidget* body_ = nullptr;
    QPointer<SupplierBot> botView_;
    int rebuilds_ = 0;
};

namespace supplier_card {
// Pushes the card as a page; completes when it has closed.
QCoro::Task<void> openSupplier(QWidget* context, int64_t id, QString name);
} // namespace supplier_card
