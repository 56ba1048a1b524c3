// The diagnostic log: one plain line per start-up or shutdown step, behind a
// switch that is off in the shipped configuration.
#pragma once

#include <windows.h>

#include <fstream>

struct Log {
    std::ofstream file;
    BYTE isOpen;   // the file is open and "Log started" written
    BYTE enabled;  // copied from the application's switch before the first Open

    Log();

    // Creates (or replaces) fileName in the current directory. When that
    // fails, a message box says so once and every later Write is dropped.
    void Open(const char* fileName);
    // Writes line and a line end; an empty line writes an empty line.
    void Write(const char* line);
    // Writes an empty line and "Log finished" and closes the file.
    void Close();
};
