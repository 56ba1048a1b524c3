// Vertex shaders made from their assembler text.
#pragma once

#include <windows.h>
#include <d3d8.h>

// Assembles `text` (vs.1.0 source, `size` bytes) and creates the shader for
// the vertex declaration `declaration` (ended by D3DVSD_END). Returns the
// shader's handle, or 0 when the device or the text is missing, the text does
// not assemble or the device refuses the shader.
DWORD CreateVertexShaderFromText(IDirect3DDevice8* device, const DWORD* declaration, const void* text, UINT size);
