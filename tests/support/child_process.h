// Child processes of a test: waiting for them without sleeping, ending
// them, and running one to completion with its output captured.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// Waits for a child process to end, for at most `seconds`: its exit status
// (128 + the signal for a signalled one), or -1 if it is still running.
int WaitForChild(pid_t pid, double seconds);

// Ends a child: SIGTERM, then SIGKILL after `graceSeconds`; reaped either way.
void StopChild(pid_t pid, double graceSeconds = 5);

struct ChildResult {
    int status = -1;     // exit status, 128 + signal, or -1 if it could not start
    std::string output;  // standard output and error, interleaved
};

// Runs `argv` with this process's environment, less the variables named in
// `drop` (by name, e.g. "DISPLAY"), plus `add` ("NAME=value"), until it ends.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& drop,
                     const std::vector<std::string>& add);

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` (environment inherited) until it ends, with its
// standard output and error collected apart.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace testsupport
