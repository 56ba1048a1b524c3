// Kestrune under the real screensaver daemons, as a user meets them: each
// test starts an X server, the daemon (XScreenSaver, or MATE's screensaver on
// a D-Bus session bus of its own) as an unprivileged user with a home of its
// own, picks Kestrune there the way a user does, activates the daemon with
// its command tool, reads back from the X server what the daemon's window
// shows, deactivates it and checks that our process is gone within a second
// and has left nothing in its temporary folder.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "x11_host.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Loading the scene on a software renderer takes most of a test's minute.
// The budget counts the time the program ran or waited for its own work,
// not the time a busy machine kept it waiting for a processor (the run
// delay of its main thread, as the kernel counts it); a wall-clock limit
// stops the wait whatever the load.
constexpr double kShowSeconds = 45;
constexpr double kShowWallSeconds = 180;
constexpr double kExitSeconds = 1.0;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool WaitFor(const std::function<bool()>& done, double seconds, int pollMs = 100)
{
    const auto start = Clock::now();
    while (Since(start) < seconds) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return done();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The account the daemons run as: this process's own when it is not root;
// as root (XScreenSaver refuses to run as root), "nobody", reached through
// setpriv.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    bool drop = false;
    std::string error;
};

Account DaemonAccount()
{
    Account a;
    if (geteuid() != 0) {
        a.uid = getuid();
        a.gid = getgid();
        return a;
    }
    const passwd* pw = getpwnam("nobody");
    if (!pw) {
        a.error = "running as root, and there is no user \"nobody\" to run the daemon as";
        return a;
    }
    a.uid = pw->pw_uid;
    a.gid = pw->pw_gid;
    a.drop = true;
    return a;
}

// A process of the session: started with exactly `env`, as the account,
// its output appended to `log` (or, with `outPipe`, its standard output
// into that pipe).
pid_t Spawn(const Account& account, std::vector<std::string> argv, const std::vector<std::string>& env,
            const std::string& log, int* outPipe = nullptr)
{
    if (account.drop) {
        argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(account.uid),
                                   "--regid=" + std::to_string(account.gid), "--clear-groups", "--"});
    }
    int fds[2] = {-1, -1};
    if (outPipe && pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(outPipe ? fds[1] : logFd, 1);
        dup2(logFd, 2);
        setpgid(0, 0);
        std::vector<char*> a, e;
        for (std::string& s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        for (std::string& s : envCopy)
            e.push_back(s.data());
        e.push_back(nullptr);
        execvpe(a[0], a.data(), e.data());
        _exit(127);
    }
    if (outPipe) {
        close(fds[1]);
        *outPipe = fds[0];
    }
    return pid;
}

// Runs a command of the session to its end (at most `seconds`): its exit
// status, -1 when it had to be stopped; its output in `output`.
int RunCommand(const Account& account, const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::string* output = nullptr, double seconds = 60)
{
    testsupport::ScratchDir scratch("kestrune-daemon-cmd");
    const std::string log = (scratch / "out").string();
    const pid_t pid = Spawn(account, argv, env, log);
    if (pid < 0)
        return -1;
    int status = testsupport::WaitForChild(pid, seconds);
    if (status < 0) {
        testsupport::StopChild(pid, 1);
        status = -1;
    }
    if (output)
        *output = ReadFile(log);
    return status;
}

std::vector<pid_t> Processes()
{
    std::vector<pid_t> out;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d))
            if (const pid_t pid = std::atoi(e->d_name); pid > 0)
                out.push_back(pid);
        closedir(d);
    }
    return out;
}

// Running, neither gone nor a zombie waiting for its parent.
bool Alive(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' && stat[paren + 2] != 'X';
}

std::string EnvironOf(pid_t pid, const std::string& name)
{
    const std::string env = ReadFile("/proc/" + std::to_string(pid) + "/environ");
    const std::string key = name + "=";
    for (size_t at = 0; at < env.size();) {
        const size_t end = env.find('\0', at);
        const std::string entry = env.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.compare(0, key.size(), key) == 0)
            return entry.substr(key.size());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

// Nanoseconds each thread of the process has waited for a processor, by
// thread id (the kernel's run delay); empty when the kernel does not say.
std::map<pid_t, long long> RunDelays(pid_t pid)
{
    std::map<pid_t, long long> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        long long running = 0, waiting = -1;
        std::istringstream(ReadFile(entry.path().string() + "/schedstat")) >> running >> waiting;
        if (waiting >= 0)
            out[pid_t(std::atoi(entry.path().filename().c_str()))] = waiting;
    }
    return out;
}

// Seconds the load of the machine held the process up between two readings:
// the longest wait of any one thread (the main thread, or a render thread it
// waits for), so that what is left is the program's own time.
double HeldUp(const std::map<pid_t, long long>& before, const std::map<pid_t, long long>& after)
{
    long long longest = 0;
    for (const auto& [tid, delay] : after) {
        const auto it = before.find(tid);
        longest = std::max(longest, delay - (it == before.end() ? 0 : it->second));
    }
    return double(longest) / 1e9;
}

// The show itself in the daemon's window: neither black nor one colour, and
// moving between two reads a little apart.
bool ShowsPicture(const HostPicture& p) { return p.pixels > 0 && p.dark < p.pixels * 9 / 10 && p.distinct >= 64; }

struct Found {
    pid_t pid = -1;
    Window window = 0;
};

// One daemon session: an X server, a home for the account, the environment
// every process of the session gets, and the clean-up of whatever the
// session left running.
class DaemonSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        account_ = DaemonAccount();
        ASSERT_TRUE(account_.error.empty()) << account_.error;
        server_ = std::make_unique<testsupport::XServer>("640x480x24");
        ASSERT_TRUE(server_->Ok()) << server_->Error();
        scratch_ = std::make_unique<testsupport::ScratchDir>("kestrune-daemon");
        home_ = scratch_->Path();
        for (const char* dir : {"tmp", ".config", "run", "windows"})
            fs::create_directories(home_ / dir);
        program_ = fs::canonical(KESTRUNE_PROGRAM).string();
        env_ = {"HOME=" + home_.string(),
                "USER=daemon-test",
                "DISPLAY=" + server_->Display(),
                "PATH=/usr/local/bin:/usr/bin:/bin",
                "LANG=C.UTF-8",
                "TMPDIR=" + (home_ / "tmp").string(),
                "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
                "KESTRUNE_WINDOW_DIR=" + (home_ / "windows").string(),
                "SDL_AUDIODRIVER=dummy",
                "NO_AT_BRIDGE=1"};
        setenv("DISPLAY", server_->Display().c_str(), 1);
        host_ = std::make_unique<X11Host>();
        ASSERT_TRUE(host_->Ok());
    }

    void TearDown() override
    {
        for (pid_t pid : daemons_)
            testsupport::StopChild(pid, 3);
        // Whatever the session started and left behind (helpers the daemons
        // spawn, a program that did not end): everything whose home is ours.
        if (!home_.empty())
            for (pid_t pid : Processes())
                if (EnvironOf(pid, "HOME") == home_.string())
                    kill(pid, SIGKILL);
        host_.reset();
        server_.reset();
        scratch_.reset();
    }

    // The home and everything in it belong to the account.
    void HandHomeOver()
    {
        if (!account_.drop)
            return;
        chmod(home_.c_str(), 0755);
        for (const auto& entry : fs::recursive_directory_iterator(home_))
            lchown(entry.path().c_str(), account_.uid, account_.gid);
        lchown(home_.c_str(), account_.uid, account_.gid);
        chmod((home_ / "run").c_str(), 0700);
    }

    pid_t StartDaemon(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
    {
        std::vector<std::string> env = env_;
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        const pid_t pid = Spawn(account_, argv, env, (home_ / "daemon.log").string());
        if (pid > 0)
            daemons_.push_back(pid);
        return pid;
    }

    int Command(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                std::string* output = nullptr)
    {
        std::vector<std::string> env = env_;
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return RunCommand(account_, argv, env, output);
    }

    // Our program, started by the daemon: the process, and the window the
    // daemon gave it (XSCREENSAVER_WINDOW, as both daemons hand it over).
    Found FindProgram() const
    {
        Found found;
        for (pid_t pid : Processes()) {
            std::error_code error;
            const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            if (error || exe != program_ || EnvironOf(pid, "HOME") != home_.string() || !Alive(pid))
                continue;
            found.pid = pid;
            found.window = Window(std::strtoul(EnvironOf(pid, "XSCREENSAVER_WINDOW").c_str(), nullptr, 0));
            break;
        }
        return found;
    }

    // What the daemon's window shows once our program runs in it, then
    // deactivation with `deactivate`: the program gone within a second (the
    // time the machine's load kept it from a processor left out), nothing
    // left in its temporary folder.
    void CheckShowAndExit(const std::function<int()>& deactivate)
    {
        Found program;
        ASSERT_TRUE(WaitFor(
            [&] {
                program = FindProgram();
                return program.pid > 0;
            },
            15))
            << "the daemon did not start Kestrune; its log:\n"
            << ReadFile((home_ / "daemon.log").string());
        ASSERT_NE(program.window, 0u) << "the program has no XSCREENSAVER_WINDOW";
        // The daemons lower their programs' priority; the load of a shared
        // test machine must not starve the scene's loading.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(program.pid) + "/task", error))
            setpriority(PRIO_PROCESS, id_t(std::atoi(entry.path().filename().c_str())), 0);

        HostPicture first, second;
        const auto waitStart = Clock::now();
        const auto delayAtStart = RunDelays(program.pid);
        const auto ownSeconds = [&] { return Since(waitStart) - HeldUp(delayAtStart, RunDelays(program.pid)); };
        bool moving = false;
        WaitFor(
            [&] {
                if (!Alive(program.pid) || ownSeconds() > kShowSeconds)
                    return true;
                first = host_->Capture(program.window, 0);
                if (!ShowsPicture(first))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                second = host_->Capture(program.window, 0);
                moving = ShowsPicture(second) && second.sum != first.sum;
                return moving;
            },
            kShowWallSeconds, 500);
        ASSERT_TRUE(Alive(program.pid)) << "Kestrune ended by itself; the daemon's log:\n"
                                        << ReadFile((home_ / "daemon.log").string());
        ASSERT_TRUE(moving) << "the daemon's window shows no moving picture: dark " << second.dark << "/"
                            << second.pixels << ", colours " << second.distinct << "; the daemon's log:\n"
                            << ReadFile((home_ / "daemon.log").string());
        EXPECT_GE(second.width, 640) << "the show covers the screen";

        const auto delayBefore = RunDelays(program.pid);
        auto delayLast = delayBefore;
        ASSERT_EQ(deactivate(), 0) << "deactivating failed";
        const auto start = Clock::now();
        const bool gone = WaitFor(
            [&] {
                if (!Alive(program.pid))
                    return true;
                for (const auto& [tid, delay] : RunDelays(program.pid))
                    delayLast[tid] = delay;
                return false;
            },
            60, 5);
        const double wall = Since(start);
        ASSERT_TRUE(gone) << "Kestrune still runs a minute after deactivation";
        const double waited = HeldUp(delayBefore, delayLast);
        EXPECT_LE(wall - waited, kExitSeconds)
            << "wall " << wall << " s, of which " << waited << " s waiting for a CPU";
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(home_ / "tmp"))
            left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << "left in its temporary folder: " << ::testing::PrintToString(left);
    }

    Account account_;
    std::unique_ptr<testsupport::XServer> server_;
    std::unique_ptr<testsupport::ScratchDir> scratch_;
    std::unique_ptr<X11Host> host_;
    fs::path home_;
    std::string program_;
    std::vector<std::string> env_;
    std::vector<pid_t> daemons_;
};

// XScreenSaver 6: Kestrune is the one program of ~/.xscreensaver, run the
// way the README tells users to add it; `xscreensaver-command -activate`
// blanks, `-deactivate` unblanks.
TEST_F(DaemonSession, XScreenSaver)
{
    if (access("/usr/bin/xscreensaver", X_OK) != 0)
        FAIL() << "xscreensaver is not installed (scripts/packages.txt lists it; run scripts/setup.sh)";
    // nice 0: the daemon would otherwise lower the program's priority, and
    // the test's minute would go to the machine's other work.
    WriteFile(home_ / ".xscreensaver",
              "mode:\t\tone\n"
              "selected:\t0\n"
              "timeout:\t1:00:00\n"
              "lock:\t\tFalse\n"
              "fade:\t\tFalse\n"
              "unfade:\t\tFalse\n"
              "splash:\t\tFalse\n"
              "dpmsEnabled:\tFalse\n"
              "nice:\t\t0\n"
              "programs:\t\t\t\t\t\t\t      \\\n"
              "  GL:                " +
                  program_ + " --root                                    \\n\\\n\n");
    HandHomeOver();
    ASSERT_GT(StartDaemon({"xscreensaver", "-no-splash", "-verbose"}, {}), 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            return Command({"xscreensaver-command", "-version"}, {}) == 0;
        },
        15))
        << ReadFile((home_ / "daemon.log").string());
    ASSERT_EQ(Command({"xscreensaver-command", "-activate"}, {}), 0);
    CheckShowAndExit([&] { return Command({"xscreensaver-command", "-deactivate"}, {}); });
}

// MATE's screensaver runs only programs installed where it looks for them
// (its own folder or XScreenSaver's): the test installs a link to the built
// program in /usr/libexec/xscreensaver for its run, named after itself, and
// the desktop entry (the installed one, pointed at that link) in a data
// folder of its own. Kestrune is chosen the way the preferences dialog
// chooses it: mode "single", themes ['screensavers-<entry>'].
TEST_F(DaemonSession, MateScreensaver)
{
    if (access("/usr/bin/mate-screensaver", X_OK) != 0)
        FAIL() << "mate-screensaver is not installed (scripts/packages.txt lists it; run scripts/setup.sh)";
    const std::string name = "kestrune-test-" + std::to_string(getpid());
    const fs::path link = fs::path("/usr/libexec/xscreensaver") / name;
    if (symlink(program_.c_str(), link.c_str()) != 0)
        GTEST_SKIP() << "cannot put the program where mate-screensaver runs programs from (" << link << ": "
                     << std::strerror(errno) << "); this test needs root";
    struct RemoveLink {
        fs::path path;
        ~RemoveLink() { unlink(path.c_str()); }
    } removeLink{link};

    std::string entry = ReadFile(KESTRUNE_SOURCE_DIR "/packaging/kestrune.desktop.in");
    for (size_t at; (at = entry.find("@KESTRUNE_HACK_DIR@/kestrune")) != std::string::npos;)
        entry.replace(at, std::strlen("@KESTRUNE_HACK_DIR@/kestrune"), link.string());
    WriteFile(home_ / "share/applications/screensavers" / (name + ".desktop"), entry);
    WriteFile(home_ / ".config/glib-2.0/settings/keyfile",
              "[org/mate/screensaver]\n"
              "mode='single'\n"
              "themes=['screensavers-" +
                  name +
                  "']\n"
                  "lock-enabled=false\n"
                  "idle-activation-enabled=false\n");
    HandHomeOver();

    // A session bus of its own.
    int busPipe = -1;
    std::vector<std::string> busEnv = env_;
    const pid_t bus = Spawn(account_, {"dbus-daemon", "--session", "--nofork", "--print-address=1"}, busEnv,
                            (home_ / "bus.log").string(), &busPipe);
    ASSERT_GT(bus, 0);
    daemons_.push_back(bus);
    std::string address;
    char c;
    while (read(busPipe, &c, 1) == 1 && c != '\n')
        address += c;
    close(busPipe);
    ASSERT_FALSE(address.empty()) << ReadFile((home_ / "bus.log").string());

    const std::vector<std::string> session = {"DBUS_SESSION_BUS_ADDRESS=" + address, "GSETTINGS_BACKEND=keyfile",
                                              "XDG_CURRENT_DESKTOP=MATE",
                                              "XDG_DATA_DIRS=" + (home_ / "share").string() + ":/usr/share"};
    ASSERT_GT(StartDaemon({"mate-screensaver", "--no-daemon", "--debug"}, session), 0);
    std::string query;
    ASSERT_TRUE(WaitFor(
        [&] {
            return Command({"mate-screensaver-command", "--query"}, session, &query) == 0 &&
                   query.find("is inactive") != std::string::npos;
        },
        20))
        << query << ReadFile((home_ / "daemon.log").string());
    ASSERT_EQ(Command({"mate-screensaver-command", "--activate"}, session), 0);
    CheckShowAndExit([&] { return Command({"mate-screensaver-command", "--deactivate"}, session); });
}

}  // namespace
