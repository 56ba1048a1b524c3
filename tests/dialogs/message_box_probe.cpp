// A program that shows one message box and exits with its answer, for the
// tests on a real X server. Arguments: the MB_ type as a number, then
// "fullscreen" to show the box over a topmost window covering the screen,
// as a full-screen saver run would. The covering window must hear nothing of
// the user while the box is up (it is disabled, and the program stays the
// active one); if it does, 100 is added to the exit code. Once the box is
// gone it must have the keyboard again (200 more if it does not).
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

bool g_boxUp = false;
bool g_disturbed = false;
bool g_keyAfter = false;

LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool input =
        (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) || (message >= WM_KEYDOWN && message <= WM_SYSKEYUP);
    if (g_boxUp && (input || (message == WM_ACTIVATEAPP && !wParam)))
        g_disturbed = true;
    if (!g_boxUp && message == WM_KEYDOWN)
        g_keyAfter = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    char* rest = nullptr;
    const UINT type = UINT(std::strtoul(commandLine, &rest, 0));
    HWND owner = nullptr;
    if (rest && std::strstr(rest, "fullscreen")) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = CoverProc;
        wc.hInstance = instance;
        wc.lpszClassName = "ProbeCover";
        RegisterClassA(&wc);
        owner = CreateWindowExA(WS_EX_TOPMOST, "ProbeCover", "Probe Cover", WS_POPUP | WS_VISIBLE, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                instance, nullptr);
        if (!owner)
            return 100;
        // Let it map before the box comes.
        for (int i = 0; i < 50; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(10);
        }
    }
    g_boxUp = true;
    const int answer =
        MessageBoxA(owner, "A question from the probe.\nSecond line.", "Probe Box", type | MB_ICONQUESTION);
    g_boxUp = false;
    // The window below has the keyboard again once the box is gone: a key
    // pressed within ten seconds reaches it (200 more if none does).
    bool keyAfter = !owner;
    for (int i = 0; i < 1000 && owner && !g_keyAfter; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    keyAfter = keyAfter || g_keyAfter;
    if (owner)
        DestroyWindow(owner);
    return answer + (g_disturbed ? 100 : 0) + (keyAfter ? 0 : 200);
}
