#pragma once
// The transfers between the group's branches as this branch sees them, in three
// boxes (incoming, outgoing, history), with the pending counts on the tabs, the
// value of what waits here for acceptance, and one card per transfer. A card
// tapped, or a transfer id handed in, shows that transfer in place of the list;
// the card tells the list when a decision changed it.

#include "core/models/transfers.h"
#include "screens/transfers/transfer_detail.h"
#include "ui/frames.h"
#include "ui/row_list.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class DsButton;
class DsTappable;
class QScrollArea;
class QVBoxLayout;
namespace anim { class Loop; }

namespace transfers_screen {

// From a window this wide the desk layout: a narrow column and tighter cards.
inline constexpr int kDeskFrom = 1000;
inline constexpr int kDeskColumn = 520;
inline constexpr int kPhoneColumn = 860;
// Only the first rows move.
inline constexpr int kMoving = 5;
inline bool deskWindow(int windowWidth) { return windowWidth >= kDeskFrom; }
inline int columnWidth(int windowWidth) { return deskWindow(windowWidth) ? kDeskColumn : kPhoneColumn; }

// What one card says, line by line.
struct RowTexts {
    QString title, badge, tone;
    QString from, to;
    QString meta;      // the lines count and the sender
    QString when;
    QString shortage;  // empty when nothing is short
    QString money;
    bool operator==(const RowTexts&) const = default;
};
RowTexts rowTexts(const TransferRow& row);

// The loaded pending rows: how many and their value; none without any.
struct PendingHero {
    int count = 0;
    double sum = 0;
};
std::optional<PendingHero> pendingHero(const QList<TransferRow>& rows);
QString heroLine(int count);

struct Tab {
    QString value, label;
    int64_t count = 0;
};
// Incoming, outgoing and history; the history never counts.
QList<Tab> tabs(const std::optional<TransferSummary>& summary);
QString emptyKey(const QString& box);
// The start delay of a moving card's periodic press.
int pressDelayMs(int index);

} // namespace transfers_screen

class TransfersScreenState : public QObject {
    Q_OBJECT
public:
    explicit TransfersScreenState(std::optional<int64_t> transferId, QObject* parent = nullptr);

    const QString& box() const { return box_; }
    // None while the first page loads.
    const std::optional<QList<TransferRow>>& rows() const { return rows_; }
    std::optional<int64_t> nextBefore() const { return nextBefore_; }
    bool loadingMore() const { return loadingMore_; }
    const std::optional<TransferSummary>& summary() const { return summary_; }
    std::optional<int64_t> openId() const { return openId_; }
    int loadSeq() const { return loadSeq_; }
    // The more button shows with a cursor and loaded rows.
    bool moreShown() const { return nextBefore_ && rows_ && !rows_->isEmpty(); }

    QCoro::Task<void> _loadList();
    QCoro::Task<void> _more();
    QCoro::Task<void> _loadSum();
    void _setTab(const QString& box);
    // A decision (or a transfer found decided or gone) changed the boxes.
    void _changed();
    // Pull to refresh: the summary started, the list awaited.
    QCoro::Task<void> refresh();

    void open(int64_t id);
    // The card's close action; nothing once the screen is gone.
    void closeCard();
    // The screen was given a transfer id again: a new positive one opens its card.
    void setTransferId(std::optional<int64_t> id);
    void markClosed() { open_ = false; }
    bool isOpen() const { return open_; }

    // What the gallery hands in instead of answers.
    void showBox(const QString& box);
    void showPage(QList<TransferRow> rows, std::optional<int64_t> nextBefore);
    void showSummary(TransferSummary summary);
    void showFailed();

signals:
    void changed();

private:
    QString box_ = QStringLiteral("incoming");
    std::optional<QList<TransferRow>> rows_;
    std::optional<int64_t> nextBefore_;
    bool loadingMore_ = false;
    std::optional<TransferSummary> summary_;
    std::optional<int64_t> openId_;
    std::optional<int64_t> givenId_;
    int loadSeq_ = 0;
    bool open_ = true;
};

// ---- the painted list ----------------------------------------------------------------------

class TrRowsModel : public RowListModel<TransferRow> {
    Q_OBJECT
public:
    using RowListModel<TransferRow>::RowListModel;

protected:
    QVariant roleData(const TransferRow& row, int role) const override;
};

class TrRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TrRowDelegate(const QWidget* host, QObject* parent) : QStyledItemDelegate(parent), host_(host) {}
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void setDesk(bool on) { desk_ = on; }
    bool desk() const { return desk_; }
    void setMotionMs(double ms) { motionMs_ = ms; }
    void setPressed(int row) { pressed_ = row; }
    // The card inside a row's rectangle (the rest is its shadow and the gap below).
    QRectF cardRect(const QRect& row) const;
    int rowHeight() const;

private:
    const QWidget* host_;
    bool desk_ = false;
    double motionMs_ = 0;
    int pressed_ = -1;
};

// As tall as its rows: the page around it scrolls.
class TrListView : public PaintedListView {
    Q_OBJECT
public:
    using OnRow = std::function<void(const TransferRow&)>;
    explicit TrListView(QWidget* parent = nullptr);
    TrRowsModel* rows() const { return model_; }
    TrRowDelegate* delegate() const { return delegate_; }
    anim::Loop* motion() const { return motion_; }
    void setRows(const QList<TransferRow>& rows);
    void setDesk(bool desk);
    void setOnTap(OnRow f) { onTap_ = std::move(f); }
    // A tap on a row's card as the pointer gives it.
    void tapRow(int row);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void fit();
    TrRowsModel* model_;
    TrRowDelegate* delegate_;
    anim::Loop* motion_;
    OnRow onTap_;
};

// ---- small views ---------------------------------------------------------------------------

// The three tabs on a rounded strip: a count pill beside a label above 0, the
// selected tab in the accent, breathing.
class TrTabs : public QWidget {
    Q_OBJECT
public:
    using OnTap = std::function<void(const QString& box)>;
    explicit TrTabs(OnTap onTap, QWidget* parent = nullptr);
    void setTabs(const QString& current, const QList<transfers_screen::Tab>& tabs);
    const QString& current() const { return current_; }
    const QList<transfers_screen::Tab>& tabs() const { return tabs_; }
    // A tap on the tab of that box as the pointer gives it.
    void tapTab(const QString& box);
    QList<QRectF> tabRects() const;
    anim::Loop* breath() const { return breath_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    static int room();
    static int side();
    OnTap onTap_;
    QString current_;
    QList<transfers_screen::Tab> tabs_;
    anim::Loop* breath_;
    double breathT_ = 0;
};

// What waits here for acceptance: the count and the value, on the deep-blue hero.
class TrPendingHero : public QWidget {
    Q_OBJECT
public:
    explicit TrPendingHero(QWidget* parent = nullptr);
    void setHero(const transfers_screen::PendingHero& hero);
    QString line() const;
    QString money() const;
    anim::Loop* blip() const { return blip_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    transfers_screen::PendingHero hero_;
    anim::Loop* blip_;
};

// ---- the screen ----------------------------------------------------------------------------

class TransfersScreen : public QWidget {
    Q_OBJECT
public:
    // autoLoad false: nothing is requested (the gallery hands the state in).
    explicit TransfersScreen(std::optional<int64_t> transferId = std::nullopt, bool autoLoad = true,
                             QWidget* parent = nullptr);
    ~TransfersScreen() override;
    TransfersScreenState* state() const { return state_; }
    std::optional<int64_t> transferId() const { return transferId_; }
    // Handed a transfer id again (the inbox opened one while the list is shown).
    void setTransferId(std::optional<int64_t> id);
    transfer_detail::TransferDetailPage* card() const { return card_; }
    SubPage* listPage() const { return page_; }
    TrTabs* tabStrip() const { return tabs_; }
    TrPendingHero* hero() const { return hero_; }
    TrListView* list() const { return list_; }
    DsButton* moreButton() const { return more_; }
    QScrollArea* scroller() const { return scroll_; }
    // The column's widest width now.
    int columnWidth() const;
    bool desk() const { return desk_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildPage();
    void sync();
    void syncCard();
    int windowWidth() const;

    TransfersScreenState* state_;
    std::optional<int64_t> transferId_;
    QVBoxLayout* lay_;
    QPointer<SubPage> page_;
    QPointer<transfer_detail::TransferDetailPage> card_;
    QScrollArea* scroll_ = nullptr;
    TrTabs* tabs_ = nullptr;
    TrPendingHero* hero_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QVBoxLayout* emptySlot_ = nullptr;
    QString emptyBox_;
    TrListView* list_ = nullptr;
    QWidget* moreHolder_ = nullptr;
    DsButton* more_ = nullptr;
    bool desk_ = false;
    bool willPopSet_ = false;
};
