#pragma once
// The demo shop's printing: its print fields and the receipt logo it serves.

#include "core/json.h"

#include <memory>

namespace support {

class StubService;
namespace demo {
class DemoState;
}

// Where the demo serves its receipt logo.
inline constexpr const char* kDemoLogoPath = "/uploads/logos/demo-shop.png";

// The print fields that the demo's shop object carries (GET /me, sign-in).
Json demoPrintShopFields();
// The demo's receipt logo, a small grey PNG.
QByteArray demoLogoPng();
// Serves the logo under kDemoLogoPath.
void installDemoPrint(StubService& svc);
// The owner's receipt logo: POST /me/receipt-logo stores the sent PNG under a
// new path of the shop and serves it, DELETE /me/receipt-logo drops it.
void installDemoReceiptLogo(StubService& svc, const std::shared_ptr<demo::DemoState>& st);

} // namespace support
