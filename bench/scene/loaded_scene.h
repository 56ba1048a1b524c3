// The show as the program runs it, for the scene's benchmarks: defaults, the
// loading screen (which makes the overlay quad), the digit textures, the scene
// with the program's media (when the build made them) and the shot list from a
// fixed seed, on a headless 800 x 600 device. Without a camera-track file in
// the media, seventeen curved tracks around the meadow stand in.
#pragma once

#include "scene/saver_scene.h"

#include "d3d8/test_hooks.h"
#include "headless_device.h"
#include "kformats/evd.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace bench_support {

inline testsupport::HeadlessDevice& Device()
{
    static auto* device = new testsupport::HeadlessDevice(800, 600);
    return *device;
}

inline std::vector<uint8_t> StandInTracks()
{
    std::vector<kformats::EvdTrack> tracks(17);
    for (size_t t = 0; t < tracks.size(); ++t) {
        const int points = 3 * int(1 + t % 3) + 1;
        for (int i = 0; i < points; ++i) {
            const float a = 0.3f * float(i) + 0.4f * float(t);
            kformats::EvdPoint p;
            p.position = {200 * std::cos(a), 120 + 10 * float(i % 3), 200 * std::sin(a)};
            p.speed = 0.5f + 0.1f * float(i % 4);
            p.hasTarget = i % 6 == 0 ? 1 : 0;
            p.target = {0, 80, 0};
            tracks[t].points.push_back(p);
        }
    }
    return kformats::WriteEvd(tracks);
}

inline std::unique_ptr<SaverScene> LoadedScene(IDirect3DDevice8* device)
{
    g_bufferPool.Attach(device, nullptr);
    g_textureManager.device = device;
    auto scene = std::make_unique<SaverScene>();
    scene->SetDefaults();
    scene->display.format = D3DFMT_X8R8G8B8;
    scene->display.depthFormat = D3DFMT_D24X8;
    scene->InitDeviceState(device);
    scene->ShowLoadingScreen(device);
    scene->LoadDigitTextures();
    scene->LoadScene(device);
    SceneState& s = scene->state;
    if (s.camera.trackCount == 0) {
        const std::vector<uint8_t> bytes = StandInTracks();
        s.camera.ReadTracks(nullptr, bytes.data(), DWORD(bytes.size()));
    }
    srand(1);
    s.shots.Build(s.camera);
    s.camera.StartTrack(s.shots.shots[0], 0);
    s.viewYaw = s.camera.yaw;
    s.viewPitch = s.camera.pitch;
    s.eye = s.camera.position;
    scene->settings.Music = scene->settings.SFX = 0;
    scene->InitSound();
    return scene;
}

}  // namespace bench_support
