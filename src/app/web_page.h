// The page the configuration dialog's "Visit..." button opens: the "WebPage"
// string under the settings key when the user set one, otherwise the README
// page shipped with the program.
#pragma once

#include <string>

// The shipped page for a program at `programPath`: "README.html" beside the
// program (a build tree, or a Windows installation), else the installed
// documentation two folders up ("<prefix>/share/doc/kestrune/README.html" for
// "<prefix>/libexec/xscreensaver/kestrune"). Empty when neither exists.
std::string ShippedWebPage(const std::string& programPath);

// The page to open; empty when there is none.
std::string WebPage();
