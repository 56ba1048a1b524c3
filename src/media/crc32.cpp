#include "media/crc32.h"

void buildCrcTable(DWORD table[256])
{
    for (DWORD i = 0; i < 256; ++i) {
        DWORD c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
}

DWORD updateCrc(const DWORD table[256], DWORD crc, const BYTE* bytes, size_t count)
{
    // Long runs go eight bytes per step: slice[k][b] is the register after
    // byte b followed by k zero bytes, so the eight lookups of one step can
    // be combined independently. Same result as one byte at a time.
    const size_t kSliced = 16384;
    if (count >= kSliced) {
        DWORD slice[8][256];
        for (DWORD b = 0; b < 256; ++b) {
            slice[0][b] = table[b];
            for (int k = 1; k < 8; ++k)
                slice[k][b] = table[slice[k - 1][b] & 0xFF] ^ (slice[k - 1][b] >> 8);
        }
        while (count >= 8) {
            const DWORD low =
                crc ^ (DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) | (DWORD(bytes[3]) << 24));
            crc = slice[7][low & 0xFF] ^ slice[6][(low >> 8) & 0xFF] ^ slice[5][(low >> 16) & 0xFF] ^
                  slice[4][low >> 24] ^ slice[3][bytes[4]] ^ slice[2][bytes[5]] ^ slice[1][bytes[6]] ^
                  slice[0][bytes[7]];
            bytes += 8;
            count -= 8;
        }
    }
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
