// The unpacker on hand-written streams. Every table in these streams gives all
// of its symbols the same code length, so a symbol is simply its number in
// that many bits: literals and lengths 9 bits, distances 6, repeat lengths 5,
// audio deltas 9, code-length symbols 5.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/rar_decompressor.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct BitWriter {
    Bytes bytes;
    int used = 0;  // bits used in the last byte

    void put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> used);
            used = (used + 1) & 7;
        }
    }
};

const int kLiteralBits = 9;
const int kDistanceBits = 6;
const int kRepeatBits = 5;
const int kAudioBits = 9;

// A table set whose code lengths are written as plain values (or as deltas of
// 0 on top of the previous set when `keep` is set).
void putLzTables(BitWriter& w, bool keep, bool leadingRepeat = false)
{
    w.put(0, 1);
    w.put(keep ? 1 : 0, 1);
    for (int i = 0; i < 19; ++i)
        w.put(5, 4);
    int i = 0;
    if (leadingRepeat) {
        // A repeat with nothing before it: three lengths of 0.
        w.put(16, 5);
        w.put(0, 2);
        i = 3;
    }
    for (; i < 374; ++i) {
        const int length = i < 298 ? kLiteralBits : i < 346 ? kDistanceBits : kRepeatBits;
        w.put(keep ? 0 : length, 5);
    }
}

void putAudioTables(BitWriter& w, int channels)
{
    w.put(1, 1);
    w.put(0, 1);
    w.put(channels - 1, 2);
    for (int i = 0; i < 19; ++i)
        w.put(5, 4);
    for (int i = 0; i < 257 * channels; ++i)
        w.put(kAudioBits, 5);
}

void literal(BitWriter& w, int byte) { w.put(byte, kLiteralBits); }

// A long match (symbols 270-297) with the base length 3 + `extraLength` for
// lengths up to 10, or the given length slot and extra bits.
void longMatch(BitWriter& w, int lengthSlot, int lengthExtra, int lengthExtraBits, int distanceSlot, int distanceExtra,
               int distanceExtraBits)
{
    w.put(270 + lengthSlot, kLiteralBits);
    if (lengthExtraBits > 0)
        w.put(lengthExtra, lengthExtraBits);
    w.put(distanceSlot, kDistanceBits);
    if (distanceExtraBits > 0)
        w.put(distanceExtra, distanceExtraBits);
}

struct Span {
    const Bytes* data;
    size_t pos;
};

DWORD readSpan(void* context, BYTE* destination, DWORD count)
{
    Span& s = *static_cast<Span*>(context);
    const size_t left = s.data->size() - s.pos;
    const DWORD n = DWORD(left < count ? left : count);
    std::memcpy(destination, s.data->data() + s.pos, n);
    s.pos += n;
    return n;
}

struct Result {
    bool ok;
    Bytes output;
};

// Runs one or more entries through one window, like a request on a solid
// archive; the result is the last entry's.
Result unpackEntries(const std::vector<std::pair<Bytes, DWORD>>& entries)
{
    std::vector<BYTE> window(kUnpackWindowSize);
    resetUnpacker();
    Result r = {false, {}};
    for (size_t i = 0; i < entries.size(); ++i) {
        Span span = {&entries[i].first, 0};
        r.output.assign(entries[i].second, 0xCC);
        DWORD produced = 0;
        Rar20Entry entry;
        entry.readPacked = readSpan;
        entry.context = &span;
        entry.output = r.output.data();
        entry.outputSize = &produced;
        entry.unpackedSize = entries[i].second;
        entry.solid = i > 0;
        r.ok = unpack(window.data(), entry);
        r.output.resize(produced);
    }
    return r;
}

Result unpackOne(const BitWriter& w, DWORD unpackedSize) { return unpackEntries({{w.bytes, unpackedSize}}); }

TEST(Rar20Unpacker, MatchesCopyFromTheWindow)
{
    {
        // Distance 1, length 10 after a literal repeats it: eleven bytes.
        BitWriter w;
        putLzTables(w, false);
        literal(w, 'x');
        longMatch(w, 7, 0, 0, 0, 0, 0);  // length 3 + 7, distance 1
        const Result r = unpackOne(w, 11);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.output, Bytes(11, 'x'));
    }
    {
        // A distance beyond the bytes produced so far reads the cleared window.
        BitWriter w;
        putLzTables(w, false);
        literal(w, 'a');
        longMatch(w, 1, 0, 0, 6, 1, 2);  // length 4, distance 8 + 1 + 1
        literal(w, 'b');
        const Result r = unpackOne(w, 6);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.output, (Bytes{'a', 0, 0, 0, 0, 'b'}));
    }
    {
        // Short matches (261-268), the previous match again (256), and a
        // recent distance (257) with a repeat length.
        BitWriter w;
        putLzTables(w, false);
        for (int c : {'p', 'q', 'r', 's'})
            literal(w, c);
        w.put(262, kLiteralBits);  // short slot 1: distance 4 + 1 + 2 extra bits
        w.put(0, 2);               // distance 5, length 2: the cleared byte before 'p', then 'p'
        w.put(256, kLiteralBits);  // the same match again: 'q', 'r'
        w.put(258, kLiteralBits);  // the second most recent distance, 5
        w.put(1, kRepeatBits);     // length 2 + 1: 's', 0, 'p'
        const Result r = unpackOne(w, 11);
        EXPECT_TRUE(r.ok);
        const Bytes expected = {'p', 'q', 'r', 's', 0, 'p', 'q', 'r', 's', 0, 'p'};
        EXPECT_EQ(r.output, expected);
    }
}

// A stream that starts again (a non-solid entry) in a window an earlier entry
// wrote to reads zeros before its own bytes, also when the window was handed
// over as clear and only what was written since is cleared.
TEST(Rar20Unpacker, NewStreamSeesAClearedWindow)
{
    BitWriter first;
    putLzTables(first, false);
    for (int i = 0; i < 300; ++i)
        literal(first, 'k');
    BitWriter second;
    putLzTables(second, false);
    literal(second, 'a');
    longMatch(second, 1, 0, 0, 6, 1, 2);  // length 4, distance 8 + 1 + 1
    const Bytes expected = {'a', 0, 0, 0, 0};
    for (bool windowClear : {false, true}) {
        SCOPED_TRACE(windowClear);
        std::vector<BYTE> window(kUnpackWindowSize);
        resetUnpacker(windowClear);
        Bytes output;
        for (const BitWriter* w : {&first, &second}) {
            Span span = {&w->bytes, 0};
            const DWORD size = w == &first ? 300 : 5;
            output.assign(size, 0xCC);
            DWORD produced = 0;
            Rar20Entry entry;
            entry.readPacked = readSpan;
            entry.context = &span;
            entry.output = output.data();
            entry.outputSize = &produced;
            entry.unpackedSize = size;
            entry.solid = false;
            ASSERT_TRUE(unpack(window.data(), entry));
            ASSERT_EQ(produced, size);
        }
        EXPECT_EQ(output, expected);
    }
}

// A long match gains one byte of length from distance 0x2000 and another from
// 0x40000; a repeated distance gains a third from 0x101.
TEST(Rar20Unpacker, LengthBonusesAtDistanceThresholds)
{
    struct Case {
        DWORD distance;
        int slot, extra, extraBits;
        DWORD expectedLength;
    };
    const Case cases[] = {
        {0x1FFF, 25, 2046, 11, 3},
        {0x2000, 25, 2047, 11, 4},
        {0x3FFFF, 35, 65534, 16, 4},
        {0x40000, 35, 65535, 16, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        BitWriter w;
        putLzTables(w, false);
        longMatch(w, 0, 0, 0, c.slot, c.extra, c.extraBits);
        // The same distance again through the repeat symbol (257): length 2
        // plus the same bonuses plus one more from 0x101.
        w.put(257, kLiteralBits);
        w.put(0, kRepeatBits);
        literal(w, 0xEE);
        const DWORD repeatLength = c.expectedLength - 3 + 2 + 1;
        const DWORD total = c.expectedLength + repeatLength + 1;
        const Result r = unpackOne(w, total);
        EXPECT_TRUE(r.ok);
        Bytes expected(total - 1, 0);
        expected.push_back(0xEE);
        EXPECT_EQ(r.output, expected);
    }
}

TEST(Rar20Unpacker, TableSetsWithAndWithoutDelta)
{
    BitWriter w;
    putLzTables(w, false);
    literal(w, 'a');
    w.put(269, kLiteralBits);
    putLzTables(w, true);  // all deltas 0: the same lengths again
    literal(w, 'b');
    w.put(269, kLiteralBits);
    putLzTables(w, false);  // absolute again, not added to the 9s before
    literal(w, 'c');
    w.put(269, kLiteralBits);
    // Deltas of 15 on the literal lengths: (9 + 15) mod 16 = 8. With 8-bit
    // codes only the first 256 symbols (the literals) are reachable.
    w.put(0, 1);
    w.put(1, 1);
    for (int i = 0; i < 19; ++i)
        w.put(5, 4);
    for (int i = 0; i < 374; ++i)
        w.put(i < 298 ? 15 : 0, 5);
    w.put('d', 8);
    w.put('e', 8);
    const Result r = unpackOne(w, 5);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, (Bytes{'a', 'b', 'c', 'd', 'e'}));
}

TEST(Rar20Unpacker, RepeatCodeAtTableStartRepeatsZero)
{
    BitWriter w;
    putLzTables(w, false, true);
    // Literals 0-2 have no code, so the codes of the others start at 3.
    literal(w, 'x' - 3);
    literal(w, 0);
    const Result r = unpackOne(w, 2);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, (Bytes{'x', 3}));
}

// While the predictor's weights are still 0 (the first 32 bytes of a channel)
// every channel is a running difference: byte = previous byte of the channel
// minus the delta. That makes the interleaving visible.
TEST(Rar20Unpacker, AudioChannelsInterleave)
{
    BitWriter w;
    putLzTables(w, false);
    w.put(269, kLiteralBits);
    putAudioTables(w, 2);
    for (int i = 0; i < 3; ++i) {
        w.put(1, kAudioBits);    // channel 0 goes down by one
        w.put(255, kAudioBits);  // channel 1 goes up by one
    }
    w.put(1, kAudioBits);    // channel 0
    w.put(256, kAudioBits);  // new table set with one channel: channel 1 -> 0
    putAudioTables(w, 1);
    w.put(2, kAudioBits);  // channel 0 again, two down
    const Result r = unpackOne(w, 8);
    EXPECT_TRUE(r.ok);
    const Bytes expected = {0xFF, 0x01, 0xFE, 0x02, 0xFD, 0x03, 0xFC, 0xFA};
    EXPECT_EQ(r.output, expected);
}

TEST(Rar20Unpacker, EntryLongerThanTheWindow)
{
    BitWriter w;
    putLzTables(w, false);
    for (int i = 0; i < 256; ++i)
        literal(w, i);
    // Length slot 27 with 31 extra: 258 bytes; distance slot 15 with 63 extra: 256.
    longMatch(w, 27, 31, 5, 15, 63, 6);
    const int repeats = 6000;
    for (int i = 0; i < repeats; ++i)
        w.put(256, kLiteralBits);
    const DWORD total = 256 + 258 * (repeats + 1);
    ASSERT_GT(total, kUnpackWindowSize);
    const Result r = unpackOne(w, total);
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.output.size(), total);
    size_t wrong = 0;
    for (size_t i = 0; i < total; ++i)
        wrong += r.output[i] != uint8_t(i);
    EXPECT_EQ(wrong, 0u);
}

TEST(Rar20Unpacker, StopsAtTheEntrySize)
{
    {
        // Packed bytes left over after the last byte are not decoded.
        BitWriter w;
        putLzTables(w, false);
        for (int c : {'o', 'k', '!', '?', '?'})
            literal(w, c);
        const Result r = unpackOne(w, 3);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.output, (Bytes{'o', 'k', '!'}));
    }
    {
        // A match that runs past the end trips the output guard.
        BitWriter w;
        putLzTables(w, false);
        literal(w, 'x');
        longMatch(w, 7, 0, 0, 0, 0, 0);
        const Result r = unpackOne(w, 5);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.output.empty());
    }
}

// A stream that runs out of bits before the entry is complete stops. Here
// the only literal-table code is a 1-bit "repeat the previous match", and
// there is no match yet (length 0): more than a buffer's worth of zero bits,
// after which the stale buffer holds zeros too, would otherwise repeat the
// empty match for ever.
TEST(Rar20Unpacker, StreamThatRunsOutStops)
{
    BitWriter w;
    w.put(0, 2);
    for (int i = 0; i < 19; ++i)
        w.put(5, 4);
    for (int i = 0; i < 374; ++i)
        w.put(i == 256 ? 1 : 0, 5);
    while (w.used != 0)
        w.put(0, 1);
    w.bytes.resize(w.bytes.size() + 10000, 0);
    const Result r = unpackOne(w, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.output.empty());

    // Running out in the middle of ordinary data stops as well.
    BitWriter shortStream;
    putLzTables(shortStream, false);
    literal(shortStream, 'a');
    EXPECT_FALSE(unpackOne(shortStream, 100).ok);
}

// A solid entry starts from the window, tables and distances of the one
// before; a table switch right at the end of the first belongs to the second.
TEST(Rar20Unpacker, SolidEntryContinuesTheStream)
{
    BitWriter first;
    putLzTables(first, false);
    for (int c : {'s', 'o', 'l', 'i', 'd'})
        literal(first, c);
    BitWriter second;
    longMatch(second, 2, 0, 0, 4, 0, 1);  // length 5, distance 5
    const Result r = unpackEntries({{first.bytes, 5}, {second.bytes, 5}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, (Bytes{'s', 'o', 'l', 'i', 'd'}));
}

// Writes a match of any length (2 with distances up to 256, else 3 plus the
// distance bonuses up to 260) as a short or long match.
void match(BitWriter& w, int length, uint32_t distance)
{
    static const int lengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                       24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
    static const int lengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                       2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    if (length == 2) {
        static const int shortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
        static const int shortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
        int t = 7;
        while (shortBase[t] + 1 > int(distance))
            --t;
        w.put(261 + t, kLiteralBits);
        w.put(distance - 1 - shortBase[t], shortBits[t]);
        return;
    }
    const int l = length - 3 - (distance >= 0x2000) - (distance >= 0x40000);
    int t = 27;
    while (lengthBase[t] > l)
        --t;
    // Distance slots: two for each count of extra bits, 16 bits at most.
    uint32_t dBase = 0;
    int d = 0;
    int dBits = 0;
    for (;;) {
        const int bits = d < 4 ? 0 : (d / 2 - 1 > 16 ? 16 : d / 2 - 1);
        if (d == 47 || dBase + (1u << bits) + 1 > distance) {
            dBits = bits;
            break;
        }
        dBase += 1u << bits;
        ++d;
    }
    longMatch(w, t, l - lengthBase[t], lengthBits[t], d, int(distance - 1 - dBase), dBits);
}

// Every way of copying a match must give what copying one byte at a time
// gives: overlapping ones (distances below the match length, short and long),
// ones that cross the window's end on either side, and, after a full turn of
// the window, ones whose source lies just ahead of the write position (the
// data of the previous turn, distances near 1 MiB).
TEST(Rar20Unpacker, MatchCopiesActLikeByteCopies)
{
    BitWriter w;
    putLzTables(w, false);
    Bytes expected;
    uint32_t seed = 99;
    auto literals = [&](int count) {
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int byte = int(seed >> 24);
            literal(w, byte);
            expected.push_back(uint8_t(byte));
        }
    };
    auto copy = [&](int length, uint32_t distance) {
        match(w, length, distance);
        for (int i = 0; i < length; ++i)
            expected.push_back(expected.size() >= distance ? expected[expected.size() - distance] : 0);
    };

    literals(600);
    const int lengths[] = {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 258};
    const uint32_t distances[] = {1, 2, 3, 4, 7, 8, 9, 16, 100, 256, 0x2000, 0x40000};
    for (uint32_t distance : distances) {
        for (int length : lengths) {
            // Far matches are at least 4 or 5 bytes long; 2-byte ones are short.
            const int shortest = 3 + (distance >= 0x2000) + (distance >= 0x40000);
            if (length == 2 ? distance > 256 : length < shortest)
                continue;
            copy(length, distance);
            literals(3);
        }
    }
    // Up to just before the window's end, then matches across it.
    while (expected.size() < kUnpackWindowSize - 700)
        copy(258, 517);
    literals(int(kUnpackWindowSize - 300 - expected.size()));
    copy(200, 9);
    copy(200, 1);
    literals(20);
    copy(250, 700);  // the source crosses the end as well
    literals(30);
    copy(40, 60);  // the source lies before the end, the destination after
    ASSERT_GT(expected.size(), kUnpackWindowSize);
    // The previous turn of the window, from just ahead of the write position.
    for (uint32_t ahead : {0u, 1u, 3u, 7u, 8u, 40u}) {
        copy(20, kUnpackWindowSize - ahead);
        literals(2);
    }

    const Result r = unpackOne(w, DWORD(expected.size()));
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.output.size(), expected.size());
    size_t firstWrong = 0;
    while (firstWrong < expected.size() && r.output[firstWrong] == expected[firstWrong])
        ++firstWrong;
    EXPECT_EQ(firstWrong, expected.size()) << "first wrong byte";
}

// Code lengths from 1 to 15 bits, so the long codes are there too: 'a' has a
// 1-bit code, 'b' 2 bits, ... 'n' 14 bits, 'o' and 'p' 15 bits (canonical
// codes, shorter ones first). And an incomplete code: past its last code a
// 15-bit value selects the sorted symbol at its index, or the first sorted
// symbol when the index lies beyond the table.
TEST(Rar20Unpacker, CodesOfEveryLength)
{
    auto putTables = [](BitWriter& w, const std::vector<std::pair<int, int>>& symbolLengths) {
        w.put(0, 2);
        for (int i = 0; i < 19; ++i)
            w.put(5, 4);
        for (int i = 0; i < 374; ++i) {
            int length = 0;
            for (const auto& sl : symbolLengths)
                if (sl.first == i)
                    length = sl.second;
            w.put(length, 5);
        }
    };
    {
        std::vector<std::pair<int, int>> lengths;
        for (int k = 0; k < 14; ++k)
            lengths.push_back({'a' + k, k + 1});
        lengths.push_back({'o', 15});
        lengths.push_back({'p', 15});
        BitWriter w;
        putTables(w, lengths);
        const std::string text = "panoramic backlogs jinx hemp";
        Bytes expected;
        for (char c : text) {
            if (c < 'a' || c > 'p')
                continue;
            const int k = c - 'a';
            if (k < 14)
                w.put((1u << (k + 1)) - 2, k + 1);  // k ones, then a zero
            else
                w.put(k == 14 ? 0x7FFE : 0x7FFF, 15);
            expected.push_back(uint8_t(c));
        }
        const Result r = unpackOne(w, DWORD(expected.size()));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.output, expected);
    }
    {
        BitWriter w;
        putTables(w, {{'x', 1}, {'y', 2}});
        w.put(0, 1);        // x
        w.put(2, 2);        // y
        w.put(0x6000, 15);  // 11 and zeros: index 2, an empty place: 0
        w.put(0x7FFF, 15);  // all ones: beyond the table: x
        w.put(2, 2);        // y, read right after the 15 bits
        const Result r = unpackOne(w, 5);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.output, (Bytes{'x', 'y', 0, 'x', 'y'}));
    }
}

// Garbage in gives wrong bytes (or a tripped guard), never a stray access;
// the sanitizer builds watch this.
TEST(Rar20Unpacker, GarbageStaysInsideItsBuffers)
{
    uint32_t state = 12345;
    for (int round = 0; round < 50; ++round) {
        Bytes junk(1 + round * 97);
        for (uint8_t& b : junk) {
            state = state * 1103515245u + 12345u;
            b = uint8_t(state >> 16);
        }
        const Result r = unpackEntries({{junk, 20000}, {junk, 3000}});
        EXPECT_LE(r.output.size(), 3000u);
    }
}

}  // namespace
