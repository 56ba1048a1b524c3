// Bitmap resources: the DIB decoder, LoadBitmapA, GetObjectA and DeleteObject
// for the bitmaps it makes.
#include "win32/bitmap.h"

#include <memory>
#include <mutex>
#include <set>

namespace kwin {

namespace {

// Little-endian reads, as in the file format.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// One colour channel described by a bit mask, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // shift is the position of the mask's lowest set bit and max the mask shifted down to it. For
    // 0x03E0 this gives shift 5 and max 31.
    explicit Channel(uint32_t m = 0) : mask(m)
    {
        if (!mask)
            return;
        while (!((mask >> shift) & 1))
            ++shift;
        max = mask >> shift;
    }
    // Scales the field to 0..255 by truncation, for example 16 of 31 gives 131; a zero mask gives
    // 0.
    uint32_t Get(uint32_t v) const { return max ? ((v & mask) >> shift) * 255u / max : 0; }
};

bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

}  // namespace

// A 12-byte core header has 16-bit sides and 3-byte palette entries. An info header must be at
// least 40 bytes and lie within the data. With bit fields and a 40-byte header, the three masks
// follow the header and the pixels start 12 bytes later; a longer header carries the masks at
// offset 40 inside it.
bool DecodeDib(const uint8_t* data, size_t size, Bitmap& out, std::string* error)
{
    constexpr uint32_t kRgb = 0, kBitFields = 3;
    if (!data || size < 12)
        return Fail(error, "too short for a bitmap header");
    const uint32_t headerSize = U32(data);
    int64_t width, height;
    uint32_t bits, compression = kRgb, coloursUsed = 0, paletteEntrySize = 4;
    uint64_t offset = headerSize;
    uint32_t masks[3] = {0, 0, 0};
    if (headerSize == 12) {
        width = U16(data + 4);
        height = U16(data + 6);
        bits = U16(data + 10);
        paletteEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= size) {
        width = int32_t(U32(data + 4));
        height = int32_t(U32(data + 8));
        bits = U16(data + 14);
        compression = U32(data + 16);
        coloursUsed = U32(data + 32);
        if (compression == kBitFields) {
            const uint8_t* m = data + 40;
            if (headerSize == 40) {
                if (size < 52)
                    return Fail(error, "bit-field masks cut short");
                offset += 12;
            } else if (headerSize < 52) {
                return Fail(error, "bad header size");
            }
            for (int i = 0; i < 3; ++i)
                masks[i] = U32(m + 4 * i);
        }
    } else {
        return Fail(error, "unknown bitmap header");
    }
    // A negative height marks rows stored top-down.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    // Each side must be at most 32768 and the area at most 2^26 pixels, so the 32-bit pixel buffer
    // stays within 256 MiB.
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || width * height > (int64_t(1) << 26))
        return Fail(error, "bad bitmap size");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "unsupported bit count");
    if (compression != kRgb && !(compression == kBitFields && (bits == 16 || bits == 32)))
        return Fail(error, "compressed bitmaps are not supported");

    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        // A count of 0 means the full 2^bits entries. Entries past 2^bits are skipped but still
        // counted when finding the pixels.
        const uint32_t stored = coloursUsed ? coloursUsed : full;
        if (stored > 65536)
            return Fail(error, "bad palette size");
        if (offset + uint64_t(stored) * paletteEntrySize > size)
            return Fail(error, "palette cut short");
        for (uint32_t i = 0; i < std::min(stored, full); ++i) {
            const uint8_t* e = data + offset + uint64_t(i) * paletteEntrySize;
            palette.push_back(0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
        }
        offset += uint64_t(stored) * paletteEntrySize;
    } else {
        offset += uint64_t(coloursUsed) * 4;  // an optional palette, unused
    }

    // Rows are padded to 4 bytes; 3 pixels at 24 bits give (72 + 31) / 32 × 4 = 12 bytes.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    // offset is checked first, so size − offset cannot wrap around.
    if (offset > size || stride * uint64_t(height) > size - offset)
        return Fail(error, "pixels cut short");

    // 16-bit pixels without bit fields are 5-5-5.
    if (compression == kRgb && bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    // 32-bit pixels without bit fields are read as blue, green, red bytes, and the fourth byte is
    // ignored; alpha is 0xFF in every case.
    const bool useMasks = bits == 16 || (bits == 32 && compression == kBitFields);

    out.width = int(width);
    out.height = int(height);
    out.pixels.assign(size_t(width * height), 0);
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up rows are read in reverse so the output always runs top to bottom.
        const uint8_t* row = data + offset + stride * uint64_t(topDown ? y : height - 1 - y);
        uint32_t* dst = out.pixels.data() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            uint32_t colour;
            if (bits <= 8) {
                const uint64_t bit = uint64_t(x) * bits;
                // Bits are taken from the most significant end; at 4 bits, x = 0 is the high
                // nibble and x = 1 the low one. An index past the palette gives opaque black.
                const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                colour = index < palette.size() ? palette[index] : 0xFF000000u;
            } else if (useMasks) {
                const uint32_t v = bits == 16 ? U16(row + x * 2) : U32(row + x * 4);
                colour = 0xFF000000u | red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
            } else {
                const uint8_t* p = row + x * (bits / 8);
                colour = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            dst[x] = colour;
        }
    }
    return true;
}

namespace {

// The set of bitmaps LoadBitmapA made, so a handle can be checked before it is treated as a
// Bitmap; the mutex guards the set.
struct Objects {
    std::mutex mutex;
    std::set<Bitmap*> live;
};

Objects& TheObjects()
{
    static Objects objects;
    return objects;
}

}  // namespace

const Bitmap* GetBitmap(HGDIOBJ object)
{
    Objects& objects = TheObjects();
    std::lock_guard<std::mutex> hold(objects.mutex);
    Bitmap* bitmap = static_cast<Bitmap*>(object);
    return objects.live.count(bitmap) ? bitmap : nullptr;
}

}  // namespace kwin

// If decoding fails, the unique_ptr frees the bitmap. On success it is registered and ownership
// passes to the handle until DeleteObject.
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    HRSRC resource = FindResourceA(instance, name, RT_BITMAP);
    if (!resource)
        return NULL;  // FindResourceA has set the error
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, resource)));
    auto bitmap = std::make_unique<kwin::Bitmap>();
    if (!kwin::DecodeDib(data, SizeofResource(instance, resource), *bitmap)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return NULL;
    }
    kwin::Objects& objects = kwin::TheObjects();
    std::lock_guard<std::mutex> hold(objects.mutex);
    objects.live.insert(bitmap.get());
    return reinterpret_cast<HBITMAP>(bitmap.release());
}

// Answers only for registered bitmaps. A null out returns the size needed, and a smaller buffer
// returns 0. Pixels are reported as 32 bits, so each row is width × 4 bytes.
int WINAPI GetObjectA(HANDLE object, int size, LPVOID out)
{
    const kwin::Bitmap* bitmap = kwin::GetBitmap(object);
    if (!bitmap)
        return 0;
    if (!out)
        return int(sizeof(BITMAP));
    if (size < int(sizeof(BITMAP)))
        return 0;
    BITMAP info{};
    info.bmType = 0;
    info.bmWidth = bitmap->width;
    info.bmHeight = bitmap->height;
    info.bmWidthBytes = bitmap->width * 4;
    info.bmPlanes = 1;
    info.bmBitsPixel = 32;
    info.bmBits = nullptr;  // a device bitmap: its bits are not the caller's
    std::memcpy(out, &info, sizeof info);
    return int(sizeof(BITMAP));
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    kwin::Objects& objects = kwin::TheObjects();
    std::lock_guard<std::mutex> hold(objects.mutex);
    kwin::Bitmap* bitmap = static_cast<kwin::Bitmap*>(object);
    // Only a registered bitmap is freed, and it is removed from the set first, so deleting it
    // twice frees it once.
    if (objects.live.erase(bitmap)) {
        delete bitmap;
        return TRUE;
    }
    // Stock objects and the like: deleting them is allowed and does nothing.
    return TRUE;
}
