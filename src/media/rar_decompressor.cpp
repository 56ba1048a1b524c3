#include "media/rar_decompressor.h"

#include <cstdint>
#include <cstring>

namespace {

const DWORD kWindowMask = kUnpackWindowSize - 1;

// The input buffer holds 8192 packed bytes. A refill keeps its last 32 bytes,
// so a symbol that straddles the end is still whole after the move. The
// thresholds below leave room for the longest step (a long match reads at most
// 51 bits, a code-length symbol at most 22) plus a 16-bit look-ahead.
const DWORD kInputSize = 8192;
const DWORD kInputKeep = 32;
const DWORD kRefillInLoop = 8162;
const DWORD kRefillBeforeTables = 8167;
const DWORD kRefillInTables = 8187;
// The bit reader loads eight bytes at a time, starting at most eight bytes
// past the read position, which the thresholds keep below 8191. The spare
// bytes behind the buffer are never written and stay zero.
const DWORD kInputSpare = 32;

// Symbol counts of the tables.
const DWORD kLiteralSymbols = 298;
const DWORD kDistanceSymbols = 48;
const DWORD kRepeatSymbols = 28;
const DWORD kLengthSymbols = 19;
const DWORD kAudioSymbols = 257;
const DWORD kLzTableSize = kLiteralSymbols + kDistanceSymbols + kRepeatSymbols;
const DWORD kMaxTableSize = kAudioSymbols * 4;

// Keeps the flush ahead of the write position by more than the longest match.
const DWORD kFlushMargin = 270;

// Codes up to this many bits are decoded with one lookup.
const DWORD kQuickBits = 10;
const DWORD kQuickSize = 1u << kQuickBits;

const BYTE lengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                             24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const BYTE lengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const DWORD distanceBase[48] = {0,      1,      2,      3,      4,      6,      8,      12,     16,     24,
                                32,     48,     64,     96,     128,    192,    256,    384,    512,    768,
                                1024,   1536,   2048,   3072,   4096,   6144,   8192,   12288,  16384,  24576,
                                32768,  49152,  65536,  98304,  131072, 196608, 262144, 327680, 393216, 458752,
                                524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const BYTE distanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                               7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                               15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const BYTE shortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const BYTE shortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// A canonical Huffman decoder. `limit[b]` is the left-justified 16-bit bound
// of the codes of length b or less; `firstIndex[b]` the place in `symbols` of
// the first code of length b. Every table has room for the largest alphabet.
// `quick` holds, for every value of the next kQuickBits bits, the symbol
// (low 12 bits) and the code length (high 4 bits) that the limits give, or 0
// where the code is longer and the limits must be searched.
struct DecodeTable {
    DWORD symbolCount;
    DWORD limit[16];
    DWORD firstIndex[16];
    DWORD symbols[kLiteralSymbols];
    WORD quick[kQuickSize];
};

struct AudioChannelState {
    int w1, w2, w3, w4, w5;
    int h1, h2, h3, h4;
    int prevDelta;
    DWORD errorSum[11];
    DWORD byteCounter;
    int prevValue;
};

// The packed bits, most significant first. The unread bits sit at the top of
// `bits`, `count` of them valid; below them `bits` holds either zeros or the
// bits that follow, so loading the next eight bytes can simply be or-ed in.
// `loadPos` is the input byte those next eight bytes start at.
struct BitReader {
    uint64_t bits;
    DWORD count;
    DWORD loadPos;
};

struct Rar20Unpacker {
    BYTE* window;
    const Rar20Entry* entry;
    bool guardTripped;

    DWORD writePos;
    DWORD flushedPos;
    int bytesLeft;
    // Bytes at the start of the window that may hold something other than
    // zero. Writing starts at 0 after a reset and goes on in order, so what
    // has been written since is always one run from the window's start.
    DWORD windowUsed;

    BYTE in[kInputSize + kInputSpare];
    BitReader reader;
    DWORD inEnd;
    DWORD validEnd;  // end of the bytes that came from the entry's data

    DecodeTable literalTable;
    DecodeTable distanceTable;
    DecodeTable repeatTable;
    DecodeTable lengthsTable;
    DecodeTable audioTables[4];
    BYTE previousLengths[kMaxTableSize];

    DWORD recentDistances[4];
    DWORD recentCount;
    DWORD prevDistance;
    DWORD prevLength;

    bool audioMode;
    DWORD channelCount;
    DWORD channel;
    int crossDelta;
    AudioChannelState audio[4];
};

Rar20Unpacker unpacker;

// --- bit reader -------------------------------------------------------------

inline uint64_t loadBigEndian(const BYTE* p)
{
    return (uint64_t(p[0]) << 56) | (uint64_t(p[1]) << 48) | (uint64_t(p[2]) << 40) | (uint64_t(p[3]) << 32) |
           (uint64_t(p[4]) << 24) | (uint64_t(p[5]) << 16) | (uint64_t(p[6]) << 8) | uint64_t(p[7]);
}

// Tops the reader up to at least 56 valid bits.
inline void fill(BitReader& r, const BYTE* in)
{
    r.bits |= loadBigEndian(in + r.loadPos) >> r.count;
    r.loadPos += (63 - r.count) >> 3;
    r.count |= 56;
}

inline void skipBits(BitReader& r, DWORD count)
{
    r.bits <<= count;
    r.count -= count;
}

// The next `count` (1 to 16) bits as a number; they must be valid.
inline DWORD takeBits(BitReader& r, DWORD count)
{
    const DWORD value = DWORD(r.bits >> (64 - count));
    skipBits(r, count);
    return value;
}

// Byte position of the next unread bit in the input buffer, and the bit
// inside it.
inline DWORD readBytePos(const BitReader& r) { return (r.loadPos * 8 - r.count) >> 3; }

void seekBits(BitReader& r, const BYTE* in, DWORD bitPosition)
{
    r.loadPos = bitPosition >> 3;
    r.bits = 0;
    r.count = 0;
    fill(r, in);
    skipBits(r, bitPosition & 7);
}

void firstFill()
{
    Rar20Unpacker& u = unpacker;
    u.inEnd = u.entry->readPacked(u.entry->context, u.in, kInputSize);
    u.validEnd = u.inEnd;
    seekBits(u.reader, u.in, 0);
}

void refill()
{
    Rar20Unpacker& u = unpacker;
    const DWORD consumed = u.reader.loadPos * 8 - u.reader.count;
    std::memmove(u.in, u.in + kInputSize - kInputKeep, kInputKeep);
    const DWORD inPos = (consumed >> 3) & (kInputKeep - 1);
    const DWORD keptValid = u.validEnd > kInputSize - kInputKeep ? u.validEnd - (kInputSize - kInputKeep) : 0;
    const DWORD count = u.entry->readPacked(u.entry->context, u.in + kInputKeep, kInputSize - kInputKeep);
    // Without new bytes the buffer keeps its old ones.
    u.inEnd = count > 0 ? count + kInputKeep : inPos;
    u.validEnd = count > 0 ? count + kInputKeep : keptValid;
    seekBits(u.reader, u.in, inPos * 8 + (consumed & 7));
}

// --- Huffman tables ---------------------------------------------------------

void buildTable(DecodeTable& table, const BYTE* lengths, DWORD size)
{
    DWORD count[16] = {};
    for (DWORD i = 0; i < size; ++i)
        ++count[lengths[i] & 15];
    count[0] = 0;

    table.limit[0] = 0;
    table.firstIndex[0] = 0;
    DWORD n = 0;
    for (DWORD i = 1; i < 16; ++i) {
        n = 2 * (n + count[i]);
        DWORD m = n << (15 - i);
        if (m > 0xFFFF)
            m = 0xFFFF;
        table.limit[i] = m;
        table.firstIndex[i] = table.firstIndex[i - 1] + count[i - 1];
    }

    DWORD next[16];
    std::memcpy(next, table.firstIndex, sizeof(next));
    std::memset(table.symbols, 0, sizeof(table.symbols));
    for (DWORD symbol = 0; symbol < size; ++symbol) {
        const DWORD length = lengths[symbol] & 15;
        if (length != 0)
            table.symbols[next[length]++] = symbol;
    }
    table.symbolCount = size;

    // The codes of length b take the 16-bit values from limit[b - 1] up to
    // limit[b] (the limits never decrease, and a limit of 0xFFFF lies above
    // every value, whose lowest bit is cleared). Each limit of length b is a
    // multiple of 2^(16 - b), so for b up to kQuickBits the first kQuickBits
    // bits alone decide both the length and the symbol.
    DWORD value = 0;
    for (DWORD b = 1; b <= kQuickBits && value < kQuickSize; ++b) {
        const DWORD end = table.limit[b] >= 0xFFFF ? kQuickSize : table.limit[b] >> (16 - kQuickBits);
        for (; value < end; ++value) {
            const DWORD v = value << (16 - kQuickBits);
            DWORD j = table.firstIndex[b] + ((v - table.limit[b - 1]) >> (16 - b));
            if (j >= table.symbolCount)
                j = 0;
            table.quick[value] = WORD(table.symbols[j] | (b << 12));
        }
    }
    for (; value < kQuickSize; ++value)
        table.quick[value] = 0;
}

// A code longer than kQuickBits, from the next 16 of `bits`: the smallest
// length whose limit lies above them (lengths up to 14; 15 otherwise). The
// result is packed like a quick entry.
DWORD decodeLongSymbol(const DecodeTable& table, uint64_t bits)
{
    const DWORD v = DWORD(bits >> 48) & 0xFFFE;
    DWORD length = kQuickBits + 1;
    while (length < 15 && v >= table.limit[length])
        ++length;
    DWORD j = table.firstIndex[length] + ((v - table.limit[length - 1]) >> (16 - length));
    if (j >= table.symbolCount)
        j = 0;
    return table.symbols[j] | (length << 12);
}

// Decodes one symbol; at least 16 bits of the reader must be valid.
inline DWORD decodeSymbol(const DecodeTable& table, BitReader& r)
{
    DWORD entry = table.quick[r.bits >> (64 - kQuickBits)];
    if (entry < 0x1000)
        entry = decodeLongSymbol(table, r.bits);
    skipBits(r, entry >> 12);
    return entry & 0xFFF;
}

// Reads a table set at the reader's position (unpacker.reader).
void readTables()
{
    Rar20Unpacker& u = unpacker;
    if (readBytePos(u.reader) > kRefillBeforeTables)
        refill();
    BitReader& r = u.reader;

    fill(r, u.in);
    const DWORD header = DWORD(r.bits >> 48);
    u.audioMode = (header & 0x8000) != 0;
    if ((header & 0x4000) == 0)
        std::memset(u.previousLengths, 0, sizeof(u.previousLengths));
    skipBits(r, 2);

    DWORD tableSize;
    if (u.audioMode) {
        u.channelCount = ((header >> 12) & 3) + 1;
        if (u.channel >= u.channelCount)
            u.channel = 0;
        skipBits(r, 2);
        tableSize = kAudioSymbols * u.channelCount;
    } else {
        tableSize = kLzTableSize;
    }

    BYTE bitLengths[kLengthSymbols];
    for (DWORD i = 0; i < kLengthSymbols; ++i) {
        fill(r, u.in);
        bitLengths[i] = BYTE(takeBits(r, 4));
    }
    buildTable(u.lengthsTable, bitLengths, kLengthSymbols);

    // Lengths past the end of a smaller set are zero, so the whole array can
    // serve as the base of the next set.
    BYTE lengths[kMaxTableSize] = {};
    DWORD i = 0;
    while (i < tableSize) {
        if (readBytePos(r) > kRefillInTables)
            refill();
        fill(r, u.in);
        const DWORD s = decodeSymbol(u.lengthsTable, r);
        if (s < 16) {
            lengths[i] = BYTE((s + u.previousLengths[i]) & 15);
            ++i;
        } else if (s == 16) {
            DWORD n = takeBits(r, 2) + 3;
            // A repeat at the very start has nothing before it: it repeats 0.
            for (; n > 0 && i < tableSize; --n, ++i)
                lengths[i] = i > 0 ? lengths[i - 1] : 0;
        } else {
            DWORD n = s == 17 ? takeBits(r, 3) + 3 : takeBits(r, 7) + 11;
            for (; n > 0 && i < tableSize; --n, ++i)
                lengths[i] = 0;
        }
    }

    if (u.audioMode) {
        for (DWORD c = 0; c < u.channelCount; ++c)
            buildTable(u.audioTables[c], lengths + c * kAudioSymbols, kAudioSymbols);
    } else {
        buildTable(u.literalTable, lengths, kLiteralSymbols);
        buildTable(u.distanceTable, lengths + kLiteralSymbols, kDistanceSymbols);
        buildTable(u.repeatTable, lengths + kLiteralSymbols + kDistanceSymbols, kRepeatSymbols);
    }
    std::memcpy(u.previousLengths, lengths, sizeof(u.previousLengths));
}

// --- output -----------------------------------------------------------------

void flush()
{
    Rar20Unpacker& u = unpacker;
    const DWORD to = u.writePos & kWindowMask;
    const DWORD from = u.flushedPos & kWindowMask;
    const Rar20Entry& e = *u.entry;
    const DWORD count = (to - from) & kWindowMask;
    u.windowUsed = count < kUnpackWindowSize - u.windowUsed ? u.windowUsed + count : kUnpackWindowSize;
    if (e.output != NULL) {
        if (count > 0) {
            if (static_cast<unsigned long long>(*e.outputSize) + count > e.unpackedSize) {
                // More output than the entry holds: the stream is corrupt.
                u.bytesLeft = -1;
                u.guardTripped = true;
            } else {
                BYTE* out = e.output + *e.outputSize;
                if (to < from) {
                    const DWORD tail = kUnpackWindowSize - from;
                    std::memcpy(out, u.window + from, tail);
                    std::memcpy(out + tail, u.window, to);
                } else {
                    std::memcpy(out, u.window + from, count);
                }
                *e.outputSize += count;
            }
        }
    }
    u.flushedPos = to;
}

inline void copy8(BYTE* d, const BYTE* s)
{
    uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
}

inline void copy4(BYTE* d, const BYTE* s)
{
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
}

inline void copy2(BYTE* d, const BYTE* s)
{
    uint16_t v;
    std::memcpy(&v, s, 2);
    std::memcpy(d, &v, 2);
}

// Copies a match of `length` bytes from `distance` back to `dst` and returns
// the new (masked) write position. The result is always that of copying one
// byte at a time, so an overlapping match repeats the bytes it has just
// produced, and nothing past the match's end is touched: the window ahead of
// the write position still holds data a later match may reach.
inline DWORD copyMatch(BYTE* window, DWORD dst, DWORD length, DWORD distance)
{
    const DWORD src = (dst - distance) & kWindowMask;
    if (dst + length <= kUnpackWindowSize && src + length <= kUnpackWindowSize) {
        BYTE* d = window + dst;
        const BYTE* s = window + src;
        if (src + 8 <= dst || src >= dst + length) {
            // The source lies at least eight bytes behind, so every
            // eight-byte piece reads only bytes already in place, or it lies
            // wholly ahead (a distance of nearly the whole window).
            if (length >= 8) {
                DWORD i = 0;
                for (; i + 8 <= length; i += 8)
                    copy8(d + i, s + i);
                if (i < length)
                    copy8(d + length - 8, s + length - 8);
            } else if (length >= 4) {
                copy4(d, s);
                copy4(d + length - 4, s + length - 4);
            } else if (length >= 2) {
                copy2(d, s);
                copy2(d + length - 2, s + length - 2);
            } else if (length == 1) {
                d[0] = s[0];
            }
        } else if (src + 1 == dst) {
            std::memset(d, d[-1], length);
        } else {
            for (DWORD i = 0; i < length; ++i)
                d[i] = s[i];
        }
        return (dst + length) & kWindowMask;
    }
    DWORD from = src;
    for (DWORD i = 0; i < length; ++i) {
        window[dst] = window[from];
        dst = (dst + 1) & kWindowMask;
        from = (from + 1) & kWindowMask;
    }
    return dst;
}

// --- multimedia mode --------------------------------------------------------

inline int signedByte(int value) { return int(static_cast<signed char>(static_cast<BYTE>(value))); }

inline DWORD absolute(int value) { return DWORD(value < 0 ? -value : value); }

BYTE decodeAudio(DWORD delta)
{
    Rar20Unpacker& u = unpacker;
    AudioChannelState& v = u.audio[u.channel];
    v.byteCounter += 1;
    v.h4 = v.h3;
    v.h3 = v.h2;
    v.h2 = v.prevDelta - v.h1;
    v.h1 = v.prevDelta;

    int p = 8 * v.prevValue + v.w1 * v.h1 + v.w2 * v.h2 + v.w3 * v.h3 + v.w4 * v.h4 + v.w5 * u.crossDelta;
    p = (p >> 3) & 0xFF;
    const int c = p - int(delta);

    const int e = signedByte(int(delta)) * 8;
    v.errorSum[0] += absolute(e);
    v.errorSum[1] += absolute(e - v.h1);
    v.errorSum[2] += absolute(e + v.h1);
    v.errorSum[3] += absolute(e - v.h2);
    v.errorSum[4] += absolute(e + v.h2);
    v.errorSum[5] += absolute(e - v.h3);
    v.errorSum[6] += absolute(e + v.h3);
    v.errorSum[7] += absolute(e - v.h4);
    v.errorSum[8] += absolute(e + v.h4);
    v.errorSum[9] += absolute(e - u.crossDelta);
    v.errorSum[10] += absolute(e + u.crossDelta);

    v.prevDelta = u.crossDelta = signedByte(c - v.prevValue);
    v.prevValue = c;

    if ((v.byteCounter & 31) == 0) {
        DWORD best = 0;
        DWORD smallest = v.errorSum[0];
        for (DWORD i = 1; i < 11; ++i) {
            if (v.errorSum[i] < smallest) {
                smallest = v.errorSum[i];
                best = i;
            }
        }
        std::memset(v.errorSum, 0, sizeof(v.errorSum));
        // Odd indices lower a weight, even ones raise it; 0 leaves all alone.
        int* const weights[5] = {&v.w1, &v.w2, &v.w3, &v.w4, &v.w5};
        if (best != 0) {
            int& w = *weights[(best - 1) / 2];
            if (best & 1) {
                if (w >= -16)
                    --w;
            } else {
                if (w < 16)
                    ++w;
            }
        }
    }
    return BYTE(c & 0xFF);
}

void resetStream()
{
    Rar20Unpacker& u = unpacker;
    u.crossDelta = 0;
    u.channel = 0;
    std::memset(u.audio, 0, sizeof(u.audio));
    std::memset(u.recentDistances, 0, sizeof(u.recentDistances));
    u.recentCount = 0;
    u.prevDistance = 0;
    u.prevLength = 0;
    std::memset(u.window, 0, u.windowUsed);
    u.windowUsed = 0;
    std::memset(u.previousLengths, 0, sizeof(u.previousLengths));
    u.writePos = 0;
    u.flushedPos = 0;
}

// The most a step can use: a long match reads at most 51 bits (7 bytes from
// any bit position) and writes at most 260 bytes.
const DWORD kStepInput = 7;
const DWORD kStepOutput = 260;

inline DWORD inputStopOf(DWORD validEnd) { return validEnd < kRefillInLoop + 1 ? validEnd : kRefillInLoop + 1; }

// The main loop: one symbol per step until the entry's bytes are all there.
// Before each step the input may need a refill, the stream may have run out,
// the window may need a flush. These checks are made once for a run of steps
// that is short enough for none of them to come out differently inside it.
// The reader, the write position and the byte count live in locals here and
// go back into the unpacker around every call that uses them there (a refill,
// a flush, a table set).
void decodeEntry()
{
    Rar20Unpacker& u = unpacker;
    BYTE* const window = u.window;
    const BYTE* const in = u.in;
    BitReader r = u.reader;
    DWORD writePos = u.writePos;
    int bytesLeft = u.bytesLeft;
    // Steps may go on without a look at the input while the read position
    // stays below this: no refill due, and the entry's data not used up.
    DWORD inputStop = inputStopOf(u.validEnd);
    DWORD flushedPos = u.flushedPos;

    while (bytesLeft >= 0) {
        writePos &= kWindowMask;
        DWORD inPos = readBytePos(r);
        if (inPos >= inputStop) {
            if (inPos > kRefillInLoop) {
                u.reader = r;
                refill();
                r = u.reader;
                inPos = readBytePos(r);
            }
            // Every step reads at least one bit, and a sound stream holds all
            // the bits its steps read. A step that would start at or past the
            // end of the data means the stream is corrupt; without this stop,
            // stale bytes could decode to table switches or empty matches for
            // ever.
            if (inPos >= u.validEnd) {
                u.guardTripped = true;
                break;
            }
            inputStop = inputStopOf(u.validEnd);
        }
        DWORD unflushed = (writePos - flushedPos) & kWindowMask;
        if (unflushed > kUnpackWindowSize - kFlushMargin) {
            u.writePos = writePos;
            u.bytesLeft = bytesLeft;
            flush();
            bytesLeft = u.bytesLeft;
            flushedPos = u.flushedPos;
            if (bytesLeft < 0)
                break;
            unflushed = 0;
        }

        // Steps that start with the read position still below inputStop, at
        // least kFlushMargin bytes of room before the unflushed data, and
        // the write position far enough from the window's end not to wrap.
        DWORD steps = (inputStop - inPos) / kStepInput;
        const DWORD flushSteps = (kUnpackWindowSize - kFlushMargin - unflushed) / kStepOutput;
        const DWORD endSteps = (kUnpackWindowSize - writePos) / kStepOutput;
        if (steps > flushSteps)
            steps = flushSteps;
        if (steps > endSteps)
            steps = endSteps;
        if (steps == 0)
            steps = 1;

        if (u.audioMode) {
            do {
                fill(r, in);
                const DWORD s = decodeSymbol(u.audioTables[u.channel], r);
                if (s == 256) {
                    u.reader = r;
                    readTables();
                    r = u.reader;
                    inputStop = inputStopOf(u.validEnd);
                    break;
                }
                window[writePos++] = decodeAudio(s);
                if (++u.channel == u.channelCount)
                    u.channel = 0;
                --bytesLeft;
            } while (--steps != 0 && bytesLeft >= 0);
            continue;
        }

        do {
            fill(r, in);
            const DWORD s = decodeSymbol(u.literalTable, r);
            if (s < 256) {
                window[writePos++] = BYTE(s);
                --bytesLeft;
                continue;
            }
            DWORD length;
            DWORD distance;
            if (s > 269) {
                const DWORD t = s - 270;
                length = lengthBase[t] + 3;
                if (lengthBits[t] > 0)
                    length += takeBits(r, lengthBits[t]);
                const DWORD d = decodeSymbol(u.distanceTable, r);
                distance = distanceBase[d] + 1;
                if (distanceBits[d] > 0)
                    distance += takeBits(r, distanceBits[d]);
                if (distance >= 0x40000)
                    ++length;
                if (distance >= 0x2000)
                    ++length;
            } else if (s == 269) {
                u.reader = r;
                readTables();
                r = u.reader;
                inputStop = inputStopOf(u.validEnd);
                break;
            } else if (s == 256) {
                length = u.prevLength;
                distance = u.prevDistance;
            } else if (s < 261) {
                distance = u.recentDistances[(u.recentCount - (s - 256)) & 3];
                const DWORD t = decodeSymbol(u.repeatTable, r);
                length = lengthBase[t] + 2;
                if (lengthBits[t] > 0)
                    length += takeBits(r, lengthBits[t]);
                if (distance >= 0x40000)
                    ++length;
                if (distance >= 0x2000)
                    ++length;
                if (distance >= 0x101)
                    ++length;
            } else {
                const DWORD t = s - 261;
                distance = shortBase[t] + 1 + takeBits(r, shortBits[t]);
                length = 2;
            }
            u.prevDistance = u.recentDistances[u.recentCount & 3] = distance;
            ++u.recentCount;
            u.prevLength = length;
            bytesLeft -= int(length);
            writePos = copyMatch(window, writePos, length, distance);
        } while (--steps != 0 && bytesLeft >= 0);
    }

    u.reader = r;
    u.writePos = writePos;
    u.bytesLeft = bytesLeft;
}

}  // namespace

void resetUnpacker(bool windowClear)
{
    std::memset(&unpacker, 0, sizeof(unpacker));
    unpacker.channelCount = 1;
    unpacker.windowUsed = windowClear ? 0 : kUnpackWindowSize;
}

bool unpack(BYTE* window, const Rar20Entry& entry)
{
    Rar20Unpacker& u = unpacker;
    u.window = window;
    u.entry = &entry;
    u.guardTripped = false;

    if (!entry.solid)
        resetStream();
    firstFill();
    if (!entry.solid)
        readTables();
    u.bytesLeft = int(entry.unpackedSize) - 1;

    decodeEntry();

    // A table switch right at the end of the entry belongs to the next entry
    // of a solid archive; read it now so that entry starts with its tables.
    if (u.inEnd >= readBytePos(u.reader) + 5) {
        fill(u.reader, u.in);
        if (u.audioMode) {
            if (decodeSymbol(u.audioTables[u.channel], u.reader) == 256)
                readTables();
        } else if (decodeSymbol(u.literalTable, u.reader) == 269) {
            readTables();
        }
    }
    flush();
    u.flushedPos = u.writePos & kWindowMask;
    u.writePos &= kWindowMask;
    return !u.guardTripped;
}
