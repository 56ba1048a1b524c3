vs.1.0
; Billboard trees: turn each sprite corner to the camera and sway it.
; v0 corner offset, v3 tree centre, v5 colour, v7 uv, v8 (size, sway amplitude)
; c0 (0, 0.5, 1, 2)            c1.x sway clock x 1.65
; c4-c7 (view x projection)^T  c20 cosine series (1, -1/2, 0.041, -0.001388)
; c21 (pi, 1/2pi, 2pi, 10.5)   c23.x 0.15
; c24 sine series (1, -1/6, 1/120, -1/5040)
; c26-c29 the view matrix without its translation, rows as stored

; theta = clock + centre x, wrapped into [-pi, pi)
add r0.x, c1.x, v3.x
add r0.x, r0.x, c21.x
mul r0.x, r0.x, c21.y
frc r0.xy, r0.x
mad r0.x, r0.x, c21.z, -c21.x

; cos theta by its series
mul r1.x, r0.x, r0.x
mul r1.y, r1.x, r1.x
mul r1.z, r1.y, r1.x
mad r2.x, r1.x, c20.y, c20.x
mad r2.x, r1.y, c20.z, r2.x
mad r2.x, r1.z, c20.w, r2.x

; phi = cos theta x 0.15 x amplitude
mul r2.x, r2.x, c23.x
mul r2.x, r2.x, v8.y

; cos phi in r4.x, sin phi in r4.y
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

; the corner turned by phi in its own x-y plane
mul r6.x, v0.x, r4.x
mad r6.x, v0.y, r4.y, r6.x
mul r6.y, v0.y, r4.x
mad r6.y, -v0.x, r4.y, r6.y
mov r6.z, v0.z
mov r6.w, c0.x

; camera-space offset to world space, scaled by the size, about the centre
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
