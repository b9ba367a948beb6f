#pragma once
// One transfer as the signed-in shop sees it, and its receiving: how much of
// each line arrived and which product of this shop each line becomes (an
// existing one picked with the mapping picker, or a new one). The card's state
// lives outside its widgets; the picker has a state of its own.

#include "core/models/transfers.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class DsButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace transfer_detail {

// Where a received line goes: a new product, or an existing one of this shop.
struct MapChoice {
    QString mode;  // "new" or "existing"
    std::optional<TransferBrief> product;
    // The one "new" choice.
    static const MapChoice& fresh();
    static MapChoice existing(TransferBrief product) { return {QStringLiteral("existing"), std::move(product)}; }
    // Only "existing" with a product counts as existing; everything else is new.
    bool isExisting() const { return mode == QLatin1String("existing") && product.has_value(); }
    // The choice the service proposes for a line.
    static MapChoice fromSuggestion(const std::optional<JsonView>& suggestion);
};

inline constexpr int kSearchDebounceMs = 300;
inline constexpr int kHighlightMs = 1500;

// ---- the mapping picker --------------------------------------------------------------------------

class MappingPickerState : public QObject {
    Q_OBJECT
public:
    MappingPickerState(int64_t transferId, TransferItem item, bool canCreate, QObject* parent = nullptr);
    int64_t transferId() const { return transferId_; }
    const TransferItem& item() const { return item_; }
    bool canCreate() const { return canCreate_; }
    // None before any search and while the text is shorter than two characters.
    const std::optional<QList<TransferBrief>>& results() const { return results_; }
    int searchSeq() const { return searchSeq_; }
    bool searchPending() const { return debounceAt_.has_value(); }

    // The search field's change handler (also given scanned codes).
    void changed(const QString& text);
    // Runs the search once its pause has passed (the timer calls it; tests on the manual clock too).
    void pollDebounce();
    void markClosed();
    // Shows these candidates as a search's answer (the gallery).
    void showResults(QList<TransferBrief> results) {
        results_ = std::move(results);
        emit stateChanged();
    }

signals:
    void stateChanged();

private:
    QCoro::Task<void> search(QString text, int seq);
    int64_t transferId_;
    TransferItem item_;
    bool canCreate_;
    std::optional<QList<TransferBrief>> results_;
    int searchSeq_ = 0;
    std::optional<int64_t> debounceAt_;
    QString pendingText_;
    int pendingSeq_ = 0;
    QTimer timer_;
    bool open_ = true;
};

// The picker's content; its sheet closes with a MapChoice (as a QVariant).
class MappingPicker : public QWidget {
    Q_OBJECT
public:
    MappingPicker(int64_t transferId, TransferItem item, bool canCreate, QWidget* parent = nullptr);
    ~MappingPicker() override;
    MappingPickerState* state() const { return state_; }
    QLineEdit* field() const { return field_; }
    // A code from the scanner: it replaces the text.
    void takeCode(const QString& code);
    // The detail after a candidate's name: the gold line, the size, or nothing.
    static QString candidateDetail(const TransferBrief& c);

private:
    void rebuildResults();
    QWidget* row(const TransferBrief& c);
    void choose(const MapChoice& choice);
    MappingPickerState* state_;
    QLineEdit* field_;
    QVBoxLayout* results_;
};

// Opens the picker's sheet; none when closed without a choice.
QCoro::Task<std::optional<MapChoice>> showMappingPicker(QWidget* context, int64_t transferId, TransferItem item,
                                                        bool canCreate);

// ---- the reason sheet ------------------------------------------------------------------------------

inline constexpr int kReasonMax = 200;

// The body of the reject and cancel sheet: the reason (required only to reject) and the one button.
class ReasonSheet : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<bool>(QString reason)>;
    ReasonSheet(bool reject, QString label, Submit onSubmit, QWidget* parent = nullptr);
    bool busy() const { return busy_; }
    class QPlainTextEdit* field() const { return field_; }
    DsButton* button() const { return button_; }
    QCoro::Task<void> submit();

private:
    void sync();
    bool reject_;
    Submit onSubmit_;
    bool busy_ = false;
    class QPlainTextEdit* field_;
    DsButton* button_;
};

// ---- the card --------------------------------------------------------------------------------------

class TransferDetailState : public QObject {
    Q_OBJECT
public:
    TransferDetailState(int64_t id, std::function<void()> onClose, std::function<void()> onChanged,
                        QObject* parent = nullptr);
    int64_t id() const { return id_; }
    const std::optional<TransferDetail>& detail() const { return detail_; }
    // Raised by every new detail (a load or the accept answer): the view builds afresh.
    int detailVersion() const { return detailVersion_; }
    bool busy() const { return busy_; }
    std::optional<int64_t> highlight() const { return highlight_; }
    int loadSeq() const { return loadSeq_; }

    QCoro::Task<void> load();
    void apply(const TransferDetail& detail);
    // Applies a detail and shows it, as a load would (the gallery).
    void showDetail(const TransferDetail& detail) {
        apply(detail);
        emit changed();
    }

    // The typed received quantity of a line (none when the line has no field).
    std::optional<QString> recvText(int64_t lineId) const;
    void setRecvText(int64_t lineId, const QString& text);
    MapChoice choiceOf(int64_t lineId) const;
    void setChoice(int64_t lineId, MapChoice choice);

    double qOf(const TransferItem& line) const;
    void blurRecv(const TransferItem& line);
    void stepRecv(const TransferItem& line, int step);
    double sentSum() const;
    double receivedSum() const;
    int shortCount() const;
    bool receiving() const;
    // The accept request's lines, in order.
    Json acceptLines() const;

    // Asks about an empty or short receipt (its dialogs open over context), then sends the accept.
    QCoro::Task<void> accept(QWidget* context);
    void onScan(const QString& code);
    void pollHighlight();

    // Rejecting and cancelling: true once done (the reason sheet may close).
    QCoro::Task<bool> reject(QString reason);
    QCoro::Task<bool> cancel(QString reason);
    // The message and follow-up of a failed accept, reject or cancel; true when the reason sheet may close.
    bool actErr(std::exception_ptr error, const QString& title);
    // Closes the card when a decision or an error ended its use.
    void maybeLeave();
    bool leaving() const { return leave_; }

    void markClosed();
    bool isOpen() const { return open_; }

signals:
    void changed();
    // A scan found this line: bring it into view.
    void scrollToLine(int64_t lineId);

private:
    QCoro::Task<bool> decide(bool reject, QString reason);
    int64_t id_;
    std::function<void()> onClose_, onChanged_;
    std::optional<TransferDetail> detail_;
    int detailVersion_ = 0;
    std::map<int64_t, QString> recv_;
    std::map<int64_t, MapChoice> choices_;
    bool busy_ = false;
    std::optional<int64_t> highlight_;
    std::optional<int64_t> highlightUntil_;
    QTimer highlightTimer_;
    int loadSeq_ = 0;
    bool leave_ = false;
    bool open_ = true;
};

class TransferDetailPage : public QWidget {
    Q_OBJECT
public:
    // Without autoLoad the card waits for a detail to be shown (the gallery).
    TransferDetailPage(int64_t id, std::function<void()> onClose, std::function<void()> onChanged,
                       bool autoLoad = true, QWidget* parent = nullptr);
    ~TransferDetailPage() override;
    TransferDetailState* state() const { return state_; }
    int64_t transferId() const { return state_->id(); }
    // The received-quantity field of a line (null when not shown).
    QLineEdit* recvField(int64_t lineId) const;
    QScrollArea* scroller() const { return scroll_; }
    // Opens the mapping picker for a line and takes its choice.
    QCoro::Task<void> openPicker(TransferItem line, bool canCreate);
    // One decision, from the reason sheet to the card's closing.
    QCoro::Task<void> openReason(bool reject);

private:
    void rebuild();
    void refresh();
    QWidget* buildLine(const TransferDetail& d, const TransferItem& line, bool receiving);
    void fillLineBelow(const TransferDetail& d, const TransferItem& line, QVBoxLayout* box);
    QWidget* buildTotals(const TransferDetail& d);
    QWidget* buildBottomBar();
    void scrollTo(int64_t lineId);

    TransferDetailState* state_;
    QVBoxLayout* outer_;
    QWidget* page_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* totalsSlot_ = nullptr;
    QVBoxLayout* barSlot_ = nullptr;
    QPointer<DsButton> cancel_;
    int builtVersion_ = -1;
    bool builtReceiving_ = false;
    struct LineViews {
        class DsCard* card = nullptr;
        QLineEdit* field = nullptr;
        class DsTappable* minus = nullptr;
        class DsTappable* plus = nullptr;
        class DsElidedText* money = nullptr;
        QVBoxLayout* below = nullptr;
    };
    std::map<int64_t, LineViews> lines_;
};

} // namespace transfer_detail

Q_DECLARE_METATYPE(transfer_detail::MapChoice)
