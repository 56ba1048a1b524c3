// Drawing: render targets, raster state, the generated program and its
// uniforms, vertex input, and the draw and clear calls.
#include "device.h"
#include "matrix.h"
#include "win32/backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace kd3d8 {
namespace {

// Reinterprets the bits of a DWORD as a float; render and stage states such as fog start, fog end,
// fog density and the mip LOD bias hold float values in their DWORD slots. memcpy copies the four
// bytes without breaking aliasing rules.
float AsFloat(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Splits a D3DCOLOR laid out as ARGB (alpha in the top byte) into GL's RGBA order, each channel
// scaled to 0..1. For example, 0x80FF0000 gives (1, 0, 0, 128/255 ≈ 0.502).
void ColourToFloats(D3DCOLOR colour, float out[4])
{
    out[0] = ((colour >> 16) & 0xff) / 255.f;
    out[1] = ((colour >> 8) & 0xff) / 255.f;
    out[2] = (colour & 0xff) / 255.f;
    out[3] = ((colour >> 24) & 0xff) / 255.f;
}

// Direct3D comparison to GL depth, stencil or alpha function. D3DCMP_ALWAYS and any unknown value
// both fall to GL_ALWAYS, so a bad state never rejects fragments.
GLenum CompareFunction(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Maps a Direct3D blend factor to GL. The BOTHSRCALPHA and BOTHINVSRCALPHA modes are not handled
// here and would fall to GL_ONE, so callers rewrite them into a source and destination pair first.
GLenum BlendFactor(DWORD f)
{
    switch (f) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Direct3D's saturating INCRSAT/DECRSAT become GL's clamping INCR/DECR, while Direct3D's plain
// INCR/DECR wrap and so map to the _WRAP forms. KEEP and unknown values keep the stencil
// unchanged.
GLenum StencilOperation(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// WRAP and any unknown mode become GL_REPEAT.
GLenum AddressMode(DWORD mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Gives the GL mode and the number of vertices or indices that count primitives use. For example,
// a strip of 4 triangles reads 4 + 2 = 6 vertices, and 3 separate lines read 6. An unknown type
// returns false and leaves both outputs unset.
bool PrimitiveVertices(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, UINT* vertices)
{
    switch (type) {
    case D3DPT_POINTLIST:
        *mode = GL_POINTS;
        *vertices = count;
        return true;
    case D3DPT_LINELIST:
        *mode = GL_LINES;
        *vertices = count * 2;
        return true;
    case D3DPT_LINESTRIP:
        *mode = GL_LINE_STRIP;
        *vertices = count + 1;
        return true;
    case D3DPT_TRIANGLELIST:
        *mode = GL_TRIANGLES;
        *vertices = count * 3;
        return true;
    case D3DPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        *vertices = count + 2;
        return true;
    case D3DPT_TRIANGLEFAN:
        *mode = GL_TRIANGLE_FAN;
        *vertices = count + 2;
        return true;
    default: return false;
    }
}

// The inverse of the upper 3 × 3 of a row-vector matrix, row-major.
void NormalMatrix(const D3DMATRIX& m, float out[9])
{
    // The nine elements are named as in a textbook 3 × 3 inverse. A, B and C are the cofactors of
    // the first row, which also give the determinant.
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    // A nearly singular matrix would divide by zero, so its determinant is replaced by 1e-20 and
    // the result stays finite.
    if (std::fabs(det) < 1e-20f)
        det = 1e-20f;
    const float inv = 1.f / det;
    // The adjugate, with the transposed cofactors laid out row by row. Scaling it by 1/det gives
    // the inverse.
    const float r[9] = {A, -(b * i - c * h), b * f - c * e, B, a * i - c * g, -(a * f - c * d),
                        C, -(a * h - b * g), a * e - b * d};
    for (int k = 0; k < 9; ++k)
        out[k] = r[k] * inv;
}

// Row vector times matrix. A w of 1 adds the fourth row (translation), as for a position; a w of 0
// leaves it out, as for a direction.
void TransformPoint(const D3DVECTOR& v, const D3DMATRIX& m, float w, float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + w * m.m[3][c];
}

void Normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is instead of becoming NaN.
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// Nanoseconds of CPU time used by the calling thread. For example, 2 s and 5 ns give 2000000005.
long long ThreadCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Thread CPU spent in a GL call that a GPU would take over: llvmpipe shades
// the vertices, clips and bins the triangles of a draw on the calling thread.
// Timed only while the frame record is written.
class DriverTime {
public:
    // Starts timing only while frame statistics are being recorded; otherwise -1 marks this
    // instance as inactive.
    DriverTime() : start_(kwin::FrameStatsActive() ? ThreadCpuNs() : -1) {}
    // Adds the CPU time of the enclosing scope when it ends. Copying is deleted so that each
    // interval is added once.
    ~DriverTime()
    {
        if (start_ >= 0)
            kwin::AddDriverThreadCpu(ThreadCpuNs() - start_);
    }
    DriverTime(const DriverTime&) = delete;
    DriverTime& operator=(const DriverTime&) = delete;

private:
    long long start_;
};

}  // namespace

// The draw framebuffer is bound on every call, but the attachments are only changed after the
// targets were set again.
void Device::BindRenderTargets()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    if (!targetsDirty_)
        return;
    // Without a depth-stencil surface, the depth-stencil attachment is cleared so that a surface
    // attached earlier is not tested or written.
    renderTarget_->AttachColor();
    if (depthStencil_)
        depthStencil_->AttachDepth();
    else
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    targetsDirty_ = false;
}

// Translates the render states into a RasterGl record and sends GL only what differs from raster_,
// the record of what GL holds. It does nothing until the raster states, viewport or targets mark
// it dirty.
void Device::ApplyRasterState()
{
    if (!rasterDirty_)
        return;
    rasterDirty_ = false;
    const DWORD* rs = renderStates_;
    RasterGl want;
    want.viewport[0] = static_cast<GLint>(viewport_.X);
    want.viewport[1] = static_cast<GLint>(viewport_.Y);
    want.viewport[2] = static_cast<GLint>(viewport_.Width);
    want.viewport[3] = static_cast<GLint>(viewport_.Height);
    want.depthRange[0] = viewport_.MinZ;
    want.depthRange[1] = viewport_.MaxZ;
    // Depth testing needs both the render state and an attached depth-stencil surface, since an
    // attachment cleared by BindRenderTargets has no depth to test.
    want.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_;
    want.depthFunc = CompareFunction(rs[D3DRS_ZFUNC]);
    want.depthMask = rs[D3DRS_ZWRITEENABLE] != 0;
    // Rendering flips y, which turns Direct3D's screen-clockwise triangles
    // into GL's counter-clockwise (front) ones.
    want.cull = rs[D3DRS_CULLMODE] == D3DCULL_CCW || rs[D3DRS_CULLMODE] == D3DCULL_CW;
    // CW culling means removing Direct3D's clockwise triangles, which are GL's front faces once y
    // is flipped; CCW removes the back faces.
    want.cullFace = rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK;
    want.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    if (want.blend) {
        DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
        // The BOTH modes set both factors at once, and the destination state is ignored. For
        // example, BOTHSRCALPHA becomes SRCALPHA with INVSRCALPHA.
        if (src == D3DBLEND_BOTHSRCALPHA) {
            src = D3DBLEND_SRCALPHA;
            dst = D3DBLEND_INVSRCALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            src = D3DBLEND_INVSRCALPHA;
            dst = D3DBLEND_SRCALPHA;
        }
        RasterGl::Blend& b = want.blending;
        b.source = BlendFactor(src);
        b.destination = BlendFactor(dst);
        switch (rs[D3DRS_BLENDOP]) {
        case D3DBLENDOP_SUBTRACT: b.equation = GL_FUNC_SUBTRACT; break;
        case D3DBLENDOP_REVSUBTRACT: b.equation = GL_FUNC_REVERSE_SUBTRACT; break;
        case D3DBLENDOP_MIN: b.equation = GL_MIN; break;
        case D3DBLENDOP_MAX: b.equation = GL_MAX; break;
        default: b.equation = GL_FUNC_ADD; break;
        }
    }
    // The low four bits are the red, green, blue and alpha write flags.
    want.colorMask = rs[D3DRS_COLORWRITEENABLE] & 0xf;
    // Stencil testing also needs a depth-stencil surface; without one the stencil fields below
    // stay as last set.
    want.stencil = rs[D3DRS_STENCILENABLE] && depthStencil_;
    if (want.stencil) {
        RasterGl::Stencil& st = want.stenciling;
        st.func = CompareFunction(rs[D3DRS_STENCILFUNC]);
        st.ref = static_cast<GLint>(rs[D3DRS_STENCILREF]);
        st.mask = rs[D3DRS_STENCILMASK];
        st.fail = StencilOperation(rs[D3DRS_STENCILFAIL]);
        st.depthFail = StencilOperation(rs[D3DRS_STENCILZFAIL]);
        st.pass = StencilOperation(rs[D3DRS_STENCILPASS]);
        st.writeMask = rs[D3DRS_STENCILWRITEMASK];
    }
    want.polygonMode = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                       : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                 : GL_FILL;
    want.dither = rs[D3DRS_DITHERENABLE] != 0;

    // Only what differs from the state last set goes to GL: every call costs
    // the driver a look at its state even when nothing changes. After GL's
    // state was changed elsewhere everything is set again; a value that only
    // counts while its test is on (0 here: not known) waits until it does.
    RasterGl& have = raster_;
    // The first call, or the first after ForgetRasterState, starts from a default record and sends
    // every setting.
    const bool all = !have.known;
    if (all)
        have = RasterGl{};
    auto enable = [](GLenum capability, bool on) { on ? glEnable(capability) : glDisable(capability); };
    if (all) {
        // Clear uses the scissor test and turns it off again; this makes sure it is off once
        // everything is being set again.
        glDisable(GL_SCISSOR_TEST);
        glFrontFace(GL_CCW);
    }
    if (all || std::memcmp(have.viewport, want.viewport, sizeof(want.viewport)) != 0)
        glViewport(want.viewport[0], want.viewport[1], want.viewport[2], want.viewport[3]);
    if (all || have.depthRange[0] != want.depthRange[0] || have.depthRange[1] != want.depthRange[1])
        glDepthRange(want.depthRange[0], want.depthRange[1]);
    if (all || have.depthTest != want.depthTest)
        enable(GL_DEPTH_TEST, want.depthTest);
    // While depth testing is off, the function GL holds is kept in the record, so it is sent only
    // when the test comes back on with a different one.
    if (!want.depthTest)
        want.depthFunc = have.depthFunc;
    else if (have.depthFunc != want.depthFunc)
        glDepthFunc(want.depthFunc);
    if (all || have.depthMask != want.depthMask)
        glDepthMask(want.depthMask ? GL_TRUE : GL_FALSE);
    if (all || have.cull != want.cull)
        enable(GL_CULL_FACE, want.cull);
    // Cull face, blending and stencil follow the same rule as the depth function: while they are
    // off, their values are carried over and not sent.
    if (!want.cull)
        want.cullFace = have.cullFace;
    else if (have.cullFace != want.cullFace)
        glCullFace(want.cullFace);
    if (all || have.blend != want.blend)
        enable(GL_BLEND, want.blend);
    if (want.blend) {
        const RasterGl::Blend &h = have.blending, &w = want.blending;
        if (h.source != w.source || h.destination != w.destination)
            glBlendFunc(w.source, w.destination);
        if (h.equation != w.equation)
            glBlendEquation(w.equation);
    } else {
        want.blending = have.blending;
    }
    if (all || have.colorMask != want.colorMask)
        glColorMask((want.colorMask & D3DCOLORWRITEENABLE_RED) != 0, (want.colorMask & D3DCOLORWRITEENABLE_GREEN) != 0,
                    (want.colorMask & D3DCOLORWRITEENABLE_BLUE) != 0,
                    (want.colorMask & D3DCOLORWRITEENABLE_ALPHA) != 0);
    if (all || have.stencil != want.stencil)
        enable(GL_STENCIL_TEST, want.stencil);
    if (want.stencil) {
        const RasterGl::Stencil& h = have.stenciling;
        RasterGl::Stencil& w = want.stenciling;
        if (h.func != w.func || h.ref != w.ref || h.mask != w.mask)
            glStencilFunc(w.func, w.ref, w.mask);
        if (h.fail != w.fail || h.depthFail != w.depthFail || h.pass != w.pass)
            glStencilOp(w.fail, w.depthFail, w.pass);
        // A writeMaskKnown flag of false forces the mask to be sent even when the default record's
        // mask equals the wanted one. Clear also changes the stencil mask behind this record.
        if (!h.writeMaskKnown || h.writeMask != w.writeMask)
            glStencilMask(w.writeMask);
        w.writeMaskKnown = true;
    } else {
        want.stenciling = have.stenciling;
    }
    if (all || have.polygonMode != want.polygonMode)
        glPolygonMode(GL_FRONT_AND_BACK, want.polygonMode);
    if (all || have.dither != want.dither)
        enable(GL_DITHER, want.dither);
    // The wanted record now matches GL and becomes the one later calls compare against.
    want.known = true;
    have = want;
}

// Finds or builds the GLSL program for the current state. It fills a ProgramKey with every state
// that changes the generated source and looks it up in programs_. A miss generates the source,
// links it and caches it. While programDirty_ is false it returns the last program without
// rebuilding the key.
Program* Device::CurrentProgram()
{
    if (!programDirty_ && currentProgram_)
        return currentProgram_;
    ProgramKey key;
    // Every field not set below, and every padding byte, starts at 0. Keys for the same state are
    // therefore identical, and an unused stage or light slot always reads as 0.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    const DWORD* rs = renderStates_;
    const VertexShaderObject* shader = nullptr;
    // An odd handle names a created vertex shader and an even one is an FVF code. An unknown
    // shader or an undecodable FVF gives null, which Draw reports as an invalid call.
    if (vertexShader_ & 1) {
        auto it = shaders_.find(vertexShader_);
        if (it == shaders_.end())
            return nullptr;
        shader = it->second.get();
        key.shaderSerial = shader->serial;
    } else {
        const FvfLayout* layout = Layout(vertexShader_);
        if (!layout)
            return nullptr;
        key.fvf = vertexShader_;
        key.lighting = rs[D3DRS_LIGHTING] ? 1 : 0;
        // Pre-transformed (RHW) vertices are not lit, so the lighting fields stay 0 for them.
        if (key.lighting && !layout->rhw) {
            key.normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
            key.localViewer = rs[D3DRS_LOCALVIEWER] ? 1 : 0;
            key.colorVertex = rs[D3DRS_COLORVERTEX] ? 1 : 0;
            key.diffuseSource = static_cast<uint8_t>(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
            key.specularSource = static_cast<uint8_t>(rs[D3DRS_SPECULARMATERIALSOURCE]);
            key.ambientSource = static_cast<uint8_t>(rs[D3DRS_AMBIENTMATERIALSOURCE]);
            key.emissiveSource = static_cast<uint8_t>(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
            // The first eight enabled lights, in index order, go into the key and into
            // activeLights_. UploadUniforms reads activeLights_ and activeLightCount_, so they are
            // only refreshed when the key is rebuilt.
            activeLightCount_ = 0;
            for (UINT i = 0; i < lights_.size() && activeLightCount_ < 8; ++i)
                if (lights_[i].enabled) {
                    key.lightTypes[activeLightCount_] = static_cast<uint8_t>(lights_[i].light.Type);
                    activeLights_[activeLightCount_++] = i;
                }
        }
    }
    key.specularEnable = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    if (rs[D3DRS_FOGENABLE]) {
        key.fogEnable = 1;
        // Table fog takes precedence; per-vertex fog is keyed only when the table mode is 0 and no
        // vertex shader computes the fog value.
        key.tableFog = static_cast<uint8_t>(rs[D3DRS_FOGTABLEMODE]);
        if (!key.tableFog && !shader)
            key.vertexFog = static_cast<uint8_t>(rs[D3DRS_FOGVERTEXMODE]);
    }
    // 0 in the key means no alpha test.
    key.alphaFunc = rs[D3DRS_ALPHATESTENABLE] ? static_cast<uint8_t>(rs[D3DRS_ALPHAFUNC]) : 0;
    // A test that every alpha passes is left out of the program: without its
    // discard the rasteriser can test and write depth before shading.
    const DWORD alphaRef = rs[D3DRS_ALPHAREF] & 0xff;
    if ((key.alphaFunc == D3DCMP_GREATEREQUAL && alphaRef == 0) ||
        (key.alphaFunc == D3DCMP_LESSEQUAL && alphaRef == 255))
        key.alphaFunc = 0;
    // Stages are keyed up to the first disabled stage or one with an op beyond LERP; stageCount
    // ends up as the number keyed.
    for (int stage = 0; stage < D3D_MAX_TEXTURESTAGES; ++stage) {
        const DWORD* ts = stageStates_[stage];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE || ts[D3DTSS_COLOROP] > D3DTOP_LERP)
            break;
        StageKey& st = key.stages[stage];
        st.colorOp = static_cast<uint8_t>(ts[D3DTSS_COLOROP]);
        st.colorArg0 = static_cast<uint8_t>(ts[D3DTSS_COLORARG0]);
        st.colorArg1 = static_cast<uint8_t>(ts[D3DTSS_COLORARG1]);
        st.colorArg2 = static_cast<uint8_t>(ts[D3DTSS_COLORARG2]);
        // An alpha op beyond LERP is clamped to LERP.
        st.alphaOp = static_cast<uint8_t>(std::min<DWORD>(ts[D3DTSS_ALPHAOP], D3DTOP_LERP));
        st.alphaArg0 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG0]);
        st.alphaArg1 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG1]);
        st.alphaArg2 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG2]);
        st.resultArg = static_cast<uint8_t>(ts[D3DTSS_RESULTARG]);
        if (IDirect3DBaseTexture8* texture = textures_[stage])
            st.textureType = texture->GetType() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
        st.projected = (ts[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) ? 1 : 0;
        if (!shader) {
            // For the fixed-function pipeline, the low 3 bits pick the coordinate set and bits
            // 16–17 the generation mode. The transform flags' low byte gives the coordinate count,
            // capped at 4. With a vertex shader, these fields stay 0.
            st.coordIndex = static_cast<uint8_t>(ts[D3DTSS_TEXCOORDINDEX] & 7);
            st.coordMode = static_cast<uint8_t>((ts[D3DTSS_TEXCOORDINDEX] >> 16) & 3);
            st.transformCount = static_cast<uint8_t>(std::min<DWORD>(ts[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xff, 4));
        }
        key.stageCount = static_cast<uint8_t>(stage + 1);
    }
    // Cleared before the lookup, so a found or newly built program is kept until a state marks the
    // key dirty again.
    programDirty_ = false;
    auto found = programs_.find(key);
    if (found != programs_.end()) {
        currentProgram_ = &found->second;
        return currentProgram_;
    }
    std::string vertexSource, fragmentSource;
    GenerateProgramSource(key, shader ? &shader->glsl : nullptr, &vertexSource, &fragmentSource);
    Program program;
    const bool built = BuildProgram(vertexSource, fragmentSource, &program);
    usedProgram_ = 0;  // building puts the new program in use
    if (!built) {
        currentProgram_ = nullptr;
        // On a failed build, the flag is set again so that the next draw tries again instead of
        // using a stale program.
        programDirty_ = true;
        return nullptr;
    }
    // The returned pointer refers to the entry stored in programs_.
    currentProgram_ = &programs_.emplace(key, program).first->second;
    return currentProgram_;
}

// Sends the current state's uniforms to program p, which must already be in use. A location below
// 0 means the program has no such uniform, and the send is skipped.
void Device::UploadUniforms(Program* p)
{
    // Only the groups changed since this program last had them are sent.
    bool stale[kUniformGroups];
    bool any = false;
    for (int group = 0; group < kUniformGroups; ++group) {
        // uniformChanges_ holds a counter per group, and p->uploaded holds the counters this
        // program last received. A program that was out of use while a group changed gets that
        // group when it returns.
        stale[group] = p->uploaded[group] != uniformChanges_[group];
        p->uploaded[group] = uniformChanges_[group];
        any = any || stale[group];
    }
    if (!any)
        return;
    const DWORD* rs = renderStates_;
    float v[16];
    if (stale[kViewportUniforms] && p->viewport >= 0)
        glUniform4f(p->viewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                    static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
    if (stale[kTransformUniforms] && (p->worldView >= 0 || p->normalMatrix >= 0)) {
        // With row vectors, world then view is world_[0] × view_. The 16 row-major floats are sent
        // without transposing.
        const D3DMATRIX worldView = Multiply(world_[0], view_);
        if (p->worldView >= 0)
            glUniformMatrix4fv(p->worldView, 1, GL_FALSE, &worldView._11);
        if (p->normalMatrix >= 0) {
            NormalMatrix(worldView, v);
            // The normal matrix is computed row-major, so it is sent with transpose set.
            glUniformMatrix3fv(p->normalMatrix, 1, GL_TRUE, v);
        }
    }
    if (stale[kTransformUniforms] && p->projection >= 0)
        glUniformMatrix4fv(p->projection, 1, GL_FALSE, &projection_._11);
    // The whole light block depends on the diffuse array; programs without lighting have no light
    // uniforms.
    if (stale[kLightUniforms] && p->lightDiffuse >= 0) {
        // Each array has room for eight lights: 8 × 4 = 32 or 8 × 3 = 24 floats. Slots past
        // activeLightCount_ stay zero.
        float diffuse[32] = {}, specular[32] = {}, ambient[32] = {}, position[24] = {}, direction[24] = {},
              attenuation[32] = {}, spot[24] = {};
        for (UINT k = 0; k < activeLightCount_; ++k) {
            const D3DLIGHT8& l = lights_[activeLights_[k]].light;
            std::memcpy(diffuse + 4 * k, &l.Diffuse, 16);
            std::memcpy(specular + 4 * k, &l.Specular, 16);
            std::memcpy(ambient + 4 * k, &l.Ambient, 16);
            // Positions and directions are sent in view space, using w = 1 for points and w = 0
            // for directions.
            TransformPoint(l.Position, view_, 1.f, position + 3 * k);
            float d[3];
            TransformPoint(l.Direction, view_, 0.f, d);
            Normalise(d);
            // A directional light's direction is negated, so that it points from the surface
            // towards the light.
            const float sign = l.Type == D3DLIGHT_DIRECTIONAL ? -1.f : 1.f;
            for (int c = 0; c < 3; ++c)
                direction[3 * k + c] = sign * d[c];
            attenuation[4 * k + 0] = l.Attenuation0;
            attenuation[4 * k + 1] = l.Attenuation1;
            attenuation[4 * k + 2] = l.Attenuation2;
            // A range of 0 or less is replaced by about the largest float, so it never cuts the
            // light off.
            attenuation[4 * k + 3] = l.Range > 0 ? l.Range : 3.4e38f;
            // The spot angles are sent as the cosines of the half angles. For example, a Theta of
            // π/2 gives cos(π/4) ≈ 0.707.
            spot[3 * k + 0] = std::cos(l.Theta * 0.5f);
            spot[3 * k + 1] = std::cos(l.Phi * 0.5f);
            spot[3 * k + 2] = l.Falloff;
        }
        glUniform4fv(p->lightDiffuse, 8, diffuse);
        if (p->lightSpecular >= 0)
            glUniform4fv(p->lightSpecular, 8, specular);
        if (p->lightAmbient >= 0)
            glUniform4fv(p->lightAmbient, 8, ambient);
        if (p->lightPosition >= 0)
            glUniform3fv(p->lightPosition, 8, position);
        if (p->lightDirection >= 0)
            glUniform3fv(p->lightDirection, 8, direction);
        if (p->lightAttenuation >= 0)
            glUniform4fv(p->lightAttenuation, 8, attenuation);
        if (p->lightSpot >= 0)
            glUniform3fv(p->lightSpot, 8, spot);
    }
    if (stale[kMaterialUniforms]) {
        if (p->materialDiffuse >= 0)
            glUniform4fv(p->materialDiffuse, 1, &material_.Diffuse.r);
        if (p->materialAmbient >= 0)
            glUniform4fv(p->materialAmbient, 1, &material_.Ambient.r);
        if (p->materialSpecular >= 0)
            glUniform4fv(p->materialSpecular, 1, &material_.Specular.r);
        if (p->materialEmissive >= 0)
            glUniform4fv(p->materialEmissive, 1, &material_.Emissive.r);
        if (p->materialPower >= 0)
            glUniform1f(p->materialPower, material_.Power);
    }
    if (stale[kStateUniforms]) {
        if (p->globalAmbient >= 0) {
            ColourToFloats(rs[D3DRS_AMBIENT], v);
            glUniform4fv(p->globalAmbient, 1, v);
        }
        // Fog start, end and density are float bits stored in the render states.
        if (p->fogParams >= 0)
            glUniform3f(p->fogParams, AsFloat(rs[D3DRS_FOGSTART]), AsFloat(rs[D3DRS_FOGEND]),
                        AsFloat(rs[D3DRS_FOGDENSITY]));
        if (p->fogColor >= 0) {
            ColourToFloats(rs[D3DRS_FOGCOLOR], v);
            glUniform4fv(p->fogColor, 1, v);
        }
        if (p->textureFactor >= 0) {
            ColourToFloats(rs[D3DRS_TEXTUREFACTOR], v);
            glUniform4fv(p->textureFactor, 1, v);
        }
        if (p->alphaRef >= 0)
            glUniform1f(p->alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xff));
    }
    if (stale[kTextureMatrixUniforms] && p->textureMatrix >= 0)
        glUniformMatrix4fv(p->textureMatrix, 8, GL_FALSE, &textureMatrix_[0]._11);
    if (stale[kConstantUniforms] && p->constants >= 0)
        glUniform4fv(p->constants, 96, &constants_[0][0]);
}

// Updates the sampler objects of stages whose states changed and binds them to their units. It
// then binds the textures of the first `stages` stages.
void Device::ApplySamplers(UINT stages)
{
    for (UINT stage = 0; stage < D3D_MAX_TEXTURESTAGES; ++stage) {
        if (!samplersDirty_[stage])
            continue;
        samplersDirty_[stage] = false;
        const DWORD* ts = stageStates_[stage];
        const GLuint s = samplers_[stage];
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(ts[D3DTSS_ADDRESSU])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(ts[D3DTSS_ADDRESSV])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(ts[D3DTSS_ADDRESSW])));
        // NONE and POINT magnification are nearest; any higher filter is linear.
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, ts[D3DTSS_MAGFILTER] <= D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
        const bool linear = ts[D3DTSS_MINFILTER] > D3DTEXF_POINT;
        GLint min;
        switch (ts[D3DTSS_MIPFILTER]) {
        case D3DTEXF_NONE: min = linear ? GL_LINEAR : GL_NEAREST; break;
        case D3DTEXF_POINT: min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
        default:
            // Blending between two mip levels is a quality a driver may trade
            // for speed, as GPU drivers' trilinear optimisation does: on a
            // software rasteriser it costs about a tenth of the frame, and
            // the step between levels does not show in the scene's textures.
            // The nearer level alone is sampled, filtered linearly.
            min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            break;
        }
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
        float border[4];
        ColourToFloats(ts[D3DTSS_BORDERCOLOR], border);
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(ts[D3DTSS_MIPMAPLODBIAS]));
        // MAXMIPLEVEL names the largest mip level (the most detailed one) that may be used, so it
        // becomes the minimum LOD. For example, 2 keeps levels 0 and 1 from ever being sampled.
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(ts[D3DTSS_MAXMIPLEVEL]));
        // Sampler unit numbers match the stage numbers.
        glBindSampler(stage, s);
    }
    for (UINT stage = 0; stage < stages; ++stage) {
        TextureBase* base = textureCores_[stage];
        if (!base)
            continue;
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(base->core.Target(), base->core.Name());
    }
    // Unit 0 is left active after binding.
    glActiveTexture(GL_TEXTURE0);
}

// Points each vertex attribute of the current FVF or shader declaration at its buffer. firstVertex
// is folded into the attribute offsets, so draws start at vertex 0. It returns false for a missing
// stream or buffer, a read past a buffer's end or an unknown element type.
bool Device::BindVertexInput(UINT firstVertex, UINT vertexCount, const BYTE* userData, UINT userStride)
{
    const std::vector<VertexElement>* elements;
    if (vertexShader_ & 1) {
        auto it = shaders_.find(vertexShader_);
        if (it == shaders_.end())
            return false;
        elements = &it->second->elements;
    } else {
        const FvfLayout* layout = Layout(vertexShader_);
        if (!layout)
            return false;
        elements = &layout->elements;
    }
    // Vertices from user memory are copied into a streaming buffer, vertexCount × userStride
    // bytes, and all their elements must come from stream 0.
    if (userData) {
        glBindBuffer(GL_ARRAY_BUFFER, userVertexBuffer_);
        boundArrayBuffer_ = userVertexBuffer_;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size_t(vertexCount) * userStride), userData,
                     GL_STREAM_DRAW);
    }
    uint32_t used = 0;
    for (const VertexElement& e : *elements) {
        GLuint buffer;
        UINT stride;
        size_t base;
        if (userData) {
            if (e.stream != 0)
                return false;
            buffer = userVertexBuffer_;
            stride = userStride;
            base = 0;
        } else {
            const Stream& s = streams_[e.stream];
            if (!s.buffer)
                return false;
            stride = s.stride;
            base = size_t(firstVertex) * stride;
            // Never let GL read past the end of the buffer.
            const size_t last =
                base + size_t(vertexCount ? vertexCount - 1 : 0) * stride + e.offset + VertexTypeSize(e.type);
            if (last > s.buffer->core.Length())
                return false;
            buffer = s.buffer->core.Name();
        }
        const GLuint location = static_cast<GLuint>(e.location);
        // used collects the attribute locations this draw reads; the loop below enables exactly
        // these.
        used |= 1u << location;
        // An attribute read from where it was last read needs no call: the
        // vertex array keeps it.
        AttributeGl& have = attributes_[location & 15];
        const AttributeGl want = {buffer, e.type, stride, base + e.offset};
        if (have.buffer == want.buffer && have.type == want.type && have.stride == want.stride &&
            have.offset == want.offset)
            continue;
        if (boundArrayBuffer_ != buffer) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            boundArrayBuffer_ = buffer;
        }
        const void* offset = reinterpret_cast<const void*>(want.offset);
        switch (e.type) {
        case D3DVSDT_FLOAT1:
        case D3DVSDT_FLOAT2:
        case D3DVSDT_FLOAT3:
        case D3DVSDT_FLOAT4:
            // FLOAT1 to FLOAT4 are the type codes 0 to 3, so the type plus one is the number of
            // components.
            glVertexAttribPointer(location, static_cast<GLint>(e.type + 1), GL_FLOAT, GL_FALSE,
                                  static_cast<GLsizei>(stride), offset);
            break;
        case D3DVSDT_D3DCOLOR:
            // A size of GL_BGRA with normalised bytes reorders the little-endian ARGB dword, so
            // the attribute's r, g, b, a get red, green, blue and alpha in 0..1.
            glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride), offset);
            break;
        case D3DVSDT_UBYTE4:
            glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, static_cast<GLsizei>(stride), offset);
            break;
        case D3DVSDT_SHORT2:
            glVertexAttribPointer(location, 2, GL_SHORT, GL_FALSE, static_cast<GLsizei>(stride), offset);
            break;
        case D3DVSDT_SHORT4:
            glVertexAttribPointer(location, 4, GL_SHORT, GL_FALSE, static_cast<GLsizei>(stride), offset);
            break;
        // On an unknown type the cached attribute is reset, so a later call sets that location
        // again.
        default: have = AttributeGl{}; return false;
        }
        have = want;
    }
    for (GLuint location = 0; location < 16; ++location) {
        const bool want = (used >> location) & 1;
        const bool have = (enabledAttributes_ >> location) & 1;
        if (want && !have)
            glEnableVertexAttribArray(location);
        else if (!want && have)
            glDisableVertexAttribArray(location);
    }
    enabledAttributes_ = used;
    return true;
}

// Common path of the four draw methods. It validates the primitive, sets targets, raster state,
// program and uniforms, and works out the vertex range the draw reads. It binds and bounds-checks
// the vertex input, skips draws that cannot change a pixel, and then issues the GL draw.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT count, UINT startVertex, bool indexed, UINT startIndex,
                     const void* userIndices, D3DFORMAT userIndexFormat, const void* userVertices, UINT userStride,
                     UINT userVertexCount)
{
    GLenum mode;
    UINT vertices;
    // A bad primitive type is rejected even when count is 0; a draw of zero primitives, or on a
    // lost device, then succeeds without drawing.
    if (!PrimitiveVertices(type, count, &mode, &vertices))
        return D3DERR_INVALIDCALL;
    if (count == 0 || lost_)
        return D3D_OK;
    if (!MakeCurrent())
        return D3DERR_DRIVERINTERNALERROR;
    // The vertex array is bound before any attribute or element buffer is set, since both are
    // stored in it.
    glBindVertexArray(vertexArray_);
    BindRenderTargets();
    ApplyRasterState();
    Program* program = CurrentProgram();
    if (!program)
        return D3DERR_INVALIDCALL;
    if (usedProgram_ != program->name) {
        glUseProgram(program->name);
        usedProgram_ = program->name;
    }
    UploadUniforms(program);

    // Work out which vertices the draw reads, so that they can be checked.
    UINT first = startVertex, span = vertices;
    GLenum indexType = GL_UNSIGNED_SHORT;
    const void* indexOffset = nullptr;
    // Indexed draws read from vertex first up to the highest index, so the indices are scanned for
    // it. For example, 6 indices whose largest is 41 give a span of 42 vertices.
    if (indexed) {
        const BYTE* data;
        size_t indexSize, available;
        if (userIndices) {
            data = static_cast<const BYTE*>(userIndices);
            indexSize = userIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
            available = size_t(startIndex) + vertices;
            data += size_t(startIndex) * indexSize;
        } else {
            if (!indices_)
                return D3DERR_INVALIDCALL;
            indexSize = indices_->format == D3DFMT_INDEX32 ? 4 : 2;
            available = indices_->core.Length() / indexSize;
            // The index range must lie inside the index buffer.
            if (size_t(startIndex) + vertices > available)
                return D3DERR_INVALIDCALL;
            data = indices_->core.Data() + size_t(startIndex) * indexSize;
        }
        UINT highest = 0;
        IndexBuffer::RangeMax* cached = userIndices ? nullptr : &indices_->lastRange;
        // The highest index of the last range scanned is kept per index buffer. It is reused while
        // the start, count and buffer version match, so a repeated draw of unchanged indices skips
        // the scan.
        if (cached && cached->start == startIndex && cached->count == vertices &&
            cached->version == indices_->core.Version()) {
            highest = cached->highest;
        } else {
            for (UINT i = 0; i < vertices; ++i) {
                UINT index;
                if (indexSize == 2) {
                    WORD w;
                    std::memcpy(&w, data + size_t(i) * 2, 2);
                    index = w;
                } else {
                    std::memcpy(&index, data + size_t(i) * 4, 4);
                }
                highest = std::max(highest, index);
            }
            if (cached)
                *cached = {startIndex, vertices, indices_->core.Version(), highest};
        }
        indexType = indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        // Indices count from the base vertex; the attribute offsets carry it.
        first = userVertices ? 0 : baseVertex_;
        span = highest + 1;
        // User vertices hold userVertexCount vertices, so any index at or beyond that count is
        // rejected.
        if (userVertices && highest >= userVertexCount)
            return D3DERR_INVALIDCALL;
        if (userIndices) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, userIndexBuffer_);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(size_t(vertices) * indexSize), data,
                         GL_STREAM_DRAW);
        } else {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->core.Name());
            indexOffset = reinterpret_cast<const void*>(size_t(startIndex) * indexSize);
        }
    }
    // Binding comes before the skip test, so a draw that cannot be bound is still reported as
    // invalid even when it would change nothing.
    if (!BindVertexInput(userVertices ? 0 : first, userVertices ? userVertexCount : span,
                         static_cast<const BYTE*>(userVertices), userStride))
        return D3DERR_INVALIDCALL;
    // Nothing of a draw that cannot change a pixel reaches the rasteriser,
    // whose time is most of the frame's.
    if (LeavesTargetUnchanged(userVertices ? 0 : first, userVertices ? userVertexCount : span,
                              static_cast<const BYTE*>(userVertices), userStride))
        return D3D_OK;
    // Samplers and textures are applied only for draws that reach GL, and only for the stages in
    // use.
    ApplySamplers(StageCount());
    {
        const DriverTime driver;
        if (indexed)
            glDrawElements(mode, static_cast<GLsizei>(vertices), indexType, indexOffset);
        else
            glDrawArrays(mode, 0, static_cast<GLsizei>(vertices));
    }
    // The render target is marked only when GL drew something.
    renderTarget_->MarkRendered();
    return D3D_OK;
}

namespace {

// What is known of an alpha value for every fragment of a draw.
enum class Known { Zero, One, Any };

// 1 − x: zero becomes one and one becomes zero, while Any stays Any.
Known Complemented(Known a) { return a == Known::Zero ? Known::One : a == Known::One ? Known::Zero : Known::Any; }

// Applies a texture stage op to what is known of its two arguments; it serves both colour and
// alpha. MODULATE keeps a known 0 or a product of ones. The 2X and 4X ops keep only a known 0,
// since their other results are scaled. Every other op gives Any.
Known AlphaOperation(DWORD op, Known a1, Known a2)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE:
        if (a1 == Known::Zero || a2 == Known::Zero)
            return Known::Zero;
        return a1 == Known::One && a2 == Known::One ? Known::One : Known::Any;
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X: return a1 == Known::Zero || a2 == Known::Zero ? Known::Zero : Known::Any;
    default: return Known::Any;
    }
}

}  // namespace

// True when no fragment of the draw can change the target: the fixed-function
// pipeline without lighting, specular or fog, writing no depth or stencil
// except where every fragment is discarded, and either
// - an alpha test that no fragment passes (every alpha exactly 0 against
//   GREATER, or against EQUAL or GREATEREQUAL with a reference above 0), or
// - a blend that adds nothing: a source alpha of 0 with SRCALPHA and ONE or
//   INVSRCALPHA, or a source colour of 0 added with SRCALPHA or ONE and ONE
//   where the target keeps no alpha (or its alpha is not written, or 0 is
//   added to it).
// What is known of each fragment comes from the vertex colours (every vertex
// the draw may read) and the texture stages that can only keep a 0 or a 1
// (MODULATE, SELECTARG). Vertex shaders are not looked into.
bool Device::LeavesTargetUnchanged(UINT firstVertex, UINT vertexCount, const BYTE* userData, UINT userStride) const
{
    const DWORD* rs = renderStates_;
    // Vertex shaders are never examined, so a draw through one is always sent to GL.
    if (vertexShader_ & 1)
        return false;
    const FvfLayout* decoded = Layout(vertexShader_);
    if (!decoded || (rs[D3DRS_LIGHTING] && !decoded->rhw) || rs[D3DRS_SPECULARENABLE] || rs[D3DRS_FOGENABLE])
        return false;
    const FvfLayout& layout = *decoded;
    // With the alpha test off, the alpha function is taken to be ALWAYS, which no alpha fails.
    const DWORD alphaFunc = rs[D3DRS_ALPHATESTENABLE] ? rs[D3DRS_ALPHAFUNC] : DWORD(D3DCMP_ALWAYS);
    const DWORD alphaRef = rs[D3DRS_ALPHAREF] & 0xff;
    // For example, GREATEREQUAL with a reference of 1 rejects an alpha of 0, while with a
    // reference of 0 it lets it pass.
    const bool zeroAlphaFails = alphaFunc == D3DCMP_NEVER || alphaFunc == D3DCMP_GREATER ||
                                ((alphaFunc == D3DCMP_EQUAL || alphaFunc == D3DCMP_GREATEREQUAL) && alphaRef > 0);
    const bool blendAdds = rs[D3DRS_ALPHABLENDENABLE] && rs[D3DRS_BLENDOP] == D3DBLENDOP_ADD;
    // With neither a rejecting alpha test nor additive blending, nothing here can prove the draw
    // invisible.
    if (!zeroAlphaFails && !blendAdds)
        return false;
    // Fragments that pass write depth and stencil as usual.
    const bool writesDepthOrStencil =
        depthStencil_ && ((rs[D3DRS_ZENABLE] != D3DZB_FALSE && rs[D3DRS_ZWRITEENABLE]) || rs[D3DRS_STENCILENABLE]);

    // The vertex colours, over every vertex the draw may read.
    Known diffuseColour = Known::One, diffuseAlpha = Known::One;
    if (layout.diffuse) {
        constexpr UINT kMostVertices = 256;  // larger draws are not worth the look
        // A draw with zero vertices, or with more than 256, is not examined.
        if (vertexCount == 0 || vertexCount > kMostVertices)
            return false;
        const VertexElement* element = nullptr;
        for (const VertexElement& e : layout.elements)
            if (e.location == kLocDiffuse)
                element = &e;
        // Only a D3DCOLOR diffuse element can be read as bytes here.
        if (!element || element->type != D3DVSDT_D3DCOLOR)
            return false;
        const BYTE* data = userData;
        size_t stride = userStride, length;
        if (userData) {
            length = size_t(vertexCount) * userStride;
        } else {
            const Stream& s = streams_[element->stream];
            if (!s.buffer)
                return false;
            data = s.buffer->core.Data();
            length = s.buffer->core.Length();
            stride = s.stride;
            data += size_t(firstVertex) * stride;
            // length becomes the bytes left from the first vertex on, or 0 if it starts past the
            // end.
            length -= std::min(length, size_t(firstVertex) * stride);
        }
        bool alphaZero = true, colourZero = true;
        for (UINT v = 0; v < vertexCount; ++v) {
            const size_t at = size_t(v) * stride + element->offset;
            // A colour past the end of the data means nothing can be proven, so the draw goes
            // ahead.
            if (at + 4 > length)
                return false;
            D3DCOLOR colour;
            std::memcpy(&colour, data + at, 4);
            alphaZero = alphaZero && (colour >> 24) == 0;
            colourZero = colourZero && (colour & 0xffffff) == 0;
        }
        // A mix of values in both alpha and colour leaves nothing to prove.
        if (!alphaZero && !colourZero)
            return false;
        diffuseAlpha = alphaZero ? Known::Zero : Known::Any;
        diffuseColour = colourZero ? Known::Zero : Known::Any;
    }
    auto knownByte = [](DWORD value) { return value == 0 ? Known::Zero : value == 255 ? Known::One : Known::Any; };
    const DWORD factor = rs[D3DRS_TEXTUREFACTOR];
    const Known factorAlpha = knownByte(factor >> 24);
    const DWORD factorRgb = factor & 0xffffff;
    // The factor's colour is Zero or One only when all three channels are 0, or all are 255.
    const Known factorColour = factorRgb == 0 ? Known::Zero : factorRgb == 0xffffff ? Known::One : Known::Any;

    // The stages as the generated fragment program runs them.
    Known colour = diffuseColour, alpha = diffuseAlpha;
    // This walks the stages the same way CurrentProgram keys them, stopping at the first disabled
    // stage or unknown op.
    for (int stage = 0; stage < D3D_MAX_TEXTURESTAGES; ++stage) {
        const DWORD* ts = stageStates_[stage];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE || ts[D3DTSS_COLOROP] > D3DTOP_LERP)
            break;
        // DOTPRODUCT3 and results sent to the temporary register are not followed, so these draws
        // are not skipped.
        if (ts[D3DTSS_COLOROP] == D3DTOP_DOTPRODUCT3 || (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP)
            return false;
        // An unbound texture counts as one. A bound one could hold any value.
        const Known texture = textures_[stage] ? Known::Any : Known::One;
        auto argument = [&](DWORD arg, bool ofAlpha) {
            // ALPHAREPLICATE makes a colour argument read the alpha channel, so it takes what is
            // known of the alpha.
            const bool a = ofAlpha || (arg & D3DTA_ALPHAREPLICATE);
            Known value;
            switch (arg & D3DTA_SELECTMASK) {
            case D3DTA_DIFFUSE: value = a ? diffuseAlpha : diffuseColour; break;
            case D3DTA_CURRENT: value = a ? alpha : colour; break;
            case D3DTA_TEXTURE: value = texture; break;
            case D3DTA_TFACTOR: value = a ? factorAlpha : factorColour; break;
            default: value = Known::Any; break;
            }
            return (arg & D3DTA_COMPLEMENT) ? Complemented(value) : value;
        };
        // Both ops read the previous stage's colour and alpha, so the new colour is held back
        // until the alpha op has been evaluated.
        const Known nextColour = AlphaOperation(ts[D3DTSS_COLOROP], argument(ts[D3DTSS_COLORARG1], false),
                                                argument(ts[D3DTSS_COLORARG2], false));
        const DWORD op = std::min<DWORD>(ts[D3DTSS_ALPHAOP], D3DTOP_LERP);
        // A disabled alpha op passes the current alpha through unchanged.
        if (op != D3DTOP_DISABLE)
            alpha = AlphaOperation(op, argument(ts[D3DTSS_ALPHAARG1], true), argument(ts[D3DTSS_ALPHAARG2], true));
        colour = nextColour;
    }
    // When every fragment is discarded, depth and stencil writes do not matter either, because
    // nothing passes.
    if (zeroAlphaFails && alpha == Known::Zero)
        return true;
    // A blend that adds nothing still lets fragments through, so they must not write depth or
    // stencil.
    if (!blendAdds || writesDepthOrStencil)
        return false;
    // BOTHINVSRCALPHA is left as it is and fails the checks below.
    DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    if (src == D3DBLEND_BOTHSRCALPHA) {
        src = D3DBLEND_SRCALPHA;
        dst = D3DBLEND_INVSRCALPHA;
    }
    // A source alpha of 0 gives 0 × source plus the target times 1 (ONE or 1 − 0), which is the
    // target unchanged.
    if (src == D3DBLEND_SRCALPHA && (dst == D3DBLEND_ONE || dst == D3DBLEND_INVSRCALPHA) && alpha == Known::Zero)
        return true;
    // Beyond this, only ONE as the destination, with ZERO, ONE or SRCALPHA as the source, can
    // leave the colour unchanged.
    if (dst != D3DBLEND_ONE || (src != D3DBLEND_SRCALPHA && src != D3DBLEND_ONE && src != D3DBLEND_ZERO))
        return false;
    if (src != D3DBLEND_ZERO && colour != Known::Zero)
        return false;
    // The colour adds 0; the target's alpha gets the source alpha times the
    // factor added, unless the target has none or it is not written.
    const bool targetAlpha =
        GetFormatInfo(renderTarget_->format()).hasAlpha && (rs[D3DRS_COLORWRITEENABLE] & D3DCOLORWRITEENABLE_ALPHA);
    // ZERO adds nothing at all. Otherwise the target's colour gains 0, and its alpha gains the
    // source alpha times the factor, which matters only when the alpha is kept and written.
    return src == D3DBLEND_ZERO || !targetAlpha || alpha == Known::Zero;
}

// Looks up the decoded layout of an FVF code, or null if it cannot be decoded. Failures are cached
// as well, so a bad code is decoded only once.
const FvfLayout* Device::Layout(DWORD fvf) const
{
    // A program uses a handful of vertex formats; each is decoded once.
    auto found = layouts_.find(fvf);
    if (found == layouts_.end()) {
        FvfLayout layout;
        const bool valid = DecodeFvf(fvf, &layout);
        found = layouts_.emplace(fvf, std::make_pair(valid, std::move(layout))).first;
    }
    return found->second.first ? &found->second.second : nullptr;
}

// The number of leading stages whose colour op is not DISABLE, from 0 to D3D_MAX_TEXTURESTAGES.
UINT Device::StageCount() const
{
    UINT stages = 0;
    while (stages < D3D_MAX_TEXTURESTAGES && stageStates_[stages][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        ++stages;
    return stages;
}

HRESULT STDMETHODCALLTYPE Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count)
{
    return Draw(type, count, startVertex, false, 0, nullptr, D3DFMT_UNKNOWN, nullptr, 0, 0);
}

// The min-index and vertex-count arguments are unused. The indices are scanned instead to find
// which vertices are read.
HRESULT STDMETHODCALLTYPE Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT startIndex, UINT count)
{
    return Draw(type, count, 0, true, startIndex, nullptr, D3DFMT_UNKNOWN, nullptr, 0, 0);
}

HRESULT STDMETHODCALLTYPE Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride)
{
    GLenum mode;
    UINT vertices;
    // The vertex count is worked out here so that Draw knows how many vertices the user data
    // holds.
    if (!data || stride == 0 || !PrimitiveVertices(type, count, &mode, &vertices))
        return D3DERR_INVALIDCALL;
    HRESULT hr = Draw(type, count, 0, false, 0, nullptr, D3DFMT_UNKNOWN, data, stride, vertices);
    // Direct3D leaves stream 0 unset after a draw from user memory.
    SetStreamSource(0, nullptr, 0);
    return hr;
}

HRESULT STDMETHODCALLTYPE Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                                         UINT count, const void* indices, D3DFORMAT indexFormat,
                                                         const void* data, UINT stride)
{
    if (!indices || !data || stride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    // The user data is taken to hold minIndex + vertexCount vertices from its start, and any
    // larger index is rejected in Draw.
    HRESULT hr = Draw(type, count, 0, true, 0, indices, indexFormat, data, stride, minIndex + vertexCount);
    SetStreamSource(0, nullptr, 0);
    // As with stream 0, the indices are left unset after a draw from user memory.
    SetIndices(nullptr, 0);
    return hr;
}

// Clears the colour, depth and stencil within the viewport, or within each rectangle clipped to
// it, using the scissor test. Because it changes GL's masks and scissor directly, it ends by
// forgetting the raster state.
HRESULT STDMETHODCALLTYPE Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                                        DWORD stencil)
{
    // Clearing depth or stencil without a depth-stencil surface is an invalid call, and so is a
    // rectangle count without rectangles. Both are checked before the lost-device case succeeds
    // silently.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)
        return D3DERR_INVALIDCALL;
    if (count && !rects)
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;
    if (!MakeCurrent())
        return D3DERR_DRIVERINTERNALERROR;
    BindRenderTargets();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColourToFloats(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // The write masks are opened so that the clear reaches every channel whatever the render
        // states are. ForgetRasterState below makes the next draw set them again.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        // Depth is clamped to 0..1.
        glClearDepth(std::clamp(z, 0.f, 1.f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil));
        glStencilMask(0xff);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Flags with no known bit clear nothing, and GL state is left alone.
    if (!mask)
        return D3D_OK;
    // Clear covers the viewport, or the parts of the rectangles inside it.
    glEnable(GL_SCISSOR_TEST);
    const LONG vx0 = static_cast<LONG>(viewport_.X), vy0 = static_cast<LONG>(viewport_.Y);
    const LONG vx1 = vx0 + static_cast<LONG>(viewport_.Width), vy1 = vy0 + static_cast<LONG>(viewport_.Height);
    // Clips a rectangle to the viewport and clears it. For example, with a viewport of 0, 0, 640,
    // 480 and a rectangle of (600, 400, 700, 500), the scissor becomes x 600, y 400, 40 wide and
    // 80 high. A rectangle left empty after clipping is skipped.
    auto clearArea = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
        x0 = std::max(x0, vx0);
        y0 = std::max(y0, vy0);
        x1 = std::min(x1, vx1);
        y1 = std::min(y1, vy1);
        if (x1 <= x0 || y1 <= y0)
            return;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        const DriverTime driver;
        glClear(mask);
    };
    // A count of 0 clears the whole viewport.
    if (count == 0)
        clearArea(vx0, vy0, vx1, vy1);
    for (DWORD i = 0; i < count; ++i)
        clearArea(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    glDisable(GL_SCISSOR_TEST);
    renderTarget_->MarkRendered();
    // The masks and scissor set above differ from raster_, so the next ApplyRasterState sends
    // every setting again.
    ForgetRasterState();
    return D3D_OK;
}

}  // namespace kd3d8
