#pragma once
// The assistant's refusals and quota: which refusal an error is, the quota
// level every quota display is coloured by, and the sheet shown when the day's
// questions are used up.

#include "core/models/ai.h"

#include <QString>

#include <exception>
#include <optional>

class QWidget;

enum class AiErrorKind { limit, disabled };

namespace ai_states {

// Only an ApiError has a kind: its code, else the "error" of its details.
std::optional<AiErrorKind> aiErrorKind(std::exception_ptr error);

// "ok", "low" or "out" for a status (none, or a limit of 0, is "ok").
QString quotaLevel(const std::optional<AiStatus>& status);

// Opens the limit sheet over context without waiting for it; nothing without a status.
void unawaitedAiLimit(QWidget* context, const std::optional<AiStatus>& status);

} // namespace ai_states
