// FindWindowA across processes: a helper program (with the library's entry
// point) creates a window and waits; this test finds it, kills it with
// SIGKILL, and must then no longer find it.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "win32_fixture.h"

// The parent's environment, copied into the helper's below.
extern char** environ;

namespace {

// pid is the spawned helper; out is the read end of a pipe on the helper's stdout. -1 means not
// set.
struct Helper {
    pid_t pid = -1;
    int out = -1;
};

// Starts the helper with stdout on a pipe; the child does not keep the read end. The environment
// sets KESTRUNE_HEADLESS=1 and this process's window directory, then copies every parent variable
// except those starting "KESTRUNE_". Without that filter the parent's own settings could appear
// twice or contradict these two.
Helper Spawn(const std::vector<std::string>& args)
{
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The helper runs headless and publishes into this process's directory.
    const std::string dirSetting = "KESTRUNE_WINDOW_DIR=" + kwin::test::WindowDirectory();
    std::vector<char*> env = {const_cast<char*>("KESTRUNE_HEADLESS=1"), const_cast<char*>(dirSetting.c_str())};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KESTRUNE_", 9) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    Helper h;
    EXPECT_EQ(posix_spawn(&h.pid, KWIN32_HELPER, &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end so that read sees end of file once the helper
    // exits. Otherwise ReadReport would wait out its poll timeout.
    close(pipeFds[1]);
    h.out = pipeFds[0];
    return h;
}

// Reads the helper's report: "ready ...", the command line, WinMain's line.
std::vector<std::string> ReadReport(int fd)
{
    std::string text;
    // Reads until three newlines have arrived, a 30-second poll times out, or the pipe ends or
    // fails.
    while (std::count(text.begin(), text.end(), '\n') < 3) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            break;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    std::vector<std::string> lines;
    // Only complete lines are kept; a trailing partial line is dropped.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Counts directory entries whose names start with "<pid>-". The dash stops pid 4321 from matching
// "43210-...". A directory that cannot be opened counts 0.
size_t FilesOf(pid_t pid)
{
    size_t count = 0;
    const std::string prefix = std::to_string(pid) + "-";
    if (DIR* d = opendir(kwin::test::WindowDirectory().c_str())) {
        while (const dirent* e = readdir(d))
            count += std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0;
        closedir(d);
    }
    return count;
}

}  // namespace

using FindWindowTest = Win32Test;

TEST_F(FindWindowTest, SeesAnotherProcessUntilItIsKilled)
{
    // The pid in the title keeps concurrent runs of this test from finding each other's windows.
    const std::string title = "Probe-" + std::to_string(getpid());
    Helper helper = Spawn({KWIN32_HELPER, "KestruneProbe", title});
    ASSERT_GT(helper.pid, 0);
    const std::vector<std::string> report = ReadReport(helper.out);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], "ready 1 1") << "window created; WinMain got SW_SHOWNORMAL";
    EXPECT_EQ(report[1], std::string(KWIN32_HELPER) + " KestruneProbe " + title);
    EXPECT_EQ(report[2], "KestruneProbe " + title) << "WinMain gets the line after the program name";

    EXPECT_NE(FindWindowA("KestruneProbe", nullptr), nullptr);
    // The class name matches regardless of case, together with the exact title.
    EXPECT_NE(FindWindowA("kestruneprobe", title.c_str()), nullptr);
    EXPECT_NE(FindWindowA(nullptr, title.c_str()), nullptr);
    EXPECT_EQ(FindWindowA("KestruneProbe", "Another title"), nullptr);
    // The helper's one window published exactly one entry.
    EXPECT_EQ(FilesOf(helper.pid), 1u);

    ASSERT_EQ(kill(helper.pid, SIGKILL), 0);
    // Dead but not reaped yet: a zombie owns no windows either.
    siginfo_t info = {};
    // WNOWAIT waits for the exit without reaping, so the helper is a zombie while FindWindowA
    // runs.
    ASSERT_EQ(waitid(P_PID, id_t(helper.pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(FindWindowA("KestruneProbe", nullptr), nullptr);
    int status = 0;
    // Reaping closes the zombie case; FindWindowA must still find nothing afterwards.
    waitpid(helper.pid, &status, 0);
    close(helper.out);
    EXPECT_EQ(FindWindowA("KestruneProbe", nullptr), nullptr);
    EXPECT_EQ(FilesOf(helper.pid), 0u) << "the stale entry is removed";
}

TEST_F(FindWindowTest, OwnWindowsAreNotCountedTwiceAndLeaveNoEntryBehind)
{
    // A window of this process publishes an entry under its own pid as well.
    HWND w = Make(WS_POPUP, nullptr, "Kestrune");
    EXPECT_EQ(FilesOf(getpid()), 1u);
    // FindWindowA returns the live handle itself.
    EXPECT_EQ(FindWindowA(kRecorderClass, "Kestrune"), w);
    DestroyWindow(w);
    // DestroyWindow removes the entry at once.
    EXPECT_EQ(FilesOf(getpid()), 0u);
    EXPECT_EQ(FindWindowA(kRecorderClass, "Kestrune"), nullptr);
}

TEST_F(FindWindowTest, EntriesOfWindowsLeftAtExitGoWithTheProcess)
{
    Helper helper = Spawn({KWIN32_HELPER, "KestruneProbe", "exit"});
    ASSERT_GT(helper.pid, 0);
    EXPECT_EQ(ReadReport(helper.out).size(), 3u);
    int status = 0;
    // The helper has exited on its own and been reaped before its entries are counted.
    ASSERT_EQ(waitpid(helper.pid, &status, 0), helper.pid);
    close(helper.out);
    EXPECT_EQ(FilesOf(helper.pid), 0u);
}
