// CRC-32 with the reflected polynomial 0xEDB88320, table-driven.
#pragma once

#include <windows.h>

// Fills the 256-entry lookup table.
void buildCrcTable(DWORD table[256]);

// Runs `count` bytes through the register `crc` (start with 0xFFFFFFFF and
// complement the result for the usual CRC-32).
DWORD updateCrc(const DWORD table[256], DWORD crc, const BYTE* bytes, size_t count);
