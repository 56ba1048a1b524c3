/*
 * Decodes Ogg Vorbis with libvorbisfile's callback interface, so every byte comes from a
 * ByteSource: the caller's memory block or a byte range of a file opened here. openMemory and
 * openFile each build a source and hand it to open. open moves the source into a new decoder
 * before opening the stream, so it lives as long as the OggVorbis_File reading it. Once read
 * reports the end, finished_ makes later reads return 0 until rewind succeeds.
 */
#include "vorbis_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/types.h>

namespace kaudio {

// The bytes the decoder reads: a memory block, or a byte range of an open
// file. Reads never leave the range.
struct ByteSource {
    const unsigned char* data = nullptr;  // memory source
    FILE* file = nullptr;                 // file source
    uint64_t base = 0;                    // file offset of the range
    uint64_t size = 0;
    uint64_t pos = 0;

    ~ByteSource()
    {
        if (file)
            std::fclose(file);
    }

    size_t read(void* out, size_t bytes)
    {
        // Clamps the request to what remains in the range. With size 100 and pos 90, a request for
        // 4096 bytes yields 10; at the end it yields 0.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, size - pos));
        if (n == 0)
            return 0;
        size_t got = n;
        if (data) {
            std::memcpy(out, data + pos, n);
        } else {
            // The file is positioned before every read because the range position lives in pos,
            // not in the FILE. A failed seek reads nothing.
            if (fseeko(file, static_cast<off_t>(base + pos), SEEK_SET) != 0)
                return 0;
            got = std::fread(out, 1, n, file);
        }
        pos += got;
        return got;
    }

    // Returns 0 or -1 as vorbisfile expects. Offsets count from the range start; seeking exactly
    // to size is allowed, and anything outside the range leaves pos unchanged.
    int seek(ogg_int64_t offset, int whence)
    {
        int64_t target;
        switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = static_cast<int64_t>(pos) + offset; break;
        case SEEK_END: target = static_cast<int64_t>(size) + offset; break;
        default: return -1;
        }
        if (target < 0 || static_cast<uint64_t>(target) > size)
            return -1;
        pos = static_cast<uint64_t>(target);
        return 0;
    }
};

namespace {

size_t readCallback(void* ptr, size_t size, size_t count, void* source)
{
    if (size == 0 || count == 0)
        return 0;
    // Caps count so size * count cannot overflow, and returns whole elements: 10 bytes read with
    // size 4 gives 2.
    count = std::min(count, std::numeric_limits<size_t>::max() / size);
    return static_cast<ByteSource*>(source)->read(ptr, size * count) / size;
}

int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    return static_cast<ByteSource*>(source)->seek(offset, whence);
}

long tellCallback(void* source) { return static_cast<long>(static_cast<ByteSource*>(source)->pos); }

OggVorbis_File* vf(void* file) { return static_cast<OggVorbis_File*>(file); }

}  // namespace

VorbisDecoder::VorbisDecoder() = default;

VorbisDecoder::~VorbisDecoder()
{
    if (file_) {
        ov_clear(vf(file_));
        delete vf(file_);
    }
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
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    auto source = std::make_unique<ByteSource>();
    source->file = file;
    // The file's length bounds the range. For a 1000-byte file at offset 200, length 0 or 2000
    // both give 800 bytes, and 300 gives 300. An early return closes the file through the
    // ByteSource destructor.
    if (fseeko(file, 0, SEEK_END) != 0)
        return nullptr;
    const off_t end = ftello(file);
    if (end < 0 || offset > static_cast<uint64_t>(end))
        return nullptr;
    const uint64_t available = static_cast<uint64_t>(end) - offset;
    source->base = offset;
    source->size = length == 0 ? available : std::min(length, available);
    return open(std::move(source), result);
}

std::unique_ptr<VorbisDecoder> VorbisDecoder::open(std::unique_ptr<ByteSource> source, Result* result)
{
    *result = Result::NotVorbis;
    if (source->size == 0)
        return nullptr;
    std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder());
    // The decoder owns the source before vorbisfile sees its address, so the pointer given to the
    // callbacks stays valid for the decoder's life.
    decoder->source_ = std::move(source);
    auto* file = new OggVorbis_File();
    // No close callback: the source belongs to the decoder.
    const ov_callbacks callbacks = {readCallback, seekCallback, nullptr, tellCallback};
    if (ov_open_callbacks(decoder->source_.get(), file, nullptr, 0, callbacks) != 0) {
        delete file;  // vorbisfile has already released what it allocated
        return nullptr;
    }
    decoder->file_ = file;
    const vorbis_info* info = ov_info(file, -1);
    // Link -1 asks for the current link's header. Non-positive counts and rates above a million
    // are refused as NotVorbis; the stream is freed by the decoder's destructor.
    if (!info || info->channels < 1 || info->rate < 1 || info->rate > 1000000)
        return nullptr;
    decoder->rate_ = static_cast<uint32_t>(info->rate);
    decoder->channels_ = info->channels;
    const ogg_int64_t total = ov_pcm_total(file, -1);
    // A negative total, which is an error code, becomes -1, the unknown value of totalFrames.
    decoder->total_ = total >= 0 ? total : -1;
    *result = Result::Ok;
    return decoder;
}

size_t VorbisDecoder::read(std::vector<float>& out, size_t maxFrames)
{
    if (finished_ || maxFrames == 0)
        return 0;
    // A hole in the data (a lost page) is skipped; a few in a row are
    // allowed, then the data counts as ended.
    for (int holes = 0; holes < 8; ++holes) {
        float** pcm = nullptr;
        int section = 0;
        // At most 4096 frames are requested per call; vorbisfile may return fewer, and read
        // returns only what this one call gave.
        const long frames =
            ov_read_float(vf(file_), &pcm, static_cast<int>(std::min<size_t>(maxFrames, 4096)), &section);
        if (frames == OV_HOLE)
            continue;
        if (frames <= 0) {
            finished_ = true;
            return 0;
        }
        // Each link of a chained file may have its own channel count.
        const vorbis_info* info = ov_info(vf(file_), -1);
        const int channels = info ? info->channels : channels_;
        // Vorbis orders channels L, C, R ... for three and more; four are
        // FL, FR, RL, RR.
        const int left = 0;
        // Mono copies channel 0 to both sides, and two or four channels take channel 1. Any other
        // count takes channel 2, the R after C, so six channels give pcm[0] and pcm[2].
        const int right = channels == 1 ? 0 : (channels == 2 || channels == 4) ? 1 : 2;
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(frames) * 2);
        float* dst = out.data() + at;
        for (long i = 0; i < frames; ++i) {
            dst[2 * i] = pcm[left][i];
            dst[2 * i + 1] = pcm[right][i];
        }
        return static_cast<size_t>(frames);
    }
    // Eight holes in a row end the data.
    finished_ = true;
    return 0;
}

bool VorbisDecoder::rewind()
{
    finished_ = false;
    // On a failed seek the decoder stays finished, so read keeps returning 0.
    if (ov_pcm_seek(vf(file_), 0) == 0)
        return true;
    finished_ = true;
    return false;
}

}  // namespace kaudio
