#pragma once
// The assistant's refusals, quota and off state: which refusal an error is,
// the quota level, ratio and texts every quota display is drawn from, the
// limit sheet with its countdown to midnight in Uzbekistan, and the page shown
// while the assistant is off for the shop.

#include "core/models/ai.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <optional>

class QLabel;

enum class AiErrorKind { limit, disabled };

namespace ai_states {

// Only an ApiError has a kind: its code, else the "error" of its details.
std::optional<AiErrorKind> aiErrorKind(std::exception_ptr error);

// "ok", "low" or "out" for a status (none, or a limit of 0, is "ok").
QString quotaLevel(const std::optional<AiStatus>& status);
// The tone a level is drawn in: "ok", "warn" or "bad".
QString levelTone(const QString& level);
// Asked of the limit, within 0..1.
double ratio(const AiStatus& status);
// "aiQuotaOut" at 0 left, else "aiLeft" with the count (0 when unknown).
QString leftText(const AiStatus& status);
// The model's short name: "claude-sonnet-4-5" -> "sonnet".
QString modelLabel(const QString& model);

// From now on the injectable clock to the next midnight in Uzbekistan (UTC+5), in ms: above 0, at most a day.
int64_t _untilReset();
// "05:07" for 5 h 7 min 59 s; hours of two digits at least.
QString _hm(int64_t ms);

// Opens the limit sheet; completes when it closes.
QCoro::Task<void> showAiLimit(QWidget* context, int64_t asked, int64_t limit);
// The limit sheet of a status (0 and 0 without one), not waited for.
void unawaitedAiLimit(QWidget* context, const std::optional<AiStatus>& status);

} // namespace ai_states

// The day's questions are used up: the count, the title and the time to midnight.
class AiLimitCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 30'000;
    AiLimitCard(int64_t asked, int64_t limit, QWidget* parent = nullptr);
    QString countdown() const;
    bool hasCountLine() const { return countLine_ != nullptr; }
    const QTimer& timer() const { return tick_; }
    // The periodic refresh, as the timer runs it.
    void refresh();

private:
    QLabel* countLine_ = nullptr;
    QLabel* countdown_ = nullptr;
    QTimer tick_;
};

// Shown instead of the chat while the assistant is off for the shop.
class AiOffState : public QWidget {
    Q_OBJECT
public:
    explicit AiOffState(QWidget* parent = nullptr);
};
