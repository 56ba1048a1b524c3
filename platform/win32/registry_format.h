// The registry's keys and values in memory and the text format of its file
// (described in win32/registry.h): reading and writing the text, with no file,
// lock or process state involved.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace kwin::registry {

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::string path;           // as first written; compared without case
    std::vector<Value> values;  // in insertion order, so the file reads the way it was written
};

// Key paths and value names compare without ASCII case.
bool SameText(std::string_view a, std::string_view b);

// Drops empty components, so "A\\B\" and "A\B" name the same key.
std::string NormalisePath(std::string_view path);
std::string JoinPath(const std::string& base, std::string_view sub);

struct Store {
    std::vector<Key> keys;  // sorted by path, without case

    Key* Find(const std::string& path);
    // A key exists when it was written itself or when one below it was.
    bool Exists(const std::string& path) const;
    Key& Create(const std::string& path);
    static Value* FindValue(Key& key, std::string_view name);
    void Set(const std::string& path, const std::string& name, DWORD type, std::vector<BYTE> data);
    bool Delete(const std::string& path, const std::string& name);
};

// The file's text for `store`.
std::string Serialise(const Store& store);

// Adds the keys and values of `text` to `store`; false, with the line and the
// reason in `error`, at the first line that cannot be read (`store` then holds
// what came before it).
bool Parse(std::string_view text, Store& store, std::string& error);

}  // namespace kwin::registry
