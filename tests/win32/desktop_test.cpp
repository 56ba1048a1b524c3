// Runs the desktop-backend probe on an X server of its own (Xvfb).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "x_server.h"

TEST(DesktopTest, SdlBackendUnderXvfb)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    testsupport::XServer server;
    ASSERT_TRUE(server.Ok()) << server.Error();
    // The probe must pick the desktop backend on the test's display, and
    // publishes its windows in a directory of its own.
    const testsupport::ScratchDir windows("kwin32-probe");
    const testsupport::ChildResult run =
        testsupport::RunChild({KWIN32_DESKTOP_PROBE}, {"KESTRUNE_HEADLESS"},
                              {"DISPLAY=" + server.Display(), "KESTRUNE_WINDOW_DIR=" + windows.String(),
                               "LSAN_OPTIONS=suppressions=" KWIN32_LSAN_SUPPRESSIONS});
    EXPECT_TRUE(windows.List().empty()) << "the probe left window entries behind";
    EXPECT_EQ(run.status, 0) << run.output;
}
