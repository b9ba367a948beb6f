/*
 * Gives typed, read-only access to JSON objects: each getter looks its key up when called, and the
 * classes declare no fields of their own. RemindersInfo is the outer object, and its logs() turns
 * the "logs" list into ReminderLog views.
 */
#pragma once
// The debt reminders that the service prepares.

#include "core/models/model.h"

class ReminderLog : public JsonView {
    ZELMORA_MODEL(ReminderLog, JsonView)
    int64_t id() const { return i("id"); }
    std::optional<QString> kind() const { return sN("kind"); }
    QString channel() const { return s("channel"); }
    // "prepared", "sent", "failed" or "not_sent".
    QString status() const { return s("status"); }
    bool actionable() const { return b("actionable"); }
    std::optional<QString> customerName() const { return sN("customer_name"); }
    std::optional<QString> customerPhone() const { return sN("customer_phone"); }
    // Optional, so a missing amount can be told from an amount of 0.
    std::optional<double> amount() const { return nN("amount"); }
    std::optional<QString> dueDate() const { return sN("due_date"); }
    bool debtPaid() const { return b("debt_paid"); }
    // The message text, which the user can copy.
    std::optional<QString> payload() const { return sN("payload"); }
    QString createdAt() const { return s("created_at"); }
};

class RemindersInfo : public JsonView {
    ZELMORA_MODEL(RemindersInfo, JsonView)
    JsonView stats() const { return models::objectOrEmpty<JsonView>(*this, "stats"); }
    QList<ReminderLog> logs() const { return models::mapList<ReminderLog>(*this, "logs"); }
    // "soft" is the fallback handed to the lookup, so callers need no default of their own.
    QString defaultMode() const { return s("default_mode", QStringLiteral("soft")); }
};
