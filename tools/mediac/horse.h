// The horse's sculpt, shared by its mesh (horse.cpp) and its hide picture
// (horse_hide.cpp), which is painted from the same shape.
#pragma once

#include "mediac.h"
#include "sdf.h"

namespace mediac {

// What the painter puts where on the horse's body.
enum HorseTag { TagCoat, TagMane, TagTail, TagHoof, TagEye, TagMuzzle, TagEar, TagNostril, TagLeg };

SdfModel horseSculpt();

// The hide picture maps the horse's side view: u across [kHideMin.x,
// kHideMax.x], v down from kHideMax.y to kHideMin.y (both sides share it).
extern const V3 kHideMin, kHideMax;

Image makeHorseHide(const RecipeLine& item);
// Black hair strands with soft tips: the left half of the picture evenly
// dense, the right half thinning towards its right edge.
Image makeHorseHair(const RecipeLine& item);

}  // namespace mediac
