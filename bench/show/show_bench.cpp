// The whole show as a user's machine runs it: whole-process runs of the built
// program, headless, from its start, with the fixed frame clock. Each run is
// one repetition; Google Benchmark reports the median of the runs.
//
// Figures (counters):
//   wall_ms, cpu_ms, thread_ms  per frame over the frames after the first scene
//                               frame: wall time, process CPU (all threads,
//                               llvmpipe's included) and CPU of the thread that
//                               presents
//   outside_gl_ms               per frame: the presenting thread's CPU less
//                               what it spent inside the GL driver's draws and
//                               clears (vertex shading, clipping and binning,
//                               which llvmpipe does on the calling thread and a
//                               GPU takes over): an estimate of what a machine
//                               with a GPU pays. The program's own uploads,
//                               state and uniform calls stay in it, and so
//                               does about half the cost of timing each draw
//                               (two thread-clock reads). -1 for a program that
//                               does not record it.
//   start_s, start_cpu_s        start of the process to the first scene frame
//                               presented, in wall time and in process CPU
//   start_thread_s              the same in CPU of the presenting thread, the
//                               one that loads (work handed to other threads,
//                               such as texture encoding, is not in it); -1 for
//                               a program that does not record it
//   peak_rss_MB                 the run's peak resident memory
//
// wall_ms and cpu_ms come from two whole runs, one to the first scene frame
// and one past it: headless, Present waits only for the frame two before it,
// so the program's own record of each Present (KESTRUNE_FRAME_STATS) can miss
// work of the frames still pending. That record gives thread_ms and the moment of
// the first scene frame; a program that does not write it (an older build)
// gets start_s from the short run (exit included) and thread_ms -1.
//
// Settings (environment):
//   KESTRUNE_SHOW_PROGRAM  the program to run (the one this build made)
//   KESTRUNE_SHOW_FRAMES   frames measured after the first scene frame (300)
//   KESTRUNE_SHOW_RUNS     runs per figure (3)
//   KESTRUNE_SHOW_LONG_MS  frame step of the long run, which shows ten minutes
//                          of show in 600 frames at 1920 x 1080 (1000)
//   KESTRUNE_SHOW_OUTSIDE  1: start_s from the short run even for a program
//                          that writes its record, to compare with an older
//                          build alike
// Every run gets a scratch HOME, TMPDIR and runtime folder, SDL's dummy audio
// driver, and a calendar clock that stands still, so that every run is dealt
// the same shots. Mesa's shader cache is one folder for the whole bench,
// warmed by an unmeasured run, except in the cold start-up figure, whose every
// run starts with an empty cache. Select with --benchmark_filter, e.g.
// `show_bench --benchmark_filter=Show/800`.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The loading screen presents its picture twice (both buffers of the flip
// chain); the show's first frame is the third presented.
constexpr int kLoadingFrames = 2;

int Setting(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text && *text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

std::string Program()
{
    const char* text = std::getenv("KESTRUNE_SHOW_PROGRAM");
    return text && *text ? text : KESTRUNE_PROGRAM;
}

long long MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A folder of the bench's own under TMPDIR; main removes it at the end.
const fs::path& Scratch()
{
    static const fs::path* root = [] {
        std::string pattern = (fs::temp_directory_path() / "kestrune-show-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return new fs::path(pattern);
    }();
    return *root;
}

struct Frame {
    long long monotonic = 0, process = 0, thread = 0, driver = -1;
};

struct Run {
    bool ok = false;
    std::string error;
    long long startNs = 0;      // the monotonic clock as the program was started
    double wallS = 0;           // start to exit
    double cpuS = 0;            // user and system time of the whole process
    double peakRssMB = 0;       // as the kernel counts it (ru_maxrss)
    std::vector<Frame> frames;  // from its statistics file; empty without one
};

struct RunOptions {
    int width = 800, height = 600;
    int frameMs = 100;
    int frames = 0;  // presented frames before the program ends
    bool coldShaderCache = false;
};

Run RunShow(const RunOptions& o)
{
    static int serial = 0;
    const fs::path dir = Scratch() / ("run-" + std::to_string(++serial));
    fs::create_directories(dir / "windows");
    const fs::path shaderCache = o.coldShaderCache ? dir / "shader-cache" : Scratch() / "shader-cache";
    const fs::path stats = dir / "stats.txt";

    // The caller's environment, less what would make a run differ, plus the
    // controls of a headless repeatable run.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq)
            env[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const char* name : {"KESTRUNE_CAPTURE_DIR", "KESTRUNE_CAPTURE_EVERY", "KESTRUNE_CLOCK_START",
                             "KESTRUNE_GL_DEBUG", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY"})
        env.erase(name);
    env["HOME"] = dir.string();
    env["TMPDIR"] = dir.string();
    env["XDG_RUNTIME_DIR"] = dir.string();
    env["KESTRUNE_WINDOW_DIR"] = (dir / "windows").string();
    env["KESTRUNE_HEADLESS"] = "1";
    env["KESTRUNE_MONITORS"] = std::to_string(o.width) + "x" + std::to_string(o.height) + ":native";
    env["KESTRUNE_FRAME_MS"] = std::to_string(o.frameMs);
    env["KESTRUNE_EXIT_AFTER_FRAMES"] = std::to_string(o.frames);
    env["KESTRUNE_FRAME_STATS"] = stats.string();
    env["SDL_AUDIODRIVER"] = "dummy";
    env["MESA_SHADER_CACHE_DIR"] = shaderCache.string();
    env["LD_PRELOAD"] = FIXED_CALENDAR_LIBRARY;
    std::vector<std::string> lines;
    for (const auto& [name, value] : env)
        lines.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& line : lines)
        envp.push_back(line.data());
    envp.push_back(nullptr);

    const std::string program = Program();
    std::string saverSwitch = "/s";
    char* argv[] = {const_cast<char*>(program.c_str()), saverSwitch.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    Run run;
    pid_t pid = 0;
    run.startNs = MonotonicNs();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.error = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallS = 1e-9 * double(MonotonicNs() - run.startNs);
    run.cpuS = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.peakRssMB = double(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream err(dir / "stderr.txt");
        std::stringstream text;
        text << err.rdbuf();
        run.error = program + " ended with status " + std::to_string(status) + ": " + text.str();
        return run;
    }
    std::ifstream in(stats);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        unsigned long number = 0;
        Frame f;
        if (fields >> number >> f.monotonic >> f.process >> f.thread && number == run.frames.size() + 1) {
            if (!(fields >> f.driver))
                f.driver = -1;
            run.frames.push_back(f);
        }
    }
    run.ok = true;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return run;
}

// One run at the given size, reported as the counters listed at the top.
bool MeasureShow(benchmark::State& st, RunOptions o)
{
    const int measured = Setting("KESTRUNE_SHOW_FRAMES", 300);
    const int first = kLoadingFrames + 1;
    o.frames = first + measured;
    const Run run = RunShow(o);
    if (!run.ok) {
        st.SkipWithError(run.error.c_str());
        return false;
    }
    // Wall time and process CPU per frame always come from the difference of
    // two whole runs: headless, Present waits only for the frame two before
    // it, so work of the measured frames can still be pending (or done by the
    // rasteriser's threads) after the last Present the record shows.
    RunOptions shortRun = o;
    shortRun.frames = first;
    const Run s = RunShow(shortRun);
    if (!s.ok) {
        st.SkipWithError(s.error.c_str());
        return false;
    }
    const double wall = 1e3 * (run.wallS - s.wallS) / measured;
    const double cpu = 1e3 * (run.cpuS - s.cpuS) / measured;
    double thread = -1, outside = -1, start = s.wallS, startCpu = s.cpuS, startThread = -1;
    if (run.frames.size() >= size_t(o.frames) && Setting("KESTRUNE_SHOW_OUTSIDE", 0) != 1) {
        const Frame& a = run.frames[first - 1];
        const Frame& b = run.frames[o.frames - 1];
        thread = 1e-6 * double(b.thread - a.thread) / measured;
        if (a.driver >= 0 && b.driver >= 0)
            outside = thread - 1e-6 * double(b.driver - a.driver) / measured;
        start = 1e-9 * double(a.monotonic - run.startNs);
        startCpu = 1e-9 * double(a.process);
        startThread = 1e-9 * double(a.thread);
    }
    st.SetIterationTime(wall / 1e3);
    st.counters["wall_ms"] = wall;
    st.counters["cpu_ms"] = cpu;
    st.counters["thread_ms"] = thread;
    st.counters["outside_gl_ms"] = outside;
    st.counters["start_s"] = start;
    st.counters["start_cpu_s"] = startCpu;
    st.counters["start_thread_s"] = startThread;
    st.counters["peak_rss_MB"] = run.peakRssMB;
    return true;
}

// Fills the shared shader cache once, so that the measured runs start warm.
void WarmShaderCache()
{
    static bool warm = false;
    if (warm)
        return;
    warm = true;
    RunOptions o;
    o.frames = kLoadingFrames + 30;
    RunShow(o);
}

void BM_Show(benchmark::State& st)
{
    WarmShaderCache();
    RunOptions o;
    o.width = int(st.range(0));
    o.height = int(st.range(1));
    for (auto _ : st)
        if (!MeasureShow(st, o))
            break;
}

// Start-up with no shader compiled before: every GLSL program is built anew.
void BM_ShowStartCold(benchmark::State& st)
{
    RunOptions o;
    o.frames = kLoadingFrames + 1;
    o.coldShaderCache = true;
    for (auto _ : st) {
        const Run run = RunShow(o);
        if (!run.ok) {
            st.SkipWithError(run.error.c_str());
            break;
        }
        const bool own = run.frames.size() >= size_t(o.frames);
        const double start = own ? 1e-9 * double(run.frames.back().monotonic - run.startNs) : run.wallS;
        st.SetIterationTime(start);
        st.counters["start_s"] = start;
        st.counters["start_cpu_s"] = own ? 1e-9 * double(run.frames.back().process) : run.cpuS;
        st.counters["start_thread_s"] = own ? 1e-9 * double(run.frames.back().thread) : -1;
        st.counters["peak_rss_MB"] = run.peakRssMB;
    }
}

// Ten minutes of show at 1920 x 1080 in 600 frames: the peak memory of a long
// run (every shot, the music streaming throughout).
void BM_ShowLong(benchmark::State& st)
{
    WarmShaderCache();
    RunOptions o;
    o.width = 1920;
    o.height = 1080;
    o.frameMs = Setting("KESTRUNE_SHOW_LONG_MS", 1000);
    o.frames = 600000 / o.frameMs;
    for (auto _ : st) {
        const Run run = RunShow(o);
        if (!run.ok) {
            st.SkipWithError(run.error.c_str());
            break;
        }
        st.SetIterationTime(run.wallS);
        st.counters["cpu_s"] = run.cpuS;
        st.counters["peak_rss_MB"] = run.peakRssMB;
    }
}

void Configure()
{
    const int runs = Setting("KESTRUNE_SHOW_RUNS", 3);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
        benchmark::AddCustomContext("load_average_at_start", text);
    }
    benchmark::AddCustomContext("program", Program());
    for (const auto& size : {std::pair{800, 600}, std::pair{1920, 1080}})
        benchmark::RegisterBenchmark("BM_Show", BM_Show)
            ->Args({size.first, size.second})
            ->ArgNames({"w", "h"})
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(runs)
            ->ReportAggregatesOnly(runs > 1);
    benchmark::RegisterBenchmark("BM_ShowStartCold", BM_ShowStartCold)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(runs)
        ->ReportAggregatesOnly(runs > 1);
    benchmark::RegisterBenchmark("BM_ShowLong", BM_ShowLong)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
}

}  // namespace

int main(int argc, char** argv)
{
    Configure();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(Scratch(), ignored);
    return 0;
}
