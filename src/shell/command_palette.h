#pragma once
// The desk command palette (stand-in: a dialog that names itself; the search
// over the menu's destinations comes with the palette).

class QWidget;

namespace command_palette {
// Opens the palette over the root navigator unless it is open already.
void showCommandPalette(QWidget* context);
bool isOpen();
// How many times it was opened (tests).
int openedCount();
void reset();
} // namespace command_palette
