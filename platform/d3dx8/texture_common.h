// Pieces shared by the 2D and cube texture loaders.
#pragma once

#include "d3dx8.h"
#include "image.h"

#include <functional>
#include <memory>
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

// The pictures of a new texture's levels, built face by face as they are
// written: the decoded file and what the caller asked for.
struct LevelSource {
    DecodedImage image;
    // The file itself: once every level has been written, the decoded
    // picture goes, and a level asked for again is made from the file anew
    // (the same bytes: decoding and encoding give the same result each time).
    std::vector<uint8_t> file;
    UINT width = 0, height = 0, levels = 0, faces = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD filter = D3DX_DEFAULT, mipFilter = D3DX_DEFAULT;
    D3DCOLOR colorKey = 0;
    bool facePerFace = false;  // a cube map from a file with its own faces

    // Writes one level, in any order; the levels of one face are made
    // together, so a face is best written from its largest level down.
    bool Write(UINT face, UINT level, const D3DLOCKED_RECT& bits);

private:
    bool decoded_ = true;  // `image` holds the decoded file
    UINT builtFace_ = ~0u;
    std::vector<Image> pictures_;
    std::vector<bool> reuse_;
};

// Writes every level of `texture` from `source`: on our Direct3D's worker
// thread when the texture takes the work (d3d8/level_fill.h), otherwise here
// through `lock` and `unlock` (a level's whole rectangle). The source is not
// to be read by the caller afterwards.
HRESULT WriteLevels(IDirect3DBaseTexture8* texture, std::shared_ptr<LevelSource> source,
                    const std::function<HRESULT(UINT face, UINT level, D3DLOCKED_RECT* locked)>& lock,
                    const std::function<void(UINT face, UINT level)>& unlock);

void FillImageInfo(const DecodedImage& image, D3DXIMAGE_INFO* info);
void FillPalette(const DecodedImage& image, PALETTEENTRY* palette);

}  // namespace kd3dx
