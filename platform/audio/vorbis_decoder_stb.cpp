// Ogg Vorbis decoding with stb_vorbis (built in stb_vorbis.c beside this
// file), where libvorbis is not at hand. stb_vorbis reads a whole file from
// memory: a memory block is read in place, and a byte range of a file is
// read into memory first.
#include "vorbis_decoder.h"

// Declarations only: the implementation is built once, in stb_vorbis.c.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <new>

namespace kaudio {

// The bytes the decoder reads: the caller's block, or the decoder's own copy
// of a file's byte range.
struct ByteSource {
    const unsigned char* data = nullptr;
    size_t size = 0;
    std::vector<unsigned char> owned;
};

namespace {

stb_vorbis* sv(void* file) { return static_cast<stb_vorbis*>(file); }

}  // namespace

VorbisDecoder::VorbisDecoder() = default;

VorbisDecoder::~VorbisDecoder()
{
    if (file_)
        stb_vorbis_close(sv(file_));
}

std::unique_ptr<VorbisDecoder> VorbisDecoder::openMemory(const void* data, size_t size, Result* result)
{
    auto source = std::make_unique<ByteSource>();
    source->data = static_cast<const unsigned char*>(data);
    source->size = size;
    return open(std::move(source), result);
}

std::unique_ptr<VorbisDecoder> VorbisDecoder::openFile(const char* path, uint64_t offset, uint64_t length,
                                                       Result* result)
{
    *result = Result::OpenFailed;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0 || offset > static_cast<uint64_t>(end))
        return nullptr;
    const uint64_t available = static_cast<uint64_t>(end) - offset;
    const uint64_t size = length == 0 ? available : std::min(length, available);
    auto source = std::make_unique<ByteSource>();
    if (size > 0) {
        // stb_vorbis counts a file's bytes in an int: a longer range is
        // refused here, before it is read.
        if (size > uint64_t(INT_MAX)) {
            *result = Result::NotVorbis;
            return nullptr;
        }
        try {
            source->owned.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(source->owned.data()), static_cast<std::streamsize>(size));
        if (!in || in.gcount() != static_cast<std::streamsize>(size))
            return nullptr;
    }
    source->data = source->owned.data();
    source->size = source->owned.size();
    return open(std::move(source), result);
}

std::unique_ptr<VorbisDecoder> VorbisDecoder::open(std::unique_ptr<ByteSource> source, Result* result)
{
    *result = Result::NotVorbis;
    if (source->size == 0 || source->size > size_t(INT_MAX))
        return nullptr;
    std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder());
    decoder->source_ = std::move(source);
    int error = 0;
    stb_vorbis* file =
        stb_vorbis_open_memory(decoder->source_->data, static_cast<int>(decoder->source_->size), &error, nullptr);
    if (!file)
        return nullptr;
    decoder->file_ = file;
    const stb_vorbis_info info = stb_vorbis_get_info(file);
    if (info.channels < 1 || info.sample_rate < 1 || info.sample_rate > 1000000)
        return nullptr;
    decoder->rate_ = info.sample_rate;
    decoder->channels_ = info.channels;
    // The length is read from the last page; 0 means it could not be found.
    const unsigned int total = stb_vorbis_stream_length_in_samples(file);
    decoder->total_ = total > 0 ? int64_t(total) : -1;
    *result = Result::Ok;
    return decoder;
}

size_t VorbisDecoder::read(std::vector<float>& out, size_t maxFrames)
{
    if (finished_ || maxFrames == 0)
        return 0;
    const int channels = channels_;
    const int want = static_cast<int>(std::min<size_t>(maxFrames, 4096));
    std::vector<float> planes(size_t(channels) * size_t(want));
    std::vector<float*> pointers(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        pointers[size_t(c)] = planes.data() + size_t(c) * size_t(want);
    // Stops at the end of the data, or where it cannot be decoded further.
    const int frames = stb_vorbis_get_samples_float(sv(file_), channels, pointers.data(), want);
    if (frames <= 0) {
        finished_ = true;
        return 0;
    }
    // Vorbis orders channels L, C, R ... for three and more; four are
    // FL, FR, RL, RR.
    const float* left = pointers[0];
    const float* right = pointers[channels == 1 ? 0 : (channels == 2 || channels == 4) ? 1 : 2];
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(frames) * 2);
    float* dst = out.data() + at;
    for (int i = 0; i < frames; ++i) {
        dst[2 * i] = left[i];
        dst[2 * i + 1] = right[i];
    }
    return static_cast<size_t>(frames);
}

bool VorbisDecoder::rewind()
{
    finished_ = false;
    if (stb_vorbis_seek_start(sv(file_)))
        return true;
    finished_ = true;
    return false;
}

}  // namespace kaudio
