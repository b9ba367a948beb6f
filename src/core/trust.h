#pragma once
// A customer's payment record read as a tone, a label and the text of its card.

#include "core/models/customers.h"

#include <QString>

namespace trust {
// "good" -> ok, "warn" -> warn, "bad" -> bad, anything else -> muted.
QString trustTone(const QString& level);
QString trustLabel(const QString& level);

// What the card shows (pure, so that the rule can be checked on its own).
struct CardContent {
    QString title, text, tone;
    int green = 0, red = 0;
};
CardContent cardContent(const Trust& trust);
} // namespace trust
