// The picture layer under the D3DX texture loaders: image files decoded to
// plain 32-bit ARGB pictures, resampling, mip chains and the conversion of a
// picture into the texel layout of a Direct3D surface format.
//
// Nothing here talks to a device. Formats are carried as the numeric values of
// D3DFORMAT so that this layer stays independent of the Direct3D headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kd3dx {

// D3DFORMAT values this layer knows.
namespace fmt {
constexpr uint32_t Unknown = 0;
constexpr uint32_t R8G8B8 = 20;
constexpr uint32_t A8R8G8B8 = 21;
constexpr uint32_t X8R8G8B8 = 22;
constexpr uint32_t R5G6B5 = 23;
constexpr uint32_t X1R5G5B5 = 24;
constexpr uint32_t A1R5G5B5 = 25;
constexpr uint32_t A4R4G4B4 = 26;
constexpr uint32_t R3G3B2 = 27;
constexpr uint32_t A8 = 28;
constexpr uint32_t A8R3G3B2 = 29;
constexpr uint32_t X4R4G4B4 = 30;
constexpr uint32_t P8 = 41;
constexpr uint32_t L8 = 50;
constexpr uint32_t A8L8 = 51;
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t DXT1 = FourCC('D', 'X', 'T', '1');
constexpr uint32_t DXT2 = FourCC('D', 'X', 'T', '2');
constexpr uint32_t DXT3 = FourCC('D', 'X', 'T', '3');
constexpr uint32_t DXT4 = FourCC('D', 'X', 'T', '4');
constexpr uint32_t DXT5 = FourCC('D', 'X', 'T', '5');
}  // namespace fmt

enum class Status { Ok, InvalidData, OutOfMemory, Unsupported };

// Largest picture accepted from a file: each side and the texel count. A
// header that claims more is treated as damaged rather than allocated.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImageTexels = uint64_t(1) << 25;

// A picture in memory: width × height texels, rows top to bottom, each texel
// 0xAARRGGBB.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(uint32_t w, uint32_t h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint32_t& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// File kinds, numbered as D3DXIMAGE_FILEFORMAT.
enum class FileKind : uint32_t { Bmp = 0, Jpg = 1, Tga = 2, Png = 3, Dds = 4 };

// What a decoder produces. A plain picture has one face with one level; a DDS
// file may bring stored mip levels and six cube faces. For DDS the stored
// texel data of every level is kept as well, so a texture of the file's own
// format and size can take it unchanged.
struct DecodedImage {
    FileKind kind = FileKind::Bmp;
    uint32_t format = fmt::Unknown;  // the file's own format
    bool hasAlpha = false;
    bool cube = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 1;                                 // stored levels per face
    std::vector<std::vector<Image>> faces;               // [face][level]
    std::vector<std::vector<std::vector<uint8_t>>> raw;  // [face][level], DDS only
    std::vector<uint32_t> palette;                       // ARGB, for palettised files
};

// Decoders. Each checks every length against `size` and never reads past it.
Status DecodeImageFile(const uint8_t* data, size_t size, DecodedImage* out);
Status DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out);
// The JPEG decoder of the build (libjpeg on Linux, stb_image elsewhere): the
// picture as X8R8G8B8, true only when it decoded whole.
bool DecodeJpegPixels(const uint8_t* data, size_t size, Image* out);
Status DecodeTga(const uint8_t* data, size_t size, DecodedImage* out);
Status DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out);
Status DecodeDds(const uint8_t* data, size_t size, DecodedImage* out);

// True when a width and height are within the limits above.
bool SaneImageSize(uint64_t width, uint64_t height);

// Texel formats.
bool IsCompressed(uint32_t format);
bool IsKnownFormat(uint32_t format);  // one that ConvertImage can write
bool FormatHasAlpha(uint32_t format);
uint32_t BitsPerTexel(uint32_t format);  // 4 for DXT1, 8 for DXT2-5
// Bytes of one row (a row of 4×4 blocks when compressed) and of the whole
// level of the given size.
size_t RowBytes(uint32_t format, uint32_t width);
size_t RowCount(uint32_t format, uint32_t height);
size_t LevelBytes(uint32_t format, uint32_t width, uint32_t height);

// Writes `image` into `dst` in `format`, rows `pitch` bytes apart (rows of
// blocks for DXT). False for a format it cannot write.
bool ConvertImage(const Image& image, uint32_t format, uint8_t* dst, size_t pitch);
// Compresses one 4 × 4 block of ARGB texels (row by row) into `format` (DXT1
// to DXT5, 8 or 16 bytes at `out`); bit i of `used` is set for the texels
// inside the image, the others do not count.
void CompressBlock(const uint32_t argb[16], uint32_t used, uint32_t format, uint8_t* out);
// Decodes one block of `format` (DXT1 to DXT5) into 16 texels, row by row,
// four bytes each in the order R, G, B, A; alpha is as stored (premultiplied
// colour stays premultiplied).
void DecompressBlock(const uint8_t* block, uint32_t format, uint8_t rgba[64]);
// Reads a level stored in `format` back to ARGB. `size` bytes are available at
// `src`; false if that is too short or the format is unknown.
bool DecodeSurface(uint32_t format, const uint8_t* src, size_t size, uint32_t width, uint32_t height, size_t pitch,
                   Image* out);

// Filters, numbered as D3DX_FILTER_*.
namespace filter {
constexpr uint32_t None = 1;
constexpr uint32_t Point = 2;
constexpr uint32_t Linear = 3;
constexpr uint32_t Triangle = 4;
constexpr uint32_t Box = 5;
constexpr uint32_t Mask = 0xFFFF;
}  // namespace filter

// Scales `src` to width × height. Point picks the nearest texel; every other
// filter averages the covered area when shrinking and interpolates linearly
// when enlarging. None copies the overlapping corner and leaves the rest
// transparent black.
Image Resample(const Image& src, uint32_t width, uint32_t height, uint32_t filterFlags);
// The next level of a mip chain: each side halved (at least 1), box-filtered.
Image NextMipLevel(const Image& src, uint32_t filterFlags);
// Number of levels of a full chain down to 1 × 1.
uint32_t FullMipCount(uint32_t width, uint32_t height);

// Replaces every texel equal to `key` (all 32 bits compared) with transparent
// black; a key of 0 does nothing.
void ApplyColorKey(Image* image, uint32_t key);

}  // namespace kd3dx
