// The preview picture and the Windows 9x password services. On the NT family
// (and on Linux, where the desktop locks the screen itself) the password
// paths stay inactive: isWin9x is 0 and nothing is loaded.
#include "app/saver_app.h"

#include <cstring>

namespace {

typedef DWORD(WINAPI* PwdChangePasswordProc)(LPCSTR, HWND, DWORD, LPVOID);

}  // namespace

void SaverApp::ChangeSaverPassword()
{
    HMODULE library = LoadLibraryA("MPR.DLL");
    if (!library)
        return;
    auto change =
        reinterpret_cast<PwdChangePasswordProc>(reinterpret_cast<void*>(GetProcAddress(library, "PwdChangePasswordA")));
    if (change)
        change("SCRSAVE", paramWindow, 0, nullptr);
    FreeLibrary(library);
}

void SaverApp::SetUpPasswordCheck()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        value != 0) {
        passwordLibrary = LoadLibraryA("PASSWORD.CPL");
        if (passwordLibrary)
            verifyPassword = reinterpret_cast<VerifyPasswordProc>(
                reinterpret_cast<void*>(GetProcAddress(passwordLibrary, "VerifyScreenSavePwd")));
    }
    RegCloseKey(key);
}

// The picture at its own size from the top-left corner; a smaller preview
// area shows its top-left part. Without the picture the window keeps its
// black class background.
void SaverApp::PaintPreview(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc)
        return;
    if (previewBitmap) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, previewBitmap);
        BITMAP info = {};
        GetObjectA(previewBitmap, sizeof info, &info);
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    EndPaint(window, &paint);
}
