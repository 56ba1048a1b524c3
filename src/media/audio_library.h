// The audio library, carried in the executable as resource "BASS" 471: written
// to a temporary file, loaded from there and bound by name into a table of
// function pointers. The sound system is its only user and calls the library
// only through this table.
#pragma once

#include <windows.h>

#include <cstdint>

// The library's own types and the few of its values the program uses.
typedef uint64_t QWORD;
// All handle kinds are plain DWORDs, so the compiler does not tell them apart. A handle of one
// kind passes wherever another kind is taken, and the BASS_Channel entries accept each of them
// through their DWORD handle parameter.
typedef DWORD HMUSIC;
// Returned by BASS_SampleLoad and BASS_SampleCreateDone; BASS_SampleGetChannel takes one and
// returns an HCHANNEL.
typedef DWORD HSAMPLE;
typedef DWORD HCHANNEL;
// Returned by the four BASS_StreamCreate entries, taken by the BASS_Stream calls, and the first
// parameter of STREAMPROC.
typedef DWORD HSTREAM;
// Returned by BASS_RecordStart.
typedef DWORD HRECORD;
// Returned by BASS_ChannelSetSync and taken back by BASS_ChannelRemoveSync together with its
// channel; SYNCPROC receives it first.
typedef DWORD HSYNC;
// Returned by BASS_ChannelSetDSP, taken by BASS_ChannelRemoveDSP and passed first to DSPPROC.
typedef DWORD HDSP;
// Returned by BASS_ChannelSetFX and taken by BASS_ChannelRemoveFX, BASS_FXSetParameters and
// BASS_FXGetParameters.
typedef DWORD HFX;

// These numbers cross into the library unchanged, so each must equal the library's own value for
// that meaning; the names exist only on the program's side.
constexpr DWORD kBassErrorNo3D = 21;     // BASS_Init: no 3D support
constexpr DWORD kBassDevice3D = 4;       // BASS_Init flag
// Same value as kBassDevice3D, but it belongs to a different flag word: each of the two means what
// its name says only in the parameter it is meant for.
constexpr DWORD kBassSampleLoop = 4;     // sample and channel flag
constexpr DWORD kBassActivePlaying = 1;  // BASS_ChannelIsActive
// A value for the type parameter of BASS_ChannelSetSync, which also takes the SYNCPROC to run and
// a user DWORD.
constexpr DWORD kBassSyncEnd = 2;        // BASS_ChannelSetSync type
// Option numbers for the option parameter of BASS_SetConfig and BASS_GetConfig.
constexpr DWORD kBassConfigSampleVolume = 4;
constexpr DWORD kBassConfigStreamVolume = 5;

// A sample's default attributes (BASS_SampleGetInfo, BASS_SampleSetInfo).
struct BASS_SAMPLE {
    // The library reads and writes this record through the pointer, so field order and sizes must
    // match its own layout: fourteen four-byte fields, 56 bytes. Inserting, removing or retyping a
    // field shifts every field after it.
    DWORD freq;
    DWORD volume;  // 0 ... 100
    int pan;       // -100 ... 100
    // Holds sample flags such as kBassSampleLoop.
    DWORD flags;
    DWORD length;
    DWORD max;
    DWORD mode3d;
    float mindist;
    float maxdist;
    DWORD iangle;
    DWORD oangle;
    DWORD outvol;
    DWORD vam;
    DWORD priority;
};

// Records the program never reads; only pointers to them pass.
struct BASS_INFO;
// These are incomplete types: pointers to them can be formed, but any code that needs a field or
// their size will not compile until they are defined in full.
struct BASS_RECORDINFO;
struct BASS_CHANNELINFO;
struct BASS_3DVECTOR;

// The callback typedefs name function types, not pointer types, which is why the list writes
// STREAMPROC * proc. CALLBACK fixes the calling convention the library uses for them. Each takes
// the user DWORD given when it was registered.
typedef DWORD(CALLBACK STREAMPROC)(HSTREAM handle, void* buffer, DWORD length, DWORD user);
// The proc of BASS_StreamCreateFileUser.
typedef DWORD(CALLBACK STREAMFILEPROC)(DWORD action, DWORD param1, DWORD param2, DWORD user);
// The proc of BASS_StreamCreateURL.
typedef void(CALLBACK DOWNLOADPROC)(void* buffer, DWORD length, DWORD user);
// Runs on the library's mixing thread.
typedef void(CALLBACK SYNCPROC)(HSYNC handle, DWORD channel, DWORD data, DWORD user);
// The proc of BASS_ChannelSetDSP: it gets its HDSP, the channel, and a buffer with its length.
typedef void(CALLBACK DSPPROC)(HDSP handle, DWORD channel, void* buffer, DWORD length, DWORD user);
// The proc of BASS_RecordStart, and the only callback here that returns a BOOL.
typedef BOOL(CALLBACK RECORDPROC)(void* buffer, DWORD length, DWORD user);

// The 91 bound names, in binding order: result type, name, parameters.
#define KESTRUNE_AUDIO_FUNCTIONS(X)                                                                               \
    X(DWORD, BASS_SetConfig, (DWORD option, DWORD value))                                                         \
    X(DWORD, BASS_GetConfig, (DWORD option))                                                                      \
    X(DWORD, BASS_GetVersion, (void))                                                                             \
    X(char*, BASS_GetDeviceDescription, (DWORD device))                                                           \
    X(DWORD, BASS_ErrorGetCode, (void))                                                                           \
    X(BOOL, BASS_Init, (int device, DWORD freq, DWORD flags, HWND win, GUID* clsid))                              \
    X(BOOL, BASS_SetDevice, (DWORD device))                                                                       \
    X(DWORD, BASS_GetDevice, (void))                                                                              \
    X(BOOL, BASS_Free, (void))                                                                                    \
    X(void*, BASS_GetDSoundObject, (DWORD object))                                                                \
    X(BOOL, BASS_GetInfo, (BASS_INFO * info))                                                                     \
    X(BOOL, BASS_Update, (void))                                                                                  \
    X(float, BASS_GetCPU, (void))                                                                                 \
    X(BOOL, BASS_Start, (void))                                                                                   \
    X(BOOL, BASS_Stop, (void))                                                                                    \
    X(BOOL, BASS_Pause, (void))                                                                                   \
    X(BOOL, BASS_SetVolume, (DWORD volume))                                                                       \
    X(DWORD, BASS_GetVolume, (void))                                                                              \
    X(BOOL, BASS_Set3DFactors, (float distf, float rollf, float doppf))                                           \
    X(BOOL, BASS_Get3DFactors, (float* distf, float* rollf, float* doppf))                                        \
    X(BOOL, BASS_Set3DPosition,                                                                                   \
      (const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel, const BASS_3DVECTOR* front, const BASS_3DVECTOR* top)) \
    X(BOOL, BASS_Get3DPosition,                                                                                   \
      (BASS_3DVECTOR * pos, BASS_3DVECTOR * vel, BASS_3DVECTOR * front, BASS_3DVECTOR * top))                     \
    X(void, BASS_Apply3D, (void))                                                                                 \
    X(BOOL, BASS_SetEAXParameters, (int env, float vol, float decay, float damp))                                 \
    X(BOOL, BASS_GetEAXParameters, (DWORD * env, float* vol, float* decay, float* damp))                          \
    X(HMUSIC, BASS_MusicLoad, (BOOL mem, void* file, DWORD offset, DWORD length, DWORD flags, DWORD freq))        \
    X(void, BASS_MusicFree, (HMUSIC handle))                                                                      \
    X(char*, BASS_MusicGetName, (HMUSIC handle))                                                                  \
    X(QWORD, BASS_MusicGetLength, (HMUSIC handle, BOOL playlen))                                                  \
    X(DWORD, BASS_MusicSetAttribute, (HMUSIC handle, DWORD attrib, DWORD value))                                  \
    X(DWORD, BASS_MusicGetAttribute, (HMUSIC handle, DWORD attrib))                                               \
    X(HSAMPLE, BASS_SampleLoad, (BOOL mem, void* file, DWORD offset, DWORD length, DWORD max, DWORD flags))       \
    X(void*, BASS_SampleCreate, (DWORD length, DWORD freq, DWORD max, DWORD flags))                               \
    X(HSAMPLE, BASS_SampleCreateDone, (void))                                                                     \
    X(void, BASS_SampleFree, (HSAMPLE handle))                                                                    \
    X(BOOL, BASS_SampleGetInfo, (HSAMPLE handle, BASS_SAMPLE * info))                                             \
    X(BOOL, BASS_SampleSetInfo, (HSAMPLE handle, BASS_SAMPLE * info))                                             \
    X(HCHANNEL, BASS_SampleGetChannel, (HSAMPLE handle, BOOL onlynew))                                            \
    X(BOOL, BASS_SampleStop, (HSAMPLE handle))                                                                    \
    X(HSTREAM, BASS_StreamCreate, (DWORD freq, DWORD flags, STREAMPROC * proc, DWORD user))                       \
    X(HSTREAM, BASS_StreamCreateFile, (BOOL mem, void* file, DWORD offset, DWORD length, DWORD flags))            \
    X(HSTREAM, BASS_StreamCreateURL, (char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, DWORD user))      \
    X(HSTREAM, BASS_StreamCreateFileUser, (BOOL buffered, DWORD flags, STREAMFILEPROC * proc, DWORD user))        \
    X(void, BASS_StreamFree, (HSTREAM handle))                                                                    \
    X(QWORD, BASS_StreamGetLength, (HSTREAM handle))                                                              \
    X(char*, BASS_StreamGetTags, (HSTREAM handle, DWORD tags))                                                    \
    X(DWORD, BASS_StreamGetFilePosition, (HSTREAM handle, DWORD mode))                                            \
    X(char*, BASS_RecordGetDeviceDescription, (DWORD devnum))                                                     \
    X(BOOL, BASS_RecordInit, (int device))                                                                        \
    X(BOOL, BASS_RecordSetDevice, (DWORD device))                                                                 \
    X(DWORD, BASS_RecordGetDevice, (void))                                                                        \
    X(BOOL, BASS_RecordFree, (void))                                                                              \
    X(BOOL, BASS_RecordGetInfo, (BASS_RECORDINFO * info))                                                         \
    X(char*, BASS_RecordGetInputName, (int input))                                                                \
    X(BOOL, BASS_RecordSetInput, (int input, DWORD setting))                                                      \
    X(DWORD, BASS_RecordGetInput, (int input))                                                                    \
    X(HRECORD, BASS_RecordStart, (DWORD freq, DWORD flags, RECORDPROC * proc, DWORD user))                        \
    X(float, BASS_ChannelBytes2Seconds, (DWORD handle, QWORD pos))                                                \
    X(QWORD, BASS_ChannelSeconds2Bytes, (DWORD handle, float pos))                                                \
    X(DWORD, BASS_ChannelGetDevice, (DWORD handle))                                                               \
    X(DWORD, BASS_ChannelIsActive, (DWORD handle))                                                                \
    X(BOOL, BASS_ChannelGetInfo, (DWORD handle, BASS_CHANNELINFO * info))                                         \
    X(BOOL, BASS_ChannelSetFlags, (DWORD handle, DWORD flags))                                                    \
    X(BOOL, BASS_ChannelPreBuf, (DWORD handle))                                                                   \
    X(BOOL, BASS_ChannelPlay, (DWORD handle, BOOL restart))                                                       \
    X(BOOL, BASS_ChannelStop, (DWORD handle))                                                                     \
    X(BOOL, BASS_ChannelPause, (DWORD handle))                                                                    \
    X(BOOL, BASS_ChannelSetAttributes, (DWORD handle, int freq, int volume, int pan))                             \
    X(BOOL, BASS_ChannelGetAttributes, (DWORD handle, DWORD * freq, DWORD * volume, int* pan))                    \
    X(BOOL, BASS_ChannelSlideAttributes, (DWORD handle, int freq, int volume, int pan, DWORD time))               \
    X(DWORD, BASS_ChannelIsSliding, (DWORD handle))                                                               \
    X(BOOL, BASS_ChannelSet3DAttributes,                                                                          \
      (DWORD handle, int mode, float min, float max, int iangle, int oangle, int outvol))                         \
    X(BOOL, BASS_ChannelGet3DAttributes,                                                                          \
      (DWORD handle, DWORD * mode, float* min, float* max, DWORD* iangle, DWORD* oangle, DWORD* outvol))          \
    X(BOOL, BASS_ChannelSet3DPosition,                                                                            \
      (DWORD handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient, const BASS_3DVECTOR* vel))            \
    X(BOOL, BASS_ChannelGet3DPosition,                                                                            \
      (DWORD handle, BASS_3DVECTOR * pos, BASS_3DVECTOR * orient, BASS_3DVECTOR * vel))                           \
    X(BOOL, BASS_ChannelSetPosition, (DWORD handle, QWORD pos))                                                   \
    X(QWORD, BASS_ChannelGetPosition, (DWORD handle))                                                             \
    X(DWORD, BASS_ChannelGetLevel, (DWORD handle))                                                                \
    X(DWORD, BASS_ChannelGetData, (DWORD handle, void* buffer, DWORD length))                                     \
    X(HSYNC, BASS_ChannelSetSync, (DWORD handle, DWORD type, QWORD param, SYNCPROC * proc, DWORD user))           \
    X(BOOL, BASS_ChannelRemoveSync, (DWORD handle, HSYNC sync))                                                   \
    X(HDSP, BASS_ChannelSetDSP, (DWORD handle, DSPPROC * proc, DWORD user, int priority))                         \
    X(BOOL, BASS_ChannelRemoveDSP, (DWORD handle, HDSP dsp))                                                      \
    X(HFX, BASS_ChannelSetFX, (DWORD handle, DWORD type, DWORD priority))                                         \
    X(BOOL, BASS_ChannelRemoveFX, (DWORD handle, HFX fx))                                                         \
    X(BOOL, BASS_ChannelSetEAXMix, (DWORD handle, float mix))                                                     \
    X(BOOL, BASS_ChannelGetEAXMix, (DWORD handle, float* mix))                                                    \
    X(BOOL, BASS_ChannelSetLink, (DWORD handle, DWORD chan))                                                      \
    X(BOOL, BASS_ChannelRemoveLink, (DWORD handle, DWORD chan))                                                   \
    X(BOOL, BASS_FXSetParameters, (HFX handle, void* par))                                                        \
    X(BOOL, BASS_FXGetParameters, (HFX handle, void* par))

// The binding table: one pointer per name, null until bound and again after
// unload. Calls read `g_audioLibrary.BASS_Init(...)`.
struct AudioLibraryTable {
// Each entry becomes one member. For example, X(DWORD, BASS_GetVersion, (void)) gives
// DWORD(WINAPI* BASS_GetVersion)(void), a pointer with the library's calling convention and the
// listed parameters.
#define KESTRUNE_AUDIO_SLOT(result, name, params) result(WINAPI* name) params;
    // Members follow the list order. The static_assert and kAudioFunctionNames in the .cpp rely on
    // this, so slot i and name i are always the same entry.
    KESTRUNE_AUDIO_FUNCTIONS(KESTRUNE_AUDIO_SLOT)
#undef KESTRUNE_AUDIO_SLOT
};

// Zero-initialised as a global, so every slot is null before load. Bind stores whatever
// GetProcAddress returns, which leaves a slot null when the library has no such export, and unload
// assigns {} again.
extern AudioLibraryTable g_audioLibrary;

// Must equal the number of entries in KESTRUNE_AUDIO_FUNCTIONS. Adding a name without raising this
// fails the table-size static_assert in the .cpp, and a count larger than the list also fails it.
constexpr int kAudioFunctionCount = 91;
// The bound names in binding order.
extern const char* const kAudioFunctionNames[kAudioFunctionCount];

// Looked up with FindResourceA in the executable's own module; if there is no resource with this
// number and type, load returns with nothing done.
constexpr WORD kAudioLibraryId = 471;
constexpr const char* kAudioLibraryType = "BASS";
// GetTempFileNameA uses at most three characters of the prefix for the file it creates in the
// temporary directory.
constexpr const char* kAudioTempPrefix = "bas";

// Holds only static members: the module and file name live at file scope in the .cpp, so there is
// one library per process. load does nothing while a module is loaded, and after unload a new load
// writes a new temporary file.
struct AudioLibraryLoader {
    // Writes the library resource to a new temporary file, loads it and binds
    // every name it finds. A step that fails stops the load and removes what
    // the earlier steps made: no module stays loaded and no file stays behind.
    static void load();
    // Frees the library, forgets the table and deletes the temporary file.
    // Returns the deletion's result (nonzero on success), 0 when no file was
    // written.
    static int unload();

    // True from a successful LoadLibraryA until unload, even if some names found no export; it
    // does not mean every slot in the table is set.
    static bool isLoaded();
    // The temporary file of the loaded library; empty when there is none.
    static const char* tempFileName();
};
