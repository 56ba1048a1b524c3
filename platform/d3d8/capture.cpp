// PNG files of presented frames (headless capture).
#include "internal.h"

#include <png.h>

#include <cstdio>

namespace kd3d8 {

// Writes 8-bit RGBA rows, top first, with a stride of width * 4 bytes. Returns false if the file
// cannot be opened or libpng fails, and otherwise whether the file closed without error.
bool WritePng(const std::string& path, const BYTE* rgba, UINT width, UINT height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    // libpng reports errors by jumping back here, where the structs and the file are released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Level 1 favours speed over file size.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (UINT y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace kd3d8
