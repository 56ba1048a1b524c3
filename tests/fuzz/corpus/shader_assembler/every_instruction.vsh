vs.1.1
#define POS r1
/* a block comment
   over lines */ def c90, 1.5, -2, 0.25e1, 0
mov a0.x, v1.x // index
mov POS, c[a0.x + 4]
add POS.xyz, POS, -c[ 2 ].zzzw
m3x2 r2.xy, v0, c10
m4x3 r3, v0, c12
m3x4 r4, v0, c20
m3x3 r5, v0, c30
expp r6, v2.x
logp r6.y, r6
exp r7.z, v2.y
log r7.w, r7.z
rcp r8.x, v2
rsq r8.y, v2.w
lit r9, v3
dst r10, r9, v4
slt r11, r10, c0
sge r11.w, r11, c90.wzyx
min r0, r11, c1
max r0, r0, v5
frc r0.xy, r0
mad oD1, r0, c3, r1
sub oT7.xy, r0, r1
mov oFog, r0.w
mov oPts.x, r1
dp3 oD0.w, r0, c0
dp4 oPos.x, v0, c4
mul oPos.yzw, v0, c5
nop
