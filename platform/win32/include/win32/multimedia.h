// Win32 stand-in: multimedia declarations (filled in as the program needs them).
#pragma once
