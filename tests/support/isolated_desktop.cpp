/*
 * Resets the headless window and monitor state, makes the windows folder inside a fresh scratch
 * root, and points XDG_CONFIG_HOME and the window directory at it.
 */
#include "isolated_desktop.h"

#include "win32/test_hooks.h"

#include <cstdlib>

namespace testsupport {

IsolatedDesktop::IsolatedDesktop(const std::string& tag) : root_(tag)
{
    kwin::test::Reset();
    kwin::test::ResetMonitors();
    std::filesystem::create_directories(Windows());
    setenv("XDG_CONFIG_HOME", Root().c_str(), 1);
    kwin::test::SetWindowDirectory(Windows().string());
}

IsolatedDesktop::~IsolatedDesktop() { kwin::test::Reset(); }

}  // namespace testsupport
