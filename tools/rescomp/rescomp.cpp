// rescomp: compiles a resource script (Windows .rc syntax, the subset the
// program uses) into a C++ source that carries the resources and registers
// them with the Win32 stand-in at start-up.
//
//   rescomp SCRIPT.rc -o OUT.cpp [-I DIR]... [--depfile OUT.d]
//
// Understood: #define (object-like), #undef, #include "file" / <file>,
// #ifdef/#ifndef/#if/#elif/#else/#endif, #pragma (ignored); // and /* */
// comments; LANGUAGE; numeric expressions with | & + - ~ ( ) and NOT; the
// resource statements DIALOG and DIALOGEX (STYLE, EXSTYLE, CAPTION, FONT,
// CLASS, MENU and the usual control statements), BITMAP, ICON, RCDATA and
// custom types, each from a file or, for RCDATA and custom types, from a
// BEGIN ... END block of numbers and strings.
//
// Dialogs are written in the binary DLGTEMPLATE / DLGTEMPLATEEX layout,
// bitmaps as the .bmp file without its 14-byte file header, icons as one
// RT_ICON resource per image plus the RT_GROUP_ICON directory, the way
// Windows' own resource compiler stores them. File contents are not copied
// into the generated source: the assembler's .incbin pulls them in, so even
// large archives compile quickly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Errors

struct CompileError {
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw CompileError{where.empty() ? what : where + ": error: " + what};
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// ---------------------------------------------------------------------------
// Tokens and the preprocessor

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, punctuation, or the decoded string
    int64_t value = 0;
    bool isLong = false;  // number written with an L suffix
    std::string where;    // file:line
};

// Object-like macros; values are token lists. The built-in ones give the
// window, dialog and control style names that a script may use without
// including the Windows headers.
const char kBuiltins[] = R"(
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_POPUPWINDOW 0x80880000L
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define DS_ABSALIGN 0x0001L
#define DS_SYSMODAL 0x0002L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_LOCALEDIT 0x0020L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_NOIDLEMSG 0x0100L
#define DS_SETFOREGROUND 0x0200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT 0x0048L
#define SS_LEFT 0x0000L
#define SS_CENTER 0x0001L
#define SS_RIGHT 0x0002L
#define SS_ICON 0x0003L
#define SS_BLACKRECT 0x0004L
#define SS_GRAYRECT 0x0005L
#define SS_WHITERECT 0x0006L
#define SS_BLACKFRAME 0x0007L
#define SS_GRAYFRAME 0x0008L
#define SS_WHITEFRAME 0x0009L
#define SS_SIMPLE 0x000BL
#define SS_LEFTNOWORDWRAP 0x000CL
#define SS_BITMAP 0x000EL
#define SS_ETCHEDHORZ 0x0010L
#define SS_ETCHEDVERT 0x0011L
#define SS_ETCHEDFRAME 0x0012L
#define SS_NOPREFIX 0x0080L
#define SS_NOTIFY 0x0100L
#define SS_CENTERIMAGE 0x0200L
#define SS_REALSIZEIMAGE 0x0800L
#define SS_SUNKEN 0x1000L
#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define BS_CHECKBOX 0x0002L
#define BS_AUTOCHECKBOX 0x0003L
#define BS_RADIOBUTTON 0x0004L
#define BS_3STATE 0x0005L
#define BS_AUTO3STATE 0x0006L
#define BS_GROUPBOX 0x0007L
#define BS_USERBUTTON 0x0008L
#define BS_AUTORADIOBUTTON 0x0009L
#define BS_OWNERDRAW 0x000BL
#define BS_LEFTTEXT 0x0020L
#define BS_TEXT 0x0000L
#define BS_ICON 0x0040L
#define BS_BITMAP 0x0080L
#define BS_LEFT 0x0100L
#define BS_RIGHT 0x0200L
#define BS_CENTER 0x0300L
#define BS_TOP 0x0400L
#define BS_BOTTOM 0x0800L
#define BS_VCENTER 0x0C00L
#define BS_PUSHLIKE 0x1000L
#define BS_MULTILINE 0x2000L
#define BS_NOTIFY 0x4000L
#define BS_FLAT 0x8000L
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_STANDARD 0x00A00003L
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TRACKBAR_CLASSA "msctls_trackbar32"
#define TRACKBAR_CLASS "msctls_trackbar32"
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDC_STATIC (-1)
#define RT_BITMAP 2
#define RT_ICON 3
#define RT_DIALOG 5
#define RT_RCDATA 10
#define RT_GROUP_ICON 14
#define RCINVOKED 1
)";

// Appends one UTF-16 code unit sequence for a code point.
void PutUtf16(std::u16string& out, uint32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        out += char16_t(cp);
    }
}

// Script text is UTF-8; a byte that is not part of valid UTF-8 is taken as
// Latin-1, so older scripts in a Western code page still come out right.
std::u16string ToUtf16(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (extra && i + extra < s.size()) {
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
        PutUtf16(out, c);
        ++i;
    }
    return out;
}

class Preprocessor {
public:
    std::vector<std::string> searchDirs;
    std::set<std::string> dependencies;

    Preprocessor()
    {
        std::vector<Token> ignored;
        LexText(kBuiltins, "<built-in>", fs::path(), ignored, 0);
    }

    std::vector<Token> Run(const std::string& file)
    {
        std::vector<Token> out;
        LexFile(fs::path(file), "", out, 0);
        Token end;
        end.kind = Tok::End;
        end.where = file + ": end of file";
        out.push_back(end);
        return out;
    }

private:
    std::map<std::string, std::vector<Token>> macros;

    struct Condition {
        bool active;       // lines of this branch are compiled
        bool taken;        // some branch of this #if has been taken
        bool outerActive;  // the enclosing block is compiled
    };

    static std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line); }

    void LexFile(const fs::path& path, const std::string& from, std::vector<Token>& out, int depth)
    {
        if (depth > 32)
            Fail(from, "#include nested too deeply");
        std::ifstream in(path, std::ios::binary);
        if (!in)
            Fail(from, "cannot open '" + path.string() + "'");
        std::stringstream buffer;
        buffer << in.rdbuf();
        dependencies.insert(fs::absolute(path).lexically_normal().string());
        LexText(buffer.str(), path.string(), path.parent_path(), out, depth);
    }

    // Comments become spaces (newlines kept), so that line numbers hold.
    static std::string StripComments(const std::string& text, const std::string& file)
    {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                out += c;
                for (++i; i < text.size() && text[i] != '\n'; ++i) {
                    out += text[i];
                    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
                        out += text[++i];
                    } else if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            out += text[++i];
                            continue;
                        }
                        break;
                    }
                }
                if (i < text.size() && text[i] == '\n')
                    out += '\n';
                continue;
            }
            if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
                while (i < text.size() && text[i] != '\n')
                    ++i;
                if (i < text.size())
                    out += '\n';
                continue;
            }
            if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                const size_t end = text.find("*/", i + 2);
                if (end == std::string::npos) {
                    int line = 1;
                    for (size_t k = 0; k < i; ++k)
                        line += text[k] == '\n';
                    Fail(Where(file, line), "unterminated /* comment");
                }
                out += ' ';
                for (size_t k = i; k < end; ++k)
                    if (text[k] == '\n')
                        out += '\n';
                i = end + 1;
                continue;
            }
            out += c;
        }
        return out;
    }

    // Splits a line into tokens without expanding macros.
    static void Tokenise(const std::string& line, const std::string& where, std::vector<Token>& out)
    {
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            Token t;
            t.where = where;
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t j = i;
                while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_'))
                    ++j;
                t.kind = Tok::Ident;
                t.text = line.substr(i, j - i);
                i = j;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t j = i;
                int base = 10;
                if (c == '0' && j + 1 < line.size() && (line[j + 1] == 'x' || line[j + 1] == 'X')) {
                    base = 16;
                    j += 2;
                }
                uint64_t v = 0;
                size_t digits = 0;
                for (; j < line.size(); ++j, ++digits) {
                    const char d = line[j];
                    int dv;
                    if (d >= '0' && d <= '9')
                        dv = d - '0';
                    else if (base == 16 && std::isxdigit(static_cast<unsigned char>(d)))
                        dv = std::tolower(static_cast<unsigned char>(d)) - 'a' + 10;
                    else
                        break;
                    v = v * uint64_t(base) + uint64_t(dv);
                    if (v > 0xFFFFFFFFull)
                        Fail(where, "number too large: " + line.substr(i, j - i + 1));
                }
                if (base == 16 && digits == 0)
                    Fail(where, "bad hexadecimal number");
                while (j < line.size() && std::strchr("lLuU", line[j])) {
                    if (line[j] == 'l' || line[j] == 'L')
                        t.isLong = true;
                    ++j;
                }
                if (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_'))
                    Fail(where, "bad number '" + line.substr(i, j - i + 1) + "'");
                t.kind = Tok::Number;
                t.value = int64_t(v);
                t.text = line.substr(i, j - i);
                i = j;
            } else if (c == '"') {
                t.kind = Tok::String;
                size_t j = i + 1;
                bool closed = false;
                while (j < line.size()) {
                    const char d = line[j];
                    if (d == '"') {
                        if (j + 1 < line.size() && line[j + 1] == '"') {  // "" is a quote
                            t.text += '"';
                            j += 2;
                            continue;
                        }
                        closed = true;
                        ++j;
                        break;
                    }
                    if (d == '\\' && j + 1 < line.size()) {
                        const char e = line[j + 1];
                        switch (e) {
                        case 'n': t.text += '\n'; break;
                        case 't': t.text += '\t'; break;
                        case 'r': t.text += '\r'; break;
                        case 'a': t.text += '\b'; break;
                        case '\\': t.text += '\\'; break;
                        case '"': t.text += '"'; break;
                        default:
                            t.text += '\\';
                            t.text += e;
                            break;
                        }
                        j += 2;
                        continue;
                    }
                    t.text += d;
                    ++j;
                }
                if (!closed)
                    Fail(where, "unterminated string");
                i = j;
            } else if (std::strchr(",|&+-~()!{}*/<>=^", c)) {
                t.kind = Tok::Punct;
                static const char* const kPairs[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};
                t.text = std::string(1, c);
                for (const char* p : kPairs)
                    if (line.compare(i, 2, p) == 0)
                        t.text = p;
                i += t.text.size();
            } else {
                Fail(where, std::string("unexpected character '") + c + "'");
            }
            out.push_back(std::move(t));
        }
    }

    void Expand(const std::vector<Token>& in, std::vector<Token>& out, int depth)
    {
        if (depth > 64)
            Fail(in.empty() ? "" : in[0].where, "macro expansion too deep");
        for (const Token& t : in) {
            auto it = t.kind == Tok::Ident ? macros.find(t.text) : macros.end();
            if (it == macros.end()) {
                out.push_back(t);
                continue;
            }
            std::vector<Token> body = it->second;
            for (Token& b : body)
                b.where = t.where;
            Expand(body, out, depth + 1);
        }
    }

    // #if arithmetic: identifiers that are not macros count as 0.
    int64_t EvalCondition(std::vector<Token> tokens, const std::string& where)
    {
        std::vector<Token> resolved;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].kind == Tok::Ident && tokens[i].text == "defined") {
                size_t j = i + 1;
                const bool paren = j < tokens.size() && tokens[j].text == "(";
                if (paren)
                    ++j;
                if (j >= tokens.size() || tokens[j].kind != Tok::Ident)
                    Fail(where, "defined needs a name");
                Token n;
                n.kind = Tok::Number;
                n.value = macros.count(tokens[j].text) ? 1 : 0;
                n.where = where;
                resolved.push_back(n);
                i = j + (paren ? 1 : 0);
                continue;
            }
            resolved.push_back(tokens[i]);
        }
        std::vector<Token> expanded;
        Expand(resolved, expanded, 0);
        for (Token& t : expanded)
            if (t.kind == Tok::Ident) {
                t.kind = Tok::Number;
                t.value = 0;
            }
        Token end;
        end.where = where;
        expanded.push_back(end);
        size_t pos = 0;
        const int64_t v = CondExpr(expanded, pos, 0);
        if (expanded[pos].kind != Tok::End)
            Fail(where, "unexpected '" + expanded[pos].text + "' in #if");
        return v;
    }

    static int Precedence(const std::string& op)
    {
        static const std::map<std::string, int> kTable = {
            {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9},  {"*", 10}, {"/", 10}};
        auto it = kTable.find(op);
        return it == kTable.end() ? -1 : it->second;
    }

    static int64_t CondExpr(const std::vector<Token>& t, size_t& pos, int minPrec)
    {
        int64_t lhs = CondUnary(t, pos);
        for (;;) {
            const Token& op = t[pos];
            const int prec = op.kind == Tok::Punct ? Precedence(op.text) : -1;
            if (prec < 0 || prec < minPrec)
                return lhs;
            ++pos;
            const int64_t rhs = CondExpr(t, pos, prec + 1);
            const std::string& o = op.text;
            if (o == "||")
                lhs = lhs || rhs;
            else if (o == "&&")
                lhs = lhs && rhs;
            else if (o == "|")
                lhs |= rhs;
            else if (o == "^")
                lhs ^= rhs;
            else if (o == "&")
                lhs &= rhs;
            else if (o == "==")
                lhs = lhs == rhs;
            else if (o == "!=")
                lhs = lhs != rhs;
            else if (o == "<")
                lhs = lhs < rhs;
            else if (o == ">")
                lhs = lhs > rhs;
            else if (o == "<=")
                lhs = lhs <= rhs;
            else if (o == ">=")
                lhs = lhs >= rhs;
            else if (o == "<<")
                lhs = (rhs >= 0 && rhs < 63) ? lhs << rhs : 0;
            else if (o == ">>")
                lhs = (rhs >= 0 && rhs < 63) ? lhs >> rhs : 0;
            else if (o == "+")
                lhs += rhs;
            else if (o == "-")
                lhs -= rhs;
            else if (o == "*")
                lhs *= rhs;
            else if (o == "/") {
                if (rhs == 0)
                    Fail(op.where, "division by zero");
                lhs /= rhs;
            }
        }
    }

    static int64_t CondUnary(const std::vector<Token>& t, size_t& pos)
    {
        const Token& tok = t[pos];
        if (tok.kind == Tok::Number) {
            ++pos;
            return tok.value;
        }
        if (tok.kind == Tok::Punct) {
            ++pos;
            if (tok.text == "!")
                return !CondUnary(t, pos);
            if (tok.text == "~")
                return ~CondUnary(t, pos);
            if (tok.text == "-")
                return -CondUnary(t, pos);
            if (tok.text == "+")
                return CondUnary(t, pos);
            if (tok.text == "(") {
                const int64_t v = CondExpr(t, pos, 0);
                if (t[pos].text != ")")
                    Fail(t[pos].where, "expected ')'");
                ++pos;
                return v;
            }
        }
        Fail(tok.where, "bad expression in #if");
    }

    void LexText(const std::string& raw, const std::string& file, const fs::path& dir, std::vector<Token>& out,
                 int depth)
    {
        const std::string text = StripComments(raw, file);
        std::vector<Condition> conditions;
        const auto active = [&] { return conditions.empty() || conditions.back().active; };
        int lineNumber = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lineNumber;
            const int firstLine = lineNumber;
            // Backslash continuations.
            while (!line.empty() &&
                   (line.back() == '\\' || (line.size() > 1 && line.back() == '\r' && line[line.size() - 2] == '\\')) &&
                   start < text.size()) {
                line.erase(line.find_last_of('\\'));
                end = text.find('\n', start);
                if (end == std::string::npos)
                    end = text.size();
                line += text.substr(start, end - start);
                start = end + 1;
                ++lineNumber;
            }
            const std::string where = Where(file, firstLine);
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                continue;
            if (line[first] != '#') {
                if (!active())
                    continue;
                std::vector<Token> raw_tokens;
                Tokenise(line, where, raw_tokens);
                Expand(raw_tokens, out, 0);
                continue;
            }
            // A directive.
            size_t p = line.find_first_not_of(" \t", first + 1);
            size_t q = p == std::string::npos ? p : line.find_first_of(" \t\r(\"<", p);
            const std::string directive =
                p == std::string::npos ? "" : line.substr(p, q == std::string::npos ? q : q - p);
            const std::string rest = q == std::string::npos ? "" : line.substr(q);
            if (directive == "ifdef" || directive == "ifndef") {
                std::vector<Token> t;
                Tokenise(rest, where, t);
                if (t.size() != 1 || t[0].kind != Tok::Ident)
                    Fail(where, "#" + directive + " needs one name");
                const bool defined = macros.count(t[0].text) != 0;
                const bool cond = directive == "ifdef" ? defined : !defined;
                conditions.push_back({active() && cond, cond, active()});
            } else if (directive == "if") {
                bool cond = false;
                if (active()) {
                    std::vector<Token> t;
                    Tokenise(rest, where, t);
                    cond = EvalCondition(t, where) != 0;
                }
                conditions.push_back({active() && cond, cond, active()});
            } else if (directive == "elif") {
                if (conditions.empty())
                    Fail(where, "#elif without #if");
                Condition& c = conditions.back();
                bool cond = false;
                if (c.outerActive && !c.taken) {
                    std::vector<Token> t;
                    Tokenise(rest, where, t);
                    cond = EvalCondition(t, where) != 0;
                }
                c.active = c.outerActive && !c.taken && cond;
                c.taken = c.taken || cond;
            } else if (directive == "else") {
                if (conditions.empty())
                    Fail(where, "#else without #if");
                Condition& c = conditions.back();
                c.active = c.outerActive && !c.taken;
                c.taken = true;
            } else if (directive == "endif") {
                if (conditions.empty())
                    Fail(where, "#endif without #if");
                conditions.pop_back();
            } else if (!active()) {
                continue;
            } else if (directive == "define") {
                std::vector<Token> t;
                Tokenise(rest, where, t);
                if (t.empty() || t[0].kind != Tok::Ident)
                    Fail(where, "#define needs a name");
                // Function-like macros are not used by resource scripts;
                // they are accepted and ignored.
                const size_t nameEnd = rest.find(t[0].text) + t[0].text.size();
                if (nameEnd < rest.size() && rest[nameEnd] == '(')
                    continue;
                macros[t[0].text] = std::vector<Token>(t.begin() + 1, t.end());
            } else if (directive == "undef") {
                std::vector<Token> t;
                Tokenise(rest, where, t);
                if (t.size() != 1 || t[0].kind != Tok::Ident)
                    Fail(where, "#undef needs one name");
                macros.erase(t[0].text);
            } else if (directive == "include") {
                Include(rest, where, dir, out, depth);
            } else if (directive == "pragma" || directive == "line") {
                // code_page and friends: nothing to do.
            } else if (directive == "error") {
                Fail(where, "#error" + rest);
            } else {
                Fail(where, "unknown directive #" + directive);
            }
        }
        if (!conditions.empty())
            Fail(file, "#if without #endif at the end of the file");
    }

    void Include(const std::string& rest, const std::string& where, const fs::path& dir, std::vector<Token>& out,
                 int depth)
    {
        const size_t open = rest.find_first_of("\"<");
        if (open == std::string::npos)
            Fail(where, "#include needs \"file\" or <file>");
        const bool system = rest[open] == '<';
        const size_t close = rest.find(system ? '>' : '"', open + 1);
        if (close == std::string::npos)
            Fail(where, "unterminated #include name");
        std::string name = rest.substr(open + 1, close - open - 1);
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::vector<fs::path> candidates;
        if (!system)
            candidates.push_back(dir / name);
        for (const std::string& d : searchDirs)
            candidates.push_back(fs::path(d) / name);
        for (const fs::path& candidate : candidates) {
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) {
                LexFile(candidate, where, out, depth + 1);
                return;
            }
        }
        // The Windows headers (<windows.h>, <winres.h>, <commctrl.h>) give
        // nothing the built-in names do not.
        if (system)
            return;
        Fail(where, "cannot find include file '" + name + "'");
    }
};

// ---------------------------------------------------------------------------
// Resources

struct ResId {
    bool isNumber = true;
    uint16_t number = 0;
    std::string name;  // upper case

    std::string Describe() const { return isNumber ? std::to_string(number) : "\"" + name + "\""; }
    bool operator<(const ResId& o) const
    {
        if (isNumber != o.isNumber)
            return isNumber;
        return isNumber ? number < o.number : name < o.name;
    }
};

struct Resource {
    ResId type;
    ResId name;
    std::vector<uint8_t> bytes;  // generated data, or
    std::string file;            // a slice of a file
    uint64_t offset = 0;
    uint64_t size = 0;
    bool fromFile = false;
    std::string where;
};

class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U16(uint32_t v)
    {
        U8(v & 0xFF);
        U8(v >> 8 & 0xFF);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Text(const std::u16string& s)
    {
        for (char16_t c : s)
            U16(c);
        U16(0);
    }
    void AlignDword()
    {
        while (bytes.size() % 4)
            U8(0);
    }
};

// A name or an ordinal, as dialog templates store a menu, a class, a control
// class or a control's title.
struct NameOrOrdinal {
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::u16string text;
    bool present = false;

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
            if (PeekIdent("LANGUAGE")) {
                Next();
                Expression();
                Expect(",");
                Expression();
                continue;
            }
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
    std::map<ResId, std::set<ResId>> seen;  // type -> names
    uint16_t nextIconId = 1;

    const Token& Peek(size_t ahead = 0) const { return t[std::min(pos + ahead, t.size() - 1)]; }
    const Token& Next()
    {
        const Token& tok = t[pos];
        if (pos + 1 < t.size())
            ++pos;
        return tok;
    }
    bool PeekIdent(const char* word, size_t ahead = 0) const
    {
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
        uint32_t value = hasInitial ? initial : 0;
        bool first = !hasInitial;
        std::string op = "|";
        for (;;) {
            bool negate = false;
            if (PeekIdent("NOT")) {
                Next();
                negate = true;
            }
            const uint32_t term = Unary();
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
            return uint32_t(0) - Unary();
        }
        if (tok.kind == Tok::Punct && tok.text == "(") {
            Next();
            const uint32_t v = Expression();
            Expect(")");
            return v;
        }
        if (tok.kind == Tok::Ident)
            Fail(tok.where, "'" + tok.text + "' is not defined");
        Fail(tok.where, "expected a number but found '" + Describe(tok) + "'");
    }

    int32_t Signed() { return int32_t(Expression()); }

    // A resource name or type: a number, a string, or a name that is not a
    // macro (which rc takes as a string, in upper case).
    ResId Id()
    {
        ResId id;
        const Token& tok = Peek();
        if (tok.kind == Tok::Ident || tok.kind == Tok::String) {
            id.isNumber = false;
            id.name = Upper(Next().text);
            if (id.name.empty())
                Fail(tok.where, "empty resource name");
            return id;
        }
        const uint32_t v = Expression();
        if (v > 0xFFFF)
            Fail(tok.where, "resource number " + std::to_string(v) + " does not fit 16 bits");
        id.number = uint16_t(v);
        return id;
    }

    std::string ResolveFile(const Token& tok)
    {
        std::string name = tok.text;
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::vector<fs::path> candidates;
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
        if (!seen[r.type].insert(r.name).second)
            Fail(r.where, "duplicate resource " + r.name.Describe() + " of type " + r.type.Describe());
        resources.push_back(std::move(r));
    }

    void SkipMemoryOptions()
    {
        static const char* const kOptions[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                               "PURE",    "IMPURE",     "SHARED", "NONSHARED"};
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
            type = Id();
        }
        SkipMemoryOptions();
        Resource r;
        r.type = type;
        r.name = name;
        r.where = where;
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
        while (!PeekEndBlock()) {
            if (Peek().kind == Tok::End)
                Fail(Peek().where, "missing END");
            if (Peek().kind == Tok::String) {
                for (char c : Next().text)
                    w.U8(uint8_t(c));
            } else {
                const bool isLong = Peek().kind == Tok::Number && Peek().isLong;
                const uint32_t v = Expression();
                if (isLong)
                    w.U32(v);
                else
                    w.U16(v);
            }
            TakeComma();
        }
        Next();
        return w.bytes;
    }

    void Bitmap(Resource& r, const std::string& file, const std::string& where)
    {
        const std::vector<uint8_t> data = ReadAll(file, where);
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
            dir.U32(size);
            dir.U16(image.name.number);
            Add(std::move(image));
        }
        group.bytes = dir.bytes;
        Add(std::move(group));
    }

    NameOrOrdinal TextOrOrdinal()
    {
        NameOrOrdinal n;
        n.present = true;
        if (Peek().kind == Tok::String) {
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
        for (const Kind& k : kKinds)
            if (keyword == k.name)
                kind = &k;
        if (!kind)
            Fail(Peek().where, "unknown control statement '" + keyword + "'");
        c.windowClass.present = true;
        c.windowClass.isOrdinal = true;
        c.windowClass.ordinal = kind->atom;
        c.style = kChildVisible | kind->style;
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
        if (extended && TakeComma())
            helpId = Expression();

        uint32_t style = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU, rc's default
        bool hasCaption = false, hasFont = false;
        uint32_t exStyle = 0;
        std::u16string caption, face;
        uint32_t pointSize = 0, weight = 0, italic = 0, charset = 1;
        NameOrOrdinal menu, windowClass;
        while (!PeekBegin()) {
            const Token& tok = Peek();
            const std::string option = tok.kind == Tok::Ident ? Upper(tok.text) : "";
            if (option.empty())
                Fail(tok.where, "expected a dialog option or BEGIN but found '" + Describe(tok) + "'");
            Next();
            if (option == "STYLE") {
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
        if (controls.size() > 0xFFFF)
            Fail(where, "too many controls");

        ByteWriter w;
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
        w.Text(caption);
        if (writeFont) {
            w.U16(pointSize);
            if (extended) {
                w.U16(weight);
                w.U8(italic);
                w.U8(charset);
            }
            w.Text(face);
        }
        for (const Control& c : controls) {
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
            if (extended)
                w.U32(c.id);
            else
                w.U16(c.id);
            c.windowClass.Write(w);
            c.title.Write(w);
            w.U16(0);  // no creation data
        }
        Resource r;
        r.type.number = 5;
        r.name = name;
        r.bytes = std::move(w.bytes);
        r.where = where;
        Add(std::move(r));
    }
};

// ---------------------------------------------------------------------------
// Output

std::string CString(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string Generate(const std::vector<Resource>& resources, const std::string& script, const std::string& tag)
{
    std::ostringstream o;
    o << "// Generated by rescomp from " << script << ". Do not edit.\n"
      << "#include <windows.h>\n\n";
    // File slices come in through the assembler.
    std::ostringstream as;
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        if (!r.fromFile || r.size == 0)
            continue;
        const std::string sym = "kres_" + tag + "_" + std::to_string(i);
        as << ".globl " << sym << "\n.hidden " << sym << "\n.balign 16\n"
           << sym << ":\n.incbin " << CString(r.file) << ", " << r.offset << ", " << r.size << "\n";
        o << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << sym << "[];\n";
    }
    if (!as.str().empty())
        o << "__asm__("
          << CString(".pushsection .rodata.kres_" + tag + ",\"a\",@progbits\n" + as.str() + ".popsection\n") << ");\n";
    o << "\nnamespace {\n\nalignas(16) const unsigned char kEmpty[1] = {0};\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        if (r.fromFile || r.bytes.empty())
            continue;
        o << "alignas(16) const unsigned char kBytes" << i << "[" << r.bytes.size() << "] = {";
        for (size_t k = 0; k < r.bytes.size(); ++k)
            o << (k % 16 ? " " : "\n    ") << unsigned(r.bytes[k]) << ",";
        o << "\n};\n";
    }
    o << "\nconst KwinResourceEntry kEntries[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        std::string data = "kEmpty";
        uint64_t size = 0;
        if (r.fromFile && r.size) {
            data = "kres_" + tag + "_" + std::to_string(i);
            size = r.size;
        } else if (!r.fromFile && !r.bytes.empty()) {
            data = "kBytes" + std::to_string(i);
            size = r.bytes.size();
        }
        o << "    {" << r.type.number << ", " << (r.type.isNumber ? "nullptr" : CString(r.type.name)) << ", "
          << r.name.number << ", " << (r.name.isNumber ? "nullptr" : CString(r.name.name)) << ", " << data << ", "
          << size << "u},\n";
    }
    if (resources.empty())
        o << "    {0, nullptr, 0, nullptr, kEmpty, 0u},\n";
    o << "};\n\n"
      << "struct Registrar {\n"
      << "    Registrar() { KwinRegisterResources(kEntries, " << resources.size() << "); }\n"
      << "} registrar;\n\n"
      << "}  // namespace\n";
    return o.str();
}

std::string MakeTag(const std::string& output)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : output)
        h = (h ^ c) * 1099511628211ull;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string DepEscape(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

void WriteFileAtomically(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            Fail("", "rescomp: cannot write '" + temp + "'");
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec)
        Fail("", "rescomp: cannot write '" + path + "': " + ec.message());
}

int Usage()
{
    std::fprintf(stderr, "usage: rescomp SCRIPT.rc -o OUTPUT.cpp [-I DIR]... [--depfile FILE.d]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string script, output, depfile;
    std::vector<std::string> searchDirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "-o" || a == "-I" || a == "--depfile") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "-o")
                output = v;
            else if (a == "-I")
                searchDirs.push_back(v);
            else
                depfile = v;
        } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
            searchDirs.push_back(a.substr(2));
        } else if (!a.empty() && a[0] != '-' && script.empty()) {
            script = a;
        } else {
            return Usage();
        }
    }
    if (script.empty() || output.empty())
        return Usage();
    try {
        Preprocessor pp;
        pp.searchDirs = searchDirs;
        std::vector<Token> tokens = pp.Run(script);
        Parser parser(std::move(tokens), fs::path(script).parent_path(), searchDirs);
        parser.Run();
        WriteFileAtomically(output, Generate(parser.resources, script, MakeTag(fs::absolute(output).string())));
        if (!depfile.empty()) {
            std::string deps = DepEscape(output) + ":";
            for (const std::string& d : pp.dependencies)
                deps += " \\\n  " + DepEscape(d);
            for (const std::string& d : parser.dataFiles)
                deps += " \\\n  " + DepEscape(d);
            WriteFileAtomically(depfile, deps + "\n");
        }
    } catch (const CompileError& e) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        // A stale output must not let the build go on with old resources.
        std::error_code ec;
        fs::remove(output, ec);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rescomp: %s\n", e.what());
        std::error_code ec;
        fs::remove(output, ec);
        return 1;
    }
    return 0;
}
