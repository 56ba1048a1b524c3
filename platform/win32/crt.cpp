// The C runtime pieces of crt.h.
#include <windows.h>

#include <cstdio>
#include <ctime>

namespace {
// Microsoft's linear congruential generator: one state per process, starting
// at 1 so that a program that never seeds sees the usual sequence.
uint32_t randState = 1;
}  // namespace

int kwin_rand()
{
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

void kwin_srand(unsigned int seed) { randState = seed; }

char* _strtime(char* buffer)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(buffer, 9, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}
