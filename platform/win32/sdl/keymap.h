// SDL keys to Windows virtual-key codes.
#pragma once
#include <SDL.h>
#include <windows.h>

namespace kwin {

// The virtual-key code of a key; 0xFF for a key with no Windows equivalent.
UINT VirtualKeyFromSdl(const SDL_Keysym& key);

}  // namespace kwin
