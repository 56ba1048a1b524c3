#include "media/rar_decompressor.h"

#include <cstring>

namespace {

const DWORD kWindowMask = kUnpackWindowSize - 1;

// The input buffer holds 8192 packed bytes. A refill keeps its last 32 bytes,
// so a symbol that straddles the end is still whole after the move. The
// thresholds below leave room for the longest step (a long match reads at most
// 51 bits, a code-length symbol at most 22) plus the three-byte peek.
const DWORD kInputSize = 8192;
const DWORD kInputKeep = 32;
const DWORD kRefillInLoop = 8162;
const DWORD kRefillBeforeTables = 8167;
const DWORD kRefillInTables = 8187;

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

const BYTE lengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                             24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const BYTE lengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                             2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const DWORD distanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const BYTE distanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                               7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                               15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const BYTE shortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const BYTE shortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// A canonical Huffman decoder. `limit[b]` is the left-justified 16-bit bound
// of the codes of length b or less; `firstIndex[b]` the place in `symbols` of
// the first code of length b. Every table has room for the largest alphabet.
struct DecodeTable {
    DWORD symbolCount;
    DWORD limit[16];
    DWORD firstIndex[16];
    DWORD symbols[kLiteralSymbols];
};

struct AudioChannelState {
    int w1, w2, w3, w4, w5;
    int h1, h2, h3, h4;
    int prevDelta;
    DWORD errorSum[11];
    DWORD byteCounter;
    int prevValue;
};

struct Rar20Unpacker {
    BYTE* window;
    const Rar20Entry* entry;
    bool guardTripped;

    DWORD writePos;
    DWORD flushedPos;
    int bytesLeft;

    // Three spare bytes past the end stay zero; the refill thresholds keep the
    // peek inside the first kInputSize bytes, the spare ones are only a margin.
    BYTE in[kInputSize + 3];
    DWORD inPos;
    DWORD bitPos;
    DWORD inEnd;
    DWORD validEnd;  // end of the bytes that came from the entry's data
    DWORD peekBits;
    DWORD symbol;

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

inline DWORD peek()
{
    Rar20Unpacker& u = unpacker;
    const DWORD bits = (DWORD(u.in[u.inPos]) << 16) | (DWORD(u.in[u.inPos + 1]) << 8) | u.in[u.inPos + 2];
    u.peekBits = (bits >> (8 - u.bitPos)) & 0xFFFF;
    return u.peekBits;
}

inline void skipBits(DWORD count)
{
    Rar20Unpacker& u = unpacker;
    u.inPos += (u.bitPos + count) >> 3;
    u.bitPos = (u.bitPos + count) & 7;
}

// Takes the next `count` (1 to 16) bits as a number.
inline DWORD readBits(DWORD count)
{
    const DWORD value = peek() >> (16 - count);
    skipBits(count);
    return value;
}

void firstFill()
{
    Rar20Unpacker& u = unpacker;
    u.inEnd = u.entry->readPacked(u.entry->context, u.in, kInputSize);
    u.validEnd = u.inEnd;
    u.inPos = 0;
}

void refill()
{
    Rar20Unpacker& u = unpacker;
    std::memmove(u.in, u.in + kInputSize - kInputKeep, kInputKeep);
    u.inPos &= kInputKeep - 1;
    const DWORD keptValid = u.validEnd > kInputSize - kInputKeep ? u.validEnd - (kInputSize - kInputKeep) : 0;
    const DWORD count = u.entry->readPacked(u.entry->context, u.in + kInputKeep, kInputSize - kInputKeep);
    // Without new bytes the buffer keeps its old ones.
    u.inEnd = count > 0 ? count + kInputKeep : u.inPos;
    u.validEnd = count > 0 ? count + kInputKeep : keptValid;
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
}

inline DWORD decodeSymbol(const DecodeTable& table)
{
    const DWORD v = peek() & 0xFFFE;
    // The smallest length whose limit lies above v; the limits never decrease,
    // so halving the range of lengths finds it in four comparisons.
    DWORD low = 1, high = 15;
    while (low < high) {
        const DWORD mid = (low + high) >> 1;
        if (v < table.limit[mid])
            high = mid;
        else
            low = mid + 1;
    }
    const DWORD bits = low;
    skipBits(bits);
    DWORD j = table.firstIndex[bits] + ((v - table.limit[bits - 1]) >> (16 - bits));
    if (j >= table.symbolCount)
        j = 0;
    unpacker.symbol = table.symbols[j];
    return unpacker.symbol;
}

void readTables()
{
    Rar20Unpacker& u = unpacker;
    if (u.inPos > kRefillBeforeTables)
        refill();

    const DWORD header = peek();
    u.audioMode = (header & 0x8000) != 0;
    if ((header & 0x4000) == 0)
        std::memset(u.previousLengths, 0, sizeof(u.previousLengths));
    skipBits(2);

    DWORD tableSize;
    if (u.audioMode) {
        u.channelCount = ((header >> 12) & 3) + 1;
        if (u.channel >= u.channelCount)
            u.channel = 0;
        skipBits(2);
        tableSize = kAudioSymbols * u.channelCount;
    } else {
        tableSize = kLzTableSize;
    }

    BYTE bitLengths[kLengthSymbols];
    for (DWORD i = 0; i < kLengthSymbols; ++i)
        bitLengths[i] = BYTE(readBits(4));
    buildTable(u.lengthsTable, bitLengths, kLengthSymbols);

    // Lengths past the end of a smaller set are zero, so the whole array can
    // serve as the base of the next set.
    BYTE lengths[kMaxTableSize] = {};
    DWORD i = 0;
    while (i < tableSize) {
        if (u.inPos > kRefillInTables)
            refill();
        const DWORD s = decodeSymbol(u.lengthsTable);
        if (s < 16) {
            lengths[i] = BYTE((s + u.previousLengths[i]) & 15);
            ++i;
        } else if (s == 16) {
            DWORD n = readBits(2) + 3;
            // A repeat at the very start has nothing before it: it repeats 0.
            for (; n > 0 && i < tableSize; --n, ++i)
                lengths[i] = i > 0 ? lengths[i - 1] : 0;
        } else {
            DWORD n = s == 17 ? readBits(3) + 3 : readBits(7) + 11;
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
    if (e.output != NULL) {
        const DWORD count = (to - from) & kWindowMask;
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

void copyMatch(DWORD length, DWORD distance)
{
    Rar20Unpacker& u = unpacker;
    u.prevDistance = u.recentDistances[u.recentCount & 3] = distance;
    ++u.recentCount;
    u.prevLength = length;
    u.bytesLeft -= int(length);

    BYTE* const window = u.window;
    DWORD dst = u.writePos;
    DWORD src = (dst - distance) & kWindowMask;
    if (dst + length <= kUnpackWindowSize && src + length <= kUnpackWindowSize) {
        // Neither side wraps. Byte by byte, so that an overlapping match
        // repeats the bytes it has just produced.
        BYTE* d = window + dst;
        const BYTE* s = window + src;
        for (DWORD i = 0; i < length; ++i)
            d[i] = s[i];
        u.writePos = (dst + length) & kWindowMask;
        return;
    }
    for (DWORD i = 0; i < length; ++i) {
        window[dst] = window[src];
        dst = (dst + 1) & kWindowMask;
        src = (src + 1) & kWindowMask;
    }
    u.writePos = dst;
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
    std::memset(u.window, 0, kUnpackWindowSize);
    std::memset(u.previousLengths, 0, sizeof(u.previousLengths));
    u.writePos = 0;
    u.flushedPos = 0;
}

} // namespace

void resetUnpacker()
{
    std::memset(&unpacker, 0, sizeof(unpacker));
    unpacker.channelCount = 1;
}

bool unpack(BYTE* window, const Rar20Entry& entry)
{
    Rar20Unpacker& u = unpacker;
    u.window = window;
    u.entry = &entry;
    u.guardTripped = false;

    u.inPos = 0;
    u.bitPos = 0;
    if (!entry.solid)
        resetStream();
    firstFill();
    if (!entry.solid)
        readTables();
    u.bytesLeft = int(entry.unpackedSize) - 1;

    while (u.bytesLeft >= 0) {
        u.writePos &= kWindowMask;
        if (u.inPos > kRefillInLoop)
            refill();
        // Every step reads at least one bit, and a sound stream holds all the
        // bits its steps read. A step that would start at or past the end of
        // the data means the stream is corrupt; without this stop, stale
        // bytes could decode to table switches or empty matches for ever.
        if (u.inPos >= u.validEnd) {
            u.guardTripped = true;
            break;
        }
        if (((u.flushedPos - u.writePos) & kWindowMask) < kFlushMargin && u.flushedPos != u.writePos)
            flush();
        if (u.bytesLeft < 0)
            break;

        if (u.audioMode) {
            const DWORD s = decodeSymbol(u.audioTables[u.channel]);
            if (s == 256) {
                readTables();
                continue;
            }
            window[u.writePos++] = decodeAudio(s);
            if (++u.channel == u.channelCount)
                u.channel = 0;
            --u.bytesLeft;
            continue;
        }

        const DWORD s = decodeSymbol(u.literalTable);
        if (s < 256) {
            window[u.writePos++] = BYTE(s);
            --u.bytesLeft;
        } else if (s > 269) {
            const DWORD t = s - 270;
            DWORD length = lengthBase[t] + 3;
            if (lengthBits[t] > 0)
                length += readBits(lengthBits[t]);
            const DWORD d = decodeSymbol(u.distanceTable);
            DWORD distance = distanceBase[d] + 1;
            if (distanceBits[d] > 0)
                distance += readBits(distanceBits[d]);
            if (distance >= 0x40000)
                ++length;
            if (distance >= 0x2000)
                ++length;
            copyMatch(length, distance);
        } else if (s == 269) {
            readTables();
        } else if (s == 256) {
            copyMatch(u.prevLength, u.prevDistance);
        } else if (s < 261) {
            const DWORD distance = u.recentDistances[(u.recentCount - (s - 256)) & 3];
            const DWORD t = decodeSymbol(u.repeatTable);
            DWORD length = lengthBase[t] + 2;
            if (lengthBits[t] > 0)
                length += readBits(lengthBits[t]);
            if (distance >= 0x40000)
                ++length;
            if (distance >= 0x2000)
                ++length;
            if (distance >= 0x101)
                ++length;
            copyMatch(length, distance);
        } else {
            const DWORD t = s - 261;
            const DWORD distance = shortBase[t] + 1 + readBits(shortBits[t]);
            copyMatch(2, distance);
        }
    }

    // A table switch right at the end of the entry belongs to the next entry
    // of a solid archive; read it now so that entry starts with its tables.
    if (u.inEnd >= u.inPos + 5) {
        if (u.audioMode) {
            if (decodeSymbol(u.audioTables[u.channel]) == 256)
                readTables();
        } else if (decodeSymbol(u.literalTable) == 269) {
            readTables();
        }
    }
    flush();
    u.flushedPos = u.writePos & kWindowMask;
    u.writePos &= kWindowMask;
    return !u.guardTripped;
}
