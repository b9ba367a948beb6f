/*
 * Builds ApiError values and turns a caught error into text for the user. The constructor and
 * setMessage both copy message into what_, from which what() answers, so a later change of the
 * text must go through setMessage.
 */
#include "core/api_error.h"

#include "core/i18n.h"

// what_ reads the member message, already set because it is declared first; the parameter m has
// been moved from by then.
ApiError::ApiError(QString m, Opts o)
    : message(std::move(m)), status(o.status), code(o.code), details(o.details.is_object() ? std::move(o.details) : Json::object()),
      offline(o.offline), maybeSent(o.maybeSent), what_(message.toStdString()) {
    // An empty code becomes "no code", so readers need one test.
    if (code && code->isEmpty()) code.reset();
}

void ApiError::setMessage(QString m) {
    message = std::move(m);
    what_ = message.toStdString();
}

namespace api {

QString errorText(const std::exception* e) {
    if (!e) return i18n::t(QStringLiteral("error"));
    if (auto a = dynamic_cast<const ApiError*>(e)) return a->message;
    QString s = QString::fromUtf8(e->what());
    if (s.startsWith(QLatin1String("Exception: "))) s = s.mid(11);
    return s;
}

QString errorText(std::exception_ptr e) {
    if (!e) return errorText(static_cast<const std::exception*>(nullptr));
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(&ex);
    } catch (...) {
        return i18n::t(QStringLiteral("error"));
    }
}

} // namespace api
