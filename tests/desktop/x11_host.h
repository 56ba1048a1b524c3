// A stand-in for a screensaver daemon's window, in the test's own process:
// an X11 window of a given size and place, and what is shown in it.
#pragma once
#include <X11/Xlib.h>

#include <string>

struct HostPicture {
    int width = 0;
    int height = 0;
    long pixels = 0;
    long dark = 0;          // pixels with every channel below 16
    int distinct = 0;       // distinct colours, counted up to 4096
    long hostFill = 0;      // pixels of the colour the host window was filled with
    unsigned long sum = 0;  // a checksum, to tell one frame from the next
};

class X11Host {
public:
    X11Host();
    ~X11Host();
    bool Ok() const { return display_ != nullptr; }
    // A mapped window at (x, y), filled with `fill` (0xRRGGBB); 0 on failure.
    // `depth` 32: a window with an alpha channel, as XScreenSaver makes when
    // it has no GL helper to choose a visual.
    Window Create(int x, int y, int width, int height, unsigned long fill, int depth = 0);
    void Resize(Window window, int width, int height);
    void Destroy(Window window);
    // The window's contents as the X server holds them, children included.
    HostPicture Capture(Window window, unsigned long fill);
    // The window's children (the program's own window inside it).
    int ChildCount(Window window);
    Display* display() const { return display_; }

private:
    Display* display_ = nullptr;
};
