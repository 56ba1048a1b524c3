// Every 2D texture the program draws with, created from image files in
// memory and bound to sampler stages by handle.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <cstdint>

// Copied by value; index -1 means no texture.
struct TextureHandle {
    char name[128];
    char path[128];
    int32_t index;

    TextureHandle() : name{}, path{}, index(-1) {}
};

struct TextureEntry {
    IDirect3DTexture8* texture;
    char name[128];
    char path[128];
    BYTE loaded;
};

constexpr int kMaxTextures = 1000;

class TextureManager {
public:
    void init(IDirect3D8* direct3d, IDirect3DDevice8* device, D3DFORMAT backBufferFormat, HWND window);
    TextureHandle createFromMemory(const void* bytes, UINT byteCount, const char* name, const char* path, int reuse);
    // Whether a row with this name and path exists (what a request with the
    // reuse flag set would be given), so that a loader can skip fetching the
    // file again.
    bool holds(const char* name, const char* path) const;
    void bindTexture(DWORD stage, const TextureHandle& handle);
    void releaseAll();

    D3DFORMAT compressedFormat = D3DFMT_UNKNOWN;
    D3DFORMAT fallbackFormat = D3DFMT_UNKNOWN;
    UINT maxTextureWidth = 0;
    int count = 0;
    TextureEntry entries[kMaxTextures] = {};
    HWND window = nullptr;
    IDirect3DDevice8* device = nullptr;
};

extern TextureManager g_textureManager;
