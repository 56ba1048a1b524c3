// A private interface of our Direct3D 8 textures, reached by QueryInterface:
// the levels of a new texture written on a worker thread while the caller
// goes on. Every later use of those levels (a lock, a draw, a device reset,
// the texture's release) first waits for the writing to end, or does it
// itself when the worker has not started it yet, so that the texture behaves
// as if it had been written before the call returned. Direct3D itself does
// not answer this identifier: a caller then writes the levels at once.
#pragma once

#include <d3d8.h>

#include <functional>

// Writes one level: `bits` is that level's storage as a lock of the whole
// level gives it. Called once for every level, face by face and, within a
// face, from the largest level down. False leaves the level as it was made
// (zeros) and the rest unwritten.
using KestruneLevelWriter = std::function<bool(UINT face, UINT level, const D3DLOCKED_RECT& bits)>;

inline constexpr GUID IID_IKestruneLevelFill = {
    0x6b643338u, 0x0008u, 0x0100u, {0x8b, 0x33, 0x64, 0x38, 0x4c, 0x46, 0x00, 0x00}};

struct IKestruneLevelFill : public IUnknown {
    // Queues `writer` for every level of a texture that nothing has locked or
    // drawn yet. D3DERR_INVALIDCALL once the texture has been used or given
    // a writer already.
    virtual HRESULT STDMETHODCALLTYPE FillLevelsLater(KestruneLevelWriter writer) = 0;
};
