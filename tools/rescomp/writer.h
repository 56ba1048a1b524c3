// The resource compiler's output: a C++ source that carries the resources
// and registers them with the Win32 stand-in at start-up, and the depfile
// that names what it was made from. File contents are not copied into the
// generated source: the assembler's .incbin pulls them in, so even large
// archives compile quickly.
#pragma once

#include <string>
#include <vector>

#include "resource.h"

namespace rescomp {

// `tag` makes the symbols of one generated source unlike any other's.
std::string Generate(const std::vector<Resource>& resources, const std::string& script, const std::string& tag);
std::string MakeTag(const std::string& output);

// A path as a depfile (Make syntax) writes it.
std::string DepEscape(const std::string& path);

// Writes beside `path` and renames, so that a reader never sees half a file.
void WriteFileAtomically(const std::string& path, const std::string& text);

}  // namespace rescomp
