// The configuration dialog. Its controls are built on the dialog stand-in,
// which is not there yet: until it is, configure mode says so and changes
// nothing.
#include "app/saver_app.h"

void SaverApp::ShowConfigDialog()
{
    MessageBoxA(nullptr, "The configuration dialog is not available in this build.", "Kestrune Configuration",
                MB_ICONINFORMATION);
}
