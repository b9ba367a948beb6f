#pragma once
// The demo shop's printing: its print fields and the receipt logo it serves.

#include "core/json.h"

namespace support {

class StubService;

// Where the demo serves its receipt logo.
inline constexpr const char* kDemoLogoPath = "/uploads/logos/demo-shop.png";

// The print fields that the demo's shop object carries (GET /me, sign-in).
Json demoPrintShopFields();
// The demo's receipt logo, a small grey PNG.
QByteArray demoLogoPng();
// Serves the logo under kDemoLogoPath.
void installDemoPrint(StubService& svc);

} // namespace support
