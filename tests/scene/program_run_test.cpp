// The whole show run headless as the saver: it keeps running over whatever
// media were built, a long stretch of show time included, and exits cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs `kestrune /s` with frames of `frameMs`; the exit status, or -1.
int RunSaver(const fs::path& dir, int frameMs, int frames)
{
    const pid_t pid = fork();
    if (pid == 0) {
        chdir(dir.c_str());
        setenv("KESTRUNE_HEADLESS", "1", 1);
        setenv("KESTRUNE_MONITORS", "800x600", 1);
        setenv("KESTRUNE_FRAME_MS", std::to_string(frameMs).c_str(), 1);
        setenv("KESTRUNE_EXIT_AFTER_FRAMES", std::to_string(frames).c_str(), 1);
        setenv("KESTRUNE_CAPTURE_DIR", (dir / "frames").c_str(), 1);
        setenv("KESTRUNE_CAPTURE_EVERY", "10", 1);
        setenv("KESTRUNE_WINDOW_DIR", (dir / "windows").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(KESTRUNE_PROGRAM, KESTRUNE_PROGRAM, "/s", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SceneProgram, SaverRunsThroughShotsAndInterludesAndExitsCleanly)
{
    const fs::path dir = fs::temp_directory_path() / ("kestrune-scene-run-" + std::to_string(getpid()));
    fs::remove_all(dir);
    for (const char* sub : {"frames", "windows", "config"})
        fs::create_directories(dir / sub);

    // 100 ms frames, then one-second frames: about two minutes of show time,
    // enough for several cuts and the interlude where the media hold tracks.
    EXPECT_EQ(RunSaver(dir, 100, 30), 0);
    EXPECT_EQ(RunSaver(dir, 1000, 120), 0);
    size_t captured = 0;
    for (const auto& entry : fs::directory_iterator(dir / "frames"))
        captured += entry.path().extension() == ".png";
    EXPECT_GE(captured, 12u);
    fs::remove_all(dir);
}

}  // namespace
