/*
 * Scans interleaved stereo frames once. A run opens at the first loud frame after silence and
 * closes, one past its last loud frame, when the next loud frame comes after too long a gap.
 */
#include "sound_segments.h"

#include <cmath>

namespace testsupport {

std::vector<Segment> FindSegments(const std::vector<float>& pcm, size_t minGapFrames, float threshold)
{
    std::vector<Segment> segments;
    size_t lastLoud = 0;
    bool open = false;
    // The frame count is pcm.size() / 2, so a trailing odd sample is never looked at.
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        if (std::fabs(pcm[2 * i]) < threshold && std::fabs(pcm[2 * i + 1]) < threshold)
            continue;
        if (open && i - lastLoud > minGapFrames) {
            segments.back().end = lastLoud + 1;
            open = false;
        }
        if (!open) {
            segments.push_back({i, i + 1});
            open = true;
        }
        lastLoud = i;
    }
    if (open)
        segments.back().end = lastLoud + 1;
    return segments;
}

}  // namespace testsupport
