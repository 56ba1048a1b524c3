// Display devices, monitors and system metrics, from the monitors that the
// backend reports (SDL displays on the desktop, a configurable set headless).
// Device i is "\\.\DISPLAY<i+1>", attached to the desktop; the first is the
// primary device. Monitor handles stand for the device index.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "win32/window_system.h"

namespace kwin {
namespace {

// Handles carry this tag above the low 16 bits and the device index plus one in the low 16 bits,
// so no valid handle is null; device 0 becomes the tag with low bits 1.
constexpr uintptr_t kMonitorTag = 0x4D4F0000u;

HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(kMonitorTag | (index + 1)); }

// Reverses MonitorHandle. It rejects values without the tag in their upper bits and indexes at or
// past count, the size of the list the caller has just fetched. index is written only on success.
bool MonitorIndex(HMONITOR monitor, size_t count, size_t* index)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(monitor);
    if ((value & ~uintptr_t(0xFFFF)) != kMonitorTag)
        return false;
    // A low half of 0 wraps i to the largest size_t, which the next check rejects.
    const size_t i = (value & 0xFFFF) - 1;
    if (i >= count)
        return false;
    *index = i;
    return true;
}

std::string DeviceName(size_t index) { return "\\\\.\\DISPLAY" + std::to_string(index + 1); }

// snprintf with "%s" cuts text that does not fit and ends the buffer with a null whenever size is
// not zero.
void CopyText(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// Area shared by two rectangles whose right and bottom edges are exclusive; it is 0 when they only
// touch or do not meet. For example, {0,0,100,100} and {50,50,200,200} share 50 by 50, giving
// 2500, and the product is taken in long long.
long long Overlap(const RECT& a, const RECT& b)
{
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

// Squared distance from p to the nearest pixel inside r, 0 when p is inside. The last column is
// right-1, hence the +1: r = {0,0,100,100} and p = (105,-3) give dx = 6, dy = 3, so 45.
long long DistanceSquared(const RECT& r, POINT p)
{
    const long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    const long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// Used only when nothing overlaps. Only MONITOR_DEFAULTTOPRIMARY and MONITOR_DEFAULTTONEAREST
// yield a handle; any other flags value, and an empty list, yield null.
HMONITOR Fallback(const std::vector<MonitorDesc>& monitors, DWORD flags, POINT nearTo)
{
    if (monitors.empty())
        return nullptr;
    switch (flags) {
    case MONITOR_DEFAULTTOPRIMARY: return MonitorHandle(0);
    case MONITOR_DEFAULTTONEAREST: {
        // Ties keep the lower index, since only a strictly smaller distance replaces best.
        size_t best = 0;
        for (size_t i = 1; i < monitors.size(); ++i)
            if (DistanceSquared(monitors[i].rect, nearTo) < DistanceSquared(monitors[best].rect, nearTo))
                best = i;
        return MonitorHandle(best);
    }
    default: return nullptr;
    }
}

// Picks the monitor sharing the largest area with rect, with the lower index winning ties. With no
// overlap at all, the rectangle's centre goes to Fallback.
HMONITOR FromRect(const RECT& rect, DWORD flags)
{
    const std::vector<MonitorDesc> monitors = Backend().Monitors();
    long long bestArea = 0;
    size_t best = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const long long area = Overlap(rect, monitors[i].rect);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (bestArea > 0)
        return MonitorHandle(best);
    // The sums are taken in 64 bits so edges near the LONG limits cannot overflow; {0,0,1920,1080}
    // gives (960,540).
    const POINT centre = {LONG((int64_t(rect.left) + rect.right) / 2), LONG((int64_t(rect.top) + rect.bottom) / 2)};
    return Fallback(monitors, flags, centre);
}

}  // namespace
}  // namespace kwin

using kwin::MonitorDesc;

// Without device, this lists adapters, one per monitor in the backend's order, with index 0 marked
// primary. With device naming an adapter, it lists that adapter's one monitor at index 0. An index
// past the end returns FALSE without setting the last error.
BOOL WINAPI EnumDisplayDevicesA(LPCSTR device, DWORD deviceIndex, PDISPLAY_DEVICEA displayDevice, DWORD)
{
    // The caller's structure must reach through StateFlags; a smaller cb is rejected.
    constexpr size_t kMinimum = offsetof(DISPLAY_DEVICEA, StateFlags) + sizeof(DWORD);
    if (!displayDevice || displayDevice->cb < kMinimum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<MonitorDesc> monitors = kwin::Backend().Monitors();
    DISPLAY_DEVICEA out = {};
    // cb is echoed back and bounds the copy at the end, so a caller with a shorter DISPLAY_DEVICEA
    // gets only the fields it has room for.
    out.cb = displayDevice->cb;
    if (!device) {
        if (deviceIndex >= monitors.size())
            return FALSE;
        kwin::CopyText(out.DeviceName, sizeof out.DeviceName, kwin::DeviceName(deviceIndex));
        kwin::CopyText(out.DeviceString, sizeof out.DeviceString, monitors[deviceIndex].name);
        out.StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (deviceIndex == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
        kwin::CopyText(out.DeviceID, sizeof out.DeviceID, "KESTRUNE\\DISPLAY");
        kwin::CopyText(out.DeviceKey, sizeof out.DeviceKey, "Kestrune\\Video\\" + std::to_string(deviceIndex));
    } else {
        // The monitors of one adapter: each adapter drives one monitor.
        size_t adapter = monitors.size();
        for (size_t i = 0; i < monitors.size(); ++i)
            if (strcasecmp(device, kwin::DeviceName(i).c_str()) == 0)
                adapter = i;
        if (adapter == monitors.size() || deviceIndex != 0)
            return FALSE;
        kwin::CopyText(out.DeviceName, sizeof out.DeviceName, kwin::DeviceName(adapter) + "\\Monitor0");
        kwin::CopyText(out.DeviceString, sizeof out.DeviceString, "Generic monitor");
        out.StateFlags = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
        kwin::CopyText(out.DeviceID, sizeof out.DeviceID, "MONITOR\\Default_Monitor");
    }
    std::memcpy(displayDevice, &out, std::min<size_t>(displayDevice->cb, sizeof out));
    return TRUE;
}

// A null deviceName means the primary. ENUM_CURRENT_SETTINGS and ENUM_REGISTRY_SETTINGS both
// report the monitor's present size, depth and rate. Any other modeNum indexes its mode list, and
// returns FALSE once past the end.
BOOL WINAPI EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNum, LPDEVMODEA devMode)
{
    // dmSize must cover everything up to and including dmDisplayFrequency, the last field written
    // here.
    constexpr size_t kMinimum = offsetof(DEVMODEA, dmDisplayFrequency) + sizeof(DWORD);
    if (!devMode || devMode->dmSize < kMinimum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<MonitorDesc> monitors = kwin::Backend().Monitors();
    size_t index = monitors.size();
    if (!deviceName) {
        index = 0;
    } else {
        for (size_t i = 0; i < monitors.size(); ++i)
            if (strcasecmp(deviceName, kwin::DeviceName(i).c_str()) == 0)
                index = i;
    }
    if (index >= monitors.size())
        return FALSE;
    const MonitorDesc& m = monitors[index];
    // Width and height come from the rectangle: {0,0,1920,1080} gives 1920 by 1080.
    MonitorDesc::Mode mode = {DWORD(m.rect.right - m.rect.left), DWORD(m.rect.bottom - m.rect.top), m.bitsPerPixel,
                              m.refreshHz};
    if (modeNum != ENUM_CURRENT_SETTINGS && modeNum != ENUM_REGISTRY_SETTINGS) {
        if (modeNum >= m.modes.size())
            return FALSE;
        mode = m.modes[modeNum];
    }
    DEVMODEA out = {};
    std::snprintf(reinterpret_cast<char*>(out.dmDeviceName), sizeof out.dmDeviceName, "kestrune");
    out.dmSpecVersion = 0x0401;
    // dmSize and dmDriverExtra keep the caller's values, so the structure still describes the
    // caller's own layout after the copy.
    out.dmSize = devMode->dmSize;
    out.dmDriverExtra = devMode->dmDriverExtra;
    out.dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
    out.dmPosition.x = m.rect.left;
    out.dmPosition.y = m.rect.top;
    out.dmBitsPerPel = mode.bitsPerPixel;
    out.dmPelsWidth = mode.width;
    out.dmPelsHeight = mode.height;
    out.dmDisplayFrequency = mode.refreshHz;
    // Only what the caller's structure holds is written; a driver-private
    // tail after it is left alone.
    std::memcpy(devMode, &out, std::min<size_t>(devMode->dmSize, sizeof out));
    return TRUE;
}

HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags)
{
    // A null rect gives null whatever the flags.
    if (!rect)
        return nullptr;
    return kwin::FromRect(*rect, flags);
}

HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags)
{
    const RECT r = {point.x, point.y, point.x + 1, point.y + 1};
    return kwin::FromRect(r, flags);
}

HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags)
{
    RECT r;
    // Without a window rectangle there is nothing to measure a distance from, so nearest becomes
    // primary. The origin passed is then never used.
    if (!GetWindowRect(window, &r)) {
        const std::vector<MonitorDesc> monitors = kwin::Backend().Monitors();
        return kwin::Fallback(monitors, flags == MONITOR_DEFAULTTONEAREST ? MONITOR_DEFAULTTOPRIMARY : flags,
                              POINT{0, 0});
    }
    // An empty or inverted rectangle would overlap nothing, so it shrinks to its top-left pixel
    // and still lands on the monitor at that position.
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT{r.left, r.top, r.left + 1, r.top + 1};
    return kwin::FromRect(r, flags);
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    // cbSize must equal one of the two structure sizes exactly; the larger one also gets the
    // device name.
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<MonitorDesc> monitors = kwin::Backend().Monitors();
    size_t index;
    // The handle must decode to an index inside the list as it stands now.
    if (!kwin::MonitorIndex(monitor, monitors.size(), &index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = monitors[index].rect;
    info->rcWork = monitors[index].work;
    info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXA))
        kwin::CopyText(reinterpret_cast<MONITORINFOEXA*>(info)->szDevice, CCHDEVICENAME, kwin::DeviceName(index));
    return TRUE;
}

// The device context is ignored, and null is passed to the callback. With clip, monitors that do
// not meet it are skipped and the callback gets the intersection. A callback returning FALSE stops
// the walk, but the function still returns TRUE.
BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT clip, MONITORENUMPROC callback, LPARAM data)
{
    if (!callback)
        return FALSE;
    const std::vector<MonitorDesc> monitors = kwin::Backend().Monitors();
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT r = monitors[i].rect;
        if (clip) {
            if (!kwin::Overlap(r, *clip))
                continue;
            r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
                     std::min(r.bottom, clip->bottom)};
        }
        if (!callback(kwin::MonitorHandle(i), nullptr, &r, data))
            break;
    }
    return TRUE;
}

// The first switch answers fixed sizes without the backend. Only the screen metrics below need the
// monitor list, and with no monitors they all read 0.
int WINAPI GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return 3;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME: return 4;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_REMOTESESSION: return 0;
    default: break;
    }
    const std::vector<MonitorDesc> monitors = kwin::Backend().Monitors();
    if (monitors.empty())
        return 0;
    const RECT& primary = monitors[0].rect;
    // The virtual screen is the bounding box of all monitors: primary {0,0,1920,1080} and
    // {1920,-200,3200,824} give left 0, top -200, width 3200, height 1280.
    RECT virt = primary;
    bool sameFormat = true;
    for (const MonitorDesc& m : monitors) {
        virt.left = std::min(virt.left, m.rect.left);
        virt.top = std::min(virt.top, m.rect.top);
        virt.right = std::max(virt.right, m.rect.right);
        virt.bottom = std::max(virt.bottom, m.rect.bottom);
        // Only bits per pixel is compared with the primary's.
        sameFormat = sameFormat && m.bitsPerPixel == monitors[0].bitsPerPixel;
    }
    switch (index) {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_CXFULLSCREEN: return monitors[0].work.right - monitors[0].work.left;
    // Subtracts the same 19 that SM_CYCAPTION returns above.
    case SM_CYFULLSCREEN: return monitors[0].work.bottom - monitors[0].work.top - 19;
    case SM_CXMAXIMIZED: return monitors[0].work.right - monitors[0].work.left + 8;
    case SM_CYMAXIMIZED: return monitors[0].work.bottom - monitors[0].work.top + 8;
    case SM_XVIRTUALSCREEN: return virt.left;
    case SM_YVIRTUALSCREEN: return virt.top;
    case SM_CXVIRTUALSCREEN: return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN: return virt.bottom - virt.top;
    case SM_CMONITORS: return int(monitors.size());
    case SM_SAMEDISPLAYFORMAT: return sameFormat ? 1 : 0;
    default: return 0;
    }
}
