#pragma once
// What the add-debt screen's files share among themselves: the inline texts,
// plain labels, the transparent vertical scroller and the reading of a
// failed save.

#include "core/i18n.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QString>

#include <exception>
#include <optional>

namespace add_debt_parts {

inline QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

inline QLabel* label(const QString& text, qreal size, int weight, const QColor& color, bool wrap = false) {
    return ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}), wrap);
}

// Scrolls the column up and down only; no frame, no background of its own.
inline QScrollArea* scroller(QWidget* inner) {
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setWidgetResizable(true);
    s->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    s->viewport()->setAutoFillBackground(false);
    s->setWidget(inner);
    // setWidget turns the column's own fill on; the page's backdrop shows through instead.
    inner->setAutoFillBackground(false);
    return s;
}

// The server's code of a failed call (none for anything but an API error).
std::optional<QString> errorCode(const std::exception_ptr& error);

} // namespace add_debt_parts
