#include "app/log.h"

namespace {

// Lines end in CR LF on disk, as the log is read on Windows-style tools, and
// each one is flushed so that the file is complete up to the last step even
// when the process dies.
void PutLine(std::ofstream& file, const char* line)
{
    file << line << "\r\n";
    file.flush();
}

}  // namespace

Log::Log() : isOpen(0), enabled(1) {}

void Log::Open(const char* fileName)
{
    if (!enabled)
        return;
    isOpen = 0;
    if (file.is_open())
        file.close();
    file.clear();
    file.open(fileName, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        MessageBoxA(NULL, "Warning", "Cant create log  file", MB_OK);
        return;
    }
    PutLine(file, "Log started");
    PutLine(file, "");
    isOpen = 1;
}

void Log::Write(const char* line)
{
    if (!enabled || !isOpen)
        return;
    PutLine(file, line ? line : "");
}

void Log::Close()
{
    if (!enabled || !isOpen)
        return;
    PutLine(file, "");
    PutLine(file, "Log finished");
    file.close();
    isOpen = 0;
}
