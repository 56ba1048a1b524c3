// The terrain's drawable lists: per texture layer an opaque triangle list and
// a blend list, built from the grid's cells by four corner patterns.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <cstdint>

// One list pair of a layer. Counts are triangles; a list without triangles
// has no buffer.
struct LayerBuffers {
    int32_t opaqueCount = 0;
    IDirect3DVertexBuffer8* opaqueBuffer = nullptr;
    int32_t blendCount = 0;
    IDirect3DVertexBuffer8* blendBuffer = nullptr;
};

// The corners of one triangle of cell (c, r) as offsets (dc, dr) from the
// cell's corner of smallest column and row.
struct CornerPattern {
    int dc[3];
    int dr[3];
    int reference;  // the corner whose layer the triangle belongs to
};

// A and B split the cell along (c, r)-(c + 1, r + 1), C and D along
// (c, r + 1)-(c + 1, r).
constexpr CornerPattern kPatternA = {{0, 1, 1}, {0, 0, 1}, 0};
constexpr CornerPattern kPatternB = {{0, 0, 1}, {1, 0, 1}, 1};
constexpr CornerPattern kPatternC = {{0, 0, 1}, {1, 0, 0}, 1};
constexpr CornerPattern kPatternD = {{0, 1, 1}, {1, 0, 1}, 2};

// True when cell (c, r) is split along (c, r + 1)-(c + 1, r), that is drawn
// with patterns C and D. Without a fixed diagonal the split alternates in a
// pattern that shifts every second column.
inline bool CellUsesPatternsCD(int c, int r, bool fixedDiagonal)
{
    return fixedDiagonal || (r + (c % 2 == 0 ? 1 : 0)) % 2 == 0;
}

constexpr DWORD kTerrainVertexBytes = 36;     // one LitVertex
constexpr DWORD kTerrainTriangleBytes = 108;  // three of them
