// Runs the desktop-backend probe on an X server of its own (Xvfb).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "x_server.h"

TEST(DesktopTest, SdlBackendUnderXvfb)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    testsupport::XServer server;
    ASSERT_TRUE(server.Ok()) << server.Error();
    // The probe must pick the desktop backend on the test's display, and
    // publishes its windows in a directory of its own.
    std::string dir = (std::filesystem::temp_directory_path() / "kwin32-probe-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const testsupport::ChildResult run =
        testsupport::RunChild({KWIN32_DESKTOP_PROBE}, {"KESTRUNE_HEADLESS"},
                              {"DISPLAY=" + server.Display(), "KESTRUNE_WINDOW_DIR=" + dir,
                               "LSAN_OPTIONS=suppressions=" KWIN32_LSAN_SUPPRESSIONS});
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "the probe left window entries behind";
    EXPECT_EQ(run.status, 0) << run.output;
}
