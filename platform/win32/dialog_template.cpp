// DIALOG and DIALOGEX templates (DLGTEMPLATE and DLGTEMPLATEEX with their
// items) read from a resource's bytes. Every read is checked against the
// resource's size.
#include "win32/dialog.h"

namespace kwin::dialogs {
namespace {

// Reads little-endian 16- and 32-bit fields in order from a byte range. Once a read runs past the
// end, ok stays false and later reads return 0, so a caller can read a whole block and check ok
// once.
struct TemplateReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;

    uint16_t Word()
    {
        if (at + 2 > size) {
            ok = false;
            return 0;
        }
        // The low byte comes first: the bytes 0x34, 0x12 give 0x1234.
        const uint16_t v = uint16_t(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t Dword()
    {
        const uint32_t lo = Word();
        return lo | (uint32_t(Word()) << 16);
    }
    // Rounds up to a multiple of four: 5 becomes 8, and 4 stays 4. Bounds are left to the next
    // read.
    void AlignDword() { at = (at + 3) & ~size_t(3); }
    std::string String()
    {
        std::string out;
        // Reads units until a zero unit. A short read sets ok false and returns the text read so
        // far.
        for (;;) {
            const uint32_t c = Word();
            if (!ok || c == 0)
                return out;
            // UTF-16 to UTF-8; the templates hold no surrogate pairs worth keeping.
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                // For example, 0xE9 becomes 0xC3 0xA9, and 0x20AC becomes 0xE2 0x82 0xAC.
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
    }
    // A name or ordinal field: 0 (none), 0xFFFF then an ordinal, or a string.
    void NameOrOrdinal(std::string* text, int* ordinal)
    {
        *ordinal = -1;
        text->clear();
        if (at + 2 > size) {
            ok = false;
            return;
        }
        // Peeks at the first unit without consuming it, so that in the string case String() reads
        // it as the first character. The ordinal stays -1 unless the marker is 0xFFFF.
        const uint16_t first = uint16_t(data[at] | (data[at + 1] << 8));
        if (first == 0) {
            at += 2;
        } else if (first == 0xFFFF) {
            at += 2;
            *ordinal = Word();
        } else {
            *text = String();
        }
    }
};

}  // namespace

bool ParseTemplate(const uint8_t* data, size_t size, DialogTemplate& out)
{
    TemplateReader r{data, size};
    // A DIALOGEX template opens with version 1 and signature 0xFFFF. Anything else is read again
    // from the start as a plain DIALOG, whose style comes before its extended style.
    const bool extended = size >= 4 && r.Word() == 1 && r.Word() == 0xFFFF;
    if (!extended)
        r.at = 0;
    int count = 0;
    if (extended) {
        r.Dword();  // help id
        out.exStyle = r.Dword();
        out.style = r.Dword();
    } else {
        out.style = r.Dword();
        out.exStyle = r.Dword();
    }
    count = r.Word();
    out.x = int16_t(r.Word());
    out.y = int16_t(r.Word());
    out.cx = int16_t(r.Word());
    out.cy = int16_t(r.Word());
    std::string text;
    int ordinal;
    // The menu and class fields are read only to pass over them; their values are discarded.
    r.NameOrOrdinal(&text, &ordinal);  // menu
    r.NameOrOrdinal(&text, &ordinal);  // class
    out.title = r.String();
    if (out.style & DS_SETFONT) {
        out.points = r.Word();
        if (extended) {
            r.Word();  // weight
            r.Word();  // italic, character set
        }
        out.font = r.String();
    }
    // A short header fails here, before any item is added, though out may already hold fields read
    // so far.
    if (!r.ok)
        return false;
    for (int i = 0; i < count; ++i) {
        // Each item starts on a four-byte boundary of the resource.
        r.AlignDword();
        ItemTemplate item;
        if (extended) {
            r.Dword();  // help id
            item.exStyle = r.Dword();
            item.style = r.Dword();
        } else {
            item.style = r.Dword();
            item.exStyle = r.Dword();
        }
        item.x = int16_t(r.Word());
        item.y = int16_t(r.Word());
        item.cx = int16_t(r.Word());
        item.cy = int16_t(r.Word());
        // Extended items carry a signed 32-bit id and plain ones a signed 16-bit id, so a plain
        // 0xFFFF reads as -1.
        item.id = extended ? int(int32_t(r.Dword())) : int(int16_t(r.Word()));
        r.NameOrOrdinal(&item.className, &item.classAtom);
        r.NameOrOrdinal(&item.title, &item.titleOrdinal);
        // Skips the item's creation data by its byte count. This jump bypasses the reader's own
        // checks, hence the test against size.
        const uint16_t extra = r.Word();
        r.at += extra;
        if (!r.ok || r.at > size)
            return false;
        out.items.push_back(item);
    }
    return true;
}

}  // namespace kwin::dialogs
