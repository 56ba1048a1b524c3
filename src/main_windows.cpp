// Entry point on Windows: the one application object and WinMain. The
// screensaver switches of the command line are all there is to read.
#include <windows.h>

#include "scene/saver_scene.h"

// The diagnostic log switch, off in the shipped program.
#ifndef KESTRUNE_LOG_SWITCH
#define KESTRUNE_LOG_SWITCH 0
#endif
extern const BYTE kLogSwitch = KESTRUNE_LOG_SWITCH;

static SaverScene g_scene;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    g_scene.Start(instance);
    g_scene.Run();
    return 0;
}
