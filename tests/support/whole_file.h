// Whole files read and written in one call, for tests that check what a run
// left on disk.
#pragma once

#include <string>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes the bytes, making the folders above the file first.
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace testsupport
