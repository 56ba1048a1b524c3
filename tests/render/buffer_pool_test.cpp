/*
 * Tests BufferPool on a headless Direct3D 8 device with a 200 by 100 back buffer. The tests cover
 * how vertex handles are handed out and reused, the buffer size and stride for each vertex format,
 * and how SetScreenQuad lays a quad over whichever surface is the current render target. They also
 * check that handles never handed out are ignored. Each test gets a fresh pool attached to the
 * device, and TearDown releases every buffer still in its slots.
 */
#include "render/buffer_pool.h"

#include "headless_device.h"

#include <gtest/gtest.h>

namespace {

using testsupport::HeadlessDevice;

// Reads back the size the buffer was created with, so a test can check stride times vertex count.
UINT SizeOf(IDirect3DVertexBuffer8* buffer)
{
    D3DVERTEXBUFFER_DESC desc = {};
    buffer->GetDesc(&desc);
    return desc.Size;
}

class BufferPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT inside SetUp ends the test before the body runs if the headless device could
        // not be made.
        ASSERT_NE(gpu.device, nullptr);
        pool = std::make_unique<BufferPool>();
        pool->Attach(gpu.device, nullptr);
    }
    // The program never releases the pool's buffers (process exit does); a test does.
    void TearDown() override
    {
        // The loops stop at the counts, so only slots that were handed out are visited, and empty
        // slots are skipped.
        for (int i = 0; i < pool->vertexBufferCount; ++i)
            if (pool->vertexSlots[i].buffer)
                pool->vertexSlots[i].buffer->Release();
        for (int i = 0; i < pool->indexBufferCount; ++i)
            if (pool->indexSlots[i].buffer)
                pool->indexSlots[i].buffer->Release();
    }
    // The 200 by 100 size is where the screen-quad corners (200, 100) in the tests below come
    // from.
    HeadlessDevice gpu{200, 100};
    std::unique_ptr<BufferPool> pool;
};

TEST_F(BufferPoolTest, HandlesAreTakenAndReused)
{
    // Both handles start negative, and each one is expected to take the next free slot.
    BufferHandle a = -1, b = -1;
    pool->CreateVertexBuffer(a, kLitVertexFvf, 4);
    pool->CreateVertexBuffer(b, kLitVertexFvf, 4);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);

    IDirect3DVertexBuffer8* first = pool->vertexSlots[0].buffer;
    // The extra reference keeps the old buffer alive, so Release returning 0 shows the pool
    // dropped its own reference when slot 0 was recreated.
    first->AddRef();
    pool->CreateVertexBuffer(a, kModelVertexFvf, 10);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(first->Release(), 0u);  // the pool let go of the old buffer
    // The model format is 56 bytes a vertex, so 10 vertices give 560 bytes.
    EXPECT_EQ(SizeOf(pool->vertexSlots[0].buffer), 56u * 10);
    EXPECT_EQ(pool->vertexSlots[0].stride, 56u);
    EXPECT_EQ(pool->vertexBufferCount, 2);

    BufferHandle c = 2;  // equal to the count: a new slot, not a reuse
    // After c takes slot 2, the negative handle d gets the next slot, 3; screen vertices are 28
    // bytes, so 4 of them take 112 bytes.
    pool->CreateVertexBuffer(c, kScreenVertexFvf, 4);
    EXPECT_EQ(c, 2);
    BufferHandle d = -7;
    pool->CreateVertexBuffer(d, kScreenVertexFvf, 4);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(SizeOf(pool->vertexSlots[3].buffer), 28u * 4);

    // Index buffers are numbered on their own, starting again at 0.
    EXPECT_EQ(pool->CreateIndexBuffer(6), 0);
    EXPECT_EQ(pool->CreateIndexBuffer(6), 1);
}

TEST_F(BufferPoolTest, ScreenQuadCoversTheViewportUprightAndKeepsDepth)
{
    BufferHandle quad = -1;
    pool->CreateVertexBuffer(quad, kScreenVertexFvf, 4);
    // z and rhw are preset to 0.25 and 0.5 to show that SetScreenQuad rewrites position, texture
    // coordinates and colour but leaves depth alone.
    ScreenVertex initial[4];
    for (ScreenVertex& v : initial)
        v = ScreenVertex{0, 0, 0.25f, 0.5f, 0, 0, 0};
    pool->FillVertexBuffer(quad, initial, sizeof initial);

    pool->SetScreenQuad(quad, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 1, 1);
    const ScreenVertex* v = static_cast<const ScreenVertex*>(pool->LockVertexBuffer(quad));
    ASSERT_NE(v, nullptr);
    // The rectangle 0..1 spans the whole 200 by 100 target, in the order bottom-left, top-left,
    // bottom-right, top-right, with v = 1 at the bottom edge.
    const float expected[4][4] = {{0, 100, 0, 1}, {0, 0, 0, 0}, {200, 100, 1, 1}, {200, 0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(v[i].z, 0.25f);
        EXPECT_FLOAT_EQ(v[i].rhw, 0.5f);
    }
    pool->UnlockVertexBuffer(quad);
}

// While a picture is rendered into a texture the quads are laid out over
// that texture, not over the back buffer the pool saw when it was attached.
TEST_F(BufferPoolTest, ScreenQuadFollowsTheSurfaceBeingDrawn)
{
    BufferHandle quad = -1;
    pool->CreateVertexBuffer(quad, kScreenVertexFvf, 4);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(gpu.device->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    IDirect3DSurface8 *level = nullptr, *backBuffer = nullptr, *depth = nullptr;
    texture->GetSurfaceLevel(0, &level);
    gpu.device->GetRenderTarget(&backBuffer);
    gpu.device->GetDepthStencilSurface(&depth);

    // Vertex 2 is the (max x, max y) corner, so its position equals the size of the surface that
    // SetScreenQuad measured.
    auto farCorner = [&] {
        pool->SetScreenQuad(quad, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 1, 1);
        const ScreenVertex* v = static_cast<const ScreenVertex*>(pool->LockVertexBuffer(quad));
        const POINT corner = {LONG(v[2].x), LONG(v[2].y)};
        pool->UnlockVertexBuffer(quad);
        return corner;
    };
    // With the 64 by 32 texture level bound, the quad is sized to the texture, not to the 200 by
    // 100 back buffer.
    ASSERT_EQ(gpu.device->SetRenderTarget(level, nullptr), D3D_OK);
    const POINT onTexture = farCorner();
    EXPECT_EQ(onTexture.x, 64);
    EXPECT_EQ(onTexture.y, 32);
    // Rebinding the back buffer together with its depth surface puts the device back as it was
    // before the quad is measured again.
    gpu.device->SetRenderTarget(backBuffer, depth);
    const POINT onScreen = farCorner();
    EXPECT_EQ(onScreen.x, 200);
    EXPECT_EQ(onScreen.y, 100);

    // Each Get call added a reference, so each surface is released here along with the texture.
    level->Release();
    backBuffer->Release();
    depth->Release();
    texture->Release();
}

TEST_F(BufferPoolTest, HandlesNeverHandedOutDoNothing)
{
    // None of these handles was created, so the locks are expected to return null and the other
    // calls must return without touching a buffer.
    EXPECT_EQ(pool->LockVertexBuffer(5), nullptr);
    EXPECT_EQ(pool->LockIndexBuffer(-1), nullptr);
    pool->BindVertexBuffer(0, 9);
    pool->SetScreenQuad(3, 0, 0, 1, 1, 0, 0, 0, 1, 1);
    pool->SetIndices(4);
}

}  // namespace
