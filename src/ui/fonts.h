#pragma once
// The bundled fonts (text, display, mono and the icon font in three styles),
// registered from the resources at start so that nothing depends on the
// fonts of the machine.

#include <QString>
#include <QStringList>

namespace fonts {

inline const QString kText = QStringLiteral("Onest");
inline const QString kDisplay = QStringLiteral("Unbounded");
inline const QString kMono = QStringLiteral("JetBrains Mono");
inline const QString kIcons = QStringLiteral("Material Icons");
inline const QString kIconsOutlined = QStringLiteral("Material Icons Outlined");
inline const QString kIconsRound = QStringLiteral("Material Icons Round");

// Registers every font file under ":/fonts" once; later calls do nothing.
// Returns the number of files registered so far. A damaged file is skipped
// with a line in the debug output.
int loadBundled();
// The families that the bundled files provide.
QStringList bundledFamilies();

} // namespace fonts
