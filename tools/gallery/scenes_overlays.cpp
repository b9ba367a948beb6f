// Scenes of what floats over a page: the notices in each tone, the bottom
// sheet, the confirmation and prompt dialogs, and the offline bar alone.

#include "gallery.h"

#include "core/i18n.h"
#include "core/net.h"
#include "core/platform/appearance_source.h"
#include "shell/offline_bar.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace {
using gallery::Register;
using gallery::Scene;

// Pictures notices, sheets, dialogs and the offline bar without a user opening them. Notices are
// plain widgets on a contact sheet, while sheets and dialogs are opened through the real sheets
// functions over a sample page, from the host's first show event. Appearance and network status
// are process-wide, so the scenes that change them do so in their setup hook and undo it in their
// teardown hook; a scene that skipped the second step would affect those pictured after it.
void noopTap() {}

// Creates the ToastNotice widgets directly, so all the tones stand on one sheet together.
QWidget* notices() {
    struct Row {
        QString caption, title, subtitle, tone;
        GlyphIcon icon;
        bool sticky;
    };
    // The last two share the tone "bad" and differ in icon and in being sticky; only the last row
    // is sticky.
    const std::vector<Row> rows = {
        {"info", i18n::tx("Savat saqlandi", "Корзина сохранена"), {}, "accent", glyph::icons::infoOutline, false},
        {"success", i18n::tx("Non", "Хлеб"), i18n::tx("1 dona · 4 000 so'm · Savat 1", "1 шт · 4 000 сум · Корзина 1"),
         "ok", glyph::icons::check, false},
        {"error", i18n::tx("Internet aloqasi yo'q", "Нет подключения к интернету"), {}, "bad",
         glyph::icons::priorityHigh, false},
        {"fail (sticky)", i18n::tx("Chek chop etilmadi", "Чек не напечатан"),
         i18n::tx("Printer javob bermadi: qog'oz va ulanishni tekshiring",
                  "Принтер не ответил: проверьте бумагу и подключение"),
         "bad", glyph::icons::close, true},
    };
    std::vector<std::pair<QString, QWidget*>> items;
    for (const Row& r : rows) items.push_back({r.caption, new ToastNotice(r.title, r.subtitle, r.tone, r.icon, r.sticky)});
    return gallery::sheet(items);
}

// Passes the function itself, with no Scene around it, as this sheet needs no hooks or size of its
// own.
Register toastsScene("overlay-toasts", notices);

// A page under a navigator that opens its overlay once shown; the platform
// asks for no motion, so the overlay is pictured in place.
class OverlayHost : public Navigator {
public:
    using Open = std::function<void(QWidget* context)>;
    // Only stores the callback. Opening waits for the show event, since the overlay is meant to
    // lie over a page that is already on screen.
    explicit OverlayHost(Open open) : open_(std::move(open)) {
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(10);
        for (const char* name : {"Non", "Sut 1 l", "Shakar 1 kg", "Guruch lazer 1 kg", "Choy ko'k 100 g"})
            col->addWidget(new DsListRow({.title = QString::fromUtf8(name), .subtitle = "12 000 so'm",
                                          .icon = "inventory_2", .onTap = noopTap, .topDivider = true}));
        // Takes up the spare height, so the rows keep their own height at the top.
        col->addStretch(1);
        setFirst(page);
        // Kept to be passed as the context for opening: a widget inside this navigator, not the
        // navigator itself.
        page_ = page;
    }

protected:
    // Qt sends a show event each time a widget is shown again, so the flag limits the opening to
    // the first one.
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (opened_) return;
        // Set before the callback runs, because opening and processEvents can both handle further
        // events, and a nested show event would otherwise open a second overlay.
        opened_ = true;
        open_(page_);
        // Handles the events that opening has queued, such as layout requests, before the show
        // event returns.
        QApplication::processEvents();
    }

private:
    Open open_;
    QWidget* page_ = nullptr;
    bool opened_ = false;
};

// Replaces the appearance source for the whole process. The second argument asks for no motion, so
// an overlay is at its end position at once.
void stillMotion() { platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true)); }
// Null removes the fixed source again.
void liveMotion() { platform::setAppearance(nullptr); }

// Setup has to come before the host is shown, as showing opens the overlay and the motion setting
// must be in force by then. The callback is captured by value, because the builder runs after this
// function has returned and each run needs a copy for its new host.
Scene overlay(const QString& name, OverlayHost::Open open) {
    return Scene{name, [open] { return new OverlayHost(open); }, 760, stillMotion, liveMotion};
}

// The content is given as a builder function that returns a fresh body, while title and subtitle
// go in the options.
Register sheetScene(overlay("overlay-sheet", [](QWidget* ctx) {
    sheets::openSheet(
        ctx,
        [](QWidget*) {
            auto* body = new QWidget;
            auto* col = new QVBoxLayout(body);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(8);
            col->addWidget(new DsListRow({.title = i18n::tx("Naqd", "Наличные"), .icon = "payments", .onTap = noopTap}));
            col->addWidget(new DsListRow({.title = i18n::tx("Karta", "Карта"), .icon = "credit_card", .onTap = noopTap}));
            col->addWidget(new DsListRow({.title = i18n::tx("Qarzga", "В долг"), .icon = "edit_note", .onTap = noopTap}));
            col->addWidget(new PrimaryButton(i18n::tx("Tasdiqlash", "Подтвердить"), noopTap));
            return body;
        },
        {.title = i18n::tx("To'lov turi", "Способ оплаты"),
         .subtitle = i18n::tx("Savat 1 · 3 ta tovar", "Корзина 1 · 3 товара")});
}));

// Sets only the message, so the button text and the normal look come from the defaults; the next
// scene overrides both.
Register confirmScene(overlay("overlay-confirm", [](QWidget* ctx) {
    sheets::openConfirm(ctx, i18n::tx("Savatni tozalaysizmi?", "Очистить корзину?"),
                        {.message = i18n::tx("3 ta tovar savatdan olib tashlanadi", "3 товара будут убраны из корзины")});
}));

Register confirmDangerScene(overlay("overlay-confirm-danger", [](QWidget* ctx) {
    sheets::openConfirm(ctx, i18n::tx("Mijozni o'chirasizmi?", "Удалить клиента?"),
                        {.message = i18n::tx("Aziz Karimov va uning qarz tarixi o'chadi",
                                             "Азиз Каримов и история его долгов будут удалены"),
                         .okText = i18n::tx("O'chirish", "Удалить"),
                         .danger = true});
}));

// Starts with initial text, so the field is pictured filled in.
Register promptScene(overlay("overlay-prompt", [](QWidget* ctx) {
    sheets::openPrompt(ctx, i18n::tx("Savat nomi", "Название корзины"), i18n::tx("Savatni nomlash", "Переименовать корзину"),
                       {.initial = i18n::tx("Aziz aka", "Азиз ака")});
}));

// The bar depends on the network status, so setup marks the app offline before the picture and
// teardown marks it online again. The stretch below keeps the bar at the top of the 120 high page.
Register offlineBarScene(Scene{"overlay-offline-bar", [] {
                                   auto* page = new QWidget;
                                   auto* col = new QVBoxLayout(page);
                                   col->setContentsMargins(0, 0, 0, 0);
                                   col->addWidget(new OfflineBar);
                                   col->addStretch(1);
                                   return page;
                               },
                               120, [] { Net::markOffline(); }, [] { Net::markOnline(); }});

} // namespace
