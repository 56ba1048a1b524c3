// The tones the sound tests carry as "SOUND" resources: shared by the tool
// that makes them and the tests that listen for them.
#pragma once

struct Tone {
    int id;  // "SOUND" resource id
    double hz;
    double seconds;
};

constexpr int kToneRate = 44100;
constexpr float kToneAmplitude = 0.5f;

constexpr Tone kTones[] = {
    {474, 440.0, 0.25},                                             // music introduction
    {468, 880.0, 0.20},                                             // music loop
    {475, 220.0, 0.30},                                             // ambient loop
    {476, 1000.0, 0.15}, {477, 1200.0, 0.15}, {478, 1400.0, 0.15},  // crow
    {479, 600.0, 0.15},  {480, 700.0, 0.15},  {481, 800.0, 0.15},   // horse
};
