// Feeds arbitrary bytes to the camera-track reader. Reading always succeeds
// from a buffer and keeps at most 50 tracks of at most 150 points, each with
// the segments its points make; every track is then flown for a while, with
// steps short and long, and the shot list is drawn from the tracks read.
#include "scene/camera_tracks.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    auto set = std::make_unique<CameraTrackSet>();
    // The reader takes the buffer it is given even when it is empty.
    static const BYTE kNothing = 0;
    Check(set->ReadTracks(nullptr, size ? data : &kNothing, DWORD(size)) == S_OK);
    Check(set->trackCount >= 0 && set->trackCount <= kMaxCameraTracks && set->currentTrack == 0);
    for (int t = 0; t < set->trackCount; ++t) {
        const CameraTrack& track = set->tracks[t];
        Check(track.pointCount <= kMaxTrackPoints);
        Check(track.segmentCount == (track.pointCount < 2 ? 0 : (track.pointCount - 1) / 3));
    }

    for (int t = 0; t < set->trackCount; ++t) {
        set->StartTrack(t, 0);
        for (float dt : {0.0f, 0.5f, 3.0f, 1e4f, 0.25f}) {
            set->AdvanceCamera(dt);
            const CameraTrack* track = set->Playable(t);
            if (track)
                Check(set->segment >= 0 && set->segment < track->segmentCount);
        }
    }
    ShotList shots;
    shots.Build(*set);
    Check(shots.count > 0 && shots.count <= kMaxShots);
    return 0;
}
