// Small EMD and ESA files built in code.
#pragma once

#include "kformats/emd.h"
#include "kformats/esa.h"

#include <string>

namespace testsupport {

inline kformats::EmdMaterial Material(const std::string& texture)
{
    kformats::EmdMaterial m;
    m.texture = texture;
    return m;
}

// An unskinned vertex with one upward normal and, when given, one (u, v).
inline kformats::EmdVertex PlainVertex(float x, float y, float z)
{
    kformats::EmdVertex v;
    v.position = {x, y, z};
    v.normals.push_back({{0, 1, 0}, {}});
    v.channels.push_back({{x, z}});
    return v;
}

// A group of triangles over single-normal, single-pair vertices.
inline kformats::EmdGroup PlainGroup(int32_t material, std::vector<std::array<int32_t, 3>> triangles)
{
    kformats::EmdGroup g;
    g.material = material;
    g.positionTriangles = triangles;
    g.normalTriangles.assign(triangles.size(), {0, 0, 0});
    g.channelTriangles.push_back(std::vector<std::array<int32_t, 3>>(triangles.size(), {0, 0, 0}));
    return g;
}

// A unit square in the x-z plane at height y, two triangles.
inline kformats::EmdObject Square(const std::string& name, float y, int32_t material)
{
    kformats::EmdObject o;
    o.name = name;
    o.vertices = {PlainVertex(0, y, 0), PlainVertex(1, y, 0), PlainVertex(1, y, 1), PlainVertex(0, y, 1)};
    o.groups.push_back(PlainGroup(material, {{0, 1, 2}, {0, 2, 3}}));
    return o;
}

// A box object of eight bare vertices and one empty group, as the crow's
// "Box01".
inline kformats::EmdObject BareBox(const std::string& name, float lo, float hi)
{
    kformats::EmdObject o;
    o.name = name;
    for (int i = 0; i < 8; ++i) {
        kformats::EmdVertex v;
        v.position = {(i & 1) ? hi : lo, (i & 2) ? hi : lo, (i & 4) ? hi : lo};
        o.vertices.push_back(v);
    }
    kformats::EmdGroup empty;
    empty.material = -1;
    o.groups.push_back(empty);
    return o;
}

}  // namespace testsupport
