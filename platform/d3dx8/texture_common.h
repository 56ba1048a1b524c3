// Pieces shared by the 2D and cube texture loaders.
#pragma once

#include "d3dx8.h"
#include "image.h"

#include <vector>

namespace kd3dx {

HRESULT CheckRequirements(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* levels, DWORD usage,
                          D3DFORMAT* format, D3DPOOL pool, bool cube);

// Decodes a file, mapping the outcome to D3DX's results.
HRESULT DecodeForTexture(LPCVOID data, UINT size, DecodedImage* out);

// True for D3DX_DEFAULT and the filter values D3DX defines.
bool ValidFilter(DWORD filter);

// The format a texture gets when the caller asks for D3DFMT_UNKNOWN.
D3DFORMAT NaturalFormat(const DecodedImage& image);

// The pictures of every level of one face, sized for the texture: the stored
// levels where they fit, resampled or box-filtered ones otherwise. `reuse[i]`
// tells whether level i is the file's own stored level, unchanged.
std::vector<Image> BuildLevels(const DecodedImage& image, size_t face, UINT width, UINT height, UINT levels,
                               DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, std::vector<bool>* reuse);

// Writes one level into locked memory: the file's stored bytes when they are
// already in the texture's format, a conversion otherwise.
bool WriteLevel(const D3DLOCKED_RECT& locked, D3DFORMAT format, const Image& image, const std::vector<uint8_t>* raw);

void FillImageInfo(const DecodedImage& image, D3DXIMAGE_INFO* info);
void FillPalette(const DecodedImage& image, PALETTEENTRY* palette);

}  // namespace kd3dx
