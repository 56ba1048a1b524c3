// Shared set-up for the Win32 stand-in tests: a clean window system and a
// window class whose procedure records every message it receives.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "scratch_dir.h"
#include "win32/test_hooks.h"

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Received>& Log()
{
    static std::vector<Received> log;
    return log;
}

inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Log().push_back({window, message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

// GetProcAddress results and back, without function-type cast warnings.
template <typename F>
F ProcAs(FARPROC proc)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}
template <typename F>
FARPROC AsProc(F* function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

inline constexpr const char* kRecorderClass = "Recorder";

// Windows are published for other processes; each test process keeps its
// own directory so that parallel runs do not see each other's windows.
inline void UsePrivateWindowDirectory()
{
    static const testsupport::ScratchDir dir("kwin32-test");
    kwin::test::SetWindowDirectory(dir.String());
}

class Win32Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        UsePrivateWindowDirectory();
        kwin::test::Reset();
        kwin::test::SetFrameClock(0, 0);
        kwin::test::ResetMonitors();
        static const bool registered = [] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = kRecorderClass;
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        Log().clear();
    }
    void TearDown() override { kwin::test::Reset(); }

    static HWND Make(DWORD style = WS_POPUP, HWND parent = nullptr, const char* title = "w")
    {
        return CreateWindowExA(0, kRecorderClass, title, style, 0, 0, 100, 50, parent, nullptr, nullptr, nullptr);
    }

    // The messages in the log, in order, restricted to the ones of `which`.
    static std::vector<std::pair<HWND, UINT>> Seen(std::initializer_list<UINT> which)
    {
        std::vector<std::pair<HWND, UINT>> out;
        for (const Received& r : Log())
            for (UINT m : which)
                if (r.message == m)
                    out.emplace_back(r.window, r.message);
        return out;
    }
};
