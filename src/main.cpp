// Entry point: the one application object and WinMain.
#include <windows.h>

#include "scene/saver_scene.h"

// The diagnostic log stays off in the shipped program.
extern const BYTE kLogSwitch = 0;

static SaverScene g_scene;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    g_scene.Start(instance);
    g_scene.Run();
    return 0;
}
