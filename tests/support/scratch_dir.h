// A folder of a test's own: made fresh under $TMPDIR (the system's temporary
// folder when it is unset) with a unique name, so that two runs on one
// machine never share it, and removed with everything in it by the
// destructor.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class ScratchDir {
public:
    // `tag` starts the folder's name, to tell whose it is when one is left.
    explicit ScratchDir(const std::string& tag = "kestrune");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string String() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // Every file and folder below it, relative to it, sorted.
    std::vector<std::string> List() const;

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
