// A program that shows one message box and exits with its answer, for the
// tests on a real X server. Arguments: the MB_ type as a number, then
// "fullscreen" to show the box over a topmost window covering the screen,
// as a full-screen saver run would.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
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
    return MessageBoxA(owner, "A question from the probe.\nSecond line.", "Probe Box", type | MB_ICONQUESTION);
}
