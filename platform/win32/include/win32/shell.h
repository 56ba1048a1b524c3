// Win32 stand-in: shell declarations.
#pragma once

extern "C" {

// Opens `file` (a path or an address) with the desktop's handler for
// operation "open" (or null). Returns a value above 32 on success, as on
// Windows; SE_ERR_NOASSOC when there is no handler to start.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
HINSTANCE WINAPI ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               INT showCommand);

}  // extern "C"
