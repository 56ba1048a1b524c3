/*
 * Upper-cases only ASCII letters and converts UTF-8 text to UTF-16, with ToUtf16 decoding each
 * sequence and PutUtf16 emitting one unit or a surrogate pair.
 */
#include "text.h"

namespace rescomp {

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

namespace {

// Appends one UTF-16 code unit sequence for a code point.
void PutUtf16(std::u16string& out, uint32_t cp)
{
    if (cp >= 0x10000) {
        // For example, U+1F600 becomes 0xF600 here, giving 0xD83D then 0xDE00.
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        out += char16_t(cp);
    }
}

}  // namespace

std::u16string ToUtf16(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        // Lead bytes C0, C1 and F5 and above get 0, so they are taken as single bytes.
        const int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (extra && i + extra < s.size()) {
            // Keeps the lead byte's payload bits: mask 0x1F, 0x0F or 0x07 for one, two or three
            // continuation bytes.
            uint32_t cp = c & (0x3F >> extra);
            bool ok = true;
            for (int k = 1; ok && k <= extra; ++k) {
                const unsigned char n = s[i + k];
                ok = (n & 0xC0) == 0x80;
                cp = cp << 6 | (n & 0x3F);
            }
            if (ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp < 0xE000)) {
                PutUtf16(out, cp);
                i += size_t(extra) + 1;
                continue;
            }
        }
        // Only the lead byte is consumed, so the bytes after it are examined again as new
        // sequences.
        PutUtf16(out, c);
        ++i;
    }
    return out;
}

}  // namespace rescomp
