/*
 * Starts, waits for and ends child processes for the tests. WaitForChild polls waitpid without
 * blocking and sleeps between tries, on a pidfd when the kernel offers one and otherwise in 10 ms
 * steps. StopChild builds on it to escalate from SIGTERM to SIGKILL. RunChild spawns with a
 * filtered environment, reads merged output through a pipe until end of file, then reaps.
 * RunProcess forks and execs with the two streams redirected to files in a scratch folder, which
 * it reads after the child exits.
 */
#include "child_process.h"

#include "scratch_dir.h"
#include "whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace testsupport {

namespace {

// A descriptor that becomes readable when the process ends; -1 where the
// kernel has none (then the callers fall back to short polls).
int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // syscall returns -1 on failure as well, so a kernel without pidfd_open also takes the sleep
    // fallback.
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

double Elapsed(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int WaitForChild(pid_t pid, double seconds)
{
    if (pid <= 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const int pidfd = OpenPidFd(pid);
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            if (pidfd >= 0)
                close(pidfd);
            // A signalled child maps above 128: SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // EINTR only repeats the loop; any other error means the pid cannot be waited for.
        if (got < 0 && errno != EINTR) {
            if (pidfd >= 0)
                close(pidfd);
            return -1;  // not our child, or already reaped
        }
        const double left = seconds - Elapsed(start);
        if (left <= 0)
            break;
        if (pidfd >= 0) {
            pollfd p = {pidfd, POLLIN, 0};
            // The pidfd becomes readable when the child ends, so poll wakes at once instead of
            // sleeping out the time. The +1 ms keeps a sub-millisecond remainder from becoming a
            // zero timeout.
            poll(&p, 1, int(left * 1000) + 1);
        } else {
            usleep(10000);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return -1;
}

void StopChild(pid_t pid, double graceSeconds)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // A child still running after the grace time is killed, then reaped with up to 30 s more.
    if (WaitForChild(pid, graceSeconds) < 0) {
        kill(pid, SIGKILL);
        WaitForChild(pid, 30);
    }
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& drop,
                     const std::vector<std::string>& add)
{
    ChildResult result;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except where dup2 places the write end on
    // descriptors 1 and 2.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    // Added variables come first, and inherited ones with the same name are left out below, so
    // each added name appears once.
    for (const std::string& a : add)
        env.push_back(const_cast<char*>(a.c_str()));
    for (char** e = environ; *e; ++e) {
        bool keep = true;
        for (const std::string& name : drop)
            if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=')
                keep = false;
        for (const std::string& a : add)
            if (std::strncmp(*e, a.c_str(), a.find('=') + 1) == 0)
                keep = false;
        if (keep)
            env.push_back(*e);
    }
    env.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn takes args[0] as a path; it does not search PATH.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see end of file.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file, reached once every writer, the child included, has closed the
        // pipe.
        if (n <= 0)
            break;
        result.output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args)
{
    ScratchDir capture("kestrune-capture");
    const std::string outPath = (capture / "out").string(), errPath = (capture / "err").string();
    const pid_t pid = fork();
    if (pid == 0) {
        // 127 reports to the parent that the redirect or the exec failed.
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProcessResult result;
    int status = 0;
    // A failed fork, a failed wait or a signalled child leaves exitCode at -1; the output files
    // are read either way.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    return result;
}

}  // namespace testsupport
