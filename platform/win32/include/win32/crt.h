// Win32 stand-in: crt declarations (filled in as the program needs them).
#pragma once
