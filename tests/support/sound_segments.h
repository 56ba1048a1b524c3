// Runs of sound in a recording: stereo float frames at 44.1 kHz, as SDL's
// disk driver writes them.
#pragma once

#include <cstddef>
#include <vector>

namespace testsupport {

// A run of frames that sound, separated from the next by silence.
struct Segment {
    size_t start = 0;  // first frame
    size_t end = 0;    // one past the last frame
    double seconds() const { return double(end - start) / 44100.0; }
};

// The runs of sound in interleaved stereo `pcm`: a frame sounds when either
// side reaches `threshold`; a silence of `minGapFrames` or fewer does not
// split a run.
std::vector<Segment> FindSegments(const std::vector<float>& pcm, size_t minGapFrames = 441, float threshold = 0.01f);

}  // namespace testsupport
