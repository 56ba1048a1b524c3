// ELD terrain files: the layer texture names and a height grid whose vertices
// carry their own position and layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kformats {

struct EldVertex {
    int32_t layer = 1;  // 0 is the black base, 1..N the listed layers
    float x = 0, y = 0, z = 0;
};

struct EldFile {
    std::vector<std::string> layers;
    float sizeX = 0, sizeZ = 0;
    int32_t width = 0, height = 0;
    // Row by row, row 0 first; written as they stand, however many there are.
    std::vector<EldVertex> vertices;
};

// A regular grid as the program expects it: row 0 at z = +sizeZ/2 stepping
// towards -z, column 0 at x = -sizeX/2 stepping towards +x, height 0, every
// vertex on layer 1.
EldFile RegularGrid(float sizeX, float sizeZ, int32_t width, int32_t height, std::vector<std::string> layers);

// The vertex at (column, row) of a grid built by RegularGrid.
inline EldVertex& GridVertex(EldFile& file, int32_t column, int32_t row)
{
    return file.vertices[size_t(row) * size_t(file.width) + size_t(column)];
}

std::vector<uint8_t> WriteEld(const EldFile& file);

}  // namespace kformats
