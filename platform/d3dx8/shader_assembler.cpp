// The vertex shader assembler: vs.1.0 and vs.1.1 source text to Direct3D 8's
// token stream (version token, instruction and parameter tokens, end token).
//
// Source form: one statement per line; ';' and '//' start a comment that runs
// to the end of the line, '/* ... */' may span lines; '#define NAME text'
// replaces the word NAME in later lines. Names of instructions and registers
// are case-insensitive.
#include "d3dx8.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Bit 31 marks a parameter token (destination, source or def register) apart from an opcode token;
// DestToken, SourceToken and Define OR it into every parameter they emit.
constexpr DWORD kParam = 0x80000000u;
// Each two-bit field names the component a result lane reads, packed as in ParseSwizzle: 0 | 1<<2
// | 2<<4 | 3<<6 = 0xE4, so lane n reads component n.
constexpr DWORD kNoSwizzle = 0xE4u << D3DVS_SWIZZLE_SHIFT;  // .xyzw
constexpr DWORD kNegate = D3DSPSM_NEG;
// Appended once by Run, after the last statement and only when assembly succeeded.
constexpr DWORD kEndToken = 0x0000FFFFu;
// Budget checked by CountSlots; a matrix macro spends one slot per row, so a single m4x4 costs 4.
constexpr int kMaxSlots = 128;

// Register files of vs.1.x.
constexpr unsigned kTemps = 12, kInputs = 16, kConsts = 256, kColours = 2, kTexCoords = 8;

// Instruction turns None, Unary, Binary and Ternary into 0, 2, 3 and 4 comma-separated parts,
// counting the destination.
enum class Operands { None, Unary, Binary, Ternary };

// One row per mnemonic; Statement scans kOps in order and picks the row whose name equals the
// lowercased first word.
struct OpInfo {
    const char* name;
    DWORD opcode;
    Operands operands;
    int rows;           // matrix macros: how many consecutive registers the second source spans
    DWORD defaultMask;  // the mask an unmasked destination gets
    bool scalar;        // reads one component of its source
};

// Rows with rows > 0 are matrix macros: Instruction requires their second source to be unswizzled,
// unnegated and to fit in its register file, and skips the one-constant and one-input checks for
// them. Rows with scalar set get a .w replicate when their source has no swizzle.
const OpInfo kOps[] = {
    {"nop", D3DSIO_NOP, Operands::None, 0, 0, false},
    {"mov", D3DSIO_MOV, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, false},
    {"add", D3DSIO_ADD, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"sub", D3DSIO_SUB, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"mad", D3DSIO_MAD, Operands::Ternary, 0, D3DSP_WRITEMASK_ALL, false},
    {"mul", D3DSIO_MUL, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"rcp", D3DSIO_RCP, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, true},
    {"rsq", D3DSIO_RSQ, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, true},
    {"dp3", D3DSIO_DP3, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"dp4", D3DSIO_DP4, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"min", D3DSIO_MIN, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"max", D3DSIO_MAX, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"slt", D3DSIO_SLT, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"sge", D3DSIO_SGE, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"exp", D3DSIO_EXP, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, true},
    {"log", D3DSIO_LOG, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, true},
    {"lit", D3DSIO_LIT, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, false},
    {"dst", D3DSIO_DST, Operands::Binary, 0, D3DSP_WRITEMASK_ALL, false},
    {"frc", D3DSIO_FRC, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, false},
    {"m4x4", D3DSIO_M4x4, Operands::Binary, 4, D3DSP_WRITEMASK_ALL, false},
    {"m4x3", D3DSIO_M4x3, Operands::Binary, 3, D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1 | D3DSP_WRITEMASK_2, false},
    {"m3x4", D3DSIO_M3x4, Operands::Binary, 4, D3DSP_WRITEMASK_ALL, false},
    {"m3x3", D3DSIO_M3x3, Operands::Binary, 3, D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1 | D3DSP_WRITEMASK_2, false},
    {"m3x2", D3DSIO_M3x2, Operands::Binary, 2, D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1, false},
    {"expp", D3DSIO_EXPP, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, true},
    {"logp", D3DSIO_LOGP, Operands::Unary, 0, D3DSP_WRITEMASK_ALL, true},
};

// One parsed register reference.
struct Reg {
    // Holds the D3DSPR_* value ORed in as is, so DestToken and SourceToken can combine it with
    // number without shifting.
    DWORD type = 0;  // D3DSPR_* (already shifted)
    unsigned number = 0;
    // Set only by a c[...] index containing a0 or a0.x.
    bool relative = false;
    bool negate = false;
    DWORD swizzle = kNoSwizzle;
    // Tells an explicit ".xyzw" apart from the default, which the scalar default and the matrix
    // check depend on.
    bool hasSwizzle = false;
    // DestToken replaces 0 with the instruction's defaultMask.
    DWORD mask = 0;  // 0: none written
};

// Each char goes through unsigned char because std::tolower on a negative char value is undefined.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Accepts only plain decimal digits, with no sign or spaces; the six-digit limit keeps v below
// 1,000,000, so it cannot overflow. On failure *out is left untouched, and an empty string fails.
bool ParseUnsigned(const std::string& s, unsigned* out)
{
    if (s.empty() || s.size() > 6)
        return false;
    unsigned v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 10 + unsigned(c - '0');
    }
    *out = v;
    return true;
}

// Expects lowercase input, which every caller supplies; xyzw and rgba both map to 0..3, and
// anything else gives -1 so the caller can reject it.
int ComponentIndex(char c)
{
    switch (c) {
    case 'x':
    case 'r': return 0;
    case 'y':
    case 'g': return 1;
    case 'z':
    case 'b': return 2;
    case 'w':
    case 'a': return 3;
    }
    return -1;
}

// Used once: construct with the text, call MoveDefsIntoStream if needed, call Run, then read
// Tokens, Constants or Errors.
class Assembler {
public:
    Assembler(const char* text, size_t length, DWORD flags) : text_(text, length), flags_(flags) {}

    // Stops at the first failing statement. Lines are numbered from 1 so messages match the
    // source, and the end token is pushed only when every check has passed.
    bool Run()
    {
        SplitLines();
        for (size_t i = 0; i < lines_.size(); ++i) {
            line_ = i + 1;
            // Expand runs first because a directive reports its error through pendingError_ rather
            // than a return value, so the flag must be read right after it.
            const std::string statement = Trim(Expand(lines_[i]));
            if (pendingError_)
                return false;
            if (statement.empty())
                continue;
            if (!Statement(statement))
                return false;
        }
        if (!sawVersion_)
            return Fail(lines_.empty() ? 1 : lines_.size(), "missing vs.1.0 or vs.1.1 version line");
        if (!(flags_ & D3DXASM_SKIPVALIDATION) && !wrotePosition_)
            return Fail(lines_.size(), "the shader never writes oPos");
        tokens_.push_back(kEndToken);
        return true;
    }

    const std::vector<DWORD>& Tokens() const { return tokens_; }
    const std::vector<DWORD>& Constants() const { return constants_; }
    const std::string& Errors() const { return errors_; }
    // Must be called before Run, since Define reads inlineDefs_ as each def is assembled.
    void MoveDefsIntoStream() { inlineDefs_ = true; }

private:
    // Appends one "line N: message" line and returns false, so callers can write return Fail(...).
    bool Fail(size_t line, const std::string& message)
    {
        errors_ += "line " + std::to_string(line) + ": " + message + "\n";
        return false;
    }
    // Uses line_, the 1-based line Run is working on.
    bool Fail(const std::string& message) { return Fail(line_, message); }

    // Comments out, lines split; preprocessor lines become empty after use.
    void SplitLines()
    {
        std::string current;
        bool block = false;
        // A text saved by a Windows editor may begin with a UTF-8 byte-order mark.
        const size_t first = text_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        for (size_t i = first; i < text_.size(); ++i) {
            const char c = text_[i];
            if (block) {
                if (c == '*' && i + 1 < text_.size() && text_[i + 1] == '/') {
                    block = false;
                    ++i;
                } else if (c == '\n') {
                    lines_.push_back(current);
                    current.clear();
                }
                continue;
            }
            if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '*') {
                block = true;
                ++i;
                continue;
            }
            // The inner loop stops on the '\n' and the for loop's ++i steps over it, so "mov r0,
            // v0 ; x\nadd" yields exactly "mov r0, v0 " and then "add".
            if (c == ';' || (c == '/' && i + 1 < text_.size() && text_[i + 1] == '/')) {
                while (i < text_.size() && text_[i] != '\n')
                    ++i;
                lines_.push_back(current);
                current.clear();
                continue;
            }
            if (c == '\n') {
                lines_.push_back(current);
                current.clear();
                continue;
            }
            if (c == '\0')
                break;  // a text may carry its terminator inside the length
            // "\r\n" leaves a trailing space that Trim later removes.
            current += c == '\r' || c == '\t' ? ' ' : c;
        }
        // A last line without a newline is kept only if it has text; an empty one would only add a
        // blank statement.
        if (!current.empty())
            lines_.push_back(current);
    }

    // Applies #define and handles the directive lines themselves.
    std::string Expand(const std::string& raw)
    {
        const std::string line = Trim(raw);
        if (!line.empty() && line[0] == '#') {
            Directive(line);
            return std::string();
        }
        // With no definitions yet, the trimmed line is returned unchanged.
        if (defines_.empty())
            return line;
        std::string out;
        for (size_t i = 0; i < line.size();) {
            if (std::isalpha(static_cast<unsigned char>(line[i])) || line[i] == '_') {
                size_t j = i;
                while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_'))
                    ++j;
                const std::string word = line.substr(i, j - i);
                auto it = defines_.find(word);
                // A word after a '.' is a swizzle or mask, not a name.
                if (it != defines_.end() && !(i > 0 && line[i - 1] == '.'))
                    out += it->second;
                else
                    out += word;
                i = j;
            } else {
                out += line[i++];
            }
        }
        return out;
    }

    // Accepts "#define" and "# define" because of the Trim after '#', but requires whitespace
    // after "define". An empty replacement removes the word, and a repeated name overwrites the
    // earlier text.
    void Directive(const std::string& line)
    {
        std::string rest = Trim(line.substr(1));
        if (rest.compare(0, 6, "define") == 0 && rest.size() > 6 && std::isspace(static_cast<unsigned char>(rest[6]))) {
            rest = Trim(rest.substr(6));
            size_t n = 0;
            while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '_'))
                ++n;
            if (n == 0) {
                Fail("#define needs a name");
                pendingError_ = true;
                return;
            }
            // The rest of the line, trimmed, becomes the replacement text.
            defines_[rest.substr(0, n)] = Trim(rest.substr(n));
            return;
        }
        // Any other directive sets pendingError_, which makes Run stop.
        Fail("unsupported directive '" + line + "'");
        pendingError_ = true;
    }

    // The first whitespace-delimited word selects the statement and is lowercased; the rest is
    // passed on trimmed.
    bool Statement(const std::string& statement)
    {
        size_t n = 0;
        while (n < statement.size() && !std::isspace(static_cast<unsigned char>(statement[n])))
            ++n;
        const std::string word = Lower(statement.substr(0, n));
        const std::string rest = Trim(statement.substr(n));

        if (word == "vs.1.0" || word == "vs.1.1" || word == "vs_1_0" || word == "vs_1_1") {
            // The tokens_ test also catches a version line that follows other output.
            if (sawVersion_ || !tokens_.empty())
                return Fail("the version line must come first, once");
            if (!rest.empty())
                return Fail("unexpected text after the version");
            sawVersion_ = true;
            // The last character gives the minor version: "vs_1_1" ends in '1' and gives
            // D3DVS_VERSION(1, 1), while "vs.1.0" gives (1, 0).
            tokens_.push_back(D3DVS_VERSION(1, word.back() == '1' ? 1 : 0));
            return true;
        }
        if (!sawVersion_) {
            if (word.compare(0, 3, "ps.") == 0 || word.compare(0, 3, "ps_") == 0)
                return Fail("pixel shaders are not supported");
            return Fail("expected vs.1.0 or vs.1.1 before '" + word + "'");
        }
        // def is checked before the kOps scan because it has no entry in kOps.
        if (word == "def")
            return Define(rest);
        for (const OpInfo& op : kOps)
            if (word == op.name)
                return Instruction(op, rest);
        return Fail("unknown instruction '" + word + "'");
    }

    // Empty text gives zero parts, which nop needs. Otherwise there is one more part than there
    // are commas, so a trailing comma yields an empty last part that Instruction rejects.
    std::vector<std::string> SplitOperands(const std::string& rest)
    {
        std::vector<std::string> parts;
        if (rest.empty())
            return parts;
        std::string current;
        for (char c : rest) {
            if (c == ',') {
                parts.push_back(Trim(current));
                current.clear();
            } else {
                current += c;
            }
        }
        parts.push_back(Trim(current));
        return parts;
    }

    // "name[.suffix]" with name a register, or c[ index ].
    bool ParseRegister(const std::string& text, bool dest, Reg* reg)
    {
        std::string s = Lower(text);
        if (!s.empty() && s[0] == '-') {
            if (dest)
                return Fail("a destination cannot be negated");
            reg->negate = true;
            // The Trim allows a space after the minus, as in "- r0".
            s = Trim(s.substr(1));
        }
        std::string suffix;
        std::string name;
        if (s.size() > 1 && s[0] == 'c' && s[1] == '[') {
            const size_t close = s.find(']');
            if (close == std::string::npos)
                return Fail("missing ']' in '" + text + "'");
            if (!ParseIndex(s.substr(2, close - 2), reg))
                return false;
            reg->type = D3DSPR_CONST;
            if (reg->number >= kConsts)
                return Fail("constant register out of range in '" + text + "'");
            const std::string after = s.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != '.')
                    return Fail("unexpected text after ']' in '" + text + "'");
                suffix = after.substr(1);
                if (suffix.empty())
                    return Fail("empty component list in '" + text + "'");
            }
        } else {
            const size_t dot = s.find('.');
            name = s.substr(0, dot);
            if (dot != std::string::npos) {
                suffix = s.substr(dot + 1);
                if (suffix.empty())
                    return Fail("empty component list in '" + text + "'");
            }
            if (!NameToRegister(name, reg))
                return false;
        }
        if (dest)
            return ParseMask(suffix, text, reg);
        return ParseSwizzle(suffix, text, reg);
    }

    // Whitespace is removed first, then the index is split on '+'. Each term must be a0, a0.x or a
    // decimal number, and the numbers are summed. For example, "a0.x + 3 + 4" gives number 7 with
    // relative set. "3++4", a trailing '+' and a '-' all yield a term that fails.
    bool ParseIndex(const std::string& inside, Reg* reg)
    {
        std::string cleaned;
        for (char c : inside)
            if (!std::isspace(static_cast<unsigned char>(c)))
                cleaned += c;
        if (cleaned.empty())
            return Fail("empty constant index");
        unsigned offset = 0;
        bool sawAddress = false;
        size_t start = 0;
        while (start <= cleaned.size()) {
            size_t plus = cleaned.find('+', start);
            if (plus == std::string::npos)
                plus = cleaned.size();
            const std::string term = cleaned.substr(start, plus - start);
            unsigned v = 0;
            if (term == "a0.x" || term == "a0") {
                if (sawAddress)
                    return Fail("a0.x appears twice in a constant index");
                sawAddress = true;
            } else if (ParseUnsigned(term, &v)) {
                offset += v;
                // Checked after each addition, so the running sum never goes past the register
                // file.
                if (offset >= kConsts)
                    return Fail("constant register out of range");
            } else {
                return Fail("bad constant index term '" + term + "'");
            }
            start = plus + 1;
            // The last term has just been read; without the break, start would pass size() and the
            // loop would stop anyway, but only after one more search.
            if (plus == cleaned.size())
                break;
        }
        reg->number = offset;
        reg->relative = sawAddress;
        return true;
    }

    // The fixed names oPos, oFog, oPts and a0 are tested first, then the prefixed files. Digits
    // must make up everything after the prefix, so "r" and "r1x" fail, while "r01" is r1. Valid
    // ranges are r0-r11, v0-v15, c0-c255, oD0-oD1 and oT0-oT7.
    bool NameToRegister(const std::string& name, Reg* reg)
    {
        auto numbered = [&](size_t prefix, DWORD type, unsigned limit, const char* what) {
            unsigned v = 0;
            if (!ParseUnsigned(name.substr(prefix), &v))
                return Fail("bad register '" + name + "'");
            if (v >= limit)
                return Fail(std::string(what) + " register out of range: '" + name + "'");
            reg->type = type;
            reg->number = v;
            return true;
        };
        if (name == "opos") {
            reg->type = D3DSPR_RASTOUT;
            reg->number = D3DSRO_POSITION;
            return true;
        }
        if (name == "ofog") {
            reg->type = D3DSPR_RASTOUT;
            reg->number = D3DSRO_FOG;
            return true;
        }
        if (name == "opts") {
            reg->type = D3DSPR_RASTOUT;
            reg->number = D3DSRO_POINT_SIZE;
            return true;
        }
        if (name == "a0") {
            reg->type = D3DSPR_ADDR;
            reg->number = 0;
            return true;
        }
        if (name.compare(0, 2, "od") == 0)
            return numbered(2, D3DSPR_ATTROUT, kColours, "colour output");
        if (name.compare(0, 2, "ot") == 0)
            return numbered(2, D3DSPR_TEXCRDOUT, kTexCoords, "texture output");
        if (!name.empty() && name[0] == 'r')
            return numbered(1, D3DSPR_TEMP, kTemps, "temporary");
        if (!name.empty() && name[0] == 'v')
            return numbered(1, D3DSPR_INPUT, kInputs, "input");
        if (!name.empty() && name[0] == 'c')
            return numbered(1, D3DSPR_CONST, kConsts, "constant");
        return Fail("unknown register '" + name + "'");
    }

    // Components must strictly increase: "xz" passes, but "zx" and "xx" fail. For example, ".xw"
    // sets D3DSP_WRITEMASK_0 << 0 and D3DSP_WRITEMASK_0 << 3. With no suffix the mask stays 0.
    bool ParseMask(const std::string& suffix, const std::string& text, Reg* reg)
    {
        if (suffix.empty())
            return true;
        if (suffix.size() > 4)
            return Fail("bad write mask in '" + text + "'");
        int last = -1;
        for (char c : suffix) {
            const int i = ComponentIndex(c);
            if (i < 0 || i <= last)
                return Fail("bad write mask in '" + text + "'");
            reg->mask |= D3DSP_WRITEMASK_0 << i;
            last = i;
        }
        return true;
    }

    // Any order and repeats are allowed, and a short swizzle repeats its last letter. For example,
    // ".zw" gives comps 2,3,3,3, so the field is 2 | 3<<2 | 3<<4 | 3<<6 = 0xFE before the shift.
    // ".x" gives xxxx.
    bool ParseSwizzle(const std::string& suffix, const std::string& text, Reg* reg)
    {
        if (suffix.empty())
            return true;
        if (suffix.size() > 4)
            return Fail("bad swizzle in '" + text + "'");
        int comps[4];
        for (size_t i = 0; i < 4; ++i) {
            const char c = suffix[std::min(i, suffix.size() - 1)];
            comps[i] = ComponentIndex(c);
            if (comps[i] < 0)
                return Fail("bad swizzle in '" + text + "'");
        }
        reg->swizzle = DWORD(comps[0] | comps[1] << 2 | comps[2] << 4 | comps[3] << 6) << D3DVS_SWIZZLE_SHIFT;
        reg->hasSwizzle = true;
        return true;
    }

    DWORD DestToken(const Reg& r, DWORD defaultMask) const
    {
        // An unmasked destination takes the instruction's default, so "m3x3 r0, ..." writes only
        // xyz.
        return kParam | r.type | r.number | (r.mask ? r.mask : defaultMask);
    }
    DWORD SourceToken(const Reg& r) const
    {
        return kParam | r.type | r.number | r.swizzle | (r.negate ? kNegate : 0) |
               (r.relative ? DWORD(D3DVS_ADDRMODE_RELATIVE) : 0);
    }

    // The steps run in this order: operand count, empty parts, nop, parsing, destination file,
    // source checks, emission, and then recording the destination as written. Because recording
    // comes last, "add r0, r0, r1" still fails when r0 was never written before, since a read is
    // checked against the state before this instruction.
    bool Instruction(const OpInfo& op, const std::string& rest)
    {
        const std::vector<std::string> parts = SplitOperands(rest);
        const size_t wanted = op.operands == Operands::None     ? 0
                              : op.operands == Operands::Unary  ? 2
                              : op.operands == Operands::Binary ? 3
                                                                : 4;
        if (parts.size() != wanted)
            return Fail(std::string(op.name) + " takes " + std::to_string(wanted) + " operands, not " +
                        std::to_string(parts.size()));
        for (const std::string& p : parts)
            if (p.empty())
                return Fail(std::string("empty operand in ") + op.name);
        const bool validate = !(flags_ & D3DXASM_SKIPVALIDATION);

        // nop emits its opcode with no parameter tokens and costs one slot.
        if (op.operands == Operands::None) {
            tokens_.push_back(op.opcode);
            return CountSlots(1);
        }
        Reg dest;
        if (!ParseRegister(parts[0], true, &dest))
            return false;
        std::vector<Reg> sources(parts.size() - 1);
        for (size_t i = 1; i < parts.size(); ++i)
            if (!ParseRegister(parts[i], false, &sources[i - 1]))
                return false;

        // Destinations.
        switch (dest.type) {
        case D3DSPR_TEMP:
        case D3DSPR_RASTOUT:
        case D3DSPR_ATTROUT:
        case D3DSPR_TEXCRDOUT: break;
        // A bare a0 has mask 0 and fails the check below, so the destination must be written
        // exactly a0.x.
        case D3DSPR_ADDR:
            if (op.opcode != D3DSIO_MOV)
                return Fail("only mov can write a0");
            if (dest.mask != D3DSP_WRITEMASK_0)
                return Fail("a0 is written as a0.x");
            break;
        default: return Fail("'" + parts[0] + "' cannot be written");
        }
        if (dest.type == D3DSPR_RASTOUT && dest.number != D3DSRO_POSITION && !dest.mask)
            dest.mask = D3DSP_WRITEMASK_0;  // oFog and oPts are single values
        // Sources.
        std::set<unsigned> constsRead, inputsRead;
        for (size_t i = 0; i < sources.size(); ++i) {
            Reg& s = sources[i];
            if (s.type != D3DSPR_TEMP && s.type != D3DSPR_INPUT && s.type != D3DSPR_CONST)
                return Fail("'" + parts[i + 1] + "' cannot be read");
            if (op.scalar && !s.hasSwizzle) {
                // A scalar instruction reads w unless told otherwise.
                s.swizzle = DWORD(0xFF) << D3DVS_SWIZZLE_SHIFT;
            }
            // i == 1 is the matrix operand, the second source. For example, "m4x4 r0, v0, c4"
            // reads c4 through c7, while c253 with four rows gives 257 > 256 and fails. For a
            // relative constant only the base offset is checked.
            if (op.rows && i == 1) {
                if (s.hasSwizzle || s.negate)
                    return Fail(std::string(op.name) + " takes its matrix unswizzled");
                const unsigned limit = s.type == D3DSPR_CONST ? kConsts : s.type == D3DSPR_TEMP ? kTemps : kInputs;
                if (s.number + unsigned(op.rows) > limit)
                    return Fail("matrix runs past the last register");
            }
            // Each row of the matrix is recorded, so every temporary it covers must already have
            // been written.
            const unsigned span = op.rows && i == 1 ? unsigned(op.rows) : 1;
            for (unsigned k = 0; k < span; ++k) {
                if (s.type == D3DSPR_CONST)
                    constsRead.insert(s.relative ? 0x10000u + s.number + k : s.number + k);
                if (s.type == D3DSPR_INPUT)
                    inputsRead.insert(s.number + k);
                if (validate && s.type == D3DSPR_TEMP && !tempsWritten_.count(s.number + k))
                    return Fail("r" + std::to_string(s.number + k) + " is read before it is written");
            }
            if (s.relative && validate && !addressWritten_)
                return Fail("a0 is used before it is written");
        }
        if (validate && !op.rows && constsRead.size() > 1)
            return Fail("an instruction may read only one constant register");
        if (validate && !op.rows && inputsRead.size() > 1)
            return Fail("an instruction may read only one input register");
        // Only the vector operand, sources[0], is compared with the destination.
        if (validate && op.rows && dest.type == D3DSPR_TEMP && sources[0].type == D3DSPR_TEMP &&
            sources[0].number == dest.number)
            return Fail(std::string(op.name) + " cannot write the register it reads");

        // Emitted in source order: the opcode, the destination, then each source.
        tokens_.push_back(op.opcode);
        tokens_.push_back(DestToken(dest, op.defaultMask));
        for (const Reg& s : sources)
            tokens_.push_back(SourceToken(s));

        if (dest.type == D3DSPR_TEMP)
            tempsWritten_.insert(dest.number);
        if (dest.type == D3DSPR_ADDR)
            addressWritten_ = true;
        if (dest.type == D3DSPR_RASTOUT && dest.number == D3DSRO_POSITION)
            wrotePosition_ = true;
        // Slots are counted only after the instruction's tokens have been emitted.
        return CountSlots(op.rows ? op.rows : 1);
    }

    // The count always grows; only the limit check is skipped under D3DXASM_SKIPVALIDATION.
    bool CountSlots(int n)
    {
        slots_ += n;
        if (!(flags_ & D3DXASM_SKIPVALIDATION) && slots_ > kMaxSlots)
            return Fail("more than " + std::to_string(kMaxSlots) + " instruction slots");
        return true;
    }

    // Needs exactly five parts, and the first must name a whole constant register as c<n>. Each
    // value must be consumed entirely by strtof, so "1.0f" fails. A def costs no slots and does
    // not count as writing a register for the read-before-write check.
    bool Define(const std::string& rest)
    {
        const std::vector<std::string> parts = SplitOperands(rest);
        if (parts.size() != 5)
            return Fail("def takes a constant register and four values");
        Reg reg;
        const std::string name = Lower(parts[0]);
        if (name.find('.') != std::string::npos || name.find('[') != std::string::npos)
            return Fail("def names a whole constant register");
        if (!NameToRegister(name, &reg))
            return false;
        if (reg.type != D3DSPR_CONST)
            return Fail("def writes constant registers only");
        float values[4];
        for (int i = 0; i < 4; ++i) {
            const std::string& p = parts[i + 1];
            char* end = nullptr;
            errno = 0;
            values[i] = std::strtof(p.c_str(), &end);
            // ERANGE also rejects values too large for a float.
            if (p.empty() || end != p.c_str() + p.size() || errno == ERANGE)
                return Fail("bad number '" + p + "' in def");
        }
        defs_.push_back({reg.number, {values[0], values[1], values[2], values[3]}});
        DWORD bits[4];
        // Copies the float bit patterns into the DWORDs the token stream carries.
        std::memcpy(bits, values, sizeof(bits));
        // Two forms: a D3DVSD_CONST fragment for the vertex declaration, and
        // the def instruction in the stream for callers that take no
        // constants buffer.
        constants_.push_back(D3DVSD_CONST(reg.number, 1));
        // Each def adds five DWORDs: the D3DVSD_CONST token for one register, then the four value
        // bits.
        constants_.insert(constants_.end(), bits, bits + 4);
        // The inline form is an opcode, a destination token with the full mask, and the four value
        // DWORDs.
        if (inlineDefs_) {
            tokens_.push_back(D3DSIO_DEF);
            tokens_.push_back(kParam | D3DSPR_CONST | reg.number | D3DSP_WRITEMASK_ALL);
            tokens_.insert(tokens_.end(), bits, bits + 4);
        }
        return true;
    }

    // Holds a parsed def: the register number and its four values.
    struct Def {
        unsigned reg;
        float v[4];
    };

    // A copy of exactly length bytes, so the source text need not be NUL-terminated.
    std::string text_;
    DWORD flags_;
    std::vector<std::string> lines_;
    std::map<std::string, std::string> defines_;
    size_t line_ = 0;
    bool sawVersion_ = false;
    bool wrotePosition_ = false;
    bool addressWritten_ = false;
    bool pendingError_ = false;
    bool inlineDefs_ = false;
    int slots_ = 0;
    // Temporaries written so far, in program order; the read-before-write check uses only this
    // straight-line order.
    std::set<unsigned> tempsWritten_;
    std::vector<Def> defs_;
    std::vector<DWORD> tokens_;
    std::vector<DWORD> constants_;
    std::string errors_;
};

// *out is set to null first, so a failed creation leaves the caller with no buffer. A size of 0
// creates an empty buffer and skips the copy.
HRESULT MakeBuffer(const void* data, size_t size, LPD3DXBUFFER* out)
{
    *out = nullptr;
    const HRESULT hr = D3DXCreateBuffer(DWORD(size), out);
    if (FAILED(hr))
        return hr;
    if (size)
        std::memcpy((*out)->GetBufferPointer(), data, size);
    return D3D_OK;
}

}  // namespace

// Every output pointer may be null; a null compiledShader still assembles and reports errors. A
// null constants pointer puts each def into the stream as a def instruction. Error text is
// returned with its terminating NUL included.
HRESULT WINAPI D3DXAssembleShader(LPCVOID srcData, UINT srcDataLen, DWORD flags, LPD3DXBUFFER* constants,
                                  LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* errors)
{
    if (constants)
        *constants = nullptr;
    if (compiledShader)
        *compiledShader = nullptr;
    if (errors)
        *errors = nullptr;
    if (!srcData || srcDataLen == 0) {
        if (errors) {
            static const char kText[] = "line 1: empty shader text\n";
            // sizeof includes the terminator, and a failure to create the error buffer is not
            // reported.
            MakeBuffer(kText, sizeof(kText), errors);
        }
        return D3DERR_INVALIDCALL;
    }

    Assembler assembler(static_cast<const char*>(srcData), srcDataLen, flags);
    if (!constants)
        assembler.MoveDefsIntoStream();
    if (!assembler.Run()) {
        if (errors) {
            const std::string& text = assembler.Errors();
            // size + 1 copies the NUL that c_str() guarantees.
            MakeBuffer(text.c_str(), text.size() + 1, errors);
        }
        return D3DXERR_INVALIDDATA;
    }
    if (compiledShader) {
        const std::vector<DWORD>& t = assembler.Tokens();
        const HRESULT hr = MakeBuffer(t.data(), t.size() * sizeof(DWORD), compiledShader);
        if (FAILED(hr))
            return hr;
    }
    if (constants) {
        const std::vector<DWORD>& c = assembler.Constants();
        const HRESULT hr = MakeBuffer(c.data(), c.size() * sizeof(DWORD), constants);
        // The shader buffer is released, so a failed call never returns a shader without its
        // constants.
        if (FAILED(hr)) {
            if (compiledShader && *compiledShader) {
                (*compiledShader)->Release();
                *compiledShader = nullptr;
            }
            return hr;
        }
    }
    return D3D_OK;
}
