// CRC-32 and the RAR 2.0 cipher.
#include "rarpack.h"

#include <cstring>

namespace rarpack {
namespace {

// Standard reflected CRC-32 table (polynomial 0xEDB88320). It is built once at static
// initialisation and shared by crc32 and the cipher.
struct CrcTable {
    uint32_t v[256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            v[i] = c;
        }
    }
};
const CrcTable kCrc;

// Initial key words and substitution table the RAR 2.0 format defines.
const uint32_t kInitialKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};
const uint8_t kInitialTable[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233, 14,  88,
    219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,
    217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235, 107, 250,
    75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,
    121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245,
    63,  11,  164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210,
    8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134,
    59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132,
    22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184,
    160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84,
};

// Rotate left. n must lie in 1..31, and it is only called with 11 and 17.
uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Little-endian 32-bit load and store, matching put32's byte order.
uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

// Inverts before and after, so passing an earlier result as crc continues it: crc32(b, m, crc32(a,
// n)) equals the CRC of a followed by b.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = kCrc.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

Rar20Cipher::Rar20Cipher(const std::string& password)
{
    std::memcpy(key_, kInitialKey, sizeof key_);
    std::memcpy(table_, kInitialTable, sizeof table_);
    // The key schedule runs over a zero-filled 256-byte copy of the password;
    // longer passwords are cut to fit it.
    uint8_t psw[256 + 16] = {};
    // psw has 16 spare bytes past 256. So reading psw[i + 1] and encrypting whole 16-byte blocks
    // up to len stay inside it; with len 255 the last block is psw[240..255].
    const size_t len = password.size() < 255 ? password.size() : 255;
    std::memcpy(psw, password.data(), len);
    // For each j and each pair of password bytes, two table indices come from low CRC bytes.
    // Entries are swapped while s steps toward t, so the substitution table depends on the whole
    // password.
    for (uint32_t j = 0; j < 256; ++j) {
        for (size_t i = 0; i < len; i += 2) {
            uint32_t s = kCrc.v[(psw[i] - j) & 0xFF] & 0xFF;
            const uint32_t t = kCrc.v[(psw[i + 1] + j) & 0xFF] & 0xFF;
            for (uint32_t k = 1; s != t; ++k) {
                const uint8_t tmp = table_[s];
                table_[s] = table_[(s + i + k) & 0xFF];
                table_[(s + i + k) & 0xFF] = tmp;
                s = (s + 1) & 0xFF;
            }
        }
    }
    // Encrypting the password itself feeds it into key_ through updateKeys; the encrypted copy is
    // then discarded.
    for (size_t i = 0; i < len; i += 16)
        encryptBlock(psw + i);
}

// Passes each of the four bytes of t through the substitution table separately.
uint32_t Rar20Cipher::substitute(uint32_t t) const
{
    return uint32_t(table_[t & 0xFF]) | uint32_t(table_[(t >> 8) & 0xFF]) << 8 |
           uint32_t(table_[(t >> 16) & 0xFF]) << 16 | uint32_t(table_[(t >> 24) & 0xFF]) << 24;
}

// XORs CRC table entries of the given bytes into the key words. It is called on each output block,
// so every block's key depends on all earlier ciphertext and blocks must be encrypted in order.
void Rar20Cipher::updateKeys(const uint8_t b[16])
{
    for (int i = 0; i < 16; i += 4) {
        key_[0] ^= kCrc.v[b[i]];
        key_[1] ^= kCrc.v[b[i + 1]];
        key_[2] ^= kCrc.v[b[i + 2]];
        key_[3] ^= kCrc.v[b[i + 3]];
    }
}

// Whitens the four words with the key, then runs 32 rounds that mix one half into the other
// through substitute, rotates and key word r & 3. It writes the halves swapped (c, d, a, b),
// whitened again, and updates the keys only after the block is stored.
void Rar20Cipher::encryptBlock(uint8_t block[16])
{
    uint32_t a = load32(block) ^ key_[0], b = load32(block + 4) ^ key_[1];
    uint32_t c = load32(block + 8) ^ key_[2], d = load32(block + 12) ^ key_[3];
    for (int r = 0; r < 32; ++r) {
        uint32_t t = (c + rol(d, 11)) ^ key_[r & 3];
        const uint32_t ta = a ^ substitute(t);
        t = (d ^ rol(c, 17)) + key_[r & 3];
        const uint32_t tb = b ^ substitute(t);
        a = c;
        b = d;
        c = ta;
        d = tb;
    }
    store32(block, c ^ key_[0]);
    store32(block + 4, d ^ key_[1]);
    store32(block + 8, a ^ key_[2]);
    store32(block + 12, b ^ key_[3]);
    updateKeys(block);
}

}  // namespace rarpack
