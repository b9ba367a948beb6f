#pragma once
// What the main window's headers say: the desk top bar's title, subtitle and
// search hint for every tab and desk page, the phone home header (shop name and
// today's date), the title header of the customers and kassa tabs, the kassa
// "more" sheet, and the pieces they share (date line, cashier, short name).
// The headers keep no state: the main window builds them anew.

#include "core/json_view.h"
#include "core/models/shifts.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace nav {
// The weekday name, 1 = Monday to 7 = Sunday (clamped).
QString shellWeekday(int weekday);
// Today's weekday, the separator, and the day with the month word
// ("Chorshanba · 16-dekabr", "Среда · 16 декабря").
QString shellDateLine(const QString& sep = QStringLiteral(" · "));
} // namespace nav

namespace shell_headers {

// The text with no line break allowed after its hyphens (a date such as "16-dekabr").
QString unbrokenAtHyphens(QString text);

// The main window's state every header is built from.
struct HeaderState {
    AppTab tab = AppTab::Home;             // the tab shown (profile and add show as the menu)
    std::optional<QString> pageKey;        // the desk page key
    std::optional<JsonView> shop;
    std::optional<Shift> shift;
    int unread = 0;
    bool bell = false;
    QString kassaView;
    std::optional<SubScreen> deskSub;
};
// The state as the shell holds it now (with the window's shift, count and bell flag).
HeaderState current(AppTab shownTab, const std::optional<Shift>& shift, int unread, bool bell);
// The desk page key: the shell's, else "navSettings" on the menu tab.
std::optional<QString> pageKeyOf(AppTab shownTab, const std::optional<QString>& deskPageKey);

struct DeskHeader {
    QString title;
    QString subtitle;
    // The subtitle's first part (a name) is kept whole as the title is; its later parts give way first.
    bool keepsFirst = false;
};
DeskHeader deskHeader(const HeaderState& s);
QString deskHint(const HeaderState& s);
// The bar's title and subtitle once the page's own title (when any) is laid over them.
DeskHeader withOverride(DeskHeader header, const std::optional<DeskTitle>& own);

// The cashier's short name: the shift's opener, else the employee's or the owner's name.
std::optional<QString> cashier(const std::optional<Shift>& shift, const std::optional<JsonView>& shop);
// "Dilnoza Karimova" -> "Dilnoza K."; one word stays as it is (trimmed).
QString shortName(const QString& name);

// The phone headers. Openers get the context (the main window).
QWidget* phoneHomeHeader(const HeaderState& s, QWidget* context);
QWidget* titleHeader(const HeaderState& s, QWidget* context);
// The round bell; null without the bell flag.
QWidget* bell(const HeaderState& s, QWidget* context);

// One row of the kassa "more" sheet.
struct MoreEntry {
    QString glyph;
    QString labelKey;
    std::function<void(QWidget* context)> act;
};
QList<MoreEntry> kassaMoreEntries();
// Opens the sheet; a picked row closes it, then acts with the context.
void showKassaMore(QWidget* context);

} // namespace shell_headers

// The kassa title header's theme button: a moon in the dark, a sun in the light.
class KassaThemeButton : public DsTappable {
    Q_OBJECT
public:
    explicit KassaThemeButton(QWidget* parent = nullptr);
    bool dark() const { return dark_; }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    bool dark_;
};
