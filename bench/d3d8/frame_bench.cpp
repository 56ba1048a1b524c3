// Frame time of a textured, alpha-tested scene of 20,000 triangles at
// 800 × 600 on the headless device, and the rate of small draw calls.
// Run with KESTRUNE_HEADLESS=1.
#include <benchmark/benchmark.h>

#include <d3d8.h>

#include "headless_device.h"
#include "test_hooks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Vertex layout in the order kFvf declares it: position, normal, diffuse colour, one 2D texture
// coordinate. That is 36 bytes per vertex, which is the stride given to SetStreamSource.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Scene owns the Direct3D object, device, texture and vertex buffer for one benchmark. Create sets
// every state that both benchmarks' draws rely on, and the destructor releases whatever was made,
// even when Create stopped early.
struct Scene {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vertices = nullptr;
    UINT triangles = 0;

    bool Create(UINT width, UINT height, UINT gridSide)
    {
        // The last argument 0 keeps any value already in the environment, so the variable is set
        // only when absent.
        setenv("KESTRUNE_HEADLESS", "1", 0);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        // On failure only d3d is held, and the destructor releases it.
        if (FAILED(testsupport::CreateHeadlessDevice(
                d3d, {.width = width, .height = height, .vertexProcessing = D3DCREATE_HARDWARE_VERTEXPROCESSING},
                &device)))
            return false;
        // A 256 × 256 texture with holes for the alpha test.
        device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
        // Asking for 0 levels gives the texture its full mip chain. Each level is filled with the
        // same pattern scaled to its own side, 256 >> level.
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked;
            texture->LockRect(level, &locked, nullptr, 0);
            const UINT side = 256 >> level;
            for (UINT y = 0; y < side; ++y)
                for (UINT x = 0; x < side; ++x) {
                    // x * 8 / side splits every level into an 8 × 8 board of cells. A cell is a
                    // hole when its column plus row is a multiple of 3, e.g. cells (0,0), (1,2)
                    // and (3,0).
                    const bool hole = ((x * 8 / side) + (y * 8 / side)) % 3 == 0;
                    // Rows are addressed through Pitch, which may be wider than side × 4 bytes.
                    // Hole texels get alpha 0x10, below the alpha reference 0x30 set later, and
                    // other texels get 0xff. Red rises with x, green with y, and blue is fixed at
                    // 0x40.
                    reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                        (hole ? 0x10000000u : 0xff000000u) | ((x * 255 / side) << 16) | ((y * 255 / side) << 8) | 0x40;
                }
            texture->UnlockRect(level);
        }
        // A grid of gridSide² quads (two triangles each) filling the view.
        triangles = gridSide * gridSide * 2;
        // Three vertices per triangle and no index buffer: 100 × 100 quads give 60,000 vertices,
        // or 2,160,000 bytes.
        device->CreateVertexBuffer(triangles * 3 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED,
                                   &vertices);
        BYTE* data = nullptr;
        vertices->Lock(0, 0, &data, 0);
        auto* v = reinterpret_cast<Vertex*>(data);
        for (UINT j = 0; j < gridSide; ++j)
            for (UINT i = 0; i < gridSide; ++i) {
                // Quad corners span [-1, 1] in x and y. With gridSide 100, i = 0 gives x0 = -1 and
                // x1 = -0.98.
                const float x0 = -1.f + 2.f * i / gridSide, x1 = -1.f + 2.f * (i + 1) / gridSide;
                const float y0 = -1.f + 2.f * j / gridSide, y1 = -1.f + 2.f * (j + 1) / gridSide;
                // Depth varies between 1.5 and 2.5, so neighbouring quads lie at different depths.
                const float z = 2.f + 0.5f * std::sin(float(i + j));
                // a and c are the lower corners and b and d the upper ones; v runs from 1 at y0 to
                // 0 at y1. The quad becomes triangles a-b-c and c-b-d, which have the same
                // winding.
                const Vertex a{x0, y0, z, 0, 0, -1, 0xffffffff, 0, 1}, b{x0, y1, z, 0, 0, -1, 0xffffffff, 0, 0},
                    c{x1, y0, z, 0, 0, -1, 0xffffffff, 1, 1}, d{x1, y1, z, 0, 0, -1, 0xffffffff, 1, 0};
                *v++ = a;
                *v++ = b;
                *v++ = c;
                *v++ = c;
                *v++ = b;
                *v++ = d;
            }
        vertices->Unlock();

        D3DMATRIX identity{}, projection{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
        // A perspective projection with near plane 1 and far plane 100. View depth z maps to
        // (100/99)(z - 1)/z, which is 0 at z = 1 and 1 at z = 100. x and y are doubled and then
        // divided by z (_34 makes w = z), so at the grid's depth of about 2 its [-1, 1] square
        // fills the view.
        projection._11 = projection._22 = 2.f;
        projection._33 = 100.f / 99.f;
        projection._34 = 1.f;
        projection._43 = -100.f / 99.f;
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0.3f, -0.3f, 1.f};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        D3DMATERIAL8 material{};
        material.Diffuse = {1, 1, 1, 1};
        material.Ambient = {1, 1, 1, 1};
        device->SetMaterial(&material);
        device->SetRenderState(D3DRS_AMBIENT, 0xff404040);
        // Pixels whose alpha is below 0x30 are discarded, which cuts out the texture's 0x10 holes.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAREF, 0x30);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        device->SetTexture(0, texture);
        // Colour is the texture times the lit diffuse colour. Linear min, mag and mip filters
        // blend across the mip chain filled above.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        // In Direct3D 8 a fixed-function vertex format is selected through SetVertexShader.
        device->SetVertexShader(kFvf);
        // The stream stays bound for the Scene's whole life; both benchmarks draw from it without
        // rebinding.
        device->SetStreamSource(0, vertices, sizeof(Vertex));
        return true;
    }

    // Unbinds the texture and stream first so the device no longer refers to them. It then
    // releases resources before the device, and the device before the Direct3D object.
    ~Scene()
    {
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetStreamSource(0, nullptr, 0);
        }
        if (texture)
            texture->Release();
        if (vertices)
            vertices->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
};

void BM_Frame20kTriangles(benchmark::State& state)
{
    Scene scene;
    // 100 × 100 quads = 20,000 triangles.
    if (!scene.Create(800, 600, 100)) {
        state.SkipWithError("no device");
        return;
    }
    // Each timed iteration is one whole frame: clear colour and depth, draw every triangle in one
    // call, present, then kd3d8::test::Finish.
    for (auto _ : state) {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff203040, 1.f, 0);
        scene.device->BeginScene();
        scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, scene.triangles);
        scene.device->EndScene();
        scene.device->Present(nullptr, nullptr, nullptr, nullptr);
        kd3d8::test::Finish(scene.device);
    }
    // kIsRate divides this total by the elapsed time (real time here), giving triangles per
    // second.
    state.counters["triangles/s"] =
        benchmark::Counter(double(scene.triangles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame20kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawCalls(benchmark::State& state)
{
    Scene scene;
    // Small quads (12 × 9 pixels): the cost is the call, not the fill.
    if (!scene.Create(800, 600, 64)) {
        state.SkipWithError("no device");
        return;
    }
    const int calls = 1000;
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1.f;
    for (auto _ : state) {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff203040, 1.f, 0);
        scene.device->BeginScene();
        for (int i = 0; i < calls; ++i) {
            // A transform and a render state change between draws, as a scene does.
            world._41 = 0.001f * float(i % 100);
            scene.device->SetTransform(D3DTS_WORLD, &world);
            // Alternates between 0x30 and 0x31, so the value differs on every draw.
            scene.device->SetRenderState(D3DRS_ALPHAREF, 0x30 + (i & 1));
            // 37 is odd and so coprime with 4096, so the 1000 calls start at 1000 different quads;
            // e.g. i = 1 starts at quad 37, vertex 222. Each call draws one quad: 2 triangles from
            // 6 vertices.
            scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>((i * 37 % 4096) * 6), 2);
        }
        scene.device->EndScene();
        scene.device->Present(nullptr, nullptr, nullptr, nullptr);
        kd3d8::test::Finish(scene.device);
    }
    // 1000 draws per frame times the iterations, over real time, gives draws per second.
    state.counters["draws/s"] = benchmark::Counter(double(calls) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
