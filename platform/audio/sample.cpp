// Samples: sounds decoded whole at load, played through channels obtained
// with BASS_SampleGetChannel. A sample allows `max` channels sounding at
// once; a channel that has stopped no longer counts and may be handed out
// again.
#include "library.h"

#include <algorithm>
#include <cmath>
#include <new>

using namespace kaudio;

namespace {

constexpr DWORD kOverrideMask = 0x30000;
// Flags of a sample that BASS_SampleSetInfo may change.
constexpr DWORD kChangeableFlags = BASS_SAMPLE_LOOP | kOverrideMask | BASS_SAMPLE_MUTEMAX;
// Decoded data above this many values (512 MiB) is refused.
constexpr size_t kMaxSampleValues = size_t(1) << 28;

bool initialised()
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.initialised;
}

int16_t ToPcm16(float v)
{
    const float scaled = std::nearbyint(v * 32767.0f);
    return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Decodes a whole file, a piece at a time, into 16-bit frames; the error
// code on failure.
std::shared_ptr<SampleData> decodeAll(VorbisDecoder& decoder, DWORD* error)
{
    auto data = std::make_shared<SampleData>();
    data->rate = decoder.rate();
    data->channels = decoder.channels() == 1 ? 1 : 2;
    const size_t step = size_t(data->channels == 1 ? 2 : 1);  // the decoder gives stereo pairs
    std::vector<float> piece;
    try {
        if (decoder.totalFrames() > 0)
            data->pcm.reserve(
                std::min<size_t>(static_cast<size_t>(decoder.totalFrames()) * data->channels, kMaxSampleValues));
        for (;;) {
            piece.clear();
            if (decoder.read(piece, 4096) == 0)
                break;
            if (data->pcm.size() + piece.size() / step > kMaxSampleValues) {
                *error = BASS_ERROR_MEM;
                return nullptr;
            }
            for (size_t i = 0; i < piece.size(); i += step)
                data->pcm.push_back(ToPcm16(piece[i]));
        }
        data->pcm.shrink_to_fit();
        data->frames = data->pcm.size() / size_t(data->channels);
    } catch (const std::bad_alloc&) {
        *error = BASS_ERROR_MEM;
        return nullptr;
    }
    if (data->frames == 0) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    return data;
}

void applyDefaults(Channel& ch, const Sample& sample)
{
    ch.originalFreq = sample.data->rate;
    ch.freq = sample.info.freq;
    ch.volume = static_cast<int>(sample.info.volume);
    ch.pan = sample.info.pan;
    ch.loop = (sample.info.flags & BASS_SAMPLE_LOOP) != 0;
    ch.state = BASS_ACTIVE_STOPPED;
    ch.position = 0.0;
}

}  // namespace

BASSDEF(HSAMPLE) BASS_SampleLoad(BOOL mem, void* file, DWORD offset, DWORD length, DWORD max, DWORD flags)
{
    if (!initialised())
        return fail<HSAMPLE>(BASS_ERROR_INIT, 0);
    if (max < 1 || max > 65535)
        return fail<HSAMPLE>(BASS_ERROR_ILLPARAM, 0);
    if (!file || (mem && length == 0))
        return fail<HSAMPLE>(mem ? BASS_ERROR_ILLPARAM : BASS_ERROR_FILEOPEN, 0);

    VorbisDecoder::Result result;
    const std::unique_ptr<VorbisDecoder> decoder =
        mem ? VorbisDecoder::openMemory(static_cast<const unsigned char*>(file) + offset, length, &result)
            : VorbisDecoder::openFile(static_cast<const char*>(file), offset, length, &result);
    if (!decoder)
        return fail<HSAMPLE>(result == VorbisDecoder::Result::OpenFailed ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM,
                             0);
    DWORD error = BASS_OK;
    const std::shared_ptr<SampleData> data = decodeAll(*decoder, &error);
    if (!data)
        return fail<HSAMPLE>(error, 0);

    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised)
        return fail<HSAMPLE>(BASS_ERROR_INIT, 0);
    Sample sample;
    sample.handle = lib.newHandle();
    sample.data = data;
    BASS_SAMPLE& info = sample.info;
    info.freq = data->rate;
    info.volume = 100;
    info.pan = 0;
    info.flags = (flags & kChangeableFlags) | (data->channels == 1 ? BASS_SAMPLE_MONO : 0) | BASS_SAMPLE_SOFTWARE;
    info.length = static_cast<DWORD>(std::min<uint64_t>(uint64_t(data->frames) * data->channels * 2, 0xffffffffu));
    info.max = max;
    info.mode3d = BASS_3DMODE_NORMAL;
    info.mindist = 1.0f;
    info.maxdist = 1000000000.0f;
    info.iangle = 360;
    info.oangle = 360;
    info.outvol = 100;
    const HSAMPLE handle = sample.handle;
    lib.samples.emplace(handle, std::move(sample));
    return succeed<HSAMPLE>(handle);
}

BASSDEF(void) BASS_SampleFree(HSAMPLE handle)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Sample* sample = lib.sample(handle);
    if (!sample) {
        setError(BASS_ERROR_HANDLE);
        return;
    }
    const std::vector<HCHANNEL> channels = sample->channels;
    for (const HCHANNEL ch : channels)
        lib.freeChannel(ch);
    lib.samples.erase(handle);
    setError(BASS_OK);
}

BASSDEF(BOOL) BASS_SampleGetInfo(HSAMPLE handle, BASS_SAMPLE* info)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    const Sample* sample = lib.sample(handle);
    if (!sample)
        return fail(BASS_ERROR_HANDLE);
    if (!info)
        return fail(BASS_ERROR_ILLPARAM);
    *info = sample->info;
    return succeed<BOOL>(TRUE);
}

// Changes the defaults of channels obtained from now on; the length, the
// maximum and the format flags stay as loaded.
BASSDEF(BOOL) BASS_SampleSetInfo(HSAMPLE handle, BASS_SAMPLE* info)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Sample* sample = lib.sample(handle);
    if (!sample)
        return fail(BASS_ERROR_HANDLE);
    if (!info)
        return fail(BASS_ERROR_ILLPARAM);
    BASS_SAMPLE& own = sample->info;
    own.freq = std::clamp<DWORD>(info->freq, 100, 100000);
    own.volume = std::min<DWORD>(info->volume, 100);
    own.pan = std::clamp(info->pan, -100, 100);
    own.flags = (own.flags & ~kChangeableFlags) | (info->flags & kChangeableFlags);
    own.mode3d = info->mode3d;
    own.mindist = info->mindist;
    own.maxdist = info->maxdist;
    own.iangle = info->iangle;
    own.oangle = info->oangle;
    own.outvol = info->outvol;
    own.vam = info->vam;
    own.priority = info->priority;
    return succeed<BOOL>(TRUE);
}

// A channel to play the sample on, with the sample's defaults, not yet
// playing. While fewer than `max` of the sample's channels sound, this is a
// new channel, or with onlynew FALSE one of its stopped channels again. When
// `max` channels sound, an override flag of the sample picks one of them to
// stop and replace; without one there is no channel (BASS_ERROR_NOCHAN).
BASSDEF(HCHANNEL) BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Sample* sample = lib.sample(handle);
    if (!sample)
        return fail<HCHANNEL>(BASS_ERROR_HANDLE, 0);

    std::vector<Channel*> sounding;
    Channel* idle = nullptr;
    for (const HCHANNEL h : sample->channels) {
        Channel* ch = lib.channel(h);
        if (ch->state == BASS_ACTIVE_STOPPED) {
            if (!idle)
                idle = ch;
        } else {
            sounding.push_back(ch);
        }
    }

    if (sounding.size() >= sample->info.max) {
        const DWORD mode = sample->info.flags & kOverrideMask;
        if (mode == 0 || sounding.empty())
            return fail<HCHANNEL>(BASS_ERROR_NOCHAN, 0);
        Channel* victim = sounding.front();
        for (Channel* ch : sounding) {
            if (mode == BASS_SAMPLE_OVER_VOL ? ch->volume < victim->volume : ch->position > victim->position)
                victim = ch;
        }
        lib.freeChannel(victim->handle);
        sample = lib.sample(handle);
    } else if (idle && !onlynew) {
        applyDefaults(*idle, *sample);
        rewindChannel(*idle);
        return succeed<HCHANNEL>(idle->handle);
    } else if (idle) {
        // A stopped channel holds no playback; onlynew wants a fresh handle.
        lib.freeChannel(idle->handle);
        sample = lib.sample(handle);
    }

    auto ch = std::make_unique<Channel>();
    ch->handle = lib.newHandle();
    ch->sample = handle;
    ch->data = sample->data;
    applyDefaults(*ch, *sample);
    const HCHANNEL result = ch->handle;
    sample->channels.push_back(result);
    lib.channels.emplace(result, std::move(ch));
    return succeed<HCHANNEL>(result);
}

BASSDEF(BOOL) BASS_SampleStop(HSAMPLE handle)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    const Sample* sample = lib.sample(handle);
    if (!sample)
        return fail(BASS_ERROR_HANDLE);
    for (const HCHANNEL h : sample->channels) {
        Channel* ch = lib.channel(h);
        ch->state = BASS_ACTIVE_STOPPED;
        rewindChannel(*ch);
    }
    return succeed<BOOL>(TRUE);
}
