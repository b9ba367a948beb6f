#pragma once
// Receipts, logos and orders of a small Tashkent shop for the document tests
// and the sample-page tool.

#include "core/pdf/pdf_docs.h"
#include "core/receipt_data.h"

#include <QByteArray>
#include <QList>

namespace support {

// A debt sale with a cash part: shop, seller, customer, a weighed line, a phone with IMEI and warranty.
ReceiptData sampleReceipt();
// The same shop with n plain lines, paid in cash.
ReceiptData longReceipt(int lines);
// A grey logo picture (PNG) of that size.
QByteArray sampleLogo(int width = 240, int height = 120);
QList<pdf_docs::OrderSheetLine> sampleOrderLines(int n = 6);
// Price labels of a grocery and clothing shop: EAN-13, UPC-A, Code 128, a code
// no barcode holds, long and Cyrillic names, sizes.
QList<LabelItem> sampleLabels();
// Jewellery tags: rings and chains, some values absent.
QList<LabelItem> sampleTags();
Json sampleShop();

} // namespace support
