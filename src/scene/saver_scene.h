// The scene class: the program's one application object. Besides the
// settings and sound hooks it loads the show, advances it every frame and
// draws it.
#pragma once

#include "app/saver_app.h"
#include "effects/cloth_ribbons.h"
#include "effects/lens_flare.h"
#include "effects/light_rays.h"
#include "effects/particles.h"
#include "effects/shot_transition.h"
#include "effects/sky_box.h"
#include "media/sound_system.h"
#include "model/model.h"
#include "scene/actors.h"
#include "scene/camera_tracks.h"
#include "terrain/terrain_data.h"
#include "vegetation/billboard_trees.h"
#include "vegetation/grass.h"

#include <cstdint>

constexpr int kSlideCount = 10;

// The interlude's clock runs in ms up to these marks.
constexpr float kInterludeDark = 5000.0f;  // the world fully darkened
constexpr float kInterludeLoop = 5100.0f;  // where a cycle starts again
constexpr float kInterludeEnd = 20000.0f;  // the end of a cycle

// The values the interlude clock gives the frame's consumers.
struct InterludeLevels {
    float flare;        // lens flare strength 0..1
    int darkening;      // alpha byte of the darkening quad
    float beam;         // spot-light beam 0..1
    float grass;        // grass strength 0..1
    float rays;         // light-ray strength 0..1
    float particles;    // particle strength 0..1
    int ambientVolume;  // 0..85
    int slideAlpha;     // 0..255
};
InterludeLevels InterludeCurves(float timer);
// One step of the interlude clock by dt ms in the given mode.
float AdvanceInterlude(float timer, int mode, float dt);

// The sword's reflection turn for the view's yaw and pitch (degrees).
Matrix4 SwordReflectionTransform(float viewYaw, float viewPitch);

// Everything that is shown and the state of the show.
struct SceneState {
    Model horse, crow, sword, ribbonMesh, spotLight, oak;
    TextureHandle slides[kSlideCount];
    IDirect3DCubeTexture8* environmentCube = nullptr;
    BufferHandle screenQuad = -1;
    Terrain terrain;
    BillboardTrees trees;  // tree kinds, sprite quad and billboard shader
    Grass grass;           // with the grass texture
    SkyBox sky;
    LensFlare flare;
    LightRays rays;
    ParticleSystem particles;
    ClothRibbon ribbons[2];
    RibbonWind wind;
    ShotTransition transition;
    CameraTrackSet camera;
    ShotList shots;
    ActorSequence horseSequence, crowSequence;

    float interludeTimer = 0;   // ms
    int32_t interludeMode = 0;  // 0 idle, 1 cycling, 2 finishing
    float ambientClock = 0;     // ms since the last ambient volume change
    int32_t slideIndex = 0;
    float fadeGateClock = 0, fadeGateLimit = 2.0f;
    double swayClock = 0;  // seconds of sway; never wrapped here: each drawer wraps it to its own period
    float particleClock = 0;
    float viewYaw = 0, viewPitch = 0;
    Vector3 eye = {0, 0, 0};
    float savedDistance = 0;
    int32_t savedSegment = 0;
    float projectionAspect = 0;  // the aspect the device's projection was built for
};

class SaverScene : public SaverApp {
public:
    SaverScene();

    void SetDefaults() override;
    void ReadSceneSettings() override;
    void WriteSceneSettings() override;
    void ResetSceneSettings() override;
    void InitSound() override;
    void ShutdownSound() override;
    void CheckCapabilities() override;
    HRESULT InitDeviceState(IDirect3DDevice8* device) override;
    int LoadScene(IDirect3DDevice8* device) override;
    int FinishLoading(IDirect3DDevice8* device) override;
    int UpdateFrame(IDirect3DDevice8* device, float elapsedMs) override;
    int DrawFrame(IDirect3DDevice8* device) override;
    int ReleaseScene() override;

    // The passes of the frame, reachable for the tests.
    void DrawScenePass(IDirect3DDevice8* device);
    void CaptureShot(IDirect3DDevice8* device);
    void DriveCamera(IDirect3DDevice8* device, float dt);

    BYTE ups;            // "UPS": travels between the registry and memory only
    SceneSounds sounds;  // the music, ambient and effect indices InitSound made
    SceneState state;
};

// The log switch the program was built with (0 in the shipped program).
extern const BYTE kLogSwitch;
