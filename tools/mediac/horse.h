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
// kHideMax.y to kHideMin.y; both sides share it). Below that lie, side by
// side, views of the trunk from below, from above, from the front and from
// behind, for the belly, the back, the breast and the buttocks, which the
// side view would smear. Each texel of such a view shows where a march from
// inside the trunk out along the view's direction leaves the body.
extern const V3 kHideMin, kHideMax;
constexpr float kHideSideV = 0.8f;

struct HideView {
    int axis;              // the world axis the view looks along (0 x, 1 y, 2 z)
    float outward;         // +1 or -1: which end of that axis it sees
    float from, limit;     // the march starts inside the trunk at `from`, gives up past `limit`
    int axisU, axisV;      // the world axes across the picture's u and v
    float lowU, highU;     // world range along axisU ...
    float lowV, highV;     // ... and along axisV
    float u0, u1, v0, v1;  // where the view lies in the picture
};
constexpr int kHideViewCount = 4;
extern const HideView kHideViews[kHideViewCount];

// The trunk's surface seen by `view` at world coordinates (a, b) across it:
// true and *p set when the march from inside leaves the body there.
bool hideViewAt(const SdfModel& field, const HideView& view, float a, float b, V3* p);

Image makeHorseHide(const RecipeLine& item);
// Locks of hair side by side, kHairLocks across the picture, each from its
// root at the top to a wispy point below, in kHairBands bands one above the
// other: the black hair of the mane and forelock, then the tail's brown. The
// mane, forelock and tail map one lock each onto their cards.
constexpr int kHairLocks = 8;
constexpr int kHairBands = 2;
enum HairBand { HairMane, HairTail };
Image makeHorseHair(const RecipeLine& item);

}  // namespace mediac
