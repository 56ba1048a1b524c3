// The horse's hair as the compiler makes it, in the pose it was made in.
#include "horse.h"
#include "models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace mediac;

// Past their roots, which grow out of the hide, the locks of the mane and
// the forelock lie outside the body everywhere, also between their rows and
// at their edges: a card lying on the rounded neck or forehead that dipped
// under its surface would show its strands through the hide as dark specks.
// (The tail's locks grow from the whole dock, whose root lies in the croup.)
TEST(HorseHair, LocksLieOutsideTheBodyPastTheirRoots)
{
    const GeneratedModel horse = makeHorse();
    const SdfModel body = horseSculpt();
    ASSERT_FALSE(horse.emd.objects.empty());
    const kformats::EmdObject& o = horse.emd.objects[0];
    size_t sampled = 0, under = 0;
    float deepest = 0;
    V3 where{};
    for (const kformats::EmdGroup& g : o.groups) {
        if (g.material != 1)
            continue;
        for (size_t t = 0; t < g.positionTriangles.size(); ++t) {
            V3 p[3];
            float fromRoot = 1;
            int band = 0;
            for (size_t k = 0; k < 3; ++k) {
                const kformats::EmdVertex& v = o.vertices[size_t(g.positionTriangles[t][k])];
                p[k] = {v.position[0], v.position[1], v.position[2]};
                const float tv = v.channels[0][size_t(g.channelTriangles[0][t][k])][1] * kHairBands;
                fromRoot = std::min(fromRoot, tv - std::floor(tv));
                band = int(tv);
            }
            if (fromRoot < 0.02f || band != HairMane)
                continue;  // the root row, under the hide on purpose, or the tail
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; i + j <= 4; ++j) {
                    const float a = float(i) / 4, b = float(j) / 4;
                    const V3 q = p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b;
                    const float d = body.distance(q);
                    ++sampled;
                    if (d < 0) {
                        ++under;
                        if (d < deepest) {
                            deepest = d;
                            where = q;
                        }
                    }
                }
        }
    }
    EXPECT_GT(sampled, 1000u);
    EXPECT_EQ(under, 0u) << "deepest " << deepest << " under the hide at (" << where.x << ", " << where.y << ", "
                         << where.z << ")";
}

}  // namespace
