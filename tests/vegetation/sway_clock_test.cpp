// The sway clock after days of uptime: what the grass and tree shaders make of
// the clock handed to them must match what they would make of the exact
// clock, and a frame's step must still move them.
#include "vegetation/billboard_trees.h"
#include "vegetation/grass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kDays[] = {0, 0.5, 2, 6, 49.7, 400};
const double kSecondsPerDay = 86400;  // the scene's clock counts seconds
const double kFrame = 1.0 / 60;

// The fractional part, as the shaders' frc takes it.
double Frac(double v) { return v - std::floor(v); }

// The distance between two fractions on the unit circle.
double CircleGap(double a, double b)
{
    const double d = std::fabs(Frac(a) - Frac(b));
    return std::min(d, 1 - d);
}

TEST(SwayClock, GrassWavesFollowTheExactClockAfterDays)
{
    const double perClock[] = {0.105, 0.21, 0.245, 0.35};  // the wave shader's phase per clock
    for (double days : kDays) {
        for (int frame = 0; frame < 4; ++frame) {
            const double clock = days * kSecondsPerDay + frame * kFrame;
            const float handed = Grass::WrapSwayClock(clock);
            for (double k : perClock)
                EXPECT_LT(CircleGap(float(handed * float(k)), clock * k), 2e-5) << days << " days, frame " << frame;
        }
        // One frame's step still moves the waves by a frame's worth.
        const double clock = days * kSecondsPerDay;
        const double step = Frac((Grass::WrapSwayClock(clock + kFrame) - Grass::WrapSwayClock(clock)) * 0.35);
        EXPECT_NEAR(step, kFrame * 0.35, 2e-5) << days << " days";
    }
}

TEST(SwayClock, TreeSwayFollowsTheExactClockAfterDays)
{
    const double turn = 2 * 3.14159265358979;
    for (double days : kDays) {
        for (int frame = 0; frame < 4; ++frame) {
            const double clock = days * kSecondsPerDay + frame * kFrame;
            // The shader's angle is c1.x = 1.65 x clock, taken modulo a turn.
            const float handed = BillboardTrees::WrapSwayClock(clock) * 1.65f;
            EXPECT_LT(CircleGap(handed / turn, clock * 1.65 / turn), 2e-6) << days << " days, frame " << frame;
        }
    }
}

}  // namespace
