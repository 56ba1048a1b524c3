/*
 * Assembles vertex shader text with D3DX and creates the device shader from it, giving 0 on any
 * failure.
 */
#include "render/vertex_shader.h"

#include "d3dx8.h"

DWORD CreateVertexShaderFromText(IDirect3DDevice8* device, const DWORD* declaration, const void* text, UINT size)
{
    if (!device || !text)
        return 0;
    LPD3DXBUFFER code = nullptr;
    if (FAILED(D3DXAssembleShader(text, size, 0, nullptr, &code, nullptr)) || !code)
        return 0;
    DWORD handle = 0;
    if (FAILED(
            device->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()), &handle, 0)))
        handle = 0;
    // The assembled code buffer is released on both paths once the device call has returned.
    code->Release();
    return handle;
}
