// The scene's frame over a fixed stretch of the show: a loaded scene (with
// whatever media this program carries) flying a set of recorded tracks, on a
// headless 800 x 600 device. Each benchmark starts the show from the same
// seed and the same state, so runs compare.
#include "scene/saver_scene.h"

#include "headless_device.h"
#include "kformats/evd.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

extern const BYTE kLogSwitch = 0;

namespace {

testing_support::HeadlessDevice& Device()
{
    static auto* device = new testing_support::HeadlessDevice(800, 600);
    return *device;
}

// Seventeen curved tracks around the meadow, one to three segments each.
std::vector<uint8_t> Tracks()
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

std::unique_ptr<SaverScene> LoadedScene()
{
    IDirect3DDevice8* device = Device().device;
    g_bufferPool.Attach(device, nullptr);
    g_textureManager.device = device;
    auto scene = std::make_unique<SaverScene>();
    scene->display.format = D3DFMT_X8R8G8B8;
    scene->display.depthFormat = D3DFMT_D24X8;
    scene->InitDeviceState(device);
    scene->LoadScene(device);
    const std::vector<uint8_t> bytes = Tracks();
    SceneState& s = scene->state;
    s.camera.ReadTracks(nullptr, bytes.data(), DWORD(bytes.size()));
    srand(1);
    s.shots.Build(s.camera);
    s.camera.StartTrack(s.shots.shots[0], 0);
    s.viewYaw = s.camera.yaw;
    s.viewPitch = s.camera.pitch;
    scene->settings.Music = scene->settings.SFX = 0;
    scene->InitSound();
    return scene;
}

// 16.7 ms frames: about a minute of show per 3600 iterations, cuts included.
void BM_SceneFrame(benchmark::State& st)
{
    auto scene = LoadedScene();
    IDirect3DDevice8* device = Device().device;
    for (auto _ : st) {
        scene->UpdateFrame(device, 16.7f);
        scene->DrawFrame(device);
    }
    kd3d8::test::Finish(device);
    scene->ReleaseScene();
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_UpdateFrame(benchmark::State& st)
{
    auto scene = LoadedScene();
    IDirect3DDevice8* device = Device().device;
    for (auto _ : st)
        scene->UpdateFrame(device, 16.7f);
    scene->ReleaseScene();
}
BENCHMARK(BM_UpdateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
