#include "x_server.h"

#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

double Elapsed(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

XServer::XServer(const std::string& screen, int timeoutSeconds)
{
    std::string logTemplate = (std::filesystem::temp_directory_path() / "kestrune-xvfb-XXXXXX").string();
    const int logFd = mkstemp(logTemplate.data());
    if (logFd >= 0)
        logPath_ = logTemplate;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        if (logFd >= 0)
            close(logFd);
        return;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server goes with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(logFd >= 0 ? logFd : devnull, 2);
        // The write end is the one descriptor the server keeps.
        fcntl(fds[1], F_SETFD, 0);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server would otherwise reset whenever its last
        // client leaves, refusing whoever connects meanwhile.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (logFd >= 0)
        close(logFd);
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        return;
    }

    // The server writes its display number to the pipe once it is ready;
    // the pipe closes without a number if it gives up.
    const auto start = std::chrono::steady_clock::now();
    std::string number;
    bool ended = false;
    while (!ended) {
        const double left = timeoutSeconds - Elapsed(start);
        if (left <= 0)
            break;
        pollfd p = {fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left * 1000) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        number.append(buffer, size_t(n));
        ended = number.find('\n') != std::string::npos;
    }
    close(fds[0]);

    if (ended && !number.empty() && number[0] >= '0' && number[0] <= '9') {
        display_ = ":" + std::to_string(std::atoi(number.c_str()));
        // Tests time how fast programs answer on this display; on a busy
        // machine the server goes ahead of other work where this process may
        // say so (as root), so that the times are the programs' own.
        setpriority(PRIO_PROCESS, id_t(pid_), -10);
        return;
    }
    const bool timedOut = Elapsed(start) >= timeoutSeconds;
    StopChild(pid_, 10);
    pid_ = -1;
    error_ = std::string(timedOut ? "Xvfb named no display in time" : "Xvfb exited without naming a display") +
             "; its error output:\n" + ReadFile(logPath_);
    Stop();
}

XServer::~XServer() { Stop(); }

void XServer::Stop()
{
    if (pid_ > 0)
        StopChild(pid_, 10);
    pid_ = -1;
    display_.clear();
    if (!logPath_.empty()) {
        unlink(logPath_.c_str());
        logPath_.clear();
    }
}

}  // namespace testsupport
