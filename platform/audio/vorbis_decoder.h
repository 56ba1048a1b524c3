// Ogg Vorbis decoding from a memory block or a byte range of a file, into
// interleaved stereo floats. One implementation per platform, chosen by the
// build: libvorbisfile on Linux, stb_vorbis on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kaudio {

struct ByteSource;

class VorbisDecoder {
public:
    enum class Result { Ok, OpenFailed, NotVorbis };

    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // The block is read in place and must outlive the decoder.
    static std::unique_ptr<VorbisDecoder> openMemory(const void* data, size_t size, Result* result);
    // `length` 0 reads to the end of the file.
    static std::unique_ptr<VorbisDecoder> openFile(const char* path, uint64_t offset, uint64_t length, Result* result);

    uint32_t rate() const { return rate_; }
    int channels() const { return channels_; }
    // Total length in frames, or -1 when the data does not say.
    int64_t totalFrames() const { return total_; }

    // Appends up to `maxFrames` stereo frames (L, R interleaved) to `out`.
    // Returns the number of frames appended; 0 means the end of the data (or
    // data that cannot be decoded any further).
    size_t read(std::vector<float>& out, size_t maxFrames);
    bool rewind();

private:
    VorbisDecoder();
    static std::unique_ptr<VorbisDecoder> open(std::unique_ptr<ByteSource> source, Result* result);

    std::unique_ptr<ByteSource> source_;
    void* file_ = nullptr;  // the decoder's own state, kept opaque here
    uint32_t rate_ = 0;
    int channels_ = 0;
    int64_t total_ = -1;
    bool finished_ = false;
};

}  // namespace kaudio
