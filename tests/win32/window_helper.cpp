// A second process for the cross-process tests: it creates a window of the
// class and title given on its command line, reports "ready", what
// GetCommandLineA and WinMain received, and then serves messages until killed
// (or, with the title "exit", returns at once without destroying the window).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

static LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    // Arguments: class name, then the title (the rest of the line).
    const std::string args = commandLine;
    const size_t space = args.find(' ');
    const std::string className = args.substr(0, space);
    const std::string title = space == std::string::npos ? "" : args.substr(space + 1);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = instance;
    wc.lpszClassName = className.c_str();
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, className.c_str(), title.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  instance, nullptr);
    std::printf("ready %d %d\n%s\n%s\n", window != nullptr, showCommand, GetCommandLineA(), commandLine);
    std::fflush(stdout);
    if (title == "exit")
        return 0;  // leaves with the window still there
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
