// The library is loaded by path and its functions looked up by name, as the
// program binds them: all 91 names, and nothing of the library's inside.
#include "bass.h"
#include "export_names.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using audiotest::kExportNames;

TEST(AudioExports, AllBoundNamesResolveAndNothingElseLeaks)
{
    static_assert(std::size(kExportNames) == 91);
    void* library = dlopen(KAUDIO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kExportNames)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The library's own workings stay hidden.
    for (const char* inner : {"_ZN6kaudio7libraryEv", "_ZN6kaudio8mixBlockEPfi", "_ZN6kaudio8setErrorEj"})
        EXPECT_EQ(dlsym(library, inner), nullptr) << inner;

    // Bound by name, the library works: a call reports its error code.
    auto getVolume = reinterpret_cast<decltype(&BASS_GetVolume)>(dlsym(library, "BASS_GetVolume"));
    auto errorCode = reinterpret_cast<decltype(&BASS_ErrorGetCode)>(dlsym(library, "BASS_ErrorGetCode"));
    EXPECT_EQ(getVolume(), DWORD(-1));
    EXPECT_EQ(errorCode(), DWORD(BASS_ERROR_INIT));
    EXPECT_EQ(dlclose(library), 0);
}

// Unloaded while its output still runs, the library closes the output first:
// no thread is left running code that is gone.
TEST(AudioExports, UnloadingClosesAnOpenOutput)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    void* library = dlopen(KAUDIO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto init = reinterpret_cast<decltype(&BASS_Init)>(dlsym(library, "BASS_Init"));
    ASSERT_TRUE(init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dlclose(library), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}
