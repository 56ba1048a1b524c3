// The process as Windows describes it: its command line, rebuilt from argv,
// and the version of the system.
#include <windows.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "win32/process.h"
#include "win32/test_hooks.h"

namespace kwin {
namespace {

std::mutex g_processLock;
std::string g_commandLine;
bool g_haveCommandLine = false;
int g_forceWin9x = -1;  // -1: from the environment

// Arguments other than the program name are quoted when they are empty or
// hold blanks or quotes, with backslashes before a quote doubled, so that the
// usual Windows rules read them back unchanged.
std::string QuoteArgument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string Build(const std::vector<std::string>& args)
{
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i == 0) {
            // The program name: quoted when it holds a blank, never escaped.
            const bool quote = args[0].find_first_of(" \t") != std::string::npos;
            line = quote ? "\"" + args[0] + "\"" : args[0];
        } else {
            line += ' ';
            line += QuoteArgument(args[i]);
        }
    }
    return line;
}

std::vector<std::string> ArgumentsFromProc()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return args;
}

const std::string& CommandLine()
{
    if (!g_haveCommandLine) {
        g_commandLine = Build(ArgumentsFromProc());
        g_haveCommandLine = true;
    }
    return g_commandLine;
}

}  // namespace

void SetProcessArguments(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    std::lock_guard<std::mutex> lock(g_processLock);
    g_commandLine = Build(args);
    g_haveCommandLine = true;
}

std::string CommandLineTail()
{
    std::lock_guard<std::mutex> lock(g_processLock);
    const std::string& line = CommandLine();
    size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        const size_t close = line.find('"', 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

namespace test {

void SetCommandLineArgs(int argc, const char* const* argv) { SetProcessArguments(argc, argv); }

void SetWindows9x(bool win9x)
{
    std::lock_guard<std::mutex> lock(g_processLock);
    g_forceWin9x = win9x ? 1 : 0;
}

}  // namespace test
}  // namespace kwin

LPSTR WINAPI GetCommandLineA(void)
{
    // The string stays put until the arguments are replaced (tests only).
    std::lock_guard<std::mutex> lock(kwin::g_processLock);
    return const_cast<LPSTR>(kwin::CommandLine().c_str());
}

DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info)
{
    // OSVERSIONINFOEXA is 156 bytes; its extra fields are left at zero.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != 156)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    bool win9x;
    {
        std::lock_guard<std::mutex> lock(kwin::g_processLock);
        if (kwin::g_forceWin9x >= 0) {
            win9x = kwin::g_forceWin9x == 1;
        } else {
            const char* env = std::getenv("KESTRUNE_WIN9X");
            win9x = env && std::strcmp(env, "1") == 0;
        }
    }
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
    if (win9x) {
        // Windows 98 Second Edition.
        info->dwMajorVersion = 4;
        info->dwMinorVersion = 10;
        info->dwBuildNumber = (4u << 24) | (10u << 16) | 2222u;
        info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
        std::strcpy(info->szCSDVersion, " A ");
    } else {
        // Windows XP Service Pack 3.
        info->dwMajorVersion = 5;
        info->dwMinorVersion = 1;
        info->dwBuildNumber = 2600;
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        std::strcpy(info->szCSDVersion, "Service Pack 3");
    }
    return TRUE;
}
