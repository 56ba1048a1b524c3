// What the code under test asked of the registry and the message box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct Call {
    std::string what;           // "query NAME", "set NAME", "flush", "box"
    DWORD value = 0;            // set: the DWORD written
    DWORD type = 0;             // set: the value type
    DWORD size = 0;             // set: the data size; query: the size passed in
    bool zeroed = false;        // query: the buffer held four zero bytes on entry
    std::string text, caption;  // box
    HWND owner = NULL;
    UINT flags = 0;

    bool operator==(const Call&) const = default;
};

inline Call MakeCall(std::string what, DWORD value = 0, DWORD type = 0, DWORD size = 0)
{
    Call c;
    c.what = std::move(what);
    c.value = value;
    c.type = type;
    c.size = size;
    return c;
}

struct Recorder {
    bool on = false;
    std::vector<Call> calls;

    std::vector<std::string> Names(const std::string& prefix) const;
};

extern Recorder recorder;
