// Shared steps of the texture loaders: decoding, format choice, level
// building and writing into locked surfaces.
#include "texture_common.h"

#include "d3d8/level_fill.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kd3dx {

// Any status other than Ok and OutOfMemory is reported as D3DXERR_INVALIDDATA, so every decoder
// failure that is not about memory looks like a bad file to the caller.
HRESULT DecodeForTexture(LPCVOID data, UINT size, DecodedImage* out)
{
    switch (DecodeImageFile(static_cast<const uint8_t*>(data), size, out)) {
    case Status::Ok: return D3D_OK;
    case Status::OutOfMemory: return E_OUTOFMEMORY;
    default: return D3DXERR_INVALIDDATA;
    }
}

// D3DX_DEFAULT is let through first because its low 16 bits lie above D3DX_FILTER_BOX and would
// fail the range test. Any other value needs a filter kind from NONE to BOX in the low 16 bits and
// nothing above them except the MIRROR and DITHER flags.
bool ValidFilter(DWORD f)
{
    if (f == D3DX_DEFAULT)
        return true;
    const DWORD kind = f & 0xFFFF;
    if (kind < D3DX_FILTER_NONE || kind > D3DX_FILTER_BOX)
        return false;
    return (f & ~(0xFFFFu | D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER)) == 0;
}

// A DDS file keeps the format it was stored in. Any other file becomes a 32-bit texture, with an
// alpha channel only when the decoded picture has alpha.
D3DFORMAT NaturalFormat(const DecodedImage& image)
{
    if (image.kind == FileKind::Dds)
        return D3DFORMAT(image.format);
    return image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

// Sides halve at each level and never drop below 1, for example 256×64, 128×32 … 4×1, 2×1, 1×1. A
// stored level is copied while it has exactly this size and every earlier level was an unchanged
// stored level. Otherwise level 0 is resampled from stored level 0, and each later level is
// filtered down from the level built just before it.
std::vector<Image> BuildLevels(const DecodedImage& image, size_t face, UINT width, UINT height, UINT levels,
                               DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, std::vector<bool>* reuse)
{
    const std::vector<Image>& stored = image.faces[face];
    // Defaults are a triangle filter for the top-level resample and a box filter for the mip
    // chain.
    const DWORD imageFilter = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter;
    const DWORD levelFilter = mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter;

    std::vector<Image> out;
    // An entry becomes true only for a stored level copied with no colour key.
    reuse->assign(levels, false);
    out.reserve(levels);
    UINT w = width, h = height;
    bool onStored = true;  // every level so far came from the file
    for (UINT level = 0; level < levels; ++level) {
        // A stored level of exactly this size is taken as it is.
        if (onStored && level < stored.size() && stored[level].width == w && stored[level].height == h) {
            out.push_back(stored[level]);
            ApplyColorKey(&out.back(), colorKey);
            (*reuse)[level] = colorKey == 0;
        } else if (level == 0) {
            // Needs at least one stored level. The key is applied before resampling, so keyed
            // texels are blended with their neighbours like all the others.
            Image source = stored[0];
            ApplyColorKey(&source, colorKey);
            out.push_back(Resample(source, w, h, imageFilter));
            onStored = false;
        } else {
            out.push_back(NextMipLevel(out.back(), levelFilter));
        }
        // A non-zero colour key leaves reuse false, so after a keyed level 0 every later level is
        // filtered from it rather than taken from the file.
        onStored = onStored && (*reuse)[level];
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return out;
}

// Fails on a null or non-positive pitch, or when one row of this format at this width does not fit
// in the pitch.
bool WriteLevel(const D3DLOCKED_RECT& locked, D3DFORMAT format, const Image& image, const std::vector<uint8_t>* raw)
{
    if (!locked.pBits || locked.Pitch <= 0)
        return false;
    const size_t pitch = size_t(locked.Pitch);
    const size_t rowBytes = RowBytes(uint32_t(format), image.width);
    if (pitch < rowBytes)
        return false;
    // Stored bytes are copied row by row because the surface pitch can be wider than a packed row;
    // the copy fails if they are shorter than RowCount × rowBytes.
    if (raw && !raw->empty()) {
        const size_t rows = RowCount(uint32_t(format), image.height);
        if (raw->size() < rows * rowBytes)
            return false;
        uint8_t* dst = static_cast<uint8_t*>(locked.pBits);
        for (size_t y = 0; y < rows; ++y)
            std::memcpy(dst + y * pitch, raw->data() + y * rowBytes, rowBytes);
        return true;
    }
    return ConvertImage(image, uint32_t(format), static_cast<uint8_t*>(locked.pBits), pitch);
}

// All levels of a face are built together on the first request for that face and kept until that
// face's last level (levels − 1) is written. A request for another face, or any other write order,
// can rebuild a face's levels more than once.
bool LevelSource::Write(UINT face, UINT level, const D3DLOCKED_RECT& bits)
{
    // Unless each face has its own pictures in the file, every face is built from stored face 0.
    const size_t stored = facePerFace ? face : 0;
    if (face != builtFace_) {
        // decoded_ is false only after the picture was dropped below; the kept file is decoded
        // again.
        if (!decoded_) {
            DecodedImage again;
            if (FAILED(DecodeForTexture(file.data(), UINT(file.size()), &again)))
                return false;
            image = std::move(again);
            decoded_ = true;
        }
        pictures_ = BuildLevels(image, stored, width, height, levels, filter, mipFilter, colorKey, &reuse_);
        builtFace_ = face;
    }
    if (level >= pictures_.size())
        return false;
    const std::vector<uint8_t>* raw = nullptr;
    // Stored bytes are used only when the texture's format equals the file's format, the level is
    // an unchanged stored level, and the file kept bytes for that face and level.
    if (uint32_t(format) == image.format && reuse_[level] && stored < image.raw.size() &&
        level < image.raw[stored].size())
        raw = &image.raw[stored][level];
    const bool written = WriteLevel(bits, format, pictures_[level], raw);
    if (level + 1 == levels) {
        std::vector<Image>().swap(pictures_);  // the face is done
        builtFace_ = ~0u;
        // The decoded picture is freed only when the file bytes are there to decode it again.
        if (face + 1 == faces && !file.empty()) {
            image = DecodedImage();
            decoded_ = false;
        }
    }
    return written;
}

// If the texture takes a deferred fill, the callback holds its own shared_ptr to the source, so
// the source lives for as long as the callback does. If the interface is missing or
// FillLevelsLater fails, every face and level is written here, largest level first, as Write
// prefers. A lock failure returns its own result, a failed write returns E_FAIL, and running out
// of memory while building levels returns E_OUTOFMEMORY.
HRESULT WriteLevels(IDirect3DBaseTexture8* texture, std::shared_ptr<LevelSource> source,
                    const std::function<HRESULT(UINT face, UINT level, D3DLOCKED_RECT* locked)>& lock,
                    const std::function<void(UINT face, UINT level)>& unlock)
{
    IKestruneLevelFill* later = nullptr;
    if (SUCCEEDED(texture->QueryInterface(IID_IKestruneLevelFill, reinterpret_cast<void**>(&later))) && later) {
        const HRESULT hr = later->FillLevelsLater(
            [source](UINT face, UINT level, const D3DLOCKED_RECT& bits) { return source->Write(face, level, bits); });
        later->Release();
        if (SUCCEEDED(hr))
            return D3D_OK;
    }
    try {
        for (UINT face = 0; face < source->faces; ++face)
            for (UINT level = 0; level < source->levels; ++level) {
                D3DLOCKED_RECT locked{};
                const HRESULT hr = lock(face, level, &locked);
                if (FAILED(hr))
                    return hr;
                const bool written = source->Write(face, level, locked);
                // Unlock comes before the check, so a level that failed to write is still
                // unlocked.
                unlock(face, level);
                if (!written)
                    return E_FAIL;
            }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// A null info does nothing. The FileKind value is cast straight to D3DX's file format enum, so the
// two must keep the same numbering.
void FillImageInfo(const DecodedImage& image, D3DXIMAGE_INFO* info)
{
    if (!info)
        return;
    info->Width = image.width;
    info->Height = image.height;
    info->Depth = 1;
    info->MipLevels = image.levels;
    info->Format = D3DFORMAT(image.format);
    info->ResourceType = image.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    info->ImageFileFormat = D3DXIMAGE_FILEFORMAT(image.kind);
}

// Always writes 256 entries. Any entry past the image's palette is opaque black. Each 0xAARRGGBB
// colour is split into red, green and blue, with alpha going to peFlags.
void FillPalette(const DecodedImage& image, PALETTEENTRY* palette)
{
    if (!palette)
        return;
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t c = i < image.palette.size() ? image.palette[i] : 0xFF000000u;
        palette[i] = PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), BYTE(c >> 24)};
    }
}

}  // namespace kd3dx
