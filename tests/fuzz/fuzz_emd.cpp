// Feeds arbitrary bytes to the mesh loader. A load must end in S_OK or
// E_FAIL; a loaded mesh is then drawn on the in-memory device, which checks
// that every index of every group lies inside its object's vertex buffer.
#include "model/model.h"
#include "model_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    if (size > 0xFFFFFFFFu)
        return 0;
    ResetPool();
    SeeEverything();
    Model model;
    const HRESULT hr = model.LoadEmd(nullptr, Block(data, size), DWORD(size));
    Check(hr == S_OK || hr == E_FAIL);
    if (hr != S_OK) {
        Check(model.objects.empty() && model.bones.empty() && model.materials.empty());
        return 0;
    }
    Check(model.objectCount == int32_t(model.objects.size()));
    Check(model.boneCount == int32_t(model.bones.size()));
    model.FitToHeight(10);
    model.SetPosition(1, 2, 3);
    model.Draw(&PoolDevice());
    model.translucentModel = true;
    model.Draw(&PoolDevice());
    return 0;
}
