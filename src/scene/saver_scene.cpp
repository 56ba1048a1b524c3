/*
 * Fills the scene's default display settings and forwards the settings and sound hooks to the
 * scene's UPS and sound helpers.
 */
#include "scene/saver_scene.h"

SaverScene::SaverScene() : SaverApp(), ups(kDefaultUps) {}

void SaverScene::SetDefaults()
{
    overlayRed = overlayGreen = overlayBlue = 255;
    glyphHeight = 0.06375f;
    glyphWidth = 0.047f;
    glyphAdvance = 0.79f;
    clockX = 0.69f;
    clockY = 0.92f;
    fpsX = 0.01f;
    fpsY = 0.01f;
    sfxAvailable = 1;
    forceSaverMode = 0;
    logEnabled = kLogSwitch;
    ResetSceneUps(ups);
}

void SaverScene::ReadSceneSettings() { ReadSceneUps(ups); }
void SaverScene::WriteSceneSettings() { WriteSceneUps(ups); }
void SaverScene::ResetSceneSettings() { ResetSceneUps(ups); }
void SaverScene::CheckCapabilities() {}

void SaverScene::InitSound()
{
    StartSceneSound(settings, mainWindow, log, &sounds);
    // The horse's first sequence, whether or not any sound plays.
    BuildHorseSequence(state.horseSequence, sounds);
}

void SaverScene::ShutdownSound() { StopSceneSound(settings); }
