// Runs the desktop scenarios on an X server of their own (Xvfb).
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "x_server.h"

TEST(DesktopTest, ScenariosUnderXvfb)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed: the runs in daemon windows are not checked";
    testsupport::XServer server;
    ASSERT_TRUE(server.Ok()) << server.Error();
    // The program must pick the desktop backend on the test's display.
    const testsupport::ChildResult run =
        testsupport::RunChild({DESKTOP_SCENARIO}, {"KESTRUNE_HEADLESS"}, {"DISPLAY=" + server.Display()});
    EXPECT_EQ(run.status, 0) << run.output;
}
