// Building the terrain's layer lists (texture splatting over a black base)
// and drawing them.
#include "terrain/terrain_data.h"

#include "media/archive_settings.h"
#include "media/rar_reader.h"
#include "render/buffer_pool.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The CPU-side lists of one layer, three vertices per triangle, kept until they are written to the
// device.
struct Staging {
    std::vector<LitVertex> opaque;
    std::vector<LitVertex> blend;
};

// Writes list `source` into a managed buffer of exactly its size, replacing
// whatever the list had before; an empty list keeps no buffer.
void Upload(IDirect3DDevice8* device, const std::vector<LitVertex>& source, IDirect3DVertexBuffer8*& buffer,
            int32_t& count)
{
    // The old buffer is released first so a rebuild does not leak it, and the count is zeroed so
    // any early return leaves the list drawn as empty.
    if (buffer) {
        buffer->Release();
        buffer = nullptr;
    }
    count = 0;
    if (source.empty() || !device)
        return;
    const UINT bytes = UINT(source.size() * sizeof(LitVertex));
    if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kLitVertexFvf, D3DPOOL_MANAGED, &buffer)) ||
        !buffer) {
        buffer = nullptr;
        return;
    }
    BYTE* data = nullptr;
    // On a failed lock the buffer stays created but the count remains 0, so Draw skips it.
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data)
        return;
    std::memcpy(data, source.data(), bytes);
    buffer->Unlock();
    // Counts are triangles: 9 vertices give 3.
    count = int32_t(source.size() / 3);
}

}  // namespace

void Terrain::BuildMesh()
{
    // One opaque and one blend list per layer; layer 0 is the base.
    std::vector<Staging> lists(size_t(layerCount > 0 ? layerCount : 0));
    // The repeat is kept at least 1 so the modulo below never divides by zero.
    const int T = textureRepeat > 0 ? textureRepeat : 1;

    // One triangle of cell (c, r) with the alpha of each corner.
    auto append = [&](std::vector<LitVertex>& list, int c, int r, const CornerPattern& p, const BYTE alpha[3]) {
        for (int i = 0; i < 3; ++i) {
            const int col = c + p.dc[i], row = r + p.dr[i];
            const TerrainVertex& v = At(col, row);
            const Vector3 n = SmoothNormal(col, row);
            LitVertex out;
            out.x = v.position.x;
            out.y = v.position.y;
            out.z = v.position.z;
            out.nx = n.x;
            out.ny = n.y;
            out.nz = n.z;
            // Alpha goes into the top byte and the shade into red, green and blue: shade 0x80 with
            // alpha 255 gives 0xFF808080.
            out.colour = D3DCOLOR(alpha[i]) << 24 | DWORD(v.shade) * 0x010101u;
            // Texture coordinates restart every T cells and reach the tile's edge at the far
            // corner instead of wrapping: with T = 4, row 3 plus dr 1 gives u = 1 - 4/4 = 0, and
            // column 6 plus dc 0 gives v = 2/4 = 0.5.
            out.u = 1 - float((r % T) + p.dr[i]) / float(T);
            out.v = float((c % T) + p.dc[i]) / float(T);
            list.push_back(out);
        }
    };

    // Cells stop one short of the last row and column, since each cell reads corners at +1.
    for (int r = 0; r + 1 < gridHeight; ++r) {
        for (int c = 0; c + 1 < gridWidth; ++c) {
            const bool cd = CellUsesPatternsCD(c, r, fixedDiagonal != 0);
            const CornerPattern* pair[2] = {cd ? &kPatternC : &kPatternA, cd ? &kPatternD : &kPatternB};
            for (const CornerPattern* p : pair) {
                if (layerCount == 1) {
                    // No listed layer: the whole grid goes untextured into the
                    // base layer's opaque list.
                    const BYTE full[3] = {255, 255, 255};
                    append(lists[0].opaque, c, r, *p, full);
                    continue;
                }
                int layer[3];
                for (int i = 0; i < 3; ++i)
                    layer[i] = At(c + p->dc[i], r + p->dr[i]).layer;
                // A triangle belongs to the layer at its reference corner; the other corners get
                // alpha 255 only if they share that layer.
                const int ref = layer[p->reference];
                BYTE alpha[3];
                for (int i = 0; i < 3; ++i)
                    alpha[i] = layer[i] == ref ? 255 : 0;
                if (alpha[0] == 255 && alpha[1] == 255 && alpha[2] == 255) {
                    append(lists[size_t(ref)].opaque, c, r, *p, alpha);
                    continue;
                }
                // The layer fades out where its neighbours start; the black
                // base shows through, and each neighbour fades in at its own
                // corner.
                append(lists[size_t(ref)].blend, c, r, *p, alpha);
                append(lists[0].opaque, c, r, *p, alpha);
                // Example: corner layers {2, 2, 5} with reference 0 put the triangle into layer
                // 2's blend list with alpha {255, 255, 0}, into layer 0's opaque list, and into
                // layer 5's blend list with alpha {0, 0, 255}; a foreign layer on two corners adds
                // one triangle per corner.
                for (int i = 0; i < 3; ++i) {
                    if (alpha[i] != 0)
                        continue;
                    BYTE own[3] = {0, 0, 0};
                    own[i] = 255;
                    append(lists[size_t(layer[i])].blend, c, r, *p, own);
                }
            }
        }
    }

    // All 50 slots are uploaded, those past layerCount with an empty list, so a layer from an
    // earlier, larger build loses its buffers.
    for (int L = 0; L < kMaxTerrainLayers; ++L) {
        static const std::vector<LitVertex> none;
        const bool used = L < int(lists.size());
        Upload(device, used ? lists[size_t(L)].opaque : none, buffers[L].opaqueBuffer, buffers[L].opaqueCount);
        Upload(device, used ? lists[size_t(L)].blend : none, buffers[L].blendBuffer, buffers[L].blendCount);
    }
}

void Terrain::LoadLayerTextures()
{
    static const char kDirectory[] = "Texture/Terra/";
    MediaArchive archive = loadMediaArchive(kMainArchiveId);
    for (int L = 0; L < layerCount && L < kMaxTerrainLayers; ++L) {
        const std::string entry = std::string(kDirectory) + layers[L].name;
        BYTE* data = nullptr;
        DWORD size = 0;
        // A layer whose entry cannot be extracted keeps the texture it had.
        if (!extractEntry(&data, &size, entry.c_str(), &archive, kMainArchivePassword))
            continue;
        layers[L].texture = g_textureManager.createFromMemory(data, size, kDirectory, layers[L].name, 0);
        // The extracted block is freed right after the texture is made from it.
        std::free(data);
    }
}

void Terrain::Draw(IDirect3DDevice8* dev)
{
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev->SetVertexShader(kLitVertexFvf);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    // At most 50 layers are drawn, matching the buffer array.
    const int count = layerCount < kMaxTerrainLayers ? layerCount : kMaxTerrainLayers;
    // Opaque pass with blending off, so the vertex alpha does not fade these lists and the base
    // layer's share of mixed triangles is drawn solid under the blends.
    for (int L = 0; L < count; ++L) {
        if (buffers[L].opaqueCount <= 0)
            continue;
        dev->SetStreamSource(0, buffers[L].opaqueBuffer, kTerrainVertexBytes);
        // A single-layer grid is drawn with no texture bound.
        if (layerCount == 1)
            dev->SetTexture(0, nullptr);
        else
            g_textureManager.bindTexture(0, layers[L].texture);
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(buffers[L].opaqueCount));
    }

    // The blend factors are whatever the caller has in force.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Blend lists follow all opaque lists, in layer order, over the depth already written.
    for (int L = 0; L < count; ++L) {
        if (buffers[L].blendCount <= 0)
            continue;
        dev->SetStreamSource(0, buffers[L].blendBuffer, kTerrainVertexBytes);
        g_textureManager.bindTexture(0, layers[L].texture);
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(buffers[L].blendCount));
    }

    // Leaves depth writing on, blending off and the blend factors at source alpha and one.
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}
