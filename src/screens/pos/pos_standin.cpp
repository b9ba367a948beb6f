/*
 * Puts a simple panel on the caller's navigator as a modal and hands back the value it was closed
 * with. showStandInDialog() waits on the route; a button made by addChoice() finds that route from
 * the body and closes it with its value, which ends the wait. screen() and addAction() build plain
 * pages whose buttons run a callback instead.
 */
#include "screens/pos/pos_standin.h"

#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/standin_page.h"
#include "ui/theme.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace pos_standin {

QCoro::Task<QVariant> showStandInDialog(QWidget* context, StandInBody* body, int width, QString name) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) {
        // The body is taken over either way, so with nowhere to open it, it is deleted here; the
        // caller must not use it afterwards.
        delete body;
        co_return QVariant();
    }
    body->setAutoFillBackground(true);
    ModalOpts opts;
    opts.name = name;
    opts.barrier = tk().scrim;
    opts.place = [width](const QSize& area, QWidget* panel) {
        // Centred and never larger than the area: a width of 480 in an area 400 wide becomes 400
        // at x = 0.
        const int w = qMin(width, area.width());
        const int h = qMin(qMax(panel->sizeHint().height(), panel->heightForWidth(w)), area.height());
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    };
    std::shared_ptr<RouteState> st = nav->openModal(body, std::move(opts))->state();
    RouteAwaiter closed{st.get()};
    const QVariant v = co_await closed;
    co_return v;
}

DsButton* addChoice(StandInBody* body, const QString& label, const QString& objectName,
                    std::function<QVariant()> value) {
    QPointer<StandInBody> self(body);
    auto* b = new DsButton(label, [self, value = std::move(value)] {
        if (!self) return;
        // value() runs at the press, and only if the body still has a route to close.
        if (Navigator* nav = Navigator::of(self))
            if (Route* r = nav->routeOf(self)) nav->close(r, value());
    }, DsButtonKind::secondary, body);
    b->setObjectName(objectName);
    b->setExpand(true);
    // Above the stretch that ends the body's column.
    auto* col = static_cast<QVBoxLayout*>(body->layout());
    col->insertWidget(col->count() - 1, b);
    return b;
}

DsButton* addChoice(StandInBody* body, const QString& label, const QString& objectName, QVariant value) {
    return addChoice(body, label, objectName, std::function<QVariant()>([value] { return value; }));
}

StandInBody* screen(const QString& key, const QString& title, const QStringList& facts, QWidget* parent) {
    auto* body = new StandInBody(title, facts, parent);
    body->setObjectName(QStringLiteral("posScreen-") + key);
    return body;
}

DsButton* addAction(StandInBody* body, const QString& label, const QString& objectName, std::function<void()> tap,
                    bool primary) {
    auto* b = new DsButton(label, [tap = std::move(tap)] { if (tap) tap(); },
                           primary ? DsButtonKind::primary : DsButtonKind::secondary);
    b->setObjectName(objectName);
    auto* col = static_cast<QVBoxLayout*>(body->layout());
    // The button was made without a parent; the layout gives it one.
    col->insertWidget(col->count() - 1, b, 0, Qt::AlignLeft);
    return b;
}

} // namespace pos_standin
