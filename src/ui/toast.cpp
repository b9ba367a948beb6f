#include "ui/toast.h"

#include <QLabel>
#include <QTimer>

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

void Navigator::push(QWidget* page) {
    addWidget(page);
    setCurrentWidget(page);
}

bool Navigator::canPop() const { return count() > 1; }

void Navigator::pop() {
    if (!canPop()) return;
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
}

void Navigator::popToFirst() {
    while (canPop()) pop();
}

namespace {
QList<Toast::Notice>& log() {
    static QList<Toast::Notice> l;
    return l;
}

void show(Toast::Kind kind, const QString& title, const QString& subtitle) {
    log().append({kind, title, subtitle});
    QWidget* host = toast::messengerKey();
    if (!host) return;
    auto* label = new QLabel(host);
    label->setObjectName(QStringLiteral("toast"));
    label->setTextFormat(Qt::PlainText);
    label->setText(subtitle.isEmpty() ? title : title + QLatin1Char('\n') + subtitle);
    const char* color = kind == Toast::Kind::Error ? "#FF4D4F" : kind == Toast::Kind::Success ? "#22C55E" : "#3B82F6";
    label->setStyleSheet(QStringLiteral("QLabel{background:#1F2430;color:%1;padding:10px 14px;border-radius:10px;}")
                             .arg(QLatin1String(color)));
    label->adjustSize();
    label->move((host->width() - label->width()) / 2, host->height() - label->height() - 24);
    label->raise();
    label->show();
    QTimer::singleShot(3000, label, &QObject::deleteLater);
}
} // namespace

void Toast::info(const QString& t, const QString& s) { show(Kind::Info, t, s); }
void Toast::error(const QString& t, const QString& s) { show(Kind::Error, t, s); }
void Toast::success(const QString& t, const QString& s) { show(Kind::Success, t, s); }
const QList<Toast::Notice>& Toast::shown() { return log(); }
void Toast::reset() { log().clear(); }

namespace toast {
QPointer<Navigator>& navigatorKey() {
    static QPointer<Navigator> n;
    return n;
}
QPointer<QWidget>& messengerKey() {
    static QPointer<QWidget> m;
    return m;
}
} // namespace toast
