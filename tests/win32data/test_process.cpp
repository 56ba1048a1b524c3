/*
 * Runs a child program with its standard output and error redirected into files under a fresh
 * temporary folder, waits for it, and then reads both files back into a ProcessResult. TempDir
 * makes that folder and removes it with its contents when destroyed, and ReadWholeFile and
 * WriteWholeFile move whole files as raw bytes.
 */
#include "test_process.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args)
{
    // The capture folder lives until RunProcess returns, which is after both files have been read
    // back.
    TempDir capture;
    const std::string outPath = capture.path() + "/out", errPath = capture.path() + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
        // Runs in the child only: the redirect must succeed before exec, and a failure exits with
        // 127 so the parent still gets a result.
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        // argv[0] is the program path itself, and the vector ends with the null pointer that execv
        // requires.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the handlers and stdio flushing inherited
        // from the parent.
        _exit(127);
    }
    ProcessResult result;
    int status = 0;
    // exitCode stays -1 when fork or waitpid fails or when the child ends by a signal rather than
    // by exiting.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    return result;
}

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, which needs the writable buffer that data()
    // gives since C++17.
    std::string pattern = (fs::temp_directory_path() / "kestrune-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::List() const
{
    std::vector<std::string> names;
    // The walk is recursive, so entries inside subfolders appear as relative paths such as
    // "sub/file".
    for (const auto& entry : fs::recursive_directory_iterator(path_))
        names.push_back(fs::relative(entry.path(), path_).string());
    // Sorting makes the list comparable with a fixed expected vector whatever order the directory
    // gives.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened inserts nothing, so the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    // Missing parent folders are created first, so a path deep inside a fresh TempDir can be
    // written directly.
    fs::create_directories(fs::path(path).parent_path());
    // trunc replaces any earlier contents rather than appending to them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
