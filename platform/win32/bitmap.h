// Bitmap objects of the Win32 stand-in: what LoadBitmapA returns. The GDI
// (selecting into a memory context, BitBlt) reads the pixels through
// GetBitmap.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kwin {

struct Bitmap {
    int width = 0;
    int height = 0;
    // Rows top to bottom, 0xAARRGGBB (so B, G, R, A in memory, the order of
    // a 32-bit DIB); alpha is 0xFF.
    std::vector<uint32_t> pixels;
};

// Decodes a packed DIB (an info or core header, the colour masks or the
// palette, the pixels), the form in which a bitmap resource is stored.
// 1-, 4-, 8-, 16-, 24- and 32-bit, uncompressed or with bit fields, bottom-up
// or top-down. False, with a reason, when the data is not such a bitmap or
// is cut short.
bool DecodeDib(const uint8_t* data, size_t size, Bitmap& out, std::string* error = nullptr);

// The bitmap behind a handle from LoadBitmapA, or null for anything else.
const Bitmap* GetBitmap(HGDIOBJ object);

}  // namespace kwin
