#pragma once
// The product card's codes on the demo shelf.

#include "support/demo/demo.h"

namespace support::demo {

// GET, POST and DELETE /products/{id}/barcodes (a code another product holds
// is refused), POST /products/{id}/barcode and POST and DELETE /products/{id}/plu.
void installProductCodes(StubService& svc, const StatePtr& state);

} // namespace support::demo
