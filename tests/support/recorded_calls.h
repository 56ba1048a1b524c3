// The calls a RecordingDevice recorded, as the sequence tests write and
// filter them: Call("SetRenderState", D3DRS_ZENABLE, 0) is the text the
// recorder keeps for that call.
#pragma once

#include "recording_device.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

template <typename... Args>
std::string Call(const char* name, Args... args)
{
    std::string text = std::string(name) + "(";
    const char* separator = "";
    ((text += separator + FormatArgument(args), separator = ", "), ...);
    return text + ")";
}

// The calls whose names are listed, in order.
inline std::vector<std::string> Named(const std::vector<std::string>& calls, std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (const std::string& c : calls)
        for (const char* n : names)
            if (c.rfind(std::string(n) + "(", 0) == 0)
                out.push_back(c);
    return out;
}

}  // namespace testsupport
