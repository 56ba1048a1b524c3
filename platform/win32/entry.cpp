// The process entry point: records the arguments for GetCommandLineA and calls
// the program's WinMain. Built apart from kwin32 (target kwin32_entry), so that
// programs with a main() of their own, such as the tests, can link the
// library without it.
#include <windows.h>

#include <malloc.h>

#include <string>

#include "win32/process.h"
#include "win32/window_system.h"

int main(int argc, char** argv)
{
    // Blocks of a mebibyte and more (decoded pictures, texture levels, sound
    // buffers) get pages of their own, given back to the system when freed.
    // Left to itself, the C library raises that limit to the largest block
    // freed so far, and the loading's large blocks then stay in the heap,
    // resident, for the rest of the run.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    kwin::SetProcessArguments(argc, argv);
    // The program ends through its own clean-up on SIGTERM and SIGINT, on
    // the desktop and headless alike.
    kwin::CatchStopSignals();
    std::string tail = kwin::CommandLineTail();
    return WinMain(GetModuleHandleA(nullptr), nullptr, tail.data(), SW_SHOWNORMAL);
}
