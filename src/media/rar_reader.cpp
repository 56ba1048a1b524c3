#include "media/rar_reader.h"

#include "media/crc32.h"
#include "media/rar_decompressor.h"

#include <cstdlib>
#include <cstring>

namespace {

const DWORD kSignatureSize = 7;
const DWORD kMainHeaderSize = 13;
const DWORD kFileHeaderSize = 32;
const DWORD kMaxNameLength = 259;
const DWORD kMaxPasswordLength = 255;

const BYTE kRarSignature[kSignatureSize] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const BYTE kAlternativeSignature[kSignatureSize] = {'K', 'o', 'r', 'v', 'e', 'l', '!'};

const BYTE kBlockFile = 0x74;
const BYTE kBlockSub = 0x77;

const WORD kMainSolid = 0x0008;
const WORD kFileEncrypted = 0x0004;
const WORD kFileSolid = 0x0010;
const WORD kLongBlock = 0x8000;

const BYTE kMethodStored = 0x30;

// Each bit of packed data yields at most one symbol, and no symbol yields more
// than a 260-byte match: an entry claiming more than this cannot be decoded
// from its data.
const unsigned long long kMaxBytesPerPackedByte = 8 * 260;
// The unpacker counts the bytes still to produce in a signed 32-bit number.
const DWORD kMaxUnpackedSize = 0x7FFFFFFF;

struct MainHeader {
    WORD headCrc;
    BYTE type;
    WORD flags;
    WORD headSize;
};

struct FileHeader {
    WORD headCrc;
    BYTE type;
    WORD flags;
    WORD headSize;
    DWORD packSize;
    DWORD unpSize;
    BYTE hostOs;
    DWORD fileCrc;
    DWORD fileTime;
    BYTE unpVer;
    BYTE method;
    WORD nameSize;
    DWORD attributes;
};

// The RAR 2.0 cipher's initial key words and substitution table.
const DWORD kInitialKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};
const BYTE kInitialSubstitution[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,   //
    232, 1,   177, 233, 14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137,  //
    255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,  217, 230, 86,  6,    //
    71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235,  //
    107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,   //
    158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174, 251,  //
    97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,   //
    164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,   //
    207, 120, 189, 210, 8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,    //
    122, 38,  155, 170, 69,  172, 252, 238, 39,  134, 59,  128, 236, 27,  240, 80,   //
    131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,  //
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,   //
    118, 26,  102, 12,  50,  132, 22,  191, 136, 111, 162, 179, 45,  4,   148, 108,  //
    161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241, 181, 190, 77,  225,  //
    0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,   //
    116, 184, 160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84};

// Working state of the request in progress.
struct RarReader {
    MediaArchive* archive;
    char requestedName[kMaxNameLength + 1];
    char password[kMaxPasswordLength + 1];
    FileHeader header;
    char storedName[kMaxNameLength + 1];
    MainHeader mainHeader;
    DWORD blockStart;
    DWORD nextPos;
    BYTE blockType;  // of the block nextFileBlock stopped at
    bool found;
    DWORD encryptionVersion;
    DWORD packedLeft;
    BYTE** output;
    DWORD* outputSize;
    BYTE* window;
    DWORD crcTable[256];
    DWORD key[4];
    BYTE substitution[256];
};

RarReader reader;

inline WORD readWord(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

inline DWORD readDword(const BYTE* p)
{
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

inline void writeDword(BYTE* p, DWORD value)
{
    p[0] = BYTE(value);
    p[1] = BYTE(value >> 8);
    p[2] = BYTE(value >> 16);
    p[3] = BYTE(value >> 24);
}

// --- archive access ---------------------------------------------------------

// Copies `count` bytes at the archive's offset, all or nothing.
DWORD readBytes(void* destination, DWORD count)
{
    MediaArchive& a = *reader.archive;
    if (count == 0 || a.data == NULL)
        return 0;
    if (static_cast<unsigned long long>(a.offset) + count > a.size)
        return 0;
    std::memcpy(destination, a.data + a.offset, count);
    a.offset += count;
    return count;
}

// --- RAR 2.0 cipher ---------------------------------------------------------

inline DWORD rotateLeft(DWORD value, int bits) { return (value << bits) | (value >> (32 - bits)); }

inline DWORD substitute(DWORD value)
{
    const BYTE* s = reader.substitution;
    return DWORD(s[value & 0xFF]) | (DWORD(s[(value >> 8) & 0xFF]) << 8) | (DWORD(s[(value >> 16) & 0xFF]) << 16) |
           (DWORD(s[value >> 24]) << 24);
}

void updateKeys(const BYTE* bytes)
{
    for (int i = 0; i < 16; i += 4) {
        reader.key[0] ^= reader.crcTable[bytes[i]];
        reader.key[1] ^= reader.crcTable[bytes[i + 1]];
        reader.key[2] ^= reader.crcTable[bytes[i + 2]];
        reader.key[3] ^= reader.crcTable[bytes[i + 3]];
    }
}

// The 32 rounds shared by both directions; `decrypt` runs the key words in
// reverse order.
void cipherRounds(BYTE* block, bool decrypt)
{
    const DWORD* key = reader.key;
    DWORD a = readDword(block) ^ key[0];
    DWORD b = readDword(block + 4) ^ key[1];
    DWORD c = readDword(block + 8) ^ key[2];
    DWORD d = readDword(block + 12) ^ key[3];
    for (int i = 0; i < 32; ++i) {
        const DWORD k = key[(decrypt ? 31 - i : i) & 3];
        DWORD t = (c + rotateLeft(d, 11)) ^ k;
        const DWORD ta = a ^ substitute(t);
        t = (d ^ rotateLeft(c, 17)) + k;
        const DWORD tb = b ^ substitute(t);
        a = c;
        b = d;
        c = ta;
        d = tb;
    }
    writeDword(block, c ^ key[0]);
    writeDword(block + 4, d ^ key[1]);
    writeDword(block + 8, a ^ key[2]);
    writeDword(block + 12, b ^ key[3]);
}

void encryptBlock(BYTE* block)
{
    cipherRounds(block, false);
    updateKeys(block);
}

void decryptBlock(BYTE* block)
{
    BYTE ciphertext[16];
    std::memcpy(ciphertext, block, 16);
    cipherRounds(block, true);
    updateKeys(ciphertext);
}

void setupCipher(const char* password)
{
    std::memcpy(reader.key, kInitialKey, sizeof(reader.key));
    std::memcpy(reader.substitution, kInitialSubstitution, sizeof(reader.substitution));

    BYTE buffer[256] = {};
    const size_t length = std::strlen(password);
    std::memcpy(buffer, password, length);

    BYTE* table = reader.substitution;
    for (int j = 0; j < 256; ++j) {
        for (size_t i = 0; i < length; i += 2) {
            DWORD s = reader.crcTable[(buffer[i] - j) & 0xFF] & 0xFF;
            const DWORD t = reader.crcTable[(buffer[i + 1] + j) & 0xFF] & 0xFF;
            for (DWORD k = 1; s != t; ++k) {
                const DWORD other = (s + i + k) & 0xFF;
                const BYTE swap = table[s];
                table[s] = table[other];
                table[other] = swap;
                s = (s + 1) & 0xFF;
            }
        }
    }
    for (size_t i = 0; i < length; i += 16)
        encryptBlock(buffer + i);
    std::memset(buffer, 0, sizeof(buffer));
}

// --- packed data ------------------------------------------------------------

// Reads up to `count` bytes of the current entry's packed data into
// `destination`, which has room for `count` bytes, and decrypts them in whole
// 16-byte blocks that fit there. Also the unpacker's input.
DWORD readPacked(BYTE* destination, DWORD count)
{
    DWORD got = 0;
    if (count > 0) {
        const DWORD wanted = count < reader.packedLeft ? count : reader.packedLeft;
        got = readBytes(destination, wanted);
        reader.packedLeft -= got;
    }
    if (reader.encryptionVersion >= 20) {
        for (DWORD i = 0; i < got && i + 16 <= count; i += 16)
            decryptBlock(destination + i);
    }
    return got;
}

DWORD readPackedForUnpacker(void*, BYTE* destination, DWORD count) { return readPacked(destination, count); }

// --- headers ----------------------------------------------------------------

bool checkSignature()
{
    BYTE signature[kSignatureSize];
    if (readBytes(signature, kSignatureSize) != kSignatureSize)
        return false;
    if (std::memcmp(signature, kRarSignature, kSignatureSize) != 0 &&
        std::memcmp(signature, kAlternativeSignature, kSignatureSize) != 0)
        return false;
    BYTE bytes[kMainHeaderSize];
    if (readBytes(bytes, kMainHeaderSize) != kMainHeaderSize)
        return false;
    reader.mainHeader.headCrc = readWord(bytes);
    reader.mainHeader.type = bytes[2];
    reader.mainHeader.flags = readWord(bytes + 3);
    reader.mainHeader.headSize = readWord(bytes + 5);
    return true;
}

void decodeFileHeader(const BYTE* bytes, FileHeader& h)
{
    h.headCrc = readWord(bytes);
    h.type = bytes[2];
    h.flags = readWord(bytes + 3);
    h.headSize = readWord(bytes + 5);
    h.packSize = readDword(bytes + 7);
    h.unpSize = readDword(bytes + 11);
    h.hostOs = bytes[15];
    h.fileCrc = readDword(bytes + 16);
    h.fileTime = readDword(bytes + 20);
    h.unpVer = bytes[24];
    h.method = bytes[25];
    h.nameSize = readWord(bytes + 26);
    h.attributes = readDword(bytes + 28);
}

// Moves to the next file or sub-block header. Returns the count of header
// bytes read for a file entry (its name is then in storedName), a positive
// count for a sub-block (blockType tells it apart; the file header before it
// stays current), and 0 when the chain ends or is broken.
int nextFileBlock()
{
    MediaArchive& a = *reader.archive;
    const FileHeader remembered = reader.header;
    BYTE bytes[kFileHeaderSize];
    for (;;) {
        reader.blockStart = a.offset;
        if (readBytes(bytes, kFileHeaderSize) != kFileHeaderSize)
            return 0;
        decodeFileHeader(bytes, reader.header);
        const FileHeader& h = reader.header;
        if (h.headSize < 7)
            return 0;
        unsigned long long next = static_cast<unsigned long long>(reader.blockStart) + h.headSize;
        if (h.flags & kLongBlock)
            next += h.packSize;
        // Past the end the chain cannot go on; stopping at the end keeps the
        // position inside 32 bits and ends the walk at the next read.
        if (next > a.size)
            next = a.size;
        if (next <= reader.blockStart)
            return 0;
        reader.nextPos = DWORD(next);
        reader.blockType = h.type;
        if (h.type == kBlockFile || h.type == kBlockSub)
            break;
        a.offset = reader.nextPos;
    }

    if (reader.header.type == kBlockSub) {
        reader.header = remembered;
        a.offset = reader.blockStart;
        return int(kFileHeaderSize);
    }

    const FileHeader& h = reader.header;
    // The name lies inside the header, and the header inside the archive.
    if (h.headSize < kFileHeaderSize + h.nameSize)
        return 0;
    if (static_cast<unsigned long long>(reader.blockStart) + h.headSize > a.size)
        return 0;
    const DWORD nameLength = h.nameSize < kMaxNameLength ? h.nameSize : kMaxNameLength;
    if (nameLength > 0 && readBytes(reader.storedName, nameLength) != nameLength)
        return 0;
    reader.storedName[nameLength] = '\0';
    return int(kFileHeaderSize + nameLength);
}

// --- one entry --------------------------------------------------------------

// Whether the entry's unpacked size can come out of the packed bytes the
// archive actually holds for it (`dataStart` onwards). Checked before the
// output block is allocated, so a forged size costs neither memory nor time.
bool plausibleSizes(const FileHeader& h, DWORD dataStart)
{
    if (h.unpSize > kMaxUnpackedSize)
        return false;
    const DWORD present = reader.archive->size - dataStart;
    const DWORD packed = h.packSize < present ? h.packSize : present;
    if (h.method == kMethodStored)
        return h.unpSize <= packed;
    return h.unpSize <= packed * kMaxBytesPerPackedByte;
}

// Copies the wanted stored entry into the output block.
bool copyStored(const FileHeader& h)
{
    BYTE* output = *reader.output;
    if (reader.encryptionVersion < 20) {
        *reader.outputSize = readPacked(output, h.unpSize);
        return true;
    }
    // Encrypted data is padded to whole 16-byte blocks: decrypt in a block of
    // that size and keep the entry's bytes.
    const DWORD padded = (h.unpSize + 15) & ~DWORD(15);
    if (padded == 0)
        return true;
    BYTE* blocks = static_cast<BYTE*>(std::calloc(padded, 1));
    if (blocks == NULL)
        return false;
    const DWORD got = readPacked(blocks, padded);
    const DWORD kept = got < h.unpSize ? got : h.unpSize;
    std::memcpy(output, blocks, kept);
    *reader.outputSize = kept;
    std::free(blocks);
    return true;
}

// Decodes the current entry (the wanted one, or an earlier one of a solid
// archive) from the data that starts at `dataStart`.
bool decodeEntry(bool wanted, DWORD dataStart)
{
    const FileHeader& h = reader.header;
    if (h.unpVer < 13 || h.unpVer > 20)
        return false;
    if (!plausibleSizes(h, dataStart))
        return false;

    if (wanted) {
        // calloc: a short stream leaves zeros, never stale heap bytes; one
        // byte at least, so an empty entry still gives a block to free.
        *reader.output = static_cast<BYTE*>(std::calloc(h.unpSize > 0 ? h.unpSize : 1, 1));
        if (*reader.output == NULL)
            return false;
        *reader.outputSize = 0;
    }

    reader.encryptionVersion = (reader.password[0] != '\0' && (h.flags & kFileEncrypted)) ? h.unpVer : 0;
    if (reader.encryptionVersion != 0)
        setupCipher(reader.password);
    reader.packedLeft = h.packSize;
    reader.archive->offset = dataStart;

    if (h.method == kMethodStored) {
        // Stored data never enters the window, so an earlier stored entry of a
        // solid archive is simply passed over.
        if (wanted && !copyStored(h))
            return false;
    } else if (h.unpSize > 0 || h.packSize > 0) {
        // An empty entry without data (a directory, an empty file) has no
        // stream of its own and leaves the window and tables as they are.
        Rar20Entry entry;
        entry.readPacked = readPackedForUnpacker;
        entry.context = NULL;
        entry.output = wanted ? *reader.output : NULL;
        entry.outputSize = reader.outputSize;
        entry.unpackedSize = h.unpSize;
        entry.solid = (h.flags & kFileSolid) != 0;
        if (!unpack(reader.window, entry))
            return false;
    }

    if (wanted) {
        if (*reader.outputSize != h.unpSize)
            return false;
        const DWORD crc = updateCrc(reader.crcTable, 0xFFFFFFFFu, *reader.output, h.unpSize);
        if (~crc != h.fileCrc)
            return false;
    }
    return true;
}

bool findAndExtract()
{
    MediaArchive& a = *reader.archive;
    a.offset = 0;
    reader.found = false;
    if (!checkSignature())
        return false;

    reader.window = static_cast<BYTE*>(std::calloc(kUnpackWindowSize, 1));
    if (reader.window == NULL)
        return false;
    resetUnpacker(true);

    a.offset = kSignatureSize + kMainHeaderSize + (DWORD(reader.mainHeader.headSize) - kMainHeaderSize);
    const bool solidArchive = (reader.mainHeader.flags & kMainSolid) != 0;
    for (;;) {
        if (nextFileBlock() <= 0)
            return false;
        if (reader.blockType == kBlockSub)
            return false;
        const bool wanted = namesMatch(reader.requestedName, reader.storedName);
        if (wanted)
            reader.found = true;
        if (solidArchive || wanted) {
            // The packed data begins where the header ends: a header may carry
            // more than its fixed part and the name (a comment, extended
            // times, a salt).
            // (nextFileBlock made sure the whole header lies in the archive.)
            const DWORD dataStart = reader.blockStart + reader.header.headSize;
            if (!decodeEntry(wanted, dataStart))
                return false;
        }
        a.offset = reader.nextPos;
        if (wanted)
            return true;
    }
}

}  // namespace

bool namesMatch(const char* requested, const char* stored)
{
    char left[512];
    char right[512];
    const char* names[2] = {requested, stored};
    char* buffers[2] = {left, right};
    for (int n = 0; n < 2; ++n) {
        size_t i = 0;
        for (; names[n][i] != '\0' && i < sizeof(left) - 1; ++i) {
            char c = names[n][i];
            if (c == '\\' || c == '/')
                c = '_';
            else if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            buffers[n][i] = c;
        }
        buffers[n][i] = '\0';
    }
    return std::strcmp(left, right) == 0;
}

bool extractEntry(BYTE** buffer, DWORD* size, const char* name, MediaArchive* archive, const char* password)
{
    if (buffer == NULL || size == NULL)
        return false;
    *buffer = NULL;
    *size = 0;
    if (name == NULL || archive == NULL || std::strlen(name) > kMaxNameLength)
        return false;

    buildCrcTable(reader.crcTable);
    std::strcpy(reader.requestedName, name);
    std::memset(reader.password, 0, sizeof(reader.password));
    if (password != NULL)
        std::strncpy(reader.password, password, kMaxPasswordLength);
    reader.archive = archive;
    reader.output = buffer;
    reader.outputSize = size;
    reader.window = NULL;
    reader.encryptionVersion = 0;

    const bool ok = findAndExtract();

    std::free(reader.window);
    reader.window = NULL;
    std::memset(reader.password, 0, sizeof(reader.password));
    std::memset(reader.key, 0, sizeof(reader.key));
    if (!ok) {
        std::free(*buffer);
        *buffer = NULL;
        *size = 0;
    }
    reader.archive = NULL;
    return ok;
}
