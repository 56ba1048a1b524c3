#include "model/file_block.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Reads a whole file from disk as raw bytes into a malloc block, the same kind
// of block the archive hands out. Null when it cannot be opened or read.
BYTE* ReadWholeFile(const char* path, size_t* size)
{
    *size = 0;
    if (!path)
        return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    BYTE* data = nullptr;
    size_t used = 0, capacity = 0;
    for (;;) {
        if (used == capacity) {
            capacity = capacity ? capacity * 2 : 65536;
            BYTE* grown = static_cast<BYTE*>(std::realloc(data, capacity));
            if (!grown) {
                std::free(data);
                std::fclose(file);
                return nullptr;
            }
            data = grown;
        }
        const size_t got = std::fread(data + used, 1, capacity - used, file);
        used += got;
        if (got == 0)
            break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::free(data);
        return nullptr;
    }
    *size = used;
    return data;
}

}  // namespace

FileBlock::FileBlock(const char* path, BYTE* buffer, size_t size) : data_(buffer), size_(size)
{
    if (!data_)
        data_ = ReadWholeFile(path, &size_);
}

FileBlock::~FileBlock() { std::free(data_); }
