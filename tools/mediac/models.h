// Meshes, clips and data files: the solid objects of the scene built from
// lofted tubes and ellipsoids along a skeleton, their clips, the terrain, the
// billboard forest and the camera tracks. Everything is placed around the
// scene's fixed placements, so the generators share the world layout below.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kformats/emd.h"
#include "kformats/esa.h"
#include "kformats/evd.h"

namespace mediac {

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalise(V3 a)
{
    const float l = length(a);
    return l > 1e-12f ? a * (1.0f / l) : V3{0, 1, 0};
}

// Unit quaternion (x, y, z, w) turning column vectors: v' = q v q*. Its
// row-vector matrix is the one D3DXMatrixRotationQuaternion builds.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};
Quat operator*(Quat a, Quat b);
Quat axisAngle(V3 axis, float radians);
V3 rotate(Quat q, V3 v);
Quat lookRotation(V3 forward);  // turns +x onto forward, keeping +y up

// ---------------------------------------------------------------------------
// Skeletons and clips. Bones rest unrotated, so a vertex's offset in a bone's
// space is its position minus the bone's head.

struct Bone {
    std::string name;
    int parent = -1;
    V3 head;  // bind-pose position of the joint
    V3 tail;  // end of the bone, for skin weights
};

struct Pose {
    std::vector<Quat> local;  // per bone, relative to the parent's frame
    V3 rootOffset;            // added to the root's head
    Quat rootTurn;            // extra turn of the whole skeleton about its root head
};

using PoseFunction = std::function<Pose(float timeMs)>;

// Samples a clip: keys at 0, interval, 2 interval, ..., and one at the length.
kformats::EsaFile sampleClip(const std::vector<Bone>& bones, int lengthMs, int intervalMs, const PoseFunction& pose);
// The absolute (model-space) transforms of every bone in a pose.
void solvePose(const std::vector<Bone>& bones, const Pose& pose, std::vector<V3>& position,
               std::vector<Quat>& rotation);

// ---------------------------------------------------------------------------
// Mesh building.

struct MeshVertex {
    V3 p, n;
    float u = 0, v = 0;
    std::vector<std::pair<int, float>> weights;
    int part = 0;
};

struct MeshBuilder {
    std::vector<MeshVertex> vertices;
    std::map<int, std::vector<std::array<int, 3>>> groups;  // by material
    int part = 0;                                           // tag for the vertices added next (selects skin bones)

    int add(V3 p, float u, float v);
    void tri(int material, int a, int b, int c) { groups[material].push_back({a, b, c}); }
    // A tube through the path, with per-point elliptic radii (across, up in
    // the tube's frame); closed with a point at each end when capped.
    void tube(int material, const std::vector<V3>& path, const std::vector<float>& rx, const std::vector<float>& ry,
              int sides, float uRepeat, float vRepeat, bool capStart, bool capEnd, V3 up = {0, 1, 0});
    void ellipsoid(int material, V3 centre, V3 radii, Quat turn, int sides, int rings, float uRepeat, float vRepeat);
    // A flat two-sided quad (both faces), corners in order.
    void quad(int material, V3 a, V3 b, V3 c, V3 d, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
    // One face of a two-sided card: the triangles of a grid of rows x cols
    // vertices added row by row from `first`, each quad wound so that its
    // normal lies on the side its vertices' normals say (the back face, 1,
    // carries them turned round).
    void cardFace(int material, int first, size_t rows, size_t cols, int face);
    void computeNormals();
    // Smooth weights: per vertex, the closest bones among those allowed for
    // its part, weighted by inverse distance, at most three.
    void skin(const std::vector<Bone>& bones, const std::map<int, std::vector<int>>& partBones, float falloff);
    size_t triangleCount() const;
};

// The bounding-box object every model of the sword's frame carries.
kformats::EmdObject boxObject(const std::string& name, V3 lo, V3 hi);
kformats::EmdObject meshObject(const std::string& name, const MeshBuilder& mesh, const std::vector<Bone>& bones);
kformats::EmdMaterial material(const std::string& texture, float r = 1, float g = 1, float b = 1);

// ---------------------------------------------------------------------------
// The models.

struct GeneratedModel {
    kformats::EmdFile emd;
    std::vector<Bone> bones;
    std::vector<std::pair<std::string, kformats::EsaFile>> clips;  // stored name, clip
};

GeneratedModel makeHorse();
GeneratedModel makeCrow();
GeneratedModel makeSword();
GeneratedModel makeRibbonMesh();
GeneratedModel makeSpotLight();
GeneratedModel makeOak();

// Model box of a generated mesh (all objects with vertices).
void modelBox(const kformats::EmdFile& emd, V3& lo, V3& hi);

// ---------------------------------------------------------------------------
// The world.

// The shared frame of the sword, the crow and the ribbon mesh: its box
// (model space) is the bounding box of all three.
extern const V3 kSwordFrameMin, kSwordFrameMax;

struct Placement {
    float fit;
    float cosT, sinT;
    V3 position;
};
extern const Placement kHorsePlacement, kSwordPlacement, kSpotPlacement, kOakPlacement;
// Where a model-space point lands in the world under a placement.
V3 placePoint(const Placement& place, V3 boxMin, V3 boxMax, V3 p);

struct Meadow {
    float x, z, radius;
};
std::vector<Meadow> meadows();

struct Landscape {
    int width = 40, height = 40;
    float size = 1200;
    std::vector<float> heights;  // row-major, row 0 at z = +size/2
    float vertexHeight(int c, int r) const { return heights[size_t(r) * width + c]; }
    // The same triangle interpolation as the program's ground query (no lift).
    float groundAt(float x, float z) const;
};
Landscape makeLandscape();

// A place the camera must keep out of: a vertical cylinder.
struct Obstacle {
    float x, z, radius, yMin, yMax;
};
std::vector<Obstacle> obstacles();

std::vector<kformats::EvdTrack> makeCameraTracks(const Landscape& land);
// Every point of a track's curves, sampled finely (for clearance checks).
std::vector<V3> sampleTrack(const kformats::EvdTrack& track, int perSegment);
// Seconds the camera takes over a track at its key-point speeds.
float trackSeconds(const kformats::EvdTrack& track);

struct TreeSpot {
    float x, y, z, size;
    int kind;
};
std::vector<TreeSpot> makeForest(const Landscape& land, const std::vector<kformats::EvdTrack>& tracks);

// Every file of the models step, by stored-style relative path.
std::map<std::string, std::vector<uint8_t>> makeModelFiles();
int runModels(const std::string& recipe, const std::string& outDir);

}  // namespace mediac
