// Files and temporary files on POSIX descriptors. File handles index a table,
// so a stale or made-up handle is refused with ERROR_INVALID_HANDLE instead of
// reaching a descriptor that belongs to someone else.
#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// An entry of the handle table: the descriptor, the path as passed to CreateFileA (used again only
// to delete the file on close), and whether to delete it then.
struct OpenFile {
    int fd;
    std::string path;
    bool deleteOnClose;
};

// Guards g_files and g_nextFile. It is held only around table lookups and changes, never across a
// read or write.
std::mutex g_filesLock;
std::map<uintptr_t, OpenFile> g_files;
uintptr_t g_nextFile = 1;

// A handle value is this tag with the counter shifted up two bits: counter 1 gives 0x46000004, and
// counter 2 gives 0x46000008.
constexpr uintptr_t kFileTag = 0x46000000u;

// Any errno not listed becomes ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_ACCESS_DENIED;
    }
}

// Copies the entry out under the lock, so the caller can use the descriptor without holding it.
bool FindFile(HANDLE handle, OpenFile* out)
{
    std::lock_guard<std::mutex> lock(g_filesLock);
    const auto it = g_files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *out = it->second;
    return true;
}

// Uses lstat, so a dangling symbolic link counts as existing.
bool Exists(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// Kept per thread, as Windows keeps the last error.
thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

DWORD WINAPI GetLastError(void) { return t_lastError; }
void WINAPI SetLastError(DWORD error) { t_lastError = error; }

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // GENERIC_ALL grants both read and write. A request for neither opens the file read-only.
    const bool read = desiredAccess & (GENERIC_READ | GENERIC_ALL);
    const bool write = desiredAccess & (GENERIC_WRITE | GENERIC_ALL);
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    bool existed = false;
    switch (creationDisposition) {
    // O_EXCL makes an existing file fail with EEXIST, which is reported as ERROR_FILE_EXISTS.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        // Existence is checked before open, so the success path can report ERROR_ALREADY_EXISTS.
        existed = Exists(fileName);
        break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        existed = Exists(fileName);
        break;
    case TRUNCATE_EXISTING:
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // The read-only attribute matters only when the file is created, and the process umask still
    // applies.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd;
    // Retried while a signal interrupts the call.
    do {
        fd = open(fileName, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // open can succeed read-only on a directory, so directories are turned away here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(g_filesLock);
    // Only the low 22 bits of the counter are used.
    const uintptr_t handle = kFileTag | ((g_nextFile++ & 0x003FFFFFu) << 2);
    g_files[handle] = OpenFile{fd, fileName, (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0};
    // Opening over an existing file succeeds and says so.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(handle);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    if (bytesRead)
        *bytesRead = 0;
    OpenFile f;
    if (!FindFile(file, &f))
        return FALSE;
    // Overlapped reads are not offered, and a null buffer is allowed only for zero bytes.
    if (overlapped || (!buffer && bytesToRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    // Loops until all bytes are read or end of file is reached. On an error, the count read so far
    // is still reported.
    while (total < bytesToRead) {
        const ssize_t n = read(f.fd, static_cast<char*>(buffer) + total, bytesToRead - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastError(ErrorFromErrno(errno));
            if (bytesRead)
                *bytesRead = total;
            return FALSE;
        }
        if (n == 0)
            break;  // end of file: success with fewer bytes
        total += DWORD(n);
    }
    if (bytesRead)
        *bytesRead = total;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    if (bytesWritten)
        *bytesWritten = 0;
    OpenFile f;
    if (!FindFile(file, &f))
        return FALSE;
    if (overlapped || (!buffer && bytesToWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    while (total < bytesToWrite) {
        const ssize_t n = write(f.fd, static_cast<const char*>(buffer) + total, bytesToWrite - total);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress is reported as a full disk, which ends the loop.
        if (n <= 0) {
            SetLastError(n < 0 ? ErrorFromErrno(errno) : ERROR_DISK_FULL);
            if (bytesWritten)
                *bytesWritten = total;
            return FALSE;
        }
        total += DWORD(n);
    }
    if (bytesWritten)
        *bytesWritten = total;
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh)
{
    OpenFile f;
    struct stat st;
    if (!FindFile(file, &f))
        return INVALID_FILE_SIZE;
    if (fstat(f.fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    // With a size of 0x100000010, the high word gets 1 and 0x10 is returned; without fileSizeHigh
    // the upper part is lost. Success is recorded so a caller can tell a low part of 0xFFFFFFFF
    // from a failure.
    const uint64_t size = uint64_t(st.st_size);
    if (fileSizeHigh)
        *fileSizeHigh = DWORD(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    OpenFile f;
    if (!FindFile(file, &f))
        return INVALID_SET_FILE_POINTER;
    const int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
                       : moveMethod == FILE_CURRENT ? SEEK_CUR
                       : moveMethod == FILE_END     ? SEEK_END
                                                    : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With distanceHigh, the two halves form one 64-bit offset, so a high of 0xFFFFFFFF and a low
    // of 0xFFFFFFF0 make -16. Without it, distance alone is sign-extended.
    const int64_t offset =
        distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance)) : int64_t(distance);
    const off_t result = lseek(f.fd, off_t(offset), whence);
    if (result < 0) {
        // lseek gives EINVAL for an invalid resulting position, such as one before the start of
        // the file.
        SetLastError(errno == EINVAL ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = LONG(uint64_t(result) >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(result));
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    OpenFile f;
    {
        std::lock_guard<std::mutex> lock(g_filesLock);
        const auto it = g_files.find(reinterpret_cast<uintptr_t>(object));
        if (it == g_files.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        f = it->second;
        // The entry is removed before the descriptor is closed, so the handle is invalid from here
        // on even if close fails.
        g_files.erase(it);
    }
    // EINTR is counted as closed, and close is not retried.
    const bool closed = close(f.fd) == 0 || errno == EINTR;
    // The file is unlinked by the path given at open, whether or not close succeeded.
    if (f.deleteOnClose)
        unlink(f.path.c_str());
    if (!closed) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    struct stat st;
    // Because lstat is used, a symbolic link to a directory is itself removed; only a real
    // directory is refused.
    if (lstat(fileName, &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(fileName) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    std::string path = "/tmp/";
    // TMPDIR, when set and non-empty, replaces /tmp/, and the result always ends with a slash.
    if (const char* dir = std::getenv("TMPDIR"); dir && *dir) {
        path = dir;
        if (path.back() != '/')
            path += '/';
    }
    // For example, "/tmp/" needs 6 bytes. A buffer of 6 gets the path and 5 is returned; a buffer
    // of 5 gets nothing and 6 is returned.
    if (path.size() + 1 > bufferLength || !buffer)
        return DWORD(path.size() + 1);  // the size needed, terminator included
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}

UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName)
{
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = pathName;
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    // At most three characters of the prefix are used.
    base.append(prefixString ? prefixString : "", prefixString ? strnlen(prefixString, 3) : 0);

    auto compose = [&](UINT number, std::string* out) {
        char hex[16];
        // The number is written in upper-case hex: base /tmp/abc with 0x1A2B gives
        // /tmp/abc1A2B.tmp.
        std::snprintf(hex, sizeof hex, "%X.tmp", number);
        *out = base + hex;
        // The name and its terminator must fit in MAX_PATH, so a caller's buffer of MAX_PATH bytes
        // always holds a returned name.
        if (out->size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return false;
        }
        return true;
    };

    std::string name;
    // Only the low 16 bits count: 0x12345 becomes 0x2345, and 0x10000 becomes 0, which asks for a
    // generated number.
    unique &= 0xFFFF;
    if (unique) {
        // A given number only names the file; nothing is created or checked.
        if (!compose(unique, &name))
            return 0;
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique;
    }
    // Numbers 1 to 0xFFFF are tried from a start that differs between
    // processes; the first name that can be created exclusively is taken.
    UINT number = (GetTickCount() ^ UINT(getpid()) * 2654435761u) & 0xFFFF;
    // Zero is skipped, so from any start the loop tries each number from 1 to 0xFFFF exactly once,
    // wrapping past 0xFFFF.
    for (UINT tries = 0; tries < 0xFFFF; ++tries, number = (number + 1) & 0xFFFF) {
        if (number == 0)
            number = 1;
        if (!compose(number, &name))
            return 0;
        // The file is created empty with mode 0600 and left in place for the caller.
        const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        if (errno != EEXIST) {
            // A missing or non-directory path gives ERROR_DIRECTORY. Any error other than EEXIST
            // stops the search.
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
            return 0;
        }
    }
    // Reached only when every number from 1 to 0xFFFF was already taken.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
