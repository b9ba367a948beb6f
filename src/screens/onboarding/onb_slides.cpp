#include "screens/onboarding/onb_slides.h"
OnbSlides::OnbSlides(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("onbSlides")); }
