// ESA clips and their playback: the clip clock, the bone poses and the
// re-skinning of the vertex buffers on the processor.
#include "model/model.h"

#include "d3dx8.h"
#include "model/file_block.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPositionKeyBytes = 4 + 12;
constexpr size_t kRotationKeyBytes = 4 + 16;

bool ReadTrack(ByteReader& r, BoneTrack& t)
{
    const int32_t positionCount = r.I32();
    if (!r.CanHold(positionCount, kPositionKeyBytes))
        return false;
    t.positionKeys.resize(size_t(positionCount));
    for (PositionKey& k : t.positionKeys) {
        k.time = r.I32();
        k.position.x = r.F32();
        k.position.y = r.F32();
        k.position.z = r.F32();
    }
    const int32_t rotationCount = r.I32();
    if (!r.CanHold(rotationCount, kRotationKeyBytes))
        return false;
    t.rotationKeys.resize(size_t(rotationCount));
    for (RotationKey& k : t.rotationKeys) {
        k.time = r.I32();
        k.rotation.x = r.F32();
        k.rotation.y = r.F32();
        k.rotation.z = r.F32();
        k.rotation.w = r.F32();
    }
    // A track without keys cannot pose its bone.
    return r.Ok() && positionCount > 0 && rotationCount > 0;
}

bool AnyNonZero(const Vector3& v) { return v.x != 0 || v.y != 0 || v.z != 0; }

const D3DXVECTOR3* AsD3DX(const Vector3* v) { return reinterpret_cast<const D3DXVECTOR3*>(v); }
D3DXVECTOR3* AsD3DX(Vector3* v) { return reinterpret_cast<D3DXVECTOR3*>(v); }
const D3DXMATRIX* AsD3DX(const Matrix4* m) { return reinterpret_cast<const D3DXMATRIX*>(m); }

}  // namespace

Matrix4 EvaluateBonePose(const BoneTrack& track, float time, float keyInterval)
{
    Matrix4 pose;
    MatrixIdentity(pose);
    const int positionCount = int(track.positionKeys.size());
    const int rotationCount = int(track.rotationKeys.size());
    if (positionCount == 0 || rotationCount == 0)
        return pose;

    // Key b is the one at or before the time; past the end of a track (a clip
    // whose keys stop short of its length, or the time exactly at the end)
    // the last key holds.
    float slot = keyInterval > 0 ? time / keyInterval : 0.0f;
    if (!(slot >= 0))
        slot = 0;
    const int b = slot >= float(positionCount) ? positionCount : int(slot);
    const int p0 = std::min(b, positionCount - 1), p1 = std::min(b + 1, positionCount - 1);
    const int r0 = std::min(b, rotationCount - 1), r1 = std::min(b + 1, rotationCount - 1);

    const PositionKey& k0 = track.positionKeys[size_t(p0)];
    const PositionKey& k1 = track.positionKeys[size_t(p1)];
    float f = 0;
    const int64_t span = int64_t(k1.time) - int64_t(k0.time);
    if (p1 != p0 && span != 0)
        f = (time - float(k0.time)) / float(span);

    D3DXQUATERNION q;
    const Quaternion& q0 = track.rotationKeys[size_t(r0)].rotation;
    const Quaternion& q1 = track.rotationKeys[size_t(r1)].rotation;
    D3DXQuaternionSlerp(&q, reinterpret_cast<const D3DXQUATERNION*>(&q0), reinterpret_cast<const D3DXQUATERNION*>(&q1),
                        r1 != r0 ? f : 0.0f);
    D3DXMatrixRotationQuaternion(reinterpret_cast<D3DXMATRIX*>(&pose), &q);
    pose._41 = k0.position.x + (k1.position.x - k0.position.x) * f;
    pose._42 = k0.position.y + (k1.position.y - k0.position.y) * f;
    pose._43 = k0.position.z + (k1.position.z - k0.position.z) * f;
    return pose;
}

HRESULT Model::LoadEsa(const char* path, BYTE* buffer, DWORD size)
{
    const FileBlock file(path, buffer, size);
    if (!file.Held()) {
        std::fputs("Couldn't open the model file.\n", stderr);
        return E_FAIL;
    }

    ByteReader r = file.Reader();
    char magic[4];
    r.Bytes(magic, 4);
    const uint16_t version = r.U16();
    if (!r.Ok() || std::memcmp(magic, "esa", 4) != 0 || version != 0x0300)
        return E_FAIL;

    AnimationClip clip;
    clip.length = r.I32();
    clip.keyInterval = r.I32();
    // The clip clock wraps by the length and the keys are found through the
    // interval: neither can be zero or negative.
    if (!r.Ok() || clip.length <= 0 || clip.keyInterval <= 0)
        return E_FAIL;
    if (!r.CanHold(boneCount, 8))
        return E_FAIL;
    clip.tracks.resize(size_t(boneCount));
    for (BoneTrack& t : clip.tracks)
        if (!ReadTrack(r, t))
            return E_FAIL;

    clips.push_back(std::move(clip));
    ++clipCount;
    time = 0;
    return S_OK;
}

void Model::SelectClip(int index)
{
    if (index < 0 || index >= clipCount)
        return;
    currentClip = index;
    time = 0;
}

void Model::SetTime(float t)
{
    time = t;
    Advance(0);
}

void Model::Advance(float dt)
{
    if (boneCount == 0 || clipCount == 0)
        return;
    time += dt;
    if (!std::isfinite(time))
        time = 0;
    // Take whole clip lengths off while the time lies beyond the end; a time
    // equal to the length stays. The remainder is exact, so this is the same
    // as subtracting one length at a time, without looping on a huge time.
    const float length = ClipLength();
    if (length < time) {
        const float rest = std::fmod(time, length);
        time = rest == 0 ? length : rest;
    }
    dirty = true;
}

float Model::ClipLength() const
{
    if (clipCount == 0 || currentClip < 0 || currentClip >= clipCount)
        return 0;
    return float(clips[size_t(currentClip)].length);
}

float Model::KeyInterval() const
{
    if (clipCount == 0 || currentClip < 0 || currentClip >= clipCount)
        return 0;
    return float(clips[size_t(currentClip)].keyInterval);
}

void Model::Skin()
{
    if (clipCount == 0 || currentClip < 0 || currentClip >= clipCount) {
        dirty = false;
        return;
    }
    const AnimationClip& clip = clips[size_t(currentClip)];

    // Stage 1: every bone's pose at the current time. A clip loaded before a
    // different skeleton may have fewer tracks: the other bones keep theirs.
    const size_t posed = std::min({size_t(std::max(boneCount, 0)), bones.size(), clip.tracks.size()});
    for (size_t i = 0; i < posed; ++i)
        bones[i].pose = EvaluateBonePose(clip.tracks[i], time, KeyInterval());

    // Stage 2: the vertices. Zero results are never written, which keeps
    // unweighted vertices and normals without bone normals where they were.
    for (MeshObject& o : objects) {
        if (o.vertices.empty() || o.bufferVertexCount <= 0)
            continue;
        ModelVertex* out = static_cast<ModelVertex*>(g_bufferPool.LockVertexBuffer(o.vertexBuffer));
        if (!out)
            continue;
        int32_t k = 0;
        for (SkinVertex& v : o.vertices) {
            Vector3 s = {0, 0, 0};
            for (const BoneWeight& w : v.weights) {
                if (size_t(w.bone) >= bones.size())
                    continue;
                Vector3 p;
                D3DXVec3TransformCoord(AsD3DX(&p), AsD3DX(&w.offset), AsD3DX(&bones[size_t(w.bone)].pose));
                s.x += w.weight * p.x;
                s.y += w.weight * p.y;
                s.z += w.weight * p.z;
            }
            for (VertexNormal& n : v.normals) {
                n.skinnedNormal = {0, 0, 0};
                if (!n.boneNormals.empty() && size_t(n.boneNormals[0].bone) < bones.size())
                    D3DXVec3TransformNormal(AsD3DX(&n.skinnedNormal), AsD3DX(&n.boneNormals[0].normal),
                                            AsD3DX(&bones[size_t(n.boneNormals[0].bone)].pose));
                Vec3Cross(Vector3{-1, 0, 0}, n.skinnedNormal, n.tangent);
            }
            const bool moved = AnyNonZero(s);
            for (const VertexVariant& variant : v.variants) {
                ModelVertex& mv = out[k];
                if (moved) {
                    mv.x = s.x;
                    mv.y = s.y;
                    mv.z = s.z;
                }
                const VertexNormal& n = v.normals[size_t(variant.normal)];
                if (AnyNonZero(n.skinnedNormal)) {
                    mv.nx = n.skinnedNormal.x;
                    mv.ny = n.skinnedNormal.y;
                    mv.nz = n.skinnedNormal.z;
                    mv.t2x = n.tangent.x;
                    mv.t2y = n.tangent.y;
                    mv.t2z = n.tangent.z;
                }
                ++k;
            }
        }
        g_bufferPool.UnlockVertexBuffer(o.vertexBuffer);
    }
    dirty = false;
}
