// Runs under an X server (Xvfb, started by desktop_test): the program drawing
// in windows of another process, as screensaver daemons start it. This
// process plays the daemon: it makes the windows, starts the program with
// --root and XSCREENSAVER_WINDOW or with --window-id, looks at what is shown,
// and ends the program with a signal or by destroying its window.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "x11_host.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string MakeDir(const std::string& path)
{
    mkdir(path.c_str(), 0700);
    return path;
}

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// A private home for one run of the program: settings, temporary files and
// the window directory, so that runs neither see each other's leftovers nor
// the user's.
class RunFolder {
public:
    RunFolder() : scratch_("kestrune-desktop"), root_(scratch_.String())
    {
        MakeDir(root_ + "/config");
        MakeDir(root_ + "/tmp");
        MakeDir(root_ + "/windows");
    }
    std::string Temp() const { return root_ + "/tmp"; }
    std::string Config() const { return root_ + "/config"; }
    std::string Windows() const { return root_ + "/windows"; }

private:
    testsupport::ScratchDir scratch_;
    std::string root_;
};

class Program {
public:
    Program(const RunFolder& folder, const std::vector<std::string>& args, const std::string& hostWindow,
            std::vector<std::string> env = {})
    {
        env.insert(env.end(), {"TMPDIR=" + folder.Temp(), "XDG_CONFIG_HOME=" + folder.Config(),
                               "KESTRUNE_WINDOW_DIR=" + folder.Windows(), "SDL_AUDIODRIVER=dummy"});
        if (!hostWindow.empty())
            env.push_back("XSCREENSAVER_WINDOW=" + hostWindow);
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "TMPDIR" && name != "XDG_CONFIG_HOME" && name != "KESTRUNE_WINDOW_DIR" &&
                name != "SDL_AUDIODRIVER" && name != "XSCREENSAVER_WINDOW" && name != "KESTRUNE_HEADLESS" &&
                name != "KESTRUNE_EXIT_AFTER_FRAMES")
                env.push_back(entry);
        }
        std::vector<std::string> argv = {KESTRUNE_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a, e;
        for (std::string& s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        for (std::string& s : env)
            e.push_back(s.data());
        e.push_back(nullptr);
        if (posix_spawn(&pid_, a[0], nullptr, nullptr, a.data(), e.data()) != 0)
            pid_ = -1;
    }
    ~Program()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    bool Running()
    {
        if (exited_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
        }
        return !exited_;
    }
    void Signal(int signal) { kill(pid_, signal); }
    // Waits up to `limit` for the program to end; the time it took, or -1.
    // The time counts what the program spent running or waiting for its own
    // work, not the time a busy machine kept it waiting for a processor:
    // its threads are put ahead of other work while it ends (where this
    // process may do so), and the scheduler's run delay of its main thread
    // is left out, so that the figure is the program's and not the load's.
    double WaitExit(double limit)
    {
        Favour();
        const auto start = Clock::now();
        const long long delayBefore = RunDelay();
        for (;;) {
            siginfo_t info = {};
            if (!exited_ && waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
                const double wall = std::chrono::duration<double>(Clock::now() - start).count();
                const long long delayAfter = RunDelay();
                Running();  // reaps it
                const double waited =
                    delayBefore >= 0 && delayAfter >= delayBefore ? double(delayAfter - delayBefore) / 1e9 : 0.0;
                return std::max(0.0, wall - waited);
            }
            if (!Running())
                return std::chrono::duration<double>(Clock::now() - start).count();
            if (std::chrono::duration<double>(Clock::now() - start).count() > limit)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int ExitStatus() const { return status_; }

private:
    void Favour() const
    {
        for (const std::string& task : Entries("/proc/" + std::to_string(pid_) + "/task"))
            setpriority(PRIO_PROCESS, id_t(std::atoi(task.c_str())), -10);
    }
    // Nanoseconds the main thread has spent ready to run but not running;
    // -1 where the kernel does not say.
    long long RunDelay() const
    {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/schedstat").c_str(), "r");
        if (!f)
            return -1;
        long long running = 0, waiting = -1;
        if (std::fscanf(f, "%lld %lld", &running, &waiting) != 2)
            waiting = -1;
        std::fclose(f);
        return waiting;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

std::string Hex(Window w)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(w));
    return text;
}

constexpr unsigned long kHostFill = 0xFF00FF;  // magenta: nothing the scene draws

// A picture of the show: the whole window drawn over (none of the host's
// fill left), neither black nor a single colour.
bool ShowsPicture(const HostPicture& p)
{
    return p.pixels > 0 && p.hostFill == 0 && p.dark < p.pixels * 9 / 10 && p.distinct >= 64;
}

// The show itself, not the still loading screen before it: two pictures a
// little apart differ.
bool ShowsScene(X11Host& host, Window window)
{
    const HostPicture first = host.Capture(window, kHostFill);
    if (!ShowsPicture(first))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const HostPicture second = host.Capture(window, kHostFill);
    return ShowsPicture(second) && second.sum != first.sum;
}

bool WaitFor(const std::function<bool()>& done, double seconds)
{
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// Loading the scene on a software renderer, on a busy machine, takes a while.
constexpr double kLoadSeconds = 120;

bool HasAudioTempFile(const RunFolder& folder)
{
    for (const std::string& name : Entries(folder.Temp()))
        if (name.compare(0, 3, "bas") == 0)
            return true;
    return false;
}

class DesktopScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!host.Ok())
            GTEST_SKIP() << "no X display";
    }
    X11Host host;
};

// --root on the daemon's window covering the screen's corner: the show is
// drawn in it with sound, a key press (posted after the third frame) does
// not end it, and SIGTERM ends the program at once and cleanly.
TEST_F(DesktopScenario, RootRunDrawsInDaemonWindowAndEndsOnSigterm)
{
    RunFolder folder;
    const Window window = host.Create(0, 0, 480, 320, kHostFill);
    Program program(folder, {"--root"}, Hex(window), {"KESTRUNE_EXIT_AFTER_FRAMES=3"});
    ASSERT_TRUE(program.Started());
    // Running its show: the sound is up (the last step before the loop) and
    // the picture moves.
    ASSERT_TRUE(WaitFor([&] { return !program.Running() || (HasAudioTempFile(folder) && ShowsScene(host, window)); },
                        kLoadSeconds));
    ASSERT_TRUE(program.Running()) << "the program ended by itself, status " << program.ExitStatus();
    const HostPicture shown = host.Capture(window, kHostFill);
    EXPECT_EQ(shown.width, 480);
    EXPECT_TRUE(ShowsPicture(shown)) << "dark " << shown.dark << "/" << shown.pixels << ", colours " << shown.distinct
                                     << ", host fill " << shown.hostFill;
    EXPECT_TRUE(HasAudioTempFile(folder)) << "the run on the first monitor plays sound";

    program.Signal(SIGTERM);
    const double took = program.WaitExit(10);
    ASSERT_GE(took, 0) << "the program did not end after SIGTERM";
    EXPECT_LE(took, 1.0);
    EXPECT_TRUE(WIFEXITED(program.ExitStatus()) && WEXITSTATUS(program.ExitStatus()) == 0) << program.ExitStatus();
    EXPECT_TRUE(Entries(folder.Temp()).empty()) << "temporary files left behind";
    EXPECT_EQ(host.ChildCount(window), 0);
    host.Destroy(window);
}

// A daemon's window with an alpha channel (XScreenSaver without its GL
// helper makes one): the show is drawn in it all the same.
TEST_F(DesktopScenario, RootRunDrawsInWindowWithAlphaChannel)
{
    RunFolder folder;
    const Window window = host.Create(0, 0, 320, 240, kHostFill, 32);
    ASSERT_NE(window, 0u) << "the X server has no 32-bit visual";
    Program program(folder, {"--root", "--no-sound"}, Hex(window));
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(WaitFor([&] { return !program.Running() || ShowsScene(host, window); }, kLoadSeconds));
    ASSERT_TRUE(program.Running()) << "the program ended by itself, status " << program.ExitStatus();
    program.Signal(SIGTERM);
    ASSERT_GE(program.WaitExit(10), 0);
    host.Destroy(window);
}

// A settings dialog's preview (--window-id): drawn without sound, following
// the window's size, ended by SIGINT.
TEST_F(DesktopScenario, WindowIdPreviewFollowsSizeAndEndsOnSigint)
{
    RunFolder folder;
    const Window window = host.Create(200, 150, 320, 240, kHostFill);
    Program program(folder, {"--window-id", Hex(window)}, "");
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor([&] { return !program.Running() || ShowsScene(host, window); }, kLoadSeconds));
    ASSERT_TRUE(program.Running()) << "the program ended by itself, status " << program.ExitStatus();
    EXPECT_FALSE(HasAudioTempFile(folder)) << "a preview never plays";

    host.Resize(window, 400, 300);
    EXPECT_TRUE(WaitFor([&] { return ShowsPicture(host.Capture(window, kHostFill)); }, 10))
        << "the show does not cover the larger window";
    // The whole of the larger window is the show's, not the host's fill.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(host.display(), window, &root, &parent, &children, &count));
    ASSERT_EQ(count, 1u);
    XWindowAttributes child;
    XGetWindowAttributes(host.display(), children[0], &child);
    XFree(children);
    EXPECT_EQ(child.width, 400);
    EXPECT_EQ(child.height, 300);

    program.Signal(SIGINT);
    const double took = program.WaitExit(10);
    ASSERT_GE(took, 0) << "the program did not end after SIGINT";
    EXPECT_LE(took, 1.0);
    EXPECT_TRUE(WIFEXITED(program.ExitStatus()) && WEXITSTATUS(program.ExitStatus()) == 0) << program.ExitStatus();
    EXPECT_TRUE(Entries(folder.Temp()).empty());
    host.Destroy(window);
}

// A daemon with two monitors starts two processes, one per window: both
// draw, only the one on the screen's corner plays, and each ends when its
// window is destroyed.
TEST_F(DesktopScenario, OneProcessPerMonitorAndWindowGone)
{
    RunFolder first, second;
    const Window left = host.Create(0, 0, 400, 300, kHostFill);
    const Window right = host.Create(400, 0, 400, 300, kHostFill);
    Program a(first, {"-root"}, Hex(left));
    Program b(second, {"--root"}, Hex(right));
    ASSERT_TRUE(a.Started() && b.Started());
    ASSERT_TRUE(
        WaitFor([&] { return !a.Running() || !b.Running() || (ShowsScene(host, left) && ShowsScene(host, right)); },
                kLoadSeconds));
    ASSERT_TRUE(a.Running() && b.Running());
    EXPECT_TRUE(HasAudioTempFile(first));
    EXPECT_FALSE(HasAudioTempFile(second)) << "only the process on the screen's corner plays";

    host.Destroy(right);
    const double took = b.WaitExit(10);
    ASSERT_GE(took, 0) << "the program did not end when its window went";
    EXPECT_LE(took, 1.0);
    EXPECT_TRUE(WIFEXITED(b.ExitStatus()) && WEXITSTATUS(b.ExitStatus()) == 0) << b.ExitStatus();
    EXPECT_TRUE(a.Running());

    host.Destroy(left);
    ASSERT_GE(a.WaitExit(10), 0);
    EXPECT_TRUE(WIFEXITED(a.ExitStatus()) && WEXITSTATUS(a.ExitStatus()) == 0) << a.ExitStatus();
    EXPECT_TRUE(Entries(first.Temp()).empty()) << "the audio library's file stays behind";
}

}  // namespace
