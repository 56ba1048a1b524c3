// EMD loading: parse the whole file into local records, check every index the
// drawing and skinning will follow, then expand the objects into their
// buffers and hand everything to the model at once. A file that cannot be
// used leaves the model's mesh as it was.
#include "model/model.h"

#include "media/archive_settings.h"
#include "media/rar_reader.h"
#include "model/file_block.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kTextureDirectory[] = "Texture\\";

// Smallest sizes of the file's records, for the count checks.
constexpr size_t kMaterialBytes = 9 * 4 + 4 + 4 + 4 + 1 + 1;
// Each minimum counts the fixed fields plus one byte for each inline string's terminator. A
// material is nine colour floats, the power, both tile flags and two empty names: 36 + 4 + 4 + 4 +
// 1 + 1 = 50 bytes.
constexpr size_t kBoneBytes = 1 + 4;
constexpr size_t kObjectBytes = 1 + 4 + 4;
constexpr size_t kVertexBytes = 12 + 4 + 4 + 4;
constexpr size_t kWeightBytes = 4 + 4 + 12;
constexpr size_t kNormalBytes = 12;
constexpr size_t kChannelBytes = 4;
constexpr size_t kPairBytes = 8;
constexpr size_t kGroupBytes = 4 + 4 + 4;
constexpr size_t kTriangleBytes = 2 * 12;
constexpr size_t kTriangleChannelBytes = 12;

Vector3 ReadVector3(ByteReader& r)
{
    Vector3 v;
    v.x = r.F32();
    v.y = r.F32();
    v.z = r.F32();
    return v;
}

D3DCOLORVALUE ReadColour(ByteReader& r)
{
    D3DCOLORVALUE c;
    c.r = r.F32();
    c.g = r.F32();
    c.b = r.F32();
    // Only RGB is stored; alpha is always 1.
    c.a = 1.0f;
    return c;
}

void SetTextureName(TextureHandle& handle, const char* name)
{
    // The texture is only named here, with index -1. Model::LoadTextures looks it up later under
    // "Texture\\" plus this name.
    std::snprintf(handle.name, sizeof handle.name, "%s", name);
    std::snprintf(handle.path, sizeof handle.path, "%s", kTextureDirectory);
    handle.index = -1;
}

bool ReadMaterial(ByteReader& r, ModelMaterial& m)
{
    m.material.Ambient = ReadColour(r);
    m.material.Diffuse = ReadColour(r);
    m.material.Specular = ReadColour(r);
    m.material.Emissive = D3DCOLORVALUE{0, 0, 0, 0};
    r.F32();  // the stored power is not used
    m.material.Power = 50.0f;
    m.tileU = r.I32();
    m.tileV = r.I32();
    char first[128], second[128];
    if (!r.String(first, sizeof first) || !r.String(second, sizeof second))
        return false;
    SetTextureName(m.texture, first);
    SetTextureName(m.secondTexture, second);
    return r.Ok();
}

bool ReadVertex(ByteReader& r, int32_t boneCount, SkinVertex& v)
{
    v.position = ReadVector3(r);
    const int32_t weightCount = r.I32();
    // CanHold runs before resize, so a huge or negative count fails instead of allocating.
    if (!r.CanHold(weightCount, kWeightBytes))
        return false;
    v.weights.resize(size_t(weightCount));
    for (BoneWeight& w : v.weights) {
        w.bone = r.I32();
        w.weight = r.F32();
        w.offset = ReadVector3(r);
        // Bone indices are checked against the file's bone count so that skinning can index the
        // bones without further tests.
        if (w.bone < 0 || w.bone >= boneCount)
            return false;
    }
    const int32_t normalCount = r.I32();
    // Each normal carries one bone normal per weight, so its minimum size grows with the weight
    // count. With 2 weights, each normal needs 12 + 2 × 20 = 52 bytes.
    if (!r.CanHold(normalCount, kNormalBytes + size_t(weightCount) * kWeightBytes))
        return false;
    v.normals.resize(size_t(normalCount));
    for (VertexNormal& n : v.normals) {
        n.normal = ReadVector3(r);
        n.skinnedNormal = {0, 0, 0};
        n.tangent = {0, 0, 0};
        n.boneNormals.resize(size_t(weightCount));
        for (BoneNormal& bn : n.boneNormals) {
            bn.bone = r.I32();
            bn.weight = r.F32();
            bn.normal = ReadVector3(r);
            if (bn.bone < 0 || bn.bone >= boneCount)
                return false;
        }
    }
    const int32_t channelCount = r.I32();
    if (!r.CanHold(channelCount, kChannelBytes))
        return false;
    v.channels.resize(size_t(channelCount));
    for (auto& channel : v.channels) {
        const int32_t pairCount = r.I32();
        if (!r.CanHold(pairCount, kPairBytes))
            return false;
        channel.resize(size_t(pairCount));
        for (TexturePair& pair : channel) {
            pair.u = r.F32();
            pair.v = r.F32();
        }
    }
    return r.Ok();
}

bool ReadTriangleList(ByteReader& r, int32_t triangleCount, std::vector<int32_t>& out)
{
    // The caller has already bounded `triangleCount` by the bytes left. A negative count cannot
    // reach this point.
    out.resize(size_t(triangleCount) * 3);
    for (int32_t& i : out)
        i = r.I32();
    return r.Ok();
}

bool ReadGroup(ByteReader& r, const std::vector<ModelMaterial>& materials, FaceGroup& g)
{
    g.material = r.I32();
    g.triangleCount = r.I32();
    // A material of -1 means the group has none. Any other value must index the materials read
    // before it.
    if (g.material < -1 || g.material >= int32_t(materials.size()))
        return false;
    if (!r.CanHold(g.triangleCount, kTriangleBytes))
        return false;
    // Position and normal corners are read back to back, 3 per triangle each.
    if (!ReadTriangleList(r, g.triangleCount, g.positionTriangles) ||
        !ReadTriangleList(r, g.triangleCount, g.normalTriangles))
        return false;
    const int32_t channelCount = r.I32();
    if (!r.Ok() || channelCount < 0)
        return false;
    // A group without triangles may still name channels; they hold nothing.
    if (g.triangleCount > 0 && !r.CanHold(channelCount, size_t(g.triangleCount) * kTriangleChannelBytes))
        return false;
    // With no triangles a channel holds no bytes, so the byte test cannot bound the count. A fixed
    // cap of 2^20 empty lists bounds it instead.
    if (g.triangleCount == 0 && channelCount > 1 << 20)
        return false;
    g.channelTriangles.resize(size_t(channelCount));
    for (auto& channel : g.channelTriangles)
        if (!ReadTriangleList(r, g.triangleCount, channel))
            return false;
    // Only the first texture's name decides translucency, and a group with no material is opaque.
    g.translucent = g.material != -1 && IsTranslucentTextureName(materials[size_t(g.material)].texture.name);
    return r.Ok();
}

// Looks (n, c0, c1) up in the vertex's variant list, appending it when new;
// the result is its position in that list.
int32_t VariantOf(SkinVertex& v, const VertexVariant& wanted)
{
    // A linear search, so the cost grows with the number of distinct uses of one vertex.
    for (size_t i = 0; i < v.variants.size(); ++i) {
        const VertexVariant& have = v.variants[i];
        if (have.normal == wanted.normal && have.channel0 == wanted.channel0 && have.channel1 == wanted.channel1)
            return int32_t(i);
    }
    v.variants.push_back(wanted);
    return int32_t(v.variants.size() - 1);
}

// Fills every corner's local index; false when a corner names a vertex,
// normal or coordinate pair that does not exist, or when the object would
// need more buffer vertices than 16-bit indices reach.
bool BuildVariants(MeshObject& o)
{
    const int32_t vertexCount = int32_t(o.vertices.size());
    int64_t total = 0;
    for (FaceGroup& g : o.groups) {
        const size_t corners = size_t(g.triangleCount) * 3;
        g.localTriangles.resize(corners);
        for (size_t k = 0; k < corners; ++k) {
            const int32_t p = g.positionTriangles[k];
            if (p < 0 || p >= vertexCount)
                return false;
            SkinVertex& v = o.vertices[size_t(p)];
            // A channel stays -1 when the vertex or the group lacks it. Only the first two
            // channels are ever used.
            VertexVariant wanted = {g.normalTriangles[k], -1, -1};
            if (wanted.normal < 0 || wanted.normal >= int32_t(v.normals.size()))
                return false;
            // A vertex with more channels than its group indexes simply has no
            // pair from the missing ones.
            for (int c = 0; c < 2; ++c) {
                if (int(v.channels.size()) <= c || int(g.channelTriangles.size()) <= c)
                    continue;
                const int32_t pair = g.channelTriangles[size_t(c)][k];
                if (pair < 0 || pair >= int32_t(v.channels[size_t(c)].size()))
                    return false;
                (c == 0 ? wanted.channel0 : wanted.channel1) = pair;
            }
            const size_t before = v.variants.size();
            g.localTriangles[k] = VariantOf(v, wanted);
            // `total` counts only variants added by this corner, so it ends as the object's buffer
            // vertex count. For example, a vertex used by three corners with the same normal but
            // two different first pairs adds 2.
            total += int64_t(v.variants.size() - before);
            if (total > kMaxObjectBufferVertices)
                return false;
        }
    }
    o.bufferVertexCount = int32_t(total);
    return true;
}

bool ReadObject(ByteReader& r, int32_t boneCount, const std::vector<ModelMaterial>& materials, MeshObject& o)
{
    // Parsing fails at the first bad vertex or group, and all of a vertex's fields are read before
    // any of its groups.
    if (!r.String(o.name, sizeof o.name))
        return false;
    const int32_t vertexCount = r.I32();
    if (!r.CanHold(vertexCount, kVertexBytes))
        return false;
    o.vertices.resize(size_t(vertexCount));
    for (SkinVertex& v : o.vertices)
        if (!ReadVertex(r, boneCount, v))
            return false;
    const int32_t groupCount = r.I32();
    if (!r.CanHold(groupCount, kGroupBytes))
        return false;
    o.groups.resize(size_t(groupCount));
    for (FaceGroup& g : o.groups)
        if (!ReadGroup(r, materials, g))
            return false;
    // The indices are resolved while the object is still local, so a bad corner fails the whole
    // file before any buffer is made.
    return BuildVariants(o);
}

void WriteObjectBuffers(MeshObject& o)
{
    if (o.bufferVertexCount == 0)
        return;
    // Variants are laid out vertex by vertex, in variant order.
    g_bufferPool.CreateVertexBuffer(o.vertexBuffer, kModelVertexFvf, UINT(o.bufferVertexCount));
    o.vertexBase.assign(o.vertices.size(), 0);
    ModelVertex* out = static_cast<ModelVertex*>(g_bufferPool.LockVertexBuffer(o.vertexBuffer));
    // `k` advances even when the lock fails, so `vertexBase` stays right for the index buffers.
    int32_t k = 0;
    for (size_t i = 0; i < o.vertices.size(); ++i) {
        const SkinVertex& v = o.vertices[i];
        o.vertexBase[i] = k;
        for (const VertexVariant& variant : v.variants) {
            if (out) {
                ModelVertex& mv = out[k];
                const Vector3& normal = v.normals[size_t(variant.normal)].normal;
                const TexturePair none = {0, 0};
                const TexturePair& t0 = variant.channel0 >= 0 ? v.channels[0][size_t(variant.channel0)] : none;
                const TexturePair& t1 = variant.channel1 >= 0 ? v.channels[1][size_t(variant.channel1)] : none;
                mv.x = v.position.x;
                mv.y = v.position.y;
                mv.z = v.position.z;
                mv.nx = normal.x;
                mv.ny = normal.y;
                mv.nz = normal.z;
                mv.colour = 0xFFFFFFFF;
                mv.u0 = t0.u;
                mv.v0 = t0.v;
                mv.u1 = t1.u;
                mv.v1 = t1.v;
                Vector3 third;
                // The third vector is the cross product of the fixed vector (0, 1, 1) with the
                // variant's normal.
                Vec3Cross(Vector3{0, 1, 1}, normal, third);
                mv.t2x = third.x;
                mv.t2y = third.y;
                mv.t2z = third.z;
            }
            ++k;
        }
    }
    if (out)
        g_bufferPool.UnlockVertexBuffer(o.vertexBuffer);

    for (FaceGroup& g : o.groups) {
        // A group without triangles gets no index buffer and is never drawn.
        if (g.triangleCount == 0)
            continue;
        const size_t corners = size_t(g.triangleCount) * 3;
        g.indexBuffer = g_bufferPool.CreateIndexBuffer(UINT(corners));
        WORD* indices = static_cast<WORD*>(g_bufferPool.LockIndexBuffer(g.indexBuffer));
        if (!indices)
            continue;
        for (size_t c = 0; c < corners; ++c)
            indices[c] = WORD(o.vertexBase[size_t(g.positionTriangles[c])] + g.localTriangles[c]);
        g_bufferPool.UnlockIndexBuffer(g.indexBuffer);
    }
}

void ObjectBox(MeshObject& o)
{
    if (o.vertices.empty())
        return;
    // The box is seeded from the first vertex so that it never includes a point that is not in the
    // mesh.
    o.boxMax = o.boxMin = o.vertices[0].position;
    for (const SkinVertex& v : o.vertices) {
        const Vector3& p = v.position;
        o.boxMax = {std::max(o.boxMax.x, p.x), std::max(o.boxMax.y, p.y), std::max(o.boxMax.z, p.z)};
        o.boxMin = {std::min(o.boxMin.x, p.x), std::min(o.boxMin.y, p.y), std::min(o.boxMin.z, p.z)};
    }
}

}  // namespace

bool IsTranslucentTextureName(const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0)
        return false;
    const char last = name[length - 1];
    // The test is on the last character only, in either case: "bark.TGA" and "moss.dds" both
    // count, "leaf.png" does not.
    return last == 'A' || last == 'a' || last == 's' || last == 'S';
}

HRESULT Model::LoadEmd(const char* path, BYTE* buffer, DWORD size)
{
    // The transforms and bone count are reset before the file is even opened.
    MatrixIdentity(rotation);
    MatrixIdentity(scaleMatrix);
    MatrixIdentity(world);
    boneCount = 0;

    const FileBlock file(path, buffer, size);
    if (!file.Held()) {
        std::fputs("Couldn't open the model file.\n", stderr);
        return E_FAIL;
    }

    ByteReader r = file.Reader();
    char magic[4];
    r.Bytes(magic, 4);
    const uint16_t version = r.U16();
    // The four compared bytes include the terminator of "emd", so the magic must be those three
    // letters followed by a zero byte.
    if (!r.Ok() || std::memcmp(magic, "emd", 4) != 0 || version != 0x0300)
        return E_FAIL;

    // The count is read as 32 bits but only its low 16 bits are kept.
    const uint16_t newMaterialCount = uint16_t(r.I32());
    if (!r.CanHold(newMaterialCount, kMaterialBytes))
        return E_FAIL;
    std::vector<ModelMaterial> newMaterials(newMaterialCount);
    for (ModelMaterial& m : newMaterials)
        if (!ReadMaterial(r, m))
            return E_FAIL;

    const int32_t newBoneCount = r.I32();
    if (!r.CanHold(newBoneCount, kBoneBytes))
        return E_FAIL;
    std::vector<ModelBone> newBones(static_cast<size_t>(newBoneCount));
    for (ModelBone& b : newBones) {
        if (!r.String(b.name, sizeof b.name))
            return E_FAIL;
        b.parent = r.I32();
        MatrixIdentity(b.pose);
    }

    int32_t newObjectCount = r.I32();
    if (!r.Ok() || newObjectCount < 0)
        return E_FAIL;
    // Objects past the cap are neither read nor checked.
    if (newObjectCount > kMaxMeshObjects)
        newObjectCount = kMaxMeshObjects;
    if (!r.CanHold(newObjectCount, kObjectBytes))
        return E_FAIL;
    std::vector<MeshObject> newObjects(static_cast<size_t>(newObjectCount));
    for (MeshObject& o : newObjects)
        if (!ReadObject(r, newBoneCount, newMaterials, o))
            return E_FAIL;

    // The file is good: expand it into buffers and take it over.
    for (MeshObject& o : newObjects) {
        WriteObjectBuffers(o);
        ObjectBox(o);
    }
    materialCount = newMaterialCount;
    materials = std::move(newMaterials);
    boneCount = newBoneCount;
    bones = std::move(newBones);
    objectCount = newObjectCount;
    objects = std::move(newObjects);

    // The model box starts at the first vertex of the first non-empty object, then grows by each
    // object's box. With no vertices at all, it keeps its previous value.
    bool first = true;
    for (const MeshObject& o : objects) {
        if (o.vertices.empty())
            continue;
        if (first) {
            boxMax = boxMin = o.vertices[0].position;
            first = false;
        }
        boxMax = {std::max(boxMax.x, o.boxMax.x), std::max(boxMax.y, o.boxMax.y), std::max(boxMax.z, o.boxMax.z)};
        boxMin = {std::min(boxMin.x, o.boxMin.x), std::min(boxMin.y, o.boxMin.y), std::min(boxMin.z, o.boxMin.z)};
    }

    // These are recomputed from the new box, once the new mesh is in place.
    RecomputeScaleMatrix();
    RecomputeWorld();
    return S_OK;
}

void Model::LoadTextures()
{
    MediaArchive archive = loadMediaArchive(kMainArchiveId);
    auto load = [&archive](TextureHandle& handle) {
        if (handle.name[0] == 0)
            return;  // no texture named: draws untextured
        // For example, directory "Texture\\" and name "wood.dds" give the archive entry
        // "Texture\\wood.dds".
        const std::string entry = std::string(handle.path) + handle.name;
        if (g_textureManager.holds(handle.name, handle.path)) {
            // Shared with an earlier material: the manager gives its row
            // without looking at the file, so the file is not unpacked again.
            const std::string name = handle.name, directory = handle.path;
            handle = g_textureManager.createFromMemory(nullptr, 0, name.c_str(), directory.c_str(), 1);
            return;
        }
        BYTE* data = nullptr;
        DWORD size = 0;
        if (!extractEntry(&data, &size, entry.c_str(), &archive, kMainArchivePassword))
            return;
        const std::string name = handle.name, directory = handle.path;
        handle = g_textureManager.createFromMemory(data, size, name.c_str(), directory.c_str(), 1);
        // The data is freed only after the texture has been created from it.
        std::free(data);
    };
    for (ModelMaterial& m : materials) {
        load(m.texture);
        load(m.secondTexture);
    }
}
