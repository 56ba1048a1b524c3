// Entry point: the one application object and WinMain.
#include <windows.h>

#include "scene/saver_scene.h"

// The diagnostic log switch. The shipped program is built with it off; the
// tests build a second program with it on to read the log of a run.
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
