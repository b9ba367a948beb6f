/*
 * Lists sale lines as tappable rows inside a sheet and answers with the index of the tapped one.
 * The builder keeps its own copies of the lines and the product, so it can run after the caller's
 * variables are gone. The answer travels through the navigator's pop and is a position in the list
 * passed in, so the caller must look it up in that same list.
 */
#include "screens/returns/returns_sheet.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/units.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QVBoxLayout>

namespace returns_sheet {

sheets::ContentBuilder otherSaleBuilder(QList<ReturnCandidate> lines, Product product, int chosen) {
    return [lines, product, chosen](QWidget* sheet) -> QWidget* {
        auto* col = new QWidget;
        col->setObjectName(QStringLiteral("returnsOtherSheet"));
        auto* lay = new QVBoxLayout(col);
        lay->setContentsMargins(theme::space::xl, 0, theme::space::xl, theme::space::xl);
        lay->setSpacing(theme::space::xs);
        const QString unit = product.s("unit", QStringLiteral("dona"));
        // Guards the tap handlers below: once the sheet is destroyed this pointer reads null and a
        // tap does nothing.
        QPointer<QWidget> panel(sheet);
        for (int i = 0; i < lines.size(); ++i) {
            const ReturnCandidate& c = lines[i];
            QString title = format::fmtWhen(c.s("created_at"));
            const QString customer = c.s("customer_name");
            if (!customer.isEmpty()) title += QStringLiteral(" · ") + customer;
            const QString sub = units::qtyText(c.leftQty()) + QLatin1Char(' ') + units::unitName(unit) + QStringLiteral(" · ") +
                                i18n::group(c.n("price")) + QLatin1Char(' ') + i18n::t(QStringLiteral("currency"));
            DsListRow::Params p;
            p.title = title;
            p.subtitle = sub;
            p.icon = QStringLiteral("receipt_long");
            // A chosen index of -1 equals no row, so the list then shows without a check mark.
            p.tone = i == chosen ? QStringLiteral("ok") : QStringLiteral("accent");
            if (i == chosen) {
                auto* check = new DsIcon(QStringLiteral("check_circle"), 22);
                check->setColor(tk().ok);
                p.trailing = check;
            }
            p.chevron = false;
            p.onTap = [panel, i] {
                // The index is popped as an int, the type the caller's showSheet<int> waits for.
                if (Navigator* nav = panel ? Navigator::of(panel) : nullptr) nav->pop(QVariant(i));
            };
            auto* row = new DsListRow(p);
            row->setObjectName(QStringLiteral("returnsOtherRow-%1").arg(i));
            row->setProperty("selected", i == chosen);
            lay->addWidget(row);
        }
        return col;
    };
}

} // namespace returns_sheet
