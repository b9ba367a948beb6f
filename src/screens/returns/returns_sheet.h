#pragma once
// The other-sale sheet: every line the scanned product was sold in, the chosen one checked.

#include "core/models/sales.h"
#include "ui/sheets.h"

namespace returns_sheet {
// Closes the sheet with the tapped line's index.
sheets::ContentBuilder otherSaleBuilder(QList<ReturnCandidate> lines, Product product, int chosen);
} // namespace returns_sheet
