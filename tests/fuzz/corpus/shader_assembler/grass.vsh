vs.1.0
; Grass: four travelling waves bend each tuft, its tip most, its root not at all.
; v0 position (four times world scale), v7 (u, v, cell scale)
; c0 (0, 0.5, 1, 2)   c1.x sway clock   c4-c7 (scale x view x projection)^T
; c8 sine series      c10.x 1.07        c11-c13 offset directions
; c14-c16 wave phases c17.w 2pi         c18 shade weights
; c19 (0.6, 0.7, 0.2, 0)                c20.x strength

; four phases from the position and the clock, fractional part, to [-pi, pi)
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

; s = sin w by its series
mul r1, r0, r0
mul r2, r1, r0
mad r3, r2, c8.x, r0
mul r2, r2, r1
mad r3, r2, c8.y, r3
mul r2, r2, r1
mad r3, r2, c8.z, r3
mul r2, r2, r1
mad r3, r2, c8.w, r3

; offset (s.c11, s.c12, s.c13) times (1 - v)^2
dp4 r4.x, r3, c11
dp4 r4.y, r3, c12
dp4 r4.z, r3, c13
mov r4.w, c0.x
add r5.x, c0.z, -v7.y
mul r5.x, r5.x, r5.x
mad r6, r4, r5.x, v0
m4x4 oPos, r6, c4

; shade: (0.7 - 0.6k, 0.7 - 0.2k, 0.7 - 0.6k), alpha = cell scale x strength
dp4 r7.x, r3, c18
mad oD0.xz, -r7.x, c19.x, c19.y
mad oD0.y, -r7.x, c19.z, c19.y
mul oD0.w, v7.z, c20.x
mov oT0, v7
