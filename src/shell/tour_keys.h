#pragma once
// The object names under which the guided tour finds the main window's parts.

#include <QString>

namespace TourKeys {
inline const QString rail = QStringLiteral("tour-rail");
inline const QString side = QStringLiteral("tour-side");
inline const QString content = QStringLiteral("tour-content");
inline const QString dock = QStringLiteral("dock");
// The rail and the side panel together.
inline const QString menuSide = QStringLiteral("menu-side");
} // namespace TourKeys
