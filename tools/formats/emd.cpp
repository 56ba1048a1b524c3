/*
 * Writes an EMD model: a 4-byte tag and a version, then materials, bones and objects, each list
 * preceded by its 32-bit count. The nested lists inside a vertex or group are written the same way
 * through ByteWriter. Before writing a normal or a group, it checks that parallel lists have equal
 * lengths and throws invalid_argument otherwise, which leaves the partly filled writer unused.
 */
#include "kformats/emd.h"

#include "kformats/byte_writer.h"

namespace kformats {

namespace {

void Floats(ByteWriter& w, const Float3& v)
{
    for (float f : v)
        w.F32(f);
}

void Triangles(ByteWriter& w, const std::vector<std::array<int32_t, 3>>& triangles)
{
    for (const auto& t : triangles)
        for (int32_t i : t)
            w.I32(i);
}

}  // namespace

std::vector<uint8_t> WriteEmd(const EmdFile& file)
{
    ByteWriter w;
    // Copies the three letters together with the literal's zero terminator.
    w.Raw("emd", 4);  // the three letters and their zero
    w.U16(file.version);
    w.I32(int32_t(file.materials.size()));
    for (const EmdMaterial& m : file.materials) {
        Floats(w, m.ambient);
        Floats(w, m.diffuse);
        Floats(w, m.specular);
        w.F32(m.power);
        w.I32(m.tileU);
        w.I32(m.tileV);
        w.String(m.texture);
        w.String(m.secondTexture);
    }
    w.I32(int32_t(file.bones.size()));
    for (const EmdBone& b : file.bones) {
        w.String(b.name);
        w.I32(b.parent);
    }
    w.I32(int32_t(file.objects.size()));
    for (const EmdObject& o : file.objects) {
        w.String(o.name);
        w.I32(int32_t(o.vertices.size()));
        for (const EmdVertex& v : o.vertices) {
            // Each vertex writes its position, then counted weights, counted normals and counted
            // UV channels, in that order.
            Floats(w, v.position);
            w.I32(int32_t(v.weights.size()));
            for (const EmdWeight& weight : v.weights) {
                w.I32(weight.bone);
                w.F32(weight.weight);
                Floats(w, weight.offset);
            }
            w.I32(int32_t(v.normals.size()));
            for (const EmdNormal& n : v.normals) {
                // No count is written for bone normals, so their number must equal the vertex's
                // weight count, which has already been written.
                if (n.boneNormals.size() != v.weights.size())
                    throw std::invalid_argument("a normal needs one bone normal per weight of its vertex");
                Floats(w, n.normal);
                for (const EmdBoneNormal& bn : n.boneNormals) {
                    w.I32(bn.bone);
                    w.F32(bn.weight);
                    Floats(w, bn.normal);
                }
            }
            w.I32(int32_t(v.channels.size()));
            for (const auto& channel : v.channels) {
                // Each channel has its own count of UV pairs.
                w.I32(int32_t(channel.size()));
                for (const auto& uv : channel) {
                    w.F32(uv[0]);
                    w.F32(uv[1]);
                }
            }
        }
        w.I32(int32_t(o.groups.size()));
        for (const EmdGroup& g : o.groups) {
            // The position triangle count is the only count written for the group, so the normal
            // list and every channel list must have the same length.
            const size_t count = g.positionTriangles.size();
            if (g.normalTriangles.size() != count)
                throw std::invalid_argument("a group needs one normal triple per triangle");
            for (const auto& channel : g.channelTriangles)
                if (channel.size() != count)
                    throw std::invalid_argument("a group needs one channel triple per triangle and channel");
            w.I32(g.material);
            w.I32(int32_t(count));
            Triangles(w, g.positionTriangles);
            Triangles(w, g.normalTriangles);
            // The number of channels is written, then each channel's triangles with no count of
            // their own.
            w.I32(int32_t(g.channelTriangles.size()));
            for (const auto& channel : g.channelTriangles)
                Triangles(w, channel);
        }
    }
    return std::move(w.bytes);
}

}  // namespace kformats
