// Preview strips of the built models: each model turning, and each clip of
// the horse and the crow playing, drawn through the program's own Model::Draw
// on a headless device, with textures from the built archive.
//
//   mediac_model_strips ARCHIVE OUTDIR [FRAME_SIZE]
#include "mediac.h"

#include "d3d8/test_hooks.h"
#include "headless_device.h"
#include "media/archive_settings.h"
#include "media/rar_reader.h"
#include "media/texture_manager.h"
#include "model/model.h"
#include "render/buffer_pool.h"
#include "render/math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

UINT kSize = 160;  // pixels of one frame; a larger size shows details
constexpr int kFrames = 8;

std::vector<uint8_t> g_archiveBytes;
MediaArchive g_archive{};

BYTE* Extract(const std::string& name, DWORD* size)
{
    BYTE* buffer = nullptr;
    *size = 0;
    if (!extractEntry(&buffer, size, name.c_str(), &g_archive, kMainArchivePassword))
        return nullptr;
    return buffer;
}

struct Shot {
    const char* mesh;
    float fit, cosT, sinT, x, y, z;
    std::vector<const char*> clips;
    // The camera follows this bone through the clips (a bird crossing the
    // sky), from this distance; -1: it frames the model's placed box.
    int followBone = -1;
    float followDistance = 0;
    int restClip = 0;              // the clip whose first pose the turning row shows
    const char* beside = nullptr;  // a mesh of the same frame drawn with it, for scale
    float clipAngle = 0.3f;        // the side from which the clips are seen
};

// The model's textures, as LoadTextures gets them from the program's archive.
void LoadTextures(Model& model)
{
    for (ModelMaterial& m : model.materials) {
        DWORD size = 0;
        const std::string name = std::string("Texture\\") + m.texture.name;
        if (BYTE* data = Extract(name, &size)) {
            m.texture = g_textureManager.createFromMemory(data, size, m.texture.name, "Texture\\", 1);
            std::free(data);
        }
    }
}

// Where the camera stands: it looks at `target` from `distance` away, at
// `angle` around the vertical and a little above.
struct View {
    Vector3 target;
    float distance, angle;
};

// The light comes from above and behind the camera's left shoulder, so that
// every frame shows the lit side of the model whichever way it faces.
void LightFromCamera(IDirect3DDevice8* device, const Vector3& forward)
{
    const Vector3 right{-forward.z, 0, forward.x};
    Vector3 d{forward.x + 0.45f * right.x, forward.y - 0.55f, forward.z + 0.45f * right.z};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.94f, 0.84f, 1};
    light.Ambient = {0.35f, 0.35f, 0.4f, 1};
    light.Direction = {d.x / l, d.y / l, d.z / l};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
}

mediac::Image Frame(IDirect3DDevice8* device, const std::vector<Model*>& models, const View& at)
{
    const Vector3 t = at.target;
    const float d = at.distance;
    const Vector3 eye{t.x + d * std::cos(at.angle), t.y + d * 0.25f, t.z + d * std::sin(at.angle)};
    Matrix4 view;
    BuildLookAtMatrix(eye, t, Vector3{0, 1, 0}, view);
    const Vector3 forward{(t.x - eye.x) / d, (t.y - eye.y) / d, (t.z - eye.z) / d};
    LightFromCamera(device, forward);
    const float zn = 1.0f, zf = 5000.0f, s = 1.0f / std::tan(0.4f);
    Matrix4 projection = {};
    projection._11 = s;
    projection._22 = s;
    projection._33 = zf / (zf - zn);
    projection._34 = 1;
    projection._43 = -zn * zf / (zf - zn);
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    g_viewFrustum = FrustumFromMatrices(view, projection);

    // A pale dusk sky behind, so that dark models stand out as silhouettes.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff9ca8b8, 1.0f, 0);
    device->BeginScene();
    for (Model* model : models)
        model->Draw(device);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    mediac::Image img{int(kSize), int(kSize)};
    if (!kd3d8::test::ReadFrame(device, &rgba, &w, &h) || w != kSize || h != kSize)
        return img;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const uint8_t* p = rgba.data() + (size_t(y) * w + x) * 4;
            img.at(int(x), int(y)) = mediac::rgb(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
        }
    return img;
}

// The world position of a bone in the current clip at the model's time, from
// its position keys (the pose the skinning step gives it).
Vector3 BoneInWorld(const Model& model, int bone)
{
    const AnimationClip& clip = model.clips[size_t(model.currentClip)];
    const std::vector<PositionKey>& keys = clip.tracks[size_t(bone)].positionKeys;
    size_t k = 0;
    while (k + 2 < keys.size() && float(keys[k + 1].time) <= model.time)
        ++k;
    const PositionKey& a = keys[k];
    const PositionKey& b = keys[std::min(k + 1, keys.size() - 1)];
    const float f =
        b.time > a.time ? std::clamp((model.time - float(a.time)) / float(b.time - a.time), 0.0f, 1.0f) : 0.0f;
    const Vector3 p{a.position.x + (b.position.x - a.position.x) * f, a.position.y + (b.position.y - a.position.y) * f,
                    a.position.z + (b.position.z - a.position.z) * f};
    const Matrix4& w = model.world;
    return {p.x * w._11 + p.y * w._21 + p.z * w._31 + w._41, p.x * w._12 + p.y * w._22 + p.z * w._32 + w._42,
            p.x * w._13 + p.y * w._23 + p.z * w._33 + w._43};
}

void SetUpStates(IDirect3DDevice8* device)
{
    D3DMATERIAL8 material = {};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xff505050);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fputs("usage: mediac_model_strips ARCHIVE OUTDIR [FRAME_SIZE]\n", stderr);
        return 2;
    }
    if (argc == 4)
        kSize = UINT(std::clamp(std::atoi(argv[3]), 32, 1024));
    try {
        g_archiveBytes = mediac::readFile(argv[1]);
        g_archive = {g_archiveBytes.data(), DWORD(g_archiveBytes.size()), 0};
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        IDirect3DDevice8* device = nullptr;
        if (FAILED(testsupport::CreateHeadlessDevice(d3d, {.width = kSize, .height = kSize}, &device)))
            throw mediac::Error("no headless device");
        g_bufferPool.Attach(device, nullptr);
        g_textureManager.device = device;
        SetUpStates(device);

        const float swordCos = -0.98643f, swordSin = 0.164187f;
        const std::vector<Shot> shots = {
            {"Meshes/Horse.emd",
             92.0f,
             0.00785366f,
             0.99997f,
             -422.248f,
             79.8004f,
             7.354f,
             {"Meshes/horse_loop.ESA", "Meshes/horse_tail.ESA", "Meshes/horse_leg.ESA", "Meshes/horse_head.ESA",
              "Meshes/horse_tailhl_in.ESA", "Meshes/horse_tailhl_loop.ESA", "Meshes/horse_tailhl_out.ESA"}},
            {"Meshes/Crow.emd",
             164.8f,
             swordCos,
             swordSin,
             222.475f,
             60.8652f,
             62.9201f,
             {"Meshes/Crow1.esa", "Meshes/Crow2.esa", "Meshes/Crow3.esa", "Meshes/Crow4.esa", "Meshes/Crow5.esa",
              "Meshes/Crow6.esa"},
             0,
             95,
             1,
             "Meshes/Sword.emd",
             2.84f},
            {"Meshes/Sword.emd", 164.8f, swordCos, swordSin, 222.475f, 60.8652f, 62.9201f, {}},
            {"Meshes/Ribbon.emd", 164.8f, swordCos, swordSin, 222.475f, 60.8652f, 62.9201f, {}},
            {"Meshes/SpotLight.emd", 521.9f, 1, 0, 222.475f, -43.8652f, 62.9201f, {}},
            {"Meshes/oak.emd", 521.9f, -0.568565f, -0.822646f, -533.706f, 214.096f, 135.629f, {}},
        };
        const std::filesystem::path out(argv[2]);
        std::filesystem::create_directories(out);
        auto load = [&](const char* mesh, const Shot& place) {
            auto model = std::make_unique<Model>();
            DWORD size = 0;
            BYTE* data = Extract(mesh, &size);
            if (!data || FAILED(model->LoadEmd(mesh, data, size)))
                throw mediac::Error(std::string("cannot load ") + mesh);
            LoadTextures(*model);
            model->FitToHeight(place.fit);
            model->SetOrientation(
                Matrix4{place.cosT, 0, -place.sinT, 0, 0, 1, 0, 0, place.sinT, 0, place.cosT, 0, 0, 0, 0, 1});
            model->SetPosition(place.x, place.y, place.z);
            return model;
        };
        for (const Shot& shot : shots) {
            std::unique_ptr<Model> model = load(shot.mesh, shot);
            std::unique_ptr<Model> beside = shot.beside ? load(shot.beside, shot) : nullptr;
            std::vector<Model*> drawn{model.get()};
            if (beside)
                drawn.push_back(beside.get());
            DWORD size = 0;
            for (const char* clip : shot.clips)
                if (BYTE* c = Extract(clip, &size))
                    model->LoadEsa(clip, c, size);
            const bool follow = shot.followBone >= 0 && model->clipCount > 0;
            auto viewAt = [&](float angle) {
                if (follow)
                    return View{BoneInWorld(*model, shot.followBone), shot.followDistance, angle};
                const float height = (model->boxMax.y - model->boxMin.y) * model->scale.y;
                return View{Vector3{model->position.x, model->position.y, model->position.z}, height * 1.6f, angle};
            };
            // One row turning, then one row per clip seen from a fixed side.
            const int rows = 1 + int(shot.clips.size());
            mediac::Image strip(int(kSize) * kFrames, int(kSize) * rows);
            auto put = [&](const mediac::Image& img, int col, int row) {
                for (int y = 0; y < img.height; ++y)
                    for (int x = 0; x < img.width; ++x)
                        strip.at(col * int(kSize) + x, row * int(kSize) + y) = img.at(x, y);
            };
            if (model->clipCount > 0) {
                model->SelectClip(std::min(shot.restClip, model->clipCount - 1));
                model->SetTime(0);
            }
            for (int f = 0; f < kFrames; ++f)
                put(Frame(device, drawn, viewAt(float(f) * 6.2831853f / kFrames)), f, 0);
            // KESTRUNE_STRIP_WINDOW=clip:from:to (ms) shows that part of one clip
            // close up in time, for a transition that the whole clip's row skips.
            int windowClip = -1;
            float windowFrom = 0, windowTo = 0;
            if (const char* w = std::getenv("KESTRUNE_STRIP_WINDOW"))
                if (std::sscanf(w, "%d:%f:%f", &windowClip, &windowFrom, &windowTo) != 3)
                    windowClip = -1;
            for (size_t c = 0; c < shot.clips.size(); ++c) {
                model->SelectClip(int(c));
                for (int f = 0; f < kFrames; ++f) {
                    const float share = float(f) / float(kFrames - 1);
                    model->SetTime(int(c) == windowClip ? windowFrom + (windowTo - windowFrom) * share
                                                        : model->ClipLength() * share);
                    put(Frame(device, drawn, viewAt(shot.clipAngle)), f, int(c) + 1);
                }
            }
            std::string stem = std::filesystem::path(shot.mesh).stem().string();
            mediac::writeFile((out / ("model_" + stem + ".png")).string(), mediac::writePng(strip, false));
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mediac_model_strips: %s\n", e.what());
        return 1;
    }
}
