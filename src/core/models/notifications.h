#pragma once
// The notification inbox and the announcements.

#include "core/models/model.h"

class NotifItem : public JsonView {
    ZELMORA_MODEL(NotifItem, JsonView)
    QString kind() const { return s("kind"); }
    QString type() const { return s("type"); }
    // A translation key, with its placeholders in params().
    QString titleKey() const { return s("title_key"); }
    JsonView params() const { return models::objectOrEmpty<JsonView>(*this, "params"); }
    std::optional<QString> detailKey() const { return sN("detail_key"); }
    JsonView detailParams() const { return models::objectOrEmpty<JsonView>(*this, "detail_params"); }
    std::optional<QString> actor() const { return sN("actor"); }
    std::optional<QString> actorKey() const { return sN("actor_key"); }
    std::optional<double> amount() const { return nN("amount"); }
    int64_t sign() const { return i("sign"); }
    std::optional<double> shortValue() const { return nN("short_value"); }
    std::optional<int64_t> shortLines() const { return iN("short_lines"); }
    std::optional<int64_t> count() const { return iN("count"); }
    std::optional<QString> note() const { return sN("note"); }
    std::optional<QString> status() const { return sN("status"); }
    // What the notification points to.
    JsonView ref() const { return models::objectOrEmpty<JsonView>(*this, "ref"); }
    std::optional<QString> tappable() const { return sN("tappable"); }
    bool own() const { return b("own"); }
};

// A page of the inbox.
class NotifPage : public JsonView {
    ZELMORA_MODEL(NotifPage, JsonView)
    QList<NotifItem> items() const { return models::mapList<NotifItem>(*this, "items"); }
    // The cursor of the following page; null on the last page.
    std::optional<QString> next() const { return sN("next"); }
    QString seenAt() const { return s("seen_at"); }
    bool multi() const { return b("multi"); }
};

// One announcement, or (with items) a set of them.
class Announce : public JsonView {
    ZELMORA_MODEL(Announce, JsonView)
    // Null when the answer is a single announcement itself.
    std::optional<QList<Announce>> items() const {
        if (!has("items")) return std::nullopt;
        return models::mapList<Announce>(*this, "items");
    }
    bool enabled() const { return b("enabled"); }
    QString text() const { return s("text"); }
    std::optional<QString> color() const { return sN("color"); }
    std::optional<QString> bg1() const { return sN("bg1"); }
    std::optional<QString> bg2() const { return sN("bg2"); }
    double size() const { return n("size", 14.0); }
    // "normal", "medium" or "bold".
    QString weight() const { return s("weight", QStringLiteral("normal")); }
    // Seconds per scroll of the running text.
    double speed() const { return n("speed", 20.0); }
    QString audience() const { return s("audience", QStringLiteral("all")); }
};
