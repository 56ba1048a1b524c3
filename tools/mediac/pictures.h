// Declarations shared by the picture generators.
#pragma once

#include "mediac.h"

namespace mediac {

// The world direction (not normalised) that texel (u, v) of a sky box face
// shows; face is "ft", "bk", "lf", "rt", "up" or "dn".
bool skyBoxFaceDirection(const std::string& face, float u, float v, float out[3]);
// Direction of texel (u, v) of Direct3D cube face 0..5 (+x, -x, +y, -y, +z, -z).
void cubeFaceDirection(int face, float u, float v, float out[3]);
SkyParams skyParams(const RecipeLine& item);
Image renderSkyFace(const std::string& face, int size, const SkyParams& p);
std::vector<Image> renderSkyCube(int size, const SkyParams& p);

// Glyphs and lettering (glyphs.cpp). Outlines in a unit box: x 0..1 left to
// right, y 0..1 top to bottom.
Shape glyphShape(const std::string& name);  // "0".."9", "A", "M", "P", "colon", "dot"
// A word in the title lettering, laid out from (x, y) with cap height `height`;
// returns the outlines and sets `width` to the advance.
Shape titleText(const std::string& text, float x, float y, float height, float* width);
Image makeDigit(const RecipeLine& item);
Image makeLoader(const RecipeLine& item);
Image makeEmblemPicture(const RecipeLine& item);

Colour operator*(const Colour& c, float s);

}  // namespace mediac
