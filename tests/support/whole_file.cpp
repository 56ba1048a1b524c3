/*
 * Reads a file whole, in binary, into a string, and writes a string to a file after making its
 * parent folders, truncating any earlier contents.
 */
#include "whole_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A stream that could not be opened gives no bytes, so the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testsupport
