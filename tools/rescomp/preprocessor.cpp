/*
 * Turns a resource script into one flat token stream. Comments are blanked, backslash-continued
 * lines are joined, directives are acted on, and every other line in an active branch is tokenised
 * and macro-expanded straight into the output. A single Preprocessor keeps one macro table across
 * the script and all its includes, so a #define in an included header holds in the including file
 * after the #include line. The constructor runs the built-in constant texts first, only to fill
 * that table. Run then lexes the script and appends an End token, and Preprocess hands back the
 * tokens with the set of files read.
 */
#include "preprocessor.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "compile_error.h"
#include "constants.h"

namespace rescomp {
namespace {

namespace fs = std::filesystem;

// Holds the macro table and the list of files read. Each LexText call keeps its own #if stack, so
// conditional blocks must balance within each file.
class Preprocessor {
public:
    // Set before Run. Include searches these for both "name" and <name> includes, after the
    // including file's directory for quoted names.
    std::vector<std::string> searchDirs;
    // Absolute, lexically normalised paths of every file LexFile opened, so a file reached as
    // a/../b/x.h and b/x.h is recorded once.
    std::set<std::string> dependencies;

    Preprocessor()
    {
        // The built-in texts matter only for their #define lines; any ordinary tokens they would
        // produce are dropped into this vector.
        std::vector<Token> ignored;
        LexText(kStyleConstants, "<built-in>", fs::path(), ignored, 0);
        LexText(kOtherConstants, "<built-in>", fs::path(), ignored, 0);
    }

    std::vector<Token> Run(const std::string& file)
    {
        std::vector<Token> out;
        // Depth 0 and an empty location: a script that cannot be opened is reported without a
        // file:line prefix.
        LexFile(fs::path(file), "", out, 0);
        // The End token lets the parser stop without checking the vector size; its location names
        // the script for "unexpected end" errors.
        Token end;
        end.kind = Tok::End;
        end.where = file + ": end of file";
        out.push_back(end);
        return out;
    }

private:
    // Object-like macros only, name to replacement tokens; a later #define of the same name
    // replaces the body without complaint.
    std::map<std::string, std::vector<Token>> macros;

    // One entry per open #if, #ifdef or #ifndef; active is only true when outerActive is, so a
    // nested block inside a skipped one stays skipped whatever its own condition.
    struct Condition {
        bool active;       // lines of this branch are compiled
        bool taken;        // some branch of this #if has been taken
        bool outerActive;  // the enclosing block is compiled
    };

    static std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line); }

    // depth counts #include nesting from 0 for the script, so the check allows 32 levels below it.
    // The file is read whole in binary mode, so CRLF files keep their '\r' characters for the
    // later steps to handle. The file's own directory becomes the base for its quoted includes.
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
                    // A backslash just before a newline is left alone, so the line-continuation
                    // step in LexText still sees it.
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
                // A string that ran to the end of its line stopped on the newline; the outer ++i
                // will step over it, so it is written here to keep the line count.
                if (i < text.size() && text[i] == '\n')
                    out += '\n';
                continue;
            }
            // The newline ending a // comment is kept; at the very end of the text there is none
            // to add.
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
                    // The line of an unterminated comment is found by counting newlines before its
                    // start.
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
            // '\r' counts as blank space, so CRLF lines tokenise like LF ones.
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
                // digits counts only digits after the 0x prefix, so a bare "0x" is caught here.
                if (base == 16 && digits == 0)
                    Fail(where, "bad hexadecimal number");
                // Any run of L and U suffixes is accepted; only L is recorded, and U has no
                // effect.
                while (j < line.size() && std::strchr("lLuU", line[j])) {
                    if (line[j] == 'l' || line[j] == 'L')
                        t.isLong = true;
                    ++j;
                }
                // A letter or underscore straight after the number, as in "12ab" or "0x1g", is an
                // error rather than the start of a new token.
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
                // Any other character, such as ';', '.' or a '#' after the start of a line, stops
                // the compile.
                Fail(where, std::string("unexpected character '") + c + "'");
            }
            out.push_back(std::move(t));
        }
    }

    // Replacement is recursive: each body is expanded again, so macros defined in terms of other
    // macros resolve fully. A self-referring macro such as #define A A recurses until the depth
    // limit fails. Body tokens take the use site's location, so later errors point to where the
    // macro was used.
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
            // defined X and defined(X) become 1 or 0 before expansion, so the tested name itself
            // is never replaced by its body.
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
        // Whatever identifiers survive expansion become 0, so "#if FOO > 1" with FOO undefined is
        // "0 > 1".
        for (Token& t : expanded)
            if (t.kind == Tok::Ident) {
                t.kind = Tok::Number;
                t.value = 0;
            }
        // Terminator with no operator text, so CondExpr stops there and the check below can find
        // it.
        Token end;
        end.where = where;
        expanded.push_back(end);
        size_t pos = 0;
        const int64_t v = CondExpr(expanded, pos, 0);
        // Tokens left after a full expression, as in "#if 1 2", are an error.
        if (expanded[pos].kind != Tok::End)
            Fail(where, "unexpected '" + expanded[pos].text + "' in #if");
        return v;
    }

    // C-like binding, where a higher number binds tighter and -1 marks a token that is no binary
    // operator. Example: 1 | 2 & 3 groups as 1 | (2 & 3) because & is 5 and | is 3, giving 1 | 2 =
    // 3.
    static int Precedence(const std::string& op)
    {
        static const std::map<std::string, int> kTable = {
            {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9},  {"*", 10}, {"/", 10}};
        auto it = kTable.find(op);
        return it == kTable.end() ? -1 : it->second;
    }

    // Precedence climbing: the right operand is parsed at prec + 1, so operators of equal level
    // group to the left, and 8 - 3 - 2 gives (8 - 3) - 2 = 3. Both sides of || and && are always
    // evaluated, so "1 || 1 / 0" still fails with division by zero.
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

    // Handles one operand: a number, a parenthesised expression, or a prefix ! ~ - + applied
    // recursively, so "- - 1" is 1. Anything else, such as ')' or the end of the line, fails.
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
        // Comments are stripped from the whole text before it is split into lines, so a block
        // comment spanning several lines is gone while the line numbers stay right.
        const std::string text = StripComments(raw, file);
        std::vector<Condition> conditions;
        // With no #if open, every line is compiled.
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
            // A line joined from several physical lines is reported at the first of them.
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
            // Ordinary lines are dropped in a skipped block; otherwise they are tokenised and
            // expanded directly into the output.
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
                // The new entry's outerActive is the current state, so an #ifdef inside a skipped
                // block is recorded but stays inactive.
                conditions.push_back({active() && cond, cond, active()});
            } else if (directive == "if") {
                bool cond = false;
                // In a skipped block the expression is not even tokenised, so errors in it are not
                // reported.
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
                // Evaluated only when the enclosing block is live and no earlier branch was taken.
                // After "#if 0" and a true "#elif", a second true "#elif" stays inactive because
                // taken is already set.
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
                // An empty body is allowed, and the name then expands to nothing.
                macros[t[0].text] = std::vector<Token>(t.begin() + 1, t.end());
            } else if (directive == "undef") {
                std::vector<Token> t;
                Tokenise(rest, where, t);
                if (t.size() != 1 || t[0].kind != Tok::Ident)
                    Fail(where, "#undef needs one name");
                // Undefining a name that was never defined does nothing.
                macros.erase(t[0].text);
            } else if (directive == "include") {
                Include(rest, where, dir, out, depth);
            } else if (directive == "pragma" || directive == "line") {
                // code_page and friends: nothing to do.
            } else if (directive == "error") {
                // rest still holds the blank after "error", so the message reads "#error text".
                Fail(where, "#error" + rest);
            } else {
                Fail(where, "unknown directive #" + directive);
            }
        }
        // Checked per file, so an #if opened in one file cannot be closed in another.
        if (!conditions.empty())
            Fail(file, "#if without #endif at the end of the file");
    }

    void Include(const std::string& rest, const std::string& where, const fs::path& dir, std::vector<Token>& out,
                 int depth)
    {
        // Text after the closing delimiter is ignored.
        const size_t open = rest.find_first_of("\"<");
        if (open == std::string::npos)
            Fail(where, "#include needs \"file\" or <file>");
        const bool system = rest[open] == '<';
        const size_t close = rest.find(system ? '>' : '"', open + 1);
        if (close == std::string::npos)
            Fail(where, "unterminated #include name");
        std::string name = rest.substr(open + 1, close - open - 1);
        // Backslash separators are turned into '/' so Windows-style include names resolve on any
        // platform.
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::vector<fs::path> candidates;
        // Quoted names try the including file's directory first; angle-bracket names only search
        // searchDirs.
        if (!system)
            candidates.push_back(dir / name);
        for (const std::string& d : searchDirs)
            candidates.push_back(fs::path(d) / name);
        for (const fs::path& candidate : candidates) {
            std::error_code ec;
            // The error_code overload makes a path that cannot be checked count as not found
            // instead of throwing; the first regular file found wins.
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

}  // namespace

// A fresh Preprocessor per call, so macros from one script never carry into another; searchDirs
// must be set before Run reads any #include.
Preprocessed Preprocess(const std::string& script, const std::vector<std::string>& searchDirs)
{
    Preprocessor pp;
    pp.searchDirs = searchDirs;
    Preprocessed result;
    result.tokens = pp.Run(script);
    result.dependencies = std::move(pp.dependencies);
    return result;
}

}  // namespace rescomp
