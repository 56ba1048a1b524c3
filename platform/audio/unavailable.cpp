// The part of the interface this stand-in does not provide: MOD music,
// recording, user and internet streams, effects, DSP, 3D positions, position
// and data queries. Each call fails with BASS_ERROR_NOTAVAIL and the failure
// value of its documented result, so a caller sees a plain, checkable
// failure.
#include "library.h"

using namespace kaudio;

namespace {
// Every bit set. This is the failure value of the DWORD queries below, such as the current device,
// a config value or a channel's level.
constexpr DWORD kNoDword = static_cast<DWORD>(-1);
// The QWORD counterpart, returned where a length or a position in bytes is asked for.
constexpr QWORD kNoQword = static_cast<QWORD>(-1);

// Records BASS_ERROR_NOTAVAIL with the given result through fail<T> and returns what that gives. T
// is deduced from the argument, so kNoDword yields DWORD and 0.0f yields float. Calls passing
// nullptr or a literal 0 name T explicitly, since deduction would otherwise give std::nullptr_t or
// int rather than the declared return type.
template <typename T>
T unavailable(T result)
{
    return fail<T>(BASS_ERROR_NOTAVAIL, result);
}
// The most common case: BOOL calls fail with FALSE, and the error code is set exactly as for the
// typed results.
BOOL unavailable() { return unavailable<BOOL>(FALSE); }
}  // namespace

// The version cannot fail; it is the one value here that is given.
BASSDEF(DWORD) BASS_GetVersion(void) { return succeed<DWORD>(BASSVERSION); }

// Config queries fail with kNoDword. Every argument in this file is ignored, so the result never
// depends on what is asked.
BASSDEF(DWORD) BASS_GetConfig(DWORD) { return unavailable(kNoDword); }
// Calls that return a pointer fail with a null pointer.
BASSDEF(char*) BASS_GetDeviceDescription(DWORD) { return unavailable<char*>(nullptr); }
BASSDEF(BOOL) BASS_SetDevice(DWORD) { return unavailable(); }
BASSDEF(DWORD) BASS_GetDevice(void) { return unavailable(kNoDword); }
BASSDEF(void*) BASS_GetDSoundObject(DWORD) { return unavailable<void*>(nullptr); }
BASSDEF(BOOL) BASS_GetInfo(BASS_INFO*) { return unavailable(); }
BASSDEF(BOOL) BASS_Update(void) { return unavailable(); }
// The CPU load is a float, and its failure value is 0.0 rather than a negative number.
BASSDEF(float) BASS_GetCPU(void) { return unavailable(0.0f); }
BASSDEF(BOOL) BASS_Pause(void) { return unavailable(); }

// The 3D and EAX calls take output pointers but write nothing through them, so the caller's
// variables keep whatever they held.
BASSDEF(BOOL) BASS_Get3DFactors(float*, float*, float*) { return unavailable(); }
BASSDEF(BOOL) BASS_Set3DPosition(const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*)
{
    return unavailable();
}
BASSDEF(BOOL) BASS_Get3DPosition(BASS_3DVECTOR*, BASS_3DVECTOR*, BASS_3DVECTOR*, BASS_3DVECTOR*)
{
    return unavailable();
}
BASSDEF(BOOL) BASS_SetEAXParameters(int, float, float, float) { return unavailable(); }
BASSDEF(BOOL) BASS_GetEAXParameters(DWORD*, float*, float*, float*) { return unavailable(); }

// Calls that return a handle (music, sample, stream, record, DSP, FX) fail with the zero handle.
BASSDEF(HMUSIC) BASS_MusicLoad(BOOL, void*, DWORD, DWORD, DWORD, DWORD) { return unavailable<HMUSIC>(0); }
// Nothing is returned, so only the error code is recorded.
BASSDEF(void) BASS_MusicFree(HMUSIC) { setError(BASS_ERROR_NOTAVAIL); }
BASSDEF(char*) BASS_MusicGetName(HMUSIC) { return unavailable<char*>(nullptr); }
BASSDEF(QWORD) BASS_MusicGetLength(HMUSIC, BOOL) { return unavailable(kNoQword); }
BASSDEF(DWORD) BASS_MusicSetAttribute(HMUSIC, DWORD, DWORD) { return unavailable(kNoDword); }
BASSDEF(DWORD) BASS_MusicGetAttribute(HMUSIC, DWORD) { return unavailable(kNoDword); }

// SampleCreate fails with a null buffer, and SampleCreateDone fails with a zero handle on its own,
// whatever came before.
BASSDEF(void*) BASS_SampleCreate(DWORD, DWORD, DWORD, DWORD) { return unavailable<void*>(nullptr); }
BASSDEF(HSAMPLE) BASS_SampleCreateDone(void) { return unavailable<HSAMPLE>(0); }

BASSDEF(HSTREAM) BASS_StreamCreate(DWORD, DWORD, STREAMPROC*, DWORD) { return unavailable<HSTREAM>(0); }
BASSDEF(HSTREAM) BASS_StreamCreateURL(char*, DWORD, DWORD, DOWNLOADPROC*, DWORD) { return unavailable<HSTREAM>(0); }
BASSDEF(HSTREAM) BASS_StreamCreateFileUser(BOOL, DWORD, STREAMFILEPROC*, DWORD) { return unavailable<HSTREAM>(0); }
// Stream lengths are QWORD and fail with kNoQword.
BASSDEF(QWORD) BASS_StreamGetLength(HSTREAM) { return unavailable(kNoQword); }
BASSDEF(char*) BASS_StreamGetTags(HSTREAM, DWORD) { return unavailable<char*>(nullptr); }
// File positions are DWORD and fail with kNoDword.
BASSDEF(DWORD) BASS_StreamGetFilePosition(HSTREAM, DWORD) { return unavailable(kNoDword); }

BASSDEF(char*) BASS_RecordGetDeviceDescription(DWORD) { return unavailable<char*>(nullptr); }
// Record init fails, and each later record call fails by itself without depending on it.
BASSDEF(BOOL) BASS_RecordInit(int) { return unavailable(); }
BASSDEF(BOOL) BASS_RecordSetDevice(DWORD) { return unavailable(); }
BASSDEF(DWORD) BASS_RecordGetDevice(void) { return unavailable(kNoDword); }
BASSDEF(BOOL) BASS_RecordFree(void) { return unavailable(); }
BASSDEF(BOOL) BASS_RecordGetInfo(BASS_RECORDINFO*) { return unavailable(); }
BASSDEF(char*) BASS_RecordGetInputName(int) { return unavailable<char*>(nullptr); }
BASSDEF(BOOL) BASS_RecordSetInput(int, DWORD) { return unavailable(); }
BASSDEF(DWORD) BASS_RecordGetInput(int) { return unavailable(kNoDword); }
BASSDEF(HRECORD) BASS_RecordStart(DWORD, DWORD, RECORDPROC*, DWORD) { return unavailable<HRECORD>(0); }

// A negative number of seconds marks the failure, unlike the all-bits value used for byte counts.
BASSDEF(float) BASS_ChannelBytes2Seconds(DWORD, QWORD) { return unavailable(-1.0f); }
BASSDEF(QWORD) BASS_ChannelSeconds2Bytes(DWORD, float) { return unavailable(kNoQword); }
BASSDEF(DWORD) BASS_ChannelGetDevice(DWORD) { return unavailable(kNoDword); }
BASSDEF(BOOL) BASS_ChannelGetInfo(DWORD, BASS_CHANNELINFO*) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelPreBuf(DWORD) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelStop(DWORD) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelPause(DWORD) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelGetAttributes(DWORD, DWORD*, DWORD*, int*) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelSlideAttributes(DWORD, int, int, int, DWORD) { return unavailable(); }
// The failure value is 0 here, not kNoDword.
BASSDEF(DWORD) BASS_ChannelIsSliding(DWORD) { return unavailable<DWORD>(0); }
BASSDEF(BOOL) BASS_ChannelSet3DAttributes(DWORD, int, float, float, int, int, int) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelGet3DAttributes(DWORD, DWORD*, float*, float*, DWORD*, DWORD*, DWORD*)
{
    return unavailable();
}
BASSDEF(BOOL) BASS_ChannelSet3DPosition(DWORD, const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*)
{
    return unavailable();
}
BASSDEF(BOOL) BASS_ChannelGet3DPosition(DWORD, BASS_3DVECTOR*, BASS_3DVECTOR*, BASS_3DVECTOR*) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelSetPosition(DWORD, QWORD) { return unavailable(); }
// Positions are read as QWORD and fail with kNoQword; setting a position fails with FALSE.
BASSDEF(QWORD) BASS_ChannelGetPosition(DWORD) { return unavailable(kNoQword); }
BASSDEF(DWORD) BASS_ChannelGetLevel(DWORD) { return unavailable(kNoDword); }
// Data reads fail with kNoDword rather than a count of bytes.
BASSDEF(DWORD) BASS_ChannelGetData(DWORD, void*, DWORD) { return unavailable(kNoDword); }
BASSDEF(BOOL) BASS_ChannelRemoveSync(DWORD, HSYNC) { return unavailable(); }
BASSDEF(HDSP) BASS_ChannelSetDSP(DWORD, DSPPROC*, DWORD, int) { return unavailable<HDSP>(0); }
BASSDEF(BOOL) BASS_ChannelRemoveDSP(DWORD, HDSP) { return unavailable(); }
BASSDEF(HFX) BASS_ChannelSetFX(DWORD, DWORD, DWORD) { return unavailable<HFX>(0); }
BASSDEF(BOOL) BASS_ChannelRemoveFX(DWORD, HFX) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelSetEAXMix(DWORD, float) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelGetEAXMix(DWORD, float*) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelSetLink(DWORD, DWORD) { return unavailable(); }
BASSDEF(BOOL) BASS_ChannelRemoveLink(DWORD, DWORD) { return unavailable(); }
BASSDEF(BOOL) BASS_FXSetParameters(HFX, void*) { return unavailable(); }
BASSDEF(BOOL) BASS_FXGetParameters(HFX, void*) { return unavailable(); }
