#include "screens/onboarding/onb_shop_type.h"
OnbShopType::OnbShopType(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("onbShopType")); }
