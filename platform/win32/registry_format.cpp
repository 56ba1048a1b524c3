// The registry's text format (see win32/registry.h) and the keys and values
// it describes.
#include "win32/registry_format.h"

#include <algorithm>
#include <cstdio>

namespace kwin::registry {
namespace {

// Folds only the letters A to Z; every other byte, including each byte of a UTF-8 sequence, is
// left as it is, so all case-blind comparisons here are ASCII only.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The order of Store::keys. Because a prefix compares less, a key always sorts before every key
// below it ("A" before "a\B"), though unrelated keys such as "A B" may fall between them.
bool LessText(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

// Writes bytes as a quoted string that LineParser::Quoted reads back exactly: quote, backslash,
// newline, return and tab get their short escapes, printable ASCII stays as it is, and any other
// byte becomes \x with two lower-case hex digits, e.g. 0xE9 as \xe9 and 0 as \x00.
void AppendQuoted(std::string& out, const BYTE* bytes, size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < size; ++i) {
        const BYTE c = bytes[i];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += char(c);
            } else {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    }
    out += '"';
}

// One line, name=typed data, with @ for the empty (default) name. A REG_DWORD of exactly 4 bytes
// is read little-endian, so bytes 78 56 34 12 give dword:0x12345678. A REG_SZ is written as sz:
// only when its last byte is 0, and that terminator is left out here and added back by
// ParseValueLine.
void AppendValue(std::string& out, const Value& value)
{
    if (value.name.empty())
        out += '@';
    else
        AppendQuoted(out, reinterpret_cast<const BYTE*>(value.name.data()), value.name.size());
    out += '=';
    char buf[32];
    const std::vector<BYTE>& d = value.data;
    if (value.type == REG_DWORD && d.size() == 4) {
        const DWORD v = DWORD(d[0]) | DWORD(d[1]) << 8 | DWORD(d[2]) << 16 | DWORD(d[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:0x%08x", unsigned(v));
        out += buf;
    } else if (value.type == REG_SZ && !d.empty() && d.back() == 0) {
        out += "sz:";
        AppendQuoted(out, d.data(), d.size() - 1);
    } else {
        // Anything else, including a string stored without its terminator,
        // is kept byte for byte.
        if (value.type == REG_BINARY) {
            // Type REG_BINARY (3) gets the short prefix; e.g. a REG_DWORD of 3 bytes falls to the
            // branch below as hex(4):, and type 7 with bytes 1 and 2 as hex(7):01,02. Empty data
            // leaves nothing after the colon, which HexBytes reads as zero bytes.
            out += "hex:";
        } else {
            std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(value.type));
            out += buf;
        }
        for (size_t i = 0; i < d.size(); ++i) {
            std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", unsigned(d[i]));
            out += buf;
        }
    }
    out += '\n';
}

// Either case; -1 for anything that is not a hex digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A cursor over one line that Parse has already trimmed. Each method moves pos only past what it
// consumed and reports failure through `error`, leaving the line as it is.
struct LineParser {
    std::string_view text;
    size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    void SkipSpaces()
    {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    }
    bool Take(std::string_view word)
    {
        // substr clamps at the end of the text, so a word longer than what remains never matches.
        if (text.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    // Appends to `out` without clearing it, and leaves pos just after the closing quote. A
    // backslash as the last character ends the loop and is reported as unterminated.
    bool Quoted(std::string& out, std::string& error)
    {
        if (!Take("\"")) {
            error = "expected '\"'";
            return false;
        }
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= text.size())
                break;
            const char e = text[pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            // Exactly two hex digits must follow: \x41 gives 4*16+1 = 65, 'A', while \x4" fails.
            case 'x': {
                const int hi = pos < text.size() ? HexDigit(text[pos]) : -1;
                const int lo = pos + 1 < text.size() ? HexDigit(text[pos + 1]) : -1;
                if (hi < 0 || lo < 0) {
                    error = "bad \\x escape";
                    return false;
                }
                out += char(hi * 16 + lo);
                pos += 2;
                break;
            }
            default: error = std::string("unknown escape \\") + e; return false;
            }
        }
        error = "unterminated string";
        return false;
    }

    // Bytes as pairs of hex digits separated by commas, with spaces or tabs allowed around them
    // but not between the two digits. Nothing left on the line means zero bytes, and a trailing
    // comma fails as "expected two hex digits".
    bool HexBytes(std::vector<BYTE>& out, std::string& error)
    {
        SkipSpaces();
        if (AtEnd())
            return true;
        for (;;) {
            SkipSpaces();
            const int hi = pos < text.size() ? HexDigit(text[pos]) : -1;
            const int lo = pos + 1 < text.size() ? HexDigit(text[pos + 1]) : -1;
            if (hi < 0 || lo < 0) {
                error = "expected two hex digits";
                return false;
            }
            out.push_back(BYTE(hi * 16 + lo));
            pos += 2;
            SkipSpaces();
            if (AtEnd())
                return true;
            if (!Take(",")) {
                error = "expected ','";
                return false;
            }
        }
    }
};

// Grammar: @ or a quoted name, '=', then dword:, sz:, hex: or hex(type): with its data, and
// nothing after it but spaces.
bool ParseValueLine(std::string_view line, Value& value, std::string& error)
{
    LineParser p{line};
    if (p.Take("@")) {
        value.name.clear();
    } else if (!p.Quoted(value.name, error)) {
        return false;
    }
    p.SkipSpaces();
    if (!p.Take("=")) {
        error = "expected '='";
        return false;
    }
    p.SkipSpaces();
    if (p.Take("dword:")) {
        // The 0x is optional; dword:ff is 0x000000ff. Digits keep being counted past eight, so a
        // ninth one, whose value would be shifted out of 32 bits, is rejected.
        p.Take("0x");
        DWORD v = 0;
        int digits = 0;
        for (int d; !p.AtEnd() && (d = HexDigit(p.text[p.pos])) >= 0; ++p.pos, ++digits)
            v = v << 4 | DWORD(d);
        if (digits == 0 || digits > 8) {
            error = "a dword needs 1 to 8 hex digits";
            return false;
        }
        value.type = REG_DWORD;
        // Little-endian bytes, the order AppendValue reads them in.
        value.data = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    } else if (p.Take("sz:")) {
        std::string text;
        if (!p.Quoted(text, error))
            return false;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
    } else if (p.Take("hex:")) {
        value.type = REG_BINARY;
        if (!p.HexBytes(value.data, error))
            return false;
    } else if (p.Take("hex(")) {
        DWORD type = 0;
        int digits = 0;
        for (int d; !p.AtEnd() && (d = HexDigit(p.text[p.pos])) >= 0; ++p.pos, ++digits)
            type = type << 4 | DWORD(d);
        // The type is hex too: hex(7): gives type 7, and it must end with "):".
        if (digits == 0 || digits > 8 || !p.Take("):")) {
            error = "bad hex(type): prefix";
            return false;
        }
        value.type = type;
        if (!p.HexBytes(value.data, error))
            return false;
    } else {
        error = "unknown value type";
        return false;
    }
    p.SkipSpaces();
    if (!p.AtEnd()) {
        error = "unexpected text after the value";
        return false;
    }
    return true;
}

}  // namespace

// Differing lengths never match; after that, bytes compare as LowerAscii folds them.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string NormalisePath(std::string_view path)
{
    std::string out;
    size_t start = 0;
    // The loop runs while start <= size so that the part after the last backslash is still
    // handled; e.g. "\A\\B\" gives "A\B", and an empty or all-backslash path gives "".
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            if (!out.empty())
                out += '\\';
            out.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

std::string JoinPath(const std::string& base, std::string_view sub)
{
    // Normalising the whole result means an empty base gives just `sub`, and an empty `sub` gives
    // the base.
    std::string joined = base;
    joined += '\\';
    joined.append(sub);
    return NormalisePath(joined);
}

// ---------------------------------------------------------------------------
// Keys and values in memory

Key* Store::Find(const std::string& path)
{
    // A linear scan that does not use the sorted order. The pointer it returns points into `keys`,
    // so a later Create, which may insert, can invalidate it.
    for (Key& key : keys)
        if (SameText(key.path, path))
            return &key;
    return nullptr;
}

bool Store::Exists(const std::string& path) const
{
    // The empty path is the root and always exists. Otherwise a stored key counts when it equals
    // the path or starts with it followed by a backslash: for "A\B", the key "a\b\C" counts but
    // "A\BC" does not.
    if (path.empty())
        return true;
    for (const Key& key : keys) {
        if (SameText(key.path, path))
            return true;
        if (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
            SameText(std::string_view(key.path).substr(0, path.size()), path))
            return true;
    }
    return false;
}

Key& Store::Create(const std::string& path)
{
    // An existing key keeps its original spelling. A new one goes in at its sorted place; the keys
    // above it are not created, since Exists answers for them.
    if (Key* key = Find(path))
        return *key;
    Key key;
    key.path = path;
    auto at = std::lower_bound(keys.begin(), keys.end(), key,
                               [](const Key& a, const Key& b) { return LessText(a.path, b.path); });
    return *keys.insert(at, std::move(key));
}

Value* Store::FindValue(Key& key, std::string_view name)
{
    // The first value whose name matches without case, or null.
    for (Value& value : key.values)
        if (SameText(value.name, name))
            return &value;
    return nullptr;
}

void Store::Set(const std::string& path, const std::string& name, DWORD type, std::vector<BYTE> data)
{
    // An existing value keeps its place and the spelling of its name, with only its type and data
    // replaced; a new value goes last.
    Key& key = Create(path);
    if (Value* value = FindValue(key, name)) {
        value->type = type;
        value->data = std::move(data);
        return;
    }
    key.values.push_back(Value{name, type, std::move(data)});
}

bool Store::Delete(const std::string& path, const std::string& name)
{
    // False when the key or the value is missing. Only the value is removed; the key stays even
    // when it is left empty.
    Key* key = Find(path);
    if (!key)
        return false;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (SameText(it->name, name)) {
            key->values.erase(it);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The text format

std::string Serialise(const Store& store)
{
    // Parse skips these lines because they begin with ';'.
    std::string out =
        "; Kestrune settings: the registry of HKEY_CURRENT_USER.\n"
        "; One [key] section per key; values are dword:0x..., sz:\"...\" or hex:.. bytes.\n";
    for (size_t i = 0; i < store.keys.size(); ++i) {
        const Key& key = store.keys[i];
        // A key with no values is implied by the keys below it; write it only
        // when nothing below it is written.
        bool hasChild = false;
        // Looking only at later keys is enough because every key below this one sorts after it.
        for (size_t j = i + 1; j < store.keys.size() && !hasChild; ++j) {
            const std::string& other = store.keys[j].path;
            hasChild = other.size() > key.path.size() && other[key.path.size()] == '\\' &&
                       SameText(std::string_view(other).substr(0, key.path.size()), key.path);
        }
        // An empty key is written as a bare section only when it has nothing below it. For an
        // empty "A" with "A\B", only [A\B] is written; after reading it back, "A" exists through
        // Exists, not as an entry of `keys`.
        if (key.values.empty() && hasChild)
            continue;
        out += "\n[";
        out += key.path;
        out += "]\n";
        for (const Value& value : key.values)
            AppendValue(out, value);
    }
    return out;
}

// Adds to `store` without clearing it. A CRLF ending and leading or trailing spaces and tabs are
// dropped from each line, and lines starting with ';' or '#' are skipped.
bool Parse(std::string_view text, Store& store, std::string& error)
{
    std::string section;
    bool inSection = false;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A last line without a newline is still read; moving past the end of the text ends the
        // loop.
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        // AppendQuoted writes a 0 byte only as \x00, so a raw one cannot come from Serialise.
        if (line.find('\0') != std::string_view::npos) {
            error = "line " + std::to_string(lineNumber) + ": binary data";
            return false;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = "line " + std::to_string(lineNumber) + ": expected ']'";
                return false;
            }
            // The header is normalised and created at once, so a section with no values still
            // makes its key; "[]" names the empty path.
            section = NormalisePath(line.substr(1, line.size() - 2));
            store.Create(section);
            inSection = true;
            continue;
        }
        if (!inSection) {
            error = "line " + std::to_string(lineNumber) + ": value outside a [key] section";
            return false;
        }
        Value value;
        std::string why;
        if (!ParseValueLine(line, value, why)) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        // A value name repeated in a section keeps its first place, and the last line's type and
        // data win.
        store.Set(section, value.name, value.type, std::move(value.data));
    }
    return true;
}

}  // namespace kwin::registry
