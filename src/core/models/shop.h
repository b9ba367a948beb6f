#pragma once
// The signed-in shop and the state of its terms acceptance.

#include "core/models/branches.h"
#include "core/models/staff.h"

// The terms version the owner must accept, if any.
class TermsState : public JsonView {
    ZELMORA_MODEL(TermsState, JsonView)
    std::optional<QString> required() const { return sN("required"); }
    bool accepted() const { return b("accepted"); }
    // Null when the service does not say whether the version blocks the app.
    std::optional<bool> blocking() const { return models::flagOrNull(*this, "blocking"); }
    std::optional<QString> effectiveAt() const { return sN("effective_at"); }
};

// The signed-in shop (GET /me and the shop of the sign-in answers).
class Shop : public JsonView {
    ZELMORA_MODEL(Shop, JsonView)
    int64_t id() const { return i("id"); }
    QString name() const { return s("name"); }
    QString phone() const { return s("phone"); }
    std::optional<QString> address() const { return sN("address"); }
    QString shopType() const { return s("shop_type", QStringLiteral("oziq")); }
    QString language() const { return s("language", QStringLiteral("uz")); }
    std::optional<QString> ownerName() const { return sN("owner_name"); }
    bool requireBarcode() const { return b("require_barcode"); }
    bool allowNegativeStock() const { return b("allow_negative_stock"); }
    bool adminSession() const { return b("admin_session"); }
    // The gold price table as JSON object text.
    std::optional<QString> goldPrices() const { return sN("gold_prices"); }
    std::optional<QString> cardNumber() const { return sN("card_number"); }
    int64_t receiptPaperMm() const { return i("receipt_paper_mm"); }
    // The receipt design as text: a non-empty text as it is, an object as
    // JSON text, anything else null.
    std::optional<QString> receiptLayoutRaw() const;
    // Only a text is an address (a number is none); an empty text means no logo.
    std::optional<QString> receiptLogo() const {
        const Json& v = (*this)["receipt_logo"];
        if (!v.is_string() || v.get_ref<const std::string&>().empty()) return std::nullopt;
        return json::qs(v.get_ref<const std::string&>());
    }
    // Null for the owner.
    std::optional<Employee> employee() const { return models::objectOrNull<Employee>(*this, "employee"); }
    std::optional<GroupInfo> group() const { return models::objectOrNull<GroupInfo>(*this, "group"); }
    std::optional<TermsState> terms() const { return models::objectOrNull<TermsState>(*this, "terms"); }
    // Not null once the owner's first-run tour has been reported.
    std::optional<int64_t> onboardingDone() const { return iN("onboarding_done"); }
};
