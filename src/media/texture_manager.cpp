/*
 * Keeps a table of up to 1000 textures, each created through D3DX from an image file in memory and
 * keyed by a name and a path. `init` must run first: it records the device and window and picks
 * the formats that creation tries, and without a device every other method does nothing.
 * `createFromMemory` returns a handle holding a row index, which `bindTexture` later sets on a
 * sampler stage. `releaseAll` frees the loaded textures but keeps their rows, so `count` never
 * drops.
 */
#include "media/texture_manager.h"

#include "d3dx8.h"

#include <cstdio>
#include <cstring>
#include <string>

TextureManager g_textureManager;

namespace {

void CopyText(char (&out)[128], const char* text) { std::snprintf(out, sizeof out, "%s", text ? text : ""); }

}  // namespace

void TextureManager::init(IDirect3D8* direct3d, IDirect3DDevice8* dev, D3DFORMAT backBufferFormat, HWND owner)
{
    if (!dev)
        return;
    window = owner;
    device = dev;
    D3DCAPS8 caps;
    std::memset(&caps, 0, sizeof caps);
    dev->GetDeviceCaps(&caps);
    maxTextureWidth = caps.MaxTextureWidth;

    // A format is accepted when CheckDeviceFormat for the first adapter's HAL device, with the
    // back-buffer format, returns a non-negative HRESULT.
    auto accepted = [&](D3DFORMAT candidate) {
        return direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, backBufferFormat, 0, D3DRTYPE_TEXTURE, candidate) >= 0;
    };
    fallbackFormat = accepted(D3DFMT_A1R5G5B5) ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
    compressedFormat = D3DFMT_UNKNOWN;
    // The first accepted format in this order wins. If none is accepted, D3DFMT_UNKNOWN stays, and
    // D3DX then takes the format from the file.
    for (D3DFORMAT candidate : {D3DFMT_DXT5, D3DFMT_DXT4, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3}) {
        if (accepted(candidate)) {
            compressedFormat = candidate;
            break;
        }
    }
}

bool TextureManager::holds(const char* name, const char* path) const
{
    // Both keys go through the same 128-byte copy as stored rows, so a long or null key matches
    // its truncated or empty stored form.
    char wantedName[128], wantedPath[128];
    CopyText(wantedName, name);
    CopyText(wantedPath, path);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(entries[i].name, wantedName) == 0 && std::strcmp(entries[i].path, wantedPath) == 0)
            return true;
    return false;
}

TextureHandle TextureManager::createFromMemory(const void* bytes, UINT byteCount, const char* name, const char* path,
                                               int reuse)
{
    TextureHandle handle;
    if (!device)
        return handle;
    CopyText(handle.path, name);

    char wantedName[128], wantedPath[128];
    CopyText(wantedName, name);
    CopyText(wantedPath, path);
    // Only with `reuse` set is a matching row handed back, and then `bytes` is never read. Without
    // it, a duplicate key gets a second row.
    if (reuse) {
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(entries[i].name, wantedName) == 0 && std::strcmp(entries[i].path, wantedPath) == 0) {
                handle.index = i;
                return handle;
            }
        }
    }
    // A full table returns a handle with index -1.
    if (count >= kMaxTextures)
        return handle;  // the table is full: no texture, no message

    // The row is claimed before creation, so a failed load still uses a slot and the handle still
    // names it. Its texture stays null, so binding it clears the stage.
    TextureEntry& row = entries[count++];
    row.texture = nullptr;
    row.loaded = 0;
    std::memcpy(row.name, wantedName, sizeof row.name);
    std::memcpy(row.path, wantedPath, sizeof row.path);

    HRESULT hr =
        D3DXCreateTextureFromFileInMemoryEx(device, bytes, byteCount, 0, 0, 0, 0, compressedFormat, D3DPOOL_MANAGED,
                                            D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &row.texture);
    if (FAILED(hr)) {
        row.texture = nullptr;
        // The retry forces a square of the smaller of the device's width limit and 256: a limit of
        // 2048 gives 256 by 256, a limit of 128 gives 128 by 128.
        const UINT side = maxTextureWidth < 256 ? maxTextureWidth : 256;
        hr = D3DXCreateTextureFromFileInMemoryEx(device, bytes, byteCount, side, side, 0, 0, fallbackFormat,
                                                 D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                 &row.texture);
    }
    if (FAILED(hr)) {
        row.texture = nullptr;
        const std::string text =
            hr == D3DERR_OUTOFVIDEOMEMORY
                ? std::string("Not enought video memory to load ") + wantedName +
                      ". There why some objects will be white color."
                : std::string("Texture ") + wantedName + " not loaded. There why some objects will be white color.";
        MessageBoxA(window, text.c_str(), "Warning!", MB_ICONWARNING);
        // After the warning the cursor is hidden again.
        SetCursor(nullptr);
    } else {
        row.loaded = 1;
    }
    handle.index = count - 1;
    return handle;
}

void TextureManager::bindTexture(DWORD stage, const TextureHandle& handle)
{
    if (!device)
        return;
    if (handle.index == -1) {
        device->SetTexture(stage, nullptr);
        return;
    }
    // Indices outside the table and stages above 7 are ignored, leaving the stage as it was.
    if (handle.index >= 0 && handle.index < count && stage <= 7)
        device->SetTexture(stage, entries[handle.index].texture);
}

void TextureManager::releaseAll()
{
    for (int i = 0; i < count; ++i) {
        TextureEntry& row = entries[i];
        // Only rows that loaded are released, and each is marked unloaded, so a second call does
        // nothing.
        if (row.texture && row.loaded) {
            row.texture->Release();
            row.texture = nullptr;
            row.loaded = 0;
        }
    }
}
