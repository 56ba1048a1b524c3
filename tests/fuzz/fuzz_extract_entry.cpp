// Feeds arbitrary bytes to the archive reader as an archive. The names asked
// for cover the seed archives' entries, so mutated seeds reach the stored
// copy, the unpacker (LZ, audio, solid) and the decryption; a request must
// end in a clean success or a clean failure, with nothing left allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/rar_reader.h"

namespace {

// Entry names of the seed archives, picked by the selector byte.
const char* const kNames[] = {"p5_solid.bin", "SECRET.TXT", "FILE2.TXT", "file.txt",
                              "testemptydir", "a.bin",      "pMM.bin"};

volatile uint8_t sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    MediaArchive archive = {data, DWORD(size), 0};
    // The last byte picks the name and whether a password is given, so the
    // fuzzer can steer both without a separate input format.
    const uint8_t selector = size > 0 ? data[size - 1] : 0;
    const char* name = kNames[(selector & 0x7F) % (sizeof(kNames) / sizeof(kNames[0]))];
    const char* password = (selector & 0x80) ? "password" : nullptr;

    BYTE* buffer = reinterpret_cast<BYTE*>(&archive);
    DWORD outSize = 12345;
    const bool ok = extractEntry(&buffer, &outSize, name, &archive, password);
    if (ok) {
        if (buffer == nullptr)
            std::abort();
        // Touch every byte the reader claims to have delivered.
        uint8_t sum = 0;
        for (DWORD i = 0; i < outSize; ++i)
            sum = uint8_t(sum + buffer[i]);
        sink = sum;
        std::free(buffer);
    } else if (buffer != nullptr || outSize != 0) {
        std::abort();
    }
    return 0;
}
