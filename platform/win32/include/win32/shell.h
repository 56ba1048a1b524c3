// Win32 stand-in: shell declarations (filled in as the program needs them).
#pragma once
