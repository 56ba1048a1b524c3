// The still models: the sword, the ribbon tied to it and the spot-light cone
// above it (the oak has a file of its own).
#include "models.h"
#include "mediac.h"

#include <algorithm>

namespace mediac {

namespace {

constexpr float kPi = 3.14159265358979f;

// The sword's frame: the sword stands on the vertical axis through the frame
// box's centre; the ground there lies at this height.
constexpr float kFrameGround = -60.87f;
constexpr float kGuardY = 27.7f;

}  // namespace

GeneratedModel makeSword()
{
    GeneratedModel m;
    m.emd.materials = {material("sword_blade.jpg"), material("sword_guard.jpg"), material("sword_grip.jpg"),
                       material("sword_pommel.jpg")};
    MeshBuilder mesh;
    // Blade: a lens-shaped section, its point in the ground.
    const float tip = kFrameGround - 20.0f;
    mesh.part = 0;
    mesh.tube(0, {{0, tip, 0}, {0, tip + 4, 0}, {0, tip + 16, 0}, {0, kGuardY - 30, 0}, {0, kGuardY - 1.5f, 0}},
              {0.3f, 2.2f, 4.6f, 5.0f, 5.4f}, {0.1f, 0.5f, 1.1f, 1.2f, 1.3f}, 8, 1, 0.6f, false, true, {0, 0, 1});
    // Cross-guard along x, the grip and the pommel above it.
    mesh.part = 1;
    mesh.tube(
        1,
        {{-17, kGuardY, 0}, {-12, kGuardY + 0.5f, 0}, {0, kGuardY + 1, 0}, {12, kGuardY + 0.5f, 0}, {17, kGuardY, 0}},
        {2.6f, 2.2f, 3.2f, 2.2f, 2.6f}, {1.8f, 1.6f, 2.2f, 1.6f, 1.8f}, 8, 1, 2, true, true);
    mesh.part = 2;
    mesh.tube(2, {{0, kGuardY + 2.5f, 0}, {0, kGuardY + 14, 0}, {0, kGuardY + 27, 0}}, {2.4f, 2.2f, 2.4f},
              {2.4f, 2.2f, 2.4f}, 8, 2, 3, false, false, {0, 0, 1});
    mesh.part = 3;
    mesh.ellipsoid(3, {0, kGuardY + 31, 0}, {4.5f, 3.6f, 3.6f}, axisAngle({0, 0, 1}, kPi / 2), 10, 6, 1, 1);
    mesh.computeNormals();
    m.emd.objects.push_back(meshObject("Sword", mesh, {}));
    m.emd.objects.push_back(boxObject("Box01", kSwordFrameMin, kSwordFrameMax));
    return m;
}

GeneratedModel makeRibbonMesh()
{
    GeneratedModel m;
    m.emd.materials = {material("ribbon_mesh.tga")};
    MeshBuilder mesh;
    const float x = -5.4f;
    // A band around the guard, then two tails hanging from it with a gentle twist.
    mesh.tube(0, {{x - 1.2f, kGuardY, 0}, {x + 1.2f, kGuardY, 0}}, {4.2f, 4.2f}, {3.4f, 3.4f}, 12, 1, 0.5f, false,
              false);
    for (int side = 0; side < 2; ++side) {
        std::vector<V3> path;
        std::vector<float> w, t;
        const float s = side ? 1.0f : -1.0f;
        for (int i = 0; i <= 8; ++i) {
            const float f = float(i) / 8;
            path.push_back({x + s * 1.5f * f + 0.8f * std::sin(f * 5), kGuardY - 2 - 44 * f, s * (3.2f + 6 * f)});
            w.push_back(2.4f - 0.6f * f);
            t.push_back(0.25f);
        }
        mesh.tube(0, path, w, t, 4, 1, 2.0f, false, false, {0, 0, 1});
    }
    mesh.computeNormals();
    m.emd.objects.push_back(meshObject("Ribbon", mesh, {}));
    m.emd.objects.push_back(boxObject("Box01", kSwordFrameMin, kSwordFrameMax));
    return m;
}

GeneratedModel makeSpotLight()
{
    GeneratedModel m;
    m.emd.materials = {material("SpotLight.tga")};
    MeshBuilder mesh;
    const float height = 521.9f;
    std::vector<V3> path;
    std::vector<float> r;
    for (int i = 0; i <= 6; ++i) {
        const float f = float(i) / 6;
        path.push_back({0, height * (1 - f), 0});
        r.push_back(5 + 70 * f);
    }
    mesh.tube(0, path, r, r, 16, 1, 100.0f / height, false, false);
    mesh.computeNormals();
    m.emd.objects.push_back(meshObject("Cone", mesh, {}));
    return m;
}

}  // namespace mediac
