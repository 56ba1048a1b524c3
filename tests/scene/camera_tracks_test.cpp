// Camera tracks: the file reader, arc-length motion with speeds and waits,
// the turning of the view and the shot list.
#include "scene/camera_tracks.h"

#include "kformats/evd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

using kformats::EvdPoint;
using kformats::EvdTrack;

// A straight track along `direction` whose control points sit evenly on the
// line, so that B(u) moves at constant speed: each segment is 30 units long.
EvdTrack Straight(int segments, Vector3 direction = {1, 0, 0}, float speed = 1)
{
    // Points sit at 0, 10, 20 … along the direction, 3·segments + 1 of them, so segments share end
    // points; Straight(2) gives 7 points over 60 units.
    EvdTrack t;
    for (int i = 0; i <= 3 * segments; ++i) {
        EvdPoint p;
        p.position = {direction.x * 10 * i, direction.y * 10 * i, direction.z * 10 * i};
        p.speed = speed;
        t.points.push_back(p);
    }
    return t;
}

// Serialises the tracks and parses them from memory; with a buffer given, the path argument is not
// read, and EXPECT still returns the set when the read fails.
std::unique_ptr<CameraTrackSet> Read(const std::vector<EvdTrack>& tracks)
{
    auto set = std::make_unique<CameraTrackSet>();
    const std::vector<uint8_t> bytes = kformats::WriteEvd(tracks);
    EXPECT_EQ(set->ReadTracks("unused", bytes.data(), DWORD(bytes.size())), S_OK);
    return set;
}

TEST(CameraTrackFile, ReadsPointsTargetsAndFlags)
{
    EvdTrack first = Straight(1);
    first.points[0].hasTarget = 1;
    first.points[0].target = {23.51f, 101.77f, 50.78f};
    first.points[0].speed = 0.75f;
    first.points[3].speed = 0.102f;
    first.points[3].wait = 4;
    first.flagA = 1;
    // A value of 2 is expected to read as false.
    first.excluded = 2;  // only 1 counts as set
    // The point count is still expected to be 4 with these high bits set.
    first.countHighBits = 0xBEEF;
    EvdTrack second = Straight(2);
    // The reader must not consume target bytes for this point; point 2 reading x = 20 proves the
    // records stay aligned.
    second.points[1].hasTarget = 7;  // not 1: no target follows
    second.excluded = 1;
    second.fixedEye = 1;

    auto set = Read({first, second});
    ASSERT_EQ(set->trackCount, 2);
    EXPECT_EQ(set->currentTrack, 0);
    const CameraTrack& a = set->tracks[0];
    EXPECT_EQ(a.pointCount, 4);
    EXPECT_TRUE(a.flagA);
    EXPECT_FALSE(a.excluded);
    EXPECT_FALSE(a.fixedEye);
    EXPECT_TRUE(a.points[0].hasTarget);
    EXPECT_FLOAT_EQ(a.points[0].target.y, 101.77f);
    EXPECT_FLOAT_EQ(a.points[0].speed, 0.75f);
    EXPECT_FLOAT_EQ(a.points[3].speed, 0.102f);
    EXPECT_FLOAT_EQ(a.points[3].wait, 4);
    EXPECT_EQ(a.segmentCount, 1);
    EXPECT_NEAR(a.segmentLengths[0], 30, 1e-3);

    const CameraTrack& b = set->tracks[1];
    EXPECT_EQ(b.pointCount, 7);
    EXPECT_FALSE(b.points[1].hasTarget);
    EXPECT_FLOAT_EQ(b.points[2].position.x, 20);  // the record after it lines up
    EXPECT_TRUE(b.excluded);
    EXPECT_TRUE(b.fixedEye);
    EXPECT_EQ(b.segmentCount, 2);
    EXPECT_NEAR(b.segmentLengths[1], 30, 1e-3);
}

// The control points form a U from (0,0) to (40,0) bulging to y = 40.
TEST(CameraTrackFile, CurvedSegmentLengthIsTheSumOfItsChords)
{
    EvdTrack t;
    const float xs[4][3] = {{0, 0, 0}, {0, 40, 0}, {40, 40, 0}, {40, 0, 0}};
    for (const auto& x : xs) {
        EvdPoint p;
        p.position = {x[0], x[1], x[2]};
        t.points.push_back(p);
    }
    auto set = Read({t});
    float length = 0;
    Vector3 last = set->SegmentPoint(0, 0, 0);
    // The loop rebuilds the same 150-chord sum from SegmentPoint, and EXPECT_FLOAT_EQ only passes
    // if the reader samples the segment this same way.
    for (int k = 1; k <= 150; ++k) {
        const Vector3 q = set->SegmentPoint(0, 0, k / 150.0f);
        length += std::sqrt((q.x - last.x) * (q.x - last.x) + (q.y - last.y) * (q.y - last.y));
        last = q;
    }
    EXPECT_FLOAT_EQ(set->tracks[0].segmentLengths[0], length);
    EXPECT_GT(length, 40.0f);  // longer than the chord from start to end
    EXPECT_FLOAT_EQ(set->SegmentPoint(0, 0, 1).x, 40);
}

TEST(CameraTrackFile, SegmentCountFollowsPointCount)
{
    // Each pair is (points, segments): segments = (points − 1) / 3 in integer division, and 0
    // below 4 points, so 7 points give 2 and 10 give 3.
    const int cases[][2] = {{0, 0}, {1, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {10, 3}};
    for (const auto& c : cases) {
        EvdTrack t;
        t.points.resize(size_t(c[0]));
        auto set = Read({t});
        EXPECT_EQ(set->tracks[0].segmentCount, c[1]) << c[0] << " points";
    }
}

TEST(CameraTrackFile, BadInputStopsAtWhatIsThere)
{
    const std::vector<uint8_t> two = kformats::WriteEvd({Straight(1), Straight(2)});

    // Cut inside the second track: only the first is kept.
    auto set = std::make_unique<CameraTrackSet>();
    // Losing the last 3 bytes leaves the second track incomplete; the read still returns S_OK and
    // keeps the complete first track.
    EXPECT_EQ(set->ReadTracks(nullptr, two.data(), DWORD(two.size() - 3)), S_OK);
    EXPECT_EQ(set->trackCount, 1);

    // A count far beyond the records present.
    std::vector<uint8_t> lying = two;
    lying[0] = 0xE8;
    lying[1] = 0x03;  // 1000
    // The reader stops after the two tracks that are really there.
    set->ReadTracks(nullptr, lying.data(), DWORD(lying.size()));
    EXPECT_EQ(set->trackCount, 2);

    // Fewer bytes than the count itself; and no data at all.
    set->ReadTracks(nullptr, two.data(), 3);
    EXPECT_EQ(set->trackCount, 0);

    // A track of 199 points keeps 150 and the next track still lines up.
    auto big = Read({Straight(66), Straight(1, {0, 0, 1})});
    ASSERT_EQ(big->trackCount, 2);
    EXPECT_EQ(big->tracks[0].pointCount, 150);
    EXPECT_EQ(big->tracks[0].segmentCount, 49);
    EXPECT_FLOAT_EQ(big->tracks[1].points[3].position.z, 30);

    // More than 50 tracks: the reader stops at the capacity.
    auto many = Read(std::vector<EvdTrack>(60, Straight(1)));
    EXPECT_EQ(many->trackCount, kMaxCameraTracks);
}

TEST(CameraTrackFile, ReadsFromDiskWithoutABufferAndFailsOnMissingFile)
{
    const std::vector<uint8_t> bytes = kformats::WriteEvd({Straight(1), Straight(1), Straight(1)});
    const std::string path = ::testing::TempDir() + "/cam_tracks_test.evd";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    auto set = std::make_unique<CameraTrackSet>();
    // A null buffer makes ReadTracks open the path; a missing file returns E_FAIL and leaves the
    // tracks already read in place.
    EXPECT_EQ(set->ReadTracks(path.c_str(), nullptr, 0), S_OK);
    EXPECT_EQ(set->trackCount, 3);
    EXPECT_EQ(set->ReadTracks("/nonexistent/Cam_Tracks.evd", nullptr, 0), E_FAIL);
    EXPECT_EQ(set->trackCount, 3);
    std::remove(path.c_str());
}

TEST(CameraAngles, DirectionToYawAndPitch)
{
    struct Case {
        Vector3 d;
        float yaw, pitch;
    };
    // Yaw is in degrees from +x towards +z in the range 0..360, so (1, 0, −1) gives 315; pitch is
    // the angle above the horizontal plane, so (2, 2, 0) gives 45.
    const Case cases[] = {
        {{1, 0, 0}, 0, 0},    {{0, 0, 1}, 90, 0},    {{-1, 0, 0}, 180, 0},
        {{1, 0, -1}, 315, 0}, {{-1, 0, -1}, 225, 0}, {{2, 2, 0}, 0, 45},
    };
    for (const Case& c : cases) {
        float yaw = -1, pitch = -1;
        EXPECT_TRUE(DirectionToAngles(c.d, &yaw, &pitch));
        EXPECT_NEAR(yaw, c.yaw, 1e-3) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(pitch, c.pitch, 1e-3);
    }
    // Straight up keeps the yaw; no direction keeps both.
    float yaw = 33, pitch = 0;
    // Straight up has no horizontal part, so yaw keeps its value; a zero direction returns false
    // and changes neither output.
    EXPECT_TRUE(DirectionToAngles({0, 5, 0}, &yaw, &pitch));
    EXPECT_FLOAT_EQ(yaw, 33);
    EXPECT_NEAR(pitch, 90, 1e-3);
    EXPECT_FALSE(DirectionToAngles({0, 0, 0}, &yaw, &pitch));
    EXPECT_FLOAT_EQ(yaw, 33);
}

TEST(CameraMotion, StartLooksAtTheTargetOrAlongTheTrack)
{
    // Point 3 begins segment 1 at x = 30. The direction to its target is (0, 10, 10), which is yaw
    // 90 and pitch 45.
    EvdTrack t = Straight(2);
    t.points[3].hasTarget = 1;
    t.points[3].target = {30, 10, 10};
    auto set = Read({t});
    set->StartTrack(0, 0);
    EXPECT_NEAR(set->yaw, 0, 1e-3);
    EXPECT_NEAR(set->pitch, 0, 1e-3);
    EXPECT_FLOAT_EQ(set->position.x, 0);

    set->StartTrack(0, 1);
    EXPECT_FLOAT_EQ(set->position.x, 30);
    EXPECT_NEAR(set->yaw, 90, 1e-3);
    EXPECT_NEAR(set->pitch, 45, 1e-3);

    // With look targets off, the camera looks along the track instead: yaw 0 and pitch 0 along +x.
    set->useLookTargets = false;
    set->StartTrack(0, 1);
    EXPECT_NEAR(set->yaw, 0, 1e-3);
    EXPECT_NEAR(set->pitch, 0, 1e-3);
}

TEST(CameraMotion, SpeedFollowsTheKeyPointsAlongTheArc)
{
    EvdTrack t = Straight(1);
    t.points[0].speed = 1;
    t.points[3].speed = 3;
    auto set = Read({t});
    set->StartTrack(0, 0);
    // Speed is taken at the current distance, then the camera moves by it. Frame 1 moves 1; frame
    // 2 takes 1 + (3 − 1)·1/30 by interpolating over the 30-unit arc and lands at 2 + 2/30.
    set->AdvanceCamera(1);
    EXPECT_FLOAT_EQ(set->speed, 1);
    EXPECT_NEAR(set->distance, 1, 1e-5);
    EXPECT_NEAR(set->position.x, 1, 1e-3);
    set->AdvanceCamera(1);
    EXPECT_NEAR(set->speed, 1 + 2 * 1.0f / 30, 1e-5);
    EXPECT_NEAR(set->position.x, 2 + 2.0f / 30, 1e-3);
}

TEST(CameraMotion, StandstillSpeedsAndZeroFrameTimesStillMove)
{
    // A speed of 0 is raised to 0.01, and two frames move 0.02. A zero frame time still moves, as
    // if the frame were 0.0001 long.
    auto set = Read({Straight(1, {1, 0, 0}, 0)});
    set->StartTrack(0, 0);
    set->AdvanceCamera(2);
    EXPECT_FLOAT_EQ(set->speed, 0.01f);
    EXPECT_NEAR(set->distance, 0.02f, 1e-7);
    set->AdvanceCamera(0);
    EXPECT_NEAR(set->distance, 0.02f + 0.0001f * 0.01f, 1e-8);
    EXPECT_GT(set->distance, 0.02f);
}

TEST(CameraMotion, WaitHoldsThenTheOvershootMoves)
{
    // Three of the second frame's units use up the wait's last 2, and the 1 left over moves at
    // speed 1.
    EvdTrack t = Straight(1);
    t.points[0].wait = 5;
    auto set = Read({t});
    set->StartTrack(0, 0);
    EXPECT_FLOAT_EQ(set->waitLeft, 5);
    set->AdvanceCamera(3);
    EXPECT_FLOAT_EQ(set->waitLeft, 2);
    EXPECT_FLOAT_EQ(set->distance, 0);
    set->AdvanceCamera(3);
    EXPECT_FLOAT_EQ(set->waitLeft, 0);
    EXPECT_NEAR(set->distance, 1, 1e-5);
}

TEST(CameraMotion, FinishedOnlyInTheFrameThatWraps)
{
    // The track is 60 units long. Frames of 11 reach 11, 22, 33, 44, 55, then 66 wraps to 6 with
    // finished set for that frame only, then 17 and 28.
    auto set = Read({Straight(2, {0, 0, 1})});
    set->StartTrack(0, 0);
    std::vector<bool> finished;
    std::vector<int> segments;
    for (int frame = 0; frame < 8; ++frame) {
        set->AdvanceCamera(11);
        finished.push_back(set->finished);
        segments.push_back(set->segment);
    }
    EXPECT_EQ(finished, (std::vector<bool>{false, false, false, false, false, true, false, false}));
    EXPECT_EQ(segments, (std::vector<int>{0, 0, 1, 1, 1, 0, 0, 0}));
    EXPECT_NEAR(set->position.z, 28, 1e-2);
}

TEST(CameraMotion, FrameLongerThanTheTrackWrapsOnce)
{
    // The track is 60 long, so 6000.5 is 100 laps plus 0.5. The position wraps to about 0.5 in
    // segment 0 with finished set once.
    auto set = Read({Straight(2)});
    set->StartTrack(0, 0);
    set->AdvanceCamera(6000.5f);  // a hundred times round and then some
    EXPECT_TRUE(set->finished);
    EXPECT_EQ(set->segment, 0);
    EXPECT_NEAR(set->distance, 0.5f, 0.05f);
}

TEST(CameraMotion, YawTurnsTheShortWay)
{
    // The track heads towards 350 degrees; the camera looks at 10 degrees.
    const float a = 350 * kDegToRad;
    auto set = Read({Straight(1, {std::cos(a), 0, std::sin(a)})});
    set->StartTrack(0, 0);
    EXPECT_NEAR(set->yaw, 350, 1e-2);
    set->yaw = 10;
    // Through these cases the turn fraction is the frame time over 8: 1 gives 0.125 and 4 gives
    // 0.5, and values above 1 are capped. Here 10 − 0.125·20 = 7.5, turning through 0 instead of
    // the long way round.
    set->AdvanceCamera(1);  // f = 0.125 of a 20 degree turn through 0
    EXPECT_NEAR(set->yaw, 7.5f, 1e-2);

    set->yaw = 10;
    set->AdvanceCamera(10);  // f above 1: straight to the target
    EXPECT_NEAR(set->yaw, 350, 1e-2);

    set->yaw = 350;
    set->pitch = 30;
    // The flat track's pitch is 0, so half the way from 30 gives 15.
    set->AdvanceCamera(4);  // f = 0.5: pitch halves towards 0
    EXPECT_NEAR(set->pitch, 15, 1e-3);
}

TEST(CameraMotion, NothingToFollowHoldsTheCamera)
{
    auto set = std::make_unique<CameraTrackSet>();
    set->position = {1, 2, 3};
    set->yaw = 40;
    // There are no tracks at index 4, so advancing leaves position, yaw and finished as they were.
    set->StartTrack(4, 0);
    set->AdvanceCamera(100);
    EXPECT_FALSE(set->finished);
    EXPECT_FLOAT_EQ(set->position.y, 2);
    EXPECT_FLOAT_EQ(set->yaw, 40);

    // A track whose points all coincide ends at once instead of spinning.
    EvdTrack still;
    // Four default points make a segment of length zero, and one frame is expected to finish the
    // track.
    still.points.resize(4);
    auto flat = Read({still});
    flat->StartTrack(0, 0);
    flat->AdvanceCamera(1);
    EXPECT_TRUE(flat->finished);
}

TEST(ShotListTest, TenShotsInTheirGroups)
{
    // Seventeen tracks fill every group. The first 5 shots are distinct from 0..6, shots 6 to 8
    // are distinct from 10..15, and shots 5 and 9 each come from 7..9.
    auto set = Read(std::vector<EvdTrack>(17, Straight(1)));
    for (unsigned seed : {1u, 2u, 77u, 12345u}) {
        srand(seed);
        ShotList list;
        list.Build(*set);
        ASSERT_EQ(list.count, 10);
        EXPECT_EQ(list.current, 0);
        std::set<int> first(list.shots, list.shots + 5), third(list.shots + 6, list.shots + 9);
        EXPECT_EQ(first.size(), 5u);
        EXPECT_EQ(third.size(), 3u);
        for (int i = 0; i < 5; ++i)
            EXPECT_LE(list.shots[i], 6);
        for (int i = 6; i < 9; ++i) {
            EXPECT_GE(list.shots[i], 10);
            EXPECT_LE(list.shots[i], 15);
        }
        for (int i : {5, 9}) {
            EXPECT_GE(list.shots[i], 7);
            EXPECT_LE(list.shots[i], 9);
        }
    }
}

TEST(ShotListTest, ExcludedTracksNeverPlay)
{
    // One excluded track falls in the first group and one in the third, so each group draws one
    // fewer shot; track 16 never appears.
    std::vector<EvdTrack> tracks(17, Straight(1));
    tracks[2].excluded = 1;
    tracks[12].excluded = 1;
    auto set = Read(tracks);
    for (unsigned seed = 0; seed < 20; ++seed) {
        srand(seed);
        ShotList list;
        list.Build(*set);
        EXPECT_EQ(list.count, 8);  // 6 - 2 + 1 and 5 - 3 + 1
        for (int i = 0; i < list.count; ++i) {
            EXPECT_NE(list.shots[i], 2);
            EXPECT_NE(list.shots[i], 12);
            EXPECT_LT(list.shots[i], 16);
        }
    }
}

// 44 degrees high whatever the screen; the width follows the picture's
// aspect, so that the native 54 by 44 degree picture is the one at 1.26 : 1
// and wider screens see more to the sides instead of a stretched picture.
TEST(SceneProjectionTest, KeepsTheHeightAndUnitWAndFollowsTheAspect)
{
    // tall is the _22 scale for 44 degrees of height, and native is the aspect at which 54 degrees
    // of width fits.
    const float tall = 1 / std::tan(0.38397245f);
    const float native = std::tan(0.4712389f) / std::tan(0.38397245f);
    EXPECT_NEAR(NativeSceneAspect(), 1.26f, 0.005f);
    struct Case {
        float aspect;
        float width;  // expected _11
    };
    // Aspects above native, such as 4:3, keep the height and get width = tall / aspect. Native, 0,
    // −1 and NaN all give the native width of 1 / tan of 27 degrees.
    const Case cases[] = {
        {native, 1 / std::tan(0.4712389f)}, {4.0f / 3, tall * 3 / 4},      {16.0f / 9, tall * 9 / 16},
        {21.0f / 9, tall * 9 / 21},         {0, 1 / std::tan(0.4712389f)}, {-1, 1 / std::tan(0.4712389f)},
        {NAN, 1 / std::tan(0.4712389f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        const Matrix4 m = SceneProjection(c.aspect);
        EXPECT_NEAR(m._11, c.width, 1e-5);
        EXPECT_NEAR(m._22, tall, 1e-5);
        // Near 0.05 and far 300: _33 = 300 / 299.95 and _43 = −0.05 · _33, so depth maps the near
        // plane to 0, and _34 = 1 copies z into w.
        EXPECT_NEAR(m._33, 300 / 299.95f, 1e-6);
        EXPECT_FLOAT_EQ(m._34, 1);
        EXPECT_NEAR(m._43, -0.05f * 300 / 299.95f, 1e-6);
        EXPECT_FLOAT_EQ(m._44, 1);
        EXPECT_FLOAT_EQ(m._12, 0);
    }
}

}  // namespace
