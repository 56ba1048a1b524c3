/*
 * Writes the trees as a 32-bit count followed, for each tree, by x, y, z and size as floats and
 * then kind as a 32-bit integer.
 */
#include "kformats/ebl.h"

#include "kformats/byte_writer.h"

namespace kformats {

std::vector<uint8_t> WriteEbl(const std::vector<EblTree>& trees)
{
    ByteWriter w;
    w.I32(int32_t(trees.size()));
    for (const EblTree& t : trees) {
        w.F32(t.x);
        w.F32(t.y);
        w.F32(t.z);
        w.F32(t.size);
        w.I32(t.kind);
    }
    return std::move(w.bytes);
}

}  // namespace kformats
