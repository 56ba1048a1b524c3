// Feeds arbitrary bytes to the dialog-template reader (DIALOG and DIALOGEX
// layouts). A template that reads reads the same with bytes after it, and
// holds no more items than its bytes can describe.
#include "win32/dialog.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool SameItem(const kwin::dialogs::ItemTemplate& a, const kwin::dialogs::ItemTemplate& b)
{
    return a.style == b.style && a.exStyle == b.exStyle && a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy &&
           a.id == b.id && a.className == b.className && a.classAtom == b.classAtom && a.title == b.title &&
           a.titleOrdinal == b.titleOrdinal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kwin::dialogs::DialogTemplate;
    DialogTemplate t;
    if (!kwin::dialogs::ParseTemplate(data, size, t))
        return 0;
    // An item takes at least 24 bytes: its styles, position and size, id,
    // and the class, title and extra-data words.
    Check(t.items.size() <= size / 24);

    std::vector<uint8_t> longer(data, data + size);
    longer.insert(longer.end(), {0xFF, 0xFF, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00});
    DialogTemplate again;
    Check(kwin::dialogs::ParseTemplate(longer.data(), longer.size(), again));
    Check(again.style == t.style && again.exStyle == t.exStyle && again.x == t.x && again.y == t.y &&
          again.cx == t.cx && again.cy == t.cy && again.title == t.title && again.points == t.points &&
          again.font == t.font && again.items.size() == t.items.size());
    for (size_t i = 0; i < t.items.size(); ++i)
        Check(SameItem(t.items[i], again.items[i]));
    return 0;
}
