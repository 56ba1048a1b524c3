/*
 * Reads back captured frames. CapturedFrames lists the .png files of a folder sorted by path, and
 * ReadPng decodes one through libpng's simplified API into an Image of 8-bit RGBA.
 */
#include "captured_frames.h"

#include <png.h>

#include <algorithm>

namespace testsupport {

bool ReadPng(const std::filesystem::path& path, Image& out)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format is set after begin_read, so finish_read converts whatever the file holds to RGBA,
    // and PNG_IMAGE_SIZE sizes the buffer at four bytes per pixel.
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

std::vector<std::filesystem::path> CapturedFrames(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> frames;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".png")
            frames.push_back(e.path());
    // directory_iterator's order is unspecified; sorting makes the list the same on every run.
    std::sort(frames.begin(), frames.end());
    return frames;
}

}  // namespace testsupport
