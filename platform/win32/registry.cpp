// The registry of HKEY_CURRENT_USER, kept in a text file (see win32/registry.h
// for the format).
//
// The process holds a copy of the file plus the list of its own changes that
// are not saved yet. Opening a key re-reads the file and replays those changes
// over it, so other processes' writes show up; saving re-reads the file under
// an exclusive lock on its folder, replays the changes and replaces the file
// with a fully written and synced temporary one, so neither a crash nor a
// concurrent writer can leave a half-written file or lose the other's values.
//
// A file that cannot be read or parsed counts as an empty registry: one
// warning goes to standard error and the file stays as it is until the next
// save, which keeps its old contents beside it as registry.ini.damaged.
#include <windows.h>

#include "win32/registry_format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kwin::registry::JoinPath;
using kwin::registry::Key;
using kwin::registry::Parse;
using kwin::registry::Serialise;
using kwin::registry::Store;
using kwin::registry::Value;

// ---------------------------------------------------------------------------
// The file

std::string ConfigFolder()
{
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

enum class ReadResult { Ok, Missing, Damaged };

ReadResult ReadFile(const std::string& file, Store& store, std::string& error)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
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
        store = Store{};
        return ReadResult::Damaged;
    }
    return ReadResult::Ok;
}

bool MakeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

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

// ---------------------------------------------------------------------------
// The process's view of the registry

enum class OpKind { CreateKey, SetValue, DeleteValue };

struct Op {
    OpKind kind;
    std::string path;
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct KeyHandle {
    std::string path;
    REGSAM access;
};

class Registry {
public:
    ~Registry()
    {
        // Changes of a process that never flushed or closed its key.
        std::lock_guard<std::mutex> hold(mutex);
        if (valuesChanged)
            Save();
        for (KeyHandle* handle : handles)
            delete handle;
    }

    std::mutex mutex;
    std::set<KeyHandle*> handles;
    Store store;
    std::vector<Op> pending;
    bool valuesChanged = false;

    // Re-reads the file and replays this process's unsaved changes over it.
    void Refresh()
    {
        const std::string file = ConfigFolder() + "/registry.ini";
        if (file != currentFile) {
            // A different file (tests point XDG_CONFIG_HOME elsewhere): what
            // was pending belonged to the old one.
            if (!currentFile.empty()) {
                pending.clear();
                valuesChanged = false;
            }
            currentFile = file;
        }
        store = Load();
        Replay(store);
    }

    void EnsureLoaded()
    {
        if (currentFile.empty())
            Refresh();
    }

    void Record(Op op)
    {
        if (op.kind != OpKind::CreateKey)
            valuesChanged = true;
        Apply(store, op);
        pending.push_back(std::move(op));
    }

    // Writes the file with this process's changes; ERROR_SUCCESS or the
    // reason it could not.
    LSTATUS Save()
    {
        if (pending.empty())
            return ERROR_SUCCESS;
        const std::string folder = currentFile.substr(0, currentFile.rfind('/'));
        if (!MakeFolders(folder))
            return WriteFailed(folder);
        const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return WriteFailed(folder);
        // The folder's lock makes read, replay and replace one step among
        // every process that saves.
        while (flock(dirFd, LOCK_EX) != 0 && errno == EINTR) {
        }
        bool damaged = false;
        Store fresh = Load(&damaged);
        Replay(fresh);
        const std::string text = Serialise(fresh);

        std::string temp = currentFile + ".XXXXXX";
        LSTATUS status = ERROR_SUCCESS;
        const int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            status = WriteFailed(currentFile);
        } else {
            fchmod(fd, 0600);
            const bool written = WriteAll(fd, text) && fsync(fd) == 0;
            const bool closed = close(fd) == 0;
            if (written && closed && damaged)
                rename(currentFile.c_str(), (currentFile + ".damaged").c_str());
            if (!written || !closed || rename(temp.c_str(), currentFile.c_str()) != 0) {
                status = WriteFailed(currentFile);
                unlink(temp.c_str());
            } else {
                fsync(dirFd);
            }
        }
        flock(dirFd, LOCK_UN);
        close(dirFd);
        if (status == ERROR_SUCCESS) {
            store = std::move(fresh);
            pending.clear();
            valuesChanged = false;
        }
        return status;
    }

private:
    std::string currentFile;
    bool warnedUnreadable = false;
    bool warnedUnwritable = false;

    Store Load(bool* damaged = nullptr)
    {
        Store fresh;
        std::string error;
        const ReadResult result = ReadFile(currentFile, fresh, error);
        if (damaged)
            *damaged = result == ReadResult::Damaged;
        if (result == ReadResult::Damaged && !warnedUnreadable) {
            warnedUnreadable = true;
            std::fprintf(stderr,
                         "kestrune: warning: cannot read the registry file %s (%s); using an empty registry "
                         "and leaving the file as it is until settings are saved\n",
                         currentFile.c_str(), error.c_str());
        }
        return fresh;
    }

    void Replay(Store& target) const
    {
        for (const Op& op : pending)
            Apply(target, op);
    }

    static void Apply(Store& target, const Op& op)
    {
        switch (op.kind) {
        case OpKind::CreateKey: target.Create(op.path); break;
        case OpKind::SetValue: target.Set(op.path, op.name, op.type, op.data); break;
        case OpKind::DeleteValue: target.Delete(op.path, op.name); break;
        }
    }

    LSTATUS WriteFailed(const std::string& what)
    {
        const int error = errno;
        if (!warnedUnwritable) {
            warnedUnwritable = true;
            std::fprintf(stderr, "kestrune: warning: cannot save the registry to %s (%s)\n", what.c_str(),
                         std::strerror(error));
        }
        return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

bool IsPredefined(HKEY key)
{
    const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(key);
    return v >= ULONG_PTR(LONG_PTR(LONG(0x80000000))) && v <= ULONG_PTR(LONG_PTR(LONG(0x80000006)));
}

// The path and rights behind a handle, or an error for a handle that is not
// open (or a root other than HKEY_CURRENT_USER, which holds nothing here).
LSTATUS Resolve(Registry& registry, HKEY key, std::string& path, REGSAM& access)
{
    if (key == HKEY_CURRENT_USER) {
        path.clear();
        access = KEY_ALL_ACCESS;
        registry.EnsureLoaded();
        return ERROR_SUCCESS;
    }
    if (IsPredefined(key))
        return ERROR_FILE_NOT_FOUND;
    KeyHandle* handle = reinterpret_cast<KeyHandle*>(key);
    if (!key || registry.handles.count(handle) == 0)
        return ERROR_INVALID_HANDLE;
    path = handle->path;
    access = handle->access;
    registry.EnsureLoaded();
    return ERROR_SUCCESS;
}

HKEY NewHandle(Registry& registry, const std::string& path, REGSAM access)
{
    KeyHandle* handle = new KeyHandle{path, access};
    registry.handles.insert(handle);
    return reinterpret_cast<HKEY>(handle);
}

}  // namespace

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired,
                               struct _SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    std::string base;
    REGSAM baseAccess = 0;
    if (IsPredefined(key) && key != HKEY_CURRENT_USER)
        return ERROR_ACCESS_DENIED;
    if (const LSTATUS status = Resolve(registry, key, base, baseAccess); status != ERROR_SUCCESS)
        return status;
    if (subKey && subKey[0] == '\\')
        return ERROR_BAD_PATHNAME;
    const std::string path = JoinPath(base, subKey ? subKey : "");
    registry.Refresh();
    const bool existed = registry.store.Exists(path);
    if (!existed)
        registry.Record(Op{OpKind::CreateKey, path, {}, 0, {}});
    if (disposition)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(registry, path, desired);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    std::string base;
    REGSAM baseAccess = 0;
    if (const LSTATUS status = Resolve(registry, key, base, baseAccess); status != ERROR_SUCCESS)
        return status;
    const std::string path = JoinPath(base, subKey ? subKey : "");
    registry.Refresh();
    if (!registry.store.Exists(path))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(registry, path, desired);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS status = Resolve(registry, key, path, access); status != ERROR_SUCCESS)
        return status;
    if (!(access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    Key* found = registry.store.Find(path);
    Value* value = found ? Store::FindValue(*found, valueName ? valueName : "") : nullptr;
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->type;
    const DWORD size = DWORD(value->data.size());
    if (!data) {
        if (dataSize)
            *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (size)
        std::memcpy(data, value->data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS status = Resolve(registry, key, path, access); status != ERROR_SUCCESS)
        return status;
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!data && dataSize)
        return ERROR_NOACCESS;
    std::vector<BYTE> bytes(data, data + dataSize);
    registry.Record(Op{OpKind::SetValue, path, valueName ? valueName : "", type, std::move(bytes)});
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS status = Resolve(registry, key, path, access); status != ERROR_SUCCESS)
        return status;
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    Key* found = registry.store.Find(path);
    const std::string name = valueName ? valueName : "";
    if (!found || !Store::FindValue(*found, name))
        return ERROR_FILE_NOT_FOUND;
    registry.Record(Op{OpKind::DeleteValue, path, name, 0, {}});
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegFlushKey(HKEY key)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS status = Resolve(registry, key, path, access); status != ERROR_SUCCESS)
        return status;
    return registry.Save();
}

LSTATUS WINAPI RegCloseKey(HKEY key)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    KeyHandle* handle = reinterpret_cast<KeyHandle*>(key);
    if (!key || registry.handles.erase(handle) == 0)
        return ERROR_INVALID_HANDLE;
    delete handle;
    // Closing saves what was changed; a failure has been reported once on
    // standard error and the changes stay queued for the next save.
    if (registry.valuesChanged)
        registry.Save();
    return ERROR_SUCCESS;
}
