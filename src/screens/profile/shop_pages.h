#pragma once
// The shop's own settings pages the hub opens: shop information, language,
// daily report and referral.

#include "screens/profile/language_page.h"
#include "screens/profile/referral_page.h"
#include "screens/profile/report_page.h"
#include "screens/profile/shop_info_page.h"
