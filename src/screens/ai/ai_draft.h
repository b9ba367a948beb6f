#pragma once
// A goods-intake draft the assistant read from an invoice photo: the user's
// last check before the goods enter stock. Lines that miss a unit or a cost
// open by themselves; every field is editable, lines can be removed, and a
// barcode that another product already holds is moved to the line only when
// the user says so. Confirming needs the intake permission; without it the
// card says so and offers only to drop the draft.

#include "core/json.h"
#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DsButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace ai_draft {

// "1,5" -> 1.5, "2" -> 2 (an integer); unreadable, NaN or infinite -> 0.
Json _parseNum(const QString& text);
// A quantity as the field shows it; empty for no number.
QString _numStr(const Json& value);
// A price as the field shows it: grouped whole units, empty below 1.
QString _amountStr(const Json& value);
// Only the letters and digits a barcode may hold.
QString codeChars(const QString& text);

// One line being edited.
struct Row {
    explicit Row(const Json& item);
    Json data;                   // the item's own copy, key order kept
    std::optional<bool> ochiq;   // the expanded state as chosen; none: automatic
    // The fields' texts.
    QString nom, miqdor, kirim, sotuv, massa, olcham, vstavka, kod, srok;

    QString nomV() const;
    double miqdorV() const;
    double kirimV() const;
    double sotuvV() const;
    QString birlik() const;
    bool ombordaBor() const;
    std::optional<QString> kodEski() const;
    bool moving() const;
    std::optional<int64_t> mavjudId() const;
};
using RowPtr = std::shared_ptr<Row>;

// A unit or a cost is missing.
bool toFill(const Row& r);
bool expanded(const Row& r);
// floor((sell - cost) / cost * 100 + 0.5), only with both prices above 0.
std::optional<int64_t> markup(const Row& r);
std::optional<double> profit(const Row& r);
double lineTotal(const Row& r);
// The one writer of a line: the changes in, the keys out, and an automatic expanded state switched on.
void set(Row& r, const Json& changes, const QStringList& remove = {});
void toggle(Row& r);

// The collapsed line's second line for a shop type.
QString summary(const Row& r, const QString& shopType);
// What the shop knows of the product; empty for a new one.
QString facts(const Row& r);
// The existing product counts in another unit; empty when it does not.
QString unitDiff(const Row& r);
// The moving note; empty unless the code is being moved.
QString movingNote(const Row& r);
// The markup line's second text ("+25% · 2 500 so'm"); empty without a markup.
QString markupText(const Row& r);

// The profile's units, then the draft's own units normalised, each once.
QStringList unitList(const QString& shopType, const QList<Json>& items);
// A choice's options: the empty one, the list, and a current value outside it.
QStringList options(const QStringList& list, const QString& current);
// The fineness options of gold goods.
const QStringList& finenessList();
// The clothing sizes of the size menu.
const QStringList& sizeList();

// The confirm answer read: the message for the conversation and the counts.
struct Outcome {
    QString message;
    int done = 0;
    int failed = 0;
};
Outcome readAnswer(const Json& answer);

// The question put when a line's code belongs to another product: `pick`
// gets true to move the code to the line, false to drop it.
QWidget* clashView(const QString& code, const QString& owner, const QString& lineName, std::function<void(bool)> pick);

} // namespace ai_draft

class AiDraftCard : public DsCard {
    Q_OBJECT
public:
    AiDraftCard(int64_t draftId, QList<Json> items, std::function<void(const QString&)> onDone, QWidget* parent = nullptr);
    ~AiDraftCard() override;
    int64_t draftId() const { return draftId_; }
    const QList<Json>& items() const { return items_; }
    const QList<ai_draft::RowPtr>& rows() const { return rows_; }
    bool busy() const { return busy_; }
    // None while open; "done" or "cancelled".
    const std::optional<QString>& outcome() const { return outcome_; }
    double total() const;
    int missing() const;
    bool mayConfirm() const;
    // Fixtures: a confirm under way, or the card's last state.
    void setBusy(bool on);
    void setOutcome(const QString& outcome);

    void _set(const ai_draft::RowPtr& row, const Json& changes, const QStringList& remove = {});
    void _toggle(const ai_draft::RowPtr& row);
    QCoro::Task<void> _removeRow(ai_draft::RowPtr row);
    QCoro::Task<void> _scan(ai_draft::RowPtr row);
    QCoro::Task<void> _checkCode(ai_draft::RowPtr row, QString code);
    QCoro::Task<void> _confirm();
    QCoro::Task<void> _cancel();

private:
    QCoro::Task<void> _warn(ai_draft::RowPtr row, QString code, QString owner);
    bool holds(const ai_draft::RowPtr& row) const;
    void rebuild();
    void refresh();
    QWidget* rowView(const ai_draft::RowPtr& row);
    QWidget* fields(const ai_draft::RowPtr& row);
    QWidget* dropdown(const QString& label, const QString& value, const QStringList& list, const QString& name,
                      std::function<void(const QString&)> onPick);
    QWidget* decision();

    // What a line's live texts are drawn in.
    struct RowLive {
        std::weak_ptr<ai_draft::Row> row;
        QPointer<QLabel> summary, facts, unitDiff, total, markup, moving;
        QPointer<QWidget> factsBox, unitDiffBox, totalLine, movingBox;
        QPointer<QLineEdit> kod;
    };

    int64_t draftId_;
    QList<Json> items_;
    std::function<void(const QString&)> onDone_;
    QList<ai_draft::RowPtr> rows_;
    bool busy_ = false;
    std::optional<QString> outcome_;
    QWidget* inner_ = nullptr;
    QVBoxLayout* lay_ = nullptr;
    QList<RowLive> live_;
    QPointer<QLabel> count_, total_, missing_;
    QPointer<QWidget> missingBox_;
    QPointer<DsButton> confirm_;
    QPointer<DsButton> cancel_;
    QString shape_;  // what the last full build showed
};
