/*
 * A sky box of 36 fixed vertices, making six faces of a box 2000 wide, 1500 high and 2000 deep
 * around the origin. build writes them once into one vertex buffer. loadTextures replaces each
 * face handle of up to setCount sets with a texture taken from the main archive under the name the
 * handle already carries. draw takes the translation out of the view, draws the faces with the
 * chosen set and puts the view back. Vertex order must follow kDrawOrder, because draw starts face
 * i at vertex 6 * i and FillVertices gives vertex i the normal kNormals[i / 6].
 */
#include "effects/sky_box.h"

#include "media/archive_settings.h"
#include "media/rar_reader.h"

#include <cstdlib>
#include <cstring>

namespace {

// On a 1024 wide picture this inset is about 0.77 texel from each edge.
constexpr float kLo = 0.00075f;  // texture inset, so borders never sample the far edge
// kHi mirrors kLo: 1 - 0.00075.
constexpr float kHi = 0.99925f;

// One corner of the table: a position and its texture coordinates, with the normal added per face
// later.
struct Corner {
    float x, y, z, u, v;
};

// Two triangles per face, seen from inside the box with clockwise winding.
constexpr Corner kCorners[kSkyBoxVertices] = {
    // front, z = 1000
    {-1000, -750, 1000, kHi, kHi},
    {-1000, 750, 1000, kHi, kLo},
    {1000, 750, 1000, kLo, kLo},
    {1000, 750, 1000, kLo, kLo},
    {1000, -750, 1000, kLo, kHi},
    {-1000, -750, 1000, kHi, kHi},
    // back, z = -1000
    {-1000, 750, -1000, kLo, kLo},
    {-1000, -750, -1000, kLo, kHi},
    {1000, 750, -1000, kHi, kLo},
    {1000, -750, -1000, kHi, kHi},
    {1000, 750, -1000, kHi, kLo},
    {-1000, -750, -1000, kLo, kHi},
    // left, x = -1000
    {-1000, -750, -1000, kHi, kHi},
    {-1000, 750, -1000, kHi, kLo},
    {-1000, 750, 1000, kLo, kLo},
    {-1000, 750, 1000, kLo, kLo},
    {-1000, -750, 1000, kLo, kHi},
    {-1000, -750, -1000, kHi, kHi},
    // right, x = 1000
    {1000, 750, -1000, kLo, kLo},
    {1000, -750, -1000, kLo, kHi},
    {1000, 750, 1000, kHi, kLo},
    {1000, 750, 1000, kHi, kLo},
    {1000, -750, -1000, kLo, kHi},
    {1000, -750, 1000, kHi, kHi},
    // up, y = 750
    {-1000, 750, -1000, kLo, kLo},
    {1000, 750, -1000, kLo, kHi},
    {1000, 750, 1000, kHi, kHi},
    {1000, 750, 1000, kHi, kHi},
    {-1000, 750, 1000, kHi, kLo},
    {-1000, 750, -1000, kLo, kLo},
    // down, y = -750
    {1000, -750, -1000, kHi, kHi},
    {-1000, -750, -1000, kLo, kHi},
    {1000, -750, 1000, kHi, kLo},
    {1000, -750, 1000, kHi, kLo},
    {-1000, -750, -1000, kLo, kHi},
    {-1000, -750, 1000, kLo, kLo},
};

// Stored normals point into the box; the box is drawn unlit.
constexpr float kNormals[kSkyBoxFaces][3] = {
    {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, -1, 0},
};

// Face slots in drawing (and vertex) order: front, back, left, right, up, down.
constexpr int kDrawOrder[kSkyBoxFaces] = {kSkyFront, kSkyBack, kSkyLeft, kSkyRight, kSkyUp, kSkyDown};

}  // namespace

void SkyBox::FillVertices(LitVertex (&out)[kSkyBoxVertices])
{
    for (UINT i = 0; i < kSkyBoxVertices; ++i) {
        const Corner& c = kCorners[i];
        // Integer division picks the face: vertices 0 to 5 take the front normal, 6 to 11 the back
        // one, and so on.
        const float* n = kNormals[i / 6];
        out[i] = LitVertex{c.x, c.y, c.z, n[0], n[1], n[2], 0xFFFFFFFF, c.u, c.v};
    }
}

void SkyBox::build(IDirect3DDevice8*)
{
    LitVertex vertices[kSkyBoxVertices];
    FillVertices(vertices);
    g_bufferPool.CreateVertexBuffer(vertexBuffer, kLitVertexFvf, kSkyBoxVertices);
    g_bufferPool.FillVertexBuffer(vertexBuffer, vertices, sizeof vertices);
}

void SkyBox::loadTextures(IDirect3DDevice8*)
{
    MediaArchive archive = loadMediaArchive(kMainArchiveId);
    // setCount is cut to the ten slots that exist, so a larger count never reads past faceSets.
    const int sets = setCount < kSkyBoxMaxSets ? setCount : kSkyBoxMaxSets;
    for (int s = 0; s < sets; ++s) {
        for (int face : kDrawOrder) {
            // The handle's name must be set before this call; it serves both as the archive entry
            // name and as the name given to the new texture.
            TextureHandle& handle = faceSets[s][face];
            BYTE* data = nullptr;
            DWORD size = 0;
            // A missing or unreadable entry leaves the handle exactly as it was.
            if (!extractEntry(&data, &size, handle.name, &archive, kMainArchivePassword))
                continue;  // that face stays untextured
            handle = g_textureManager.createFromMemory(data, size, handle.name, "", 1);
            // The extracted block is freed straight after, so nothing may hold on to data.
            std::free(data);
        }
    }
}

void SkyBox::draw(IDirect3DDevice8* device, int set)
{
    // A set outside both setCount and the ten slots draws nothing and leaves the view untouched.
    if (set < 0 || set >= setCount || set >= kSkyBoxMaxSets)
        return;
    D3DMATRIX saved;
    device->GetTransform(D3DTS_VIEW, &saved);
    D3DMATRIX rotationOnly = saved;
    // Zeroing the translation row keeps only rotation, so the box stays centred on the camera
    // wherever it moves.
    rotationOnly._41 = rotationOnly._42 = rotationOnly._43 = 0;
    rotationOnly._44 = 1;
    device->SetTransform(D3DTS_VIEW, &rotationOnly);

    g_bufferPool.BindVertexBuffer(0, vertexBuffer);
    for (int i = 0; i < kSkyBoxFaces; ++i) {
        g_textureManager.bindTexture(0, faceSets[set][kDrawOrder[i]]);
        // Face i starts at vertex 6 * i and has two triangles; its texture comes from the slot
        // that kDrawOrder names for that position.
        device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(6 * i), 2);
    }
    // The full view returns, so later draws see the real camera position again.
    device->SetTransform(D3DTS_VIEW, &saved);
}
