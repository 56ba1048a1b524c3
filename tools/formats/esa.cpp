/*
 * Serialises an animation clip through ByteWriter: a four-byte tag, the version, the length and
 * the key interval, then for each track its position keys and its rotation keys, each list led by
 * its count.
 */
#include "kformats/esa.h"

#include "kformats/byte_writer.h"

namespace kformats {

std::vector<uint8_t> WriteEsa(const EsaFile& file)
{
    ByteWriter w;
    // The three letters and their terminating zero.
    w.Raw("esa", 4);
    w.U16(file.version);
    w.I32(file.length);
    w.I32(file.keyInterval);
    for (const EsaTrack& t : file.tracks) {
        w.I32(int32_t(t.positionKeys.size()));
        for (const EsaPositionKey& k : t.positionKeys) {
            w.I32(k.time);
            for (float f : k.position)
                w.F32(f);
        }
        w.I32(int32_t(t.rotationKeys.size()));
        for (const EsaRotationKey& k : t.rotationKeys) {
            w.I32(k.time);
            for (float f : k.rotation)
                w.F32(f);
        }
    }
    return std::move(w.bytes);
}

}  // namespace kformats
