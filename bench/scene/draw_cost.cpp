// Where the frame's time goes: the show's frame is run through a recording
// device, its calls are listed, and then each draw of the frame is left out in
// turn while the process's CPU time (llvmpipe's threads included) is measured.
// Usage: draw_cost [--shot=NAME] [--fill | --thread] [frames per measurement,
//                  default 60; 0 lists the calls only] [draws to measure,
//                  e.g. 10,15]
// --fill lists, instead of times, each draw's fill: the vertices shaded for
// it (each time the driver shaded one), the fragments the rasteriser shaded
// for it (llvmpipe counts whole 4 × 4 blocks), the samples that passed every
// test, and the states that set the shading cost.
// --thread lists, instead, the calling thread's CPU inside each draw call
// (the device's own work and llvmpipe's vertex shading, clipping and binning,
// but not the rasteriser threads' shading) and the frame's whole, averaged
// over the frames.
// The shot is one of the kinds the show cuts between: `horse` (close on the
// horse under the oak, the default), `sword` (the meadow with the sword),
// `interlude` (the darkened world and its slide around the sword), or a track
// number; the frame is taken three seconds of show into it.
#include "loaded_scene.h"
#include "recording_device.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern const BYTE kLogSwitch = 0;

namespace {

// Leaves out the draw with the given index in each frame (-1: none).
class SkippingDevice : public testsupport::RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    int skip = -1;
    int draw = 0;
    // With `fill`, each draw is counted by two GL queries into `fills`.
    bool fill = false;
    struct Fill {
        GLuint64 vertices = 0, shaded = 0, passed = 0;
        std::string states;
    };
    std::vector<Fill> fills;
    GLuint queries[3] = {};
    // With `timeThread`, each draw's thread CPU is added into `threadNs`.
    bool timeThread = false;
    std::vector<long long> threadNs;
    long long drawStart = 0;
    bool Take()
    {
        const bool take = draw++ != skip;
        if (take && fill)
            Begin();
        if (take && timeThread)
            drawStart = ThreadNs();
        return take;
    }
    static long long ThreadNs()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    }
    void Begin()
    {
        if (!queries[0])
            glGenQueries(3, queries);
        glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, queries[0]);
        glBeginQuery(GL_SAMPLES_PASSED, queries[1]);
        glBeginQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB, queries[2]);
    }
    HRESULT End(HRESULT hr)
    {
        if (timeThread) {
            const size_t index = size_t(draw - 1);
            if (threadNs.size() <= index)
                threadNs.resize(index + 1);
            threadNs[index] += ThreadNs() - drawStart;
        }
        if (!fill)
            return hr;
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        glEndQuery(GL_SAMPLES_PASSED);
        glEndQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB);
        Fill f;
        glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &f.shaded);
        glGetQueryObjectui64v(queries[1], GL_QUERY_RESULT, &f.passed);
        glGetQueryObjectui64v(queries[2], GL_QUERY_RESULT, &f.vertices);
        auto rs = [&](D3DRENDERSTATETYPE s) {
            DWORD v = 0;
            Inner()->GetRenderState(s, &v);
            return v;
        };
        DWORD shader = 0, op1 = 0;
        Inner()->GetVertexShader(&shader);
        Inner()->GetTextureStageState(1, D3DTSS_COLOROP, &op1);
        char text[160];
        std::snprintf(text, sizeof text, "z%lu%s blend%lu(%lu,%lu) test%s stages%d %s",
                      (unsigned long)rs(D3DRS_ZENABLE), rs(D3DRS_ZWRITEENABLE) ? "w" : "",
                      (unsigned long)rs(D3DRS_ALPHABLENDENABLE), (unsigned long)rs(D3DRS_SRCBLEND),
                      (unsigned long)rs(D3DRS_DESTBLEND),
                      rs(D3DRS_ALPHATESTENABLE) ? std::to_string(rs(D3DRS_ALPHAREF)).c_str() : "-",
                      op1 != D3DTOP_DISABLE ? 2 : 1, (shader & 1) ? "vs" : "fvf");
        f.states = text;
        fills.push_back(f);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override
    {
        draw = 0;
        return RecordingDevice::BeginScene();
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE t, UINT s, UINT n) override
    {
        return Take() ? End(RecordingDevice::DrawPrimitive(t, s, n)) : D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE t, UINT a, UINT b, UINT c, UINT n) override
    {
        return Take() ? End(RecordingDevice::DrawIndexedPrimitive(t, a, b, c, n)) : D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE t, UINT n, const void* d, UINT s) override
    {
        return Take() ? End(RecordingDevice::DrawPrimitiveUP(t, n, d, s)) : D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE t, UINT a, UINT b, UINT n, const void* i,
                                                     D3DFORMAT f, const void* d, UINT s) override
    {
        return Take() ? End(RecordingDevice::DrawIndexedPrimitiveUP(t, a, b, n, i, f, d, s)) : D3D_OK;
    }
};

double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Shot {
    const char* name;
    int track;
    bool interlude;
};
// Tracks of the program's camera-track file.
constexpr Shot kShots[] = {{"horse", 5, false}, {"sword", 6, false}, {"interlude", 10, true}};

// Puts the show into the shot: its track from the start and, for the
// interlude, the world darkened with the slide showing.
void StartShot(SaverScene& scene, const Shot& shot, IDirect3DDevice8* device)
{
    SceneState& s = scene.state;
    s.shots.shots[0] = shot.track;
    s.shots.current = 0;
    s.camera.StartTrack(shot.track, 0);
    s.viewYaw = s.camera.yaw;
    s.viewPitch = s.camera.pitch;
    s.eye = s.camera.position;
    s.savedDistance = 0;
    s.savedSegment = 0;
    if (shot.interlude) {
        s.interludeMode = 1;
        s.interludeTimer = 10000;  // darkened, the slide fully in three seconds on
    }
    for (int ms = 0; ms < 3000; ms += 100)
        scene.UpdateFrame(device, 100.0f);
}

}  // namespace

int main(int argc, char** argv)
{
    Shot shot = kShots[0];
    bool fill = false, thread = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fill") == 0) {
            fill = true;
            continue;
        }
        if (std::strcmp(argv[i], "--thread") == 0) {
            thread = true;
            continue;
        }
        if (std::strncmp(argv[i], "--shot=", 7) != 0) {
            args.push_back(argv[i]);
            continue;
        }
        const std::string name = argv[i] + 7;
        bool known = false;
        for (const Shot& s : kShots)
            if (name == s.name)
                shot = s, known = true;
        if (!known && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            shot = Shot{"track", std::atoi(name.c_str()), false}, known = true;
        if (!known) {
            std::fprintf(stderr, "draw_cost: unknown shot %s (horse, sword, interlude or a track number)\n",
                         name.c_str());
            return 2;
        }
    }
    argc = int(args.size());
    argv = args.data();
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    IDirect3DDevice8* inner = bench_support::Device().device;
    if (!inner)
        return 1;
    SkippingDevice device(inner);
    auto scene = bench_support::LoadedScene(inner);
    if (shot.track >= scene->state.camera.trackCount) {
        std::fprintf(stderr, "draw_cost: the show has %d tracks\n", int(scene->state.camera.trackCount));
        return 2;
    }
    StartShot(*scene, shot, inner);
    std::printf("shot: %s (track %d)\n", shot.name, shot.track);

    // Warm up (programs compiled, buffers filled), then list one frame.
    device.recording = false;
    for (int i = 0; i < 10; ++i) {
        scene->UpdateFrame(&device, 16.7f);
        scene->DrawFrame(&device);
    }
    device.recording = true;
    device.calls.clear();
    scene->UpdateFrame(&device, 16.7f);
    scene->DrawFrame(&device);
    device.recording = false;
    int draws = 0;
    for (const std::string& call : device.calls) {
        const bool isDraw = call.rfind("Draw", 0) == 0;
        std::printf("%s%s\n", isDraw ? ("#" + std::to_string(draws++) + " ").c_str() : "    ", call.c_str());
    }

    if (fill) {
        device.fill = true;
        scene->UpdateFrame(&device, 0.0f);
        scene->DrawFrame(&device);
        device.fill = false;
        GLuint64 vertices = 0, shaded = 0, passed = 0;
        for (const auto& f : device.fills) {
            vertices += f.vertices;
            shaded += f.shaded;
            passed += f.passed;
        }
        std::printf("fill: draw, vertices shaded, fragments shaded, samples passed, states\n");
        for (size_t d = 0; d < device.fills.size(); ++d)
            std::printf("#%zu %llu %llu %llu %s\n", d, (unsigned long long)device.fills[d].vertices,
                        (unsigned long long)device.fills[d].shaded, (unsigned long long)device.fills[d].passed,
                        device.fills[d].states.c_str());
        std::printf("fill total: %llu vertices, %llu shaded, %llu passed\n", (unsigned long long)vertices,
                    (unsigned long long)shaded, (unsigned long long)passed);
        return 0;
    }
    if (frames <= 0)
        return 0;
    if (thread) {
        device.timeThread = true;
        kd3d8::test::Finish(inner);
        const long long start = SkippingDevice::ThreadNs();
        for (int i = 0; i < frames; ++i) {
            scene->UpdateFrame(&device, 0.0f);
            scene->DrawFrame(&device);
        }
        const long long whole = SkippingDevice::ThreadNs() - start;
        device.timeThread = false;
        long long draws = 0;
        std::printf("thread CPU per frame inside each draw call, ms\n");
        for (size_t d = 0; d < device.threadNs.size(); ++d) {
            draws += device.threadNs[d];
            std::printf("#%zu %.3f\n", d, 1e-6 * double(device.threadNs[d]) / frames);
        }
        std::printf("draw calls: %.3f ms, whole frame: %.3f ms (thread CPU)\n", 1e-6 * double(draws) / frames,
                    1e-6 * double(whole) / frames);
        scene->ReleaseScene();
        return 0;
    }
    auto measure = [&](int skip) {
        device.skip = skip;
        kd3d8::test::Finish(inner);
        const double start = ProcessSeconds();
        for (int i = 0; i < frames; ++i) {
            scene->UpdateFrame(&device, 0.0f);
            scene->DrawFrame(&device);
        }
        kd3d8::test::Finish(inner);
        return 1000.0 * (ProcessSeconds() - start) / frames;
    };
    // Either every draw in turn, or the draws named (comma-separated), each
    // measured three times beside the whole frame.
    std::vector<int> chosen;
    for (const char* p = argc > 2 ? argv[2] : ""; *p;) {
        chosen.push_back(std::atoi(p));
        while (*p && *p != ',')
            ++p;
        if (*p)
            ++p;
    }
    if (chosen.empty()) {
        const double all = measure(-1);
        std::printf("whole frame: %.2f ms CPU (all threads)\n", all);
        for (int d = 0; d < draws; ++d)
            std::printf("draw #%d: %.2f ms\n", d, all - measure(d));
        std::printf("whole frame again: %.2f ms\n", measure(-1));
    } else {
        for (int round = 0; round < 3; ++round)
            for (int d : chosen) {
                const double all = measure(-1);
                std::printf("draw #%d: %.2f ms of %.2f ms\n", d, all - measure(d), all);
            }
    }
    scene->ReleaseScene();
    return 0;
}
