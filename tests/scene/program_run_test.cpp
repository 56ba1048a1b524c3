// The whole show run headless as the saver: it keeps running over whatever
// media were built, a long stretch of show time included, and exits cleanly;
// its pictures do not depend on how long the machine has been up, and a
// wider screen shows more of the same picture instead of stretching it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "captured_frames.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `kestrune` with the arguments and the headless controls plus `extra`;
// frames go to dir/frames. The exit status, or -1.
int RunSaver(const fs::path& dir, const std::vector<std::string>& args, const Environment& extra)
{
    const pid_t pid = fork();
    if (pid == 0) {
        chdir(dir.c_str());
        setenv("KESTRUNE_HEADLESS", "1", 1);
        setenv("KESTRUNE_CAPTURE_DIR", (dir / "frames").c_str(), 1);
        setenv("KESTRUNE_WINDOW_DIR", (dir / "windows").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto& [name, value] : extra)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv = {const_cast<char*>(KESTRUNE_PROGRAM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KESTRUNE_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A scratch folder for runs of the program, with the folders they write to.
struct RunFolder : testsupport::ScratchDir {
    explicit RunFolder(const std::string& name) : ScratchDir("kestrune-scene-" + name)
    {
        for (const char* sub : {"frames", "windows", "config"})
            fs::create_directories(Path() / sub);
    }
};

using testsupport::Image;
using testsupport::ReadPng;

std::vector<fs::path> Frames(const fs::path& folder) { return testsupport::CapturedFrames(folder); }

// A show that is dealt the same shots every run: the calendar clock stands
// still, the fixed frame clock runs, and no clock or counter is drawn over it.
Environment Repeatable(int frameMs, int frames, int captureEvery)
{
    std::string sanitizer = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS"); options && *options)
        sanitizer = std::string(options) + ":" + sanitizer;
    return {{"LD_PRELOAD", FIXED_CALENDAR_LIBRARY},
            {"ASAN_OPTIONS", sanitizer},
            {"KESTRUNE_FRAME_MS", std::to_string(frameMs)},
            {"KESTRUNE_EXIT_AFTER_FRAMES", std::to_string(frames)},
            {"KESTRUNE_CAPTURE_EVERY", std::to_string(captureEvery)}};
}
const std::vector<std::string> kQuietSaver = {"--root", "--no-clock", "--no-fps", "--no-sound"};

TEST(SceneProgram, SaverRunsThroughShotsAndInterludesAndExitsCleanly)
{
    const RunFolder folder("run");
    const fs::path& dir = folder.Path();
    // 100 ms frames, then one-second frames: about two minutes of show time,
    // enough for several cuts and the interlude where the media hold tracks.
    for (const auto& [frameMs, frames] : {std::pair{100, 30}, std::pair{1000, 120}}) {
        EXPECT_EQ(RunSaver(dir, {"/s"},
                           {{"KESTRUNE_MONITORS", "800x600"},
                            {"KESTRUNE_FRAME_MS", std::to_string(frameMs)},
                            {"KESTRUNE_EXIT_AFTER_FRAMES", std::to_string(frames)},
                            {"KESTRUNE_CAPTURE_EVERY", "10"}}),
                  0);
    }
    EXPECT_GE(Frames(dir / "frames").size(), 12u);
}

// timeGetTime counts from boot and wraps after 49.7 days. The show sees the
// same frame times, and so draws the same pictures, whether the machine has
// just started, has been up for five days, or wraps the count during the run.
TEST(SceneProgram, PicturesDoNotDependOnHowLongTheMachineHasBeenUp)
{
    const RunFolder folder("uptime");
    const fs::path& dir = folder.Path();
    // 50 frames of 250 ms: the last start wraps to 0 after 40 of them.
    const std::pair<const char*, const char*> starts[] = {
        {"boot", "0"}, {"five days", "432000000"}, {"10 s before the wrap", "4294957296"}};
    std::vector<std::vector<Image>> runs;
    for (const auto& [name, start] : starts) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "frames");
        fs::create_directories(dir / "frames");
        Environment environment = Repeatable(250, 50, 10);
        environment.push_back({"KESTRUNE_MONITORS", "640x480"});
        environment.push_back({"KESTRUNE_CLOCK_START", start});
        ASSERT_EQ(RunSaver(dir, kQuietSaver, environment), 0);
        std::vector<Image> images;
        for (const fs::path& frame : Frames(dir / "frames")) {
            images.emplace_back();
            ASSERT_TRUE(ReadPng(frame, images.back())) << frame;
        }
        ASSERT_EQ(images.size(), 5u);  // frames 1, 11, ..., 41
        runs.push_back(std::move(images));
    }
    for (size_t run = 1; run < runs.size(); ++run) {
        for (size_t i = 0; i < runs[0].size(); ++i) {
            const Image &a = runs[0][i], &b = runs[run][i];
            ASSERT_EQ(a.rgba.size(), b.rgba.size());
            size_t differing = 0;
            for (size_t p = 0; p < a.rgba.size(); p += 4)
                differing += std::abs(a.rgba[p] - b.rgba[p]) + std::abs(a.rgba[p + 1] - b.rgba[p + 1]) +
                                 std::abs(a.rgba[p + 2] - b.rgba[p + 2]) >
                             6;
            EXPECT_EQ(differing, 0u) << starts[run].first << ": frame " << 1 + 10 * i
                                     << " differs from the one after boot";
        }
    }
}

// A wider screen keeps the height of the picture and shows more to the
// sides: the centre 640 x 480 of an 854 x 480 frame (16:9) is the 640 x 480
// frame (4:3) of the same moment.
TEST(SceneProgram, WiderScreenShowsMoreOfTheSamePicture)
{
    const RunFolder folder("wide");
    const fs::path& dir = folder.Path();
    auto frameAt = [&](const char* monitors, Image& image) {
        fs::remove_all(dir / "frames");
        fs::create_directories(dir / "frames");
        Environment environment = Repeatable(100, 41, 40);
        environment.push_back({"KESTRUNE_MONITORS", monitors});
        ASSERT_EQ(RunSaver(dir, kQuietSaver, environment), 0);
        const std::vector<fs::path> frames = Frames(dir / "frames");
        ASSERT_EQ(frames.size(), 2u);  // frames 1 and 41
        ASSERT_TRUE(ReadPng(frames.back(), image));
    };
    Image wide, narrow;
    frameAt("854x480", wide);
    frameAt("640x480", narrow);
    ASSERT_EQ(wide.width, 854u);
    ASSERT_EQ(narrow.width, 640u);
    ASSERT_EQ(wide.height, narrow.height);

    // Edges of thin things (grass blades, twigs) may land a pixel apart; the
    // picture as a whole must be the same.
    size_t differing = 0, lit = 0;
    double total = 0;
    for (unsigned y = 0; y < narrow.height; ++y) {
        for (unsigned x = 0; x < narrow.width; ++x) {
            const unsigned char *a = wide.At(x + 107, y), *b = narrow.At(x, y);
            const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            total += d;
            differing += d > 48;
            lit += b[0] + b[1] + b[2] > 30;
        }
    }
    const double pixels = double(narrow.width) * narrow.height;
    EXPECT_GT(lit, pixels / 2) << "the moment compared shows too little of the world";
    EXPECT_LT(differing, pixels / 100) << "mean difference " << total / pixels;
    EXPECT_LT(total / pixels, 3.0);
}

}  // namespace
