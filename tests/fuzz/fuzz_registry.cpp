// Feeds arbitrary text to the registry file's parser. Text that parses is
// written out and read again: the second reading must hold the same keys with
// the same values in the same order, and writing it gives the same text.
#include "win32/registry_format.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool SameValues(const kwin::registry::Key& a, const kwin::registry::Key& b)
{
    if (a.values.size() != b.values.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i) {
        const kwin::registry::Value& x = a.values[i];
        const kwin::registry::Value& y = b.values[i];
        if (x.name != y.name || x.type != y.type || x.data != y.data)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kwin::registry;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Store first;
    std::string error;
    if (!Parse(text, first, error)) {
        Check(error.compare(0, 5, "line ") == 0);
        return 0;
    }
    const std::string written = Serialise(first);
    Store second;
    Check(Parse(written, second, error));

    // A key without values is left out of the text when a key below it is
    // written; it still exists through that key.
    for (const Key& key : first.keys) {
        Check(second.Exists(key.path));
        const Key* again = second.Find(key.path);
        if (!again) {
            Check(key.values.empty());
            continue;
        }
        Check(again->path == key.path && SameValues(key, *again));
    }
    for (const Key& key : second.keys)
        Check(first.Find(key.path) != nullptr);
    Check(Serialise(second) == written);
    return 0;
}
