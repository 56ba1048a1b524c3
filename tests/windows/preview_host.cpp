// A host for the preview, as the Display Properties sheet is one: a window
// of its own process, filled with one flat colour, whose handle a run of
// "kestrune.scr /p <handle>" is given. It writes "handle left top width
// height" (the client area in screen pixels) as one line to the file named by
// its first argument. When a child window of class "Kestrune" appears in it,
// it adds the line "child width height" (the child's client size) and closes
// its window two seconds later, as the sheet does when it is closed; it also
// closes when the seconds of its second argument (default 60) have passed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT_PTR kLifeTimer = 1;
constexpr UINT_PTR kWatchTimer = 2;
constexpr UINT_PTR kCloseTimer = 3;
const char* g_output = nullptr;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == kWatchTimer) {
            if (HWND child = FindWindowExA(window, nullptr, "Kestrune", nullptr)) {
                KillTimer(window, kWatchTimer);
                RECT r = {};
                GetClientRect(child, &r);
                if (FILE* out = std::fopen(g_output, "a")) {
                    std::fprintf(out, "child %ld %ld\n", r.right - r.left, r.bottom - r.top);
                    std::fclose(out);
                }
                SetTimer(window, kCloseTimer, 2000, nullptr);
            }
        } else {
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: preview_host OUTPUT [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = HostProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    cls.lpszClassName = "KestrunePreviewHost";
    if (!RegisterClassA(&cls))
        return 1;
    // The preview area of the Display Properties sheet is 152 x 112.
    RECT r = {0, 0, 152, 112};
    const DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    AdjustWindowRect(&r, style, FALSE);
    HWND window = CreateWindowExA(0, cls.lpszClassName, "Preview host", style, 100, 100, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    UpdateWindow(window);
    SetTimer(window, kLifeTimer, UINT(seconds) * 1000, nullptr);
    SetTimer(window, kWatchTimer, 100, nullptr);
    g_output = argv[1];

    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(out, "%llu %ld %ld %ld %ld\n", (unsigned long long)(UINT_PTR)window, origin.x, origin.y,
                 client.right - client.left, client.bottom - client.top);
    std::fclose(out);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
