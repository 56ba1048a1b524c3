/*
 * Builds and writes ELD grids. RegularGrid spreads width by height vertices evenly over sizeX by
 * sizeZ, centred on the origin. WriteEld writes the layer names, the extents and grid size, and
 * then the vertices in the order the vector holds them.
 */
#include "kformats/eld.h"

#include "kformats/byte_writer.h"

namespace kformats {

EldFile RegularGrid(float sizeX, float sizeZ, int32_t width, int32_t height, std::vector<std::string> layers)
{
    EldFile file;
    file.layers = std::move(layers);
    file.sizeX = sizeX;
    file.sizeZ = sizeZ;
    file.width = width;
    file.height = height;
    // Cells are spaced so the end vertices sit on the edges: width 3 and sizeX 10 give spacing 5
    // and x values -5, 0 and 5. A single column gets spacing 0 and lies at -sizeX/2.
    const float cellX = width > 1 ? sizeX / float(width - 1) : 0;
    const float cellZ = height > 1 ? sizeZ / float(height - 1) : 0;
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c)
            file.vertices.push_back({1, -sizeX / 2 + float(c) * cellX, 0, sizeZ / 2 - float(r) * cellZ});
    return file;
}

std::vector<uint8_t> WriteEld(const EldFile& file)
{
    ByteWriter w;
    w.I32(int32_t(file.layers.size()));
    for (const std::string& name : file.layers)
        w.String(name);
    w.F32(file.sizeX);
    w.F32(file.sizeZ);
    w.I32(file.width);
    w.I32(file.height);
    for (const EldVertex& v : file.vertices) {
        w.I32(v.layer);
        w.F32(v.x);
        w.F32(v.y);
        w.F32(v.z);
    }
    return std::move(w.bytes);
}

}  // namespace kformats
