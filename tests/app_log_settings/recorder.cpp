/*
 * Records the registry and message-box calls made by the code under test. The linker sends each of
 * those Win32 calls to a __wrap_ function here, which appends a Call to the global recorder. The
 * registry wrappers then pass on to the __real_ function, so stored values still change. Registry
 * calls are recorded only while recorder.on is set; message boxes are recorded every time and
 * answered with IDOK.
 */
#include "recorder.h"

#include <cstring>

Recorder recorder;

// rfind at position 0 is a starts-with test: "query ShowFPS" with prefix "query " yields
// "ShowFPS".
std::vector<std::string> Recorder::Names(const std::string& prefix) const
{
    std::vector<std::string> names;
    for (const Call& c : calls)
        if (c.what.rfind(prefix, 0) == 0)
            names.push_back(c.what.substr(prefix.size()));
    return names;
}

// The linker sends the calls of the code under test here (see CMakeLists.txt);
// the __real_ names reach the Win32 stand-in.
extern "C" {
LSTATUS __real_RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
LSTATUS __real_RegSetValueExA(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
LSTATUS __real_RegFlushKey(HKEY);

LSTATUS __wrap_RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (recorder.on) {
        Call c;
        c.what = std::string("query ") + (name ? name : "");
        c.size = size ? *size : 0;
        static const BYTE kZero[4] = {0, 0, 0, 0};
        // Checked before the real call fills the buffer, so it shows what the caller passed in.
        c.zeroed = data && size && *size >= 4 && std::memcmp(data, kZero, 4) == 0;
        recorder.calls.push_back(c);
    }
    return __real_RegQueryValueExA(key, name, reserved, type, data, size);
}

LSTATUS __wrap_RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    if (recorder.on) {
        Call c;
        c.what = std::string("set ") + (name ? name : "");
        c.type = type;
        c.size = size;
        // Only the first four bytes are kept; shorter data leaves value at 0.
        if (data && size >= 4)
            std::memcpy(&c.value, data, 4);
        recorder.calls.push_back(c);
    }
    return __real_RegSetValueExA(key, name, reserved, type, data, size);
}

LSTATUS __wrap_RegFlushKey(HKEY key)
{
    if (recorder.on)
        recorder.calls.push_back(MakeCall("flush"));
    return __real_RegFlushKey(key);
}

int __wrap_MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    Call c;
    c.what = "box";
    c.owner = owner;
    c.text = text ? text : "";
    c.caption = caption ? caption : "";
    c.flags = flags;
    recorder.calls.push_back(c);
    return IDOK;
}
}
