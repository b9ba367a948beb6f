#pragma once
// The state of the desk's lock screen, outside its widgets: the seller tiles,
// the selected one, the PIN typed, the feedback line, the check on its way
// and the clock shown. An employee's PIN is checked by the service, which
// finds the employee by the shop's phone and the PIN; an accepted PIN makes
// that employee the session unless it is already. The owner's tile opens
// only with the owner's sign-in code sent to the shop's phone.

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class PosController;
class QTimer;

// One tile: no id for the owner's tile and for the fallback tile.
struct PosSeller {
    std::optional<int64_t> id;
    QString name;
    bool operator==(const PosSeller&) const = default;
};

class PosLockState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSellers = 8;
    static constexpr int kPinLength = 4;
    static constexpr int kClockMs = 15000;

    // Asks for the owner's sign-in code once it was sent; none when cancelled.
    using AskCode = std::function<QCoro::Task<std::optional<QString>>()>;

    PosLockState(PosController* controller, QString seller, std::function<void()> onUnlock, QObject* parent = nullptr);
    ~PosLockState() override;

    // ---- the fields
    const QList<PosSeller>& sellers() const { return sellers_; }
    // The tiles were prepared (an empty list before).
    bool ready() const { return ready_; }
    int selected() const { return selected_; }
    const QString& pin() const { return pin_; }
    const QString& message() const { return message_; }
    bool busy() const { return busy_; }
    const QDateTime& shownTime() const { return shown_; }
    QTimer* clockTimer() const { return timer_; }
    bool closed() const { return closed_; }

    // ---- derived
    std::optional<PosSeller> selectedSeller() const;
    // "Dilnoza, PIN-kodni kiriting"; empty without tiles.
    QString prompt() const;
    enum class Tone { bad, accent, muted };
    struct Line {
        QString text;
        Tone tone;
        bool operator==(const Line&) const = default;
    };
    Line messageLine() const;
    // "09:05": hours and minutes of the shown time.
    QString clockText() const;
    QString dateText() const;
    QString shopName() const;
    bool shiftOpen() const;
    // "Smena ochiq · 08:05" or "Smena yopiq".
    QString shiftText() const;
    // The saved-cart line; empty when the active cart holds no line.
    QString savedCartText() const;

    static QString firstWord(const QString& name);
    // The avatar's gradient of a tile by its index, four pairs in turn.
    static std::pair<QColor, QColor> avatarColors(int index);

    // ---- actions
    // Prepares the tiles (not waited for) and starts the clock.
    void start();
    QCoro::Task<void> initSellers();
    // A tap on a tile: selects it and clears the PIN and the message.
    void select(int index);
    void key(const QString& key);
    QCoro::Task<void> check();
    // The clock's beat: the shown time taken again.
    void tick();
    void setAskCode(AskCode ask) { askCode_ = std::move(ask); }

    // The screen is gone: nothing changes after it and no late answer is taken.
    void close();

signals:
    void changed();

private:
    void notify();
    QCoro::Task<void> checkEmployee_(QString pin);
    QCoro::Task<void> checkOwner_();
    void failed_(const QString& text);
    // A seller was let in: the PIN goes and the desk opens (which may close this screen).
    void unlocked_();
    // The PIN or the code was refused: the message shows and the keys work again.
    void refused_(const QString& text);

    QPointer<PosController> controller_;
    QString seller_;
    std::function<void()> onUnlock_;
    AskCode askCode_;
    QList<PosSeller> sellers_;
    bool ready_ = false;
    int selected_ = 0;
    QString pin_;
    QString message_;
    bool busy_ = false;
    QDateTime shown_;
    QTimer* timer_ = nullptr;
    bool started_ = false;
    bool closed_ = false;
    QMetaObject::Connection link_;
};
