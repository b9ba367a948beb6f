/*
 * Tells the user about unsent operations through two widgets: a strip with a sentence and a chip
 * with a count. look and chipLook turn the figures of Net and Outbox into texts, icons and tones
 * without touching a widget. Each widget's rebuild reads those figures afresh, stores the result
 * and refreshes itself. Both run it on the same three signals and once in the constructor, since
 * signals report only later changes. A tap on either opens the pending operations page.
 */
#include "shell/offline_bar.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "shell/pending_page.h"
#include "ui/ds_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace offline_bar {

// The cases are ranked: being offline comes before problems, and problems before plain waiting.
// The age of the oldest operation is applied last, on top of whichever case was chosen.
Look look(bool offline, int waiting, int problems, bool syncing, double ageDays, int held) {
    Look l;
    // ageDays is not asked here, so age alone never brings up the bar.
    if (!offline && waiting <= 0 && problems <= 0) return l;
    l.shown = true;
    const QString dot = QStringLiteral(" · ");
    // Keeps both numbers in the text from going negative: 5 problems with 2 held give n = 3 and k
    // = 2, while 7 held out of 3 problems is cut to 3. The inner max keeps the upper bound from
    // falling below 0, which std::clamp requires.
    held = std::clamp(held, 0, std::max(problems, 0));
    // Operations a person decides on, and the writes held on them: neither goes out by reconnecting.
    const i18n::Params decide{{QStringLiteral("n"), QString::number(problems - held)},
                              {QStringLiteral("k"), QString::number(held)}};
    if (offline) {
        l.tone = QStringLiteral("bad");
        l.icon = QStringLiteral("wifi_off");
        l.text = i18n::tx(QStringLiteral("Internet yo'q — ma'lumotlar saqlanmoqda, internet kelganda yuboriladi"),
                          QStringLiteral("Нет интернета — данные сохраняются, отправятся при подключении"));
        // The counts are appended one by one, so either may be missing. With 4 waiting, 5 problems
        // and 2 held, the sentence is followed by 4 waiting, then 3 to decide and 2 depending on
        // them.
        if (waiting > 0)
            l.text += dot + i18n::tx(QStringLiteral("{n} ta kutmoqda"), QStringLiteral("ожидает: {n}"),
                                     {{QStringLiteral("n"), QString::number(waiting)}});
        if (problems > 0)
            l.text += dot + (held > 0 ? i18n::tx(QStringLiteral("{n} ta qaroringizni kutmoqda, yana {k} ta ularga bog'liq"),
                                                 QStringLiteral("ждут решения: {n}, от них зависят ещё {k}"), decide)
                                      : i18n::tx(QStringLiteral("{n} ta qaroringizni kutmoqda"),
                                                 QStringLiteral("ждут решения: {n}"), decide));
    } else if (problems > 0) {
        // Online, problems take the whole text; the waiting count is not mentioned even when it is
        // above zero.
        l.tone = QStringLiteral("warn");
        l.icon = QStringLiteral("warning");
        l.text = held > 0 ? i18n::tx(QStringLiteral("{n} ta amal qaroringizni kutmoqda, yana {k} ta amal ularga bog'liq — "
                                                    "ko'rib chiqing"),
                                     QStringLiteral("Ждут вашего решения: {n}, от них зависят ещё {k} — проверьте"), decide)
                          : i18n::tx(QStringLiteral("{n} ta amal yuborilmadi — ko'rib chiqing"),
                                     QStringLiteral("Не отправлено: {n} — проверьте"),
                                     {{QStringLiteral("n"), QString::number(problems)}});
    } else {
        // Reached only with waiting above zero, because the early return has already taken the
        // case where nothing is pending.
        l.tone = QStringLiteral("accent");
        l.icon = QStringLiteral("cloud_upload");
        const i18n::Params p{{QStringLiteral("n"), QString::number(waiting)}};
        l.text = syncing ? i18n::tx(QStringLiteral("Yuborilmoqda… {n} ta"), QStringLiteral("Отправка… {n}"), p)
                         : i18n::tx(QStringLiteral("{n} ta amal yuborilishini kutmoqda"),
                                    QStringLiteral("Ожидают отправки: {n}"), p);
    }
    // Holds for all three cases above: it extends their text and overrides their tone but leaves
    // their icon. Days are rounded down, so an age of 9.7 is shown as 9.
    if (ageDays >= kOldDays) {
        const auto days = static_cast<long long>(std::floor(ageDays));
        l.text += dot + i18n::tx(QStringLiteral("{d} kundan beri yuborilmagan!"), QStringLiteral("не отправлено {d} дн.!"),
                                 {{QStringLiteral("d"), QString::number(days)}});
        l.tone = QStringLiteral("bad");
    }
    return l;
}

ChipLook chipLook(bool offline, int total, bool syncing) {
    ChipLook c;
    // Offline the chip is shown even with a count of zero; online it needs at least one operation.
    // syncing changes the icon only while online.
    c.shown = offline || total > 0;
    c.icon = offline ? QStringLiteral("cloud_off") : syncing ? QStringLiteral("cloud_sync") : QStringLiteral("cloud_upload");
    c.count = total;
    return c;
}

} // namespace offline_bar

namespace {
constexpr int kBarMinHeight = 44;
constexpr qreal kBarIcon = 18;
constexpr int kBarPadX = 16, kBarPadY = 12, kBarGap = 10;
constexpr qreal kBarLineHeight = 1.3;

// The text's lines at a width with the bar's line height; returns the block height.
qreal layOutBarText(QTextLayout& layout, qreal width) {
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(o);
    // Needs a font sized in pixels, as pixelSize() is -1 for one sized in points. A 13-pixel font
    // gives a step of 16.9.
    const qreal lineHeight = layout.font().pixelSize() * kBarLineHeight;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // On a very narrow bar textWidth falls to zero or below, hence the minimum of 1.
        line.setLineWidth(qMax<qreal>(1, width));
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    return y;
}

// Rebuilds a view on each of the three notifiers of the offline layer.
template <class V>
void followOutbox(V* view, void (V::*rebuild)()) {
    // The view is the connection's context, so Qt drops the connection when the view is destroyed
    // and the captured pointer is not used after that.
    QObject::connect(&Net::instance(), &Net::offlineChanged, view, [view, rebuild] { (view->*rebuild)(); });
    QObject::connect(&Outbox::instance(), &Outbox::changed, view, [view, rebuild] { (view->*rebuild)(); });
    QObject::connect(&Outbox::instance(), &Outbox::syncingChanged, view, [view, rebuild] { (view->*rebuild)(); });
}

void openPendingFrom(QWidget* context) {
    async::detach(pending_page::openPendingOps(context), QStringLiteral("pending operations page"));
}
} // namespace

// ---- OfflineBar ---------------------------------------------------------------

OfflineBar::OfflineBar(QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("offlineBar"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QSizePolicy sp = sizePolicy();
    // sizePolicy() returns a copy, so the flag has to be set back. Without it a layout would not
    // ask heightForWidth, and wrapped text could be cut off.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setOnTap([this] { openPendingFrom(this); });
    followOutbox(this, &OfflineBar::rebuild);
    rebuild();
}

void OfflineBar::rebuild() {
    look_ = offline_bar::look(Net::isOffline(), Outbox::waiting(), Outbox::problems(), Outbox::syncing(),
                              Outbox::oldestDays(), Outbox::held());
    setVisible(look_.shown);
    setAccessibleName(look_.text);
    // A new text may wrap to another number of lines, so the layout must ask for the height again;
    // update() covers the case where the size stays the same.
    updateGeometry();
    update();
}

QFont OfflineBar::textFont() const { return DsType::text(13, {.weight = 700}).font; }

// Reserves an icon and a gap on both sides, for the state icon and the chevron: 88 pixels in all,
// so a bar of 320 leaves 232 for text.
qreal OfflineBar::textWidth(int w) const { return w - 2 * kBarPadX - 2 * (kBarIcon + kBarGap); }

// Uses the same layout routine and width as paintEvent, so the measured line breaks are the drawn
// ones. At 16.9 a line, two lines give 34 + 24 = 58, while one gives 41 and is raised to 44.
int OfflineBar::heightForWidth(int w) const {
    QTextLayout layout(look_.text, textFont());
    const qreal text = layOutBarText(layout, textWidth(w));
    return qMax(kBarMinHeight, qCeil(text) + 2 * kBarPadY);
}

QSize OfflineBar::sizeHint() const {
    const int w = qMax(320, width());
    return QSize(w, heightForWidth(w));
}

QSize OfflineBar::minimumSizeHint() const { return QSize(0, kBarMinHeight); }

void OfflineBar::paintEvent(QPaintEvent*) {
    const ToneColors c = tk(this).tone(look_.tone);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted from back to front: the soft tone, the press tint, then icons and text, so the tint
    // does not veil them.
    p.fillRect(rect(), c.soft);
    // The ink of a press covers the whole strip.
    if (isPressed()) p.fillRect(rect(), theme::withOpacity(c.strong, 0.12));
    const qreal midY = height() / 2.0;
    ds::paintIcon(p, QRectF(kBarPadX, midY - kBarIcon / 2, kBarIcon, kBarIcon), look_.icon, c.strong, kBarIcon);
    ds::paintIcon(p, QRectF(width() - kBarPadX - kBarIcon, midY - kBarIcon / 2, kBarIcon, kBarIcon),
                  QStringLiteral("chevron_right"), c.strong, kBarIcon);
    QTextLayout layout(look_.text, textFont());
    const qreal h = layOutBarText(layout, textWidth(width()));
    p.setPen(c.strong);
    // midY - h / 2 centres the text block: in a bar of 58 with a block of 33.8 it starts at 12.1.
    layout.draw(&p, QPointF(kBarPadX + kBarIcon + kBarGap, midY - h / 2));
}

// ---- SyncChip -----------------------------------------------------------------

SyncChip::SyncChip(QWidget* parent) : DsIconButton(QStringLiteral("cloud_upload"), {}, parent) {
    setObjectName(QStringLiteral("syncChip"));
    setFilled(false);
    setOnTap([this] { openPendingFrom(this); });
    followOutbox(this, &SyncChip::rebuild);
    rebuild();
}

void SyncChip::rebuild() {
    look_ = offline_bar::chipLook(Net::isOffline(), Outbox::total(), Outbox::syncing());
    setTip(i18n::tx(QStringLiteral("Kutilayotgan amallar"), QStringLiteral("Ожидающие операции")));
    setIcon(look_.icon);
    setCount(look_.count);
    // Comes last, so the chip already has its new icon and count when it appears.
    setVisible(look_.shown);
}
