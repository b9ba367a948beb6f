#pragma once
// The failure of an API call or an outbox operation. Raised, never returned.

#include "core/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

class ApiError : public std::exception {
public:
    struct Opts {
        std::optional<int> status;
        std::optional<QString> code;
        Json details = Json::object();
        bool offline = false;
        bool maybeSent = false;
    };
    ApiError() : ApiError(QString()) {}
    explicit ApiError(QString message) : ApiError(std::move(message), Opts{}) {}
    ApiError(QString message, Opts o);

    const char* what() const noexcept override { return what_.c_str(); }

    QString message;
    std::optional<int> status;
    std::optional<QString> code;
    Json details;
    bool offline = false;
    bool maybeSent = false;
    bool sessionExpired = false;
    bool shopBlocked = false;
    bool branchClosed = false;
    bool termsRequired = false;

    // Keeps what() in step after the message was changed.
    void setMessage(QString m);

private:
    std::string what_;
};

namespace api {
// The user text of any error: an ApiError's message; no error gives the
// generic text; anything else its text without a leading "Exception: ".
QString errorText(const std::exception* e);
QString errorText(std::exception_ptr e);
} // namespace api
