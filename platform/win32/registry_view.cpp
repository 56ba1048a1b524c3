/*
 * Keeps the process's registry as `store`, the file's contents with this process's own changes
 * applied, and `pending`, the list of those changes not yet saved. Record applies an op to `store`
 * and queues it; Refresh and Save each re-read the file and replay `pending` over what they read.
 * Save does this under the folder's lock, then adopts the result and clears the queue. The
 * destructor is the only place here that takes `mutex`.
 */
#include "win32/registry_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "win32/registry_file.h"

namespace kwin::registry {

// Saves only when a value changed; keys created with no value changed are left unsaved at exit.
Registry::~Registry()
{
    std::lock_guard<std::mutex> hold(mutex);
    if (valuesChanged)
        Save();
    for (KeyHandle* handle : handles)
        delete handle;
}

void Registry::Refresh()
{
    // Worked out again on each call, so a changed XDG_CONFIG_HOME switches files at the next
    // Refresh.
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

void Registry::EnsureLoaded()
{
    if (currentFile.empty())
        Refresh();
}

void Registry::Record(Op op)
{
    // Creating a key does not set valuesChanged, but it still joins `pending`, so any Save writes
    // it.
    if (op.kind != OpKind::CreateKey)
        valuesChanged = true;
    Apply(store, op);
    pending.push_back(std::move(op));
}

LSTATUS Registry::Save()
{
    if (pending.empty())
        return ERROR_SUCCESS;
    const std::string folder = currentFile.substr(0, currentFile.rfind('/'));
    if (!MakeFolders(folder))
        return WriteFailed(folder);
    // The folder's lock makes read, replay and replace one step among
    // every process that saves.
    const FolderLock lock(folder);
    if (!lock.Held())
        return WriteFailed(folder);
    bool damaged = false;
    // A fresh read under the lock keeps what other processes saved; a damaged file reads as empty,
    // and ReplaceFile then keeps the old file beside the new one.
    Store fresh = Load(&damaged);
    Replay(fresh);
    const std::string text = Serialise(fresh);
    // On failure `pending` and `store` stay as they were, so a later Save tries again.
    if (!ReplaceFile(currentFile, text, damaged, lock))
        return WriteFailed(currentFile);
    store = std::move(fresh);
    pending.clear();
    valuesChanged = false;
    return ERROR_SUCCESS;
}

Store Registry::Load(bool* damaged)
{
    Store fresh;
    std::string error;
    const ReadResult result = ReadFile(currentFile, fresh, error);
    if (damaged)
        *damaged = result == ReadResult::Damaged;
    // One warning per process, however many loads fail.
    if (result == ReadResult::Damaged && !warnedUnreadable) {
        warnedUnreadable = true;
        std::fprintf(stderr,
                     "kestrune: warning: cannot read the registry file %s (%s); using an empty registry "
                     "and leaving the file as it is until settings are saved\n",
                     currentFile.c_str(), error.c_str());
    }
    return fresh;
}

void Registry::Replay(Store& target) const
{
    for (const Op& op : pending)
        Apply(target, op);
}

void Registry::Apply(Store& target, const Op& op)
{
    switch (op.kind) {
    case OpKind::CreateKey: target.Create(op.path); break;
    case OpKind::SetValue: target.Set(op.path, op.name, op.type, op.data); break;
    case OpKind::DeleteValue: target.Delete(op.path, op.name); break;
    }
}

LSTATUS Registry::WriteFailed(const std::string& what)
{
    const int error = errno;
    if (!warnedUnwritable) {
        warnedUnwritable = true;
        std::fprintf(stderr, "kestrune: warning: cannot save the registry to %s (%s)\n", what.c_str(),
                     std::strerror(error));
    }
    // Permission errors and a read-only file system become ERROR_ACCESS_DENIED; any other errno
    // becomes ERROR_CANTWRITE.
    return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
}

Registry& TheRegistry()
{
    // Built on the first call; its destructor at process exit saves unsaved value changes.
    static Registry registry;
    return registry;
}

}  // namespace kwin::registry
