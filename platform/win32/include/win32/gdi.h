// Win32 stand-in: gdi declarations (filled in as the program needs them).
#pragma once
