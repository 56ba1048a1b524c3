// Win32 stand-in: registry declarations (filled in as the program needs them).
#pragma once
