// The library is loaded by path and its functions looked up by name, as the
// program binds them: all 91 names, and nothing of the library's inside.
#include "bass.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

const char* const kNames[] = {
    "BASS_SetConfig",
    "BASS_GetConfig",
    "BASS_GetVersion",
    "BASS_GetDeviceDescription",
    "BASS_ErrorGetCode",
    "BASS_Init",
    "BASS_SetDevice",
    "BASS_GetDevice",
    "BASS_Free",
    "BASS_GetDSoundObject",
    "BASS_GetInfo",
    "BASS_Update",
    "BASS_GetCPU",
    "BASS_Start",
    "BASS_Stop",
    "BASS_Pause",
    "BASS_SetVolume",
    "BASS_GetVolume",
    "BASS_Set3DFactors",
    "BASS_Get3DFactors",
    "BASS_Set3DPosition",
    "BASS_Get3DPosition",
    "BASS_Apply3D",
    "BASS_SetEAXParameters",
    "BASS_GetEAXParameters",
    "BASS_MusicLoad",
    "BASS_MusicFree",
    "BASS_MusicGetName",
    "BASS_MusicGetLength",
    "BASS_MusicSetAttribute",
    "BASS_MusicGetAttribute",
    "BASS_SampleLoad",
    "BASS_SampleCreate",
    "BASS_SampleCreateDone",
    "BASS_SampleFree",
    "BASS_SampleGetInfo",
    "BASS_SampleSetInfo",
    "BASS_SampleGetChannel",
    "BASS_SampleStop",
    "BASS_StreamCreate",
    "BASS_StreamCreateFile",
    "BASS_StreamCreateURL",
    "BASS_StreamCreateFileUser",
    "BASS_StreamFree",
    "BASS_StreamGetLength",
    "BASS_StreamGetTags",
    "BASS_StreamGetFilePosition",
    "BASS_RecordGetDeviceDescription",
    "BASS_RecordInit",
    "BASS_RecordSetDevice",
    "BASS_RecordGetDevice",
    "BASS_RecordFree",
    "BASS_RecordGetInfo",
    "BASS_RecordGetInputName",
    "BASS_RecordSetInput",
    "BASS_RecordGetInput",
    "BASS_RecordStart",
    "BASS_ChannelBytes2Seconds",
    "BASS_ChannelSeconds2Bytes",
    "BASS_ChannelGetDevice",
    "BASS_ChannelIsActive",
    "BASS_ChannelGetInfo",
    "BASS_ChannelSetFlags",
    "BASS_ChannelPreBuf",
    "BASS_ChannelPlay",
    "BASS_ChannelStop",
    "BASS_ChannelPause",
    "BASS_ChannelSetAttributes",
    "BASS_ChannelGetAttributes",
    "BASS_ChannelSlideAttributes",
    "BASS_ChannelIsSliding",
    "BASS_ChannelSet3DAttributes",
    "BASS_ChannelGet3DAttributes",
    "BASS_ChannelSet3DPosition",
    "BASS_ChannelGet3DPosition",
    "BASS_ChannelSetPosition",
    "BASS_ChannelGetPosition",
    "BASS_ChannelGetLevel",
    "BASS_ChannelGetData",
    "BASS_ChannelSetSync",
    "BASS_ChannelRemoveSync",
    "BASS_ChannelSetDSP",
    "BASS_ChannelRemoveDSP",
    "BASS_ChannelSetFX",
    "BASS_ChannelRemoveFX",
    "BASS_ChannelSetEAXMix",
    "BASS_ChannelGetEAXMix",
    "BASS_ChannelSetLink",
    "BASS_ChannelRemoveLink",
    "BASS_FXSetParameters",
    "BASS_FXGetParameters",
};

}  // namespace

TEST(AudioExports, AllBoundNamesResolveAndNothingElseLeaks)
{
    static_assert(std::size(kNames) == 91);
    void* library = dlopen(KAUDIO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kNames)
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
