#pragma once
// The customers tab: the shop's credit customers with what each owes, the
// search, the filters and the summary. Narrower than 900 pixels it is one
// scrolling list (summary, search, chips, the painted rows); from 900 on the
// desk layout: tiles, a toolbar, the painted table and the chosen customer's
// card beside it.

#include "core/models/customers.h"
#include "screens/customers/customers_state.h"
#include "ui/row_list.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <optional>

class CustomersScreen;
class DsCard;
class SearchField;
class QScrollArea;
class QVBoxLayout;
namespace anim { class Loop; }

// The rows of the phone list or of the desk table.
class CustListModel : public RowListModel<Customer> {
    Q_OBJECT
public:
    using RowListModel<Customer>::RowListModel;
    const Customer* customer(int row) const { return at(row); }

protected:
    QVariant roleData(const Customer& c, int role) const override;
};

// Paints a phone row (66 high, one card for all rows) or a desk table row (52 high).
class CustRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CustRowDelegate(const CustomersState* state, bool desk, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), state_(state), desk_(desk) {}
    static constexpr int kPhoneRow = 66;
    static constexpr int kDeskRow = 52;
    // Desk column widths: debt, due, last purchase.
    static constexpr int kDebtW = 130, kDueW = 170, kLastW = 120;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    // Where the desk columns start in a row (the header shares them).
    struct Columns {
        qreal name = 0, debt = 0, due = 0, last = 0, dueW = kDueW;
        qreal lastW = kLastW;  // 0: the last purchase gives its room to the names
        qreal debtW = kDebtW;
    };
    static Columns columns(const QRectF& row);
    // The pulse of the status dots of the first five phone rows (scale, opacity).
    void setPulse(double scale, double opacity) { pulseScale_ = scale, pulseOpacity_ = opacity; }

private:
    void paintPhone(QPainter* p, const QStyleOptionViewItem& opt, const Customer& c, int row, int count) const;
    void paintDesk(QPainter* p, const QStyleOptionViewItem& opt, const Customer& c, int row) const;
    const CustomersState* state_;  // the highlighted row is the desk panel's customer
    bool desk_;
    double pulseScale_ = 1, pulseOpacity_ = 1;
};

class CustListView : public PaintedListView {
    Q_OBJECT
public:
    CustListView(CustomersScreen* screen, bool desk, QWidget* parent = nullptr);
    CustListModel* rows() const { return model_; }
    CustRowDelegate* rowDelegate() const { return delegate_; }
    bool desk() const { return desk_; }
    // As tall as its rows (phone: the page around it scrolls).
    void fitRows();
    // A click or a double click on a row as the pointer would give it.
    void clickRow(int row);
    void doubleClickRow(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    CustomersScreen* screen_;
    bool desk_;
    CustListModel* model_;
    CustRowDelegate* delegate_;
};

class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    using Filter = CustomersState::Filter;
    struct Opts {
        bool autoLoad = true;  // false: the gallery hands the state in
    };
    explicit CustomersScreen(const QString& key, QWidget* parent = nullptr);
    CustomersScreen(const QString& key, Opts opts, QWidget* parent = nullptr);
    ~CustomersScreen() override;

    static bool deskWidth(int width) { return width >= 900; }
    // A desk too narrow for one toolbar row and the full side panel.
    static bool narrowDesk(int width) { return width < 1180; }
    static constexpr int kPanelW = 380, kNarrowPanelW = 360;
    // The list and the card below the tiles and the toolbar never get less than this.
    static constexpr int kDeskRowMinH = 460;

    // The rules of the lists (pure).
    static bool debtor(const Customer& c) { return CustomersState::debtor(c); }
    static int64_t overdueDays(const Customer& c) { return CustomersState::overdueDays(c); }
    static bool _overdue(const Customer& c) { return CustomersState::overdue(c); }
    static bool _passes(const Customer& c, Filter f) { return CustomersState::passes(c, f); }
    static QList<Customer> _searched(const QList<Customer>& all, const QString& query) {
        return CustomersState::searched(all, query);
    }
    struct Summary {
        int debtors = 0;
        double total = 0, overdueSum = 0;
        int share = 0;  // overdue share of the total, 0..1000
    };
    static Summary summaryOf(const QList<Customer>& all);
    // A text with the name of the token that colours it.
    struct Toned {
        QString text, color;
        bool operator==(const Toned&) const = default;
    };
    static Toned _note(const Customer& c);
    // The due pill: text and tone.
    static Toned _due(const Customer& c);
    static QString _avTone(const Customer& c);
    static QString _filterLabel(Filter f);
    static QString _pcFilterLabel(Filter f);

    // The customer chosen in the desk table; it outlives the screen.
    static std::optional<int64_t>& selectedCustomerId() { return CustomersState::selectedCustomerId(); }
    static void resetSelection() { selectedCustomerId().reset(); }

    // What the screen shows and does; the gallery and tests set and read it here.
    CustomersState* state() const { return state_; }

    QCoro::Task<void> _load() { return state_->load(); }
    QCoro::Task<void> _open(int64_t id);
    QCoro::Task<void> _addCustomer();

    bool deskShown() const { return desk_; }
    SearchField* searchField() const { return search_; }
    CustListView* list() const { return list_; }
    // The panel's customer (desk layout) and the rows the layout in use lists.
    std::optional<int64_t> panelCustomerId() const { return state_->panelCustomerId(); }
    QList<Customer> shownRows() const { return state_->shownRows(desk_); }
    int rebuilds() const { return rebuilds_; }

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void rebuild();
    void clearBody();
    QWidget* buildPhone(const QList<Customer>& searched, const QList<Customer>& shown);
    QWidget* buildDesk(const QList<Customer>& searched, const QList<Customer>& shown);
    QWidget* summaryCard();
    QWidget* chips(const QList<Customer>& searched);
    QWidget* deskTiles();
    QWidget* deskToolbar(const QList<Customer>& searched);
    QWidget* tableCard(const QList<Customer>& listed);
    QWidget* sidePanel();
    void fillPanel();
    QWidget* emptyView();
    void setDeskTitleSoon();
    void showSelection();
    void start(QCoro::Task<void>&& t, const char* what);

    QString key_;
    CustomersState* state_;
    bool desk_ = false;
    bool narrow_ = false;
    int rebuilds_ = 0;

    QVBoxLayout* lay_ = nullptr;
    QWidget* body_ = nullptr;
    SearchField* search_ = nullptr;
    CustListView* list_ = nullptr;
    QPointer<QWidget> panel_;  // the desk side panel's card, kept while its customer stays
    QPointer<DsCard> panelCard_;
    QScrollArea* phoneScroll_ = nullptr;
    anim::Loop* pulse_ = nullptr;
};

namespace customers_screen {
// The phone title bar's actions: the add-debt pill (with "debt_add") and the plus.
QList<QWidget*> customersHeaderActions(QWidget* context);
// Pushes the add-customer page on the root page stack; a save raises the data version.
QCoro::Task<void> _openAddCustomer(QWidget* context);
} // namespace customers_screen
