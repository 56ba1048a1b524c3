// Index and vertex order of the meshes the compiler writes: the same
// triangles, listed so that the program's indexed draws reuse transformed
// vertices, cover near surfaces first and fetch vertices in buffer order.
#pragma once

#include "kformats/emd.h"

namespace mediac {

// True for a group the program draws in its blended pass: its material's
// first texture is a .tga or .dds picture (the name ends in 'a' or 's').
bool blendedGroup(const kformats::EmdFile& emd, const kformats::EmdGroup& group);

// Reorders every object of the file in place:
// - the triangles of each opaque group, for the vertex cache and then for
//   overdraw; blended groups keep their order, since the order of blended
//   triangles shows where they overlap;
// - the vertices of each object in the order the triangles first use them
//   (vertices no triangle uses go last, in their old order).
// Every triangle keeps its corners and their rotation, so the winding and
// the normal and texture-coordinate indices of each corner stay as they were.
// Nothing else in the file refers to vertex numbers (clips animate bones).
void orderMeshes(kformats::EmdFile& emd);

}  // namespace mediac
