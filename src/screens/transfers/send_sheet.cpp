#include "screens/transfers/send_sheet.h"

#include "core/format.h"
#include "core/i18n.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"
#include "ui/theme.h"

#include <memory>

namespace send_sheet {

StandIn& standIn() {
    static StandIn s;
    return s;
}

void reset() { standIn() = StandIn{}; }

QCoro::Task<bool> showSendSheet(QWidget* context, QList<PickLine> lines, std::function<void()> reload) {
    standIn().calls << lines;
    if (standIn().answer) co_return standIn().answer(lines, reload);
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return false;
    QStringList facts{i18n::t(QStringLiteral("trSendSub"), {{"n", QString::number(lines.size())}})};
    for (const PickLine& l : lines) facts << l.product.name() + QStringLiteral(" — ") + format::numText(l.qty);
    auto* panel = new StandInBody(i18n::t(QStringLiteral("trSendTitle")), facts);
    panel->setObjectName(QStringLiteral("sendSheet"));
    panel->setAutoFillBackground(true);
    panel->setMinimumSize(420, 240);
    ModalOpts opts;
    opts.name = QStringLiteral("sendSheet");
    opts.barrier = tk().scrim;
    std::shared_ptr<RouteState> st = nav->openModal(panel, std::move(opts))->state();
    RouteAwaiter closed{st.get()};
    co_await closed;
    co_return false;
}

} // namespace send_sheet
