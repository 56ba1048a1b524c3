// Drawing a model: opaque groups first, then the alpha-textured ones, each
// object culled against the view frustum with its box in world space.
#include "model/model.h"

#include "media/texture_manager.h"
#include "render/buffer_pool.h"

#include <algorithm>

namespace {

// The world-space axis-aligned box around the object's transformed box.
bool ObjectVisible(const MeshObject& o, const Matrix4& world)
{
    // lo and hi start at zero only so they are initialised; the first corner (i == 0) replaces
    // them, which keeps the origin out of the box.
    Vector3 lo = {0, 0, 0}, hi = {0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick max or min on x, y and z, so the eight values of i give the
        // eight corners of the object's box.
        const Vector3 p = {(i & 1) ? o.boxMax.x : o.boxMin.x, (i & 2) ? o.boxMax.y : o.boxMin.y,
                           (i & 4) ? o.boxMax.z : o.boxMin.z};
        // Row-vector transform by the world matrix (scale about the box centre, rotation,
        // position); the fourth column is not read, as for an affine matrix.
        const Vector3 q = {p.x * world._11 + p.y * world._21 + p.z * world._31 + world._41,
                           p.x * world._12 + p.y * world._22 + p.z * world._32 + world._42,
                           p.x * world._13 + p.y * world._23 + p.z * world._33 + world._43};
        if (i == 0) {
            lo = hi = q;
        } else {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
    }
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    return BoxInFrustum(corners, g_viewFrustum);
}

}  // namespace

void Model::Draw(IDirect3DDevice8* device)
{
    D3DMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    // -2 matches no group's material, not even -1 (untextured), so the first drawn group always
    // binds its texture; the binding then carries over between objects and both passes.
    int32_t lastMaterial = -2;

    // Pass 0 draws the groups not marked translucent and pass 1 the marked ones, so alpha-blended
    // faces go over the opaque ones of the whole model.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            // A model marked translucent blends even its opaque groups, with whatever blend
            // factors the device already holds.
            if (translucentModel)
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        } else if (translucentModel) {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRS_ALPHAREF, alphaReference);
        } else {
            // For other models the texture's alpha is multiplied with the vertex diffuse alpha
            // before the test against alphaReference.
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            device->SetRenderState(D3DRS_ALPHAREF, alphaReference);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }

        for (const MeshObject& o : objects) {
            // An object whose buffer could not be made (the pool was full) is
            // not drawn from whatever stream happens to be bound.
            if (o.vertices.empty() || o.bufferVertexCount <= 0 || o.vertexBuffer < 0)
                continue;
            if (!ObjectVisible(o, world))
                continue;
            // The pose is evaluated once per draw, and only for a model that
            // is at least partly in view.
            if (dirty)
                Skin();
            g_bufferPool.BindVertexBuffer(0, o.vertexBuffer);
            for (const FaceGroup& g : o.groups) {
                // Groups without triangles or without an index buffer are skipped, as are those
                // that belong to the other pass.
                if (g.triangleCount <= 0 || g.indexBuffer < 0 || g.translucent != (pass == 1))
                    continue;
                if (g.material != lastMaterial) {
                    if (g.material == -1) {
                        device->SetTexture(0, nullptr);
                    } else {
                        const ModelMaterial& m = materials[size_t(g.material)];
                        g_textureManager.bindTexture(0, m.texture);
                        // tileU and tileV choose wrap; otherwise the coordinates mirror at each
                        // texture edge.
                        device->SetTextureStageState(0, D3DTSS_ADDRESSU,
                                                     m.tileU ? D3DTADDRESS_WRAP : D3DTADDRESS_MIRROR);
                        device->SetTextureStageState(0, D3DTSS_ADDRESSV,
                                                     m.tileV ? D3DTADDRESS_WRAP : D3DTADDRESS_MIRROR);
                    }
                    lastMaterial = g.material;
                }
                g_bufferPool.SetIndices(g.indexBuffer);
                // Every vertex of the object's buffer is declared usable by each group, and
                // indices are read from the start of the bound index buffer.
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(o.bufferVertexCount), 0,
                                             UINT(g.triangleCount));
            }
        }

        if (pass == 0) {
            if (translucentModel)
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        } else {
            // After pass 1, blending and the alpha test are switched off and the destination
            // factor is left at ONE, whatever the model's flag.
            device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        }
    }

    // Address modes go back to wrap and the caller's world matrix is put back, so the next drawer
    // does not inherit this model's state.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTransform(D3DTS_WORLD, &saved);
}
