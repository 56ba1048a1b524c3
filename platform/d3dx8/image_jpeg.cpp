// JPEG through libjpeg(-turbo). Errors inside the library come back here
// through longjmp; a stream that ends early counts as damaged, even though
// the library itself would pad it with grey.
#include "image.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace kd3dx {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
};

[[noreturn]] void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Level -1 is a warning about damaged data; the one that matters is the
    // end of the stream arriving before the picture is complete.
    if (level < 0 && err->base.msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
}

void OutputNothing(j_common_ptr) {}

// Runs the decode. Kept apart from anything with a destructor so that the
// longjmp out of libjpeg skips nothing but the library's own frames.
bool Decode(const uint8_t* data, size_t size, Image* image, bool* truncated)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    err.base.output_message = OutputNothing;
    err.truncated = false;
    JSAMPROW row = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !SaneImageSize(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // BGRA in memory is 0xAARRGGBB as a little-endian word.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    *image = Image(cinfo.output_width, cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        row = reinterpret_cast<JSAMPROW>(&image->pixels[size_t(cinfo.output_scanline) * image->width]);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        if (cmyk) {
            // Adobe writes CMYK inverted: each channel is already 255 − ink.
            uint8_t* p = row;
            for (uint32_t x = 0; x < image->width; ++x, p += 4) {
                const uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
                const uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
                p[0] = uint8_t(b);
                p[1] = uint8_t(g);
                p[2] = uint8_t(r);
                p[3] = 255;
            }
        }
    }
    const bool complete = cinfo.output_scanline == cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *truncated = err.truncated;
    return complete;
}

}  // namespace

bool DecodeJpegPixels(const uint8_t* data, size_t size, Image* out)
{
    bool truncated = false;
    return Decode(data, size, out, &truncated) && !truncated;
}

}  // namespace kd3dx
