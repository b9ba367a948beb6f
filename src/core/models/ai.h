#pragma once
// The AI assistant: its status and quota, the chat history and saved chats.

#include "core/models/model.h"

class AiStatus : public JsonView {
    ZELMORA_MODEL(AiStatus, JsonView)
    bool enabled() const { return b("enabled"); }
    int64_t dailyLimit() const { return i("daily_limit"); }
    int64_t askedToday() const { return i("asked_today"); }
    std::optional<int64_t> leftToday() const { return iN("left_today"); }
    QString model() const { return s("model"); }
};

class AiMessage : public JsonView {
    ZELMORA_MODEL(AiMessage, JsonView)
    // "user" for the user's question; anything else is the assistant.
    QString role() const { return s("role"); }
    QString text() const { return s("text"); }
    std::optional<QString> imageUrl() const { return sN("image_url"); }
    QStringList imageUrls() const { return json::asStrList((*this)["image_urls"]); }
};

// One price change of a price draft: the product's name, its price now and the new one.
class AiPriceItem : public JsonView {
    ZELMORA_MODEL(AiPriceItem, JsonView)
    QString nom() const { return s("nom"); }
    double eski() const { return n("eski"); }
    double yangi() const { return n("yangi"); }
};

// A saved chat; its keys are read directly.
class AiChatRow : public JsonView {
    ZELMORA_MODEL(AiChatRow, JsonView)
};
