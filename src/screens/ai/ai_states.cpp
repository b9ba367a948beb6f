#include "screens/ai/ai_states.h"

#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/theme.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ai_states {

std::optional<AiErrorKind> aiErrorKind(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        QString code = e.code.value_or(QString());
        if (!e.code) {
            const Json& d = e.details;
            if (d.is_object() && d.contains("error")) code = json::asStr(d["error"]).value_or(QString());
        }
        if (code == QLatin1String("ai_disabled")) return AiErrorKind::disabled;
        if (code == QLatin1String("daily_limit")) return AiErrorKind::limit;
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

QString quotaLevel(const std::optional<AiStatus>& status) {
    if (!status || status->dailyLimit() <= 0) return QStringLiteral("ok");
    const std::optional<int64_t> left = status->leftToday();
    if (!left) return QStringLiteral("ok");
    if (*left == 0) return QStringLiteral("out");
    const int64_t t = (status->dailyLimit() + 4) / 5;  // ceil(limit / 5)
    if (*left > std::max<int64_t>(2, t)) return QStringLiteral("ok");
    return QStringLiteral("low");
}

void unawaitedAiLimit(QWidget* context, const std::optional<AiStatus>& status) {
    if (!status || !context) return;
    const AiStatus st = *status;
    // The plain form of the limit sheet: what is used up and the way out.
    sheets::openSheet(
        context,
        [st](QWidget* sheet) -> QWidget* {
            auto* box = new QWidget;
            auto* lay = ds::column(box, 12, QMargins(20, 4, 20, 20));
            lay->setObjectName(QStringLiteral("aiLimitBody"));
            auto* title = ds::plainLabel(i18n::tx(QStringLiteral("Bugungi savollar tugadi"), QStringLiteral("Вопросы на сегодня закончились")),
                                         DsType::text(20, {.weight = 800}), true);
            lay->addWidget(title);
            if (st.dailyLimit() > 0) {
                auto* count = ds::plainLabel(QStringLiteral("%1 / %2").arg(st.askedToday()).arg(st.dailyLimit()),
                                             DsType::text(15, {.color = tk().muted, .weight = 600}), true);
                lay->addWidget(count);
            }
            lay->addWidget(ds::plainLabel(i18n::t(QStringLiteral("aiQuotaOut")), DsType::text(15, {.color = tk().muted}), true));
            QPointer<QWidget> s(sheet);
            auto* ok = new DsButton(i18n::t(QStringLiteral("ok")), [s] {
                if (s) if (auto* nav = Navigator::of(s)) nav->pop();
            });
            ok->setObjectName(QStringLiteral("aiLimitOk"));
            lay->addWidget(ok);
            return box;
        },
        {});
}

} // namespace ai_states
