// The fixed-function pipeline as generated GLSL: one program per distinct
// set of states that change the code (the ProgramKey); everything else is a
// uniform. Vertex shaders from tokens reuse the fragment half.
#include "internal.h"

#include <cstdio>
#include <cstring>

namespace kd3d8 {

// Compares raw bytes, padding included. Keys must therefore be fully zeroed before their fields
// are set, or two equal sets of states could compare unequal and build duplicate programs.
bool ProgramKey::operator==(const ProgramKey& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }

// 64-bit FNV-1a over the same bytes operator== compares, so equal keys always hash equally.
size_t ProgramKeyHash::operator()(const ProgramKey& key) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(key); ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

namespace {

std::string N(int value) { return std::to_string(value); }

// Direct3D pads missing texture coordinate components with 1 in the first
// missing place and 0 after it.
std::string PaddedCoordinate(int set, int size)
{
    const std::string a = "aTex" + N(set);
    // Fills the missing components of a set with fewer than four. For example, size 2 for set 0
    // gives vec4(aTex0.xy, 1.0, 0.0). Size 4, or any other value, uses the attribute unchanged.
    switch (size) {
    case 1: return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
    case 2: return "vec4(" + a + ".xy, 1.0, 0.0)";
    case 3: return "vec4(" + a + ".xyz, 1.0)";
    default: return a;
    }
}

// The values the fragment program reads from the vertices. Only these are
// passed on: every varying costs the rasteriser set-up per triangle and
// interpolation per fragment.
struct Varyings {
    // Set when specular is enabled or when any stage argument selects the specular colour.
    bool specular = false;
    bool fog = false;         // fog factor, per vertex
    bool fogDepth = false;    // depth for a fog factor per pixel
    const char* tex[8] = {};  // GLSL type of each stage's coordinates, or none
};

// Only the select bits are compared, so a specular argument with complement or alpha replicate
// still counts.
bool ReadsSpecular(uint8_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_SPECULAR; }

// Both the vertex outputs and the fragment inputs come from this function, so their declarations
// always match. Only the first stageCount stages get coordinates: a 2D stage gets vec2, or vec4
// when projected because w is needed for the divide, and a cube stage gets vec3.
Varyings UsedVaryings(const ProgramKey& key)
{
    Varyings v;
    v.specular = key.specularEnable != 0;
    for (int stage = 0; stage < key.stageCount; ++stage) {
        const StageKey& st = key.stages[stage];
        for (uint8_t arg : {st.colorArg0, st.colorArg1, st.colorArg2, st.alphaArg0, st.alphaArg1, st.alphaArg2})
            v.specular = v.specular || ReadsSpecular(arg);
        if (st.textureType == 1)
            v.tex[stage] = st.projected ? "vec4" : "vec2";
        else if (st.textureType == 2)
            v.tex[stage] = "vec3";
    }
    // EXP and EXP2 are not linear in depth, so those factors are computed per pixel from
    // interpolated depth. Every other fogging case passes a per-vertex factor.
    if (key.fogEnable) {
        // Linear fog is linear in the depth: its factor interpolates exactly.
        if (key.tableFog == D3DFOG_EXP || key.tableFog == D3DFOG_EXP2)
            v.fogDepth = true;
        else
            v.fog = true;
    }
    return v;
}

void DeclareVaryings(const Varyings& v, const char* qualifier, std::string* s)
{
    // vDiffuse is always declared, since the fragment program starts every pixel from it.
    const std::string q = qualifier;
    *s += q + " vec4 vDiffuse;\n";
    if (v.specular)
        *s += q + " vec4 vSpecular;\n";
    for (int stage = 0; stage < 8; ++stage)
        if (v.tex[stage])
            *s += q + " " + v.tex[stage] + " vTex" + std::to_string(stage) + ";\n";
    if (v.fog)
        *s += q + " float vFog;\n";
    if (v.fogDepth)
        *s += q + " float vFogDepth;\n";
}

// The vertex program's last lines: its results d0, d1, fogFactor, fogDepth
// and tc0…tc7 into the varyings the fragment program reads.
void WriteVaryings(const ProgramKey& key, const Varyings& v, std::string* s)
{
    *s += "    vDiffuse = d0;\n";
    if (v.specular)
        *s += "    vSpecular = d1;\n";
    for (int stage = 0; stage < 8; ++stage) {
        if (!v.tex[stage])
            continue;
        const std::string n = std::to_string(stage);
        // Picks the swizzle from the fourth character of the type name: vec2 gives .xy, vec3 gives
        // .xyz, and vec4 needs none.
        const char* swizzle = v.tex[stage][3] == '2' ? ".xy" : v.tex[stage][3] == '3' ? ".xyz" : "";
        *s += "    vTex" + n + " = tc" + n + swizzle + ";\n";
    }
    if (v.fog) {
        // Linear table fog turns depth into a factor per vertex: with start 10, end 110 and depth
        // 60 it gives (110-60)/100 = 0.5. Without table fog, the vertex program's own fogFactor is
        // passed on.
        if (key.tableFog == D3DFOG_LINEAR)
            *s += "    vFog = (uFogParams.y - fogDepth) / (uFogParams.y - uFogParams.x);\n";
        else
            *s += "    vFog = fogFactor;\n";
    }
    if (v.fogDepth)
        *s += "    vFogDepth = fogDepth;\n";
}

// Shared by the fixed and the shader vertex programs. With a viewport width of 640, one pixel
// spans 2/640 of NDC, so the x shift of p.w/640 is half a pixel after the divide. Without clip
// control, a depth of 0 maps to -w and a depth of w stays w.
const char* kCommonVertex = R"(
uniform vec4 uViewport;       // x, y, width, height of Direct3D's viewport
uniform vec3 uFogParams;      // start, end, density
// Direct3D clip space to GL's: y flips so that Direct3D's top row is GL's row
// 0, and the half-pixel offset moves Direct3D's pixel centres onto GL's.
vec4 FinishClip(vec4 p) {
#ifdef KD3D8_DEPTH_MINUS_ONE
    p.z = 2.0 * p.z - p.w;  // without glClipControl GL clips z to −w … w
#endif
    return vec4(p.x + p.w / uViewport.z, -p.y + p.w / uViewport.w, p.z, p.w);
}
)";

// All eight coordinate attributes are declared as vec4 whatever the FVF holds. The FVF layout
// decides only which of them the generated code reads.
void FixedVertex(const ProgramKey& key, std::string* s)
{
    FvfLayout layout;
    DecodeFvf(key.fvf, &layout);
    *s += "layout(location = 0) in vec4 aPosition;\n";
    *s += "layout(location = 1) in vec3 aNormal;\n";
    *s += "layout(location = 2) in vec4 aDiffuse;\n";
    *s += "layout(location = 3) in vec4 aSpecular;\n";
    for (int i = 0; i < 8; ++i)
        *s += "layout(location = " + N(kLocTexCoord0 + i) + ") in vec4 aTex" + N(i) + ";\n";
    *s += R"(
uniform mat4 uWorldView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec3 uLightPosition[8];    // eye space
uniform vec3 uLightDirection[8];   // eye space, towards the light
uniform vec4 uLightAttenuation[8]; // a0, a1, a2, range
uniform vec3 uLightSpot[8];        // cos(theta/2), cos(phi/2), falloff
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialSpecular;
uniform vec4 uMaterialEmissive;
uniform float uMaterialPower;
uniform vec4 uGlobalAmbient;
uniform mat4 uTextureMatrix[8];
void main() {
    vec3 P = vec3(0.0);
    vec3 N = vec3(0.0);
)";
    // Pre-transformed vertices carry rhw in w, and an rhw of 0 is treated as 1. Screen position
    // goes to NDC: in a 0,0,640,480 viewport, x = 319.5 gives 320/640*2-1 = 0. Multiplying by w
    // keeps interpolation perspective-correct, and fog uses w as its depth.
    if (layout.rhw) {
        *s += R"(    float w = aPosition.w == 0.0 ? 1.0 : 1.0 / aPosition.w;
    vec2 ndc = ((aPosition.xy + 0.5) - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    gl_Position = vec4(ndc * w, aPosition.z * w, w);
#ifdef KD3D8_DEPTH_MINUS_ONE
    gl_Position.z = (2.0 * aPosition.z - 1.0) * w;
#endif
    float fogDepth = w;
)";
    } else {
        *s += R"(    vec4 pe = uWorldView * vec4(aPosition.xyz, 1.0);
    P = pe.xyz;
    vec4 clip = uProjection * pe;
    float fogDepth = clip.w;
    gl_Position = FinishClip(clip);
)";
        // Without a normal in the FVF, N stays zero. Every NdotL is then 0, and lit vertices get
        // only ambient and emissive.
        if (layout.normal) {
            *s +=
                key.normalize ? "    N = normalize(uNormalMatrix * aNormal);\n" : "    N = uNormalMatrix * aNormal;\n";
        }
    }
    // Vertices without a diffuse colour are white.
    const std::string vertexDiffuse = layout.diffuse ? "aDiffuse" : "vec4(1.0)";
    // Without a specular colour: nothing to add, and a fog factor of 1 (no fog).
    const std::string vertexSpecular = layout.specular ? "aSpecular" : "vec4(0.0, 0.0, 0.0, 1.0)";
    // Lighting never applies to pre-transformed vertices, even when the key enables it.
    if (key.lighting && !layout.rhw) {
        // Vertex colours replace a material colour only when colorVertex is on and the FVF has
        // that colour. A COLOR1 diffuse source without a diffuse colour falls back to
        // uMaterialDiffuse.
        auto source = [&](int which, const char* material) -> std::string {
            if (key.colorVertex && which == D3DMCS_COLOR1 && layout.diffuse)
                return "aDiffuse";
            if (key.colorVertex && which == D3DMCS_COLOR2 && layout.specular)
                return "aSpecular";
            return material;
        };
        *s += "    vec4 mDiffuse = " + source(key.diffuseSource, "uMaterialDiffuse") + ";\n";
        *s += "    vec4 mAmbient = " + source(key.ambientSource, "uMaterialAmbient") + ";\n";
        *s += "    vec4 mSpecular = " + source(key.specularSource, "uMaterialSpecular") + ";\n";
        *s += "    vec4 mEmissive = " + source(key.emissiveSource, "uMaterialEmissive") + ";\n";
        *s += "    vec3 ambient = uGlobalAmbient.rgb;\n    vec3 diffuse = vec3(0.0);\n    vec3 specular = vec3(0.0);\n";
        *s += key.localViewer ? "    vec3 V = length(P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n"
                              : "    vec3 V = vec3(0.0, 0.0, -1.0);\n";
        *s += "    vec3 L; float atten; float NdotL;\n";
        // Each enabled light slot is unrolled into its own code; a type of 0 leaves the slot out.
        // Because the light types are part of the key, switching a light on or off selects another
        // program.
        for (int i = 0; i < 8; ++i) {
            const int type = key.lightTypes[i];
            if (!type)
                continue;
            const std::string I = "[" + N(i) + "]";
            // Point and spot lights fade with distance. Past the range the light contributes
            // nothing, and the 1e-6 floor keeps all-zero attenuation terms from dividing by zero.
            if (type == D3DLIGHT_DIRECTIONAL) {
                *s += "    L = uLightDirection" + I + ";\n    atten = 1.0;\n";
            } else {
                *s += "    { vec3 d = uLightPosition" + I +
                      " - P; float dist = length(d);\n"
                      "      L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n"
                      "      vec4 a = uLightAttenuation" +
                      I +
                      ";\n"
                      "      atten = dist > a.w ? 0.0 : 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-6);\n";
                // Spot falloff works on cosines. At or below the outer cosine sp.y the light is
                // zero, and above the inner cosine sp.x it is full. Between them the light scales:
                // with inner 0.9, outer 0.7, rho 0.8 and falloff 1, the factor is 0.5.
                if (type == D3DLIGHT_SPOT) {
                    *s += "      float rho = dot(-L, uLightDirection" + I +
                          ");\n"
                          "      vec3 sp = uLightSpot" +
                          I +
                          ";\n"
                          "      if (rho <= sp.y) atten = 0.0;\n"
                          "      else if (rho <= sp.x) atten *= pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-6), 0.0, "
                          "1.0), sp.z);\n";
                }
                *s += "    }\n";
            }
            *s += "    ambient += uLightAmbient" + I + ".rgb * atten;\n";
            *s += "    NdotL = dot(N, L);\n    if (NdotL > 0.0) {\n";
            *s += "        diffuse += uLightDiffuse" + I + ".rgb * NdotL * atten;\n";
            // Specular uses the half-vector. A power of 0 gives a factor of 1, which avoids pow(0,
            // 0).
            if (key.specularEnable)
                *s +=
                    "        vec3 H = normalize(L + V);\n"
                    "        float ndh = max(dot(N, H), 0.0);\n"
                    "        specular += uLightSpecular" +
                    I + ".rgb * (uMaterialPower > 0.0 ? pow(ndh, uMaterialPower) : 1.0) * atten;\n";
            *s += "    }\n";
        }
        *s +=
            "    vec4 d0 = clamp(vec4(mEmissive.rgb + mAmbient.rgb * ambient + mDiffuse.rgb * diffuse, mDiffuse.a), "
            "0.0, 1.0);\n";
        *s += "    vec4 d1 = clamp(vec4(mSpecular.rgb * specular, " + vertexSpecular + ".a), 0.0, 1.0);\n";
    } else {
        *s += "    vec4 d0 = " + vertexDiffuse + ";\n    vec4 d1 = " + vertexSpecular + ";\n";
    }
    // Fog factor per vertex, or the specular alpha that carries it.
    if (key.vertexFog && !layout.rhw) {
        *s += "    float fd = abs(P.z);\n";
        // Vertex fog works on eye-space distance along z. Any mode that is neither LINEAR nor EXP
        // is treated as EXP2. For EXP with a density of 0.01 and a depth of 100, the factor is
        // exp(-1), about 0.37.
        if (key.vertexFog == D3DFOG_LINEAR)
            *s += "    float fogFactor = (uFogParams.y - fd) / (uFogParams.y - uFogParams.x);\n";
        else if (key.vertexFog == D3DFOG_EXP)
            *s += "    float fogFactor = exp(-uFogParams.z * fd);\n";
        else
            *s += "    float fogFactor = exp(-(uFogParams.z * fd) * (uFogParams.z * fd));\n";
    } else {
        *s += "    float fogFactor = " + vertexSpecular + ".a;\n";
    }
    // Texture coordinates, one set per stage.
    *s += "    vec4 tc;\n";
    // Coordinates are generated only for stages whose varying exists, so the fragment program
    // never reads an unwritten value.
    const Varyings varyings = UsedVaryings(key);
    for (int stage = 0; stage < 8; ++stage) {
        const StageKey& st = key.stages[stage];
        if (!varyings.tex[stage])
            continue;
        switch (st.coordMode) {
        // Mode 1 takes the normal, mode 2 the eye-space position, and mode 3 the reflection of the
        // view ray about the normal. The tiny z added before normalize keeps a zero normal from
        // producing NaN.
        case 1: *s += "    tc = vec4(normalize(N + vec3(0.0, 0.0, 1e-20)), 1.0);\n"; break;
        case 2: *s += "    tc = vec4(P, 1.0);\n"; break;
        case 3:
            *s +=
                "    tc = vec4(reflect(length(P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, 1.0), "
                "length(N) > 0.0 ? normalize(N) : N), 1.0);\n";
            break;
        default:
            // A set index past the FVF's coordinate count reads (0, 0, 0, 1).
            if (st.coordIndex < layout.texCount)
                *s += "    tc = " + PaddedCoordinate(st.coordIndex, static_cast<int>(layout.texSize[st.coordIndex])) +
                      ";\n";
            else
                *s += "    tc = vec4(0.0, 0.0, 0.0, 1.0);\n";
            break;
        }
        if (st.transformCount) {
            *s += "    tc = uTextureMatrix[" + N(stage) + "] * tc;\n";
            // Projected stages copy the last transformed component into w for the divide. A count
            // of 3 gives tc.w = tc[2].
            if (st.projected)
                *s += "    tc.w = tc[" + N(st.transformCount - 1) + "];\n";
        }
        *s += "    vec4 tc" + N(stage) + " = tc;\n";
    }
    WriteVaryings(key, varyings, s);
    *s += "    gl_PointSize = 1.0;\n}\n";
}

// The body must define c's users and RunShader with these outputs. writesFog is not read. Colours
// are clamped as with fixed function, and point size is at least 1.
void ShaderVertex(const ProgramKey& key, const std::string& body, bool writesFog, std::string* s)
{
    *s += "uniform vec4 c[96];\n";
    *s += body;
    *s += R"(void main() {
    vec4 oPos, oD0, oD1; vec4 oT[8]; float oFog, oPts;
    RunShader(oPos, oD0, oD1, oT, oFog, oPts);
    vec4 d0 = clamp(oD0, 0.0, 1.0);
    vec4 d1 = clamp(oD1, 0.0, 1.0);
    float fogFactor = oFog;
    float fogDepth = oPos.w;
    vec4 tc0 = oT[0], tc1 = oT[1], tc2 = oT[2], tc3 = oT[3], tc4 = oT[4], tc5 = oT[5], tc6 = oT[6], tc7 = oT[7];
    gl_Position = FinishClip(oPos);
    gl_PointSize = max(oPts, 1.0);
)";
    WriteVaryings(key, UsedVaryings(key), s);
    *s += "}\n";
}

// An unknown select value falls back to the current colour. Complement is applied before alpha
// replicate, so texture with both gives vec4((vec4(1.0) - tex).a). Replicate is skipped for alpha,
// where only .a is used anyway.
std::string Argument(uint8_t arg, bool alpha)
{
    std::string value;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: value = "vDiffuse"; break;
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = "tex"; break;
    case D3DTA_TFACTOR: value = "uTextureFactor"; break;
    case D3DTA_SPECULAR: value = "vSpecular"; break;
    case D3DTA_TEMP: value = "temp"; break;
    default: value = "current"; break;
    }
    if (arg & D3DTA_COMPLEMENT)
        value = "(vec4(1.0) - " + value + ")";
    if ((arg & D3DTA_ALPHAREPLICATE) && !alpha)
        value = "vec4(" + value + ".a)";
    return value;
}

// The blend operations weight arg1 by the alpha and arg2 by one minus it. Only MULTIPLYADD and
// LERP read arg0, and results are clamped by the caller.
std::string Operation(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "(" + a1 + " * " + a2 + " * 2.0)";
    case D3DTOP_MODULATE4X: return "(" + a1 + " * " + a2 + " * 4.0)";
    case D3DTOP_ADD: return "(" + a1 + " + " + a2 + ")";
    case D3DTOP_ADDSIGNED: return "(" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_ADDSIGNED2X: return "((" + a1 + " + " + a2 + " - 0.5) * 2.0)";
    case D3DTOP_SUBTRACT: return "(" + a1 + " - " + a2 + ")";
    case D3DTOP_ADDSMOOTH: return "(" + a1 + " + " + a2 + " * (vec4(1.0) - " + a1 + "))";
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return "(" + a1 + " + " + a2 + " * (1.0 - tex.a))";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return "(" + a1 + " + " + a1 + ".a * " + a2 + ")";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return "(" + a1 + " * " + a2 + " + " + a1 + ".a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "((1.0 - " + a1 + ".a) * " + a2 + " + " + a1 + ")";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "((vec4(1.0) - " + a1 + ") * " + a2 + " + " + a1 + ".a)";
    case D3DTOP_DOTPRODUCT3: return "vec4(dot((" + a1 + ".rgb - 0.5) * 2.0, (" + a2 + ".rgb - 0.5) * 2.0))";
    case D3DTOP_MULTIPLYADD: return "(" + a0 + " + " + a1 + " * " + a2 + ")";
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;  // premodulate and bump mapping are not offered
    }
}

void Fragment(const ProgramKey& key, std::string* s)
{
    // The uniforms below must keep the names that BuildProgram looks up.
    DeclareVaryings(UsedVaryings(key), "in", s);
    *s += R"(uniform vec4 uTextureFactor;
uniform float uAlphaRef;
uniform vec4 uFogColor;
uniform vec3 uFogParams;
out vec4 fragColour;
)";
    // Sampler names carry the stage index, and BuildProgram binds each sampler to the texture unit
    // with that same number.
    for (int stage = 0; stage < key.stageCount; ++stage) {
        if (key.stages[stage].textureType == 1)
            *s += "uniform sampler2D uTex2D" + N(stage) + ";\n";
        else if (key.stages[stage].textureType == 2)
            *s += "uniform samplerCube uTexCube" + N(stage) + ";\n";
    }
    *s += "void main() {\n    vec4 current = vDiffuse;\n    vec4 temp = vec4(0.0);\n    vec4 tex;\n";
    for (int stage = 0; stage < key.stageCount; ++stage) {
        const StageKey& st = key.stages[stage];
        const std::string coord = "vTex" + N(stage);
        if (st.textureType == 1) {
            const std::string uv = st.projected ? "(" + coord + ".xy / " + coord + ".w)" : coord + ".xy";
            *s += "    tex = texture(uTex2D" + N(stage) + ", " + uv + ");\n";
        } else if (st.textureType == 2) {
            *s += "    tex = texture(uTexCube" + N(stage) + ", " + coord + ".xyz);\n";
        } else {
            // A stage without a texture reads opaque white.
            *s += "    tex = vec4(1.0);\n";
        }
        const std::string colour = Operation(st.colorOp, Argument(st.colorArg0, false), Argument(st.colorArg1, false),
                                             Argument(st.colorArg2, false));
        std::string alpha;
        // DOTPRODUCT3 spreads its result to every component, so alpha takes it too and the stage's
        // alpha operation is ignored. With alpha disabled, the previous alpha carries through.
        if (st.colorOp == D3DTOP_DOTPRODUCT3)
            alpha = "clamp((" + colour + ").a, 0.0, 1.0)";
        else if (st.alphaOp == D3DTOP_DISABLE)
            alpha = "current.a";
        else
            alpha = "clamp((" +
                    Operation(st.alphaOp, Argument(st.alphaArg0, true), Argument(st.alphaArg1, true),
                              Argument(st.alphaArg2, true)) +
                    ").a, 0.0, 1.0)";
        // Each stage writes to temp or to current, with its colour and alpha clamped to 0 to 1.
        const std::string target = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "current";
        *s += "    " + target + " = vec4(clamp((" + colour + ").rgb, 0.0, 1.0), " + alpha + ");\n";
    }
    if (key.specularEnable)
        *s += "    current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    // A missing or ALWAYS function adds no test. The table is indexed by the comparison value, and
    // NEVER discards every pixel. uAlphaRef must be on the 0 to 255 scale: an alpha of 0.5 becomes
    // floor(127.5 + 0.5) = 128.
    if (key.alphaFunc && key.alphaFunc != D3DCMP_ALWAYS) {
        // Direct3D compares the 8-bit alpha with the 8-bit reference.
        *s += "    float a8 = floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        static const char* tests[] = {"",
                                      "false",
                                      "a8 < uAlphaRef",
                                      "a8 == uAlphaRef",
                                      "a8 <= uAlphaRef",
                                      "a8 > uAlphaRef",
                                      "a8 != uAlphaRef",
                                      "a8 >= uAlphaRef"};
        *s += std::string("    if (!(") + tests[key.alphaFunc] + ")) discard;\n";
    }
    // A factor of 1 keeps the colour and 0 gives the full fog colour.
    if (key.fogEnable) {
        switch (key.tableFog) {
        case D3DFOG_EXP: *s += "    float f = exp(-uFogParams.z * vFogDepth);\n"; break;
        case D3DFOG_EXP2: *s += "    float f = exp(-(uFogParams.z * vFogDepth) * (uFogParams.z * vFogDepth));\n"; break;
        default: *s += "    float f = vFog;\n"; break;
        }
        *s += "    current.rgb = mix(uFogColor.rgb, current.rgb, clamp(f, 0.0, 1.0));\n";
    }
    *s += "    fragColour = current;\n}\n";
}

// On failure, the compiler log and the full source go to stderr. The shader object is deleted and
// *shader is set to 0.
bool Compile(GLenum type, const std::string& source, GLuint* shader)
{
    *shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(*shader, 1, &text, nullptr);
    glCompileShader(*shader);
    GLint ok = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetShaderInfoLog(*shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "kd3d8: shader compile failed:\n%s\n---\n%s\n", log, source.c_str());
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

}  // namespace

// The depth macro has to come before kCommonVertex, because both FinishClip and the
// pre-transformed path test it. The varyings are declared before the body that writes them.
void GenerateProgramSource(const ProgramKey& key, const std::string* shaderBody, std::string* vertexSource,
                           std::string* fragmentSource)
{
    *vertexSource = "#version 330 core\n";
    if (!Direct3D8::Limits().clipControl)
        *vertexSource += "#define KD3D8_DEPTH_MINUS_ONE 1\n";
    *vertexSource += kCommonVertex;
    DeclareVaryings(UsedVaryings(key), "out", vertexSource);
    if (shaderBody)
        ShaderVertex(key, *shaderBody, false, vertexSource);
    else
        FixedVertex(key, vertexSource);
    *fragmentSource = "#version 330 core\n";
    Fragment(key, fragmentSource);
}

// If either stage fails, nothing is written to *program and no GL objects are left behind.
bool BuildProgram(const std::string& vertexSource, const std::string& fragmentSource, Program* program)
{
    GLuint vs = 0, fs = 0;
    if (!Compile(GL_VERTEX_SHADER, vertexSource, &vs))
        return false;
    if (!Compile(GL_FRAGMENT_SHADER, fragmentSource, &fs)) {
        glDeleteShader(vs);
        return false;
    }
    GLuint name = glCreateProgram();
    glAttachShader(name, vs);
    glAttachShader(name, fs);
    glLinkProgram(name);
    // Shaders attached to a program are only flagged for deletion until the program goes, so
    // deleting them here is fine after linking.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(name, sizeof(log), nullptr, log);
        std::fprintf(stderr, "kd3d8: program link failed:\n%s\n", log);
        glDeleteProgram(name);
        return false;
    }
    program->name = name;
    // Names the program does not use give -1, which GL ignores in glUniform calls.
    auto at = [&](const char* uniform) { return glGetUniformLocation(name, uniform); };
    program->worldView = at("uWorldView");
    program->projection = at("uProjection");
    program->normalMatrix = at("uNormalMatrix");
    program->viewport = at("uViewport");
    program->lightDiffuse = at("uLightDiffuse");
    program->lightSpecular = at("uLightSpecular");
    program->lightAmbient = at("uLightAmbient");
    program->lightPosition = at("uLightPosition");
    program->lightDirection = at("uLightDirection");
    program->lightAttenuation = at("uLightAttenuation");
    program->lightSpot = at("uLightSpot");
    program->materialDiffuse = at("uMaterialDiffuse");
    program->materialAmbient = at("uMaterialAmbient");
    program->materialSpecular = at("uMaterialSpecular");
    program->materialEmissive = at("uMaterialEmissive");
    program->materialPower = at("uMaterialPower");
    program->globalAmbient = at("uGlobalAmbient");
    program->textureMatrix = at("uTextureMatrix");
    program->fogParams = at("uFogParams");
    program->fogColor = at("uFogColor");
    program->textureFactor = at("uTextureFactor");
    program->alphaRef = at("uAlphaRef");
    program->constants = at("c");
    // The program is made current because glUniform1i sets values on the current program. It stays
    // bound after the function returns.
    glUseProgram(name);
    for (int stage = 0; stage < 8; ++stage) {
        const std::string index = std::to_string(stage);
        GLint sampler = at(("uTex2D" + index).c_str());
        if (sampler >= 0)
            glUniform1i(sampler, stage);
        sampler = at(("uTexCube" + index).c_str());
        if (sampler >= 0)
            glUniform1i(sampler, stage);
    }
    return true;
}

}  // namespace kd3d8
