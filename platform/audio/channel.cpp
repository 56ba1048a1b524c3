// Channels: streams and the channels of samples.
#include "library.h"

#include <algorithm>

using namespace kaudio;

BASSDEF(DWORD) BASS_ChannelIsActive(DWORD handle)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    const Channel* ch = lib.channel(handle);
    if (!ch)
        return fail<DWORD>(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    return succeed<DWORD>(ch->state);
}

// Starts or resumes a channel. It starts from its first frame when `restart`
// is set or when it had stopped (at its end or by BASS_SampleStop).
BASSDEF(BOOL) BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = lib.channel(handle);
    if (!ch)
        return fail(BASS_ERROR_HANDLE);
    if (restart || ch->state == BASS_ACTIVE_STOPPED)
        rewindChannel(*ch);
    ch->state = BASS_ACTIVE_PLAYING;
    // Started by a sync procedure: the mixer plays it from the frame at which
    // the sync fell, within the block it is mixing.
    // Otherwise, paced by the program's clock, it begins at the frame of the
    // clock's reading.
    if (lib.deliveringSyncs && std::this_thread::get_id() == lib.mixerThread)
        ch->startInBlock = std::max(lib.syncFrame, ch->mixedUpTo);
    else if (pacing::paced())
        ch->startFrame = pacing::frameNow();
    return succeed<BOOL>(TRUE);
}

// Of a channel's flags only BASS_SAMPLE_LOOP can change.
BASSDEF(BOOL) BASS_ChannelSetFlags(DWORD handle, DWORD flags)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = lib.channel(handle);
    if (!ch)
        return fail(BASS_ERROR_HANDLE);
    ch->loop = (flags & BASS_SAMPLE_LOOP) != 0;
    return succeed<BOOL>(TRUE);
}

// Values out of range are clamped to it. A pan of -1 leaves the pan as it
// is, like -101: callers pass -1 for "unchanged" throughout.
BASSDEF(BOOL) BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = lib.channel(handle);
    if (!ch)
        return fail(BASS_ERROR_HANDLE);
    if (freq == 0)
        ch->freq = ch->originalFreq;
    else if (freq != -1)
        ch->freq = static_cast<uint32_t>(std::clamp(freq, 100, 100000));
    if (volume != -1)
        ch->volume = std::clamp(volume, 0, 100);
    if (pan != -1 && pan != -101)
        ch->pan = std::clamp(pan, -100, 100);
    return succeed<BOOL>(TRUE);
}

// Only BASS_SYNC_END is supported. The procedure is called on the mixing
// thread each time the channel reaches its end (also when it loops), and
// once only with BASS_SYNC_ONETIME.
BASSDEF(HSYNC) BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, DWORD user)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = lib.channel(handle);
    if (!ch)
        return fail<HSYNC>(BASS_ERROR_HANDLE, 0);
    if ((type & 0xffff) != BASS_SYNC_END || (type & BASS_SYNC_MESSAGE))
        return fail<HSYNC>(BASS_ERROR_ILLTYPE, 0);
    if (!proc)
        return fail<HSYNC>(BASS_ERROR_ILLPARAM, 0);
    Sync sync;
    sync.handle = lib.newHandle();
    sync.type = type;
    sync.proc = proc;
    sync.user = user;
    ch->syncs.push_back(sync);
    return succeed<HSYNC>(sync.handle);
}
