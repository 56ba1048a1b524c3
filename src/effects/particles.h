// Small glowing motes drifting down through the light shafts: up to 500
// camera-facing quads, all written into one vertex buffer and drawn with one
// call per frame.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "media/texture_manager.h"
#include "render/buffer_pool.h"

#include <cstdint>

constexpr int kMaxParticles = 500;
constexpr UINT kParticleVertices = 6 * kMaxParticles;

struct Particle {
    float x, y, z;
    float speed;
    float vx, vy, vz;
    int32_t active;
    float age;
    float life;
    float brightness;  // grey level before fading
    float fadeStart;
    float size;  // current half size, set by draw
    float startSize;
    float endSize;
};
static_assert(sizeof(Particle) == 60, "fifteen four-byte fields");

class ParticleSystem {
public:
    void build(IDirect3DDevice8* device);
    void emit(float x, float y, float z, float vx, float vy, float vz, float speed, float startSize, float endSize,
              float life, float brightness, float fadeStart);
    void update(float dt);
    void draw(float yaw, float pitch, IDirect3DDevice8* device, float intensity);

    // The grey level (0..255) a particle is drawn with, before the byte cut.
    static float Level(const Particle& p, float intensity);

    Particle particles[kMaxParticles] = {};
    TextureHandle texture;
    int32_t drawnCount = 0;
    BufferHandle buffer = -1;
    LitVertex quadTemplate[6] = {};
};
