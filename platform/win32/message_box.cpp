// Message boxes: a real one on the desktop, and always one line on standard
// error ("kestrune: <caption>: <text>", line breaks shown as spaces) so that
// a run without a display still says what went wrong. Every box is recorded
// for tests. The box only informs: it returns IDOK whatever its buttons.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "win32/test_hooks.h"
#include "win32/window_system.h"

namespace kwin {
namespace {

std::mutex g_boxesLock;
std::vector<test::MessageBoxRecord> g_boxes;

std::string OneLine(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' && p[1] == '\n')
            continue;  // a CR LF pair is one break
        out += (*p == '\n' || *p == '\r') ? ' ' : *p;
    }
    return out;
}

}  // namespace

namespace test {

std::vector<MessageBoxRecord> MessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_boxesLock);
    return g_boxes;
}

void ClearMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_boxesLock);
    g_boxes.clear();
}

}  // namespace test
}  // namespace kwin

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const char* body = text ? text : "";
    // Windows titles a box without a caption "Error".
    const char* title = caption ? caption : "Error";
    {
        std::lock_guard<std::mutex> lock(kwin::g_boxesLock);
        kwin::g_boxes.push_back(kwin::test::MessageBoxRecord{owner, body, title, type});
    }
    std::fprintf(stderr, "kestrune: %s: %s\n", kwin::OneLine(title).c_str(), kwin::OneLine(body).c_str());
    std::fflush(stderr);
    kwin::Backend().ShowMessageBox(owner, body, title, type);
    return IDOK;
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }
