// Streams: Ogg Vorbis files decoded while they play, from memory or a file.
#include "library.h"

using namespace kaudio;

BASSDEF(HSTREAM) BASS_StreamCreateFile(BOOL mem, void* file, DWORD offset, DWORD length, DWORD flags)
{
    Library& lib = library();
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised)
            return fail<HSTREAM>(BASS_ERROR_INIT, 0);
    }
    if (!file || (mem && length == 0))
        return fail<HSTREAM>(mem ? BASS_ERROR_ILLPARAM : BASS_ERROR_FILEOPEN, 0);
    // A decoding channel is read with BASS_ChannelGetData, which this library
    // does not provide; it would be of no use. Other stream flags than the
    // loop flag are accepted and have no effect.
    if (flags & BASS_STREAM_DECODE)
        return fail<HSTREAM>(BASS_ERROR_NOTAVAIL, 0);

    VorbisDecoder::Result result;
    std::unique_ptr<VorbisDecoder> decoder =
        mem ? VorbisDecoder::openMemory(static_cast<const unsigned char*>(file) + offset, length, &result)
            : VorbisDecoder::openFile(static_cast<const char*>(file), offset, length, &result);
    if (!decoder)
        return fail<HSTREAM>(result == VorbisDecoder::Result::OpenFailed ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM,
                             0);

    auto ch = std::make_unique<Channel>();
    ch->originalFreq = ch->freq = decoder->rate();
    ch->loop = (flags & BASS_SAMPLE_LOOP) != 0;
    ch->decoder = std::move(decoder);

    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised)
        return fail<HSTREAM>(BASS_ERROR_INIT, 0);
    ch->handle = lib.newHandle();
    const HSTREAM handle = ch->handle;
    lib.channels.emplace(handle, std::move(ch));
    return succeed<HSTREAM>(handle);
}

BASSDEF(void) BASS_StreamFree(HSTREAM handle)
{
    Library& lib = library();
    std::unique_ptr<Channel> stream;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        const auto it = lib.channels.find(handle);
        if (it == lib.channels.end() || !it->second->decoder) {
            setError(BASS_ERROR_HANDLE);
            return;
        }
        stream = std::move(it->second);
        lib.channels.erase(it);
    }
    // The decoder is closed outside the lock.
    stream.reset();
    setError(BASS_OK);
}
