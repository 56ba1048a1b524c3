// Device contexts and the bitmap copy: enough to paint a picture into a
// window. A window context draws on the desktop into the window's X11 window
// (ours, or one of another process given by its id); headless into a surface
// in memory that tests read back. A memory context holds the bitmap selected
// into it, the source of BitBlt.
#include <windows.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "win32/bitmap.h"
#include "win32/dialog_hooks.h"
#include "win32/window_system.h"

namespace kwin {
namespace {

struct DeviceContext {
    HWND window = nullptr;  // null for a memory context
    bool memory = false;
    HGDIOBJ selected = nullptr;
};

// The one-pixel bitmap every memory context starts with, as on Windows.
int g_stockBitmapObject;
HGDIOBJ const kStockBitmap = &g_stockBitmapObject;

std::mutex g_lock;
std::set<DeviceContext*> g_contexts;
std::map<HWND, test::Surface> g_surfaces;

DeviceContext* ContextOf(HDC dc)
{
    auto* context = reinterpret_cast<DeviceContext*>(dc);
    std::lock_guard<std::mutex> lock(g_lock);
    return g_contexts.count(context) ? context : nullptr;
}

HDC NewContext(HWND window, bool memory)
{
    auto* context = new DeviceContext{window, memory, memory ? kStockBitmap : nullptr};
    std::lock_guard<std::mutex> lock(g_lock);
    g_contexts.insert(context);
    return reinterpret_cast<HDC>(context);
}

bool FreeContext(HDC dc)
{
    auto* context = reinterpret_cast<DeviceContext*>(dc);
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_contexts.erase(context))
        return false;
    delete context;
    return true;
}

Display* PaintDisplay()
{
    static Display* display = [] {
        Display* d = XOpenDisplay(nullptr);
        if (d)
            std::atexit([] { XCloseDisplay(PaintDisplay()); });
        return d;
    }();
    return display;
}

int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Copies `width` x `height` pixels of `source`, from (sx, sy), to (x, y) of an
// X11 window. Pixels outside the window are clipped by the server.
bool PutPixelsX11(unsigned long x11Window, const Bitmap& source, int sx, int sy, int x, int y, int width, int height)
{
    Display* display = PaintDisplay();
    if (!display || !x11Window)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, x11Window, &attributes) || attributes.visual->c_class != TrueColor)
        return false;
    XImage* image =
        XCreateImage(display, attributes.visual, attributes.depth, ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image)
        return false;
    image->data = static_cast<char*>(std::calloc(size_t(image->bytes_per_line), size_t(height)));
    const Visual* v = attributes.visual;
    const int rs = ShiftOf(v->red_mask), gs = ShiftOf(v->green_mask), bs = ShiftOf(v->blue_mask);
    const auto scale = [](uint32_t c, unsigned long mask, int shift) {
        const unsigned long max = mask >> shift;
        return (static_cast<unsigned long>(c) * max / 255) << shift;
    };
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const uint32_t p = source.pixels[size_t(sy + row) * source.width + (sx + col)];
            XPutPixel(image, col, row,
                      scale((p >> 16) & 0xFF, v->red_mask, rs) | scale((p >> 8) & 0xFF, v->green_mask, gs) |
                          scale(p & 0xFF, v->blue_mask, bs));
        }
    GC gc = XCreateGC(display, x11Window, 0, nullptr);
    XPutImage(display, x11Window, gc, image, 0, 0, x, y, unsigned(width), unsigned(height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    XFlush(display);
    return true;
}

void PutPixelsHeadless(HWND window, int clientWidth, int clientHeight, const Bitmap& source, int sx, int sy, int x,
                       int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(g_lock);
    test::Surface& surface = g_surfaces[window];
    if (surface.width != clientWidth || surface.height != clientHeight) {
        surface.width = clientWidth;
        surface.height = clientHeight;
        surface.pixels.assign(size_t(clientWidth) * clientHeight, 0xFF000000u);
    }
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            surface.pixels[size_t(y + row) * clientWidth + (x + col)] =
                source.pixels[size_t(sy + row) * source.width + (sx + col)];
}

}  // namespace

namespace test {

Surface PaintedSurface(HWND window)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_surfaces.find(window);
    return it == g_surfaces.end() ? Surface{} : it->second;
}

void ClearPaintedSurfaces()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_surfaces.clear();
}

}  // namespace test
}  // namespace kwin

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    if (!IsWindow(window) || !paint)
        return nullptr;
    *paint = PAINTSTRUCT{};
    GetClientRect(window, &paint->rcPaint);
    paint->hdc = kwin::NewContext(window, false);
    ValidateRect(window, nullptr);
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* paint) { return paint && kwin::FreeContext(paint->hdc); }

HDC WINAPI GetDC(HWND window)
{
    // A null window means the screen; painting on it is not offered.
    return window && IsWindow(window) ? kwin::NewContext(window, false) : nullptr;
}

int WINAPI ReleaseDC(HWND, HDC dc) { return kwin::FreeContext(dc) ? 1 : 0; }

HDC WINAPI CreateCompatibleDC(HDC dc)
{
    if (dc && !kwin::ContextOf(dc))
        return nullptr;
    return kwin::NewContext(nullptr, true);
}

BOOL WINAPI DeleteDC(HDC dc) { return kwin::FreeContext(dc); }

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object)
{
    kwin::DeviceContext* context = kwin::ContextOf(dc);
    if (!context || !object)
        return nullptr;
    // Bitmaps go into memory contexts only; other objects (pens, brushes)
    // change nothing here.
    if (object == kwin::kStockBitmap || kwin::GetBitmap(object)) {
        if (!context->memory)
            return nullptr;
        HGDIOBJ old = context->selected;
        context->selected = object;
        return old;
    }
    return nullptr;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    kwin::DeviceContext* to = kwin::ContextOf(dest);
    kwin::DeviceContext* from = kwin::ContextOf(source);
    if (!to || to->memory || !to->window || !from || !from->memory || rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const kwin::Bitmap* bitmap = kwin::GetBitmap(from->selected);
    RECT client = {};
    if (!GetClientRect(to->window, &client))
        return FALSE;
    if (!bitmap)
        return TRUE;  // the stock bitmap: one black pixel; nothing worth drawing

    // Clip to the source bitmap, then to the window's client area.
    int sx = sourceX, sy = sourceY, dx = x, dy = y, w = width, h = height;
    const auto clip = [&](int& s, int& d, int& n, int sourceSize, int destSize) {
        if (s < 0) {
            d -= s;
            n += s;
            s = 0;
        }
        if (d < 0) {
            s -= d;
            n += d;
            d = 0;
        }
        n = std::min({n, sourceSize - s, destSize - d});
    };
    clip(sx, dx, w, bitmap->width, client.right);
    clip(sy, dy, h, bitmap->height, client.bottom);
    if (w <= 0 || h <= 0)
        return TRUE;

    if (kwin::IsHeadless()) {
        kwin::PutPixelsHeadless(to->window, client.right, client.bottom, *bitmap, sx, sy, dx, dy, w, h);
        return TRUE;
    }
    kwin::NativeWindow native = {};
    if (!kwin::GetNativeWindow(to->window, &native))
        return FALSE;
    return kwin::PutPixelsX11(native.x11Window, *bitmap, sx, sy, dx, dy, w, h);
}
