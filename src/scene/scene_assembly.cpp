// The scene's one-time load: every asset fetched from the main archive in a
// fixed order, the models placed, the shared buffers made and the show state
// set to its start.
#include "scene/saver_scene.h"

#include "d3dx8.h"
#include "media/archive_settings.h"
#include "media/media_archive.h"
#include "media/rar_reader.h"
#include "media/texture_manager.h"
#include "render/buffer_pool.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// One archive entry, freed by whoever does not hand it to a loader.
struct Entry {
    // Null with size 0 until Fetch succeeds; the destructor frees whatever block is still held, so
    // a failed fetch or an entry that is only read needs no cleanup.
    BYTE* data = nullptr;
    DWORD size = 0;

    // True when extractEntry succeeds, and then the block and its size are written into data and
    // size. Every request carries the main archive password.
    bool Fetch(MediaArchive& archive, const char* name)
    {
        return extractEntry(&data, &size, name, &archive, kMainArchivePassword);
    }
    // Gives the block away (to a loader that frees it).
    BYTE* Take()
    {
        // After Take the destructor frees null, so the block is not freed here once it has been
        // handed on.
        BYTE* block = data;
        data = nullptr;
        return block;
    }
    ~Entry() { std::free(data); }
};

// Gives a default TextureHandle when the entry is missing. Otherwise the bytes go to the texture
// manager under name, while request is only the archive path. The entry keeps the block, so it is
// freed when this returns.
TextureHandle TextureFrom(MediaArchive& archive, const char* request, const char* name)
{
    Entry entry;
    if (!entry.Fetch(archive, request))
        return TextureHandle();
    return g_textureManager.createFromMemory(entry.data, entry.size, name, "Texture/", 0);
}

// Mesh and textures, when the mesh is in the archive.
void LoadMesh(MediaArchive& archive, Model& model, const char* name)
{
    Entry entry;
    if (!entry.Fetch(archive, name))
        return;
    const DWORD size = entry.size;
    // The mesh loader takes the block. LoadTextures runs only after a successful fetch, so a mesh
    // missing from the archive loads no textures either.
    model.LoadEmd(name, entry.Take(), size);
    model.LoadTextures();
}

// Adds one clip to the model. request is the archive path and loaderName is the name handed to
// LoadEsa. A missing entry is skipped without notice.
void LoadClip(MediaArchive& archive, Model& model, const char* request, const char* loaderName)
{
    Entry entry;
    if (!entry.Fetch(archive, request))
        return;
    const DWORD size = entry.size;
    model.LoadEsa(loaderName, entry.Take(), size);
}

// A turn about the vertical axis from its stored cosine and sine.
Matrix4 TurnAboutY(float c, float s)
{
    // Identity, with the four entries of a turn about Y set: _11 = _33 = c, _13 = -s and _31 = s.
    // With c = 1 and s = 0 it stays the identity.
    Matrix4 m;
    MatrixIdentity(m);
    m._11 = c;
    m._13 = -s;
    m._31 = s;
    m._33 = c;
    return m;
}

// How a model stands: fitted to height, turned only when turned is set, then moved to position.
struct Placement {
    float height;
    bool turned;
    float cosine, sine;
    Vector3 position;
};

// Each turned entry stores a unit cosine and sine pair, for example 0.98643² + 0.164187² ≈ 1, so
// the matrix turns the model without scaling it. The crow, the sword and the ribbon mesh all share
// kSwordPlace.
constexpr Placement kHorsePlace = {92.0f, true, 0.00785366f, 0.99997f, {-422.248f, 79.8004f, 7.354f}};
constexpr Placement kSwordPlace = {164.8f, true, -0.98643f, 0.164187f, {222.475f, 60.8652f, 62.9201f}};
// Not turned, so Place never reads its cosine of 1 and sine of 0.
constexpr Placement kSpotLightPlace = {521.9f, false, 1, 0, {222.475f, -43.8652f, 62.9201f}};
constexpr Placement kOakPlace = {521.9f, true, -0.568565f, -0.822646f, {-533.706f, 214.096f, 135.629f}};

// The model is fitted first, optionally turned, and positioned last; every model goes through this
// same order.
void Place(Model& model, const Placement& p)
{
    model.FitToHeight(p.height);
    if (p.turned)
        model.SetOrientation(TurnAboutY(p.cosine, p.sine));
    model.SetPosition(p.position.x, p.position.y, p.position.z);
}

// Seven pairs of archive path and loader name, loaded in this order right after the horse mesh.
constexpr const char* kHorseClips[7][2] = {
    {"Meshes/horse_loop.ESA", "Meshes//horse_loop.ESA"},
    {"Meshes/horse_tail.ESA", "Meshes//horse_tail.ESA"},
    {"Meshes/horse_leg.ESA", "Meshes//horse_leg.ESA"},
    {"Meshes/horse_head.ESA", "Meshes//horse_head.ESA"},
    {"Meshes/horse_tailhl_in.ESA", "Meshes//horse_tailhl_in.ESA"},
    {"Meshes/horse_tailhl_loop.ESA", "Meshes//horse_tailhl_loop.ESA"},
    {"Meshes/horse_tailhl_out.ESA", "Meshes//horse_tailhl_out.ESA"},
};

}  // namespace

// Returns 0 whatever is missing. Each asset that cannot be fetched or built is skipped, and the
// scene runs without it.
int SaverScene::LoadScene(IDirect3DDevice8* device)
{
    SceneState& s = state;
    // Seeds rand from the clock, so its sequence differs from run to run.
    srand(unsigned(std::time(nullptr)));
    MediaArchive archive = loadMediaArchive(kMainArchiveId);
    // Scratch space for formatted archive paths; snprintf cuts off any name longer than 63
    // characters.
    char name[64];

    s.grass.texture = TextureFrom(archive, "Texture/grass5.tga", "grass5.tga");

    s.particles.build(device);
    s.particles.texture = TextureFrom(archive, "Texture/particle.tga", "particle.tga");

    for (int k = 0; k < kTreeKinds; ++k) {
        // For k = 2 this asks for Texture/tree02.tga, and the same string becomes the manager
        // name.
        std::snprintf(name, sizeof name, "Texture/tree0%i.tga", k);
        s.trees.kinds[k].texture = TextureFrom(archive, name, name);
        // Each tree kind gets its billboard vertex buffer, whether or not its texture loaded.
        g_bufferPool.CreateVertexBuffer(s.trees.kinds[k].vertexBuffer, kModelVertexFvf, kBillboardVertices);
    }

    for (int i = 0; i < kSlideCount; ++i) {
        // Slides are numbered from 1, so i = 0 asks for Texture/sl01.jpg.
        std::snprintf(name, sizeof name, "Texture/sl0%i.jpg", i + 1);
        s.slides[i] = TextureFrom(archive, name, name);
    }

    s.rays.createBuffers(device);
    s.rays.setUp();
    s.rays.texture = TextureFrom(archive, "Texture/Rays.BMP", "Rays.BMP");

    // Two ribbons hung from one place, pinned along their first column.
    const D3DCOLOR ribbonColours[2] = {0xff9b9b9b, 0xfa9b9b9b};
    for (int r = 0; r < 2; ++r) {
        ClothRibbon& ribbon = s.ribbons[r];
        ribbon.init(32, 16, 228.3f, 88.55f, 60.87f, -0.125f, -0.8f, 0.5f, 1.0f, 0, 0, ribbonColours[r]);
        // Only the first ribbon fetches the texture; the second shares the same handle.
        if (r == 0)
            ribbon.texture = TextureFrom(archive, "Texture/Ribbon.tga", "Ribbon.tga");
        else
            ribbon.texture = s.ribbons[0].texture;
        // Index row * columns is the first node of each row: with C columns, nodes 0, C, 2C and so
        // on are pinned. The bounds check skips any index past the end of nodes.
        for (int row = 0; row < ribbon.rows; ++row)
            if (size_t(row * ribbon.columns) < ribbon.nodes.size())
                ribbon.nodes[size_t(row * ribbon.columns)].pinned = 1;
    }
    // The wind holds pointers into s.ribbons, so that array must stay where it is for as long as
    // the wind runs.
    s.wind.first = &s.ribbons[0];
    s.wind.second = &s.ribbons[1];

    LoadMesh(archive, s.horse, "Meshes/Horse.emd");
    Place(s.horse, kHorsePlace);
    for (const auto& clip : kHorseClips)
        LoadClip(archive, s.horse, clip[0], clip[1]);

    LoadMesh(archive, s.crow, "Meshes/Crow.emd");
    Place(s.crow, kSwordPlace);
    for (int i = 1; i <= 6; ++i) {
        std::snprintf(name, sizeof name, "Meshes/Crow%i.esa", i);
        LoadClip(archive, s.crow, name, name);
    }
    // Chooses clip 1 after all six Crow1–Crow6 clips have been added.
    s.crow.SelectClip(1);

    LoadMesh(archive, s.sword, "Meshes/Sword.emd");
    Place(s.sword, kSwordPlace);
    LoadMesh(archive, s.ribbonMesh, "Meshes/Ribbon.emd");
    Place(s.ribbonMesh, kSwordPlace);
    LoadMesh(archive, s.spotLight, "Meshes/SpotLight.emd");
    Place(s.spotLight, kSpotLightPlace);
    LoadMesh(archive, s.oak, "Meshes/oak.emd");
    Place(s.oak, kOakPlace);

    {
        Entry entry;
        if (entry.Fetch(archive, "Texture\\Env_cubemap.dds")) {
            IDirect3DCubeTexture8* cube = nullptr;
            // The cube map is built in the display's format in the managed pool. If the entry is
            // missing or the call fails, environmentCube is left as it was.
            if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(device, entry.data, entry.size, 0, 0, 0,
                                                                  display.format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &cube)))
                s.environmentCube = cube;
        }
    }

    // Set before LoadEld because a successful load ends in BuildMesh. An unusable file returns
    // early and changes nothing.
    s.terrain.fixedDiagonal = 0;
    {
        Entry entry;
        if (entry.Fetch(archive, "Data/Land.eld")) {
            const DWORD size = entry.size;
            s.terrain.LoadEld(device, "Data/Land.eld", entry.Take(), size);
        }
    }
    // Runs even when Land.eld was missing or rejected.
    s.terrain.LoadLayerTextures();

    // The grass gets its terrain pointer only after the terrain has loaded, and before either
    // grass build runs.
    s.grass.terrain = &s.terrain;
    s.grass.BuildGrassMap();
    s.grass.BuildGrass(device);

    {
        Entry entry;
        if (entry.Fetch(archive, "Data/Billboard.ebl"))
            s.trees.ReadBillboards(device, "Data/Billboard.ebl", entry.data, entry.size);
    }

    s.flare.build(device);
    s.flare.loadTexture();
    // Same azimuth and pitch as light 0's LightDirection(225, 20) in InitDeviceState.
    s.flare.azimuth = 225;
    s.flare.elevation = 20;
    s.flare.distance = 100;

    s.sky.build(device);
    // Only face set 0 is filled below, which matches a setCount of 1.
    s.sky.setCount = 1;
    const struct {
        SkyBoxFace face;
        const char* name;
    } faces[kSkyBoxFaces] = {
        {kSkyBack, "Texture/ridurovada_bk.jpg"},  {kSkyFront, "Texture/ridurovada_ft.jpg"},
        {kSkyRight, "Texture/ridurovada_rt.jpg"}, {kSkyLeft, "Texture/ridurovada_lf.jpg"},
        {kSkyUp, "Texture/ridurovada_up.jpg"},    {kSkyDown, "Texture/ridurovada_dn.jpg"},
    };
    for (const auto& f : faces)
        std::snprintf(s.sky.faceSets[0][f.face].name, sizeof s.sky.faceSets[0][f.face].name, "%s", f.name);
    s.sky.loadTextures(device);

    {
        Entry entry;
        if (entry.Fetch(archive, "Data/Cam_Tracks.evd"))
            s.camera.ReadTracks("Data/Cam_Tracks.evd", entry.data, entry.size);
    }
    // The camera first starts on track 0. It is restarted on shots[0] once the shot list exists.
    s.camera.ComputeSegmentLengths(0);
    s.camera.StartTrack(0, 0);

    // Without the billboard shader (text missing or refused) the trees are
    // not drawn; the rest of the show goes on.
    {
        Entry entry;
        if (entry.Fetch(archive, "shaders\\BillBoard.vsh"))
            s.trees.shader = BillboardTrees::CreateBillboardShader(device, entry.data, entry.size);
    }

    // The vertex positions stay at zero here; DrawScenePass and DrawFrame call SetScreenQuad
    // before each draw.
    g_bufferPool.CreateVertexBuffer(s.screenQuad, kScreenVertexFvf, 4);
    const ScreenVertex quad[4] = {
        {0, 0, 0.99f, 0.5f, 0xffffffff, 0, 1},
        {0, 0, 0.99f, 0.5f, 0xffffffff, 0, 0},
        {0, 0, 0.99f, 0.5f, 0xffffffff, 1, 1},
        {0, 0, 0.99f, 0.5f, 0xffffffff, 1, 0},
    };
    g_bufferPool.FillVertexBuffer(s.screenQuad, quad, sizeof quad);

    BillboardTrees::FillSpriteQuad(s.trees.spriteQuad);

    s.transition.create(device, display.format, display.depthFormat);
    // Level 0 means DrawFrame skips the cross-fade until a level is set.
    s.transition.rate = 30;
    s.transition.rising = 0;
    s.transition.level = 0;

    // With mode 0 and a timer at 0, AdvanceInterlude keeps the timer at 0, so the show begins with
    // no interlude.
    s.interludeMode = 0;
    s.interludeTimer = 0;
    s.crowSequence.shown = false;
    s.camera.useLookTargets = true;

    s.shots.Build(s.camera);
    s.camera.StartTrack(s.shots.shots[0], 0);
    // The view angles and eye are copied from the camera that was just started, so the first frame
    // begins from the first shot's pose.
    s.viewYaw = s.camera.yaw;
    s.viewPitch = s.camera.pitch;
    s.eye = s.camera.position;

    // DriveCamera loads the camera's distance and segment from these every frame, so zero starts
    // the first shot at its beginning.
    s.savedDistance = 0;
    s.savedSegment = 0;
    return 0;
}

// Nothing is left to do after LoadScene; returns 0.
int SaverScene::FinishLoading(IDirect3DDevice8*) { return 0; }

// The textures went with the texture manager just before this, and the
// shared buffers go with the buffer pool; what the scene made on the device
// itself goes back here, before the device: the cross-fade target and the
// grass patches' vertex buffers. The rest lives to the end of the process.
int SaverScene::ReleaseScene()
{
    state.transition.release();
    state.grass.ReleasePatches();
    return 0;
}
