// Win32 stand-in: WINMM's clock.
#pragma once

extern "C" {

typedef UINT MMRESULT;
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97

// Milliseconds on a monotonic clock, wrapping at 2^32. Headless runs with
// KESTRUNE_FRAME_MS advance it by a fixed step per presented frame instead.
DWORD WINAPI timeGetTime(void);
MMRESULT WINAPI timeBeginPeriod(UINT period);
MMRESULT WINAPI timeEndPeriod(UINT period);

}  // extern "C"
