// The common controls the program uses: the trackbar's class, messages and
// notification codes, and InitCommonControls. Windows declares them here
// rather than in <windows.h>, so the program includes this header as it would
// on Windows.
#ifndef KESTRUNE_COMMCTRL_H
#define KESTRUNE_COMMCTRL_H

#include <windows.h>

extern "C" {

// Common controls need no set-up here.
void WINAPI InitCommonControls(void);

}  // extern "C"

#define TRACKBAR_CLASSA "msctls_trackbar32"

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)

#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

#endif
