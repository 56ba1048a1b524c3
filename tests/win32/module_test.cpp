// Modules: the built-in USER32 and real shared objects.
#include <cmath>

#include "win32_fixture.h"

TEST(ModuleTest, User32ResolvesTheMultiMonitorFunctionsByName)
{
    // USER32 is built in. Any case, with or without ".dll", gives the same handle.
    HMODULE user32 = LoadLibraryA("USER32");
    ASSERT_NE(user32, nullptr);
    for (const char* name : {"user32", "User32.dll", "USER32.DLL"})
        EXPECT_EQ(LoadLibraryA(name), user32) << name;
    const std::pair<const char*, FARPROC> exports[] = {
        {"EnumDisplayDevicesA", AsProc(&EnumDisplayDevicesA)}, {"EnumDisplaySettingsA", AsProc(&EnumDisplaySettingsA)},
        {"MonitorFromRect", AsProc(&MonitorFromRect)},         {"MonitorFromWindow", AsProc(&MonitorFromWindow)},
        {"MonitorFromPoint", AsProc(&MonitorFromPoint)},       {"EnumDisplayMonitors", AsProc(&EnumDisplayMonitors)},
        {"GetMonitorInfoA", AsProc(&GetMonitorInfoA)},         {"GetSystemMetrics", AsProc(&GetSystemMetrics)},
    };
    // Each name must resolve to the address of the very function this program links.
    for (const auto& [name, proc] : exports)
        EXPECT_EQ(GetProcAddress(user32, name), proc) << name;
    // Lookups by export name are case-sensitive.
    EXPECT_EQ(GetProcAddress(user32, "getsystemmetrics"), nullptr) << "export names keep their case";
    // An unknown export fails with ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(GetProcAddress(user32, "MessageBoxW"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(user32));
}

TEST(ModuleTest, SharedObjectsLoadThroughTheDynamicLinker)
{
    // Names other than the built-in one go to the dynamic linker, so libm's cos is found.
    HMODULE libm = LoadLibraryA("libm.so.6");
    ASSERT_NE(libm, nullptr);
    auto cosine = ProcAs<double (*)(double)>(GetProcAddress(libm, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(libm, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(GetProcAddress(libm, MAKEINTRESOURCEA(1)), nullptr) << "no exports by ordinal";
    EXPECT_TRUE(FreeLibrary(libm));

    // SetLastError(0) first makes sure each ERROR_MOD_NOT_FOUND comes from that LoadLibraryA call.
    for (const char* missing : {"PASSWORD.CPL", "MPR.DLL", "/nonexistent/lib.so"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

    // The main program's handle is the same on every call, and its file name is the test
    // executable's path.
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self, GetModuleHandleA(nullptr));
    char path[MAX_PATH];
    EXPECT_GT(GetModuleFileNameA(self, path, sizeof path), 0u);
    EXPECT_NE(std::string(path).find("kwin32_tests"), std::string::npos);
}
