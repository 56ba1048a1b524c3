// The mixer: every playing channel is resampled (linear interpolation) to the
// output rate, scaled by its volume and pan, the global volume of its kind
// and the master volume, and summed.
//
// A channel's end is found while its block is mixed. The end syncs are then
// called with the mutex released, before the block is handed to the output,
// and a channel that a sync procedure starts is mixed from the very frame at
// which the ended channel stopped: an introduction followed by its loop plays
// without a gap.
#include "library.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kaudio {

namespace {

struct PendingSync {
    SYNCPROC* proc;
    HSYNC sync;
    DWORD channel;
    DWORD user;
    int frame;
};

constexpr size_t kDecodeChunk = 4096;

// A stream keeps the frames it has decoded but not yet played; this makes
// sure frame `index` (counted from the first kept frame) is there when the
// data has one. Decoding happens here, as the stream plays.
bool streamHasFrame(Channel& ch, size_t index)
{
    while (ch.ahead.size() / 2 <= index) {
        if (ch.decoderEnded)
            return false;
        if (ch.decoder->read(ch.ahead, kDecodeChunk) == 0)
            ch.decoderEnded = true;
    }
    return true;
}

size_t availableFrames(const Channel& ch) { return ch.decoder ? ch.ahead.size() / 2 : ch.data->frames; }

bool hasFrame(Channel& ch, size_t index) { return ch.decoder ? streamHasFrame(ch, index) : index < ch.data->frames; }

void frameAt(const Channel& ch, size_t index, float& left, float& right)
{
    if (ch.decoder) {
        left = ch.ahead[2 * index];
        right = ch.ahead[2 * index + 1];
    } else if (ch.data->channels == 1) {
        left = right = float(ch.data->pcm[index]) * (1.0f / 32768.0f);
    } else {
        left = float(ch.data->pcm[2 * index]) * (1.0f / 32768.0f);
        right = float(ch.data->pcm[2 * index + 1]) * (1.0f / 32768.0f);
    }
}

// Drops a stream's frames that lie behind the read position.
void compactStream(Channel& ch)
{
    const size_t played = std::min(static_cast<size_t>(ch.position), ch.ahead.size() / 2);
    if (played == 0)
        return;
    ch.ahead.erase(ch.ahead.begin(), ch.ahead.begin() + static_cast<std::ptrdiff_t>(played * 2));
    ch.position -= static_cast<double>(played);
}

void queueEndSyncs(Channel& ch, int frame, std::vector<PendingSync>& pending)
{
    for (auto it = ch.syncs.begin(); it != ch.syncs.end();) {
        if ((it->type & 0xffff) == BASS_SYNC_END) {
            pending.push_back({it->proc, it->handle, ch.handle, it->user, frame});
            if (it->type & BASS_SYNC_ONETIME) {
                it = ch.syncs.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Goes back to the first frame of a looping channel that has reached its end.
// False when there is nothing to play from the start either.
bool wrapAround(Channel& ch)
{
    const double length = static_cast<double>(availableFrames(ch));
    if (ch.decoder) {
        ch.position = std::max(0.0, ch.position - length);
        ch.ahead.clear();
        ch.decoderEnded = !ch.decoder->rewind();
    } else {
        ch.position = length > 0 ? std::fmod(ch.position, length) : 0.0;
    }
    return hasFrame(ch, static_cast<size_t>(ch.position));
}

void mixChannel(Library& lib, Channel& ch, float* out, int from, int to, std::vector<PendingSync>& pending)
{
    const bool isStream = ch.decoder != nullptr;
    const double kind = static_cast<double>(isStream ? lib.globalStreamVolume : lib.globalSampleVolume) / 100.0;
    const double gain = ch.volume / 100.0 * kind * lib.masterVolume.load() / 100.0;
    const float gainLeft = static_cast<float>(gain * (ch.pan > 0 ? (100 - ch.pan) / 100.0 : 1.0));
    const float gainRight = static_cast<float>(gain * (ch.pan < 0 ? (100 + ch.pan) / 100.0 : 1.0));
    const double step = static_cast<double>(ch.freq) / lib.outputRate;
    if (isStream)
        compactStream(ch);

    int i = from;
    for (; i < to; ++i) {
        size_t index = static_cast<size_t>(ch.position);
        if (!hasFrame(ch, index)) {
            queueEndSyncs(ch, i, pending);
            if (!ch.loop || !wrapAround(ch)) {
                ch.state = BASS_ACTIVE_STOPPED;
                rewindChannel(ch);
                break;
            }
            index = static_cast<size_t>(ch.position);
        }
        float l0, r0, l1, r1;
        frameAt(ch, index, l0, r0);
        // The next frame for the interpolation; the last frame is held.
        if (hasFrame(ch, index + 1))
            frameAt(ch, index + 1, l1, r1);
        else
            l1 = l0, r1 = r0;
        const float t = static_cast<float>(ch.position - static_cast<double>(index));
        out[2 * i] += (l0 + (l1 - l0) * t) * gainLeft;
        out[2 * i + 1] += (r0 + (r1 - r0) * t) * gainRight;
        ch.position += step;
    }
    ch.mixedUpTo = i;
}

}  // namespace

void mixBlock(float* out, int frames)
{
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    Library& lib = library();
    std::unique_lock<std::mutex> lock(lib.mutex);
    lib.mixerThread = std::this_thread::get_id();

    // Paced by the program's clock, a channel begins at its own frame, which
    // may lie within this block or after it.
    const bool paced = pacing::paced();
    const uint64_t blockStart = lib.outputFrames;
    std::vector<PendingSync> pending;
    for (auto& entry : lib.channels) {
        Channel& ch = *entry.second;
        ch.mixedUpTo = 0;
        ch.startInBlock = -1;
        if (ch.state != BASS_ACTIVE_PLAYING)
            continue;
        int from = 0;
        if (paced && ch.startFrame > blockStart) {
            if (ch.startFrame - blockStart >= static_cast<uint64_t>(frames))
                continue;
            from = static_cast<int>(ch.startFrame - blockStart);
        }
        mixChannel(lib, ch, out, from, frames, pending);
    }

    // Syncs can start channels that end at once and raise syncs again; a
    // bounded number of rounds keeps a pathological chain from spinning.
    for (int round = 0; round < 32 && !pending.empty(); ++round) {
        std::stable_sort(pending.begin(), pending.end(),
                         [](const PendingSync& a, const PendingSync& b) { return a.frame < b.frame; });
        const std::vector<PendingSync> batch = std::move(pending);
        pending.clear();
        lib.deliveringSyncs = true;
        for (const PendingSync& sync : batch) {
            lib.syncFrame = sync.frame;
            lock.unlock();
            sync.proc(sync.sync, sync.channel, 0, sync.user);
            lock.lock();
        }
        lib.deliveringSyncs = false;
        for (auto& entry : lib.channels) {
            Channel& ch = *entry.second;
            const int start = ch.startInBlock;
            ch.startInBlock = -1;
            if (start >= 0 && start < frames && ch.state == BASS_ACTIVE_PLAYING)
                mixChannel(lib, ch, out, start, frames, pending);
        }
    }
    lib.outputFrames += static_cast<uint64_t>(frames);
    lock.unlock();

    for (int i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace kaudio
