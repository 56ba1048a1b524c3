// The camera's recorded flights: chains of cubic Bezier segments read from
// the track file, the camera that travels them at the speeds of their key
// points and turns smoothly towards where it looks, and the shuffled list of
// shots that decides which track plays next.
#pragma once

#include <windows.h>

#include "render/math.h"

#include <cstdint>

constexpr int kMaxTrackPoints = 150;
constexpr int kMaxTrackSegments = 150;
constexpr int kMaxCameraTracks = 50;
// Chords per segment, for its length and for the arc-length position.
constexpr int kSegmentChords = 150;
// How far ahead of the camera (in chords) it looks along the track.
constexpr float kLookAhead = 0.035f;

struct TrackPoint {
    Vector3 position;
    float wait;  // hold at this key point, frame-time units
    bool hasTarget;
    Vector3 target;  // where to look from this key point
    float speed;     // world units per frame-time unit
};
static_assert(sizeof(TrackPoint) == 36, "a track point is 36 bytes");

struct CameraTrack {
    bool flagA;  // kept from the file, not used in playback
    uint16_t pointCount;
    TrackPoint points[kMaxTrackPoints];  // key points at 0, 3, 6, ...
    float segmentLengths[kMaxTrackSegments];
    int32_t segmentCount;
    bool excluded;  // never put into the shot list
    bool fixedEye;  // the camera stands at the key point's target
};

// Yaw in [0, 360) measured from +x towards +z, pitch from the horizontal,
// both in degrees, from a direction of any length. False (and nothing
// written) for a zero direction; a straight up or down direction gives the
// pitch and leaves the yaw.
bool DirectionToAngles(const Vector3& d, float* yaw, float* pitch);

class CameraTrackSet {
public:
    // Parses the buffer (size bytes) or, without one, the named file from
    // disk. The set is emptied first; every track's lengths are computed and
    // the current track is 0 afterwards. E_FAIL only when the file cannot be
    // opened (the set is then left as it was). Records that run past the end
    // of the data are dropped; tracks past 50 and points past 150 are not kept.
    HRESULT ReadTracks(const char* name, const BYTE* buffer, DWORD size);

    // Segment count from the point count, then each segment's length.
    void ComputeSegmentLengths(int track);

    void StartTrack(int track, int segment);
    void AdvanceCamera(float dt);

    // B(u) of a segment of a track.
    Vector3 SegmentPoint(int track, int segment, float u) const;
    // The current track when it has something to follow, else null.
    const CameraTrack* Playable(int track) const;

    bool useLookTargets = true;
    float speed = 3.75f;
    float distance = 0;
    float turnRate = 0.125f;
    int32_t segment = 0;
    int32_t trackCount = 0;
    int32_t currentTrack = 0;
    CameraTrack tracks[kMaxCameraTracks] = {};
    float yaw = 0;
    float pitch = 0;
    Vector3 position = {0, 0, 0};
    float waitLeft = 0;
    bool finished = false;

private:
    // Position at `distance` along the current segment; lookAhead receives the
    // point a little further on. False when the angles must stay as they are.
    bool PlaceOnSegment(Vector3* lookAhead);
    void TurnTowards(const Vector3& direction, float dt);
};

// The shuffled order of shots (track indices).
constexpr int kMaxShots = 12;

struct ShotList {
    int32_t shots[kMaxShots] = {};
    int32_t count = 0;
    int32_t current = 0;

    // Five of tracks 0-6, one of 7-9, three of 10-15, one of 7-9 (with no
    // track excluded), shuffled with the program's random generator.
    void Build(const CameraTrackSet& set);
};

// A random choice among n items from the program's one generator.
int RandomChoice(int n);
// A random fraction 0 ... 1 inclusive.
float RandomFraction();

// The aspect (width / height) of the 54 by 44 degree picture the show was
// composed for, about 1.26; a picture of unknown aspect is drawn at it.
float NativeSceneAspect();

// The projection the scene renders with: 44 degrees high and as wide as the
// picture's aspect (width / height) makes it, so that nothing is stretched
// and a wider screen shows more to the sides; near 0.05, far 300, and _44
// left at 1 so that the far terrain still passes the depth test. An aspect
// that is not a positive number gives the native picture.
Matrix4 SceneProjection(float aspect);
