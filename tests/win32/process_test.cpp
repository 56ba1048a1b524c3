// Command line, version and message boxes.
#include "win32_fixture.h"

// GetCommandLineA joins the arguments set through the hook with single spaces, quoting only where
// an argument needs it.
TEST(ProcessTest, CommandLineIsRebuiltFromArguments)
{
    struct Case {
        std::vector<const char*> argv;
        const char* line;
    };
    // An argument containing a space, or an empty one, is wrapped in double quotes, and quotes
    // inside it become \". Characters such as '-', ':' and '/' pass through unchanged.
    const Case cases[] = {
        {{"/usr/bin/kestrune"}, "/usr/bin/kestrune"},
        {{"/usr/bin/kestrune", "/s"}, "/usr/bin/kestrune /s"},
        {{"/opt/my savers/kestrune", "/p", "1234"}, "\"/opt/my savers/kestrune\" /p 1234"},
        {{"/opt/a-b/kestrune", "-c:77"}, "/opt/a-b/kestrune -c:77"},
        {{"kestrune", "two words", ""}, "kestrune \"two words\" \"\""},
        {{"kestrune", "say \"hi\""}, "kestrune \"say \\\"hi\\\"\""},
    };
    for (const Case& c : cases) {
        // Each call replaces the argument list from the previous case.
        kwin::test::SetCommandLineArgs(int(c.argv.size()), c.argv.data());
        EXPECT_STREQ(GetCommandLineA(), c.line);
    }
}

TEST(ProcessTest, VersionReportsNtUnlessTold)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    // The platform id is NT by default; SetWindows9x switches it to the 9x id until it is switched
    // back.
    EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    kwin::test::SetWindows9x(true);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));
    kwin::test::SetWindows9x(false);
    // 12 is smaller than the 148-byte OSVERSIONINFOA, so the call fails.
    info.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&info));
}

TEST(ProcessTest, MessageBoxesAreRecordedAndPrintedOnOneLine)
{
    // The record is cleared so that index 0 below is this test's first box.
    kwin::test::ClearMessageBoxes();
    testing::internal::CaptureStderr();
    // A box whose only button is OK returns IDOK.
    EXPECT_EQ(MessageBoxA(nullptr, "Could not find any compatible Direct3D\ndevices.", "Error!", MB_ICONERROR), IDOK);
    // Headless with nobody to answer, a box closes as its close box would.
    EXPECT_EQ(MessageBoxA(nullptr, "a\r\nb", nullptr, MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
    const std::string err = testing::internal::GetCapturedStderr();
    // Each line holds the program name, then the caption, then the text. Each LF or CR LF becomes
    // one space, and a null caption is printed as "Error".
    EXPECT_EQ(err,
              "kestrune: Error!: Could not find any compatible Direct3D devices.\n"
              "kestrune: Error: a b\n");
    const auto boxes = kwin::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The record keeps the text exactly as it was passed, newline included.
    EXPECT_EQ(boxes[0].text, "Could not find any compatible Direct3D\ndevices.");
    EXPECT_EQ(boxes[0].caption, "Error!");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR));
    EXPECT_EQ(boxes[1].type, UINT(MB_OKCANCEL | MB_ICONWARNING));
}
