/*
 * Holds the library's one shared state and each thread's last error code, and gives out, looks up
 * and frees handles. Lookups return null for an unknown handle.
 */
#include "library.h"

#include <algorithm>

namespace kaudio {

namespace {
// Per thread, so BASS_ErrorGetCode reports only the calling thread's own last call.
thread_local DWORD lastError = BASS_OK;
}

void setError(DWORD code) { lastError = code; }

Library& library()
{
    static Library instance;
    return instance;
}

DWORD Library::newHandle()
{
    // Handles are never reused within a run (a stale handle must not reach a
    // newer object); 0 is never a handle.
    for (;;) {
        const DWORD handle = nextHandle++;
        // After the counter wraps, 0 and handles still in use are skipped.
        if (handle != 0 && !channels.count(handle) && !samples.count(handle))
            return handle;
    }
}

Channel* Library::channel(DWORD handle)
{
    const auto it = channels.find(handle);
    return it == channels.end() ? nullptr : it->second.get();
}

Sample* Library::sample(HSAMPLE handle)
{
    const auto it = samples.find(handle);
    return it == samples.end() ? nullptr : &it->second;
}

void Library::freeChannel(DWORD handle)
{
    const auto it = channels.find(handle);
    if (it == channels.end())
        return;
    // A stream's sample is 0, never a handle, so only a sample's channel is removed from its
    // owner's list.
    if (Sample* owner = sample(it->second->sample)) {
        auto& list = owner->channels;
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    }
    channels.erase(it);
}

void rewindChannel(Channel& channel)
{
    channel.position = 0.0;
    if (channel.decoder) {
        channel.ahead.clear();
        // A failed rewind leaves the stream with no frames, so the mixer stops it.
        channel.decoderEnded = !channel.decoder->rewind();
    }
}

}  // namespace kaudio

using namespace kaudio;

BASSDEF(DWORD) BASS_ErrorGetCode(void) { return kaudio::lastError; }
