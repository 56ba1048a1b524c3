// Feeds arbitrary bytes to the billboard-tree reader. The trees read are
// never more than the records present or than 3000; they are then written
// into their kinds' vertex buffers and drawn on the in-memory device, which
// checks that every draw lies inside its buffer.
#include "model_fuzz_support.h"
#include "vegetation/billboard_trees.h"

#include <memory>

namespace {

// Both kinds' buffers, made once at the size the scene makes them.
const BufferHandle* KindBuffers()
{
    static BufferHandle handles[kTreeKinds] = {-1, -1};
    if (handles[0] < 0) {
        fuzz_support::ResetPool();
        for (BufferHandle& h : handles)
            g_bufferPool.CreateVertexBuffer(h, kModelVertexFvf, kBillboardVertices);
    }
    return handles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    if (size > 0xFFFFFFFFu)
        return 0;
    const BufferHandle* buffers = KindBuffers();
    auto trees = std::make_unique<BillboardTrees>();
    trees->ReadBillboards(&PoolDevice(), nullptr, data, DWORD(size));
    const size_t records = size >= 4 ? (size - 4) / 20 : 0;
    Check(trees->treeCount >= 0 && size_t(trees->treeCount) == trees->trees.size());
    Check(trees->trees.size() <= records && trees->trees.size() <= size_t(kMaxBillboards));

    for (int k = 0; k < kTreeKinds; ++k)
        trees->kinds[k].vertexBuffer = buffers[k];
    BillboardTrees::FillSpriteQuad(trees->spriteQuad);
    trees->shader = 1;
    trees->DrawBillboards(&PoolDevice());
    int drawn = 0;
    for (const TreeKind& kind : trees->kinds) {
        Check(kind.triangleCount >= 0 && kind.triangleCount % 2 == 0);
        drawn += kind.triangleCount / 2;
    }
    Check(drawn <= trees->treeCount);
    trees->DrawBillboards(&PoolDevice());
    return 0;
}
