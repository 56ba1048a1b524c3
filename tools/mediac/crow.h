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

// Where the eye sits on the side of the head (its middle; side view), as
// the head is sculpted, level.
constexpr V3 kCrowEye{16.3f, 20.3f + kCrowHeadLift, 0};

// Perched, the head with its beak and eyes is held pitched down by this much
// (radians) about where it sits on the neck: the camera that comes closest
// passes well below the bird, and from there a head held level showed the
// beak pointing up into the sky. In flight it comes up to look ahead.
constexpr float kCrowHeadDip = 0.5f;
constexpr V3 kCrowHeadPivot{12.3f, 18.7f + kCrowHeadLift, 0};
// A point of the head as sculpted level, where the pitched head holds it;
// and back.
V3 crowHeadDipped(V3 level);
V3 crowHeadLevel(V3 dipped);

// The body picture is laid out in charts, each the body seen along one of
// its axes: from the side (both sides alike), from above, from below, from
// the front and from behind. Each triangle of the body takes its picture
// from the chart it faces most, so that the breast seen head-on and the
// belly seen from below show feathers and not the side view drawn out into
// stripes. All charts have one scale: kCrowChartScale of the picture's
// width to the unit.
enum CrowChart { CrowSide, CrowTop, CrowBottom, CrowFront, CrowBack, CrowChartCount };
constexpr float kCrowChartScale = 1.0f / 64;

// The direction, out of the body, that a chart sees its part of the body from.
V3 crowChartAxis(CrowChart chart);
// Where a point of the body on `chart` lies in the picture (u, v in 0..1).
std::pair<float, float> crowChartUv(CrowChart chart, V3 p);
// The chart a point of the picture belongs to and the ray that finds the
// body there: it starts outside the body and runs along the chart's axis
// inwards. False between the charts.
bool crowChartRay(float u, float v, CrowChart& chart, V3& origin);

// Half-width of a feather's vane (0..1 of its widest) at v along it (0 at
// the quill, 1 at the tip); `round` > 0 gives the broad, blunt tip of a
// covert instead of a flight feather's long taper.
float crowFeatherWidth(float v, bool round);

Image makeCrowPlumage(const RecipeLine& item);
// Two feathers side by side on a transparent ground: a flight feather in the
// left half, a covert in the right, each along v from quill (top) to tip.
Image makeCrowFeather(const RecipeLine& item);

}  // namespace mediac
