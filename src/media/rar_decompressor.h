// The RAR 2.0 unpacker: LZ77 over a 1 MiB window with Huffman tables sent in
// the stream, and a multimedia mode that predicts up to four interleaved byte
// channels. Its state lives between entries so that the entries of a solid
// archive continue one another.
#pragma once

#include <windows.h>

// Size of the sliding window the caller allocates for a request.
const DWORD kUnpackWindowSize = 0x100000;

// One entry to decode: where its packed bytes come from and where its bytes go.
struct Rar20Entry {
    // Fills `destination` with up to `count` packed bytes (already decrypted)
    // and returns how many it gave; 0 once the entry's data is exhausted.
    DWORD (*readPacked)(void* context, BYTE* destination, DWORD count);
    void* context;
    // The block that receives the entry, at least `unpackedSize` bytes, or null
    // while an earlier entry of a solid archive only feeds the window.
    BYTE* output;
    // Bytes delivered into `output` so far; the unpacker adds to it.
    DWORD* outputSize;
    DWORD unpackedSize;
    // The entry continues the stream of the previous one (no reset, no tables).
    bool solid;
};

// Decodes one entry using `window` (kUnpackWindowSize bytes). Returns false when
// decoding was stopped because the output would have grown past
// `unpackedSize` or because the stream needed more bits than its data holds;
// a corrupt stream otherwise decodes to wrong bytes, which the caller's CRC
// check catches. Never reads or writes outside its buffers, and always ends.
bool unpack(BYTE* window, const Rar20Entry& entry);

// Forgets everything earlier entries left behind: tables, recent distances,
// audio predictors. A request starts with this so nothing carries over.
// `windowClear` says that the window the next entries use holds only zeros
// (fresh from calloc), so a stream's start need not clear it again: only what
// the stream itself has written since is cleared.
void resetUnpacker(bool windowClear = false);
