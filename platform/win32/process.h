// The process's arguments, recorded by the entry point for GetCommandLineA.
#pragma once
#include <string>

namespace kwin {

void SetProcessArguments(int argc, const char* const* argv);
// The command line after the program name and the blanks that follow it: what
// WinMain receives.
std::string CommandLineTail();

}  // namespace kwin
