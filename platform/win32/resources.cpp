// FindResourceA and friends over the table that rescomp's generated code
// registers. Resources are read-only data of the executable: loading and
// freeing them costs nothing, and the pointers stay valid for the life of the
// process, as on Windows.
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Holds only pointers to the arrays passed to KwinRegisterResources, which must therefore stay
// alive as long as resources are looked up.
struct Tables {
    std::mutex mutex;
    std::vector<const KwinResourceEntry*> entries;
};

Tables& TheTables()
{
    static Tables tables;
    return tables;
}

// What the caller asked for: an id, or a name in upper case.
struct Wanted {
    bool isId = true;
    WORD id = 0;
    std::string name;
};

// An integer resource takes its low word as the id. "#123" is id 123, while "#12a" or "#70000"
// (over 0xFFFF) falls through to a name. Any other string becomes a name with ASCII a to z raised
// to upper case.
Wanted Parse(LPCSTR text)
{
    Wanted w;
    if (IS_INTRESOURCE(text)) {
        w.id = LOWORD(reinterpret_cast<ULONG_PTR>(text));
        return w;
    }
    if (text[0] == '#' && text[1]) {
        bool digits = true;
        unsigned long value = 0;
        for (const char* p = text + 1; *p && digits; ++p) {
            digits = *p >= '0' && *p <= '9';
            value = value * 10 + unsigned(*p - '0');
            if (value > 0xFFFF)
                digits = false;
        }
        if (digits) {
            w.id = WORD(value);
            return w;
        }
    }
    w.isId = false;
    for (const char* p = text; *p; ++p)
        w.name += (*p >= 'a' && *p <= 'z') ? char(*p - 'a' + 'A') : *p;
    return w;
}

bool Matches(const Wanted& w, WORD id, const char* name)
{
    // An id matches only entries that have no name. A name is compared exactly against the
    // upper-cased request, so an entry name with lower-case letters can never be found.
    if (w.isId)
        return !name && id == w.id;
    return name && w.name == name;
}

const KwinResourceEntry* Known(HRSRC resource)
{
    // The HRSRC is the entry's own address; it is accepted only when it is one of the registered
    // entries, found by a linear search.
    const KwinResourceEntry* entry = reinterpret_cast<const KwinResourceEntry*>(resource);
    Tables& tables = TheTables();
    std::lock_guard<std::mutex> hold(tables.mutex);
    return std::find(tables.entries.begin(), tables.entries.end(), entry) != tables.entries.end() ? entry : nullptr;
}

}  // namespace

void KwinRegisterResources(const KwinResourceEntry* entries, size_t count)
{
    Tables& tables = TheTables();
    std::lock_guard<std::mutex> hold(tables.mutex);
    for (size_t i = 0; i < count; ++i)
        tables.entries.push_back(&entries[i]);
}

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR name, LPCSTR type)
{
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    // The module is ignored. The first match in registration order wins, and a failure says
    // whether any entry of that type was seen.
    const Wanted wantedName = Parse(name);
    const Wanted wantedType = Parse(type);
    Tables& tables = TheTables();
    std::lock_guard<std::mutex> hold(tables.mutex);
    bool typeSeen = false;
    for (const KwinResourceEntry* entry : tables.entries) {
        if (!Matches(wantedType, entry->typeId, entry->typeName))
            continue;
        typeSeen = true;
        if (Matches(wantedName, entry->nameId, entry->name))
            return reinterpret_cast<HRSRC>(const_cast<KwinResourceEntry*>(entry));
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return NULL;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource)
{
    const KwinResourceEntry* entry = Known(resource);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    // The data pointer itself serves as the HGLOBAL, so LockResource hands it back unchanged.
    return const_cast<unsigned char*>(entry->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource)
{
    const KwinResourceEntry* entry = Known(resource);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry->size;
}

BOOL WINAPI FreeResource(HGLOBAL)
{
    return FALSE;  // nothing to free, and FALSE is what Windows answers
}
