/*
 * Reads camera tracks from a little-endian byte stream into fixed arrays, measures each cubic
 * Bezier segment with 150 chords and flies the camera along them. StartTrack sets the track,
 * segment and first angles; AdvanceCamera then spends the key point's wait, moves the arc distance
 * on at a speed blended between key points, carries into later segments, and through
 * PlaceOnSegment and TurnTowards sets position, yaw and pitch. ReadTracks must come first, as the
 * segment lengths it computes are what playback measures against. The shot list and the scene
 * projection are built here too.
 */
#include "scene/camera_tracks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float kRadToDeg = 1.0f / kDegToRad;

// A bounded little-endian reader over the file's bytes.
struct TrackReader {
    const BYTE* data;
    size_t size;
    size_t at = 0;

    // Written as n <= size - at so the sum cannot overflow; it relies on at never passing size,
    // which holds because every read here is preceded by a Has check for its bytes.
    bool Has(size_t n) const { return n <= size - at; }
    uint8_t Byte() { return data[at++]; }
    uint32_t U32()
    {
        const uint32_t v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                           uint32_t(data[at + 3]) << 24;
        at += 4;
        return v;
    }
    float F32()
    {
        const uint32_t bits = U32();
        float f;
        // memcpy reinterprets the bits as a float without breaking aliasing rules.
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// One point record; false when it runs past the end.
bool ReadPoint(TrackReader& r, TrackPoint& p)
{
    // Record layout: 12-byte position, a flag byte, a 12-byte target only when the flag is 1, then
    // speed and wait, so 21 or 33 bytes.
    if (!r.Has(13))
        return false;
    p.position.x = r.F32();
    p.position.y = r.F32();
    p.position.z = r.F32();
    p.hasTarget = r.Byte() == 1;
    p.target = {0, 0, 0};
    if (p.hasTarget) {
        if (!r.Has(12))
            return false;
        p.target.x = r.F32();
        p.target.y = r.F32();
        p.target.z = r.F32();
    }
    if (!r.Has(8))
        return false;
    p.speed = r.F32();
    p.wait = r.F32();
    return true;
}

Vector3 Subtract(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

bool DirectionToAngles(const Vector3& d, float* yaw, float* pitch)
{
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written negated so that a NaN length is rejected too.
    if (!(length > 0) || !std::isfinite(length))
        return false;
    const Vector3 n = {d.x / length, d.y / length, d.z / length};
    *pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, n.y))) * kRadToDeg;
    if (n.x == 0 && n.z == 0)
        return true;  // straight up or down: no heading to take
    // atan covers only -90 to 90 degrees, so the quadrant is fixed below: for n = (-1, 0, 0) atan
    // gives 0 and the yaw is 180; for n = (0.707, 0, -0.707) atan gives -45 and the yaw is 315.
    float y = std::atan(n.z / n.x) * kRadToDeg;
    if (n.x < 0)
        y += 180;
    else if (n.x > 0 && n.z < 0)
        y += 360;
    *yaw = y;
    return true;
}

// ---------------------------------------------------------------------------
// Reading

HRESULT CameraTrackSet::ReadTracks(const char* name, const BYTE* buffer, DWORD size)
{
    std::vector<BYTE> file;
    if (!buffer) {
        // Without a buffer the file is read in 4 KiB pieces into the local vector, which lives
        // until the function returns.
        FILE* f = name ? std::fopen(name, "rb") : nullptr;
        if (!f)
            return E_FAIL;
        BYTE chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            file.insert(file.end(), chunk, chunk + n);
        std::fclose(f);
        buffer = file.data();
        size = DWORD(file.size());
    }

    trackCount = 0;
    currentTrack = 0;
    // An empty file's vector may give a null data pointer, so a null buffer is read as no data.
    TrackReader r{buffer, buffer ? size_t(size) : 0};
    if (r.Has(4)) {
        // The count is signed: a negative one reads no tracks, and one larger than the data stops
        // at the first short record.
        const int32_t declared = int32_t(r.U32());
        for (int32_t i = 0; i < declared && trackCount < kMaxCameraTracks; ++i) {
            if (!r.Has(7))
                break;
            CameraTrack& t = tracks[trackCount];
            std::memset(&t, 0, sizeof t);
            // Only the low 16 bits of the stored count are used.
            const uint16_t n = uint16_t(r.U32() & 0xFFFF);
            t.flagA = r.Byte() == 1;
            t.excluded = r.Byte() == 1;
            t.fixedEye = r.Byte() == 1;
            bool complete = true;
            for (int k = 0; k < n; ++k) {
                // Points past the capacity are read so that the next track
                // still starts where it should, and then dropped.
                TrackPoint spare;
                TrackPoint& p = k < kMaxTrackPoints ? t.points[k] : spare;
                if (!ReadPoint(r, p)) {
                    complete = false;
                    break;
                }
            }
            if (!complete)
                break;  // a cut-off record is not kept
            t.pointCount = uint16_t(n < kMaxTrackPoints ? n : kMaxTrackPoints);
            // Called before trackCount grows; ComputeSegmentLengths bounds the index by
            // kMaxCameraTracks, not trackCount, so the new track is measured.
            ComputeSegmentLengths(trackCount);
            ++trackCount;
        }
    }
    currentTrack = 0;
    return S_OK;
}

void CameraTrackSet::ComputeSegmentLengths(int track)
{
    if (track < 0 || track >= kMaxCameraTracks)
        return;
    CameraTrack& t = tracks[track];
    const int n = t.pointCount;
    // Neighbouring segments share their end key point, so n points give (n - 1) / 3 segments: 7
    // points make two (points 0-3 and 3-6), and an eighth adds none.
    t.segmentCount = n < 2 ? 0 : (n - 1) / 3;
    if (t.segmentCount > kMaxTrackSegments)
        t.segmentCount = kMaxTrackSegments;
    for (int s = 0; s < t.segmentCount; ++s) {
        Vector3 previous = SegmentPoint(track, s, 0);
        float length = 0;
        // The sum of 150 straight chords, which is never longer than the curve itself.
        for (int k = 1; k <= kSegmentChords; ++k) {
            const Vector3 q = SegmentPoint(track, s, float(k) / kSegmentChords);
            length += Vec3Length(Subtract(q, previous));
            previous = q;
        }
        t.segmentLengths[s] = length;
    }
}

Vector3 CameraTrackSet::SegmentPoint(int track, int s, float u) const
{
    const TrackPoint* p = tracks[track].points + 3 * s;
    Vector3 out;
    // BezierPoint gives p3 at t = 0, so passing 1 - u makes u = 0 the segment's first key point
    // p[0] and u = 1 its last.
    BezierPoint(1.0f - u, p[0].position, p[1].position, p[2].position, p[3].position, out);
    return out;
}

const CameraTrack* CameraTrackSet::Playable(int track) const
{
    if (track < 0 || track >= trackCount || tracks[track].segmentCount <= 0)
        return nullptr;
    return &tracks[track];
}

// ---------------------------------------------------------------------------
// Playback

void CameraTrackSet::StartTrack(int track, int s)
{
    currentTrack = track;
    finished = false;
    distance = 0;
    // The fields above are reset even for a track that cannot play, so AdvanceCamera later finds
    // nothing and holds.
    const CameraTrack* t = Playable(track);
    if (!t) {
        // Nothing to follow: the camera stays where it is.
        segment = 0;
        waitLeft = 0;
        return;
    }
    if (s < 0 || s >= t->segmentCount)
        s = 0;
    segment = s;
    const TrackPoint& key = t->points[3 * s];
    waitLeft = key.wait;
    Vector3 look;
    // With a target the eye jumps to the key point and faces the target; otherwise it faces the
    // curve at u = kLookAhead.
    if (key.hasTarget && useLookTargets) {
        position = key.position;
        look = key.target;
    } else {
        position = SegmentPoint(track, s, 0);
        look = SegmentPoint(track, s, kLookAhead);
    }
    DirectionToAngles(Subtract(look, position), &yaw, &pitch);
}

bool CameraTrackSet::PlaceOnSegment(Vector3* lookAhead)
{
    // At the very start the first chord decides: a zero-length one gives no direction to look, so
    // the angles are kept.
    if (distance == 0) {
        position = SegmentPoint(currentTrack, segment, 0);
        const Vector3 q1 = SegmentPoint(currentTrack, segment, 1.0f / kSegmentChords);
        if (Vec3Length(Subtract(q1, position)) == 0)
            return false;
        *lookAhead = SegmentPoint(currentTrack, segment, kLookAhead / kSegmentChords);
        return true;
    }
    Vector3 previous = SegmentPoint(currentTrack, segment, 0);
    float before = 0;
    // Sums chord lengths until the distance is reached, then places the camera by a fractional
    // chord index: with chords of 0.5 and distance 1.2, the third chord reaches 1.5, along = 2 +
    // 0.2 / 0.5 = 2.4 and the position is at u = 2.4 / 150.
    for (int k = 1; k <= kSegmentChords; ++k) {
        const Vector3 q = SegmentPoint(currentTrack, segment, float(k) / kSegmentChords);
        const float chord = Vec3Length(Subtract(q, previous));
        const float reached = before + chord;
        if (reached >= distance) {
            const float along = float(k - 1) + (distance - before) / chord;
            position = SegmentPoint(currentTrack, segment, along / kSegmentChords);
            if (reached == distance || chord == 0)
                return false;
            *lookAhead = SegmentPoint(currentTrack, segment, (along + kLookAhead) / kSegmentChords);
            return true;
        }
        before = reached;
        previous = q;
    }
    // Only rounding can leave the distance past the last chord: the end.
    position = SegmentPoint(currentTrack, segment, 1);
    return false;
}

void CameraTrackSet::TurnTowards(const Vector3& direction, float dt)
{
    float wantedYaw = yaw, wantedPitch = pitch;
    if (!DirectionToAngles(direction, &wantedYaw, &wantedPitch))
        return;
    // f is the share of the remaining turn taken this step: with turnRate 0.125 and dt 4, half of
    // it; 1 or more snaps to the wanted angle.
    const float f = dt * turnRate;
    if (f >= 1)
        pitch = wantedPitch;
    else
        pitch += f * (wantedPitch - pitch);

    float current = yaw;
    if (current > 360 || current < 0) {
        current = std::fmod(current, 360.0f);
        if (current < 0)
            current += 360;
    }
    // Turns the short way round: from 350 to 10 the delta is -340, made +20, and a full step gives
    // 370, wrapped to 10.
    float delta = wantedYaw - current;
    if (delta > 180)
        delta -= 360;
    else if (delta < -180)
        delta += 360;
    yaw = current + (f > 1 ? delta : f * delta);
    if (yaw >= 360)
        yaw -= 360;
    if (yaw < 0)
        yaw += 360;
}

void CameraTrackSet::AdvanceCamera(float dt)
{
    finished = false;
    if (dt == 0)
        dt = 0.0001f;
    const CameraTrack* t = Playable(currentTrack);
    if (!t)
        return;  // no segment to follow: the camera holds still
    if (segment < 0 || segment >= t->segmentCount)
        segment = 0;
    if (!std::isfinite(distance) || distance < 0)
        distance = 0;

    // The wait consumes the step first and only what remains moves the camera: with 3 left and dt
    // 5 the wait ends and 2 is spent travelling.
    if (waitLeft > 0) {
        waitLeft -= dt;
        if (waitLeft < 0) {
            dt = -waitLeft;
            waitLeft = 0;
        }
    }

    if (waitLeft == 0) {
        const float from = t->points[3 * segment].speed;
        const float to = t->points[3 * segment + 3].speed;
        const float length = t->segmentLengths[segment];
        // Blends linearly by distance from this key point's speed to the next one's (points 3s and
        // 3s + 3): from 2 to 4 over a length of 10, at distance 5 the speed is 3.
        speed = length > 0 ? from + (to - from) * distance / length : from;
        // Written negated so NaN is caught too; the floor keeps the camera from standing still.
        if (!(speed >= 0.01f))
            speed = 0.01f;
        distance += dt * speed;
        if (!std::isfinite(distance))
            distance = 0;
        // Distance left over carries into the following segments, each loading its key point's
        // wait; passing the last segment wraps to 0 and sets finished for this call.
        while (distance > t->segmentLengths[segment]) {
            distance -= t->segmentLengths[segment];
            segment += 1;
            if (segment >= t->segmentCount) {
                segment = 0;
                finished = true;
                // A step longer than the whole track goes round it in one go
                // rather than chord by chord; a track of no length ends here.
                float total = 0;
                for (int s = 0; s < t->segmentCount; ++s)
                    total += t->segmentLengths[s];
                if (!(total > 0))
                    distance = 0;
                else if (distance > total)
                    distance = std::fmod(distance, total);
            }
            waitLeft = t->points[3 * segment].wait;
        }
    }

    Vector3 ahead;
    // When PlaceOnSegment gives false the angles stay as they were.
    if (!PlaceOnSegment(&ahead))
        return;
    const TrackPoint& key = t->points[3 * segment];
    const Vector3 direction =
        key.hasTarget && useLookTargets ? Subtract(key.target, position) : Subtract(ahead, position);
    TurnTowards(direction, dt);
}

// ---------------------------------------------------------------------------
// Shot list

float RandomFraction() { return float(rand()) / 32767.0f; }

int RandomChoice(int n)
{
    if (n <= 0)
        return 0;
    // RandomFraction is exactly 1 when rand returns 32767, which gives n here; the clamps keep the
    // result within 0 ... n - 1.
    int i = int(RandomFraction() * float(n));
    if (i < 0)
        i = 0;
    if (i > n - 1)
        i = n - 1;
    return i;
}

namespace {

// Random swaps among shots[first .. count-1].
void Shuffle(ShotList& list, int first)
{
    const int n = list.count - first;
    const int swaps = int(RandomFraction() * 100 + 25);
    for (int i = 0; i < swaps; ++i) {
        const int a = first + RandomChoice(n);
        const int b = first + RandomChoice(n);
        // With n at 0 or below RandomChoice gives 0 and first may be at count, so no swap is made.
        if (n > 0) {
            const int32_t keep = list.shots[a];
            list.shots[a] = list.shots[b];
            list.shots[b] = keep;
        }
    }
}

void Drop(ShotList& list, int n) { list.count = list.count > n ? list.count - n : 0; }

}  // namespace

void ShotList::Build(const CameraTrackSet& set)
{
    count = 0;
    // With no track excluded: 7 tracks minus 2 leaves 5, plus one of 7-9; then 6 of 10-15 minus 3
    // leaves 3, plus another of 7-9, ten shots against a capacity of 12.
    for (int t = 0; t <= 6; ++t)
        if (!set.tracks[t].excluded)
            shots[count++] = t;
    Shuffle(*this, 0);
    Drop(*this, 2);
    shots[count++] = 7 + RandomChoice(3);

    const int second = count;
    for (int t = 10; t <= 15; ++t)
        if (!set.tracks[t].excluded)
            shots[count++] = t;
    // Only the second group is shuffled here, so the 7-9 shot ending the first group stays between
    // the two groups.
    Shuffle(*this, second);
    Drop(*this, 3);
    shots[count++] = 7 + RandomChoice(3);
    current = 0;
}

namespace {
constexpr float kHorizontalField = 0.9424778f;  // 54 degrees
constexpr float kVerticalField = 0.7679449f;    // 44 degrees
}  // namespace

// tan(27°) / tan(22°) ≈ 0.5095 / 0.4040 ≈ 1.26.
float NativeSceneAspect() { return std::tan(kHorizontalField / 2) / std::tan(kVerticalField / 2); }

Matrix4 SceneProjection(float aspect)
{
    if (!(aspect > 0) || !std::isfinite(aspect))
        aspect = NativeSceneAspect();
    const float nearZ = 0.05f, farZ = 300.0f;
    Matrix4 m;
    MatrixIdentity(m);
    // _22 is the cotangent of half the vertical field, about 2.475, and _11 divides it by the
    // aspect, so an aspect of 1.6 gives about 1.547; _33 and _43 carry the near 0.05 and far 300
    // depth terms.
    m._22 = 1.0f / std::tan(kVerticalField / 2);
    m._11 = m._22 / aspect;
    m._33 = farZ / (farZ - nearZ);
    m._34 = 1;
    m._43 = -nearZ * farZ / (farZ - nearZ);
    return m;
}
