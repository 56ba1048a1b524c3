/* The one build of stb_vorbis's implementation, from the system's copy of
   its header (Debian's libstb-dev), for the Windows decoder. Its options come
   from the build, so that every file that includes the header sees the same
   declarations. */
#include <stb_vorbis.h>
