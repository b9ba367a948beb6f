#pragma once
// Employees, their sign-ins and the permission catalogue.

#include "core/models/model.h"

#include <QMap>

// An employee (list rows, create and edit answers, and the signed-in employee).
class Employee : public JsonView {
    ZELMORA_MODEL(Employee, JsonView)
    int64_t id() const { return i("id"); }
    QString name() const { return s("name"); }
    bool isActive() const { return b("is_active"); }
    std::optional<QString> pin() const { return sN("pin"); }
    // The employee's permission keys; null when the service sent none at all,
    // which is not the same as an empty list (no permission).
    std::optional<QStringList> permissions() const {
        if (!has("permissions")) return std::nullopt;
        return json::asStrList((*this)["permissions"]);
    }
    // Not null once the employee's first-run tour has been reported.
    std::optional<int64_t> onboardingDone() const { return iN("onboarding_done"); }
};

class EmployeeLogin : public JsonView {
    ZELMORA_MODEL(EmployeeLogin, JsonView)
    std::optional<QString> employeeName() const { return sN("employee_name"); }
    QString createdAt() const { return s("created_at"); }
};

// The permission keys grouped for the editor, and the presets.
class PermCatalog : public JsonView {
    ZELMORA_MODEL(PermCatalog, JsonView)
    QList<JsonView> groups() const { return l("groups"); }
    // Preset name to its permission keys; an entry that is not a list has none.
    QMap<QString, QStringList> presets() const {
        QMap<QString, QStringList> out;
        const Json& p = (*this)["presets"];
        if (!p.is_object()) return out;
        for (auto it = p.begin(); it != p.end(); ++it)
            out.insert(json::qs(it.key()), json::asStrList(it.value()));
        return out;
    }
};
