#include "screens/onboarding/onb_phase_views.h"

#include "screens/onboarding/onb_chapter_list.h"
#include "screens/onboarding/onb_finish.h"
#include "screens/onboarding/onb_ready.h"
#include "screens/onboarding/onb_welcome.h"

namespace onb_views {

QWidget* ready() { return new OnbReady; }

QWidget* staff() { return new OnbStaff; }

// It draws its own card in the middle of the scrim.
QWidget* deskWelcome() { return new OnbDeskWelcome; }

QWidget* chapters(bool modal) { return new OnbChapterList(modal); }

QWidget* finish(bool modal) { return new OnbFinish(modal); }

// Marks its own card as the area that takes input.
QWidget* tip() { return new OnbTip; }

} // namespace onb_views
