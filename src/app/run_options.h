// What the program's entry point may ask of a run beyond the screensaver
// switches of the command line. A Linux screensaver daemon, for one, names a
// window of its own to draw in and overrides settings for the one run; the
// Windows entry point asks nothing, and the defaults leave the run exactly as
// the switches make it.
#pragma once

#include <windows.h>

#include <functional>

#include "app/settings.h"

struct RunOptions {
    // A SaverMode that replaces the one the switches give; -1 keeps theirs.
    int mode = -1;
    // The show inside this window of another process (which keeps its own
    // input, and beside which other runs may exist); null for our own windows.
    HWND hostWindow = nullptr;
    // At most this many frames a second; 0: as fast as the device presents.
    int maxFps = 0;
    // Called with the settings just read from the registry, before the mode
    // is selected; the changes hold for this run and are never written back.
    std::function<void(SaverSettings&)> adjustSettings;

    bool Hosted() const { return hostWindow != nullptr; }
};
