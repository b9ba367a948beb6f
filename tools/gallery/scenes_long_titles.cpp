// Texts that were cut or broke badly on a phone: page titles longer than the
// header take a smaller step of the type scale before an ellipsis (the shop
// settings' page at 390 px); the phone's date line wraps at its spaces, never
// after the hyphen of "16-dekabr".

#include "gallery.h"

#include "core/i18n.h"
#include "shell/shell_headers.h"
#include "ui/theme.h"
#include "screens/profile/profile_screen.h"
#include "ui/standin_page.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QVBoxLayout>

namespace {

gallery::Register shopSettings(gallery::Scene{
    QStringLiteral("phone-title-shop-settings"),
    [] {
        const QString title = i18n::tx(QStringLiteral("Sozlamalar"), QStringLiteral("Настройки")) + QStringLiteral(" · ") +
                              profile_screen::profileViewTitle(QStringLiteral("shop"));
        return standInPage(QStringLiteral("profileView-shop"), title);
    },
    260, {}, {}, 390});

// The date in the room that held its weekday and "16-" but not the month.
gallery::Register dateLine(gallery::Scene{
    QStringLiteral("phone-date-line-narrow"),
    [] {
        auto* page = new QWidget;
        page->setAutoFillBackground(true);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(24, 24, 24, 24);
        const QString line = nav::shellDateLine().toUpper();
        auto* date = new QLabel(shell_headers::unbrokenAtHyphens(line));
        date->setTextFormat(Qt::PlainText);
        date->setWordWrap(true);
        DsType::mono(tk().muted, 11).applyTo(date);
        const qsizetype hyphen = line.indexOf(QLatin1Char('-'));
        const QString upToBreak = hyphen > 0 ? line.left(hyphen + 1) : line;
        date->setFixedWidth(int(QFontMetricsF(date->font()).horizontalAdvance(upToBreak)) + 2);
        col->addWidget(date);
        col->addStretch(1);
        return page;
    },
    140, {}, {}, 390});

} // namespace
