// D3DX buffers and the vertex shader assembler.
#ifndef KESTRUNE_D3DX8CORE_H
#define KESTRUNE_D3DX8CORE_H

#include <d3d8.h>

// A block of bytes handed out by D3DX: assembled shaders, constant
// declarations and error texts. Reference counted; the last Release frees it.
struct ID3DXBuffer : public IUnknown {
    virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual DWORD STDMETHODCALLTYPE GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

extern const IID IID_ID3DXBuffer;

HRESULT WINAPI D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer);

// Assembler flags.
#define D3DXASM_DEBUG (1 << 0)
#define D3DXASM_SKIPVALIDATION (1 << 1)

// Assembles vs.1.0 / vs.1.1 source into Direct3D 8's shader token stream.
// `constants` receives D3DVSD_CONST tokens for the shader's def lines (to be
// placed in the vertex declaration before D3DVSD_END); when it is null the def
// lines travel in the token stream instead. `errors` receives a text of
// "line N: message" lines when the source is rejected.
HRESULT WINAPI D3DXAssembleShader(LPCVOID srcData, UINT srcDataLen, DWORD flags, LPD3DXBUFFER* constants,
                                  LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* errors);

#endif
