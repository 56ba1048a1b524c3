// Cursor, icons, stock GDI objects and the common-controls set-up. Stock
// cursors, icons and objects are fixed handles; the cursor shows only while a
// cursor is set and the ShowCursor count is not negative, as on Windows.
#include <windows.h>
#include <commctrl.h>

#include <mutex>

#include "win32/window_system.h"

namespace kwin {
namespace {

struct StockCursor {
    int unused;
};
StockCursor g_cursors[6];
StockCursor g_icons[8];
StockCursor g_stockObjects[20];

std::mutex g_cursorLock;
HCURSOR g_current = reinterpret_cast<HCURSOR>(&g_cursors[0]);
int g_showCount = 0;

void Apply() { Backend().SetCursorVisible(g_current != nullptr && g_showCount >= 0); }

}  // namespace

namespace test {
void ResetCursor()
{
    std::lock_guard<std::mutex> lock(g_cursorLock);
    g_current = reinterpret_cast<HCURSOR>(&g_cursors[0]);
    g_showCount = 0;
    Apply();
}
}  // namespace test
}  // namespace kwin

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName)
{
    if (!instance && IS_INTRESOURCE(cursorName)) {
        const uintptr_t id = reinterpret_cast<uintptr_t>(cursorName);
        if (id >= 32512 && id <= 32515)
            return reinterpret_cast<HCURSOR>(&kwin::g_cursors[id - 32512]);
        if (id == 32649)
            return reinterpret_cast<HCURSOR>(&kwin::g_cursors[4]);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);  // no cursor resources of our own
    return nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName)
{
    if (!iconName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!instance) {
        const uintptr_t id = reinterpret_cast<uintptr_t>(iconName);
        if (IS_INTRESOURCE(iconName) && id >= 32512 && id <= 32516)
            return reinterpret_cast<HICON>(&kwin::g_icons[id - 32512]);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // The program's own icon, when the resources hold it. Windows here show
    // no icon of their own, so the handle only has to stand for it.
    if (!FindResourceA(instance, iconName, RT_GROUP_ICON))
        return nullptr;
    return reinterpret_cast<HICON>(&kwin::g_icons[7]);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    std::lock_guard<std::mutex> lock(kwin::g_cursorLock);
    const HCURSOR old = kwin::g_current;
    kwin::g_current = cursor;
    kwin::Apply();
    return old;
}

HCURSOR WINAPI GetCursor(void)
{
    std::lock_guard<std::mutex> lock(kwin::g_cursorLock);
    return kwin::g_current;
}

int WINAPI ShowCursor(BOOL show)
{
    std::lock_guard<std::mutex> lock(kwin::g_cursorLock);
    kwin::g_showCount += show ? 1 : -1;
    kwin::Apply();
    return kwin::g_showCount;
}

BOOL WINAPI GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    return kwin::Backend().CursorPosition(point) ? TRUE : FALSE;
}

HGDIOBJ WINAPI GetStockObject(int object)
{
    if (object < 0 || object >= int(std::size(kwin::g_stockObjects)) || object == 9)
        return nullptr;
    return &kwin::g_stockObjects[object];
}

void WINAPI InitCommonControls(void) {}
