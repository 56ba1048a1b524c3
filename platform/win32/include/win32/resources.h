// Win32 stand-in: resources compiled into the executable (KERNEL32 and USER32).
// The resource compiler in tools/rescomp turns resources/*.rc into a table
// linked into the program; these functions read that table back. A resource
// that is not there gives null, as on Windows.
#pragma once

extern "C" {

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// Name and type are each MAKEINTRESOURCEA(id) or a string compared without
// case, where "#123" means id 123. Any module handle (or null) names the
// program's own resources.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI FreeResource(HGLOBAL data);

// Bitmap resources, decoded into 32-bit top-down pixels.
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);
int WINAPI GetObjectA(HANDLE object, int size, LPVOID out);
BOOL WINAPI DeleteObject(HGDIOBJ object);

}  // extern "C"

// The table that rescomp's generated code registers before main runs: one
// entry per resource, each id or name (upper case) given as a number with a
// null string, or a string. This is the stand-in's own interface, not part of
// Windows, so it keeps C++ linkage.
struct KwinResourceEntry {
    WORD typeId;
    const char* typeName;
    WORD nameId;
    const char* name;
    const unsigned char* data;
    DWORD size;
};
void KwinRegisterResources(const KwinResourceEntry* entries, size_t count);
