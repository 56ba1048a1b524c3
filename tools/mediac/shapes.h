// Outlines in a unit box (x to the right, y down), placed with `scaled`.
#pragma once

#include "mediac.h"

namespace mediac {

Shape horseShape();
Shape crowShape();
Shape swordShape();
Shape scaled(const Shape& s, float x, float y, float w, float h);

}  // namespace mediac
