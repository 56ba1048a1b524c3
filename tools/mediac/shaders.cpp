// The two vertex shader texts (vs.1.0 assembly). Each reads the constant
// registers that its drawing code sets; the register map is in the header
// comment of each text.
#include "mediac.h"

namespace mediac {

namespace {

// The phase is wrapped by adding pi, dividing by 2 pi, keeping the fraction, then mapping it back
// by times 2 pi minus pi. The cosine series is then used twice: first on that phase to get the
// sway angle, then on the small angle phi, where the sine series (times phi) gives sin(phi). The
// corner's w is set to c0.x, which is 0, so the view rows c26-c29 turn only its direction. Adding
// it to v3 keeps the tree centre's w.
const char kBillboard[] =
    "; Billboard trees: turns each sprite corner to face the camera and lets\n"
    "; the sprite sway about its own centre.\n"
    ";   v0 corner offset   v3 tree centre   v5 colour   v7 uv   v8 (size, sway)\n"
    ";   c0 (0, 0.5, 1, 2)             c1 (clock * 1.65, 0, 0, 0)\n"
    ";   c4-c7 view * projection, transposed\n"
    ";   c20 (1, -0.5, 0.041, -0.001388)    cosine series\n"
    ";   c21 (pi, 1/(2 pi), 2 pi, 10.5)     c23 (0.15, 0.25, 7, 0.75)\n"
    ";   c24 (1, -1/6, 1/120, -1/5040)      sine series\n"
    ";   c26-c29 view rows with the translation cleared\n"
    "vs.1.0\n"
    "\n"
    "; sway phase: clock plus the tree's x, wrapped into [-pi, pi)\n"
    "add r0.x, c1.x, v3.x\n"
    "add r0.x, r0.x, c21.x\n"
    "mul r0.x, r0.x, c21.y\n"
    "frc r0.xy, r0.x\n"
    "mul r0.x, r0.x, c21.z\n"
    "add r0.x, r0.x, -c21.x\n"
    "\n"
    "; phi = cos(phase) * 0.15 * sway amplitude\n"
    "mul r1.x, r0.x, r0.x\n"
    "mad r2.x, r1.x, c20.w, c20.z\n"
    "mad r2.x, r2.x, r1.x, c20.y\n"
    "mad r2.x, r2.x, r1.x, c20.x\n"
    "mul r2.x, r2.x, c23.x\n"
    "mul r2.x, r2.x, v8.y\n"
    "\n"
    "; r3.x = cos(phi), r3.y = sin(phi)\n"
    "mul r1.x, r2.x, r2.x\n"
    "mad r3.x, r1.x, c20.w, c20.z\n"
    "mad r3.x, r3.x, r1.x, c20.y\n"
    "mad r3.x, r3.x, r1.x, c20.x\n"
    "mad r3.y, r1.x, c24.w, c24.z\n"
    "mad r3.y, r3.y, r1.x, c24.y\n"
    "mad r3.y, r3.y, r1.x, c24.x\n"
    "mul r3.y, r3.y, r2.x\n"
    "\n"
    "; the corner turned by phi in its own x-y plane\n"
    "mul r4.x, v0.x, r3.x\n"
    "mad r4.x, v0.y, r3.y, r4.x\n"
    "mul r4.y, v0.y, r3.x\n"
    "mad r4.y, -v0.x, r3.y, r4.y\n"
    "mov r4.z, v0.z\n"
    "mov r4.w, c0.x\n"
    "\n"
    "; camera-space offset to world space, scaled by the size, about the centre\n"
    "dp3 r5.x, r4, c26\n"
    "dp3 r5.y, r4, c27\n"
    "dp3 r5.z, r4, c28\n"
    "dp4 r5.w, r4, c29\n"
    "mul r5, r5, v8.x\n"
    "add r6, r5, v3\n"
    "\n"
    "m4x4 oPos, r6, c4\n"
    "mov oT0, v7\n"
    "mov oT1, v8\n"
    "mov oD0, v5\n";

// Here frc writes at most .xy, so the z and w phases are taken through r2 with the zwzw swizzle
// and moved into r1.zw. All four waves then run through one sine series at once. The bend weight
// (1 - v)^2 is 0 where v is 1 and 0.25 at v = 0.5. The same four sines, dotted with c18, give the
// shade factor k.
const char kGrass[] =
    "; Grass: four travelling waves bend each tuft, most at its tip, and\n"
    "; shade it as it moves.\n"
    ";   v0 position (four times world size)   v7 (u, v, cell scale)\n"
    ";   c0 (0, 0.5, 1, 2)    c1 (clock, 0, 0, 0)    c4-c7 (scale * view * projection), transposed\n"
    ";   c8 sine series (w^3, w^5, w^7, w^9)      c10 (1.07, 0, 0, 0)\n"
    ";   c11-c13 wave offsets along x, y, z     c14, c15 phase per x, per y\n"
    ";   c16 phase per clock    c17 (4, pi/2, pi, 2 pi)\n"
    ";   c18 shade weights      c19 (0.6, 0.7, 0.2, 0)    c20 (strength, 0, 0.2, 0)\n"
    "vs.1.0\n"
    "\n"
    "; four wave phases from the position and the clock, each in [-pi, pi)\n"
    "mov r9, c1\n"
    "mul r0, c14, v0.x\n"
    "mad r0, c15, v0.y, r0\n"
    "mad r0, c16, r9.x, r0\n"
    "frc r1.xy, r0\n"
    "frc r2.xy, r0.zwzw\n"
    "mov r1.zw, r2.xxxy\n"
    "mul r1, r1, c10.x\n"
    "add r1, r1, -c0.y\n"
    "mul r1, r1, c17.w\n"
    "\n"
    "; s = sin(w) = w + w^3 c8.x + w^5 c8.y + w^7 c8.z + w^9 c8.w\n"
    "mul r2, r1, r1\n"
    "mad r3, r2, c8.w, c8.z\n"
    "mad r3, r3, r2, c8.y\n"
    "mad r3, r3, r2, c8.x\n"
    "mad r3, r3, r2, c0.z\n"
    "mul r3, r3, r1\n"
    "\n"
    "; the offset, weighted by (1 - v)^2 so the roots stay put\n"
    "dp4 r4.x, r3, c11\n"
    "dp4 r4.y, r3, c12\n"
    "dp4 r4.z, r3, c13\n"
    "add r5.x, c0.z, -v7.y\n"
    "mul r5.x, r5.x, r5.x\n"
    "mul r4.xyz, r4.xyz, r5.x\n"
    "add r6.xyz, v0.xyz, r4.xyz\n"
    "mov r6.w, c0.z\n"
    "m4x4 oPos, r6, c4\n"
    "\n"
    "; shade: (0.7 - 0.6 k, 0.7 - 0.2 k, 0.7 - 0.6 k), alpha = cell scale * strength\n"
    "dp4 r7.x, r3, c18\n"
    "mul r8, r7.x, c19.xzxw\n"
    "add oD0.xyz, c19.y, -r8.xyz\n"
    "mul oD0.w, v7.z, c20.x\n"
    "mov oT0, v7\n";

}  // namespace

// The name must match exactly, case included; any other name throws Error.
std::string makeShader(const std::string& name)
{
    std::string text;
    if (name == "BillBoard.vsh")
        text = kBillboard;
    else if (name == "grass.vsh")
        text = kGrass;
    else
        throw Error("no shader named '" + name + "'");
    // Stored with Windows line ends, as the tools that wrote them would.
    std::string out;
    // Each line feed becomes a carriage return followed by a line feed.
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace mediac
