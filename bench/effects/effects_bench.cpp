// The two per-frame costs of the effects that grow with their content: one
// wind update with the cloth step of both ribbons, and filling the particle
// buffer with 500 live particles.
#include "effects/cloth_ribbons.h"
#include "effects/particles.h"
#include "headless_device.h"
#include "render/buffer_pool.h"

#include <benchmark/benchmark.h>

namespace {

IDirect3DDevice8* Device()
{
    // Kept to the end of the program: the pool's buffers live on it.
    static IDirect3DDevice8* device = [] {
        auto* gpu = new testsupport::HeadlessDevice({.width = 64, .height = 64, .depth = D3DFMT_UNKNOWN});
        if (gpu->device)
            g_bufferPool.Attach(gpu->device, nullptr);
        return gpu->device;
    }();
    return device;
}

void BM_RibbonWindAndClothStep(benchmark::State& state)
{
    if (!Device()) {
        state.SkipWithError("no device");
        return;
    }
    ClothRibbon first, second;
    for (ClothRibbon* r : {&first, &second}) {
        r->init(32, 16, 228.3f, 88.55f, 60.87f, -0.125f, -0.8f, 0.5f, 1.0f, 0, 0, 0xFF9B9B9B);
        for (int row = 0; row < r->rows; ++row)
            r->nodes[size_t(row * r->columns)].pinned = 1;
    }
    RibbonWind wind;
    wind.first = &first;
    wind.second = &second;
    srand(1);
    for (auto _ : state)
        wind.update(1.6f);  // a 60 Hz frame
    state.SetItemsProcessed(state.iterations() * 2 * 512);
}
BENCHMARK(BM_RibbonWindAndClothStep);

void BM_ParticleFill(benchmark::State& state)
{
    IDirect3DDevice8* device = Device();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    ParticleSystem system;
    system.build(device);
    for (int i = 0; i < kMaxParticles; ++i)
        system.emit(float(i), 274.5f, 55.4f, 0.01f, -1, 0.02f, 1, 1.0f, 0.5f, 1e9f, 255, 7.5e8f);
    for (auto _ : state) {
        system.draw(30, 10, device, 1);
        benchmark::DoNotOptimize(system.drawnCount);
    }
    state.SetItemsProcessed(state.iterations() * kMaxParticles);
}
BENCHMARK(BM_ParticleFill);

}  // namespace

BENCHMARK_MAIN();
