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
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
