// A desktop of a test's own on the headless window backend: no windows,
// timers or messages left from before, the monitors back to their default,
// the settings (XDG_CONFIG_HOME) in a fresh scratch folder and the windows
// published for other processes in a folder below it. The destructor
// destroys the windows and removes the folder with everything in it.
//
// A fixture holds one as a member, so that every test starts on a clean one:
//     testsupport::IsolatedDesktop desktop;
#pragma once

#include "scratch_dir.h"

#include <filesystem>
#include <string>

namespace testsupport {

class IsolatedDesktop {
public:
    explicit IsolatedDesktop(const std::string& tag = "kestrune-desktop");
    ~IsolatedDesktop();
    IsolatedDesktop(const IsolatedDesktop&) = delete;
    IsolatedDesktop& operator=(const IsolatedDesktop&) = delete;

    // The settings folder, XDG_CONFIG_HOME.
    const std::filesystem::path& Root() const { return root_.Path(); }
    // Where the windows are published.
    std::filesystem::path Windows() const { return root_ / "windows"; }
    // The registry stand-in's file.
    std::filesystem::path RegistryFile() const { return root_ / "kestrune" / "registry.ini"; }

private:
    ScratchDir root_;
};

}  // namespace testsupport
