#pragma once
// The views of the phases whose screens are built apart from the layer, one
// factory per phase. Each screen takes its place here; until then its phase
// shows a labelled placeholder that still leads on.

class QWidget;

namespace onb_views {
QWidget* ready();
QWidget* staff();
QWidget* deskWelcome();
// In the desk card (modal) or full screen on the phone.
QWidget* chapters(bool modal);
QWidget* finish(bool modal);
// Floats over the app; marks its own card as the area that takes input.
QWidget* tip();
} // namespace onb_views
