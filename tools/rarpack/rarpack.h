// rarpack: a writer for RAR 2.0 archives (format version 2.0, unpack version 20).
//
// Entries are stored (method 0x30) or compressed with the RAR 2.0 algorithm
// (methods 0x31 to 0x35, slowest and strongest last): LZ over a 1 MiB window
// with Huffman tables sent in the stream, and the multimedia mode that
// predicts up to four interleaved byte channels. Archives can be solid and
// entries can carry the RAR 2.0 cipher. The output depends only on the input:
// the same entries and options always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rarpack {

// Raised for input the writer cannot represent (bad method, name too long,
// entry too large); the message says which.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class AudioMode {
    Off,    // LZ only
    Auto,   // the multimedia mode where it packs better, decided block by block
    Force,  // every byte in multimedia mode with EncoderParams::channels channels
};

// Knobs of the compressor itself.
struct EncoderParams {
    int level = 3;  // 1 (fast) .. 5 (strongest), methods 0x31 .. 0x35
    AudioMode audio = AudioMode::Auto;
    int channels = 1;  // with AudioMode::Force: 1 .. 4
    // 0: table sets change where the statistics make it pay. Otherwise a new
    // table set starts every blockBytes input bytes (used to exercise switches).
    uint32_t blockBytes = 0;
};

// Compresses one stream of entries. Keep one encoder across the entries of a
// solid archive: every call continues the window, tables and predictors of
// the previous one, exactly as the decoder carries them over.
class Rar20Encoder {
public:
    explicit Rar20Encoder(const EncoderParams& params = {});
    ~Rar20Encoder();
    Rar20Encoder(const Rar20Encoder&) = delete;
    Rar20Encoder& operator=(const Rar20Encoder&) = delete;

    // Packed data of the next entry. `moreFollows`: another entry of the same
    // solid stream comes after this one (its tables may then change at its
    // start). `padTo16`: the packed data will be filled up to a multiple of 16
    // bytes (encryption); the filler is then made harmless to the decoder.
    // Once an entry has been encoded without moreFollows, a further call
    // throws Error: that stream has no way left to change its tables.
    std::vector<uint8_t> encode(const uint8_t* data, size_t size, bool moreFollows = false, bool padTo16 = false);

    // Bytes coded in multimedia mode and count of table sets so far (for tests
    // and the command's report).
    uint64_t audioBytes() const;
    uint32_t tableSets() const;

private:
    struct State;
    State* state_;
};

// The RAR 2.0 cipher: 16-byte blocks, keys evolving with the ciphertext.
class Rar20Cipher {
public:
    explicit Rar20Cipher(const std::string& password);
    void encryptBlock(uint8_t block[16]);

private:
    void updateKeys(const uint8_t bytes[16]);
    uint32_t substitute(uint32_t t) const;
    uint32_t key_[4];
    uint8_t table_[256];
};

// Reflected CRC-32 (polynomial 0xEDB88320) as RAR stores it; continue a
// running value by passing it back in.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

struct Entry {
    std::string name;  // stored as given (use backslashes between folders)
    std::vector<uint8_t> data;
    bool directory = false;
    uint32_t attributes = 0;  // 0: 0x20 for files, 0x10 for directories
    int method = -1;          // -1: ArchiveOptions::method; else 0x30 .. 0x35
};

struct ArchiveOptions {
    int method = 0x33;  // 0x30 stored, 0x31 .. 0x35 compressed
    bool solid = false;
    std::string password;  // non-empty: every file entry is encrypted
    AudioMode audio = AudioMode::Auto;
    uint32_t blockBytes = 0;        // see EncoderParams
    int channels = 1;               // see EncoderParams
    uint32_t dosTime = 0x28210000;  // DOS date/time of every entry: 2000-01-01 00:00:00
};

// A complete archive: marker block, main header, then one file block per entry.
std::vector<uint8_t> writeArchive(const std::vector<Entry>& entries, const ArchiveOptions& options);

// Per-entry figures of the last writeArchive call on this thread.
struct EntryReport {
    std::string name;
    uint64_t unpacked = 0;
    uint64_t packed = 0;
    uint8_t method = 0x30;
    uint64_t audioBytes = 0;
};
const std::vector<EntryReport>& lastReport();

}  // namespace rarpack
