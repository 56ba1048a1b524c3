// The registry API (RegCreateKeyExA and the rest) over the process's view of
// HKEY_CURRENT_USER (registry_view.h); the file and its format are described
// in win32/registry.h.
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "win32/registry_format.h"
#include "win32/registry_view.h"

namespace {

using kwin::registry::JoinPath;
using kwin::registry::Key;
using kwin::registry::KeyHandle;
using kwin::registry::Op;
using kwin::registry::OpKind;
using kwin::registry::Registry;
using kwin::registry::Store;
using kwin::registry::TheRegistry;
using kwin::registry::Value;

// The casts through LONG and LONG_PTR sign-extend, so on a 64-bit build the bounds match the form
// the predefined root constants take there, not small positive numbers.
bool IsPredefined(HKEY key)
{
    const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(key);
    return v >= ULONG_PTR(LONG_PTR(LONG(0x80000000))) && v <= ULONG_PTR(LONG_PTR(LONG(0x80000006)));
}

// The path behind a handle, or an error for a handle that is not open (or a
// root other than HKEY_CURRENT_USER, which holds nothing here) or that was not
// opened with every right in `needed`.
LSTATUS Resolve(Registry& registry, HKEY key, std::string& path, REGSAM needed = 0)
{
    // HKEY_CURRENT_USER is the root path with every right, so it passes any access check.
    REGSAM access = KEY_ALL_ACCESS;
    if (key == HKEY_CURRENT_USER) {
        path.clear();
    } else {
        if (IsPredefined(key))
            return ERROR_FILE_NOT_FOUND;
        // The pointer is looked up among open handles before it is read, so a closed or unknown
        // handle is refused without being dereferenced.
        KeyHandle* handle = reinterpret_cast<KeyHandle*>(key);
        if (!key || registry.handles.count(handle) == 0)
            return ERROR_INVALID_HANDLE;
        path = handle->path;
        access = handle->access;
    }
    registry.EnsureLoaded();
    // Every right in needed must be present: a handle opened with KEY_SET_VALUE alone fails a
    // KEY_QUERY_VALUE check. A needed of 0 always passes.
    return (access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Each call allocates a new handle, even for a path already open; the set keeps it until
// RegCloseKey deletes it.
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
    // Other roots get ERROR_ACCESS_DENIED here, rather than the ERROR_FILE_NOT_FOUND that Resolve
    // would give.
    if (IsPredefined(key) && key != HKEY_CURRENT_USER)
        return ERROR_ACCESS_DENIED;
    if (const LSTATUS status = Resolve(registry, key, base); status != ERROR_SUCCESS)
        return status;
    if (subKey && subKey[0] == '\\')
        return ERROR_BAD_PATHNAME;
    const std::string path = JoinPath(base, subKey ? subKey : "");
    // Refresh runs before the existence test, which then sees the store as Refresh left it; a key
    // already present records nothing.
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
    if (const LSTATUS status = Resolve(registry, key, base); status != ERROR_SUCCESS)
        return status;
    // A null or empty subKey opens base itself, giving a second handle to the same path.
    const std::string path = JoinPath(base, subKey ? subKey : "");
    registry.Refresh();
    if (!registry.store.Exists(path))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(registry, path, desired);
    return ERROR_SUCCESS;
}

// With data null, only the type and size are reported. A buffer that is too small gets the needed
// size and ERROR_MORE_DATA, with nothing copied: a 10-byte value and a 4-byte buffer set *dataSize
// to 10. A null valueName reads the value stored under the empty name.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    std::string path;
    if (const LSTATUS status = Resolve(registry, key, path, KEY_QUERY_VALUE); status != ERROR_SUCCESS)
        return status;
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
    if (const LSTATUS status = Resolve(registry, key, path, KEY_SET_VALUE); status != ERROR_SUCCESS)
        return status;
    // A null pointer with a non-zero size is refused; null with size 0 stores an empty value.
    if (!data && dataSize)
        return ERROR_NOACCESS;
    std::vector<BYTE> bytes(data, data + dataSize);
    // The change goes to Record as a SetValue operation; this function never calls Save, which
    // RegFlushKey and RegCloseKey do.
    registry.Record(Op{OpKind::SetValue, path, valueName ? valueName : "", type, std::move(bytes)});
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    std::string path;
    if (const LSTATUS status = Resolve(registry, key, path, KEY_SET_VALUE); status != ERROR_SUCCESS)
        return status;
    Key* found = registry.store.Find(path);
    const std::string name = valueName ? valueName : "";
    // Deleting an absent value reports ERROR_FILE_NOT_FOUND and records nothing.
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
    if (const LSTATUS status = Resolve(registry, key, path); status != ERROR_SUCCESS)
        return status;
    // No particular right is needed, and Save's status is returned as it is.
    return registry.Save();
}

LSTATUS WINAPI RegCloseKey(HKEY key)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    // Closing a predefined root does nothing and succeeds.
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    KeyHandle* handle = reinterpret_cast<KeyHandle*>(key);
    // The handle leaves the set before it is freed, so closing it a second time finds nothing and
    // gives ERROR_INVALID_HANDLE.
    if (!key || registry.handles.erase(handle) == 0)
        return ERROR_INVALID_HANDLE;
    delete handle;
    // Closing saves what was changed; a failure has been reported once on
    // standard error and the changes stay queued for the next save.
    if (registry.valuesChanged)
        registry.Save();
    return ERROR_SUCCESS;
}
