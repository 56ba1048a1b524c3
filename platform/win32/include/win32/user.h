// Win32 stand-in: user declarations (filled in as the program needs them).
#pragma once
