// Modules: shared objects through dlopen, and a built-in USER32 whose
// GetProcAddress hands out the multi-monitor functions that the program looks
// up by name. A module that cannot be loaded gives null and
// ERROR_MOD_NOT_FOUND, as a missing DLL does.
#include <windows.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

char g_user32;  // its address is USER32's module handle

HMODULE User32() { return reinterpret_cast<HMODULE>(&g_user32); }

HMODULE MainModule()
{
    static void* const self = dlopen(nullptr, RTLD_NOW);
    return static_cast<HMODULE>(self);
}

bool IsUser32Name(const char* name)
{
    if (!name)
        return false;
    // Any case, with or without ".dll"; a directory in front is ignored.
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return strcasecmp(base, "user32") == 0 || strcasecmp(base, "user32.dll") == 0;
}

// Function pointers pass through void (*)() on their way to FARPROC, the one
// conversion that compilers accept without a function-type warning.
template <typename F>
FARPROC AsFarProc(F* function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

struct Export {
    const char* name;
    FARPROC proc;
};

const Export kUser32Exports[] = {
    {"EnumDisplayDevicesA", AsFarProc(&EnumDisplayDevicesA)},
    {"EnumDisplaySettingsA", AsFarProc(&EnumDisplaySettingsA)},
    {"MonitorFromRect", AsFarProc(&MonitorFromRect)},
    {"MonitorFromWindow", AsFarProc(&MonitorFromWindow)},
    {"MonitorFromPoint", AsFarProc(&MonitorFromPoint)},
    {"EnumDisplayMonitors", AsFarProc(&EnumDisplayMonitors)},
    {"GetMonitorInfoA", AsFarProc(&GetMonitorInfoA)},
    {"GetSystemMetrics", AsFarProc(&GetSystemMetrics)},
};

}  // namespace

HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (IsUser32Name(fileName))
        return User32();
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (!module || !procName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (IS_INTRESOURCE(procName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);  // exports by ordinal do not exist here
        return nullptr;
    }
    if (module == User32()) {
        for (const Export& e : kUser32Exports)
            if (std::strcmp(e.name, procName) == 0)
                return e.proc;
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(module, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);  // object to function pointer: no warning
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (module == User32() || module == MainModule())
        return TRUE;
    if (dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    if (!moduleName)
        return MainModule();
    if (IsUser32Name(moduleName))
        return User32();
    // Only modules already loaded; the reference that this takes is dropped
    // again, as GetModuleHandle does not add one.
    void* handle = dlopen(moduleName, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(handle);
    return static_cast<HMODULE>(handle);
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string path;
    if (!module || module == MainModule()) {
        char buffer[4096];
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) {
            fileName[0] = '\0';
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path.assign(buffer, size_t(n));
    } else if (module == User32()) {
        path = "user32.dll";
    } else {
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
            fileName[0] = '\0';
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = map->l_name;
    }
    // As on Windows, a name that does not fit is cut and the size returned.
    const size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(fileName, path.data(), n);
    fileName[n] = '\0';
    if (n < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return DWORD(n);
}
