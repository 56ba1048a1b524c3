// The audio library's C interface (version 2.1 of its API), as the program
// binds it by name. Our own declarations: the types, constants, records and
// signatures the library documents, implemented by our own library: on Linux
// libkaudio.so (SDL2 output, libvorbisfile decoding), on Windows kaudio.dll
// (waveOut output, stb_vorbis decoding), with one mixer shared by both.
//
// Handles are 32-bit numbers, 0 meaning "none". Every call sets the calling
// thread's error code (BASS_ErrorGetCode): BASS_OK on success, a BASS_ERROR_*
// value on failure.
#ifndef KESTRUNE_BASS_H
#define KESTRUNE_BASS_H

#include <stdint.h>

// Base types. They match <windows.h> exactly, so this header can be included
// with or without it, before or after it. On Windows they are Windows' own.
#if defined(_WIN32)
#include <windows.h>
#elif !defined(KESTRUNE_WINDOWS_H)
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
struct HWND__;
typedef struct HWND__* HWND;
struct _GUID;
typedef struct _GUID GUID;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#endif

typedef uint64_t QWORD;

#ifdef __cplusplus
#define BASS_EXTERN_C extern "C"
#else
#define BASS_EXTERN_C
#endif
// Every function of the interface is exported from the shared library; all
// else in it stays hidden. A DLL's exports are the names its module
// definition file lists, made from the declarations below; its functions use
// Windows' own calling convention, as the program binds them.
#if defined(_WIN32)
#define BASSDEF(f) BASS_EXTERN_C f WINAPI
#else
#define BASSDEF(f) BASS_EXTERN_C __attribute__((visibility("default"))) f
#endif

#define BASSVERSION 0x10002  // 2.1: major in the low word, minor in the high word

typedef DWORD HMUSIC;    // MOD music
typedef DWORD HSAMPLE;   // sample
typedef DWORD HCHANNEL;  // playing sample's channel
typedef DWORD HSTREAM;   // sample stream
typedef DWORD HRECORD;   // recording
typedef DWORD HSYNC;     // synchronizer
typedef DWORD HDSP;      // DSP
typedef DWORD HFX;       // effect

// Error codes returned by BASS_ErrorGetCode
#define BASS_OK 0               // all is OK
#define BASS_ERROR_MEM 1        // memory error
#define BASS_ERROR_FILEOPEN 2   // can't open the file
#define BASS_ERROR_DRIVER 3     // can't find a free/valid driver
#define BASS_ERROR_BUFLOST 4    // the sample buffer was lost
#define BASS_ERROR_HANDLE 5     // invalid handle
#define BASS_ERROR_FORMAT 6     // unsupported sample format
#define BASS_ERROR_POSITION 7   // invalid position
#define BASS_ERROR_INIT 8       // BASS_Init has not been successfully called
#define BASS_ERROR_START 9      // BASS_Start has not been successfully called
#define BASS_ERROR_ALREADY 14   // already initialized
#define BASS_ERROR_NOPAUSE 16   // not paused
#define BASS_ERROR_NOTAUDIO 17  // file does not contain audio
#define BASS_ERROR_NOCHAN 18    // can't get a free channel
#define BASS_ERROR_ILLTYPE 19   // an illegal type was specified
#define BASS_ERROR_ILLPARAM 20  // an illegal parameter was specified
#define BASS_ERROR_NO3D 21      // no 3D support
#define BASS_ERROR_NOEAX 22     // no EAX support
#define BASS_ERROR_DEVICE 23    // illegal device number
#define BASS_ERROR_NOPLAY 24    // not playing
#define BASS_ERROR_FREQ 25      // illegal sample rate
#define BASS_ERROR_NOTFILE 27   // the stream is not a file stream
#define BASS_ERROR_NOHW 29      // no hardware voices available
#define BASS_ERROR_EMPTY 31     // the MOD music has no sequence data
#define BASS_ERROR_NONET 32     // no internet connection could be opened
#define BASS_ERROR_CREATE 33    // couldn't create the file
#define BASS_ERROR_NOFX 34      // effects are not enabled
#define BASS_ERROR_PLAYING 35   // the channel is playing
#define BASS_ERROR_NOTAVAIL 37  // requested data is not available
#define BASS_ERROR_DECODE 38    // the channel is a "decoding channel"
#define BASS_ERROR_DX 39        // a sufficient DirectX version is not installed
#define BASS_ERROR_TIMEOUT 40   // connection timed out
#define BASS_ERROR_FILEFORM 41  // unsupported file format
#define BASS_ERROR_SPEAKER 42   // unavailable speaker
#define BASS_ERROR_UNKNOWN -1   // some other mystery error

// BASS_SetConfig options
#define BASS_CONFIG_BUFFER 0
#define BASS_CONFIG_UPDATEPERIOD 1
#define BASS_CONFIG_MAXVOL 3
#define BASS_CONFIG_GVOL_SAMPLE 4
#define BASS_CONFIG_GVOL_STREAM 5
#define BASS_CONFIG_GVOL_MUSIC 6
#define BASS_CONFIG_CURVE_VOL 7
#define BASS_CONFIG_CURVE_PAN 8
#define BASS_CONFIG_FLOATDSP 9
#define BASS_CONFIG_3DALGORITHM 10
#define BASS_CONFIG_NET_TIMEOUT 11
#define BASS_CONFIG_NET_BUFFER 12

// BASS_Init flags
#define BASS_DEVICE_8BITS 1        // use 8 bit resolution, else 16 bit
#define BASS_DEVICE_MONO 2         // use mono, else stereo
#define BASS_DEVICE_3D 4           // enable 3D functionality
#define BASS_DEVICE_LATENCY 256    // calculate device latency (BASS_INFO struct)
#define BASS_DEVICE_SPEAKERS 2048  // force enabling of speaker assignment

// Sample and channel flags
#define BASS_SAMPLE_8BITS 1            // 8 bit
#define BASS_SAMPLE_MONO 2             // mono, else stereo
#define BASS_SAMPLE_LOOP 4             // looped
#define BASS_SAMPLE_3D 8               // 3D functionality enabled
#define BASS_SAMPLE_SOFTWARE 16        // it's NOT using hardware mixing
#define BASS_SAMPLE_MUTEMAX 32         // muted at max distance (3D only)
#define BASS_SAMPLE_VAM 64             // uses voice allocation/management
#define BASS_SAMPLE_FX 128             // the effects are enabled
#define BASS_SAMPLE_FLOAT 256          // 32-bit floating-point
#define BASS_SAMPLE_OVER_VOL 0x10000   // override lowest volume
#define BASS_SAMPLE_OVER_POS 0x20000   // override longest playing
#define BASS_SAMPLE_OVER_DIST 0x30000  // override furthest from listener (3D only)

#define BASS_STREAM_PRESCAN 0x20000    // enable pin-point seeking (MP3/MP2/MP1)
#define BASS_STREAM_AUTOFREE 0x40000   // automatically free the stream when it stops
#define BASS_STREAM_RESTRATE 0x80000   // restrict the download rate of internet streams
#define BASS_STREAM_BLOCK 0x100000     // download/play internet streams in small blocks
#define BASS_STREAM_DECODE 0x200000    // don't play the stream, only allow decoding
#define BASS_STREAM_META 0x400000      // request metadata from a Shoutcast stream
#define BASS_STREAM_FILEPROC 0x800000  // use a STREAMFILEPROC callback

// BASS_ChannelIsActive results
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2
#define BASS_ACTIVE_PAUSED 3

// BASS_ChannelSetSync types
#define BASS_SYNC_POS 0
#define BASS_SYNC_MUSICINST 1
#define BASS_SYNC_END 2
#define BASS_SYNC_MUSICFX 3
#define BASS_SYNC_META 4
#define BASS_SYNC_SLIDE 5
#define BASS_SYNC_STALL 6
#define BASS_SYNC_DOWNLOAD 7
#define BASS_SYNC_MESSAGE 0x20000000  // flag: post a Windows message (not supported)
#define BASS_SYNC_MIXTIME 0x40000000  // flag: sync at mixtime, else at playtime
#define BASS_SYNC_ONETIME 0x80000000  // flag: sync only once, else continuously

// 3D channel modes
#define BASS_3DMODE_NORMAL 0
#define BASS_3DMODE_RELATIVE 1
#define BASS_3DMODE_OFF 2

typedef struct {
    DWORD size;       // size of this record (set this before calling)
    DWORD flags;      // device capabilities (DSCAPS_xxx)
    DWORD hwsize;     // size of total device hardware memory
    DWORD hwfree;     // size of free device hardware memory
    DWORD freesam;    // number of free sample slots in the hardware
    DWORD free3d;     // number of free 3D sample slots in the hardware
    DWORD minrate;    // min sample rate supported by the hardware
    DWORD maxrate;    // max sample rate supported by the hardware
    BOOL eax;         // device supports EAX? (always FALSE if BASS_DEVICE_3D was not used)
    DWORD minbuf;     // recommended minimum buffer length in ms
    DWORD dsver;      // DirectSound version
    DWORD latency;    // delay (in ms) before start of playback
    DWORD initflags;  // BASS_Init "flags" parameter
    DWORD speakers;   // number of speakers available
    DWORD driver;     // driver
} BASS_INFO;

typedef struct {
    DWORD size;     // size of this record (set this before calling)
    DWORD flags;    // device capabilities (DSCCAPS_xxx)
    DWORD formats;  // supported standard formats (WAVE_FORMAT_xxx)
    DWORD inputs;   // number of inputs
    BOOL singlein;  // TRUE = only one input can be active at a time
} BASS_RECORDINFO;

// A sample's default attributes, read and written by BASS_SampleGetInfo and
// BASS_SampleSetInfo. New channels of the sample start with them.
typedef struct {
    DWORD freq;    // default playback rate
    DWORD volume;  // default volume (0-100)
    int pan;       // default pan (-100 = left, 0 = middle, 100 = right)
    DWORD flags;   // BASS_SAMPLE_xxx flags
    DWORD length;  // length in bytes (of 16-bit data)
    DWORD max;     // maximum simultaneous playbacks
    // default 3D attributes, used when BASS_SAMPLE_3D is in flags
    DWORD mode3d;   // BASS_3DMODE_xxx mode
    float mindist;  // minimum distance
    float maxdist;  // maximum distance
    DWORD iangle;   // angle of inside projection cone
    DWORD oangle;   // angle of outside projection cone
    DWORD outvol;   // delta-volume outside the projection cone
    // voice allocation and management defaults
    DWORD vam;       // BASS_VAM_xxx flags
    DWORD priority;  // priority (0 = lowest, 0xffffffff = highest)
} BASS_SAMPLE;

typedef struct {
    DWORD freq;   // default playback rate
    DWORD chans;  // channels
    DWORD flags;  // BASS_SAMPLE/STREAM/MUSIC flags
    DWORD ctype;  // type of channel
} BASS_CHANNELINFO;

typedef struct BASS_3DVECTOR {
    float x;  // +  = right, - = left
    float y;  // +  = up, - = down
    float z;  // +  = front, - = behind
} BASS_3DVECTOR;

// Callbacks
typedef DWORD(CALLBACK STREAMPROC)(HSTREAM handle, void* buffer, DWORD length, DWORD user);
typedef DWORD(CALLBACK STREAMFILEPROC)(DWORD action, DWORD param1, DWORD param2, DWORD user);
typedef void(CALLBACK DOWNLOADPROC)(void* buffer, DWORD length, DWORD user);
// A sync procedure runs on the library's own mixing thread. It may call the
// library (for example to start another stream, which then sounds from the
// very next sample frame), but must return quickly.
typedef void(CALLBACK SYNCPROC)(HSYNC handle, DWORD channel, DWORD data, DWORD user);
typedef void(CALLBACK DSPPROC)(HDSP handle, DWORD channel, void* buffer, DWORD length, DWORD user);
typedef BOOL(CALLBACK RECORDPROC)(void* buffer, DWORD length, DWORD user);

// Configuration and the output device
BASSDEF(DWORD) BASS_SetConfig(DWORD option, DWORD value);
BASSDEF(DWORD) BASS_GetConfig(DWORD option);
BASSDEF(DWORD) BASS_GetVersion(void);
BASSDEF(char*) BASS_GetDeviceDescription(DWORD device);
BASSDEF(DWORD) BASS_ErrorGetCode(void);
// device -1 or 1: the default output. Opens it at `freq` Hz, stereo.
BASSDEF(BOOL) BASS_Init(int device, DWORD freq, DWORD flags, HWND win, GUID* clsid);
BASSDEF(BOOL) BASS_SetDevice(DWORD device);
BASSDEF(DWORD) BASS_GetDevice(void);
BASSDEF(BOOL) BASS_Free(void);
BASSDEF(void*) BASS_GetDSoundObject(DWORD object);
BASSDEF(BOOL) BASS_GetInfo(BASS_INFO* info);
BASSDEF(BOOL) BASS_Update(void);
BASSDEF(float) BASS_GetCPU(void);
BASSDEF(BOOL) BASS_Start(void);
BASSDEF(BOOL) BASS_Stop(void);
BASSDEF(BOOL) BASS_Pause(void);
// The master volume, 0-100, of this library's output only.
BASSDEF(BOOL) BASS_SetVolume(DWORD volume);
BASSDEF(DWORD) BASS_GetVolume(void);

// 3D and EAX
BASSDEF(BOOL) BASS_Set3DFactors(float distf, float rollf, float doppf);
BASSDEF(BOOL) BASS_Get3DFactors(float* distf, float* rollf, float* doppf);
BASSDEF(BOOL)
BASS_Set3DPosition(const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel, const BASS_3DVECTOR* front,
                   const BASS_3DVECTOR* top);
BASSDEF(BOOL) BASS_Get3DPosition(BASS_3DVECTOR* pos, BASS_3DVECTOR* vel, BASS_3DVECTOR* front, BASS_3DVECTOR* top);
BASSDEF(void) BASS_Apply3D(void);
BASSDEF(BOOL) BASS_SetEAXParameters(int env, float vol, float decay, float damp);
BASSDEF(BOOL) BASS_GetEAXParameters(DWORD* env, float* vol, float* decay, float* damp);

// MOD music
BASSDEF(HMUSIC) BASS_MusicLoad(BOOL mem, void* file, DWORD offset, DWORD length, DWORD flags, DWORD freq);
BASSDEF(void) BASS_MusicFree(HMUSIC handle);
BASSDEF(char*) BASS_MusicGetName(HMUSIC handle);
BASSDEF(QWORD) BASS_MusicGetLength(HMUSIC handle, BOOL playlen);
BASSDEF(DWORD) BASS_MusicSetAttribute(HMUSIC handle, DWORD attrib, DWORD value);
BASSDEF(DWORD) BASS_MusicGetAttribute(HMUSIC handle, DWORD attrib);

// Samples. With mem TRUE, `file` points at `length` bytes of an Ogg Vorbis
// file (offset is added to the pointer); else it is a path, read from
// `offset` for `length` bytes (0 = to the end). The data is decoded at load.
BASSDEF(HSAMPLE) BASS_SampleLoad(BOOL mem, void* file, DWORD offset, DWORD length, DWORD max, DWORD flags);
BASSDEF(void*) BASS_SampleCreate(DWORD length, DWORD freq, DWORD max, DWORD flags);
BASSDEF(HSAMPLE) BASS_SampleCreateDone(void);
BASSDEF(void) BASS_SampleFree(HSAMPLE handle);
BASSDEF(BOOL) BASS_SampleGetInfo(HSAMPLE handle, BASS_SAMPLE* info);
BASSDEF(BOOL) BASS_SampleSetInfo(HSAMPLE handle, BASS_SAMPLE* info);
BASSDEF(HCHANNEL) BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew);
BASSDEF(BOOL) BASS_SampleStop(HSAMPLE handle);

// Streams. A memory stream reads its block in place while it plays: the block
// must stay valid until BASS_StreamFree.
BASSDEF(HSTREAM) BASS_StreamCreate(DWORD freq, DWORD flags, STREAMPROC* proc, DWORD user);
BASSDEF(HSTREAM) BASS_StreamCreateFile(BOOL mem, void* file, DWORD offset, DWORD length, DWORD flags);
BASSDEF(HSTREAM) BASS_StreamCreateURL(char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, DWORD user);
BASSDEF(HSTREAM) BASS_StreamCreateFileUser(BOOL buffered, DWORD flags, STREAMFILEPROC* proc, DWORD user);
BASSDEF(void) BASS_StreamFree(HSTREAM handle);
BASSDEF(QWORD) BASS_StreamGetLength(HSTREAM handle);
BASSDEF(char*) BASS_StreamGetTags(HSTREAM handle, DWORD tags);
BASSDEF(DWORD) BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);

// Recording
BASSDEF(char*) BASS_RecordGetDeviceDescription(DWORD devnum);
BASSDEF(BOOL) BASS_RecordInit(int device);
BASSDEF(BOOL) BASS_RecordSetDevice(DWORD device);
BASSDEF(DWORD) BASS_RecordGetDevice(void);
BASSDEF(BOOL) BASS_RecordFree(void);
BASSDEF(BOOL) BASS_RecordGetInfo(BASS_RECORDINFO* info);
BASSDEF(char*) BASS_RecordGetInputName(int input);
BASSDEF(BOOL) BASS_RecordSetInput(int input, DWORD setting);
BASSDEF(DWORD) BASS_RecordGetInput(int input);
BASSDEF(HRECORD) BASS_RecordStart(DWORD freq, DWORD flags, RECORDPROC* proc, DWORD user);

// Channels: streams and the channels of samples.
BASSDEF(float) BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
BASSDEF(QWORD) BASS_ChannelSeconds2Bytes(DWORD handle, float pos);
BASSDEF(DWORD) BASS_ChannelGetDevice(DWORD handle);
BASSDEF(DWORD) BASS_ChannelIsActive(DWORD handle);
BASSDEF(BOOL) BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
BASSDEF(BOOL) BASS_ChannelSetFlags(DWORD handle, DWORD flags);
BASSDEF(BOOL) BASS_ChannelPreBuf(DWORD handle);
BASSDEF(BOOL) BASS_ChannelPlay(DWORD handle, BOOL restart);
BASSDEF(BOOL) BASS_ChannelStop(DWORD handle);
BASSDEF(BOOL) BASS_ChannelPause(DWORD handle);
// freq: 100-100000 Hz, 0 = the original rate, -1 = unchanged. volume: 0-100,
// -1 = unchanged. pan: -100 (left) to 100 (right), -101 or -1 = unchanged.
BASSDEF(BOOL) BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan);
BASSDEF(BOOL) BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan);
BASSDEF(BOOL) BASS_ChannelSlideAttributes(DWORD handle, int freq, int volume, int pan, DWORD time);
BASSDEF(DWORD) BASS_ChannelIsSliding(DWORD handle);
BASSDEF(BOOL)
BASS_ChannelSet3DAttributes(DWORD handle, int mode, float min, float max, int iangle, int oangle, int outvol);
BASSDEF(BOOL)
BASS_ChannelGet3DAttributes(DWORD handle, DWORD* mode, float* min, float* max, DWORD* iangle, DWORD* oangle,
                            DWORD* outvol);
BASSDEF(BOOL)
BASS_ChannelSet3DPosition(DWORD handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                          const BASS_3DVECTOR* vel);
BASSDEF(BOOL) BASS_ChannelGet3DPosition(DWORD handle, BASS_3DVECTOR* pos, BASS_3DVECTOR* orient, BASS_3DVECTOR* vel);
BASSDEF(BOOL) BASS_ChannelSetPosition(DWORD handle, QWORD pos);
BASSDEF(QWORD) BASS_ChannelGetPosition(DWORD handle);
BASSDEF(DWORD) BASS_ChannelGetLevel(DWORD handle);
BASSDEF(DWORD) BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
// Only BASS_SYNC_END is supported (with the MIXTIME and ONETIME flags).
BASSDEF(HSYNC) BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, DWORD user);
BASSDEF(BOOL) BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
BASSDEF(HDSP) BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, DWORD user, int priority);
BASSDEF(BOOL) BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp);
BASSDEF(HFX) BASS_ChannelSetFX(DWORD handle, DWORD type, DWORD priority);
BASSDEF(BOOL) BASS_ChannelRemoveFX(DWORD handle, HFX fx);
BASSDEF(BOOL) BASS_ChannelSetEAXMix(DWORD handle, float mix);
BASSDEF(BOOL) BASS_ChannelGetEAXMix(DWORD handle, float* mix);
BASSDEF(BOOL) BASS_ChannelSetLink(DWORD handle, DWORD chan);
BASSDEF(BOOL) BASS_ChannelRemoveLink(DWORD handle, DWORD chan);
BASSDEF(BOOL) BASS_FXSetParameters(HFX handle, void* par);
BASSDEF(BOOL) BASS_FXGetParameters(HFX handle, void* par);

#endif
