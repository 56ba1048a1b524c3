// The registry's file: where it lives, reading it into a Store, and replacing
// it safely. Every process that saves takes an exclusive lock on the file's
// folder, so that its read, replay and replace are one step among them all.
#pragma once

#include <string>

#include "win32/registry_format.h"

namespace kwin::registry {

// $XDG_CONFIG_HOME/kestrune, else ~/.config/kestrune.
std::string ConfigFolder();

enum class ReadResult { Ok, Missing, Damaged };

// Damaged: the file could not be read or parsed (`error` says why), and
// `store` is left empty.
ReadResult ReadFile(const std::string& file, Store& store, std::string& error);

// Creates `path` and the folders above it (mode 0700); false with errno set.
bool MakeFolders(const std::string& path);

// An exclusive flock on a folder for as long as the object lives.
class FolderLock {
public:
    // On failure Held() is false and errno tells why.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return dirFd >= 0; }
    int Fd() const { return dirFd; }

private:
    int dirFd;
};

// Replaces `file` (in the folder `lock` holds) with `text` through a fully
// written and synced temporary file; with keepOldAsDamaged the old file is
// kept beside it as FILE.damaged. False, with errno set, when the file could
// not be written (the old one is then as it was).
bool ReplaceFile(const std::string& file, const std::string& text, bool keepOldAsDamaged, const FolderLock& lock);

}  // namespace kwin::registry
