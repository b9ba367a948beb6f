// Scenes of the design-system controls, the fields, the page states and frames.

#include "gallery.h"

#include "core/api_error.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/i18n.h"
#include "shell/offline_bar.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/appearance.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include "ui/inputs/fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
using gallery::Register;
using gallery::sheet;

// Handed to controls that must look tappable. An empty handler is not the same thing: button()
// uses one to show the disabled look.
void noop() {}

// Lays controls side by side at their own widths. The layout makes them children of the returned
// widget, which then owns them, so a widget can be put in one row only.
QWidget* row(std::initializer_list<QWidget*> ws, int gap = 12) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    // Room below for the shadows of raised controls.
    l->setContentsMargins(0, 0, 0, 14);
    l->setSpacing(gap);
    for (QWidget* c : ws) l->addWidget(c);
    // Takes up the spare width. Without it the controls would be spread or stretched across the
    // sheet.
    l->addStretch(1);
    return w;
}

// Unlike row() it adds no stretch, so its children may take the full width. The expanding button
// and the thin bars depend on that.
QWidget* column(std::initializer_list<QWidget*> ws, int gap = 8) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(gap);
    for (QWidget* c : ws) l->addWidget(c);
    return w;
}

DsButton* button(const QString& label, DsButtonKind kind, int h = 56, const QString& icon = {}, bool enabled = true,
                 bool loading = false) {
    // Disabled is expressed by leaving out the handler, not by setEnabled(). With enabled false
    // the button gets an empty DsTap.
    auto* b = new DsButton(label, enabled ? DsTap(noop) : DsTap(), kind);
    b->setButtonHeight(h);
    // An empty name means no icon, and the setter is then not called at all.
    if (!icon.isEmpty()) b->setIcon(icon);
    b->setLoading(loading);
    return b;
}

Register buttons("ds-buttons", [] {
    using K = DsButtonKind;
    // Passes its height explicitly because the icon comes after it in the argument list. The
    // expand flag has no argument in button() and is set on the result.
    auto* expanded = button(i18n::t("tryAgain"), K::primary, 56, "refresh");
    expanded->setExpand(true);
    auto* longLabel = button(QStringLiteral("Juda uzun yorliq bilan tugma — sig'maydi va kesiladi"), K::secondary, 48,
                             "add");
    // Far narrower than the label needs, so the text has to be shortened. In a wide sheet the
    // whole label might fit and the case would not be seen.
    longLabel->setFixedWidth(260);
    // Each entry is a caption with the widget shown under it. The widgets are made in place and
    // handed over to the sheet.
    return sheet({
        {"kinds", row({button("Primary", K::primary), button("Secondary", K::secondary), button("Outline", K::outline),
                       button("Danger", K::danger, 56, "delete"), button("Ghost", K::ghost)})},
        {"heights 56 52 48 44 40 36", row({button("56", K::primary, 56), button("52", K::primary, 52),
                                           button("48", K::secondary, 48), button("44", K::outline, 44),
                                           button("40", K::danger, 40), button("36", K::ghost, 36)})},
        {"disabled / loading", row({button("Disabled", K::primary, 56, "check", false),
                                    button("Loading", K::primary, 56, {}, true, true),
                                    button("Outline off", K::outline, 52, {}, false)})},
        {"expand / ellipsis", column({expanded, longLabel})},
    });
});

// Covers a button with no count, then counts of one, two and three digits, with the filled look
// both with and without a count.
Register iconButtons("ds-icon-buttons", [] {
    auto* plain = new DsIconButton("notifications", noop);
    auto* counted = new DsIconButton("notifications", noop);
    counted->setCount(3);
    auto* many = new DsIconButton("shopping_cart", noop);
    // A three-digit count, to show what the badge does when the number is too wide for it.
    many->setCount(120);
    auto* filled = new DsIconButton("add", noop);
    filled->setFilled(true);
    auto* filledCount = new DsIconButton("qr_code_scanner", noop);
    filledCount->setFilled(true);
    filledCount->setCount(12);
    // The separate counts include 99 and 100, the two sides of the step from two digits to three,
    // and give each one a different tone.
    return sheet({
        {"icon buttons", row({plain, counted, many, filled, filledCount}, 16)},
        {"counts", row({new DsCount(1, "warn"), new DsCount(99, "bad"), new DsCount(100, "accent"),
                        new DsCount(7, "ok")})},
    });
});

Register chips("ds-chips-tabs", [] {
    // The second argument marks the chip as selected. It is true for this chip alone, so the row
    // shows one selected chip among plain ones.
    auto* all = new DsChip(i18n::tx("Hammasi", "Все"), true, noop);
    all->setCount(24);
    auto* cash = new DsChip(i18n::tx("Naqd", "Наличные"), false, noop);
    cash->setIcon("payments");
    auto* debt = new DsChip(i18n::tx("Nasiya", "В долг"), false, noop);
    debt->setCount(3);
    auto* small = new DsChip("32", false, noop);
    // Changes the height of this chip only, so it stands beside chips of the default height.
    small->setChipHeight(32);
    auto* chipRow = new DsChipRow({all, cash, debt, small, new DsChip(i18n::tx("Karta", "Карта"), false, noop)});
    // One list of id and label serves both tab bars. The first argument of a bar is the id of the
    // selected tab and has to match an id in this list.
    const DsSegTabs::Items tabs{{"sale", i18n::tx("Savdo", "Продажа")},
                                {"history", i18n::tx("Tarix", "История")},
                                {"settings", i18n::tx("Sozlamalar", "Настройки")}};
    auto* seg = new DsSegTabs("sale", tabs, [](const QString&) {});
    // The last argument names the tab to highlight. It is the selected one here, so both effects
    // fall on the same tab.
    auto* segGlow = new DsSegTabs("settings", tabs, [](const QString&) {}, QStringLiteral("settings"));
    // The template argument is the type of the keys; "week" selects the middle entry by key, not
    // by position.
    auto* pills = new Segmented<QString>("week",
                                         {{"day", i18n::tx("Kun", "День")},
                                          {"week", i18n::tx("Hafta", "Неделя")},
                                          {"month", i18n::tx("Oy", "Месяц")}},
                                         [](const QString&) {});
    return sheet({
        {"chip row", chipRow},
        {"seg tabs", seg},
        {"seg tabs, highlight on the selected tab", segGlow},
        {"segmented", pills},
        {"count chips", row({new CountChip(i18n::tx("Kutmoqda", "Ожидают"), 5, true, noop),
                             new CountChip(i18n::tx("Yuborildi", "Отправлено"), 42, false, noop)})},
    });
});

// The rows use designated initialisers: fields must follow their order in the struct, and those
// left out keep their defaults. Each row leaves out a different set, which is what the scene
// compares.
Register listRows("ds-list-rows", [] {
    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    // Rows must touch, as the lines between them come from topDivider and not from gaps.
    col->setSpacing(0);
    // The first row has no divider, since the card's own edge is already above it.
    col->addWidget(new DsListRow({.title = i18n::tx("Mijozlar", "Клиенты"),
                                  .subtitle = i18n::tx("128 ta mijoz", "128 клиентов"),
                                  .icon = "people",
                                  .onTap = noop}));
    col->addWidget(new DsListRow({.title = i18n::tx("Ombor", "Склад"),
                                  .icon = "inventory_2",
                                  .tone = "purple",
                                  .trailingText = "1 240",
                                  .onTap = noop,
                                  .topDivider = true}));
    // Uses a glyph in place of an icon and switches the chevron off although the row can be
    // tapped.
    col->addWidget(new DsListRow({.title = i18n::tx("Hisobotlar", "Отчёты"),
                                  .glyph = "bar_chart",
                                  .tone = "muted",
                                  .onTap = noop,
                                  .chevron = false,
                                  .topDivider = true}));
    col->addWidget(new DsListRow({.title = i18n::tx("Chiqish", "Выйти"),
                                  .icon = "logout",
                                  .onTap = noop,
                                  .danger = true,
                                  .topDivider = true}));
    // Has no onTap, so this is the row that only shows information.
    col->addWidget(new DsListRow({.title = i18n::tx("Versiya", "Версия"),
                                  .trailingText = "1.0.0",
                                  .topDivider = true}));
    auto* card = new DsCard(list);
    // Lets the rows and their dividers reach the edges of the card.
    card->setPadding(0);
    card->setShadow(true);
    return sheet({{"list rows in a card", card}});
});

Register panels("panels", [] {
    const AppTokens& t = tk();
    auto* cardText = new QLabel(i18n::tx("Karta ichidagi matn", "Текст внутри карточки"));
    // Keeps QLabel from guessing the format, so text with angle brackets would be shown as it is.
    cardText->setTextFormat(Qt::PlainText);
    DsType::text(15, {.color = t.text}).applyTo(cardText);
    // Several samples are meant to be awkward. Bar values -0.2 and 1.7 lie outside 0 to 1. Product
    // names start with spaces, consist of spaces only, or begin with escaped bytes. One literal is
    // split before "clair" because c is a hex digit and would otherwise be read as part of the
    // escape.
    return sheet({
        {"card box", new CardBox(cardText)},
        {"warn box", new WarnBox(t.warn, i18n::tx("Qoldiq kam", "Мало на складе"),
                                 i18n::tx("3 ta mahsulot tugayapti", "Заканчиваются 3 товара"))},
        {"warn box, title only, swing", new WarnBox(t.bad, i18n::tx("Smena yopilmagan", "Смена не закрыта"), {}, true)},
        {"tone card", new ToneCard("ok", i18n::tx("Sotildi", "Продано"),
                                   i18n::tx("Chek yuborildi", "Чек отправлен"), "check_circle")},
        {"stat tile", new StatTile("payments", "accent", i18n::tx("Bugungi savdo", "Продажи сегодня"), "12 450 000",
                                   i18n::tx("+12% kechagidan", "+12% ко вчера"))},
        {"thin bars -0.2 / 0.4 / 1.7", column({new ThinBar(-0.2, t.accent), new ThinBar(0.4, t.ok),
                                               new ThinBar(1.7, t.warn, true)})},
        {"product thumbs", row({new ProductThumb({}, "  olma", 56), new ProductThumb({}, "Йогурт", 56),
                                new ProductThumb({}, QString::fromUtf8("\xF0\x9F\x8D\x8E apple"), 56),
                                new ProductThumb({}, QString::fromUtf8("e\xCC\x81" "clair"), 56),
                                new ProductThumb({}, "   ", 56), new ProductThumb({}, "Non", 40)})},
    });
});

// Fields are filled through setText(), with the text already grouped or formatted as a user would
// see it. Those left empty show their label or hint.
Register fieldsScene("fields", [] {
    auto* amount = new AmountField({.label = i18n::tx("Summa", "Сумма")});
    amount->setText("12 500");
    auto* amountEmpty = new AmountField({.label = i18n::tx("Chegirma", "Скидка")});
    auto* phone = new PhoneField({.note = i18n::tx("SMS shu raqamga keladi", "СМС придёт на этот номер")});
    phone->setText("+998 90 123 45 67");
    auto* prefixed = new PhoneField({.prefixed = true});
    // With the prefixed form the text leaves out the country code, which the plain field above
    // includes.
    prefixed->setText("90 123 45 67");
    // The quick choices are given as numbers of days, with 0 as the first. The field itself stays
    // empty.
    auto* date = new DateField({.label = i18n::tx("Muddat", "Срок"), .quickDays = {0, 7, 30}});
    auto* badDate = new DateField({.label = i18n::tx("Sana", "Дата")});
    // April has thirty days, so this text has the right shape but names no real day.
    badDate->setText("31.04.2025");
    auto* search = new SearchField({.trailing = new DsIconButton("qr_code_scanner", noop)});
    auto* big = new BigAmountInput({.caption = i18n::tx("To'lov summasi", "Сумма оплаты"), .fontSize = 32});
    // The text is set on the inner line edit, reached through edit().
    big->edit()->setText("1 250 000");
    // Of the three primary buttons, the loading one keeps its handler and sets a flag, while the
    // disabled one is given an empty handler, the same convention button() follows.
    return sheet({
        {"amount", amount},
        {"amount, empty", amountEmpty},
        {"phone", phone},
        {"phone, prefixed", prefixed},
        {"date with quick days", date},
        {"date, impossible", badDate},
        {"search", search},
        {"big amount", big},
        {"primary button", new PrimaryButton(i18n::tx("Saqlash", "Сохранить"), noop, "check")},
        {"primary button, loading", new PrimaryButton(i18n::tx("Saqlash", "Сохранить"), noop, {}, true)},
        {"primary button, disabled", new PrimaryButton(i18n::tx("Saqlash", "Сохранить"), {})},
    });
});

Register loading("state-loading", [] { return new LoadingView(4); }, 420);
// A null exception pointer gives the view no error to describe, so it has to fall back on its
// general text.
Register errorGeneral("state-error", [] { return new ErrorView(nullptr, noop); }, 420);
Register errorOffline("state-error-offline", [] {
    // The offline flag is what separates this error from a general one. The exception pointer
    // holds its own copy of e, so the view can keep it after this local is gone.
    ApiError e(offline::needInternetText(), {.offline = true});
    return new ErrorView(std::make_exception_ptr(e), noop);
}, 420);
// The full form with hint and action. The next scene passes only an icon and a title, to show that
// the view works without the other two.
Register empty("state-empty", [] {
    return new EmptyState("inventory_2", i18n::tx("Mahsulot yo'q", "Товаров нет"),
                          i18n::tx("Birinchi mahsulotni qo'shing", "Добавьте первый товар"),
                          button(i18n::tx("Qo'shish", "Добавить"), DsButtonKind::primary, 48, "add"));
}, 360);
Register emptyBare("state-empty-bare", [] {
    return new EmptyState("search_off", i18n::tx("Hech narsa topilmadi", "Ничего не найдено"));
}, 260);

// Builds a complete new page at each call, so the two scenes below share the code but no widgets.
QWidget* subPage() {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 0, 16, 16);
    col->addWidget(new SearchField(SearchField::Params{}));
    col->addWidget(new DsListRow({.title = "Coca-Cola 1.5 l", .subtitle = "12 000 so'm", .icon = "local_drink",
                                  .onTap = noop}));
    col->addWidget(new DsListRow({.title = "Non", .subtitle = "4 000 so'm", .icon = "bakery_dining", .tone = "orange",
                                  .onTap = noop, .topDivider = true}));
    // Keeps the search field and the rows at the top when the page is taller than its content.
    col->addStretch(1);
    return new SubPage({.title = i18n::tx("Mahsulotlar", "Товары"),
                        .subtitle = i18n::tx("Asosiy filial", "Основной филиал"),
                        .actions = {new DsIconButton("add", noop), new DsIconButton("more_vert", noop)},
                        .leading = new DsIconButton("arrow_back", noop),
                        .body = body,
                        .bottomBar = new PrimaryButton(i18n::tx("Davom etish", "Продолжить"), noop)});
}

// The factory is a static setting of SubPage, so it must be in place before a page is built. That
// is why this runs as a before hook and not inside subPage().
void installBar() {
    SubPage::setOfflineBarFactory([](QWidget* parent) { return new OfflineBar(parent); });
}

Register page(gallery::Scene{.name = "subpage", .build = subPage, .height = 560, .before = installBar});
// Differs from the scene above only in the network state. The flag is global, so the after hook
// has to set it back, or the scenes that follow would be drawn offline as well.
Register pageOffline(gallery::Scene{.name = "subpage-offline",
                                    .build = subPage,
                                    .height = 560,
                                    .before = [] { installBar(); Net::markOffline(); },
                                    .after = [] { Net::markOnline(); }});


Register labels("ds-labels", [] {
    // The last badge passes nullopt for the icon in order to reach the argument after it.
    auto* badges = row({new DsBadge(i18n::tx("To'langan", "Оплачено"), "ok", glyph::icons::check),
                        new DsBadge(i18n::tx("Nasiya", "В долг"), "warn"), new DsBadge(i18n::tx("Bekor", "Отменён"), "bad"),
                        new DsBadge(i18n::tx("Qoralama", "Черновик"), "muted"), new DsBadge("Kassa", "accent", std::nullopt, 32)});
    // Names no tone, so it shows the default one, and has both a tap and a close handler. The two
    // banners below have neither.
    auto* warn = new DsBanner(i18n::tx("Internet yo'q", "Нет интернета"),
                              {.text = i18n::tx("Savdolar navbatda saqlanadi", "Продажи сохраняются в очереди"),
                               .onTap = noop, .onClose = noop});
    auto* ok = new DsBanner(i18n::tx("Mahsulotlar yuklandi", "Товары загружены"), {.tone = "ok"});
    auto* bad = new DsBanner(i18n::tx("Qarz muddati o'tdi", "Срок долга истёк"),
                             {.text = "Ғайрат ака — 1 250 000 so'm", .tone = "bad"});
    // The wider gap of 32 replaces the default 12 of row().
    auto* stats = row({new DsStat(i18n::tx("Bugungi savdo", "Продажи сегодня"), "1 250 000"),
                       new DsStat(i18n::tx("Cheklar", "Чеки"), "111")}, 32);
    // The second and third numbers have the same size and the same number of digits, one of ones
    // and one of zeros. With tabular digits both come out equally wide. The last takes its colour
    // from the light set, so it does not follow the active theme.
    auto* big = column({new DsBigNumber("1 250 000", i18n::t("currency"), 44),
                        new DsBigNumber("1 111 111", i18n::t("currency"), 30),
                        new DsBigNumber("0 000 000", i18n::t("currency"), 30),
                        new DsBigNumber("98 400", i18n::t("currency"), 20, AppTokens::lightSet().ok)});
    auto* checks = new QWidget;
    auto* cl = new QHBoxLayout(checks);
    auto* on = new QCheckBox(i18n::tx("Eslab qolish", "Запомнить"));
    // One box is checked and the other left alone, so both states are visible together.
    on->setChecked(true);
    cl->addWidget(on);
    cl->addWidget(new QCheckBox(i18n::tx("Chek chiqarish", "Печатать чек")));
    cl->addStretch(1);
    return sheet({
        {"badges", badges},
        {"banners", column({warn, ok, bad})},
        {"stats", stats},
        {"big numbers (tabular)", big},
        {"section label", new DsSectionLabel(i18n::tx("Mahsulotlar", "Товары"), new DsBadge("12", "accent"))},
        {"check boxes", checks},
    });
});

Register bottomBar("ds-bottom-bar", [] {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    // Takes the free height above the bar and so pushes it to the bottom edge, where it sits on a
    // real page.
    col->addStretch(1);
    col->addWidget(new DsBottomCta(button(i18n::tx("To'lovga o'tish", "К оплате"), DsButtonKind::primary)));
    return page;
}, 140);

Register glyphs("ds-glyphs", [] {
    auto* grid = new QWidget;
    auto* g = new QGridLayout(grid);
    g->setSpacing(8);
    // The names come from the glyph module itself, so a glyph added there appears here with no
    // change to this scene.
    const QStringList names = glyph::names();
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget;
        auto* l = new QVBoxLayout(cell);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        l->addWidget(new AppIcon(names[i], std::nullopt, 36), 0, Qt::AlignHCenter);
        auto* cap = new QLabel(names[i]);
        // The caption is the bare name, to be shown as it is and not parsed as markup.
        cap->setTextFormat(Qt::PlainText);
        DsType::text(10, {.color = tk().muted}).applyTo(cap);
        cap->setAlignment(Qt::AlignHCenter);
        l->addWidget(cap);
        // Eight cells to a row: glyph 10 goes to row 10 / 8 = 1, column 10 % 8 = 2.
        g->addWidget(cell, i / 8, i % 8);
    }
    // The same glyphs inside list rows. The first row sets no tone and shows the default beside
    // three chosen ones.
    auto* rows = column({new DsListRow({.title = i18n::tx("Savdo", "Продажа"), .glyph = "cart", .onTap = noop}),
                         new DsListRow({.title = i18n::tx("Sozlamalar", "Настройки"), .glyph = "gear", .tone = "muted", .onTap = noop}),
                         new DsListRow({.title = i18n::tx("Hisobot", "Отчёт"), .glyph = "chart", .tone = "purple", .onTap = noop}),
                         new DsListRow({.title = "Kassa", .glyph = "kassa", .tone = "green", .onTap = noop})});
    return sheet({{"app icons", grid}, {"list rows with glyphs", rows}});
});

Register appearanceViews("ds-appearance", [] {
    // The toggle goes through row() to keep its own size at the left, while the setting is handed
    // to the sheet directly.
    return sheet({{"appearance", new AppearanceSetting}, {"theme toggle", row({new ThemeToggleButton})}});
});

// Builds the same LoadingView(4) as state-loading; only the scene name and the last number differ.
Register loadingSkeleton("state-loading-skeleton", [] { return new LoadingView(4); }, 360);

} // namespace
