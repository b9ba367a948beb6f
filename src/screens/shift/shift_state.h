#pragma once
// The cash shift screen's state, outside its widgets: the open shift and the
// recent closed ones as the service last gave them, the first load with its
// failure, the one write under way, and the three typed texts that both
// layouts share. Every figure is the service's; the screen works out only the
// elapsed time and the difference of a typed count.

#include "core/models/shifts.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

class QTimer;
class QWidget;

namespace shift_rules {

// The desk layout from a width of 1000.
bool wide(int width);

// Time since a server time (a bare time is UTC): whole hours, not wrapped at a
// day, and minutes; none for an empty or unreadable text or a time to come.
struct Elapsed {
    int64_t hours = 0;
    int minutes = 0;
    QString text() const;  // "27:45"
};
std::optional<Elapsed> elapsed(const QString& openedAt, const QDateTime& now);

// Tone, word key and sign of a difference (short below 0, over above, exact at 0).
struct DiffLook {
    QString tone, wordKey, sign;
};
DiffLook diffLook(double d);
// The sign and the grouped absolute value ("0" for an exact count).
QString diffAmount(double d);

// The narrow breakdown's lines in order; colour is "text", "ok" or "muted".
struct Line {
    QString key, amount, color;
};
QList<Line> breakdown(const Shift& s);

// The desk table's rows: sign "+" or "−", label, note, amount, tone.
struct PcRow {
    QString sign, label, note;
    double amount = 0;
    QString tone;
};
QList<PcRow> pcRows(const Shift& s);
// An amount of the table: grouped, "−" in front on an outgoing row.
QString pcAmount(const PcRow& r);

// The desk's quick amounts for an expected cash E.
struct QuickChip {
    QString label;
    double amount = 0;
};
QList<QuickChip> quickChips(double expected);
// The field text a quick amount types: rounded (halves away from zero), grouped.
QString countedText(double amount);

// The block under the desk hero: the body's height less margins and hero, 560..2000.
int blockHeight(int bodyHeight);

// Over the whole list: how many, the sum short (positive) and the sum over.
struct Totals {
    int count = 0;
    double shortTotal = 0, overTotal = 0;
};
Totals totals(const QList<Shift>& list);
// The strip's values: "−4 500" / "+2 000", "0" for nothing.
QString shortText(double shortTotal);
QString overText(double overTotal);
// "" all, "short", "over".
QList<Shift> filtered(const QList<Shift>& list, const QString& filter);

// A history row: title, muted detail, counted cash at the right, the difference under it.
QString rowTitle(const Shift& s);
QString rowDetail(const Shift& s);
QString rowCounted(const Shift& s);
QString rowDiff(const Shift& s);

// A desk tile: day and month, and the counted (else expected) cash.
QString tileDay(const Shift& s);
QString tileAmount(const Shift& s);

} // namespace shift_rules

class ShiftScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 30'000;
    static constexpr int kHistoryLimit = 20;

    // Without `load` nothing is read until the owner fills the state (fixtures).
    explicit ShiftScreenState(bool load = true, QObject* parent = nullptr);
    ~ShiftScreenState() override;

    std::optional<Shift> _shift;
    QList<Shift> _history;
    bool _loading = true;
    std::exception_ptr _error;
    bool _busy = false;

    const QString& openingText() const { return opening_; }
    const QString& countedText() const { return counted_; }
    const QString& noteText() const { return note_; }
    // The typed texts; a change is told by typed(), not changed(): fields keep their focus.
    void setOpeningText(const QString& t);
    void setCountedText(const QString& t);
    void setNoteText(const QString& t);

    // The counted field holds text after trimming.
    bool hasCount() const { return !counted_.trimmed().isEmpty(); }
    // Typed count minus the open shift's expected cash; none without a count.
    std::optional<double> difference() const;
    double expected() const { return _shift ? _shift->expectedCash() : 0; }
    // The open shift's elapsed time now.
    std::optional<shift_rules::Elapsed> _elapsed() const;
    QTimer* tickTimer() const { return tick_; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _initLoad();
    QCoro::Task<void> _refresh();
    // The error view's retry: back to loading, then the first load again.
    void retry();
    QCoro::Task<void> _open();
    QCoro::Task<void> _close();
    // Pushes the history page with the list of this moment.
    void _openHistory(QWidget* context);

    // The screen is gone: no answer changes anything any more.
    void close();
    bool isClosed() const { return closed_; }

signals:
    void changed();
    void typed();
    // The timer's beat while a shift is open: the elapsed time moves on.
    void ticked();

private:
    bool current(uint64_t seq) const { return !closed_ && seq == seq_; }

    QString opening_, counted_, note_;
    QTimer* tick_;
    bool closed_ = false;
    // Raised by every load, opening and closing: an answer to an older one is dropped.
    uint64_t seq_ = 0;
    int inFlight_ = 0;
};
