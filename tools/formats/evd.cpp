/*
 * Serialises camera tracks: a track count, then for each track a packed count field, three flag
 * bytes and its points, each point with an optional target.
 */
#include "kformats/evd.h"

#include "kformats/byte_writer.h"

#include <stdexcept>

namespace kformats {

std::vector<uint8_t> WriteEvd(const std::vector<EvdTrack>& tracks)
{
    ByteWriter w;
    w.I32(int32_t(tracks.size()));
    for (const EvdTrack& t : tracks) {
        if (t.points.size() > 0xFFFF)
            throw std::invalid_argument("a track holds at most 65535 points");
        // The point count sits in the low 16 bits and countHighBits above it; 7 points with
        // countHighBits 2 give 0x00020007.
        w.U32(uint32_t(t.countHighBits) << 16 | uint32_t(t.points.size()));
        w.U8(t.flagA);
        w.U8(t.excluded);
        w.U8(t.fixedEye);
        for (const EvdPoint& p : t.points) {
            for (float f : p.position)
                w.F32(f);
            w.U8(p.hasTarget);
            if (p.hasTarget == 1)
                for (float f : p.target)
                    w.F32(f);
            w.F32(p.speed);
            w.F32(p.wait);
        }
    }
    return std::move(w.bytes);
}

}  // namespace kformats
