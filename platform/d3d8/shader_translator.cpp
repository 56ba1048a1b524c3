// vs.1.0 / vs.1.1 token streams to GLSL.
//
// The translation is a function
//   void RunShader(out vec4 oPos, out vec4 oD0, out vec4 oD1, out vec4 oT[8],
//                  out float oFog, out float oPts)
// reading the inputs v0 … v15 (attribute locations 0 … 15) and the constants
// c[96], which the program generator declares around it. Every instruction
// reads its sources before it writes, as Direct3D's do, so each result goes
// through a temporary before the masked write.
#include "internal.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace kd3d8 {
namespace {

// Temporaries r0 to r11, matching the r[12] array the generated function declares.
constexpr int kTemps = 12;
// Constant rows c0 to c95, matching the c[96] array and the bound checked inside cRel.
constexpr int kConstants = 96;

// One decoded instruction: raw destination and source tokens, how many sources are used, and for a
// def its four float values.
struct Instruction {
    DWORD opcode;
    DWORD dst = 0;
    DWORD src[3] = {};
    int sources = 0;
    float def[4] = {};
};

// Source operand count per opcode; -1 for opcodes a vertex shader cannot use.
int SourceCount(DWORD opcode)
{
    switch (opcode) {
    // NOP is accepted with no operands; Run drops it instead of emitting code.
    case D3DSIO_NOP: return 0;
    case D3DSIO_MOV:
    case D3DSIO_RCP:
    case D3DSIO_RSQ:
    case D3DSIO_EXP:
    case D3DSIO_LOG:
    case D3DSIO_LIT:
    case D3DSIO_FRC:
    case D3DSIO_EXPP:
    case D3DSIO_LOGP: return 1;
    case D3DSIO_ADD:
    case D3DSIO_SUB:
    case D3DSIO_MUL:
    case D3DSIO_DP3:
    case D3DSIO_DP4:
    case D3DSIO_MIN:
    case D3DSIO_MAX:
    case D3DSIO_SLT:
    case D3DSIO_SGE:
    case D3DSIO_DST:
    case D3DSIO_M4x4:
    case D3DSIO_M4x3:
    case D3DSIO_M3x4:
    case D3DSIO_M3x3:
    case D3DSIO_M3x2: return 2;
    case D3DSIO_MAD:
    case D3DSIO_LRP: return 3;
    // Run rejects any opcode that returns -1 here.
    default: return -1;
    }
}

// Prints 9 significant digits, enough for a float to read back unchanged, and makes sure GLSL sees
// a float literal rather than an integer.
std::string FloatLiteral(float value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    std::string s = text;
    // The 'n' keeps "inf" and "nan" from gaining ".0" before the check below; for example 2.0f
    // prints "2" and becomes "2.0", while "1e+10" is kept as it is.
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    // Infinities become ±3.4e38; a NaN fails both comparisons and becomes "0.0".
    if (s == "inf" || s == "-inf" || s.find("nan") != std::string::npos)
        return value > 0 ? "3.4e38" : value < 0 ? "-3.4e38" : "0.0";
    return s;
}

// Run decodes the whole stream, filling defs_, then emits GLSL. Register, Source and Destination
// record their failure text in error_ through Fail, and Run copies it to the caller. Destination
// sets the fog and point-size flags, which are copied onto the shader object.
class Translator {
public:
    bool Run(const DWORD* tokens, size_t maxTokens, VertexShaderObject* shader, std::string* error);

private:
    // Returns false so that callers can write "return Fail(...)".
    bool Fail(const char* message)
    {
        error_ = message;
        return false;
    }
    // The register a source token names, `offset` rows further on.
    bool Register(DWORD token, int offset, std::string* out);
    bool Source(DWORD token, int offset, std::string* out);
    bool Destination(DWORD token, std::string* target, std::string* mask, int* kind);

    std::map<int, std::string> defs_;
    std::string error_;
    bool writesFog_ = false, writesPointSize_ = false;
};

bool Translator::Register(DWORD token, int offset, std::string* out)
{
    const DWORD type = token & D3DSP_REGTYPE_MASK;
    // The offset is added before the range checks. For example, m4x4 with source c94 reads rows
    // c94, c95 and c96, and the third row fails.
    const int number = static_cast<int>(token & D3DSP_REGNUM_MASK) + offset;
    const bool relative = (token & D3DVS_ADDRESSMODE_MASK) != 0;
    char text[64];
    switch (type) {
    case D3DSPR_TEMP:
        if (number >= kTemps)
            return Fail("temporary register out of range");
        std::snprintf(text, sizeof(text), "r[%d]", number);
        break;
    case D3DSPR_INPUT:
        if (number >= 16)
            return Fail("input register out of range");
        std::snprintf(text, sizeof(text), "v%d", number);
        break;
    case D3DSPR_CONST:
        // The index depends on a0 at run time, so the number is not checked here; cRel checks it
        // in GLSL instead.
        if (relative) {
            std::snprintf(text, sizeof(text), "cRel(a0.x + %d)", number);
        } else {
            if (number >= kConstants)
                return Fail("constant register out of range");
            // A constant the program defines is inlined as its literal vec4 and never read from
            // c[].
            auto def = defs_.find(number);
            if (def != defs_.end()) {
                *out = def->second;
                return true;
            }
            std::snprintf(text, sizeof(text), "c[%d]", number);
        }
        break;
    case D3DSPR_ADDR:
        if (number != 0)
            return Fail("address register out of range");
        // The integer address register is read back as a float vector.
        std::snprintf(text, sizeof(text), "vec4(a0)");
        break;
    default: return Fail("register type not readable in a vertex shader");
    }
    *out = text;
    return true;
}

bool Translator::Source(DWORD token, int offset, std::string* out)
{
    if (!(token & D3DSP_PARAM_TOKEN))
        return Fail("malformed source parameter");
    std::string reg;
    if (!Register(token, offset, &reg))
        return false;
    // Eight bits, two per component, with the lowest pair selecting x. 0xE4 is 3,2,1,0 (the
    // identity) and needs no suffix, while 0x00 gives ".xxxx".
    const DWORD swizzle = (token & D3DVS_SWIZZLE_MASK) >> D3DVS_SWIZZLE_SHIFT;
    std::string text = reg;
    if (swizzle != 0xE4) {  // .xyzw
        static const char names[] = "xyzw";
        text = "(" + reg + ").";
        for (int i = 0; i < 4; ++i)
            text += names[(swizzle >> (2 * i)) & 3];
    }
    // Negation is the only source modifier accepted; every other modifier fails.
    const DWORD modifier = token & D3DSP_SRCMOD_MASK;
    if (modifier == D3DSPSM_NEG)
        text = "(-" + text + ")";
    else if (modifier != D3DSPSM_NONE)
        return Fail("source modifier not available in a vertex shader");
    *out = text;
    return true;
}

// kind: 0 vector register, 1 scalar output (oFog, oPts), 2 address register.
bool Translator::Destination(DWORD token, std::string* target, std::string* mask, int* kind)
{
    if (!(token & D3DSP_PARAM_TOKEN))
        return Fail("malformed destination parameter");
    const DWORD type = token & D3DSP_REGTYPE_MASK;
    const int number = static_cast<int>(token & D3DSP_REGNUM_MASK);
    char text[32];
    *kind = 0;
    switch (type) {
    case D3DSPR_TEMP:
        if (number >= kTemps)
            return Fail("temporary register out of range");
        std::snprintf(text, sizeof(text), "r[%d]", number);
        break;
    case D3DSPR_ADDR:
        if (number != 0)
            return Fail("address register out of range");
        std::snprintf(text, sizeof(text), "a0");
        *kind = 2;
        break;
    case D3DSPR_RASTOUT:
        if (number == D3DSRO_POSITION) {
            std::snprintf(text, sizeof(text), "oPos");
        } else if (number == D3DSRO_FOG) {
            std::snprintf(text, sizeof(text), "oFog");
            *kind = 1;
            // Recorded so the shader object can report that fog is written.
            writesFog_ = true;
        } else if (number == D3DSRO_POINT_SIZE) {
            std::snprintf(text, sizeof(text), "oPts");
            *kind = 1;
            writesPointSize_ = true;
        } else {
            return Fail("rasteriser output out of range");
        }
        break;
    case D3DSPR_ATTROUT:
        // Only oD0 and oD1 exist.
        if (number > 1)
            return Fail("colour output out of range");
        std::snprintf(text, sizeof(text), "oD%d", number);
        break;
    case D3DSPR_TEXCRDOUT:
        if (number >= 8)
            return Fail("texture coordinate output out of range");
        std::snprintf(text, sizeof(text), "oT[%d]", number);
        break;
    default: return Fail("register type not writable in a vertex shader");
    }
    *target = text;
    mask->clear();
    static const char names[] = "xyzw";
    // Builds the mask in xyzw order; for example, write-mask bits 0 and 2 give "xz".
    for (int i = 0; i < 4; ++i)
        if (token & (D3DSP_WRITEMASK_0 << i))
            *mask += names[i];
    // A write with no components is rejected rather than emitted as an empty swizzle.
    if (mask->empty())
        return Fail("empty write mask");
    return true;
}

bool Translator::Run(const DWORD* tokens, size_t maxTokens, VertexShaderObject* shader, std::string* error)
{
    // The length counts the end token. The scan yields 0 when none is found and otherwise at least
    // 2, so a value below 2 means the end token is missing.
    const size_t length = ShaderTokenLength(tokens, maxTokens);
    if (length < 2) {
        *error = "no end token";
        return false;
    }
    if (tokens[0] != D3DVS_VERSION(1, 0) && tokens[0] != D3DVS_VERSION(1, 1)) {
        *error = "not a vs.1.0 or vs.1.1 program";
        return false;
    }
    // Decode every instruction first: constants defined anywhere apply to
    // the whole program.
    std::vector<Instruction> program;
    // Token 0 is the version token, checked above.
    size_t at = 1;
    while (at < length) {
        const DWORD token = tokens[at++];
        const DWORD opcode = token & D3DSI_OPCODE_MASK;
        if (opcode == D3DSIO_END)
            break;
        if (opcode == D3DSIO_COMMENT) {
            // Skips the comment's payload; its size in words sits in the comment token.
            at += (token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT;
            // At least the end token must still follow the comment.
            if (at >= length)
                return *error = "comment runs past the end", false;
            continue;
        }
        Instruction instruction{opcode};
        if (opcode == D3DSIO_DEF) {
            // A def needs its destination token plus four value tokens after the opcode.
            if (at + 5 > length)
                return *error = "truncated def", false;
            instruction.dst = tokens[at++];
            // The four value tokens are taken as raw float bits (16 bytes).
            std::memcpy(instruction.def, tokens + at, 16);
            at += 4;
            if ((instruction.dst & D3DSP_REGTYPE_MASK) != D3DSPR_CONST ||
                (instruction.dst & D3DSP_REGNUM_MASK) >= kConstants)
                return *error = "def of a register that is not a constant", false;
            std::string value = "vec4(" + FloatLiteral(instruction.def[0]) + ", " + FloatLiteral(instruction.def[1]) +
                                ", " + FloatLiteral(instruction.def[2]) + ", " + FloatLiteral(instruction.def[3]) + ")";
            // Keyed by register number, so a later def of the same register replaces an earlier
            // one. Code is emitted only after decoding ends, so every def applies to the whole
            // program.
            defs_[static_cast<int>(instruction.dst & D3DSP_REGNUM_MASK)] = value;
            continue;
        }
        const int sources = SourceCount(opcode);
        if (sources < 0)
            return *error = "unknown or unsupported instruction", false;
        if (opcode == D3DSIO_NOP)
            continue;
        // The destination plus the sources must fit; for example, mad needs 4 tokens after its
        // opcode.
        if (at + 1 + static_cast<size_t>(sources) > length)
            return *error = "truncated instruction", false;
        instruction.dst = tokens[at++];
        instruction.sources = sources;
        for (int i = 0; i < sources; ++i)
            instruction.src[i] = tokens[at++];
        program.push_back(instruction);
    }

    std::string body;
    // The helpers map zero inputs to ±3.4e38 rather than infinity; kRsq, kLog and kLogp use the
    // absolute value. kLogp gives exponent, mantissa, log2 and 1. kLit clamps the power to ±128
    // and gives specular only when x and y are both positive.
    body +=
        "float kRcp(float x) { return x == 0.0 ? 3.4e38 : 1.0 / x; }\n"
        "float kRsq(float x) { x = abs(x); return x == 0.0 ? 3.4e38 : inversesqrt(x); }\n"
        "float kLog(float x) { x = abs(x); return x == 0.0 ? -3.4e38 : log2(x); }\n"
        "vec4 kLogp(float x) { x = abs(x); if (x == 0.0) return vec4(-3.4e38, 1.0, -3.4e38, 1.0);\n"
        "    float e = floor(log2(x)); return vec4(e, x / exp2(e), log2(x), 1.0); }\n"
        "vec4 kLit(vec4 s) { float d = max(s.x, 0.0); float p = clamp(s.w, -128.0, 128.0);\n"
        "    float sp = (s.x > 0.0 && s.y > 0.0) ? pow(s.y, p) : 0.0; return vec4(1.0, d, sp, 1.0); }\n"
        "vec4 cRel(int i) {\n";
    // Constants the program defines itself win over the device's, for
    // relative reads as for direct ones.
    for (const auto& def : defs_)
        body += "    if (i == " + std::to_string(def.first) + ") return " + def.second + ";\n";
    // cRel tests the program's defs first; an index outside 0 to 95 reads as zero.
    body += "    return (i >= 0 && i < 96) ? c[i] : vec4(0.0);\n}\n";
    // Inputs are declared at fixed attribute locations, so v3 is location 3.
    for (int i = 0; i < 16; ++i)
        body += "layout(location = " + std::to_string(i) + ") in vec4 v" + std::to_string(i) + ";\n";
    // The outputs start at fixed values, so an output the program never writes still has a defined
    // value: position (0,0,0,1), colour 0 white, colour 1 zero, texture coordinates (0,0,0,1), and
    // fog and point size 1.
    body +=
        "void RunShader(out vec4 oPos, out vec4 oD0, out vec4 oD1, out vec4 oT[8], out float oFog, out float oPts) {\n"
        "    vec4 r[12];\n"
        "    for (int i = 0; i < 12; ++i) r[i] = vec4(0.0);\n"
        "    ivec4 a0 = ivec4(0);\n"
        "    oPos = vec4(0.0, 0.0, 0.0, 1.0); oD0 = vec4(1.0); oD1 = vec4(0.0);\n"
        "    for (int i = 0; i < 8; ++i) oT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "    oFog = 1.0; oPts = 1.0;\n"
        "    vec4 t;\n";
    for (const Instruction& in : program) {
        std::string s[3];
        // Each source is parsed once, with no row offset.
        for (int i = 0; i < in.sources; ++i)
            if (!Source(in.src[i], 0, &s[i]))
                return *error = error_, false;
        // Re-reads the second source k rows further on; for example, m4x4 r0, v0, c4 uses c4 to
        // c7.
        auto row = [&](int k, std::string* out) { return Source(in.src[1], k, out); };
        std::string expression;
        // Each row yields one dot product, and rows beyond the count stay 0.0. The three-component
        // forms use xyz only, so m3x2 gives vec4(dot(v.xyz, row0.xyz), dot(v.xyz, row1.xyz), 0.0,
        // 0.0).
        auto matrix = [&](int rows, bool three) -> bool {
            std::string parts[4] = {"0.0", "0.0", "0.0", "0.0"};
            for (int k = 0; k < rows; ++k) {
                std::string r;
                if (!row(k, &r))
                    return false;
                parts[k] = three ? "dot((" + s[0] + ").xyz, (" + r + ").xyz)" : "dot(" + s[0] + ", " + r + ")";
            }
            expression = "vec4(" + parts[0] + ", " + parts[1] + ", " + parts[2] + ", " + parts[3] + ")";
            return true;
        };
        bool ok = true;
        switch (in.opcode) {
        case D3DSIO_MOV: expression = s[0]; break;
        case D3DSIO_ADD: expression = s[0] + " + " + s[1]; break;
        case D3DSIO_SUB: expression = s[0] + " - " + s[1]; break;
        case D3DSIO_MAD: expression = s[0] + " * " + s[1] + " + " + s[2]; break;
        case D3DSIO_MUL: expression = s[0] + " * " + s[1]; break;
        // Scalar instructions read the last component of the swizzled source.
        case D3DSIO_RCP: expression = "vec4(kRcp((" + s[0] + ").w))"; break;
        case D3DSIO_RSQ: expression = "vec4(kRsq((" + s[0] + ").w))"; break;
        case D3DSIO_EXP: expression = "vec4(exp2((" + s[0] + ").w))"; break;
        case D3DSIO_LOG: expression = "vec4(kLog((" + s[0] + ").w))"; break;
        case D3DSIO_EXPP:
            // expp gives (2^floor(w), fract(w), 2^w, 1); for w = 2.5 that is (4, 0.5, about 5.657,
            // 1).
            expression = "vec4(exp2(floor((" + s[0] + ").w)), fract((" + s[0] + ").w), exp2((" + s[0] + ").w), 1.0)";
            break;
        case D3DSIO_LOGP: expression = "kLogp((" + s[0] + ").w)"; break;
        case D3DSIO_DP3: expression = "vec4(dot((" + s[0] + ").xyz, (" + s[1] + ").xyz))"; break;
        case D3DSIO_DP4: expression = "vec4(dot(" + s[0] + ", " + s[1] + "))"; break;
        case D3DSIO_MIN: expression = "min(" + s[0] + ", " + s[1] + ")"; break;
        case D3DSIO_MAX: expression = "max(" + s[0] + ", " + s[1] + ")"; break;
        // Each component is 1.0 where the comparison holds and 0.0 where it does not.
        case D3DSIO_SLT: expression = "vec4(lessThan(" + s[0] + ", " + s[1] + "))"; break;
        case D3DSIO_SGE: expression = "vec4(greaterThanEqual(" + s[0] + ", " + s[1] + "))"; break;
        case D3DSIO_LIT: expression = "kLit(" + s[0] + ")"; break;
        case D3DSIO_DST:
            // Gives (1, s0.y*s1.y, s0.z, s1.w).
            expression = "vec4(1.0, (" + s[0] + ").y * (" + s[1] + ").y, (" + s[0] + ").z, (" + s[1] + ").w)";
            break;
        case D3DSIO_FRC: expression = "fract(" + s[0] + ")"; break;
        // mix(s2, s1, s0) equals s0*s1 + (1 - s0)*s2, with s0 as the weight.
        case D3DSIO_LRP: expression = "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")"; break;
        case D3DSIO_M4x4: ok = matrix(4, false); break;
        case D3DSIO_M4x3: ok = matrix(3, false); break;
        case D3DSIO_M3x4: ok = matrix(4, true); break;
        case D3DSIO_M3x3: ok = matrix(3, true); break;
        case D3DSIO_M3x2: ok = matrix(2, true); break;
        default: return *error = "unsupported instruction", false;
        }
        if (!ok)
            return *error = error_, false;
        std::string target, mask;
        int kind = 0;
        if (!Destination(in.dst, &target, &mask, &kind))
            return *error = error_, false;
        // Saturation clamps the result before the masked write.
        if (in.dst & D3DSPDM_SATURATE)
            expression = "clamp(" + expression + ", 0.0, 1.0)";
        // The result always goes through t, so "add r0, r0, r1" reads the old r0 before it is
        // written.
        body += "    t = " + expression + ";\n";
        // Fog and point size take t.x whatever the mask says.
        if (kind == 1)
            body += "    " + target + " = t.x;\n";
        else if (kind == 2)
            body += "    a0.x = int(floor(t.x));\n";
        else
            body += "    " + target + "." + mask + " = t." + mask + ";\n";
    }
    body += "}\n";
    shader->glsl = body;
    shader->writesFog = writesFog_;
    shader->writesPointSize = writesPointSize_;
    // The kept token copy includes the end token.
    shader->function.assign(tokens, tokens + length);
    return true;
}

}  // namespace

size_t ShaderTokenLength(const DWORD* tokens, size_t maxTokens)
{
    // The stream carries no length: it ends at the first end token. Reading
    // stops there even inside a comment, whose claimed size is then checked
    // against this length rather than trusted. A def's four values are
    // stepped over, since a float may have the end token's bits; they follow
    // the def's destination, a parameter token (bit 31 set), so a def cut
    // short by the end token still ends there. Instruction tokens are told
    // from parameter tokens by that bit, and a comment's words are never
    // taken for instructions.
    if (!tokens || maxTokens == 0)
        return 0;
    // Token 0 is the version token, so the scan starts at token 1.
    for (size_t at = 1; at < maxTokens;) {
        const DWORD token = tokens[at];
        // The returned length includes the end token itself.
        if (token == D3DVS_END())
            return at + 1;
        const DWORD opcode = token & D3DSI_OPCODE_MASK;
        if (token & D3DSP_PARAM_TOKEN) {
            ++at;
        } else if (opcode == D3DSIO_COMMENT) {
            const size_t words = (token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT;
            // The scan of a comment's words stops at maxTokens even when the claimed size runs
            // further.
            for (size_t k = 1; k <= words && at + k < maxTokens; ++k)
                if (tokens[at + k] == D3DVS_END())
                    return at + k + 1;
            at += 1 + words;
        } else if (opcode == D3DSIO_DEF && at + 1 < maxTokens && (tokens[at + 1] & D3DSP_PARAM_TOKEN)) {
            at += 6;
        } else {
            ++at;
        }
    }
    // No end token within maxTokens; Run reports this as "no end token".
    return 0;
}

bool TranslateVertexShader(const DWORD* tokens, size_t maxTokens, VertexShaderObject* shader, std::string* error)
{
    // A fresh Translator is used for each call, so defs and output flags never carry over between
    // shaders.
    Translator translator;
    return translator.Run(tokens, maxTokens, shader, error);
}

}  // namespace kd3d8
