// Static controls: text, and pictures (SS_BITMAP) set with STM_SETIMAGE.
#include "win32/dialog_controls.h"

namespace kwin::dialogs {

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case STM_GETIMAGE: return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->bitmap) : 0;
    case STM_SETIMAGE: {
        if (wParam != IMAGE_BITMAP)
            return 0;
        HBITMAP old = s->bitmap;
        if (s->ownsBitmap && old) {
            DeleteObject(old);  // the template's picture was the control's own
            old = nullptr;
        }
        s->ownsBitmap = false;
        s->bitmap = reinterpret_cast<HBITMAP>(lParam);
        Sync(window);
        return reinterpret_cast<LRESULT>(old);
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace kwin::dialogs
