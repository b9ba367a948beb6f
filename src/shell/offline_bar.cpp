#include "shell/offline_bar.h"

#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace offline_bar {

Look look(bool offline, int waiting, int failed, bool syncing, std::optional<int64_t> oldestAgeMs) {
    Look l;
    const int total = waiting + failed;
    if (!offline && total <= 0) return l;
    l.shown = true;
    if (offline) {
        l.tone = QStringLiteral("bad");
        l.icon = QStringLiteral("wifi_off");
        l.text = i18n::tx(QStringLiteral("Internet yo'q — ma'lumotlar saqlanmoqda, internet kelganda yuboriladi"),
                          QStringLiteral("Нет интернета — данные сохраняются, отправятся при подключении"));
        if (total > 0)
            l.text += QStringLiteral(" · ") +
                      i18n::tx(QStringLiteral("{n} ta kutmoqda"), QStringLiteral("ожидает: {n}"),
                               {{QStringLiteral("n"), QString::number(total)}});
    } else if (failed > 0) {
        l.tone = QStringLiteral("warn");
        l.icon = QStringLiteral("warning");
        l.text = i18n::tx(QStringLiteral("{n} ta amal yuborilmadi — ko'rib chiqing"),
                          QStringLiteral("Не отправлено: {n} — проверьте"),
                          {{QStringLiteral("n"), QString::number(failed)}});
    } else {
        l.tone = QStringLiteral("accent");
        l.icon = QStringLiteral("cloud_upload");
        const i18n::Params p{{QStringLiteral("n"), QString::number(waiting)}};
        l.text = syncing ? i18n::tx(QStringLiteral("Yuborilmoqda… {n} ta"), QStringLiteral("Отправка… {n}"), p)
                         : i18n::tx(QStringLiteral("{n} ta amal yuborilishini kutmoqda"),
                                    QStringLiteral("Ожидают отправки: {n}"), p);
    }
    constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
    if (total > 0 && oldestAgeMs && *oldestAgeMs >= 3 * kDayMs) {
        l.text += QStringLiteral(" · ") +
                  i18n::tx(QStringLiteral("{d} kundan beri yuborilmagan!"), QStringLiteral("не отправлено {d} дн.!"),
                           {{QStringLiteral("d"), QString::number(*oldestAgeMs / kDayMs)}});
        l.tone = QStringLiteral("bad");
    }
    return l;
}

} // namespace offline_bar

namespace {
// Strong and soft colours of the tones.
QColor strong(const QString& tone) {
    if (tone == QLatin1String("bad")) return QColor(0xFF, 0x4D, 0x4F);
    if (tone == QLatin1String("warn")) return QColor(0xF5, 0x9E, 0x0B);
    return QColor(0x3B, 0x82, 0xF6);
}
QColor soft(const QString& tone) {
    QColor c = strong(tone);
    c.setAlpha(0x26);
    return c;
}
QString iconText(const QString& icon) {
    if (icon == QLatin1String("wifi_off")) return QStringLiteral("⨯");
    if (icon == QLatin1String("warning")) return QStringLiteral("⚠");
    return QStringLiteral("↑");
}
} // namespace

OfflineBar::OfflineBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("offlineBar"));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(16, 6, 16, 6);
    lay->setSpacing(8);
    icon_ = new QLabel(this);
    text_ = new QLabel(this);
    chevron_ = new QLabel(QStringLiteral("›"), this);
    text_->setObjectName(QStringLiteral("offlineBarText"));
    for (QLabel* l : {icon_, text_, chevron_}) l->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    QFont f = text_->font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    text_->setFont(f);
    QFont fi = icon_->font();
    fi.setPixelSize(18);
    icon_->setFont(fi);
    chevron_->setFont(fi);
    lay->addWidget(icon_);
    lay->addWidget(text_, 1);
    lay->addWidget(chevron_);
    connect(&Net::instance(), &Net::offlineChanged, this, [this] { rebuild(); });
    connect(&Outbox::instance(), &Outbox::changed, this, [this] { rebuild(); });
    connect(&Outbox::instance(), &Outbox::syncingChanged, this, [this] { rebuild(); });
    rebuild();
}

void OfflineBar::rebuild() {
    const std::optional<int64_t> oldestAgeMs =
        Outbox::total() > 0 ? std::optional<int64_t>(int64_t(Outbox::oldestDays() * 86'400'000.0)) : std::nullopt;
    look_ = offline_bar::look(Net::isOffline(), Outbox::waiting(), Outbox::problems(), Outbox::syncing(), oldestAgeMs);
    setVisible(look_.shown);
    if (!look_.shown) return;
    const QString css = QStringLiteral("color:%1;").arg(strong(look_.tone).name());
    for (QLabel* l : {icon_, text_, chevron_}) l->setStyleSheet(css);
    icon_->setText(iconText(look_.icon));
    text_->setText(look_.text);
    update();
}

void OfflineBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), soft(look_.tone));
}

void OfflineBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit openPending();
}
