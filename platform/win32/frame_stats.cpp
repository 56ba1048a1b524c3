// KESTRUNE_FRAME_STATS: a diagnostic record of a run, one line per presented
// frame, for measuring the show from outside the process. Each line holds the
// frame's number and, taken as its Present ends, the monotonic clock (the same
// clock in every process of the machine, so that a caller can set it against
// the moment it started the program), the CPU time of the whole process (all
// threads, the rasteriser's included) and that of the presenting thread alone
// (what a machine whose GPU draws would still pay), all in nanoseconds. Lines
// go out as they are made, so that a run that ends abruptly keeps its record.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "win32/window_system.h"

namespace kwin {
namespace {

std::mutex g_statsLock;
bool g_statsConfigured = false;
FILE* g_stats = nullptr;

long long Nanoseconds(clockid_t clock)
{
    timespec ts;
    if (clock_gettime(clock, &ts) != 0)
        return -1;
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

FILE* StatsFile()
{
    if (!g_statsConfigured) {
        g_statsConfigured = true;
        const char* path = std::getenv("KESTRUNE_FRAME_STATS");
        if (path && *path) {
            g_stats = std::fopen(path, "we");
            if (!g_stats)
                std::fprintf(stderr, "kestrune: cannot write KESTRUNE_FRAME_STATS=%s\n", path);
            else
                std::fputs("# frame monotonic_ns process_cpu_ns thread_cpu_ns\n", g_stats);
        }
    }
    return g_stats;
}

}  // namespace

void RecordFrameStats(unsigned long frame)
{
    std::lock_guard<std::mutex> lock(g_statsLock);
    FILE* file = StatsFile();
    if (!file)
        return;
    // Thread first: the other two readings then include the cost of taking it.
    const long long thread = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    const long long process = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const long long now = Nanoseconds(CLOCK_MONOTONIC);
    std::fprintf(file, "%lu %lld %lld %lld\n", frame, now, process, thread);
    std::fflush(file);
}

void ReloadFrameStatsFromEnvironment()
{
    std::lock_guard<std::mutex> lock(g_statsLock);
    if (g_stats)
        std::fclose(g_stats);
    g_stats = nullptr;
    g_statsConfigured = false;
}

}  // namespace kwin
