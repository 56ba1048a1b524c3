// Reading the ELD grid and the two grid queries.
#include "terrain/terrain_data.h"

#include "model/file_block.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kVertexRecordBytes = 16;

Vector3 Minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Truncates q toward zero and keeps it within [0, top]; NaN goes to 0.
int CellIndex(float q, int top)
{
    if (!(q >= 1))
        return 0;
    if (q >= float(top))
        return top;
    return int(q);
}

}  // namespace

void Terrain::LoadEld(IDirect3DDevice8* dev, const char* path, BYTE* buffer, DWORD size)
{
    textureRepeat = 3;
    const FileBlock file(path, buffer, size);
    if (!file.Held())
        return;

    // Everything is read into locals first: a file that cannot be used
    // changes nothing.
    ByteReader r = file.Reader();
    const int32_t listed = r.I32();
    if (!r.Ok() || listed < 0 || listed > kMaxTerrainLayers - 1)
        return;
    TerrainLayer newLayers[kMaxTerrainLayers];
    std::strcpy(newLayers[0].name, "Black.bmp");
    for (int32_t i = 1; i <= listed; ++i)
        if (!r.String(newLayers[i].name, sizeof newLayers[i].name))
            return;
    const float newSizeX = r.F32();
    const float newSizeZ = r.F32();
    const int32_t width = r.I32();
    const int32_t height = r.I32();
    // A grid needs at least one cell, and its vertex records must all be there.
    if (!r.Ok() || width < 2 || height < 2 || int64_t(width) * height > kMaxTerrainVertices ||
        !r.CanHold(int64_t(width) * height, kVertexRecordBytes))
        return;
    std::vector<TerrainVertex> grid(size_t(width) * size_t(height));
    for (TerrainVertex& v : grid) {
        v.layer = r.I32();
        v.position.x = r.F32();
        v.position.y = r.F32();
        v.position.z = r.F32();
        v.shade = 255;
        // Without listed layers the whole grid is the base layer, whatever
        // the records say; otherwise a layer must name a slot of the table.
        if (listed == 0)
            v.layer = 0;
        else if (v.layer < 0 || v.layer > listed)
            return;
    }
    if (!r.Ok())
        return;

    device = dev;
    layerCount = listed + 1;
    for (int i = 0; i < kMaxTerrainLayers; ++i)
        layers[i] = newLayers[i];
    sizeX = newSizeX;
    sizeZ = newSizeZ;
    gridWidth = width;
    gridHeight = height;
    cellX = sizeX / float(width - 1);
    cellZ = sizeZ / float(height - 1);
    vertices = std::move(grid);
    BuildMesh();
}

Vector3 Terrain::VertexPosition(int column, int row) const
{
    if (column < 0 || row < 0 || column >= gridWidth || row >= gridHeight)
        return {0, 0, 0};
    return At(column, row).position;
}

Vector3 Terrain::SmoothNormal(int c, int r) const
{
    const Vector3 up = {0, 1, 0};
    if (c < 0 || r < 0 || c >= gridWidth || r >= gridHeight)
        return up;
    const Vector3& p = At(c, r).position;
    Vector3 sum = {0, 0, 0};
    auto add = [&](const Vector3& a, const Vector3& b) {
        Vector3 n;
        Vec3Cross(Minus(a, p), Minus(b, p), n);
        sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    };
    const bool left = c > 0, right = c + 1 < gridWidth, above = r > 0, below = r + 1 < gridHeight;
    if (left && above)
        add(At(c - 1, r).position, At(c, r - 1).position);
    if (above && right)
        add(At(c, r - 1).position, At(c + 1, r).position);
    if (right && below)
        add(At(c + 1, r).position, At(c, r + 1).position);
    if (below && left)
        add(At(c, r + 1).position, At(c - 1, r).position);
    const float length = Vec3Length(sum);
    if (!(length > 0))
        return up;  // a degenerate neighbourhood has no normal of its own
    return {sum.x / length, sum.y / length, sum.z / length};
}

float Terrain::HeightAt(float x, float z, int32_t k) const
{
    if (gridWidth < 2 || gridHeight < 2)
        return 0;
    // The cell under the point, clamped to the grid's cells: beyond any edge
    // the plane of the nearest edge cell carries on.
    const int c = CellIndex((sizeX / 2 + x) / cellX, gridWidth - 2);
    const int r = CellIndex((sizeZ / 2 - z) / cellZ, gridHeight - 2);
    const float x0 = -sizeX / 2 + float(c) * cellX;
    const float z0 = sizeZ / 2 - float(r) * cellZ;

    // Always the diagonal (c, r)-(c + 1, r + 1), whichever one the mesh uses.
    const Vector3& p1 = At(c, r).position;
    const Vector3& p2 = z < x0 + z0 - x ? At(c, r + 1).position : At(c + 1, r).position;
    const Vector3& p3 = At(c + 1, r + 1).position;

    const float d = Determinant3(p1, p2, p3);
    const float dx = Determinant3({1, p1.y, p1.z}, {1, p2.y, p2.z}, {1, p3.y, p3.z});
    const float dy = Determinant3({p1.x, 1, p1.z}, {p2.x, 1, p2.z}, {p3.x, 1, p3.z});
    const float dz = Determinant3({p1.x, p1.y, 1}, {p2.x, p2.y, 1}, {p3.x, p3.y, 1});
    const float lift = float(k) + 1;
    // The plane (dx/d)x + (dy/d)y + (dz/d)z = 1 cannot be written so when it
    // passes through the origin, nor solved for y when it stands upright.
    if ((d < -0.0001f || d > 0.0001f) && dy != 0)
        return (1 - x * (dx / d) - z * (dz / d)) / (dy / d) + lift * 0.075f;
    return p1.y + lift * 0.085f;
}
