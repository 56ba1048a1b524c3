// The crow's sculpt and feather outline, shared by its mesh (crow.cpp) and
// its pictures (crow_pictures.cpp), which are painted from the same shapes.
#pragma once

#include "mediac.h"
#include "sdf.h"

namespace mediac {

// What the painter puts where on the crow's body.
enum CrowTag { CrowPlumage, CrowRuff, CrowBeak, CrowEye, CrowLeg, CrowTagCount };

// The closed body (head, beak, eyes, neck, body, tail coverts, legs and
// toes) in the bird's own frame: +x forward, +y up, the feet at y = 0.
SdfModel crowSculpt();

// How far the head (with its beak and eyes) stands above where the sculpt
// first had it: a longer neck, so that the head stands clear of the breast
// and the shoulders of the folded wings when the bird is seen from the
// front and below.
constexpr float kCrowHeadLift = 2.6f;

// How far the perched body leans back from the horizontal (radians, nose
// up); in flight the bird pitches forward by as much, so that it flies level.
constexpr float kCrowBodyTilt = 0.48f;

// Where the eye sits on the side of the head (its middle; side view).
constexpr V3 kCrowEye{16.3f, 20.3f + kCrowHeadLift, 0};

// The body picture maps the bird's side view: u across [kCrowSideMin.x,
// kCrowSideMax.x], v down from kCrowSideMax.y to kCrowSideMin.y.
extern const V3 kCrowSideMin, kCrowSideMax;

// Half-width of a feather's vane (0..1 of its widest) at v along it (0 at
// the quill, 1 at the tip); `round` > 0 gives the broad, blunt tip of a
// covert instead of a flight feather's long taper.
float crowFeatherWidth(float v, bool round);

Image makeCrowPlumage(const RecipeLine& item);
// Two feathers side by side on a transparent ground: a flight feather in the
// left half, a covert in the right, each along v from quill (top) to tip.
Image makeCrowFeather(const RecipeLine& item);

}  // namespace mediac
