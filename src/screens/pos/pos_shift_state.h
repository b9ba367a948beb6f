#pragma once
// The state of the desk's shift tab, outside its widgets: the mode (open or
// close form), the amount typed on the keypad, the reason for a difference,
// the most recent shift of the history and whether a write is on its way.
// What is open comes from the desk controller alone; after a write the screen
// reads the shift again rather than trusting the write's answer.

#include "core/models/shifts.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

class PosController;

class PosShiftState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 10;

    explicit PosShiftState(PosController* controller, QObject* parent = nullptr);
    ~PosShiftState() override;

    // ---- the fields
    bool closeMode() const { return close_; }
    const QString& digits() const { return digits_; }
    const QString& note() const { return note_; }
    bool busy() const { return busy_; }
    const std::optional<Shift>& lastShift() const { return lastShift_; }
    // The history has answered (or failed).
    bool lastRead() const { return lastRead_; }
    bool manual() const { return manual_; }
    bool closed() const { return closed_; }

    // ---- derived
    // The controller's current shift.
    std::optional<Shift> shift() const;
    bool isOpen() const;
    // The service's expected cash; 0 without a shift or without the key.
    double expected() const;
    // The expected cash to the whole so'm, halves away from zero.
    int64_t expectedRounded() const;
    // The typed amount; 0 when nothing is typed.
    int64_t value() const;

    // The entry's text for an amount: "" for 0 or less, and for a figure too
    // long for the entry (a typed amount never holds a sign or more digits).
    static QString digitsFor(int64_t amount);
    // Halves away from zero; non-finite reads as 0, the rest is clamped to what
    // a grouped figure can show.
    static int64_t roundAway(double v);

    struct Chip {
        QString label;
        int64_t value;
    };
    QList<Chip> chips() const;

    struct Difference {
        int64_t d;
        QString status, symbol, tone, amount;
        // "Farq · " and the status.
        QString heading() const;
    };
    Difference difference() const;

    struct Figure {
        QString key, label, value, tone;  // tone: "" plain, "ok", "bad"
    };
    // The open shift's rows, in order.
    QList<Figure> figures() const;

    // Whether a tap on the tab of that mode does anything.
    bool tabReacts(bool closeTab) const;

    // ---- actions
    // Subscribes to the controller, reads the mode, prefills, and reads the history once.
    void start();
    void key(const QString& key);
    void chip(int64_t value);
    void setNote(const QString& text);
    void tapTab(bool closeTab);
    // The mode's amount: the rounded expected cash to close, nothing to open.
    void prefill();
    void sync();
    QCoro::Task<void> submit();
    QCoro::Task<void> loadLast();

    // The screen is gone: no notification is followed and no answer is taken.
    void close();

signals:
    void changed();
    // The reason's text was set from here (not typed in its field).
    void noteReplaced(const QString& text);

private:
    void setMode(bool close);

    QPointer<PosController> controller_;
    bool close_ = false;
    QString digits_;
    QString note_;
    bool busy_ = false;
    std::optional<Shift> lastShift_;
    bool lastRead_ = false;
    bool manual_ = false;
    bool started_ = false;
    bool closed_ = false;
    QMetaObject::Connection link_;
};
