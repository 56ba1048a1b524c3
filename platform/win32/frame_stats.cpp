// KESTRUNE_FRAME_STATS: a diagnostic record of a run, one line per presented
// frame, for measuring the show from outside the process. Each line holds the
// frame's number and, taken as its Present ends, the monotonic clock (the same
// clock in every process of the machine, so that a caller can set it against
// the moment it started the program), the CPU time of the whole process (all
// threads, the rasteriser's included) and that of the presenting thread alone
// (what a machine whose GPU draws would still pay), all in nanoseconds, and
// last the part of that thread's time the Direct3D stand-in spent inside the
// GL driver's drawing calls (which a GPU would take over; see
// AddDriverThreadCpu). Lines go out as they are made, so that a run that ends
// abruptly keeps its record.
#include <windows.h>

#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "win32/window_system.h"

namespace kwin {
namespace {

std::mutex g_statsLock;
std::atomic<bool> g_statsConfigured{false};
FILE* g_stats = nullptr;
std::atomic<bool> g_statsActive{false};
std::atomic<long long> g_driverCpu{0};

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
        const char* path = std::getenv("KESTRUNE_FRAME_STATS");
        if (path && *path) {
            g_stats = std::fopen(path, "we");
            if (!g_stats)
                std::fprintf(stderr, "kestrune: cannot write KESTRUNE_FRAME_STATS=%s\n", path);
            else
                std::fputs("# frame monotonic_ns process_cpu_ns thread_cpu_ns driver_thread_cpu_ns\n", g_stats);
        }
        g_statsActive = g_stats != nullptr;
        g_statsConfigured = true;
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
    std::fprintf(file, "%lu %lld %lld %lld %lld\n", frame, now, process, thread, g_driverCpu.load());
    std::fflush(file);
}

void ReloadFrameStatsFromEnvironment()
{
    std::lock_guard<std::mutex> lock(g_statsLock);
    if (g_stats)
        std::fclose(g_stats);
    g_stats = nullptr;
    g_statsConfigured = false;
    g_statsActive = false;
    g_driverCpu = 0;
}

bool FrameStatsActive()
{
    if (!g_statsConfigured) {
        std::lock_guard<std::mutex> lock(g_statsLock);
        StatsFile();
    }
    return g_statsActive;
}

void AddDriverThreadCpu(long long nanoseconds) { g_driverCpu += nanoseconds; }

}  // namespace kwin
