#include "media/audio_library.h"

#include <cstring>

AudioLibraryTable g_audioLibrary = {};

const char* const kAudioFunctionNames[kAudioFunctionCount] = {
#define KESTRUNE_AUDIO_NAME(result, name, params) #name,
    KESTRUNE_AUDIO_FUNCTIONS(KESTRUNE_AUDIO_NAME)
#undef KESTRUNE_AUDIO_NAME
};

namespace {

// Module-wide until unload: the library's temporary file and its module.
char g_tempFileName[MAX_PATH] = "";
HMODULE g_module = nullptr;

// Slot i of the table is the i-th name of the list; the slots are laid out in
// that order, one function pointer each.
static_assert(sizeof(AudioLibraryTable) == kAudioFunctionCount * sizeof(void (*)()), "one table slot per bound name");

template <typename F>
void Bind(F*& slot, const char* name)
{
    slot = reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(g_module, name)));
}

void BindAll()
{
#define KESTRUNE_AUDIO_BIND(result, name, params) Bind(g_audioLibrary.name, #name);
    KESTRUNE_AUDIO_FUNCTIONS(KESTRUNE_AUDIO_BIND)
#undef KESTRUNE_AUDIO_BIND
}

// Writes the whole block over the file; false (the file possibly partly
// written) on any failure.
bool WriteWhole(const char* fileName, const void* bytes, DWORD size)
{
    HANDLE file = CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, size, &written, nullptr);
    const BOOL closed = CloseHandle(file);
    return ok && closed && written == size;
}

}  // namespace

void AudioLibraryLoader::load()
{
    if (g_module)
        return;

    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(kAudioLibraryId), kAudioLibraryType);
    if (!resource)
        return;
    const DWORD size = SizeofResource(nullptr, resource);
    HGLOBAL handle = LoadResource(nullptr, resource);
    const void* bytes = handle ? LockResource(handle) : nullptr;
    if (!bytes || size == 0)
        return;

    char directory[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH)
        return;
    // A unique number of 0 makes the system create a new empty file.
    if (GetTempFileNameA(directory, kAudioTempPrefix, 0, g_tempFileName) == 0) {
        g_tempFileName[0] = '\0';
        return;
    }
    if (!WriteWhole(g_tempFileName, bytes, size)) {
        unload();
        return;
    }
    g_module = LoadLibraryA(g_tempFileName);
    if (!g_module) {
        unload();
        return;
    }
    BindAll();
}

int AudioLibraryLoader::unload()
{
    if (g_module) {
        FreeLibrary(g_module);
        g_module = nullptr;
    }
    g_audioLibrary = {};
    if (!g_tempFileName[0])
        return 0;
    const BOOL deleted = DeleteFileA(g_tempFileName);
    g_tempFileName[0] = '\0';
    return deleted;
}

bool AudioLibraryLoader::isLoaded() { return g_module != nullptr; }

const char* AudioLibraryLoader::tempFileName() { return g_tempFileName; }
