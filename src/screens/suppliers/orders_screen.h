#pragma once
// Purchase orders: the composer over the server's reorder suggestions (filter
// by supplier, tick, quantities, the order text with its sending and the two
// saves) and the history of saved orders with the order card.

#include "screens/suppliers/order_rows.h"
#include "screens/suppliers/order_text_view.h"
#include "screens/suppliers/orders_state.h"
#include "ui/ds_controls.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// A box with the order text, selectable, in the monospace face.
class OrderTextBox : public QWidget {
    Q_OBJECT
public:
    OrderTextBox(const QString& text, const std::optional<QString>& title = std::nullopt, QWidget* parent = nullptr);
    QString text() const;
    // A new text in the same box: only the lines that changed are laid out.
    void setText(const QString& text);
    OrderTextView* body() const { return body_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    OrderTextView* body_ = nullptr;
};

// Outline buttons two to a row; an odd last one stands in the left half.
class OrderActionGrid : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString icon, label;
        DsTap tap;
        QString name;
    };
    explicit OrderActionGrid(const QList<Action>& actions, QWidget* parent = nullptr);
};

// The card of one saved order; closes with true after it was changed or deleted.
class OrderDetailPage : public QWidget {
    Q_OBJECT
public:
    OrderDetailPage(Order order, std::optional<JsonView> shop, QWidget* parent = nullptr);
    OrderCardState* state() const { return st_; }

private:
    void rebuild();
    bool stillShown() const;
    OrderCardState* st_;
    QVBoxLayout* lay_;
    QWidget* body_ = nullptr;
};

class OrdersScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrdersScreen(QWidget* parent = nullptr);
    // autoLoad false: the gallery and tests hand the state in.
    explicit OrdersScreen(bool autoLoad, QWidget* parent = nullptr);
    OrdersState* state() const { return st_; }
    bool sideBySide() const { return side_; }
    int rebuilds() const { return rebuilds_; }
    QCoro::Task<void> _openOrder(Order order);
    // The composer's rows (kept across rebuilds, so that typing goes on) and the history's cards.
    OrderRowsView* rowsView() const { return rows_; }
    OrderHistoryView* historyView() const { return history_; }

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // A change that leaves the composer's frame as it was (a tick, a step, a reload with the same
    // groups) repaints the rows and renews the figures; any other builds the page again.
    void onChanged();
    QString frameKey() const;
    void rebuild();
    void refreshFigures();
    bool stillShown() const;
    QWidget* newTab();
    QWidget* composer();
    QWidget* sidePanel();
    QWidget* historyTab();
    QString headerSub() const;

    OrdersState* st_;
    QVBoxLayout* lay_;
    QWidget* page_ = nullptr;
    QPointer<QLabel> headerSub_;
    QPointer<QWidget> sideHost_;
    QPointer<OrderTextBox> textBox_;
    QPointer<class QScrollArea> scroll_;
    OrderRowsView* rows_ = nullptr;
    QPointer<OrderHistoryView> history_;
    bool side_ = false;
    int rebuilds_ = 0;
    QString frameKey_;
};
