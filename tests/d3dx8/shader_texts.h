// The program's two vertex shaders, written for the tests from what the
// billboard and grass draws put into their registers.
#pragma once

// Billboard trees. c0 (0, 0.5, 1, 2); c1.x sway clock × 1.65; c4-c7 the
// transposed view × projection; c20 (1, −1/2, 0.041, −0.001388) the cosine
// series; c21 (π, 1/2π, 2π, 10.5); c23.x 0.15; c24 (1, −1/6, 1/120, −1/5040)
// the sine series; c26-c29 the view matrix without its translation.
// v0 corner offset, v3 tree centre, v5 colour, v7 uv, v8 (size, sway).
inline const char kBillboardShaderText[] = R"(vs.1.0
; sway angle, wrapped into [-pi, pi)
add r0.x, c1.x, v3.x
add r0.x, r0.x, c21.x
mul r0.x, r0.x, c21.y
frc r0.xy, r0.x
mad r0.x, r0.x, c21.z, -c21.x
; cos of the wrapped angle
mul r1.x, r0.x, r0.x
mul r1.y, r1.x, r1.x
mul r1.z, r1.y, r1.x
mad r2.x, r1.x, c20.y, c20.x
mad r2.x, r1.y, c20.z, r2.x
mad r2.x, r1.z, c20.w, r2.x
; phi = cos * 0.15 * sway amplitude
mul r2.x, r2.x, c23.x
mul r2.x, r2.x, v8.y
; cos phi (r4.x) and sin phi (r4.y)
mul r3.x, r2.x, r2.x
mul r3.y, r3.x, r3.x
mul r3.z, r3.y, r3.x
mad r4.x, r3.x, c20.y, c20.x
mad r4.x, r3.y, c20.z, r4.x
mad r4.x, r3.z, c20.w, r4.x
mul r5.x, r3.x, r2.x
mul r5.y, r3.y, r2.x
mul r5.z, r3.z, r2.x
mad r4.y, r5.x, c24.y, r2.x
mad r4.y, r5.y, c24.z, r4.y
mad r4.y, r5.z, c24.w, r4.y
; turn the corner in its own x-y plane
mul r6.x, v0.x, r4.x
mad r6.x, v0.y, r4.y, r6.x
mul r6.y, v0.y, r4.x
mad r6.y, -v0.x, r4.y, r6.y
mov r6.z, v0.z
mov r6.w, c0.x
; camera-space offset to world space
dp3 r7.x, r6, c26
dp3 r7.y, r6, c27
dp3 r7.z, r6, c28
dp4 r7.w, r6, c29
mul r7, r7, v8.x
add r8, r7, v3
m4x4 oPos, r8, c4
mov oT0, v7
mov oT1, v8
mov oD0, v5
)";

// Grass. c0 (0, 0.5, 1, 2); c1.x sway clock; c4-c7 the transposed
// scale × view × projection; c8 the sine series; c10.x 1.07; c11-c13 the
// offset directions; c14-c16 the wave phases; c17.w 2π; c18 shade weights;
// c19 (0.6, 0.7, 0.2, 0); c20.x strength. v0 position, v7 (u, v, scale).
inline const char kGrassShaderText[] = R"(vs.1.0
// four wave phases from the position and the clock
mul r0, c14, v0.x
mad r0, c15, v0.y, r0
mov r1, c1
mad r0, r1.x, c16, r0
frc r0.xy, r0
frc r2.xy, r0.zwzw
mov r0.zw, r2.xxxy
mul r0, r0, c10.x
add r0, r0, -c0.y
mul r0, r0, c17.w
// sin by its series
mul r1, r0, r0
mul r2, r1, r0
mad r3, r2, c8.x, r0
mul r2, r2, r1
mad r3, r2, c8.y, r3
mul r2, r2, r1
mad r3, r2, c8.z, r3
mul r2, r2, r1
mad r3, r2, c8.w, r3
// offset, strongest at the tip of the tuft
dp4 r4.x, r3, c11
dp4 r4.y, r3, c12
dp4 r4.z, r3, c13
mov r4.w, c0.x
add r5.x, c0.z, -v7.y
mul r5.x, r5.x, r5.x
mad r6, r4, r5.x, v0
m4x4 oPos, r6, c4
// shade
dp4 r7.x, r3, c18
mad oD0.xz, -r7.x, c19.x, c19.y
mad oD0.y, -r7.x, c19.z, c19.y
mul oD0.w, v7.z, c20.x
mov oT0, v7
)";
