// Win32 stand-in: kernel declarations (filled in as the program needs them).
#pragma once
