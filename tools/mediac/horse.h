// The horse's sculpt, shared by its mesh (horse.cpp) and its hide picture
// (horse_hide.cpp), which is painted from the same shape.
#pragma once

#include "mediac.h"
#include "sdf.h"

namespace mediac {

// What the painter puts where on the horse's body.
enum HorseTag { TagCoat, TagMane, TagTail, TagHoof, TagEye, TagMuzzle, TagEar, TagNostril, TagLeg };

SdfModel horseSculpt();

// The hide picture: its upper part, down to v = kHideSideV, maps the
// horse's side view (u across [kHideMin.x, kHideMax.x], v down from
// kHideMax.y to kHideMin.y; both sides share it); below that, the view from
// underneath of the trunk's underside, which the side view would smear (u
// across [kBellyMin.x, kBellyMax.x], v across z from kBellyMin.z to
// kBellyMax.z).
extern const V3 kHideMin, kHideMax, kBellyMin, kBellyMax;
constexpr float kHideSideV = 0.8f;

// The underside of the trunk above (x, z): true and *y set when a march
// down from inside the trunk leaves it there.
bool bellyAt(const SdfModel& field, float x, float z, float* y);

Image makeHorseHide(const RecipeLine& item);
// Locks of black hair side by side, kHairLocks across the picture, each
// from its root at the top to a wispy point below: the mane, forelock and
// tail map one lock each onto their cards.
constexpr int kHairLocks = 8;
Image makeHorseHair(const RecipeLine& item);

}  // namespace mediac
