// Win32 stand-in: KERNEL32. Modules, files, temporary files, errors, version,
// command line, time and the program's entry point.
#pragma once

extern "C" {

// ---------------------------------------------------------------------------
// Errors (thread-local, as on Windows)
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_INVALID_ACCESS 12L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_HANDLE_EOF 38L
#define ERROR_FILE_EXISTS 80L
#define ERROR_DISK_FULL 112L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_DIRECTORY 267L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NOT_SUPPORTED 50L

// Each thread keeps its own last-error value, so a code stored on one thread is never read on
// another. Read it right after the call that failed, before a later call can store a different
// one. The ERROR_ values above are what it is compared against; they are not in numeric order, so
// search the whole list for a value before adding one.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);

// ---------------------------------------------------------------------------
// Modules. LoadLibraryA maps onto dlopen; "USER32" (any case, with or without
// ".DLL") is built in and resolves the multi-monitor functions by name.
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
// The returned FARPROC must be cast to the function's real type before it is called. On the
// built-in USER32 module the name picks one of the monitor functions declared in user.h.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// Function pointers taken from a module with GetProcAddress must not be called once that module
// has been freed.
BOOL WINAPI FreeLibrary(HMODULE module);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// ---------------------------------------------------------------------------
// Files
#define GENERIC_READ 0x80000000UL
// Access rights are single high bits and combine with |, e.g. GENERIC_READ | GENERIC_WRITE =
// 0xC0000000.
#define GENERIC_WRITE 0x40000000UL
#define GENERIC_EXECUTE 0x20000000UL
#define GENERIC_ALL 0x10000000UL

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// A creation disposition is one counted value, not a set of bits: ORing two of them gives a third,
// e.g. CREATE_NEW | CREATE_ALWAYS = 3, which is OPEN_EXISTING.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attributes use the low bits and FILE_FLAG_ values the high ones, so both share the one
// flagsAndAttributes argument; FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE is 0x04000100.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// Both failure values are 0xFFFFFFFF. When a high-half pointer is passed, a genuine low half can
// equal that too, so the value alone does not prove failure.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Offset holds the low 32 bits and OffsetHigh the high 32 bits of one 64-bit file position.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL WINAPI CloseHandle(HANDLE object);
BOOL WINAPI DeleteFileA(LPCSTR fileName);

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);

// ---------------------------------------------------------------------------
// Version
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

// The caller sets dwOSVersionInfoSize to sizeof(OSVERSIONINFOA) before passing the structure to
// GetVersionExA.
typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA versionInfo);

// ---------------------------------------------------------------------------
// Command line, time, entry point
LPSTR WINAPI GetCommandLineA(void);
// The count is a DWORD of milliseconds and wraps to zero after 2^32. Unsigned subtraction still
// gives the elapsed time across the wrap, e.g. 0x00000010 - 0xFFFFFFF0 = 0x20, so compare
// differences rather than raw values.
DWORD WINAPI GetTickCount(void);
void WINAPI Sleep(DWORD milliseconds);
DWORD WINAPI GetCurrentProcessId(void);

// The program provides WinMain; the library's main() calls it with the
// process's module handle, no previous instance, the command line after the
// program name, and SW_SHOWNORMAL.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

}  // extern "C"
