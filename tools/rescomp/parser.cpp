/*
 * Turns the preprocessed token stream into the list of resources the writer emits, together with
 * the set of files they were read from. Run walks the top-level statements. Statement reads a name
 * and a type, then builds a dialog template in memory, takes inline bytes from a BEGIN/END block,
 * or resolves a file and records it by path, offset and size. Bitmaps are stored without their
 * file header, and icons are split into one resource per image plus a group directory. Every
 * resource passes through Add, which rejects a second use of a name within one type.
 */
#include "parser.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>

#include "byte_writer.h"
#include "compile_error.h"
#include "text.h"

namespace rescomp {
namespace {

namespace fs = std::filesystem;

// A name or an ordinal, as dialog templates store a menu, a class, a control
// class or a control's title.
struct NameOrOrdinal {
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::u16string text;
    bool present = false;

    // Absent writes one zero word; an ordinal writes 0xFFFF and then the number; text writes
    // UTF-16 units and a zero terminator. Example: ordinal 0x82 gives FF FF 82 00.
    void Write(ByteWriter& w) const
    {
        if (!present)
            w.U16(0);
        else if (isOrdinal) {
            w.U16(0xFFFF);
            w.U16(ordinal);
        } else
            w.Text(text);
    }
};

// One dialog item as the template stores it; the coordinates are cut to 16 bits when written, and
// the id too in a plain DIALOG.
struct Control {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal title;
};

class Parser {
public:
    Parser(std::vector<Token> tokens, fs::path scriptDir, std::vector<std::string> searchDirs)
        : t(std::move(tokens)), scriptDir(std::move(scriptDir)), searchDirs(std::move(searchDirs))
    {}

    std::vector<Resource> resources;
    std::set<std::string> dataFiles;

    void Run()
    {
        while (Peek().kind != Tok::End) {
            // A top-level LANGUAGE takes two values and discards them.
            if (PeekIdent("LANGUAGE")) {
                Next();
                Expression();
                Expect(",");
                Expression();
                continue;
            }
            // A statement that begins with one of these words stops the compilation.
            if (PeekIdent("STRINGTABLE") || PeekIdent("VERSIONINFO") || PeekIdent("ACCELERATORS") ||
                PeekIdent("MENU") || PeekIdent("MENUEX"))
                Fail(Peek().where, "'" + Peek().text + "' is not supported");
            Statement();
        }
    }

private:
    std::vector<Token> t;
    size_t pos = 0;
    fs::path scriptDir;
    std::vector<std::string> searchDirs;
    // The names already used under each resource type, checked by Add.
    std::map<ResId, std::set<ResId>> seen;  // type -> names
    // Shared by every ICON statement, so the images of different icon files never get the same
    // number.
    uint16_t nextIconId = 1;

    // Clamped to the last token, so looking past the end keeps returning that token instead of
    // reading out of range.
    const Token& Peek(size_t ahead = 0) const { return t[std::min(pos + ahead, t.size() - 1)]; }
    // Never moves past the last token, so repeated calls at the end return it again.
    const Token& Next()
    {
        const Token& tok = t[pos];
        if (pos + 1 < t.size())
            ++pos;
        return tok;
    }
    bool PeekIdent(const char* word, size_t ahead = 0) const
    {
        // Case-insensitive on the token side only: the token is upper-cased, so `word` must be
        // given in upper case.
        return Peek(ahead).kind == Tok::Ident && Upper(Peek(ahead).text) == word;
    }
    bool PeekPunct(const char* p) const { return Peek().kind == Tok::Punct && Peek().text == p; }
    void Expect(const char* p)
    {
        if (!PeekPunct(p))
            Fail(Peek().where, std::string("expected '") + p + "' but found '" + Describe(Peek()) + "'");
        Next();
    }
    static std::string Describe(const Token& tok)
    {
        return tok.kind == Tok::End ? "end of file" : tok.kind == Tok::String ? "\"" + tok.text + "\"" : tok.text;
    }
    bool TakeComma()
    {
        if (!PeekPunct(","))
            return false;
        Next();
        return true;
    }
    bool PeekBegin() const { return PeekIdent("BEGIN") || PeekPunct("{"); }
    bool PeekEndBlock() const { return PeekIdent("END") || PeekPunct("}"); }
    void ExpectBegin()
    {
        if (!PeekBegin())
            Fail(Peek().where, "expected BEGIN but found '" + Describe(Peek()) + "'");
        Next();
    }

    // expr := term (('|' | '+' | '-' | '&') term)*, term := [NOT|~|-] primary
    // A NOT term clears its bits from what the expression has so far, which
    // lets a control drop one of its statement's default styles.
    uint32_t Expression(uint32_t initial = 0, bool hasInitial = false)
    {
        // With hasInitial the first term is ORed into the initial value instead of replacing it;
        // this is how control styles add to their defaults.
        uint32_t value = hasInitial ? initial : 0;
        bool first = !hasInitial;
        std::string op = "|";
        // Operators apply strictly left to right with no precedence, in wrapping 32-bit
        // arithmetic: 1 | 2 + 3 gives 6, and 3 - 1 & 2 gives 2.
        for (;;) {
            bool negate = false;
            if (PeekIdent("NOT")) {
                Next();
                negate = true;
            }
            const uint32_t term = Unary();
            // NOT clears its bits whatever operator is pending. Example: defaults 0x50000000 with
            // NOT 0x10000000 leave 0x40000000; a leading NOT with no initial value gives 0.
            if (negate)
                value &= ~term;
            else if (first)
                value = term;
            else if (op == "|")
                value |= term;
            else if (op == "+")
                value += term;
            else if (op == "-")
                value -= term;
            else if (op == "&")
                value &= term;
            first = false;
            if (PeekPunct("|") || PeekPunct("+") || PeekPunct("-") || PeekPunct("&")) {
                op = Next().text;
                continue;
            }
            if (PeekIdent("NOT"))
                continue;  // "STYLE WS_CHILD NOT WS_VISIBLE"
            return value;
        }
    }

    uint32_t Unary()
    {
        const Token& tok = Peek();
        if (tok.kind == Tok::Number) {
            Next();
            return uint32_t(tok.value);
        }
        if (tok.kind == Tok::Punct && tok.text == "~") {
            Next();
            return ~Unary();
        }
        if (tok.kind == Tok::Punct && tok.text == "-") {
            Next();
            // Wraps around: -1 gives 0xFFFFFFFF.
            return uint32_t(0) - Unary();
        }
        if (tok.kind == Tok::Punct && tok.text == "(") {
            Next();
            const uint32_t v = Expression();
            Expect(")");
            return v;
        }
        // An identifier that reaches this point has no value, so it is reported as undefined.
        if (tok.kind == Tok::Ident)
            Fail(tok.where, "'" + tok.text + "' is not defined");
        Fail(tok.where, "expected a number but found '" + Describe(tok) + "'");
    }

    // The 32-bit result is read as signed, so 0xFFFFFFFF becomes -1 and coordinates can be
    // negative.
    int32_t Signed() { return int32_t(Expression()); }

    // A resource name or type: a number, a string, or a name that is not a
    // macro (which rc takes as a string, in upper case).
    ResId Id()
    {
        ResId id;
        const Token& tok = Peek();
        // Strings are upper-cased as well, so "icon" and ICON name the same resource.
        if (tok.kind == Tok::Ident || tok.kind == Tok::String) {
            id.isNumber = false;
            id.name = Upper(Next().text);
            if (id.name.empty())
                Fail(tok.where, "empty resource name");
            return id;
        }
        const uint32_t v = Expression();
        // A numeric name above 0xFFFF fails rather than wrapping.
        if (v > 0xFFFF)
            Fail(tok.where, "resource number " + std::to_string(v) + " does not fit 16 bits");
        id.number = uint16_t(v);
        return id;
    }

    std::string ResolveFile(const Token& tok)
    {
        std::string name = tok.text;
        // Backslashes become slashes, so paths written with Windows separators resolve here.
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::vector<fs::path> candidates;
        // An absolute path is tried alone. A relative one is tried against the script's folder
        // first, then against each -I folder in the order given, and the first regular file wins.
        if (fs::path(name).is_absolute())
            candidates.push_back(name);
        else {
            candidates.push_back(scriptDir / name);
            for (const std::string& d : searchDirs)
                candidates.push_back(fs::path(d) / name);
        }
        for (const fs::path& c : candidates) {
            std::error_code ec;
            if (fs::is_regular_file(c, ec)) {
                // The absolute, normalised path goes into dataFiles for the dependency file; being
                // a set, it lists a file named twice only once.
                const std::string full = fs::absolute(c).lexically_normal().string();
                dataFiles.insert(full);
                return full;
            }
        }
        Fail(tok.where, "cannot find resource file '" + tok.text + "'");
    }

    static std::vector<uint8_t> ReadAll(const std::string& file, const std::string& where)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            Fail(where, "cannot read '" + file + "'");
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    void Add(Resource r)
    {
        // Names are unique per type only, so the same name may appear under different types.
        if (!seen[r.type].insert(r.name).second)
            Fail(r.where, "duplicate resource " + r.name.Describe() + " of type " + r.type.Describe());
        resources.push_back(std::move(r));
    }

    void SkipMemoryOptions()
    {
        static const char* const kOptions[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                               "PURE",    "IMPURE",     "SHARED", "NONSHARED"};
        // The scan repeats until a pass finds nothing, so options may come in any order and may
        // repeat.
        for (bool again = true; again;) {
            again = false;
            for (const char* o : kOptions)
                if (PeekIdent(o)) {
                    Next();
                    again = true;
                }
        }
    }

    void Statement()
    {
        const std::string where = Peek().where;
        const ResId name = Id();
        // A name with nothing after it fails here instead of being read as a type.
        if (Peek().kind == Tok::End)
            Fail(Peek().where, "unexpected end of file after resource name " + name.Describe());
        const Token typeToken = Peek();
        const std::string keyword = typeToken.kind == Tok::Ident ? Upper(typeToken.text) : "";
        if (keyword == "DIALOG" || keyword == "DIALOGEX") {
            Next();
            SkipMemoryOptions();
            Dialog(name, keyword == "DIALOGEX", where);
            return;
        }
        ResId type;
        // The type numbers match the constants: 2 for RT_BITMAP, 14 for RT_GROUP_ICON and 10 for
        // RT_RCDATA.
        if (keyword == "BITMAP") {
            Next();
            type.number = 2;
        } else if (keyword == "ICON") {
            Next();
            type.number = 14;
        } else if (keyword == "RCDATA") {
            Next();
            type.number = 10;
        } else if (keyword == "CURSOR" || keyword == "FONT" || keyword == "MESSAGETABLE") {
            Fail(typeToken.where, "'" + typeToken.text + "' resources are not supported");
        } else {
            // Any other word or number names a user-defined type, read like a resource name.
            type = Id();
        }
        SkipMemoryOptions();
        Resource r;
        r.type = type;
        r.name = name;
        r.where = where;
        // A BEGIN block gives inline bytes, which only BITMAP and ICON refuse.
        if (PeekBegin()) {
            if (keyword == "BITMAP" || keyword == "ICON")
                Fail(Peek().where, "a " + keyword + " must come from a file");
            r.bytes = DataBlock();
            Add(std::move(r));
            return;
        }
        if (Peek().kind != Tok::String)
            Fail(Peek().where,
                 "expected a file name for resource " + name.Describe() + " but found '" + Describe(Peek()) + "'");
        const Token fileToken = Next();
        const std::string file = ResolveFile(fileToken);
        if (keyword == "BITMAP")
            Bitmap(r, file, fileToken.where);
        else if (keyword == "ICON")
            Icon(r, file, fileToken.where);
        else {
            // Other file resources keep a reference to the whole file rather than its bytes; the
            // size is taken at this point.
            r.fromFile = true;
            r.file = file;
            r.offset = 0;
            r.size = fs::file_size(file);
            Add(std::move(r));
        }
    }

    std::vector<uint8_t> DataBlock()
    {
        ExpectBegin();
        ByteWriter w;
        // Commas between items are optional.
        while (!PeekEndBlock()) {
            if (Peek().kind == Tok::End)
                Fail(Peek().where, "missing END");
            // A string adds its bytes with no terminator.
            if (Peek().kind == Tok::String) {
                for (char c : Next().text)
                    w.U8(uint8_t(c));
            } else {
                // The width is decided by the first token alone. A number with the long flag gives
                // four bytes; anything else, including an expression that opens with '(' or '~',
                // gives two bytes holding the low 16 bits. Example: 1L, 2 gives 01 00 00 00 02 00.
                const bool isLong = Peek().kind == Tok::Number && Peek().isLong;
                const uint32_t v = Expression();
                if (isLong)
                    w.U32(v);
                else
                    w.U16(v);
            }
            TakeComma();
        }
        // Consumes the END or '}'.
        Next();
        return w.bytes;
    }

    void Bitmap(Resource& r, const std::string& file, const std::string& where)
    {
        const std::vector<uint8_t> data = ReadAll(file, where);
        // 26 bytes are the 14-byte file header plus the smallest, 12-byte info header; beyond the
        // size, only the BM signature is checked.
        if (data.size() < 14 + 12 || data[0] != 'B' || data[1] != 'M')
            Fail(where, "'" + file + "' is not a BMP file");
        r.fromFile = true;
        r.file = file;
        r.offset = 14;  // Windows keeps the DIB without the file header
        r.size = data.size() - 14;
        Add(std::move(r));
    }

    void Icon(Resource& group, const std::string& file, const std::string& where)
    {
        const std::vector<uint8_t> d = ReadAll(file, where);
        const auto u16 = [&](size_t at) { return uint32_t(d[at] | d[at + 1] << 8); };
        const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        // ICO header: a reserved 0, type 1, then a non-zero image count, followed by one 16-byte
        // directory entry per image.
        if (d.size() < 6 || u16(0) != 0 || u16(2) != 1 || u16(4) == 0)
            Fail(where, "'" + file + "' is not an ICO file");
        const uint32_t count = u16(4);
        if (d.size() < 6 + 16 * size_t(count))
            Fail(where, "'" + file + "' is truncated");
        ByteWriter dir;
        dir.U16(0);
        dir.U16(1);
        dir.U16(count);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t e = 6 + 16 * size_t(i);
            const uint32_t size = u32(e + 8);
            const uint32_t offset = u32(e + 12);
            // The offset is checked first, so d.size() - offset cannot underflow in the size test.
            if (size == 0 || offset > d.size() || size > d.size() - offset)
                Fail(where, "'" + file + "': image " + std::to_string(i) + " lies outside the file");
            Resource image;
            image.type.number = 3;
            image.name.number = nextIconId++;
            image.fromFile = true;
            image.file = file;
            image.offset = offset;
            image.size = size;
            image.where = where;
            for (size_t k = 0; k < 8; ++k)  // width, height, colours, reserved, planes, bit count
                dir.U8(d[e + k]);
            // Group entries take 14 bytes: the file entry's first 8 bytes, the image size, then
            // the image's resource number in place of the file's 4-byte offset.
            dir.U32(size);
            dir.U16(image.name.number);
            Add(std::move(image));
        }
        group.bytes = dir.bytes;
        // The group is added after its images and keeps the name and type 14 that Statement set.
        Add(std::move(group));
    }

    NameOrOrdinal TextOrOrdinal()
    {
        NameOrOrdinal n;
        n.present = true;
        if (Peek().kind == Tok::String) {
            // Strings keep their case, bare words are upper-cased, and anything else is an ordinal
            // cut to 16 bits.
            n.text = ToUtf16(Next().text);
        } else if (Peek().kind == Tok::Ident) {
            n.text = ToUtf16(Upper(Next().text));
        } else {
            n.isOrdinal = true;
            n.ordinal = uint16_t(Expression());
        }
        return n;
    }

    static NameOrOrdinal ClassFromName(const std::string& name)
    {
        static const std::map<std::string, uint16_t> kAtoms = {{"BUTTON", 0x80},    {"EDIT", 0x81},
                                                               {"STATIC", 0x82},    {"LISTBOX", 0x83},
                                                               {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
        NameOrOrdinal n;
        n.present = true;
        // The six predefined classes, matched in any case, become the atoms 0x80..0x85; any other
        // name is stored as written.
        auto it = kAtoms.find(Upper(name));
        if (it != kAtoms.end()) {
            n.isOrdinal = true;
            n.ordinal = it->second;
        } else {
            n.text = ToUtf16(name);
        }
        return n;
    }

    Control ParseControl(const std::string& keyword)
    {
        struct Kind {
            const char* name;
            uint16_t atom;
            uint32_t style;
            int form;  // 0 text+id+rect, 1 id+rect (no text), 2 ICON
        };
        constexpr uint32_t kGroup = 0x00020000, kTab = 0x00010000, kBorder = 0x00800000;
        // Default styles per statement, ORed with WS_CHILD | WS_VISIBLE below. Example:
        // DEFPUSHBUTTON gives 0x50000000 | 0x10000 | 0x1 = 0x50010001.
        static const Kind kKinds[] = {
            {"LTEXT", 0x82, 0x0 | kGroup, 0},
            {"RTEXT", 0x82, 0x2 | kGroup, 0},
            {"CTEXT", 0x82, 0x1 | kGroup, 0},
            {"PUSHBUTTON", 0x80, 0x0 | kTab, 0},
            {"DEFPUSHBUTTON", 0x80, 0x1 | kTab, 0},
            {"PUSHBOX", 0x80, 0xA | kTab, 0},
            {"GROUPBOX", 0x80, 0x7, 0},
            {"CHECKBOX", 0x80, 0x2 | kTab, 0},
            {"AUTOCHECKBOX", 0x80, 0x3 | kTab, 0},
            {"RADIOBUTTON", 0x80, 0x4 | kTab, 0},
            {"AUTORADIOBUTTON", 0x80, 0x9 | kTab, 0},
            {"STATE3", 0x80, 0x5 | kTab, 0},
            {"AUTO3STATE", 0x80, 0x6 | kTab, 0},
            {"EDITTEXT", 0x81, 0x0 | kBorder | kTab, 1},
            {"LISTBOX", 0x83, 0x1 | kBorder, 1},
            {"SCROLLBAR", 0x84, 0x0, 1},
            {"COMBOBOX", 0x85, 0x1 | kTab, 1},
            {"ICON", 0x82, 0x3, 2},
        };
        constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000;
        Control c;
        // CONTROL order: text, id, class, style, x, y, cx, cy, then an optional extended style and
        // help id. The script's style is ORed into WS_CHILD | WS_VISIBLE.
        if (keyword == "CONTROL") {
            c.title = TextOrOrdinal();
            Expect(",");
            c.id = Expression();
            Expect(",");
            if (Peek().kind == Tok::String || Peek().kind == Tok::Ident)
                c.windowClass = ClassFromName(Next().text);
            else
                Fail(Peek().where, "expected a control class");
            Expect(",");
            c.style = Expression(kChildVisible, true);
            Expect(",");
            c.x = Signed();
            Expect(",");
            c.y = Signed();
            Expect(",");
            c.cx = Signed();
            Expect(",");
            c.cy = Signed();
            if (TakeComma()) {
                c.exStyle = Expression();
                if (TakeComma())
                    c.helpId = Expression();
            }
            return c;
        }
        const Kind* kind = nullptr;
        // The names are distinct, so at most one entry matches.
        for (const Kind& k : kKinds)
            if (keyword == k.name)
                kind = &k;
        if (!kind)
            Fail(Peek().where, "unknown control statement '" + keyword + "'");
        c.windowClass.present = true;
        c.windowClass.isOrdinal = true;
        c.windowClass.ordinal = kind->atom;
        c.style = kChildVisible | kind->style;
        // Form 1 controls have no text, and their title is written as a single zero word.
        if (kind->form == 1) {
            c.title.present = false;
        } else {
            c.title = TextOrOrdinal();
            Expect(",");
        }
        c.id = Expression();
        Expect(",");
        c.x = Signed();
        Expect(",");
        c.y = Signed();
        // ICON may stop after its position, which leaves cx and cy at 0; it takes no help id.
        if (kind->form == 2) {
            if (TakeComma()) {
                c.cx = Signed();
                Expect(",");
                c.cy = Signed();
                if (TakeComma()) {
                    c.style = Expression(c.style, true);
                    if (TakeComma())
                        c.exStyle = Expression();
                }
            }
            return c;
        }
        Expect(",");
        c.cx = Signed();
        Expect(",");
        c.cy = Signed();
        // Optional tail: a style ORed into the kind's default, an extended style, and a help id.
        if (TakeComma()) {
            c.style = Expression(c.style, true);
            if (TakeComma()) {
                c.exStyle = Expression();
                if (TakeComma())
                    c.helpId = Expression();
            }
        }
        return c;
    }

    void Dialog(const ResId& name, bool extended, const std::string& where)
    {
        constexpr uint32_t kSetFont = 0x40, kCaption = 0x00C00000;
        const int32_t x = Signed();
        Expect(",");
        const int32_t y = Signed();
        Expect(",");
        const int32_t cx = Signed();
        Expect(",");
        const int32_t cy = Signed();
        uint32_t helpId = 0;
        // Only DIALOGEX takes a help id after the rectangle.
        if (extended && TakeComma())
            helpId = Expression();

        uint32_t style = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU, rc's default
        bool hasCaption = false, hasFont = false;
        uint32_t exStyle = 0;
        std::u16string caption, face;
        // charset is 1 unless an extended FONT gives one.
        uint32_t pointSize = 0, weight = 0, italic = 0, charset = 1;
        NameOrOrdinal menu, windowClass;
        // Options run until BEGIN in any order, and a later option overwrites an earlier one.
        while (!PeekBegin()) {
            const Token& tok = Peek();
            const std::string option = tok.kind == Tok::Ident ? Upper(tok.text) : "";
            if (option.empty())
                Fail(tok.where, "expected a dialog option or BEGIN but found '" + Describe(tok) + "'");
            Next();
            if (option == "STYLE") {
                // STYLE replaces the default outright. The caption and font bits are ORed in after
                // the loop, so STYLE cannot drop them when CAPTION or FONT is present.
                style = Expression();
            } else if (option == "EXSTYLE") {
                exStyle = Expression();
            } else if (option == "CAPTION") {
                if (Peek().kind != Tok::String)
                    Fail(Peek().where, "CAPTION needs a string");
                caption = ToUtf16(Next().text);
                hasCaption = true;
            } else if (option == "FONT") {
                pointSize = Expression();
                Expect(",");
                if (Peek().kind != Tok::String)
                    Fail(Peek().where, "FONT needs a typeface string");
                face = ToUtf16(Next().text);
                if (extended && TakeComma()) {
                    weight = Expression();
                    if (TakeComma()) {
                        italic = Expression();
                        if (TakeComma())
                            charset = Expression();
                    }
                }
                hasFont = true;
            } else if (option == "MENU") {
                menu = TextOrOrdinal();
            } else if (option == "CLASS") {
                windowClass = TextOrOrdinal();
            } else if (option == "LANGUAGE") {
                // Accepted and discarded.
                Expression();
                Expect(",");
                Expression();
            } else if (option == "CHARACTERISTICS" || option == "VERSION") {
                Expression();
            } else {
                Fail(tok.where, "unknown dialog option '" + tok.text + "'");
            }
        }
        Next();
        if (hasCaption)
            style |= kCaption;
        if (hasFont)
            style |= kSetFont;
        // The font fields follow the style bit, so a STYLE that sets 0x40 without FONT writes
        // point size 0 and an empty face.
        const bool writeFont = (style & kSetFont) != 0;

        std::vector<Control> controls;
        while (!PeekEndBlock()) {
            const Token& tok = Peek();
            if (tok.kind != Tok::Ident)
                Fail(tok.where, "expected a control statement but found '" + Describe(tok) + "'");
            Next();
            controls.push_back(ParseControl(Upper(tok.text)));
        }
        Next();
        // The count field has only 16 bits.
        if (controls.size() > 0xFFFF)
            Fail(where, "too many controls");

        ByteWriter w;
        // DIALOGEX header: version 1, the 0xFFFF signature, help id, extended style, then style. A
        // plain DIALOG has style and then extended style.
        if (extended) {
            w.U16(1);
            w.U16(0xFFFF);
            w.U32(helpId);
            w.U32(exStyle);
            w.U32(style);
        } else {
            w.U32(style);
            w.U32(exStyle);
        }
        w.U16(uint32_t(controls.size()));
        w.U16(uint32_t(x));
        w.U16(uint32_t(y));
        w.U16(uint32_t(cx));
        w.U16(uint32_t(cy));
        menu.Write(w);
        windowClass.Write(w);
        // The caption is always written; without one it is just the terminator.
        w.Text(caption);
        if (writeFont) {
            w.U16(pointSize);
            // Weight, italic and charset exist only in the extended form.
            if (extended) {
                w.U16(weight);
                w.U8(italic);
                w.U8(charset);
            }
            w.Text(face);
        }
        for (const Control& c : controls) {
            // Each item starts on a 4-byte boundary, counted from the start of this template.
            w.AlignDword();
            if (extended) {
                w.U32(c.helpId);
                w.U32(c.exStyle);
                w.U32(c.style);
            } else {
                w.U32(c.style);
                w.U32(c.exStyle);
            }
            w.U16(uint32_t(c.x));
            w.U16(uint32_t(c.y));
            w.U16(uint32_t(c.cx));
            w.U16(uint32_t(c.cy));
            // Control ids take 32 bits in DIALOGEX and are cut to 16 bits in DIALOG.
            if (extended)
                w.U32(c.id);
            else
                w.U16(c.id);
            c.windowClass.Write(w);
            c.title.Write(w);
            w.U16(0);  // no creation data
        }
        Resource r;
        // Type 5, RT_DIALOG.
        r.type.number = 5;
        r.name = name;
        r.bytes = std::move(w.bytes);
        r.where = where;
        Add(std::move(r));
    }
};

}  // namespace

Parsed Parse(std::vector<Token> tokens, fs::path scriptDir, std::vector<std::string> searchDirs)
{
    Parser parser(std::move(tokens), std::move(scriptDir), std::move(searchDirs));
    parser.Run();
    return Parsed{std::move(parser.resources), std::move(parser.dataFiles)};
}

}  // namespace rescomp
