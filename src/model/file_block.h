// A loader's file held in memory: the block the archive handed over, or the
// file read from disk when there was none. The block is the holder's from
// construction on, whatever the parse's outcome, and is freed with it.
#pragma once

#include "model/byte_reader.h"

#include <windows.h>

#include <cstddef>

class FileBlock {
public:
    // With `buffer` null, `path` is read from disk; otherwise `buffer` (a
    // malloc block of `size` bytes) is taken over.
    FileBlock(const char* path, BYTE* buffer, size_t size);
    ~FileBlock();
    FileBlock(const FileBlock&) = delete;
    FileBlock& operator=(const FileBlock&) = delete;

    // False when there was no block and the file could not be read.
    bool Held() const { return data_ != nullptr; }
    ByteReader Reader() const { return ByteReader(data_, size_); }

private:
    BYTE* data_;
    size_t size_;
};
