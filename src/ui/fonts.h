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
// Copies of the text and display faces whose plain digits are their tabular
// forms: Qt 6.4 cannot switch the "tnum" feature on.
inline const QString kTextTabular = QStringLiteral("Onest Tabular");
inline const QString kDisplayTabular = QStringLiteral("Unbounded Tabular");
inline const QString kIcons = QStringLiteral("Material Icons");
inline const QString kIconsOutlined = QStringLiteral("Material Icons Outlined");
inline const QString kIconsRound = QStringLiteral("Material Icons Round");

// Registers every font file under ":/fonts" once; later calls do nothing.
// Returns the number of files registered so far. A damaged file is skipped
// with a line in the debug output.
int loadBundled();
// Registers only the faces that the signed-out start's first frame draws, so
// that the window paints sooner; loadBundled adds the others later.
int loadSignInFaces();
// Registers every file unless some were registered already (the start then
// adds the rest itself).
void ensureLoaded();
// Unregisters every application font and forgets what was registered (tests).
void reset();
// The families that the bundled files provide.
QStringList bundledFamilies();
// The tabular copy of a family (the family itself when it has none, as the mono face).
QString tabularFamily(const QString& family);
// Colour emoji come from the system: the family to fall back on for them.
QString emojiFamily();

} // namespace fonts
