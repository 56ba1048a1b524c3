// The `kestrune` program run as a user's desktop would run it, headless:
// frames captured to PNG, the exit status, the log, the single-instance rule.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "captured_frames.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Image;
using testsupport::ReadPng;

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "frames");
        fs::create_directories(dir / "windows");
        fs::create_directories(dir / "config");
    }

    // Starts the program with the headless controls; returns its pid.
    pid_t Spawn(const char* program, const char* switchText, int exitAfterFrames, const fs::path& captureDir)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            chdir(dir.c_str());
            setenv("KESTRUNE_HEADLESS", "1", 1);
            setenv("KESTRUNE_FRAME_MS", "40", 1);
            setenv("KESTRUNE_EXIT_AFTER_FRAMES", std::to_string(exitAfterFrames).c_str(), 1);
            setenv("KESTRUNE_CAPTURE_DIR", captureDir.c_str(), 1);
            setenv("KESTRUNE_WINDOW_DIR", (dir / "windows").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            if (!errorFile.empty() && !freopen(errorFile.c_str(), "w", stderr))
                _exit(126);
            if (switchText[0] && std::strchr(switchText, ' ')) {
                // "/p 123": the switch and its number as two arguments.
                const std::string text = switchText;
                const std::string first = text.substr(0, text.find(' ')), second = text.substr(text.find(' ') + 1);
                execl(program, program, first.c_str(), second.c_str(), (char*)nullptr);
            }
            execl(program, program, switchText, (char*)nullptr);
            _exit(127);
        }
        return pid;
    }

    // Waits at most `seconds` for the process; -1 when it is still running.
    static int WaitFor(pid_t pid, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    std::vector<fs::path> Frames(const fs::path& folder) { return testsupport::CapturedFrames(folder); }

    // Further environment variables for the programs started, and where
    // their standard error goes (empty: where the test's goes).
    std::vector<std::pair<std::string, std::string>> environment;
    fs::path errorFile;
    const testsupport::ScratchDir scratch{"kestrune-program"};
    const fs::path& dir = scratch.Path();
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

TEST_F(Program, SaverRunsHeadlessShowsTheLoadingPictureThenTheShowAndExitsThroughAKey)
{
    const pid_t pid = Spawn(KESTRUNE_PROGRAM, "/s", 12, dir / "frames");
    ASSERT_EQ(WaitFor(pid, 120), 0);
    const std::vector<fs::path> frames = Frames(dir / "frames");
    ASSERT_GE(frames.size(), 12u);
    EXPECT_EQ(frames.front().filename(), "frame-000001.png");
    Image first, last;
    ASSERT_TRUE(ReadPng(frames.front(), first));
    ASSERT_TRUE(ReadPng(frames.back(), last));
    ASSERT_GT(last.width, 0u);
    // The loading picture is there (a plain white screen means it was not found).
    const unsigned char* corner = first.At(2, 2);
    EXPECT_LT(corner[0] + corner[1] + corner[2], 600);
    // The clock (on by default) is drawn in the bottom-right corner.
    int bright = 0;
    for (unsigned y = (unsigned)(0.925 * last.height); y < (unsigned)(0.98 * last.height); ++y)
        for (unsigned x = (unsigned)(0.62 * last.width); x < last.width; ++x)
            bright += last.At(x, y)[0] > 220 && last.At(x, y)[1] > 220 && last.At(x, y)[2] > 220;
    EXPECT_GT(bright, 100);
    // The shipped program keeps no log.
    EXPECT_FALSE(fs::exists(dir / "Saver_Log.txt"));
}

TEST_F(Program, LogOfASaverRun)
{
    const pid_t pid = Spawn(KESTRUNE_LOGGED_PROGRAM, "/s", 5, dir / "frames");
    ASSERT_EQ(WaitFor(pid, 120), 0);
    std::ifstream in(dir / "Saver_Log.txt", std::ios::binary);
    ASSERT_TRUE(in) << "no log";
    std::stringstream text;
    text << in.rdbuf();
    const std::string expected =
        "Log started\r\n"
        "\r\n"
        "\xD1reate D3D complete\r\n"
        "Enumerate Device List complete\r\n"
        "Create Saver Window complete\r\n"
        "Create D3D_Device Complete\r\n"
        "Init D3D_Device Complete\r\n"
        "Load Loading Texture complete.\r\n"
        "Draw Loading Screen complete.\r\n"
        "Unload Loading Data complete.\r\n"
        "\r\n"
        "Load Digit textures complete\r\n"
        "SoundSys Init Comlete.\r\n"
        "All Data Was Loaded.\r\n"
        "\r\n"
        "Log finished\r\n";
    EXPECT_EQ(text.str(), expected);
}

TEST_F(Program, SecondSaverExitsAtOnceWithoutAWindow)
{
    const pid_t first = Spawn(KESTRUNE_PROGRAM, "/s", 1000000, dir / "frames");
    // Wait until the first one shows frames: its window exists by then.
    bool running = false;
    for (int i = 0; i < 1200 && !running; ++i) {
        running = fs::exists(dir / "frames" / "frame-000003.png");
        if (!running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(running);
    fs::create_directories(dir / "frames2");
    const pid_t second = Spawn(KESTRUNE_PROGRAM, "/s", 5, dir / "frames2");
    EXPECT_EQ(WaitFor(second, 60), 0);
    EXPECT_TRUE(Frames(dir / "frames2").empty());
    kill(first, SIGTERM);
    EXPECT_EQ(WaitFor(first, 30), 0);
}

// SIGTERM (how daemons and session ends stop programs) and SIGINT end a run
// started with the Windows switches through the program's own clean-up: the
// audio library's temporary file is removed and the log is finished.
TEST_F(Program, StopSignalsEndTheRunThroughItsCleanUp)
{
    struct Case {
        const char* switchText;
        int signal;
    };
    for (const Case& c : {Case{"/s", SIGTERM}, Case{"/t", SIGINT}}) {
        const fs::path frames = dir / (std::string("frames") + c.switchText[1]);
        const fs::path temp = dir / (std::string("tmp") + c.switchText[1]);
        fs::create_directories(frames);
        fs::create_directories(temp);
        environment = {{"TMPDIR", temp.string()}};
        const pid_t pid = Spawn(KESTRUNE_LOGGED_PROGRAM, c.switchText, 1000000, frames);
        bool running = false;
        for (int i = 0; i < 2400 && !running; ++i) {
            running = fs::exists(frames / "frame-000003.png");
            if (!running)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!running) {
            kill(pid, SIGKILL);
            WaitFor(pid, 10);
            FAIL() << c.switchText << ": no frames";
        }
        ASSERT_EQ(Entries(temp).size(), 1u) << c.switchText << ": the audio library's file is there while it plays";
        kill(pid, c.signal);
        const int status = WaitFor(pid, 30);
        if (status == -1)
            kill(pid, SIGKILL);
        EXPECT_EQ(status, 0) << c.switchText;
        EXPECT_TRUE(Entries(temp).empty()) << c.switchText << ": " << Entries(temp)[0];
        const std::string log = ReadText(dir / "Saver_Log.txt");
        const std::string last = "\r\nLog finished\r\n";
        EXPECT_TRUE(log.size() > last.size() && log.compare(log.size() - last.size(), last.size(), last) == 0)
            << c.switchText << ":\n"
            << log;
    }
}

// A preview with no host window to live in ends at once.
TEST_F(Program, PreviewWithoutAHostWindowEnds)
{
    for (const char* switchText : {"/p", "/p 4294967296"}) {
        const pid_t pid = Spawn(KESTRUNE_PROGRAM, switchText, 5, dir / "frames");
        const int status = WaitFor(pid, 30);
        if (status == -1) {
            kill(pid, SIGKILL);
            WaitFor(pid, 10);
        }
        EXPECT_EQ(status, 0) << switchText;
    }
}

// Without a sound device (here: ALSA asked for a card that is not there) the
// run is silent, on the speakers and on standard error alike.
TEST_F(Program, NoSoundDeviceKeepsStandardErrorClean)
{
    environment = {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CARD", "kestrune-no-such-card"}};
    errorFile = dir / "stderr.txt";
    const pid_t pid = Spawn(KESTRUNE_PROGRAM, "/s", 3, dir / "frames");
    ASSERT_EQ(WaitFor(pid, 120), 0);
    const std::string text = ReadText(errorFile);
    EXPECT_EQ(text.find("ALSA"), std::string::npos) << text;
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
