/*
 * Builds the texts of the desktop header and its search hint, and the widgets of the phone headers
 * with the kassa "more" sheet. A HeaderState snapshot collects the tab, page key, shop, shift and
 * unread count, and the text functions work mostly from it, turning to the session and the clock
 * for the cashier's name and today's date. A page key takes precedence over the tab, and a page
 * may then replace the resulting title or subtitle through withOverride. The phone builders return
 * widgets with no parent, which the caller has to place. Callbacks hold their context through
 * QPointer, because the widget may be gone by the time they run.
 */
#include "shell/shell_headers.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/models/shop.h"
#include "core/models/staff.h"
#include "core/perms.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/desk_rail.h"
#include "shell/desk_top_bar.h"
#include "shell/offline_bar.h"
#include "shell/quick_actions.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/appearance.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace nav {

// Takes Qt's numbering, 1 for Monday to 7 for Sunday. Values outside it are clamped rather than
// read past the arrays, so the 0 that QDate gives for an invalid date becomes Monday.
QString shellWeekday(int weekday) {
    static const char* const uz[] = {"Dushanba", "Seshanba", "Chorshanba", "Payshanba", "Juma", "Shanba", "Yakshanba"};
    static const char* const ru[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};
    const int i = qBound(0, weekday - 1, 6);
    return i18n::tx(QString::fromUtf8(uz[i]), QString::fromUtf8(ru[i]));
}

// The separator goes between the weekday and the date only. For the 16th of December the date part
// is "16 декабря" in Russian and "16-dekabr" otherwise, the hyphen being what unbrokenAtHyphens
// later protects from wrapping.
QString shellDateLine(const QString& sep) {
    const QDate today = clock_::now().toLocalTime().date();
    // The month keys name a month on its own ("Dekabr", "Декабрь"); a date takes the Russian genitive.
    static const char* const ruOf[] = {"января", "февраля", "марта", "апреля", "мая", "июня",
                                       "июля", "августа", "сентября", "октября", "ноября", "декабря"};
    const QString name = i18n::t(QStringLiteral("month_%1").arg(today.month())).toLower();
    // The Russian name comes from the local table, the other from the translated month key in
    // lower case. The month is clamped to 1..12 before it becomes an index.
    const QString month = I18n::lang() == QLatin1String("ru") ? QString::fromUtf8(ruOf[qBound(1, today.month(), 12) - 1]) : name;
    const QString day = QString::number(today.day());
    const QString part = I18n::lang() == QLatin1String("ru") ? day + u' ' + month : day + u'-' + month;
    return shellWeekday(today.dayOfWeek()) + sep + part;
}

} // namespace nav

namespace shell_headers {

QString unbrokenAtHyphens(QString text) {
    // A word joiner after each hyphen: "16-DEKABR" wraps whole, never as "16-" over "DEKABR".
    return text.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
}

namespace {

// Passes a comma as the separator so that " · " is left to divide the date from the shop name, as
// in "Seshanba, 16-dekabr · Shop". Without a shop only the date is shown.
QString headerPlainSubtitle(const std::optional<JsonView>& shop) {
    QString s = nav::shellDateLine(QStringLiteral(", "));
    if (shop) s += QStringLiteral(" · ") + Shop(*shop).name();
    return s;
}

// Cuts the weekday off the date line to leave the day and month. The 3 is the length of " · "; a
// line without that separator is returned whole, so changing the default separator would bring the
// weekday back.
QString headerDayPart() {
    const QString line = nav::shellDateLine();
    const int at = line.lastIndexOf(QStringLiteral(" · "));
    return at < 0 ? line : line.mid(at + 3);
}

// Gives nothing rather than a bare "Kassir:" when there is no name, and joinPresent then leaves
// the part out.
std::optional<QString> cashierLine(const HeaderState& s) {
    const auto name = cashier(s.shift, s.shop);
    if (!name) return std::nullopt;
    return i18n::tx(QStringLiteral("Kassir"), QStringLiteral("Кассир")) + QStringLiteral(": ") + *name;
}

// A closed shift counts as no shift, so its number never shows in the header.
std::optional<QString> shiftMark(const HeaderState& s) {
    if (!s.shift || !s.shift->isOpen()) return std::nullopt;
    return i18n::tx(QStringLiteral("Smena"), QStringLiteral("Смена")) + QStringLiteral(" #") + QString::number(s.shift->id());
}

// Missing parts take their separator with them: nothing followed by "Smena #12" gives just "Smena
// #12". With no parts present the result is an empty string, which kassaHeader tests to choose its
// fallback.
QString joinPresent(const QList<std::optional<QString>>& parts) {
    QStringList out;
    for (const auto& p : parts)
        if (p) out << *p;
    return out.join(QStringLiteral(" · "));
}

// Any view other than "intake" and "history" gets the general Kassa header. Intake adds the
// cashier after the day, while history leaves the cashier out.
DeskHeader kassaHeader(const HeaderState& s) {
    if (s.kassaView == QLatin1String("intake"))
        return {i18n::tx(QStringLiteral("Tovar kirimi"), QStringLiteral("Приход товара")),
                joinPresent({i18n::tx(QStringLiteral("Kassa › Tovar kirimi"), QStringLiteral("Касса › Приход товара")),
                             headerDayPart(), cashierLine(s)})};
    if (s.kassaView == QLatin1String("history"))
        return {i18n::tx(QStringLiteral("Sotuvlar tarixi"), QStringLiteral("История продаж")),
                i18n::tx(QStringLiteral("Kassa › Sotuvlar tarixi"), QStringLiteral("Касса › История продаж")) +
                    QStringLiteral(" · ") + headerDayPart()};
    // The cashier goes first in the line, and the header's last field records whether one is
    // there. With neither a cashier nor an open shift the line is empty and the date and shop name
    // stand in.
    const auto who = cashierLine(s);
    const QString line = joinPresent({who, shiftMark(s)});
    return {i18n::tx(QStringLiteral("Kassa"), QStringLiteral("Касса")), line.isEmpty() ? headerPlainSubtitle(s.shop) : line,
            who.has_value()};
}

struct PageRow {
    const char* titleUz;
    const char* titleRu;
    const char* subUz;  // null: the plain subtitle
    const char* subRu;
};

// Titles and subtitles by page key, kept as UTF-8 literals in both languages. The language is
// chosen at each lookup instead of being fixed when the table is built. Pages whose text depends
// on a count or on the day are handled in deskHeader before this table is consulted.
const QHash<QString, PageRow>& pageRows() {
    static const QHash<QString, PageRow> rows = {
        {"tabAdd", {"Qarz yozish", "Записать долг", "Ovoz yoki qo‘lda — qarz 5 soniyada yoziladi",
                    "Голосом или вручную — долг за 5 секунд"}},
        {"navAi", {"AI yordamchi", "AI помощник", "Do‘kon haqida so‘rang · o‘zbekcha yoki ruscha",
                   "Спросите о магазине · на узбекском или русском"}},
        {"navCatalog", {"Katalog", "Каталог", "Tovarni bir bosishda omborga qo‘shing", "Добавляйте товар на склад одним нажатием"}},
        {"navSuppliers", {"Postavshiklar va buyurtmalar", "Поставщики и заказы", "Qarzlar, to‘lovlar va Telegram orqali buyurtma",
                          "Долги, оплаты и заказ через Telegram"}},
        {"navOrders", {"Postavshiklar va buyurtmalar", "Поставщики и заказы", "Qarzlar, to‘lovlar va Telegram orqali buyurtma",
                       "Долги, оплаты и заказ через Telegram"}},
        {"navReturns", {"Qaytarish", "Возврат", "Mijoz qaytarayotgan tovarni skanerlang", "Отсканируйте возвращаемый товар"}},
        {"navReminders", {"Eslatmalar", "Напоминания", nullptr, nullptr}},
        {"navShift", {"Smena", "Смена", "Kassadagi pul dastur hisobi bilan solishtiriladi",
                      "Деньги в кассе сверяются с учётом программы"}},
        {"navWarranty", {"Kafolat", "Гарантия", "IMEI bo‘yicha kafolat va sotuv tarixini tekshirish",
                         "Проверка гарантии и истории продажи по IMEI"}},
        {"navReports", {"Hisobotlar", "Отчёты", "Savdo, foyda va to‘lovlar tahlili", "Анализ продаж, прибыли и оплат"}},
        {"navExpenses", {"Xarajatlar", "Расходы", "Ijara, svet, ish haqi — hammasini shu yerga yozing",
                         "Аренда, свет, зарплата — записывайте всё сюда"}},
        {"navEmployees", {"Xodimlar (sotuvchilar)", "Сотрудники (продавцы)", nullptr, nullptr}},
        {"navBranches", {"Filiallar", "Филиалы", "Do‘konlaringiz, ularning savdosi va o‘tkazmalari",
                         "Ваши магазины, их продажи и перемещения"}},
        {"navSettings", {"Profil va sozlamalar", "Профиль и настройки", "Do‘kon, to‘lov, printer va hisobot sozlamalari",
                         "Настройки магазина, оплаты, принтера и отчётов"}},
    };
    return rows;
}

// Both pointers are converted whichever language applies. Rows with a null subtitle are therefore
// sorted out by the caller, which would otherwise show an empty line.
QString txUtf8(const char* uz, const char* ru, const i18n::Params& params = {}) {
    return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru), params);
}

} // namespace

// An open desktop page wins over the tab. The Menu tab has no header of its own and borrows the
// settings page's; other tabs give no key, which sends deskHeader to its switch on the tab.
std::optional<QString> pageKeyOf(AppTab shownTab, const std::optional<QString>& deskPageKey) {
    if (deskPageKey) return deskPageKey;
    if (shownTab == AppTab::Menu) return QStringLiteral("navSettings");
    return std::nullopt;
}

// Gathers the shell and session state into one value, so that the functions taking it agree on the
// tab, page and shop. The desktop page key counts only in desk mode; otherwise a key left in the
// shell would hide the tab's own header.
HeaderState current(AppTab shownTab, const std::optional<Shift>& shift, int unread, bool bell) {
    const auto& sh = Shell::instance();
    HeaderState s;
    s.tab = shownTab;
    s.pageKey = pageKeyOf(shownTab, sh.deskMode ? sh.deskPageKey : std::nullopt);
    s.shop = Session::shop();
    s.shift = shift;
    s.unread = unread;
    s.bell = bell;
    s.kassaView = Shell::kassaView().value();
    s.deskSub = sh.deskSub;
    return s;
}

// Decides in a fixed order: the tab when there is no page key, then the inventory sub-screen, then
// the pages with computed text, then the table. An unknown key still gets a title from pcLabel.
DeskHeader deskHeader(const HeaderState& s) {
    if (!s.pageKey) {
        switch (s.tab) {
        case AppTab::Kassa: return kassaHeader(s);
        case AppTab::Stock: return {i18n::tx(QStringLiteral("Ombor"), QStringLiteral("Склад")), headerPlainSubtitle(s.shop)};
        case AppTab::Customers:
            return {i18n::tx(QStringLiteral("Mijozlar"), QStringLiteral("Клиенты")), headerPlainSubtitle(s.shop)};
        default: return {nav::tabTitle(s.tab), headerPlainSubtitle(s.shop)};
        }
    }
    // Inventory is tested before the key, so it replaces the title of whichever page it was opened
    // from.
    if (s.deskSub == SubScreen::Inventory)
        return {i18n::tx(QStringLiteral("Inventarizatsiya"), QStringLiteral("Инвентаризация")),
                i18n::tx(QStringLiteral("Ombor › Inventarizatsiya"), QStringLiteral("Склад › Инвентаризация")) +
                    QStringLiteral(" · ") + headerDayPart()};
    const QString& key = *s.pageKey;
    if (key == QLatin1String("navNotifications")) {
        // The count is left out at zero together with its separator. With 3 unread the Uzbek
        // subtitle starts "3 ta yangi · "; the Russian text supplies three plural forms split by
        // bars.
        const QString count = s.unread >= 1 ? i18n::txn(QStringLiteral("{n} ta yangi"), QStringLiteral("{n} новое|{n} новых|{n} новых"), s.unread) +
                                                  QStringLiteral(" · ")
                                            : QString();
        return {i18n::tx(QStringLiteral("Bildirishnomalar"), QStringLiteral("Уведомления")),
                count + txUtf8("Savdo, qarz, ombor va jamoa xabarlari", "Продажи, долги, склад и команда")};
    }
    if (key == QLatin1String("navKpi")) {
        // The day is read from the clock at each call, so the text moves on only when the header
        // is built again.
        const QString day = QString::number(clock_::now().toLocalTime().date().day());
        return {i18n::tx(QStringLiteral("Xodimlar KPI"), QStringLiteral("KPI сотрудников")),
                txUtf8("Savdo, reja va bonus — joriy oy · {d}-kun", "Продажи, план и бонус — текущий месяц · {d}-й день",
                       {{QStringLiteral("d"), day}})};
    }
    const auto it = pageRows().constFind(key);
    if (it == pageRows().constEnd()) return {app_shell::pcLabel(key), headerPlainSubtitle(s.shop)};
    // The Uzbek subtitle alone decides whether the row has one, so a row must fill in both
    // languages or neither.
    return {txUtf8(it->titleUz, it->titleRu), it->subUz ? txUtf8(it->subUz, it->subRu) : headerPlainSubtitle(s.shop)};
}

// The placeholder of the desktop search field. Inventory comes first, then the page key, then the
// tab, so a page opened over the Stock tab shows its own hint and not the goods hint.
QString deskHint(const HeaderState& s) {
    const QString ell = QString(QChar(0x2026));
    const QString goods = txUtf8("Tovar nomi yoki shtrix-kod…", "Название или штрих-код…");
    if (s.deskSub == SubScreen::Inventory) return goods;
    if (s.pageKey) {
        static const QHash<QString, QPair<const char*, const char*>> hints = {
            {"tabAdd", {"Mijoz ismi yoki telefon…", "Имя клиента или телефон…"}},
            {"navReminders", {"Mijoz ismi yoki telefon…", "Имя клиента или телефон…"}},
            {"navAi", {"Suhbatlardan qidirish…", "Поиск по чатам…"}},
            {"navNotifications", {"Bildirishnomalardan qidirish…", "Поиск уведомлений…"}},
            // The catalog's own hint ends in three full stops.
            {"navCatalog", {"Katalogdan qidirish...", "Поиск в каталоге..."}},
            {"navSuppliers", {"Postavshik nomi…", "Название поставщика…"}},
            {"navOrders", {"Postavshik nomi…", "Название поставщика…"}},
            {"navReturns", {"Chek raqami yoki tovar…", "Номер чека или товар…"}},
            {"navWarranty", {"IMEI yoki chek raqami…", "IMEI или номер чека…"}},
            {"navExpenses", {"Xarajatni qidirish…", "Поиск расхода…"}},
            {"navEmployees", {"Xodim ismi yoki telefon…", "Имя сотрудника или телефон…"}},
            {"navKpi", {"Xodim ismi…", "Имя сотрудника…"}},
            {"navBranches", {"Filial nomi…", "Название филиала…"}},
            {"navSettings", {"Sozlamani qidirish…", "Поиск настройки…"}},
        };
        const auto it = hints.constFind(*s.pageKey);
        if (it != hints.constEnd()) return txUtf8(it->first, it->second);
        // A page without a hint of its own stops here with the general "search" text; it does not
        // fall through to the hint of the tab beneath it.
        return i18n::tx(QStringLiteral("Qidirish"), QStringLiteral("Поиск")) + ell;
    }
    if (s.tab == AppTab::Stock) return goods;
    if (s.tab == AppTab::Customers) return txUtf8("Ism yoki telefon raqam…", "Имя или телефон…");
    if (s.tab == AppTab::Kassa && s.kassaView == QLatin1String("intake")) return goods;
    if (s.tab == AppTab::Kassa && s.kassaView == QLatin1String("history"))
        return txUtf8("Chek raqami yoki mijoz…", "Номер чека или клиент…");
    return i18n::tx(QStringLiteral("Qidirish"), QStringLiteral("Поиск")) + ell;
}

// An empty title means "keep the header's own", whereas a subtitle counts as soon as it is
// present, so an empty one clears the line.
DeskHeader withOverride(DeskHeader header, const std::optional<DeskTitle>& own) {
    if (!own) return header;
    if (!own->title.isEmpty()) header.title = own->title;
    if (own->subtitle) {
        header.subtitle = *own->subtitle;
        // The flag described the old line, which began with the cashier. It no longer holds for a
        // replaced subtitle.
        header.keepsFirst = false;
    }
    return header;
}

// Picks the name of whoever opened the shift, then the signed-in employee, then the shop's owner.
// The first source that applies is final: a shift opened under a blank name yields nothing and
// does not move on to the owner. The shift is not required to be open here, unlike in shiftMark.
std::optional<QString> cashier(const std::optional<Shift>& shift, const std::optional<JsonView>& shop) {
    QString name;
    if (shift && shift->openedByName()) name = *shift->openedByName();
    else if (Session::isEmployee()) {
        // An employee without a name is not given the owner's.
        const auto e = Session::employee();
        name = e ? Employee(*e).name() : QString();
    } else if (shop) name = Shop(*shop).ownerName().value_or(QString());
    if (name.trimmed().isEmpty()) return std::nullopt;
    return shortName(name);
}

// Keeps the first word and shortens the second to an initial, dropping the rest: "First Second
// Third" becomes "First S.". A single word comes back trimmed, and runs of white space count as
// one gap.
QString shortName(const QString& name) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QString trimmed = name.trimmed();
    const QStringList pieces = trimmed.split(space, Qt::SkipEmptyParts);
    if (pieces.size() < 2) return trimmed;
    return pieces[0] + u' ' + desk_rail::firstGrapheme(pieces[1]) + u'.';
}

// ---- phone headers --------------------------------------------------------------

namespace {

// Spacing is zero so that each caller adds its gaps by hand. An optional widget such as the bell
// then leaves no empty gap when it is absent.
QHBoxLayout* headerRow(QWidget* host) {
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::sm);
    row->setSpacing(0);
    return row;
}

// The 44-pixel brand tile of the home header: a rounded surface tile with the logo mark.
class HomeBrandTile : public QWidget {
public:
    explicit HomeBrandTile(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("homeBrand"));
        setFixedSize(44, 44);
        // The tile is decoration inside a tappable area, so mouse events have to pass through it
        // to what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The mark is centred by hand: 7 + 30 + 7 and 12 + 20 + 12 both make 44. A change to the
        // fixed size needs new numbers here.
        if (QWidget* mark = desk_rail::brandMark(this)) mark->setGeometry(7, 12, 30, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = tk(this);
        // Painted before the surface, which covers the inner part of the shadow. Colours are read
        // from the theme at each paint, so a repaint is enough to follow a theme change.
        theme::paintShadows(p, QRectF(rect()).adjusted(2, 2, -2, -2), 14, t.cardShadow);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
    }
};

// The live dot before the date: green with a soft glow of its own colour.
class HomeLiveDot : public QWidget {
public:
    explicit HomeLiveDot(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ok = tk(this).ok;
        const QPointF c = QRectF(rect()).center();
        QRadialGradient glow(c, 7);
        // The gradient starts to fade at 0.4 * 7 = 2.8 pixels, just inside the solid dot's radius
        // of 3. The glow's flat centre is thus hidden and only the fading ring shows, reaching
        // zero at the edge of the 14-pixel box.
        glow.setColorAt(0.4, theme::withOpacity(ok, 0.55));
        glow.setColorAt(1, theme::withOpacity(ok, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 7, 7);
        p.setBrush(ok);
        p.drawEllipse(c, 3, 3);
    }
};

} // namespace

// The left half shows the brand, the shop name and the date, and works as one button when the
// branch can be switched. The right half holds the sync chip, the theme toggle and, if wanted, the
// bell. The returned widget has no parent yet.
QWidget* phoneHomeHeader(const HeaderState& s, QWidget* context) {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("phoneHomeHeader"));
    auto* row = headerRow(host);
    const AppTokens& t = tk(context);
    // One flag governs the arrow, the tap, the accessible name and the keyboard focus, so the
    // header never looks tappable without being so.
    const bool canSwitch = desk_top_bar::canSwitch(s.shop);

    auto* left = new DsTappable(host);
    left->setObjectName(QStringLiteral("phoneHomeLeft"));
    left->setMinimumHeight(44);
    // Ignoring the width hint lets a long shop name be elided in whatever space is left, where it
    // would otherwise push the chip and buttons off a narrow screen.
    left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(theme::space::md);
    leftRow->addWidget(new NkGlowHalo(new HomeBrandTile), 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    auto* line1 = new QHBoxLayout;
    line1->setSpacing(theme::space::xxs);
    const QString title = s.shop ? Shop(*s.shop).name() : nav::tabTitle(s.tab);
    auto* name = new DsElidedText(title, DsType::text(18, {.color = t.text, .weight = 800}), left);
    name->setObjectName(QStringLiteral("phoneTitle"));
    line1->addWidget(name, 1);
    if (canSwitch) {
        auto* arrow = new DsIcon(QStringLiteral("keyboard_arrow_down"), 18, left);
        arrow->setObjectName(QStringLiteral("phoneSwitchArrow"));
        arrow->setColor(t.muted);
        line1->addWidget(arrow);
    }
    line1->addStretch(0);
    col->addLayout(line1);
    auto* line2 = new QHBoxLayout;
    line2->setSpacing(theme::space::hair);
    // The dot box holds its glow: 6 pixels of dot, then 6 to the date.
    line2->addWidget(new Kf(SellerAvatar::pulseSpec(), new HomeLiveDot, {}, left), 0, Qt::AlignVCenter);
    // Upper case is applied first, then hyphens are bound, so a wrapped line breaks at a space and
    // keeps "16-DEKABR" together.
    auto* date = new QLabel(shell_headers::unbrokenAtHyphens(nav::shellDateLine().toUpper()), left);
    date->setTextFormat(Qt::PlainText);
    date->setObjectName(QStringLiteral("phoneDate"));
    date->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Beside the sync chip, the theme toggle and the bell a long weekday leaves the month no room: it takes a second line.
    date->setWordWrap(true);
    DsType::mono(t.muted, 11).applyTo(date);
    line2->addWidget(date, 1);
    col->addLayout(line2);
    leftRow->addLayout(col, 1);
    if (canSwitch) {
        QPointer<QWidget> ctx(context);
        // The hook is looked up at the moment of the tap, so it may be installed after the header
        // was built. An absent hook makes the tap do nothing.
        left->setOnTap([ctx] {
            if (ctx && desk_top_bar::hooks().showBranchSwitch) desk_top_bar::hooks().showBranchSwitch(ctx);
        });
        left->setAccessibleName(i18n::t(QStringLiteral("branchSwitchTitle")));
        left->setFocusPolicy(Qt::TabFocus);
    }
    row->addWidget(left, 1);
    row->addSpacing(theme::space::md);
    row->addWidget(new SyncChip(host), 0, Qt::AlignVCenter);
    row->addSpacing(theme::space::sm);
    row->addWidget(new ThemeToggleButton(host), 0, Qt::AlignVCenter);
    // The bell comes without a parent and may be null, so both the gap and the adoption by the
    // host happen only when it exists.
    if (QWidget* b = bell(s, context)) {
        row->addSpacing(theme::space::sm);
        b->setParent(host);
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
    return host;
}

// Returns null when the state asks for no bell. Otherwise the button has no parent, and the caller
// must give it one or delete it.
QWidget* bell(const HeaderState& s, QWidget* context) {
    if (!s.bell) return nullptr;
    QPointer<QWidget> ctx(context);
    return new NkBellButton(s.unread, i18n::t(QStringLiteral("navNotifications")), [ctx] {
        if (ctx) async::detach(Shell::openSub(ctx, SubScreen::Notifications), QStringLiteral("notifications"));
    });
}

// The header of the phone tabs that show a plain title. Kassa adds its theme button, the "more"
// button and the avatar, Customers adds whatever its installed maker supplies, and other tabs show
// only the title and the sync chip.
QWidget* titleHeader(const HeaderState& s, QWidget* context) {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("phoneTitleHeader"));
    auto* row = headerRow(host);
    const AppTokens& t = tk(context);
    const bool kassa = s.tab == AppTab::Kassa;
    const DsTextStyle style = kassa ? DsType::title(t.text, 26)
                                    : DsType::text(28, {.color = t.text, .height = 1.1, .spacing = -0.56, .weight = 800});
    auto* title = new DsElidedText(nav::tabTitle(s.tab), style, host);
    title->setObjectName(QStringLiteral("phoneTitle"));
    // Matches the 44-pixel body of the round buttons, so a tab without any buttons keeps a similar
    // row height.
    title->setMinimumHeight(44);
    row->addWidget(title, 1);
    row->addWidget(new SyncChip(host), 0, Qt::AlignVCenter);
    QList<QWidget*> actions;
    if (kassa) {
        actions << new KassaThemeButton(host);
        QPointer<QWidget> ctx(context);
        auto* more = new DsIconButton(QStringLiteral("more_horiz"), [ctx] {
            if (ctx) shell_headers::showKassaMore(ctx);
        }, host);
        more->setTip(i18n::tx(QStringLiteral("Yana"), QStringLiteral("Ещё")));
        TourTarget::attach(more, QStringLiteral("kassa-more"));
        actions << more << new SellerAvatar(host);
    } else if (s.tab == AppTab::Customers) {
        // The maker is optional; without it the list stays empty and the loop below adds nothing.
        if (const auto& f = shell_screens::makers().customersHeaderActions) actions = f(context);
    }
    for (QWidget* a : actions) {
        // Widgets from the maker may arrive with another parent or none, so each is moved to the
        // host, which then owns it.
        a->setParent(host);
        row->addSpacing(theme::space::sm);
        row->addWidget(a, 0, Qt::AlignVCenter);
    }
    return host;
}

// ---- the kassa "more" sheet -----------------------------------------------------

QList<MoreEntry> kassaMoreEntries() {
    // Makes an entry's action for a sub-screen. The screen is captured by value because the action
    // outlives this function, and the context is passed in only when the entry runs.
    auto sub = [](SubScreen screen) {
        return [screen](QWidget* ctx) { async::detach(Shell::openSub(ctx, screen), nav::enumName(screen)); };
    };
    QList<MoreEntry> out;
    if (perms::navAllowed(QStringLiteral("navShift")))
        out << MoreEntry{QStringLiteral("banknote"), QStringLiteral("navShift"), sub(SubScreen::Shift)};
    // History has no permission test here, so the sheet always has at least this row, whatever the
    // user may do.
    out << MoreEntry{QStringLiteral("history"), QStringLiteral("modeHistory"),
                     [](QWidget*) { Shell::openKassa(QStringLiteral("history")); }};
    if (perms::navAllowed(QStringLiteral("navReturns")))
        out << MoreEntry{QStringLiteral("undo"), QStringLiteral("navReturns"), sub(SubScreen::Returns)};
    if (Perms::can(QStringLiteral("intake")))
        out << MoreEntry{QStringLiteral("arrowDown"), QStringLiteral("modeIntake"),
                         [](QWidget*) { Shell::openKassa(QStringLiteral("intake")); }};
    if (perms::navAllowed(QStringLiteral("navAi")))
        out << MoreEntry{QStringLiteral("sparkle"), QStringLiteral("navAi"), sub(SubScreen::Ai)};
    return out;
}

namespace {
// Works like the quick-actions sheet: a row closes the sheet with its index, and the action runs
// only afterwards. The entries are taken once and copied into the builder, so an index means the
// same row on both sides of the wait.
QCoro::Task<void> runKassaMore(QPointer<QWidget> context) {
    const QList<MoreEntry> entries = kassaMoreEntries();
    sheets::ContentBuilder build = [entries](QWidget* sheet) -> QWidget* {
        auto* list = new QWidget;
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        QPointer<QWidget> panel(sheet);
        for (int i = 0; i < entries.size(); ++i) {
            // The row may be tapped while its sheet is going away, hence the guarded panel
            // pointer. The divider is left off the first row, so lines appear only between rows.
            auto* r = new DsListRow({.title = i18n::t(entries[i].labelKey), .glyph = entries[i].glyph, .onTap = [panel, i] {
                                         if (!panel) return;
                                         if (Navigator* n = Navigator::of(panel)) n->pop(i);
                                     }, .topDivider = i > 0},
                                    list);
            r->setObjectName(QStringLiteral("more-") + entries[i].labelKey);
            col->addWidget(r);
        }
        return list;
    };
    sheets::SheetOpts opts{.title = i18n::tx(QStringLiteral("Yana"), QStringLiteral("Ещё"))};
    QCoro::Task<std::optional<int>> shown = sheets::showSheet<int>(context.data(), std::move(build), std::move(opts));
    const std::optional<int> picked = co_await std::move(shown);
    // The context is checked again because it may have been destroyed during the wait; the choice
    // is then dropped. An empty result means the sheet closed without a choice.
    if (!context || !picked || *picked < 0 || *picked >= entries.size()) co_return;
    entries[*picked].act(context.data());
}
} // namespace

// Returns at once, before anything is chosen. The sheet's coroutine runs on detached with its own
// guarded pointer to the context.
void showKassaMore(QWidget* context) {
    async::detach(runKassaMore(QPointer<QWidget>(context)), QStringLiteral("kassa more"));
}

} // namespace shell_headers

// ---- the kassa theme button -----------------------------------------------------

KassaThemeButton::KassaThemeButton(QWidget* parent) : DsTappable(parent), dark_(theme::appearance().isDark()) {
    setObjectName(QStringLiteral("kassaTheme"));
    setShadowRoom(theme::cardShadowRoom());
    const QMargins m = shadowRoom();
    // The widget is larger than the visible 44-pixel circle by the room its shadow needs: margins
    // of 6 on each side would make it 56 by 56. Without that room the shadow would be cut off at
    // the widget's edge.
    setFixedSize(44 + m.left() + m.right(), 44 + m.top() + m.bottom());
    // The tooltip names the mode a tap leads to, while the glyph shows the mode in force. Both
    // follow dark_, which is read once at construction.
    setToolTip(dark_ ? i18n::tx(QStringLiteral("Kunduzgi rejim"), QStringLiteral("Светлая тема"))
                     : i18n::tx(QStringLiteral("Tungi rejim"), QStringLiteral("Тёмная тема")));
    // Asks for the current mode at the tap and does not rely on dark_, so the switch goes the
    // right way even if the mode has changed since the button was built.
    setOnTap([] { theme::appearance().setMode(theme::appearance().isDark() ? QStringLiteral("light") : QStringLiteral("dark")); });
}

DsShadows KassaThemeButton::shadows() const { return tk(this).cardShadow; }

void KassaThemeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Acts on the painter, so it has to come before the shadow, the circle and the glyph for a
    // press to affect them alike.
    applyPress(p);
    // The radius of 22 is half of the 44-pixel body, which gives the shadow the same round outline
    // as the circle.
    paintShadow(p, 22);
    const AppTokens& t = tk(this);
    const QRectF body = bodyRect();
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.surface);
    // A 1-pixel pen is centred on the path, so half a pixel of inset keeps the outline inside the
    // body and crisp at its extremes.
    p.drawEllipse(body.adjusted(0.5, 0.5, -0.5, -0.5));
    if (dark_) ds::paintIcon(p, body, QStringLiteral("dark_mode"), t.accentStrong, 21);
    else ds::paintIcon(p, body, QStringLiteral("light_mode"), t.warn, 22);
}
