// Picture files: JPEG (libjpeg), PNG (libpng), and our own TGA, BMP, ICO and
// DDS writers.
#include "mediac.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace mediac {

namespace {

// Clamps to [0, 1], scales to 255 and rounds to nearest, so 0.5 gives 127.5, which std::lround
// rounds away from zero to 128.
uint8_t toByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Little-endian: low byte first, so 0x1234 is written as 0x34 then 0x12; only the low 16 bits of v
// are kept.
void put16(std::vector<uint8_t>& o, uint32_t v)
{
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}

// Little-endian 32-bit value as two 16-bit halves, low half first, so 54 becomes 36 00 00 00.
void put32(std::vector<uint8_t>& o, uint32_t v)
{
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

// mgr is the first member so that the jpeg_error_mgr pointer libjpeg hands back through info->err
// can be cast to the whole struct and its jump buffer reached.
struct JpegErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp in
// writeJpeg; it never returns.
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1); }

}  // namespace

// Encodes the picture's RGB as a baseline JPEG in memory; alpha is dropped.
std::vector<uint8_t> writeJpeg(const Image& img, int quality)
{
    jpeg_compress_struct info;
    JpegErrorJump err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    std::vector<uint8_t> row(size_t(img.width) * 3);
    // setjmp returns 0 when first called; a libjpeg error longjmps back here with 1, and the
    // compressor and any buffer jpeg_mem_dest has grown are released before throwing.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(mem);
        throw Error("JPEG compression failed");
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and grows the output buffer itself and reports its address and length
    // through mem and memSize once compression finishes.
    jpeg_mem_dest(&info, &mem, &memSize);
    info.image_width = JDIMENSION(img.width);
    info.image_height = JDIMENSION(img.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the size, component count and colour space must
    // be set before it.
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline values, so any decoder can read the file.
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, so y walks the rows top to bottom, one
    // converted row per call.
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < img.width; ++x) {
            const Colour& c = img.at(x, y);
            row[size_t(x) * 3 + 0] = toByte(c.r);
            row[size_t(x) * 3 + 1] = toByte(c.g);
            row[size_t(x) * 3 + 2] = toByte(c.b);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before the buffer is freed, since libjpeg owns none of it after destroy.
    std::vector<uint8_t> out(mem, mem + memSize);
    jpeg_destroy_compress(&info);
    std::free(mem);
    return out;
}

// Uncompressed true-colour TGA: an 18-byte header, then pixels in B, G, R (and A) order.
std::vector<uint8_t> writeTga(const Image& img, bool alpha)
{
    std::vector<uint8_t> o;
    o.push_back(0);  // no image id
    o.push_back(0);  // no colour map
    o.push_back(2);  // uncompressed true colour
    // Five zero bytes for the colour map spec, then x and y origin of 0.
    for (int i = 0; i < 5; ++i)
        o.push_back(0);
    put16(o, 0);
    put16(o, 0);
    put16(o, uint32_t(img.width));
    put16(o, uint32_t(img.height));
    o.push_back(alpha ? 32 : 24);
    // The low four bits give the alpha bits per pixel; bit 5 left clear means rows run from the
    // bottom, which is why y counts down.
    o.push_back(alpha ? 8 : 0);  // bottom-left origin
    for (int y = img.height - 1; y >= 0; --y)
        for (int x = 0; x < img.width; ++x) {
            const Colour& c = img.at(x, y);
            o.push_back(toByte(c.b));
            o.push_back(toByte(c.g));
            o.push_back(toByte(c.r));
            if (alpha)
                o.push_back(toByte(c.a));
        }
    return o;
}

// 24-bit BMP: a 14-byte file header and a 40-byte info header, so the pixels start at offset 54.
std::vector<uint8_t> writeBmp24(const Image& img)
{
    // Each row is padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
    const uint32_t stride = (uint32_t(img.width) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * uint32_t(img.height);
    std::vector<uint8_t> o;
    o.push_back('B');
    o.push_back('M');
    put32(o, 54 + dataSize);
    put32(o, 0);
    put32(o, 54);
    put32(o, 40);
    put32(o, uint32_t(img.width));
    put32(o, uint32_t(img.height));
    put16(o, 1);
    put16(o, 24);
    put32(o, 0);  // BI_RGB
    put32(o, dataSize);
    // 2835 pixels per metre, about 72 per inch.
    put32(o, 2835);  // 72 dpi
    put32(o, 2835);
    put32(o, 0);
    put32(o, 0);
    // A positive height in the header means rows are stored bottom-up.
    for (int y = img.height - 1; y >= 0; --y) {
        const size_t start = o.size();
        for (int x = 0; x < img.width; ++x) {
            const Colour& c = img.at(x, y);
            o.push_back(toByte(c.b));
            o.push_back(toByte(c.g));
            o.push_back(toByte(c.r));
        }
        while (o.size() - start < stride)
            o.push_back(0);
    }
    return o;
}

// libpng reports errors by longjmp to png_jmpbuf, caught below and turned into an Error after the
// structs are destroyed.
std::vector<uint8_t> writePng(const Image& img, bool alpha)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw Error("PNG writing failed");
    }
    // The write callback appends each chunk libpng produces to out, reached through the io
    // pointer; no flush callback is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> row(size_t(img.width) * channels);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const Colour& c = img.at(x, y);
            uint8_t* p = &row[size_t(x) * channels];
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            if (alpha)
                p[3] = toByte(c.a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Each size becomes a headerless BMP: an info header, 32-bit BGRA rows bottom-up, then a 1-bit
// mask, with a directory of all of them ahead.
std::vector<uint8_t> writeIco(const std::vector<Image>& sizes)
{
    std::vector<std::vector<uint8_t>> blobs;
    for (const Image& img : sizes) {
        std::vector<uint8_t> b;
        // Mask rows are padded to whole 32-bit words: width 48 needs 6 bytes and gets 8.
        const uint32_t maskStride = ((uint32_t(img.width) + 31) / 32) * 4;
        put32(b, 40);
        put32(b, uint32_t(img.width));
        // The icon's BMP height counts the colour rows and the mask rows together, hence twice the
        // picture's height.
        put32(b, uint32_t(img.height) * 2);  // colour rows and mask rows
        put16(b, 1);
        put16(b, 32);
        put32(b, 0);
        put32(b, uint32_t(img.width * img.height * 4) + maskStride * uint32_t(img.height));
        put32(b, 0);
        put32(b, 0);
        put32(b, 0);
        put32(b, 0);
        for (int y = img.height - 1; y >= 0; --y)
            for (int x = 0; x < img.width; ++x) {
                const Colour& c = img.at(x, y);
                b.push_back(toByte(c.b));
                b.push_back(toByte(c.g));
                b.push_back(toByte(c.r));
                b.push_back(toByte(c.a));
            }
        // A mask bit, most significant first, is set where alpha rounds below 128, marking that
        // pixel transparent.
        for (int y = img.height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(maskStride, 0);
            for (int x = 0; x < img.width; ++x)
                if (toByte(img.at(x, y).a) < 128)
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            b.insert(b.end(), row.begin(), row.end());
        }
        blobs.push_back(std::move(b));
    }
    std::vector<uint8_t> o;
    put16(o, 0);
    put16(o, 1);
    put16(o, uint32_t(sizes.size()));
    // The images follow a 6-byte header and one 16-byte directory entry per size, in the same
    // order as the entries.
    uint32_t offset = 6 + 16 * uint32_t(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        // A byte of 0 stands for 256, so sizes of 256 and above are written as 0.
        o.push_back(uint8_t(sizes[i].width >= 256 ? 0 : sizes[i].width));
        o.push_back(uint8_t(sizes[i].height >= 256 ? 0 : sizes[i].height));
        o.push_back(0);
        o.push_back(0);
        put16(o, 1);
        put16(o, 32);
        put32(o, uint32_t(blobs[i].size()));
        put32(o, offset);
        offset += uint32_t(blobs[i].size());
    }
    for (const auto& b : blobs)
        o.insert(o.end(), b.begin(), b.end());
    return o;
}

namespace {

// DDS magic plus the 124-byte header for a square cube map of size by size faces, DXT1 or 32-bit
// BGRA.
std::vector<uint8_t> ddsHeader(int size, int mips, bool dxt1)
{
    std::vector<uint8_t> o = {'D', 'D', 'S', ' '};
    put32(o, 124);
    // Caps, height, width, pixel format and mip count flags, plus linear size for DXT1 or pitch
    // for raw pixels.
    const uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | (dxt1 ? 0x80000u : 0x8u);
    put32(o, flags);
    put32(o, uint32_t(size));
    put32(o, uint32_t(size));
    // For DXT1 the size of the top level in bytes, 8 per 4x4 block: 256 gives 64 * 64 * 8 = 32768;
    // raw pixels give the row pitch of 4 bytes each.
    put32(o, dxt1 ? uint32_t(std::max(1, size / 4) * std::max(1, size / 4) * 8) : uint32_t(size * 4));
    put32(o, 0);
    put32(o, uint32_t(mips));
    for (int i = 0; i < 11; ++i)
        put32(o, 0);
    // pixel format
    put32(o, 32);
    if (dxt1) {
        put32(o, 0x4);
        o.insert(o.end(), {'D', 'X', 'T', '1'});
        for (int i = 0; i < 5; ++i)
            put32(o, 0);
    } else {
        // RGB with alpha; the masks below place B, G, R, A in that byte order in memory.
        put32(o, 0x40 | 0x1);
        put32(o, 0);
        put32(o, 32);
        put32(o, 0x00FF0000);
        put32(o, 0x0000FF00);
        put32(o, 0x000000FF);
        put32(o, 0xFF000000);
    }
    put32(o, 0x1000 | 0x8 | 0x400000);  // texture, complex, mip map
    put32(o, 0x200 | 0xFC00);           // cube map with all six faces
    put32(o, 0);
    put32(o, 0);
    put32(o, 0);
    return o;
}

// Halves the face until it is 1 wide, so a 256 face gives 9 levels; the count depends only on the
// width.
std::vector<Image> mipChain(const Image& face)
{
    std::vector<Image> chain = {face};
    while (chain.back().width > 1)
        chain.push_back(downsample(chain.back(), 2));
    return chain;
}

}  // namespace

// Writes every face in the order given, each followed by all of its smaller levels; the mip count
// in the header comes from face 0.
std::vector<uint8_t> writeDdsCubeDxt1(const std::vector<Image>& faces)
{
    const int size = faces.at(0).width;
    const std::vector<Image> probe = mipChain(faces[0]);
    std::vector<uint8_t> o = ddsHeader(size, int(probe.size()), true);
    for (const Image& face : faces)
        for (const Image& level : mipChain(face)) {
            // At least one block per side; levels below 4 pixels repeat their edge pixels through
            // the clamped coordinates to fill the block.
            const int blocks = std::max(1, level.width / 4);
            for (int by = 0; by < blocks; ++by)
                for (int bx = 0; bx < blocks; ++bx) {
                    uint8_t rgba[64];
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i) {
                            const Colour& c =
                                level.at(std::min(level.width - 1, bx * 4 + i), std::min(level.height - 1, by * 4 + j));
                            uint8_t* p = &rgba[(j * 4 + i) * 4];
                            p[0] = toByte(c.r);
                            p[1] = toByte(c.g);
                            p[2] = toByte(c.b);
                            p[3] = 255;
                        }
                    uint8_t block[8];
                    // Alpha is forced opaque and the alpha flag is 0, so stb makes a plain 8-byte
                    // DXT1 colour block.
                    stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL);
                    o.insert(o.end(), block, block + 8);
                }
        }
    return o;
}

// Same layout as the DXT1 writer, but each pixel is stored raw as B, G, R and an opaque alpha of
// 255.
std::vector<uint8_t> writeDdsCubeArgb(const std::vector<Image>& faces)
{
    const int size = faces.at(0).width;
    std::vector<uint8_t> o = ddsHeader(size, int(mipChain(faces[0]).size()), false);
    for (const Image& face : faces)
        for (const Image& level : mipChain(face))
            for (const Colour& c : level.px) {
                o.push_back(toByte(c.b));
                o.push_back(toByte(c.g));
                o.push_back(toByte(c.r));
                o.push_back(255);
            }
    return o;
}

}  // namespace mediac
