// Bounded little-endian reading of a file held in memory. Every read checks
// the bytes that are left; after the first short read the reader stays
// failed and returns zeros, so a parser can read a whole record and check
// once at its end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

class ByteReader {
public:
    ByteReader(const BYTE* data, size_t size) : data_(data), size_(data ? size : 0) {}

    bool Ok() const { return ok_; }
    size_t Left() const { return ok_ ? size_ - pos_ : 0; }
    size_t Position() const { return pos_; }

    // True when `count` records of at least `recordBytes` bytes each can still
    // be in the file: the test that keeps a bad count from allocating more
    // than the file could describe.
    bool CanHold(int64_t count, size_t recordBytes) const
    {
        return ok_ && count >= 0 && uint64_t(count) <= Left() / (recordBytes ? recordBytes : 1);
    }

    bool Bytes(void* out, size_t count)
    {
        if (!ok_ || count > size_ - pos_) {
            ok_ = false;
            std::memset(out, 0, count);
            return false;
        }
        std::memcpy(out, data_ + pos_, count);
        pos_ += count;
        return true;
    }

    uint16_t U16()
    {
        BYTE b[2];
        Bytes(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }

    int32_t I32()
    {
        BYTE b[4];
        Bytes(b, 4);
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }

    float F32()
    {
        const uint32_t bits = uint32_t(I32());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // A NUL-terminated string stored inline, copied into `out` (capacity
    // bytes, terminator included). A string without its terminator, or one
    // that does not fit, fails the reader.
    bool String(char* out, size_t capacity)
    {
        out[0] = 0;
        if (!ok_)
            return false;
        const void* end = std::memchr(data_ + pos_, 0, size_ - pos_);
        if (!end) {
            ok_ = false;
            return false;
        }
        const size_t length = size_t(static_cast<const BYTE*>(end) - (data_ + pos_));
        if (length >= capacity) {
            ok_ = false;
            return false;
        }
        std::memcpy(out, data_ + pos_, length + 1);
        pos_ += length + 1;
        return true;
    }

    void Fail() { ok_ = false; }

private:
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};
