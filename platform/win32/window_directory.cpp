// The windows of every Kestrune process of this user, so that FindWindowA sees
// across processes (a second saver must notice the first). Each window is one
// small file named "<pid>-<handle>" in a private directory; a file whose
// process is gone (killed, crashed) is ignored and removed by whoever finds it.
//
// The directory is $KESTRUNE_WINDOW_DIR when set, otherwise
// $XDG_RUNTIME_DIR/kestrune/windows, otherwise /tmp/kestrune-<uid>/windows.
// It must belong to this user and not be open to others; if it is not, the
// windows of other processes are simply not seen.
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>

#include "win32/test_hooks.h"
#include "win32/window_system.h"

namespace kwin {
namespace {

std::string g_directory;  // empty: not yet chosen
bool g_directoryUsable = false;

// The process's start time in clock ticks since boot (field 22 of
// /proc/<pid>/stat), which tells a reused pid from the original process.
// Returns false when the process does not exist or is a zombie.
bool ProcessStart(pid_t pid, unsigned long long* start)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return false;
    // The command name (field 2) is in parentheses and may hold spaces.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X")
        return false;
    std::string skip;
    for (int field = 4; field < 22; ++field)
        fields >> skip;
    fields >> *start;
    return bool(fields);
}

bool MakePrivateDirectory(const std::string& path)
{
    // Create each component; the last two must be ours and private.
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // The directory must be ours and closed to others, and so must the one
    // holding it unless that is a sticky shared directory such as /tmp, where
    // nobody else can move our directory away.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0022))
        return false;
    const size_t slash = path.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (slash == std::string::npos || lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const bool privateParent = (st.st_uid == geteuid() || st.st_uid == 0) && !(st.st_mode & 0022);
    return privateParent || (st.st_mode & S_ISVTX);
}

std::string DefaultDirectory()
{
    if (const char* dir = std::getenv("KESTRUNE_WINDOW_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st;
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            return std::string(runtime) + "/kestrune/windows";
    }
    return "/tmp/kestrune-" + std::to_string(geteuid()) + "/windows";
}

bool Directory(std::string* out)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (g_directory.empty()) {
        g_directory = DefaultDirectory();
        g_directoryUsable = MakePrivateDirectory(g_directory);
    }
    *out = g_directory;
    return g_directoryUsable;
}

std::string FileName(pid_t pid, HWND window)
{
    char name[64];
    std::snprintf(name, sizeof name, "%d-%lx", int(pid),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    return name;
}

// Text values are kept on one line each; line breaks in a title become spaces.
std::string OneLine(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

struct Entry {
    pid_t pid = 0;
    unsigned long long start = 0;
    unsigned long nativeId = 0;
    std::string className;
    std::string title;
};

bool ReadEntry(const std::string& path, Entry* e)
{
    std::ifstream in(path);
    std::string header;
    if (!in || !std::getline(in, header))
        return false;
    long pid = 0;
    if (std::sscanf(header.c_str(), "%ld %llu %lu", &pid, &e->start, &e->nativeId) != 3 || pid <= 0)
        return false;
    e->pid = pid_t(pid);
    return bool(std::getline(in, e->className)) && bool(std::getline(in, e->title));
}

bool Alive(const Entry& e)
{
    unsigned long long start = 0;
    if (kill(e.pid, 0) != 0 && errno != EPERM)
        return false;
    return ProcessStart(e.pid, &start) && start == e.start;
}

}  // namespace

// At exit, the entries of windows that were never destroyed go too (a dead
// process's entries would be ignored anyway; this keeps the directory tidy).
void RemoveOwnEntries()
{
    std::string dir;
    if (!Directory(&dir))
        return;
    const std::string prefix = std::to_string(getpid()) + "-";
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* ent = readdir(d))
            if (std::strncmp(ent->d_name, prefix.c_str(), prefix.size()) == 0)
                std::remove((dir + "/" + ent->d_name).c_str());
        closedir(d);
    }
}

void PublishWindow(const Window& w)
{
    if (w.destroying)
        return;  // a title set while the window goes must not bring it back
    std::string dir;
    if (!Directory(&dir))
        return;
    static const bool cleanupRegistered = [] { return std::atexit(RemoveOwnEntries) == 0; }();
    (void)cleanupRegistered;
    unsigned long long start = 0;
    if (!ProcessStart(getpid(), &start))
        return;
    const std::string name = FileName(getpid(), w.handle);
    const std::string finalPath = dir + "/" + name;
    const std::string tempPath = dir + "/." + name + ".new";
    {
        std::ofstream out(tempPath, std::ios::trunc);
        if (!out)
            return;
        out << int(getpid()) << ' ' << start << ' ' << w.native.x11Window << '\n'
            << OneLine(w.className) << '\n'
            << OneLine(w.title) << '\n';
        if (!out.flush())
            return;
    }
    if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0)
        std::remove(tempPath.c_str());
}

void UnpublishWindow(HWND window)
{
    std::string dir;
    if (!Directory(&dir))
        return;
    std::remove((dir + "/" + FileName(getpid(), window)).c_str());
}

HWND FindPublishedWindow(const char* className, const char* title)
{
    std::string dir;
    if (!Directory(&dir))
        return nullptr;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return nullptr;
    HWND found = nullptr;
    const pid_t self = getpid();
    while (const dirent* ent = readdir(d)) {
        if (ent->d_name[0] == '.')
            continue;
        const std::string path = dir + "/" + ent->d_name;
        Entry e;
        if (!ReadEntry(path, &e)) {
            // A file being replaced is renamed into place whole, so an
            // unreadable entry is damage; remove it only if its owner is gone.
            const long pid = std::strtol(ent->d_name, nullptr, 10);
            if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                std::remove(path.c_str());
            continue;
        }
        if (e.pid == self)
            continue;  // our own windows are searched in memory
        if (!Alive(e)) {
            std::remove(path.c_str());
            continue;
        }
        if (className && strcasecmp(className, e.className.c_str()) != 0)
            continue;
        if (title && strcasecmp(title, e.title.c_str()) != 0)
            continue;
        if (!found) {
            // The handle of another process's window is its X11 id when it has
            // one; otherwise a number that stands for it.
            const char* dash = std::strchr(ent->d_name, '-');
            const unsigned long handle = e.nativeId ? e.nativeId : (dash ? std::strtoul(dash + 1, nullptr, 16) : 1);
            found = reinterpret_cast<HWND>(uintptr_t(handle));
        }
    }
    closedir(d);
    return found;
}

namespace test {

void SetWindowDirectory(const std::string& directory)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_directory = directory;
    g_directoryUsable = !directory.empty() && MakePrivateDirectory(directory);
}

std::string WindowDirectory()
{
    std::string dir;
    Directory(&dir);
    return dir;
}

}  // namespace test
}  // namespace kwin

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName)
{
    // Windows of this process first, then those of the others. A class given
    // as an atom is looked up by the name registered under it.
    std::string name;
    if (className && IS_INTRESOURCE(className)) {
        if (!kwin::ClassNameOfAtom(ATOM(reinterpret_cast<uintptr_t>(className)), &name))
            return nullptr;
        className = name.c_str();
    }
    for (HWND handle : kwin::WindowHandles()) {
        const kwin::Window* w = kwin::LookupWindow(handle);
        if (!w || w->destroying)
            continue;
        if (className && strcasecmp(className, w->className.c_str()) != 0)
            continue;
        if (windowName && strcasecmp(windowName, w->title.c_str()) != 0)
            continue;
        return handle;
    }
    return kwin::FindPublishedWindow(className, windowName);
}
