// The vertex shader texts kept beside these tests, and a recorder that keeps
// the values of the shader constants it sees.
#pragma once

#include "recording_device.h"

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace vegetation_test {

inline std::string ShaderText(const char* file)
{
    std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/tests/vegetation/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConstantRecorder : public testsupport::RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    std::map<DWORD, std::array<float, 4>> constants;

    HRESULT STDMETHODCALLTYPE SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override
    {
        const float* f = static_cast<const float*>(data);
        for (DWORD i = 0; i < count; ++i)
            constants[reg + i] = {f[4 * i], f[4 * i + 1], f[4 * i + 2], f[4 * i + 3]};
        return RecordingDevice::SetVertexShaderConstant(reg, data, count);
    }
};

}  // namespace vegetation_test
