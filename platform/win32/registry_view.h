// The process's view of the registry of HKEY_CURRENT_USER.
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
#pragma once

#include <windows.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "win32/registry_format.h"

namespace kwin::registry {

enum class OpKind { CreateKey, SetValue, DeleteValue };

struct Op {
    OpKind kind;
    std::string path;
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// What an open HKEY points at.
struct KeyHandle {
    std::string path;
    REGSAM access;
};

class Registry {
public:
    // Changes of a process that never flushed or closed its key are saved.
    ~Registry();

    std::mutex mutex;
    std::set<KeyHandle*> handles;
    Store store;
    std::vector<Op> pending;
    bool valuesChanged = false;

    // Re-reads the file and replays this process's unsaved changes over it.
    void Refresh();
    void EnsureLoaded();
    void Record(Op op);

    // Writes the file with this process's changes; ERROR_SUCCESS or the
    // reason it could not.
    LSTATUS Save();

private:
    std::string currentFile;
    bool warnedUnreadable = false;
    bool warnedUnwritable = false;

    Store Load(bool* damaged = nullptr);
    void Replay(Store& target) const;
    static void Apply(Store& target, const Op& op);
    LSTATUS WriteFailed(const std::string& what);
};

// The one registry of the process.
Registry& TheRegistry();

}  // namespace kwin::registry
