/*
 * Opens an Xlib connection on the default display and uses it to make mapped override-redirect
 * windows on the root, resize and destroy them, and read back what the server shows in them. Each
 * call that changes a window ends in XSync, so the test's next step sees the change already made.
 * Capture reads the whole window as one ZPixmap image and reduces it to counts and a running
 * checksum in a HostPicture.
 */
#include "x11_host.h"

#include <X11/Xutil.h>

#include <set>

// XOpenDisplay(nullptr) follows DISPLAY and yields null when no server can be reached, which Ok()
// reports.
X11Host::X11Host() : display_(XOpenDisplay(nullptr)) {}

X11Host::~X11Host()
{
    if (display_)
        XCloseDisplay(display_);
}

Window X11Host::Create(int x, int y, int width, int height, unsigned long fill, int depth)
{
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = fill;
    attributes.override_redirect = True;  // placed exactly, as a daemon's windows are
    unsigned long mask = CWBackPixel | CWOverrideRedirect;
    Visual* visual = CopyFromParent;
    XVisualInfo info;
    // A window whose visual differs from its parent's needs its own colormap and border pixel, or
    // X refuses it; hence the extra attributes and mask bits.
    if (depth && XMatchVisualInfo(display_, DefaultScreen(display_), depth, TrueColor, &info)) {
        visual = info.visual;
        attributes.colormap = XCreateColormap(display_, DefaultRootWindow(display_), visual, AllocNone);
        // Sets the alpha byte so a 32-bit window is opaque: a fill of 0x123456 becomes 0xFF123456.
        attributes.background_pixel = fill | 0xFF000000ul;
        attributes.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    } else if (depth) {
        // A depth was asked for but the screen has no TrueColor visual of it, so the window is not
        // made.
        return 0;
    }
    // With depth 0 both depth and visual are copied from the root window.
    const Window window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height),
                                        0, depth ? depth : CopyFromParent, InputOutput, visual, mask, &attributes);
    XMapRaised(display_, window);
    XSync(display_, False);
    return window;
}

void X11Host::Resize(Window window, int width, int height)
{
    XResizeWindow(display_, window, unsigned(width), unsigned(height));
    XSync(display_, False);
}

void X11Host::Destroy(Window window)
{
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

HostPicture X11Host::Capture(Window window, unsigned long fill)
{
    HostPicture out;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return out;
    XImage* image =
        XGetImage(display_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.width = attributes.width;
    out.height = attributes.height;
    std::set<unsigned long> colours;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Reads 8-bit channels from bits 16–23, 8–15 and 0–7; p = 0xFF102030 gives r=16, g=32,
            // b=48, not dark, as r is not below 16.
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            ++out.pixels;
            if (r < 16 && g < 16 && b < 16)
                ++out.dark;
            // Past 4096 colours no more are added, so distinct stops at 4096.
            if (colours.size() < 4096)
                colours.insert(p & 0xFFFFFF);
            if ((p & 0xFFFFFF) == fill)
                ++out.hostFill;
            // Depends on pixel order as well as colours and wraps modulo unsigned long.
            out.sum = out.sum * 31 + (p & 0xFFFFFF);
        }
    out.distinct = int(colours.size());
    XDestroyImage(image);
    return out;
}

int X11Host::ChildCount(Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // -1 when the query fails; the child list is freed, only its length kept.
    if (!XQueryTree(display_, window, &root, &parent, &children, &count))
        return -1;
    if (children)
        XFree(children);
    return int(count);
}
