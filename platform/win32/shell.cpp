// ShellExecuteA: "open" hands the file or address to the desktop's handler,
// xdg-open, started directly with the address as its one argument (never
// through a shell, so nothing in the address is interpreted). KESTRUNE_OPENER
// names another program to start instead. Headless, nothing is started
// unless KESTRUNE_OPENER is set; every request is recorded for tests.
#include <windows.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32/dialog_hooks.h"
#include "win32/window_system.h"

extern char** environ;

namespace kwin {
namespace {

std::mutex g_openedLock;
std::vector<std::string> g_opened;

}  // namespace

namespace test {

std::vector<std::string> ShellOpened()
{
    std::lock_guard<std::mutex> lock(g_openedLock);
    return g_opened;
}

}  // namespace test
}  // namespace kwin

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, INT)
{
    const auto result = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    if (!file || !*file)
        return result(SE_ERR_FNF);
    if (operation && std::strcmp(operation, "open") != 0)
        return result(SE_ERR_NOASSOC);
    {
        std::lock_guard<std::mutex> lock(kwin::g_openedLock);
        kwin::g_opened.push_back(file);
    }
    const char* opener = std::getenv("KESTRUNE_OPENER");
    if (!opener || !*opener) {
        if (kwin::IsHeadless())
            return result(33);
        opener = "xdg-open";
    }
    std::string program = opener, argument = file;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return result(SE_ERR_NOASSOC);
    // The handler runs on its own; its exit is collected so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return result(33);
}
