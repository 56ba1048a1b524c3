// The scene class: the program's one application object. It overrides the
// settings hooks now; the show's own loading, update and draw arrive with it.
#pragma once

#include "app/saver_app.h"
#include "media/sound_system.h"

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

    BYTE ups;  // "UPS": travels between the registry and memory only
    SceneSounds sounds;  // the music, ambient and effect indices InitSound made
};

// The log switch the program was built with (0 in the shipped program).
extern const BYTE kLogSwitch;
