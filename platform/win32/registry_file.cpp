/*
 * Reads and writes the registry file under the user's configuration folder. ReadFile reads the
 * whole file and parses it into a Store, telling a missing file apart from one that cannot be read
 * or parsed. ReplaceFile writes a temporary file beside the target, syncs it and renames it over
 * the old one. Its FolderLock argument holds an exclusive flock on the folder and supplies the
 * folder descriptor that is synced after the rename.
 */
#include "win32/registry_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwin::registry {
namespace {

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string ConfigFolder()
{
    // A relative XDG_CONFIG_HOME is skipped; the fallbacks are HOME, then the password entry's
    // home directory, then /tmp.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')  // relative values are to be ignored
        return std::string(xdg) + "/kestrune";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/kestrune";
}

ReadResult ReadFile(const std::string& file, Store& store, std::string& error)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file or folder gives Missing with error untouched, so a first run starts
        // empty.
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        error = std::strerror(errno);
        return ReadResult::Damaged;
    }
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            close(fd);
            return ReadResult::Damaged;
        }
        if (n == 0)
            break;
        text.append(buf, size_t(n));
    }
    close(fd);
    if (!Parse(text, store, error)) {
        // A parse that fails part way leaves an empty store, not a partial one.
        store = Store{};
        return ReadResult::Damaged;
    }
    return ReadResult::Ok;
}

bool MakeFolders(const std::string& path)
{
    // Starting at 1 skips the lone leading slash: "/a/b" makes "/a", then "/a/b", each with mode
    // 0700, and one that already exists is no error.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

FolderLock::FolderLock(const std::string& folder) : dirFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    // If the folder could not be opened, no lock is taken and the destructor does nothing.
    if (dirFd < 0)
        return;
    while (flock(dirFd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderLock::~FolderLock()
{
    if (dirFd < 0)
        return;
    flock(dirFd, LOCK_UN);
    close(dirFd);
}

bool ReplaceFile(const std::string& file, const std::string& text, bool keepOldAsDamaged, const FolderLock& lock)
{
    std::string temp = file + ".XXXXXX";
    // The temporary file sits in the same folder, so the rename below stays on one filesystem and
    // replaces the file in one step.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    fchmod(fd, 0600);
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    // The old file is moved aside only after the new text is written and closed; a failed move, as
    // when there is no old file, is ignored.
    if (written && closed && keepOldAsDamaged)
        rename(file.c_str(), (file + ".damaged").c_str());
    if (!written || !closed || rename(temp.c_str(), file.c_str()) != 0) {
        // errno is kept across unlink so the caller sees the error of the step that failed.
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    // Syncing the folder makes the rename itself durable.
    fsync(lock.Fd());
    return true;
}

}  // namespace kwin::registry
