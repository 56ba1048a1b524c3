// The Windows 9x password services against stand-in providers: the check is
// set up only when the registry asks for it, and the change hands the host's
// window to the provider.
#include "app/saver_app.h"
#include "scene/saver_scene.h"

#include "win32/test_hooks.h"

#include "isolated_desktop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Loads the library by name, or takes another reference to it if it is already loaded, and returns
// the named export cast to the function-pointer type T through void*. The result is null when
// either the library or the symbol cannot be found. The module is never freed here.
template <typename T>
T Export(const char* library, const char* name)
{
    HMODULE module = LoadLibraryA(library);
    return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

class Passwords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook is turned on for each test and turned off in TearDown, so no other test sees it
        // set.
        kwin::test::SetWindows9x(true);
        // Loaded by path here, so that the program's loads by name find them.
        LoadLibraryA(KESTRUNE_PROVIDER_DIR "/PASSWORD.CPL");
        LoadLibraryA(KESTRUNE_PROVIDER_DIR "/MPR.DLL");
    }
    void TearDown() override { kwin::test::SetWindows9x(false); }
    // Creates HKCU\Control Panel\Desktop if it is missing, then either writes
    // ScreenSaveUsePassword as a DWORD or deletes it when the optional is empty, so the "absent"
    // case is really absent. ASSERT_EQ in this void function only returns from the function
    // itself.
    static void StoreUsePassword(std::optional<DWORD> value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // &*value points at the DWORD inside the optional, and sizeof *value gives the four bytes
        // REG_DWORD expects.
        if (value)
            RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value),
                           sizeof *value);
        else
            RegDeleteValueA(key, "ScreenSaveUsePassword");
        RegCloseKey(key);
    }
    testsupport::IsolatedDesktop desktop{"kestrune-passwords"};
};

TEST_F(Passwords, CheckIsSetUpOnlyWhenTheRegistryAsks)
{
    ASSERT_NE(LoadLibraryA("PASSWORD.CPL"), nullptr) << "the stand-in provider was not built beside the test";
    struct Case {
        std::optional<DWORD> stored;
        bool check;
    };
    // Absent and 0 must both leave the check unset. Only 1 sets it up.
    for (const Case c : {Case{std::nullopt, false}, Case{0, false}, Case{1, true}}) {
        StoreUsePassword(c.stored);
        // A fresh scene for each case, so no library or pointer carries over from the previous
        // case.
        SaverScene app;
        app.SetUpPasswordCheck();
        // The failure message shows the stored value, or -1 when it was absent.
        EXPECT_EQ(app.passwordLibrary != nullptr, c.check) << (c.stored ? int(*c.stored) : -1);
        EXPECT_EQ(app.verifyPassword != nullptr, c.check) << (c.stored ? int(*c.stored) : -1);
        if (app.verifyPassword) {
            // The provider's answer is set through its own export before each call, so
            // verifyPassword must return false for 0 and true for 1.
            Export<void (*)(int)>("PASSWORD.CPL", "ProviderSetAnswer")(0);
            EXPECT_FALSE(app.verifyPassword(nullptr));  // refused
            Export<void (*)(int)>("PASSWORD.CPL", "ProviderSetAnswer")(1);
            EXPECT_TRUE(app.verifyPassword(nullptr));
        }
        // Releases the library the scene loaded and clears the field before the scene goes out of
        // scope.
        if (app.passwordLibrary)
            FreeLibrary(app.passwordLibrary);
        app.passwordLibrary = nullptr;
    }
}

TEST_F(Passwords, ChangeHandsTheHostWindowToTheProvider)
{
    const auto calls = Export<int (*)()>("MPR.DLL", "ProviderChangeCalls");
    ASSERT_NE(calls, nullptr) << "the stand-in provider was not built beside the test";
    const int before = calls();
    SaverScene app;
    app.paramWindow = reinterpret_cast<HWND>(uintptr_t(0x1234));
    app.ChangeSaverPassword();
    EXPECT_EQ(calls(), before + 1);
    EXPECT_STREQ(Export<const char* (*)()>("MPR.DLL", "ProviderLastProvider")(), "SCRSAVE");
    EXPECT_EQ(Export<void* (*)()>("MPR.DLL", "ProviderLastWindow")(), reinterpret_cast<void*>(uintptr_t(0x1234)));
}

}  // namespace
