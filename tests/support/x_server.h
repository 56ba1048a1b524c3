// A private X server (Xvfb) for a test: started on a display number the
// server picks itself, ready when it names that number, stopped and reaped
// by the destructor.
#pragma once
#include <sys/types.h>

#include <string>

namespace testsupport {

class XServer {
public:
    // Starts `Xvfb -displayfd` with one screen of the given geometry and
    // waits until the server says which display it serves (it says so only
    // once it accepts connections), or until it exits or `timeoutSeconds`
    // pass.
    explicit XServer(const std::string& screen = "1024x768x24", int timeoutSeconds = 120);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return !display_.empty(); }
    // ":N", empty when the server did not start.
    const std::string& Display() const { return display_; }
    // Why the server did not start, with what it wrote to its error output.
    const std::string& Error() const { return error_; }
    pid_t Pid() const { return pid_; }

    // Ends the server (SIGTERM, then SIGKILL if it lingers) and reaps it.
    void Stop();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
    std::string logPath_;
};

}  // namespace testsupport
