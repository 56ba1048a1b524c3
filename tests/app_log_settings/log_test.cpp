// The diagnostic log: its switch, the exact bytes on disk, a failed open.
#include "app/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "recorder.h"
#include "scratch_dir.h"
#include "whole_file.h"

using testsupport::ReadWholeFile;
using testsupport::ScratchDir;
using testsupport::WriteWholeFile;

namespace {

// Each test runs in an empty current directory, where the log goes.
class LogTest : public ::testing::Test {
protected:
    // The log is opened by relative name, so the current directory is moved into the scratch
    // folder, where dir.List() can see the file; the old one is kept for TearDown to restore.
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        // The recorder is global; clearing it leaves only this test's boxes, which are recorded
        // whether or not recorder.on is set.
        recorder.calls.clear();
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    ScratchDir dir;
    std::filesystem::path previous;
};

TEST_F(LogTest, SwitchedOffCreatesNothing)
{
    Log log;
    // With enabled at 0, Open, Write and Close do nothing: no file and no box.
    log.enabled = 0;
    log.Open("Saver_Log.txt");
    log.Write("Create Saver Window complete");
    log.Close();
    EXPECT_EQ(log.isOpen, 0);
    EXPECT_TRUE(dir.List().empty());
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(LogTest, LinesEndInCrLfAndAreOnDiskAtOnce)
{
    Log log;
    EXPECT_EQ(log.enabled, 1);
    EXPECT_EQ(log.isOpen, 0);
    log.Open("Saver_Log.txt");
    EXPECT_EQ(log.isOpen, 1);
    // An empty Write still adds a CRLF, and the header is "Log started" plus a blank line.
    log.Write("\xD1reate D3D complete");
    log.Write("");
    log.Write("All Data Was Loaded.");
    // Flushed line by line: a process that dies here leaves all of it.
    const std::string body = "Log started\r\n\r\n\xD1reate D3D complete\r\n\r\nAll Data Was Loaded.\r\n";
    // Read before Close, which shows each line is already on disk.
    EXPECT_EQ(ReadWholeFile("Saver_Log.txt"), body);
    log.Close();
    EXPECT_EQ(log.isOpen, 0);
    EXPECT_EQ(ReadWholeFile("Saver_Log.txt"), body + "\r\nLog finished\r\n");
    // Writes after Close are dropped.
    log.Write("after close");
    EXPECT_EQ(ReadWholeFile("Saver_Log.txt"), body + "\r\nLog finished\r\n");
}

TEST_F(LogTest, FailedOpenWarnsOnceAndDropsLaterLines)
{
    Log log;
    // The folder does not exist, so the open fails with one box, and the later Write and Close add
    // nothing.
    log.Open("no-such-folder/Saver_Log.txt");
    EXPECT_EQ(log.isOpen, 0);
    log.Write("Create Saver Window complete");
    log.Close();
    ASSERT_EQ(recorder.calls.size(), 1u);
    const Call& box = recorder.calls[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, "Warning");
    EXPECT_EQ(box.caption, "Cant create log  file");
    EXPECT_EQ(box.flags, UINT(MB_OK));
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(LogTest, OpeningReplacesAnEarlierFile)
{
    WriteWholeFile(dir.String() + "/Config_Log.txt", "an older run\r\nLog finished\r\n");
    {
        Log log;
        log.Open("Config_Log.txt");
        log.Write("Read settings from reg complete.");
        log.Close();
        // A second Open truncates again, so the line written in the first session is gone.
        log.Open("Config_Log.txt");  // and again within one run
        log.Close();
    }
    EXPECT_EQ(ReadWholeFile("Config_Log.txt"), "Log started\r\n\r\n\r\nLog finished\r\n");
}

TEST_F(LogTest, EndingWithoutCloseLeavesNoFinishLine)
{
    {
        Log log;
        log.Open("Saver_Log.txt");
        log.Write("Create Saver Window complete");
    }
    EXPECT_EQ(ReadWholeFile("Saver_Log.txt"), "Log started\r\n\r\nCreate Saver Window complete\r\n");
}

}  // namespace
