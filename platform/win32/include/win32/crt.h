// Win32 stand-in: the C runtime functions whose behaviour differs between
// Microsoft's runtime and glibc.
//
// rand/srand: the program's random sequence must be the one Microsoft's
// runtime gives for a seed, so rand and srand are redirected to our own
// generator. <cstdlib> is included first, so that glibc's declarations are
// already seen; after this header every call written rand(), ::rand() or
// std::rand() reaches kwin_rand. RAND_MAX becomes 0x7FFF to match. The
// replacements are our own names, not the runtime's, and keep C++ linkage.
#pragma once

#include <cstdlib>

int kwin_rand();
void kwin_srand(unsigned int seed);

namespace std {
using ::kwin_rand;
using ::kwin_srand;
}  // namespace std

#undef rand
#undef srand
#define rand kwin_rand
#define srand kwin_srand

#undef RAND_MAX
#define RAND_MAX 0x7FFF

// Writes the local time as "hh:mm:ss" (24-hour clock, 9 bytes with the
// terminating zero) into buffer and returns buffer.
extern "C" char* _strtime(char* buffer);
