// The configuration dialog as `kestrune /c` runs it, headless: a driver acts
// as the user on the real template, and the registry file is read back.
#include "app/saver_app.h"
#include "app/web_page.h"
#include "scene/saver_scene.h"

#include "win32/dialog_hooks.h"
#include "win32/test_hooks.h"

#include "isolated_desktop.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// `extern` gives this namespace-scope const external linkage, which a plain const would lack, so
// other files of the test program can refer to it.
extern const BYTE kLogSwitch = 0;

namespace fs = std::filesystem;

namespace {

std::string ItemText(HWND dialog, int id, int index)
{
    const LRESULT length = SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length < 0)
        return "<none>";
    std::string text(size_t(length) + 1, '\0');
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    return text;
}

std::string SelectedText(HWND dialog, int id)
{
    return ItemText(dialog, id, int(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0)));
}

// Returns the first item whose text matches exactly, or -1 when none does.
int IndexOf(HWND dialog, int id, const std::string& text)
{
    const int count = int(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (ItemText(dialog, id, i) == text)
            return i;
    return -1;
}

std::string Text(HWND dialog, int id)
{
    // Text longer than 255 characters comes back cut short.
    char text[256];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }
UINT Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id); }
LRESULT Position(HWND dialog, int id) { return SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0); }

// Each test gets a fresh IsolatedDesktop member, so the settings written by one test never reach
// another.
class ConfigDialog : public ::testing::Test {
protected:
    // Clears the driver again, so none outlives the test even when Configure stopped before its
    // own reset.
    void TearDown() override { kwin::test::SetDialogDriver(nullptr); }

    // Runs configure mode with `user` acting on the configuration dialog
    // (and `aboutUser`, when given, on the About box). Returns how many
    // times the configuration dialog was shown.
    int Configure(std::function<void(SaverScene&, HWND)> user, std::function<void(HWND)> aboutUser = nullptr)
    {
        SaverScene app;
        const char* args[] = {"kestrune", "/c"};
        // The arguments must be set before Start, which reads them to choose configure mode.
        kwin::test::SetCommandLineArgs(2, args);
        app.Start(GetModuleHandleA(nullptr));
        EXPECT_TRUE(app.okToRun);
        int shown = 0;
        // The driver is installed after Start and before Run, so it is in place when Run shows the
        // dialogs; `shown` counts only the configuration dialog's template.
        kwin::test::SetDialogDriver([&](HWND dialog) {
            if (kwin::test::DialogTemplateId(dialog) == 2003) {
                ++shown;
                user(app, dialog);
            } else if (aboutUser) {
                aboutUser(dialog);
            }
        });
        app.Run();
        // The driver captures `app` and `shown` by reference, so it is removed before they go out
        // of scope.
        kwin::test::SetDialogDriver(nullptr);
        app.Shutdown();
        return shown;
    }

    fs::path RegistryFile() const { return desktop.RegistryFile(); }
    // Read as raw bytes, so two readings can be compared in full, byte for byte.
    std::string RegistryText() const
    {
        std::ifstream in(RegistryFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::IsolatedDesktop desktop{"kestrune-dialogs"};
    // Declared after `desktop`, so it is bound only once that member exists.
    const fs::path& dir = desktop.Root();
};

TEST_F(ConfigDialog, OpensWithTheSettingsAndGreysWhatIsOff)
{
    EXPECT_EQ(Configure([](SaverScene&, HWND d) {
                  char title[64];
                  GetWindowTextA(d, title, sizeof title);
                  EXPECT_STREQ(title, "Kestrune Configuration");
                  // Desktop settings on: the mode list is greyed but shows the mode.
                  EXPECT_EQ(Checked(d, 1012), BST_CHECKED);
                  EXPECT_FALSE(Enabled(d, 1011));
                  EXPECT_EQ(SelectedText(d, 1011), "800 x 600 32 bits");
                  // A greyed combo box does not take a selection, so the call reports failure.
                  EXPECT_FALSE(kwin::test::SelectComboItem(d, 1011, 0));
                  EXPECT_EQ(SelectedText(d, 1047), "None");
                  EXPECT_EQ(ItemText(d, 1047, 0), "None");
                  EXPECT_EQ(ItemText(d, 1047, 1), "2 samples");
                  EXPECT_EQ(Text(d, 1106), "Gamma Control: 100%");
                  EXPECT_EQ(Position(d, 1046), 100);
                  // The gamma slider spans 10 to 200, with 100 as the default.
                  EXPECT_EQ(SendDlgItemMessageA(d, 1046, TBM_GETRANGEMIN, 0, 0), 10);
                  EXPECT_EQ(SendDlgItemMessageA(d, 1046, TBM_GETRANGEMAX, 0, 0), 200);
                  EXPECT_EQ(Position(d, 1020), 100);
                  EXPECT_TRUE(Enabled(d, 1020));
                  EXPECT_EQ(Checked(d, 1111), BST_CHECKED);
                  EXPECT_EQ(Checked(d, 1110), BST_UNCHECKED);
                  EXPECT_TRUE(Enabled(d, 1111));
                  EXPECT_EQ(Checked(d, 1045), BST_CHECKED);
                  EXPECT_EQ(Checked(d, 1044), BST_UNCHECKED);
                  EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1022)));
              }),
              1);
    // Left unanswered, it closed as Cancel does: nothing written.
    EXPECT_FALSE(fs::exists(RegistryFile()));
}

TEST_F(ConfigDialog, SoundSwitchesGreyTheVolumeOnlyWhenBothAreOff)
{
    Configure([](SaverScene& app, HWND d) {
        // Only one switch off keeps the volume slider usable; it greys once both are off.
        ASSERT_TRUE(kwin::test::ClickControl(d, 1021));  // music off, effects still on
        EXPECT_TRUE(Enabled(d, 1020));
        ASSERT_TRUE(kwin::test::ClickControl(d, 1022));  // both off
        EXPECT_EQ(Checked(d, 1021), BST_UNCHECKED);
        EXPECT_EQ(Checked(d, 1022), BST_UNCHECKED);
        EXPECT_FALSE(Enabled(d, 1020));
        EXPECT_FALSE(Enabled(d, 1023));
        // A key press on a greyed slider is not taken.
        EXPECT_FALSE(kwin::test::PressKey(d, 1020, VK_LEFT));
        ASSERT_TRUE(kwin::test::ClickControl(d, 1022));  // effects on again
        EXPECT_TRUE(Enabled(d, 1020));
        EXPECT_TRUE(Enabled(d, 1023));
        // The scene's settings follow the clicks at once, before OK or Cancel.
        EXPECT_FALSE(app.settings.Music);
        EXPECT_TRUE(app.settings.SFX);
    });
}

TEST_F(ConfigDialog, ShowTimeOffGreysTheClockButtonsButKeepsThem)
{
    Configure([](SaverScene& app, HWND d) {
        ASSERT_TRUE(kwin::test::ClickControl(d, 1110));
        EXPECT_EQ(Checked(d, 1110), BST_CHECKED);
        EXPECT_EQ(Checked(d, 1111), BST_UNCHECKED);
        // Turning the time display off greys both clock buttons, but the 24-hour choice stays
        // checked.
        ASSERT_TRUE(kwin::test::ClickControl(d, 1043));
        EXPECT_FALSE(Enabled(d, 1110));
        EXPECT_FALSE(Enabled(d, 1111));
        EXPECT_EQ(Checked(d, 1110), BST_CHECKED);
        // A click on a greyed button is not taken.
        EXPECT_FALSE(kwin::test::ClickControl(d, 1111));
        ASSERT_TRUE(kwin::test::ClickControl(d, 1043));
        EXPECT_TRUE(Enabled(d, 1111));
        EXPECT_EQ(app.settings.DigClock_24H, 1);
        // ShowTime was clicked twice, so it is saved on again with the 24-hour choice.
        ASSERT_TRUE(kwin::test::ClickControl(d, IDOK));
    });
    SaverSettings saved;
    ReadSettings(saved);
    EXPECT_EQ(saved.DigClock_24H, 1);
    EXPECT_TRUE(saved.ShowTime);
}

TEST_F(ConfigDialog, RestoreDefaultsThenCancelLeavesTheRegistryAlone)
{
    SaverSettings custom;
    custom.ShowFPS = 1;
    custom.Music = 0;
    custom.MusicVolume = 30;
    custom.GmCntrl = 150;
    custom.UseDesktopSettings = 0;
    custom.Width = 640;
    custom.Height = 480;
    custom.DigClock_24H = 1;
    // Written before Configure, so the dialog opens with these values instead of the defaults.
    WriteSettings(custom);
    const std::string before = RegistryText();
    ASSERT_FALSE(before.empty());

    Configure([](SaverScene&, HWND d) {
        EXPECT_EQ(Text(d, 1106), "Gamma Control: 150%");
        EXPECT_EQ(Position(d, 1020), 30);
        EXPECT_TRUE(Enabled(d, 1011));
        EXPECT_EQ(SelectedText(d, 1011), "640 x 480 32 bits");
        ASSERT_TRUE(kwin::test::ClickControl(d, 1063));
        EXPECT_EQ(Text(d, 1106), "Gamma Control: 100%");
        EXPECT_EQ(Position(d, 1046), 100);
        EXPECT_EQ(Position(d, 1020), 100);
        EXPECT_EQ(SelectedText(d, 1011), "800 x 600 32 bits");
        EXPECT_FALSE(Enabled(d, 1011));
        EXPECT_EQ(SelectedText(d, 1047), "None");
        EXPECT_EQ(Checked(d, 1044), BST_UNCHECKED);
        EXPECT_EQ(Checked(d, 1021), BST_CHECKED);
        EXPECT_EQ(Checked(d, 1111), BST_CHECKED);
        EXPECT_EQ(Checked(d, 1110), BST_UNCHECKED);
        ASSERT_TRUE(kwin::test::ClickControl(d, IDCANCEL));
    });
    EXPECT_EQ(RegistryText(), before);
}

TEST_F(ConfigDialog, OkWritesExactlyTheChosenValues)
{
    Configure([](SaverScene&, HWND d) {
        const int fourSamples = IndexOf(d, 1047, "4 samples");
        ASSERT_GE(fourSamples, 0) << "the device offers no 4-sample antialiasing";
        ASSERT_TRUE(kwin::test::SelectComboItem(d, 1047, fourSamples));
        // Dragging to 250 stops at the slider's maximum of 200.
        ASSERT_TRUE(kwin::test::DragTrackbar(d, 1046, 250));  // past the right end
        EXPECT_EQ(Text(d, 1106), "Gamma Control: 200%");
        // Two presses take the volume from its default of 100 to the 98 expected below.
        ASSERT_TRUE(kwin::test::PressKey(d, 1020, VK_LEFT));
        ASSERT_TRUE(kwin::test::PressKey(d, 1020, VK_LEFT));
        // This click is what sets ShowFPS to 1 in the expected values.
        ASSERT_TRUE(kwin::test::ClickControl(d, 1044));
        ASSERT_TRUE(kwin::test::ClickControl(d, 1012));  // a mode of our own
        ASSERT_TRUE(kwin::test::SelectComboItem(d, 1011, IndexOf(d, 1011, "1024 x 768 32 bits")));
        ASSERT_TRUE(kwin::test::ClickControl(d, IDOK));
    });
    SaverSettings expected;
    expected.FSAA = 4;
    expected.GmCntrl = 200;
    expected.MusicVolume = 98;
    expected.ShowFPS = 1;
    expected.UseDesktopSettings = 0;
    expected.Width = 1024;
    expected.Height = 768;
    SaverSettings saved;
    // Set to a value no dialog choice gives, so a missing FSAA entry shows as a mismatch instead
    // of matching a default.
    saved.FSAA = -1;
    ReadSettings(saved);
    EXPECT_TRUE(saved == expected) << RegistryText();
    // The scene's own value goes with them.
    EXPECT_NE(RegistryText().find("\"UPS\""), std::string::npos) << RegistryText();
    BYTE ups = 0;
    // OK also saves the scene's UPS value, here the untouched default.
    ReadSceneUps(ups);
    EXPECT_EQ(ups, kDefaultUps);
}

TEST_F(ConfigDialog, AboutBoxAndWebPage)
{
    int aboutShown = 0;
    Configure(
        [](SaverScene&, HWND d) {
            // The About box opens twice; the driver closes it with Escape the first time and with
            // OK the second.
            ASSERT_TRUE(kwin::test::ClickControl(d, 1062));
            ASSERT_TRUE(kwin::test::ClickControl(d, 1062));
            // Both boxes ended; the configuration dialog is back in charge.
            EXPECT_EQ(kwin::test::OpenDialogs().size(), 1u);
            EXPECT_TRUE(IsWindowEnabled(d));
            // The README page shipped beside the program.
            char program[MAX_PATH] = {};
            ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
            const fs::path page = fs::path(program).parent_path() / "README.html";
            // The page is written beside the test program itself, where the button looks for it.
            std::ofstream(page) << "<!DOCTYPE html>";
            const size_t opened = kwin::test::ShellOpened().size();
            ASSERT_TRUE(kwin::test::ClickControl(d, 1061));
            // Removed before the assertions, so a failing one does not leave the file behind.
            fs::remove(page);
            ASSERT_EQ(kwin::test::ShellOpened().size(), opened + 1);
            EXPECT_EQ(kwin::test::ShellOpened().back(), page.string());
        },
        [&](HWND about) {
            char title[32];
            GetWindowTextA(about, title, sizeof title);
            EXPECT_STREQ(title, "About");
            ASSERT_EQ(kwin::test::OpenDialogs().size(), 2u);
            EXPECT_FALSE(IsWindowEnabled(kwin::test::OpenDialogs()[0]));  // its owner waits
            if (aboutShown++ == 0)
                EXPECT_TRUE(kwin::test::PressKey(about, 0, VK_ESCAPE));
            else
                EXPECT_TRUE(kwin::test::ClickControl(about, IDOK));
        });
    EXPECT_EQ(aboutShown, 2);
    // Opening the About box and the page writes no settings.
    EXPECT_FALSE(fs::exists(RegistryFile()));
}

// A "WebPage" string under the settings key is opened as it is.
TEST_F(ConfigDialog, WebPageSettingOverridesTheShippedPage)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char address[] = "https://example.invalid/kestrune";
    // sizeof includes the terminating NUL, which a REG_SZ value carries.
    ASSERT_EQ(RegSetValueExA(key, "WebPage", 0, REG_SZ, reinterpret_cast<const BYTE*>(address), sizeof address),
              ERROR_SUCCESS);
    RegCloseKey(key);
    Configure(
        [&](SaverScene&, HWND d) {
            ASSERT_TRUE(kwin::test::ClickControl(d, 1061));
            ASSERT_FALSE(kwin::test::ShellOpened().empty());
            // The stored value is opened exactly as written, not the shipped page.
            EXPECT_EQ(kwin::test::ShellOpened().back(), address);
        },
        nullptr);
}

// Where the shipped page is looked for: beside the program first, then in
// the installed documentation two folders up.
TEST_F(ConfigDialog, ShippedPageBesideTheProgramOrInTheInstalledDocumentation)
{
    const fs::path beside = dir / "bin" / "README.html";
    const fs::path installed = dir / "share" / "doc" / "kestrune" / "README.html";
    struct Case {
        bool besideThere, installedThere;
        const char* program;
        std::string expected;
    };
    // When the page is found only in the documentation, its path keeps the unresolved "../.."
    // segments built from the program's folder.
    const Case cases[] = {
        {true, false, "bin/kestrune", beside.string()},
        {true, true, "bin/kestrune", beside.string()},
        {false, true, "libexec/xscreensaver/kestrune",
         (dir / "libexec/xscreensaver/../../share/doc/kestrune/README.html").string()},
        {false, false, "bin/kestrune", ""},
    };
    // The libexec folder is made once; bin and share are rebuilt for each case, and bin exists
    // even when it holds no page.
    fs::create_directories(dir / "libexec" / "xscreensaver");
    for (const Case& c : cases) {
        fs::remove_all(dir / "bin");
        fs::remove_all(dir / "share");
        fs::create_directories(beside.parent_path());
        if (c.besideThere)
            std::ofstream(beside) << "page";
        if (c.installedThere) {
            fs::create_directories(installed.parent_path());
            std::ofstream(installed) << "page";
        }
        EXPECT_EQ(ShippedWebPage((dir / c.program).string()), c.expected) << c.program;
    }
    // A program named without any folder finds no page and gets an empty string.
    EXPECT_EQ(ShippedWebPage("kestrune"), "");
}

}  // namespace
