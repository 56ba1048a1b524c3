// Device state: render and texture-stage states, transforms, viewport,
// material and lights, textures, streams, vertex shaders and constants.
#include "device.h"
#include "matrix.h"

#include <cstring>

namespace kd3d8 {
namespace {

// Float-valued states live in the same DWORD tables as integer states, so a float is stored as its
// raw bit pattern: FloatBits(1.f) gives 0x3f800000, not 1. memcpy reinterprets the bits without
// breaking aliasing rules.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

D3DMATRIX Identity()
{
    // The braces zero all sixteen entries, so only the diagonal needs setting.
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    return m;
}

// These stage states describe addressing, border colour, filtering and mip level. Changing one of
// them marks only that stage's samplersDirty_ entry. Every other texture-stage state goes through
// Dirty() instead.
bool IsSamplerState(D3DTEXTURESTAGESTATETYPE type)
{
    switch (type) {
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL:
    case D3DTSS_MAXANISOTROPY: return true;
    default: return false;
    }
}

}  // namespace

// Rebuilds every default the device starts with. It zeroes the whole render-state table and then
// writes only the states whose default is not 0, so any state not named here starts at 0. It ends
// by marking program, uniforms and raster state dirty, so the next draw re-derives everything.
void Device::SetDefaultState()
{
    std::memset(renderStates_, 0, sizeof(renderStates_));
    DWORD* rs = renderStates_;
    // Depth testing is on by default only when the device was created with an automatic
    // depth-stencil buffer.
    rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Each of these states holds a float, so the stored value is the float's bit pattern. Writing
    // the integer 1 would read back as a tiny denormal.
    rs[D3DRS_FOGEND] = FloatBits(1.f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xffffffff;
    rs[D3DRS_TEXTUREFACTOR] = 0xffffffff;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    // This state mirrors the software-vertex-processing creation flag, so it reads TRUE only on
    // devices created that way.
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = (behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    rs[D3DRS_POINTSIZE] = FloatBits(1.f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(0.f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xffffffff;
    rs[D3DRS_PATCHSEGMENTS] = FloatBits(1.f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.f);
    rs[D3DRS_COLORWRITEENABLE] = 0xf;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    // By default stage 0 modulates its texture colour with the current colour and passes the
    // texture alpha through. Every later stage is disabled. TEXCOORDINDEX equals the stage number,
    // so stage 2 reads coordinate set 2.
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURESTAGES; ++stage) {
        DWORD* ts = stageStates_[stage];
        std::memset(ts, 0, sizeof(stageStates_[stage]));
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Sampler parameters for every stage must be reapplied after a reset, even where the
        // values did not change.
        samplersDirty_[stage] = true;
        textureMatrix_[stage] = Identity();
    }
    for (auto& world : world_)
        world = Identity();
    view_ = Identity();
    projection_ = Identity();
    // The viewport covers the whole back buffer, with depth from 0 to 1.
    viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.f, 1.f};
    material_ = D3DMATERIAL8{};
    // With the table empty, GetLight and GetLightEnable fail for every index until SetLight or
    // LightEnable creates the slot.
    lights_.clear();
    vertexShader_ = 0;
    Dirty();
    ChangedAll();
    rasterDirty_ = true;
}

// ---------------------------------------------------------------------------
// Render states

HRESULT STDMETHODCALLTYPE Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The cast makes a negative enum value wrap to a large DWORD, so it fails this bound as well.
    // No array slot is touched before the check.
    if (static_cast<DWORD>(state) >= D3D_MAX_RENDERSTATE)
        return D3DERR_INVALIDCALL;
    // An unchanged value returns before any dirty flag is set, so repeating the same state costs
    // nothing.
    if (renderStates_[state] == value)
        return D3D_OK;
    renderStates_[state] = value;
    // Only some states change the generated program; the rest are uniforms
    // or GL state.
    switch (state) {
    case D3DRS_LIGHTING:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_LOCALVIEWER:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF:  // a reference that every alpha passes drops the test
        Dirty();
        break;
    default: break;
    }
    // States in this switch feed only uniforms. ALPHAREF appears in both switches because it can
    // change the program as well as its uniform.
    switch (state) {
    case D3DRS_AMBIENT:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGCOLOR:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF: Changed(kStateUniforms); break;
    default: break;
    }
    // Every real change reaches this line, whichever switch arm it took.
    rasterDirty_ = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || static_cast<DWORD>(state) >= D3D_MAX_RENDERSTATE)
        return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    // The stage is bounded by D3D_MAX_TEXTURESTAGES and the type by the width of each stage's row.
    if (!value || stage >= D3D_MAX_TEXTURESTAGES || static_cast<DWORD>(type) >= D3D_MAX_TEXTURESTAGESTATE)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= D3D_MAX_TEXTURESTAGES || static_cast<DWORD>(type) >= D3D_MAX_TEXTURESTAGESTATE)
        return D3DERR_INVALIDCALL;
    if (stageStates_[stage][type] == value)
        return D3D_OK;
    stageStates_[stage][type] = value;
    // Sampler states need only that stage's samplers reapplied; any other stage state can change
    // the generated program.
    if (IsSamplerState(type))
        samplersDirty_[stage] = true;
    else
        Dirty();
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Transforms

const D3DMATRIX& Device::Matrix(DWORD state) const
{
    // This static identity is what every transform slot without storage returns, including world
    // slots 260 to 511.
    static const D3DMATRIX identity = Identity();
    // Only the first four world-matrix slots, 256 to 259, have storage.
    if (state >= 256 && state < 260)
        return world_[state - 256];
    if (state == D3DTS_VIEW)
        return view_;
    if (state == D3DTS_PROJECTION)
        return projection_;
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        return textureMatrix_[state - D3DTS_TEXTURE0];
    return identity;
}

HRESULT STDMETHODCALLTYPE Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    const DWORD s = static_cast<DWORD>(state);
    // The whole world range 256 to 511 is accepted. Only slots below 260 are stored, but any slot
    // in the range still marks the transform uniforms.
    if (s >= 256 && s < 512) {
        if (s < 260)
            world_[s - 256] = *matrix;
        Changed(kTransformUniforms);
    } else if (s == D3DTS_VIEW) {
        // The view matrix is the only transform that also marks the light uniforms.
        view_ = *matrix;
        Changed(kTransformUniforms);
        Changed(kLightUniforms);
    } else if (s == D3DTS_PROJECTION) {
        projection_ = *matrix;
        Changed(kTransformUniforms);
    } else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) {
        textureMatrix_[s - D3DTS_TEXTURE0] = *matrix;
        Changed(kTextureMatrixUniforms);
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    const DWORD s = static_cast<DWORD>(state);
    // This accepts the same set of states as SetTransform. A slot such as 300 passes and reads
    // back identity through Matrix.
    if (!((s >= 256 && s < 512) || s == D3DTS_VIEW || s == D3DTS_PROJECTION ||
          (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7)))
        return D3DERR_INVALIDCALL;
    *matrix = Matrix(s);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    D3DMATRIX current;
    // GetTransform validates the state, so an unknown one fails here before anything is
    // multiplied.
    if (HRESULT hr = GetTransform(state, &current); FAILED(hr))
        return hr;
    // The supplied matrix is the first operand and the current one the second. SetTransform then
    // stores the product and marks the same uniforms a direct set would.
    const D3DMATRIX product = Multiply(*matrix, current);
    return SetTransform(state, &product);
}

// ---------------------------------------------------------------------------
// Viewport, material, lights, clip planes

HRESULT STDMETHODCALLTYPE Device::SetViewport(const D3DVIEWPORT8* viewport)
{
    // A viewport can only be checked against a bound render target, and an empty one is refused.
    if (!viewport || !renderTarget_ || viewport->Width == 0 || viewport->Height == 0)
        return D3DERR_INVALIDCALL;
    // The sums are taken in 64 bits so they cannot wrap. X = 0xffffffff with Width = 2 would give
    // 1 in 32 bits and pass, but in 64 bits it is 0x100000001, which exceeds any width.
    if (uint64_t(viewport->X) + viewport->Width > renderTarget_->width() ||
        uint64_t(viewport->Y) + viewport->Height > renderTarget_->height())
        return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    rasterDirty_ = true;
    Changed(kViewportUniforms);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetViewport(D3DVIEWPORT8* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetMaterial(const D3DMATERIAL8* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    // Only the material uniforms change, so the program is not rebuilt for a new material.
    material_ = *material;
    Changed(kMaterialUniforms);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetMaterial(D3DMATERIAL8* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetLight(DWORD index, const D3DLIGHT8* light)
{
    // Types outside the point-to-directional range are refused. The index cap keeps the slot table
    // at most 65536 entries.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL || index > 0xffff)
        return D3DERR_INVALIDCALL;
    // The table grows so the index exists: index 10 in an empty table makes 11 slots.
    if (index >= lights_.size())
        lights_.resize(index + 1);
    lights_[index].light = *light;
    lights_[index].set = true;
    // A light change can alter the generated program as well as the light uniforms, so both are
    // marked.
    Dirty();
    Changed(kLightUniforms);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetLight(DWORD index, D3DLIGHT8* light)
{
    // An index past the table, or a slot only created by growing the table, has no light to
    // return.
    if (!light || index >= lights_.size() || !lights_[index].set)
        return D3DERR_INVALIDCALL;
    *light = lights_[index].light;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::LightEnable(DWORD index, BOOL enable)
{
    if (index > 0xffff)
        return D3DERR_INVALIDCALL;
    // Growing here matches SetLight, so a light can be enabled before it is ever set.
    if (index >= lights_.size())
        lights_.resize(index + 1);
    LightSlot& slot = lights_[index];
    if (!slot.set) {
        // Enabling a light never set gives the default: white, directional, along +z.
        slot.light = D3DLIGHT8{};
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.f, 1.f, 1.f, 0.f};
        slot.light.Direction = {0.f, 0.f, 1.f};
        slot.set = true;
    }
    // Any non-zero BOOL counts as enabled.
    slot.enabled = enable != FALSE;
    Dirty();
    Changed(kLightUniforms);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetLightEnable(DWORD index, BOOL* enable)
{
    // GetLightEnable fails on slots that hold no light, just as GetLight does.
    if (!enable || index >= lights_.size() || !lights_[index].set)
        return D3DERR_INVALIDCALL;
    *enable = lights_[index].enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetClipPlane(DWORD index, const float* plane)
{
    // There are six user clip planes. Each copy moves one whole clipPlanes_ row.
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    std::memcpy(clipPlanes_[index], plane, sizeof(clipPlanes_[index]));
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetClipPlane(DWORD index, float* plane)
{
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    std::memcpy(plane, clipPlanes_[index], sizeof(clipPlanes_[index]));
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Textures

HRESULT STDMETHODCALLTYPE Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture)
{
    // The caller receives its own reference and must Release it. An empty stage yields null with
    // D3D_OK.
    if (!texture || stage >= D3D_MAX_TEXTURESTAGES)
        return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    if (stage >= D3D_MAX_TEXTURESTAGES)
        return D3DERR_INVALIDCALL;
    // The texture bound already was checked when it was set; the cast that
    // checks a new one costs more than the rest of the call.
    if (textures_[stage] == texture)
        return D3D_OK;
    // Only textures made by this implementation cast to TextureBase. The cast result is kept in
    // textureCores_, so later use needs no second cast.
    auto* core = texture ? dynamic_cast<TextureBase*>(texture) : nullptr;
    if (texture && !core)
        return D3DERR_INVALIDCALL;
    // The device holds a reference while a texture is bound, as Direct3D 8 does.
    if (texture)
        texture->AddRef();
    if (textures_[stage])
        textures_[stage]->Release();
    textures_[stage] = texture;
    textureCores_[stage] = core;
    Dirty();
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Streams and indices

HRESULT STDMETHODCALLTYPE Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    // There are 16 vertex stream slots.
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    // A null buffer never takes the shortcut, so it always releases the bound one. The same buffer
    // with a new stride is taken through AddRef and then Release, so its count ends unchanged.
    if (buffer && streams_[stream].buffer == buffer && streams_[stream].stride == stride)
        return D3D_OK;
    auto* vb = buffer ? dynamic_cast<VertexBuffer*>(buffer) : nullptr;
    if (buffer && !vb)
        return D3DERR_INVALIDCALL;
    // Adding the new reference before dropping the old one keeps a rebound buffer alive. Releasing
    // first could free it if the device held the last reference.
    if (vb)
        vb->AddRef();
    if (streams_[stream].buffer)
        streams_[stream].buffer->Release();
    streams_[stream] = {vb, stride};
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride)
{
    if (stream >= 16 || !buffer || !stride)
        return D3DERR_INVALIDCALL;
    *buffer = streams_[stream].buffer;
    if (*buffer)
        (*buffer)->AddRef();
    *stride = streams_[stream].stride;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertex)
{
    // There is no early return here. Rebinding the same index buffer relies on AddRef coming
    // before Release, and baseVertex is always replaced.
    auto* ib = indices ? dynamic_cast<IndexBuffer*>(indices) : nullptr;
    if (indices && !ib)
        return D3DERR_INVALIDCALL;
    if (ib)
        ib->AddRef();
    if (indices_)
        indices_->Release();
    indices_ = ib;
    baseVertex_ = baseVertex;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertex)
{
    // Both outputs are required. The buffer comes back with an added reference that the caller
    // must release.
    if (!indices || !baseVertex)
        return D3DERR_INVALIDCALL;
    *indices = indices_;
    if (indices_)
        indices_->AddRef();
    *baseVertex = baseVertex_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Vertex shaders. Handles are odd so that they never look like an FVF code,
// whose lowest bit is always clear.

HRESULT STDMETHODCALLTYPE Device::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                                     DWORD)
{
    // The handle is zeroed up front, so every failure after this leaves 0 in it.
    if (!declaration || !handle)
        return D3DERR_INVALIDCALL;
    *handle = 0;
    auto shader = std::make_unique<VertexShaderObject>();
    // The declaration is parsed before the function pointer is checked, so a bad declaration fails
    // first.
    if (!ParseDeclaration(declaration, shader.get()))
        return D3DERR_INVALIDCALL;
    if (!function)
        return D3DERR_INVALIDCALL;  // declaration-only shaders are not offered
    // This bounds the translator to 65536 function tokens.
    constexpr size_t kMaxTokens = 1 << 16;
    // The translator's error text is collected but not returned to the caller.
    std::string error;
    if (!TranslateVertexShader(function, kMaxTokens, shader.get(), &error))
        return D3DERR_INVALIDCALL;
    // The serial is separate from the handle. Cached programs are keyed by shaderSerial, which
    // lets DeleteVertexShader find them.
    shader->serial = nextSerial_++;
    // Shifting left and setting bit 0 makes every handle odd: nextShader_ = 5 gives 11.
    const DWORD id = (nextShader_++ << 1) | 1;
    shaders_[id] = std::move(shader);
    *handle = id;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetVertexShader(DWORD handle)
{
    // Only odd values are looked up as shaders; even values are FVF codes and are stored as they
    // come. Each call with a shader handle reloads the shader's declared constants into registers
    // below 96, four floats each, overwriting earlier values even when the handle is unchanged.
    if (handle & 1) {
        auto it = shaders_.find(handle);
        if (it == shaders_.end())
            return D3DERR_INVALIDCALL;
        for (const auto& constant : it->second->constants)
            if (constant.first < 96)
                std::memcpy(constants_[constant.first], constant.second.data(), 16);
        Changed(kConstantUniforms);
    }
    // The program is invalidated only when the handle actually changes.
    if (vertexShader_ != handle) {
        vertexShader_ = handle;
        Dirty();
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetVertexShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = vertexShader_;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::DeleteVertexShader(DWORD handle)
{
    // An even FVF value is never in the map, so deleting one fails.
    auto it = shaders_.find(handle);
    if (it == shaders_.end())
        return D3DERR_INVALIDCALL;
    // Programs made from the shader go with it.
    const uint64_t serial = it->second->serial;
    // erase returns the next iterator, which allows removal during the walk.
    for (auto p = programs_.begin(); p != programs_.end();) {
        if (p->first.shaderSerial == serial) {
            // The GL program is deleted only if a context can be made current. The cache entry is
            // removed either way.
            if (MakeCurrent())
                glDeleteProgram(p->second.name);
            // currentProgram_ points into the entry about to be erased, so it has to be cleared
            // first.
            if (currentProgram_ == &p->second)
                currentProgram_ = nullptr;
            p = programs_.erase(p);
        } else {
            ++p;
        }
    }
    shaders_.erase(it);
    if (vertexShader_ == handle)
        vertexShader_ = 0;
    // These two flags force the next draw to select a program afresh.
    programDirty_ = true;
    usedProgram_ = 0;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count)
{
    // Writing the bound as count > 96 - reg avoids overflow in reg + count. With reg = 90, a count
    // of 6 passes and a count of 7 fails. Each register is 16 bytes.
    if (!data || reg >= 96 || count > 96 - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(constants_[reg], data, size_t(count) * 16);
    Changed(kConstantUniforms);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetVertexShaderConstant(DWORD reg, void* data, DWORD count)
{
    if (!data || reg >= 96 || count > 96 - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, constants_[reg], size_t(count) * 16);
    return D3D_OK;
}

// Token vectors are copied out in bytes, 4 per token, so 10 tokens need 40 bytes. A null data
// pointer only reports that size. A buffer that is too small gets D3DERR_MOREDATA with the
// required size written back.
static HRESULT CopyTokens(const std::vector<DWORD>& tokens, void* data, DWORD* size)
{
    if (!size)
        return D3DERR_INVALIDCALL;
    const DWORD bytes = static_cast<DWORD>(tokens.size() * 4);
    if (!data) {
        *size = bytes;
        return D3D_OK;
    }
    if (*size < bytes) {
        *size = bytes;
        return D3DERR_MOREDATA;
    }
    std::memcpy(data, tokens.data(), bytes);
    *size = bytes;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* size)
{
    auto it = shaders_.find(handle);
    if (it == shaders_.end())
        return D3DERR_INVALIDCALL;
    // The declaration tokens stored when the shader was created are returned.
    return CopyTokens(it->second->declaration, data, size);
}

HRESULT STDMETHODCALLTYPE Device::GetVertexShaderFunction(DWORD handle, void* data, DWORD* size)
{
    auto it = shaders_.find(handle);
    if (it == shaders_.end())
        return D3DERR_INVALIDCALL;
    // The function tokens stored when the shader was created are returned.
    return CopyTokens(it->second->function, data, size);
}

}  // namespace kd3d8
