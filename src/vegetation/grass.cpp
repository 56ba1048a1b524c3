/*
 * Scatters grass blades over the terrain and draws them through a wave vertex shader.
 * BuildGrassMap makes one cell per terrain vertex and marks two circular meadows with a blade
 * count and scale. BuildGrass needs that map: it scatters each cell's blades around its vertex,
 * sorts them into a 4 by 4 grid of patches over the terrain's extent, and writes each patch into
 * its own managed buffer as crossed quads. DrawGrass culls whole patches against the frustum and
 * draws the rest.
 */
#include "vegetation/grass.h"

#include "d3dx8.h"
#include "media/archive_settings.h"
#include "media/rar_reader.h"
#include "render/vertex_shader.h"
#include "terrain/terrain_data.h"

#include <cmath>
#include <cstdlib>

// Register v0 takes the position and v7 the three floats after it: u, v and the blade scale.
const DWORD kGrassDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(7, D3DVSDT_FLOAT3),
    D3DVSD_END(),
};

namespace {

float Fraction() { return float(rand()) / 32767.0f; }

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// One upright quad: x, y, z, u, v.
constexpr float kTuft[6][5] = {
    {-35, 0, 0, 1, 1}, {35, 0, 0, 0.01f, 1},      {35, 35, 0, 0.01f, 0.01f},
    {-35, 0, 0, 1, 1}, {35, 35, 0, 0.01f, 0.01f}, {-35, 35, 0, 1, 0.01f},
};

constexpr float kPi = 3.14159265f;

}  // namespace

const GrassCell* Grass::Cell(int column, int row) const
{
    // Null for any cell outside the map.
    if (column < 0 || row < 0 || column >= mapWidth || row >= mapHeight)
        return nullptr;
    return &map[size_t(column) + size_t(row) * size_t(mapWidth)];
}

void Grass::MarkMeadow(int centreColumn, int centreRow, int radius, int minColumn)
{
    for (int r = 0; r <= radius; ++r)
        for (int a = 0; a < 360; ++a) {
            const float angle = float(a) * kDegToRad;
            // Ring r is walked in 1-degree steps; points past the map are clamped onto its edge,
            // with the column no lower than minColumn.
            const int column = Clamp(int(SinF(angle) * float(r) + 0.5f) + centreColumn, minColumn, mapWidth - 1);
            const int row = Clamp(int(CosF(angle) * float(r) + 0.5f) + centreRow, 0, mapHeight - 1);
            if (column < 0 || row < 0 || column >= mapWidth || row >= mapHeight)
                continue;  // a grid narrower than the meadow's lower bound
            GrassCell& cell = map[size_t(column) + size_t(row) * size_t(mapWidth)];
            // Rings run from the centre outward, so a cell hit by several rings keeps the
            // outermost one's values, and the second meadow overwrites the first where they meet.
            // Ring 0 gives 6 blades at scale 1, ring 3 gives 3 at 0.75, ring 9 gives 1 at 0.25.
            cell.blades = 6 - r > 0 ? 6 - r : 1;
            cell.scale = float(12 - r) / 12.0f;
        }
}

void Grass::BuildGrassMap()
{
    // Cleared first, so a terrain with no grid leaves an empty map.
    map.clear();
    mapWidth = mapHeight = 0;
    if (!terrain || terrain->GridWidth() <= 0 || terrain->GridHeight() <= 0)
        return;
    mapWidth = terrain->GridWidth();
    mapHeight = terrain->GridHeight();
    map.resize(size_t(mapWidth) * size_t(mapHeight));
    for (int row = 0; row < mapHeight; ++row)
        for (int column = 0; column < mapWidth; ++column)
            map[size_t(column) + size_t(row) * size_t(mapWidth)].position = terrain->VertexPosition(column, row);

    MarkMeadow(27, 16, 9, 0);
    MarkMeadow(9, 14, 11, 2);
}

int Grass::FindPatch(float x, float z) const
{
    for (size_t i = 0; i < patches.size(); ++i) {
        const GrassPatch& p = patches[i];
        // Borders are exclusive, so a point exactly on a patch edge or outside the terrain's
        // extent finds no patch.
        if (p.minX < x && x < p.maxX && p.minZ < z && z < p.maxZ)
            return int(i);
    }
    return -1;
}

void Grass::ReleasePatches()
{
    for (GrassPatch& patch : patches)
        if (patch.buffer)
            patch.buffer->Release();
    patches.clear();
}

// Twelve vertices per blade are written: two quads of two triangles each.
void Grass::FillPatch(IDirect3DDevice8* device, GrassPatch& patch)
{
    const UINT n = UINT(patch.blades.size());
    if (FAILED(device->CreateVertexBuffer(n * kGrassVerticesPerBlade * sizeof(GrassVertex), D3DUSAGE_WRITEONLY,
                                          kGrassFvf, D3DPOOL_MANAGED, &patch.buffer))) {
        patch.buffer = nullptr;
    }
    BYTE* data = nullptr;
    // If creation or the lock fails, out stays null and nothing is written.
    if (patch.buffer && FAILED(patch.buffer->Lock(0, 0, &data, 0)))
        data = nullptr;
    GrassVertex* out = reinterpret_cast<GrassVertex*>(data);

    for (const GrassBlade& blade : patch.blades) {
        // Two draws per blade whether or not there is memory to write into,
        // so the random sequence does not depend on the device.
        const float s = 2 + (Fraction() - 0.5f) / 2;
        const float h = 0.8f + 0.2f * Fraction();
        for (int quad = 0; quad < 2; ++quad) {
            D3DXMATRIX turn, scale, m;
            // The second quad is turned 90 degrees about y, so each blade is a cross.
            D3DXMatrixRotationY(&turn, quad == 0 ? 0.0f : 0.5f * kPi);
            D3DXMatrixScaling(&scale, s, 2.25f * s, s);
            D3DXMatrixMultiply(&m, &turn, &scale);
            // Positions are stored four times over and DrawGrass scales by 0.25, bringing them
            // back to the blade's place. With s = 2 and h = 1 a tuft is 140 by 157.5 here and 35
            // by 39.4 in the scene.
            m._41 = 4 * blade.x;
            m._42 = 4 * blade.y;
            m._43 = 4 * blade.z;
            for (int i = 0; i < 6 && out; ++i) {
                const D3DXVECTOR3 t(kTuft[i][0], h * kTuft[i][1], kTuft[i][2]);
                D3DXVECTOR4 p;
                D3DXVec3Transform(&p, &t, &m);
                *out++ = GrassVertex{p.x, p.y, p.z, kTuft[i][3], kTuft[i][4], blade.scale};
            }
        }
    }
    if (data)
        patch.buffer->Unlock();
}

void Grass::BuildGrass(IDirect3DDevice8* device)
{
    ReleasePatches();
    if (!terrain)
        return;

    const float wx = terrain->sizeX, wz = terrain->sizeZ;
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) {
            GrassPatch patch;
            // Patches split [-wx/2, wx/2] by [-wz/2, wz/2] into quarters: with wx = 400, j = 0
            // spans -200 to -100 and j = 3 spans 100 to 200. minY and maxY start at 0, so every
            // box contains y = 0.
            patch.minX = wx / 4 * float(j) - wx / 2;
            patch.minY = 0;
            patch.minZ = wz / 4 * float(k) - wz / 2;
            patch.maxX = wx / 4 * float(j + 1) - wx / 2;
            patch.maxY = 0;
            patch.maxZ = wz / 4 * float(k + 1) - wz / 2;
            patches.push_back(std::move(patch));
        }

    for (int column = 0; column < mapWidth; ++column)
        for (int row = 0; row < mapHeight; ++row) {
            const GrassCell& cell = map[size_t(column) + size_t(row) * size_t(mapWidth)];
            for (int b = 0; b < cell.blades; ++b) {
                // The radius reaches 0.55 of a cell, so a blade can land just past half-way to the
                // next vertex; a blade outside every patch is skipped.
                const float rho = Fraction() * terrain->cellZ * 0.55f;
                const float alpha = 360.0f * Fraction() * kDegToRad;
                const float x = cell.position.x + CosF(alpha) * rho;
                const float z = cell.position.z + SinF(alpha) * rho;
                const float y = terrain->HeightAt(x, z, 0);
                const int index = FindPatch(x, z);
                if (index < 0)
                    continue;  // dropped
                GrassPatch& patch = patches[size_t(index)];
                // Each blade widens its patch's height range, which the draw's culling box uses.
                if (y < patch.minY)
                    patch.minY = y;
                if (y > patch.maxY)
                    patch.maxY = y;
                patch.blades.push_back({x, y, z, cell.scale});
            }
        }

    if (device)
        for (GrassPatch& patch : patches)
            if (!patch.blades.empty())
                FillPatch(device, patch);

    // The shader text from the main archive; without it the grass is skipped.
    MediaArchive archive = loadMediaArchive(kMainArchiveId);
    BYTE* text = nullptr;
    DWORD size = 0;
    // The shader text is freed once the shader has been created from it.
    if (device && extractEntry(&text, &size, "shaders\\grass.vsh", &archive, kMainArchivePassword)) {
        shader = CreateGrassShader(device, text, size);
        std::free(text);
    }
}

DWORD Grass::CreateGrassShader(IDirect3DDevice8* device, const void* text, UINT size)
{
    return CreateVertexShaderFromText(device, kGrassDeclaration, text, size);
}

float Grass::WrapSwayClock(double clock)
{
    // Example: the period 200/7 is about 28.571, so clock 100 maps to 100 - 3 x 28.571 = 14.286; a
    // negative remainder is moved up by one period.
    const double period = 200.0 / 7.0;
    const double wrapped = std::fmod(clock, period);
    return float(wrapped < 0 ? wrapped + period : wrapped);
}

void Grass::DrawGrass(IDirect3DDevice8* device, float strength)
{
    if (!shader)
        return;  // no wave shader: no grass

    const float c0[4] = {0, 0.5f, 1, 2};
    const float c1[4] = {swayClock, 0, 0, 0};
    const float c8[4] = {-0.16161616f, 0.0083333f, -0.00019841f, 0.0000027557f};
    const float c10[4] = {1.07f, 0, 0, 0};
    const float c11[4] = {4, 4, 0, 2.5f};
    const float c12[4] = {-2, -1.33f, -2.33f, -1};
    const float c13[4] = {1, 2, 3, 3};
    const float c14[4] = {-0.006f, -0.012f, 0.024f, 0.048f};
    const float c15[4] = {-0.003f, -0.006f, -0.012f, -0.048f};
    const float c16[4] = {0.105f, 0.21f, 0.245f, 0.35f};
    const float c17[4] = {4, kPi / 2, kPi, 2 * kPi};
    const float c18[4] = {0.35f, 0.1f, 0.1f, 0.03f};
    const float c19[4] = {0.6f, 0.7f, 0.2f, 0};
    // strength reaches the shader as c20.x.
    const float c20[4] = {strength, 0, 0.2f, 0};

    D3DXMATRIX scale, view, projection, m, transposed;
    // The 0.25 scale undoes the four-times positions FillPatch writes; the product is transposed
    // into c4 to c7.
    D3DXMatrixScaling(&scale, 0.25f, 0.25f, 0.25f);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&m, &scale, &view);
    D3DXMatrixMultiply(&m, &m, &projection);
    D3DXMatrixTranspose(&transposed, &m);

    device->SetVertexShaderConstant(0, c0, 1);
    device->SetVertexShaderConstant(1, c1, 1);
    device->SetVertexShaderConstant(8, c8, 1);
    device->SetVertexShaderConstant(10, c10, 1);
    device->SetVertexShaderConstant(11, c11, 1);
    device->SetVertexShaderConstant(12, c12, 1);
    device->SetVertexShaderConstant(13, c13, 1);
    device->SetVertexShaderConstant(14, c14, 1);
    device->SetVertexShaderConstant(15, c15, 1);
    device->SetVertexShaderConstant(16, c16, 1);
    device->SetVertexShaderConstant(17, c17, 1);
    device->SetVertexShaderConstant(18, c18, 1);
    device->SetVertexShaderConstant(19, c19, 1);
    device->SetVertexShaderConstant(20, c20, 1);
    device->SetVertexShaderConstant(4, &transposed, 4);

    // Alpha is texture alpha times diffuse alpha, tested against 30 with whatever compare function
    // is in force, then blended by source alpha.
    device->SetRenderState(D3DRS_ALPHAREF, 30);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    g_textureManager.bindTexture(0, texture);
    // No culling, so each quad shows from both sides.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(shader);

    // A frustum set on this object takes the place of the global view frustum.
    const Frustum& viewFrustum = frustum ? *frustum : g_viewFrustum;
    for (const GrassPatch& patch : patches) {
        if (patch.blades.empty() || !patch.buffer)
            continue;
        // The patch box is widened by 35 on every side before the frustum test.
        const float x0 = patch.minX - 35, y0 = patch.minY - 35, z0 = patch.minZ - 35;
        const float x1 = patch.maxX + 35, y1 = patch.maxY + 35, z1 = patch.maxZ + 35;
        const Vector3 corners[8] = {{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x1, y1, z0},
                                    {x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}, {x1, y1, z1}};
        if (!BoxInFrustum(corners, viewFrustum))
            continue;
        device->SetStreamSource(0, patch.buffer, sizeof(GrassVertex));
        // Four triangles per blade, matching the twelve vertices FillPatch writes.
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(4 * patch.blades.size()));
    }

    // Culling and alpha testing are restored; blending stays on, with the destination blend set to
    // one.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}
