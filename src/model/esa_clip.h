// Skeletal animation clips: per bone, position and rotation keys sampled at a
// fixed interval, absolute in model space.
#pragma once

#include <windows.h>

#include "render/math.h"

#include <cstdint>
#include <vector>

struct PositionKey {
    int32_t time;
    Vector3 position;
};

struct RotationKey {
    int32_t time;
    Quaternion rotation;
};

struct BoneTrack {
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
};

struct AnimationClip {
    std::vector<BoneTrack> tracks;  // one per bone of the model it was loaded into
    int32_t length = 0;
    int32_t keyInterval = 0;
};

// The pose of one bone at `time`: rotation from the slerp of the two keys
// around it, translation from the linear blend of the position keys, both
// with the factor the position-key times give. Keys past the end of a track
// hold the last key.
Matrix4 EvaluateBonePose(const BoneTrack& track, float time, float keyInterval);
