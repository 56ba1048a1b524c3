// Archive layout: marker block, main header, one file block per entry.
#include <algorithm>
#include <memory>

#include "rarpack.h"

namespace rarpack {
namespace {

// Flag bits for the main and file headers. kLongBlock is set on every file header. A directory's
// flags get kFileDirectory in place of the dictionary bit.
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileSolid = 0x0010;
constexpr uint16_t kFileDictionary1M = 0x0080;
constexpr uint16_t kFileDirectory = 0x00E0;
constexpr uint16_t kLongBlock = 0x8000;
constexpr uint8_t kHostWin32 = 2;
constexpr uint8_t kUnpackVersion = 20;

// Little-endian: put16 writes the low byte first and put32 the low half first, so 0x12345678
// becomes 78 56 34 12.
void put16(std::vector<uint8_t>& o, uint32_t v)
{
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v)
{
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

// Header CRC: the low 16 bits of the CRC-32 of the header after its CRC field.
void sealHeader(std::vector<uint8_t>& out, size_t start)
{
    // The CRC covers everything from start + 2 to the current end of out. So this must run after
    // the whole header is written and before any packed data is appended; a 13-byte header hashes
    // its last 11 bytes.
    const uint32_t crc = crc32(out.data() + start + 2, out.size() - start - 2) & 0xFFFF;
    out[start] = uint8_t(crc);
    out[start + 1] = uint8_t(crc >> 8);
}

// Per-thread report of the last writeArchive call. It is cleared first, so a call that throws
// leaves it empty (validation failure) or partial.
thread_local std::vector<EntryReport> tReport;

}  // namespace

// The reference stays valid, but its contents change on the next writeArchive on the same thread.
const std::vector<EntryReport>& lastReport() { return tReport; }

// Validates every entry before writing anything, then builds the whole archive in memory: marker,
// main header, and for each entry a sealed file header followed by its packed data. An entry
// method of -1 means options.method; directories and empty files are always stored with 0x30.
std::vector<uint8_t> writeArchive(const std::vector<Entry>& entries, const ArchiveOptions& options)
{
    tReport.clear();
    if (options.method < 0x30 || options.method > 0x35)
        throw Error("compression method must lie in 0x30 .. 0x35");
    for (const Entry& e : entries) {
        if (e.name.empty())
            throw Error("an entry has an empty name");
        // Keeps 32 + name length, the file header size written below, within 16 bits.
        if (e.name.size() > 0xFFFF - 32)
            throw Error("entry name too long: " + e.name.substr(0, 64) + "...");
        if (e.method != -1 && (e.method < 0x30 || e.method > 0x35))
            throw Error("compression method of " + e.name + " must lie in 0x30 .. 0x35");
        // Keeps the unpacked size within the 32-bit size field of the file header.
        if (e.data.size() > 0xFFFFFFF0u)
            throw Error(e.name + " is too large (4 GiB or more)");
        if (e.directory && !e.data.empty())
            throw Error(e.name + " is a directory but has data");
    }

    // Fixed seven-byte marker block, written before the main header.
    std::vector<uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    const size_t mainStart = out.size();
    put16(out, 0);
    out.push_back(0x73);
    put16(out, options.solid ? kMainSolid : 0);
    // Main header size: 2 CRC + 1 byte 0x73 + 2 flags + 2 size + 2 + 4 = 13 bytes.
    put16(out, 13);
    put16(out, 0);
    put32(out, 0);
    sealHeader(out, mainStart);

    EncoderParams params;
    params.audio = options.audio;
    params.blockBytes = options.blockBytes;
    params.channels = options.channels;
    std::unique_ptr<Rar20Encoder> solidEncoder;
    const bool encrypt = !options.password.empty();

    // In a solid archive the first compressed entry starts the stream from
    // scratch; every file after it continues it.
    size_t lastCompressed = entries.size();
    // Finds the index of the last entry that will really be compressed; it stays entries.size()
    // when there is none. Example: stored, compressed, directory, compressed gives 3.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const int m = e.method == -1 ? options.method : e.method;
        if (!e.directory && !e.data.empty() && m != 0x30)
            lastCompressed = i;
    }
    bool streamStarted = false;

    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        int method = e.method == -1 ? options.method : e.method;
        if (e.directory || e.data.empty())
            method = 0x30;
        uint16_t flags = kLongBlock;
        std::vector<uint8_t> packed;
        uint64_t audioBytes = 0;
        if (e.directory) {
            flags |= kFileDirectory;
        } else {
            flags |= kFileDictionary1M;
            // Only entries after the solid stream has begun are flagged solid, stored ones
            // included. The first compressed entry and everything before it are not.
            if (options.solid && streamStarted)
                flags |= kFileSolid;
            const bool fileEncrypted = encrypt;
            if (fileEncrypted)
                flags |= kFileEncrypted;
            if (method == 0x30) {
                packed = e.data;
            } else {
                params.level = method - 0x30;
                if (options.solid) {
                    if (!solidEncoder)
                        solidEncoder = std::make_unique<Rar20Encoder>(params);
                    const uint64_t before = solidEncoder->audioBytes();
                    // The third argument is true for every compressed entry but the one at
                    // lastCompressed, so the shared encoder is told whether the stream goes on
                    // after this entry.
                    packed = solidEncoder->encode(e.data.data(), e.data.size(), i < lastCompressed, fileEncrypted);
                    // The shared encoder's counter is cumulative, so this entry's share is the
                    // difference.
                    audioBytes = solidEncoder->audioBytes() - before;
                    streamStarted = true;
                } else {
                    // Without solid mode each entry gets a fresh encoder and is coded as the last
                    // of its stream.
                    Rar20Encoder enc(params);
                    packed = enc.encode(e.data.data(), e.data.size(), false, fileEncrypted);
                    audioBytes = enc.audioBytes();
                }
            }
            if (fileEncrypted && !packed.empty()) {
                // Zero-pads to whole 16-byte blocks, e.g. 37 packed bytes become 48. The padded
                // length is what the header records as packed size.
                packed.resize((packed.size() + 15) & ~size_t(15), 0);
                // A new cipher per entry restarts the key chain from the password, since each
                // encrypted block changes the keys.
                Rar20Cipher cipher(options.password);
                for (size_t k = 0; k < packed.size(); k += 16)
                    cipher.encryptBlock(packed.data() + k);
            }
        }
        if (packed.size() > 0xFFFFFFFFu)
            throw Error(e.name + ": packed data too large");

        const size_t start = out.size();
        put16(out, 0);
        out.push_back(0x74);
        put16(out, flags);
        // 32 fixed bytes plus the name: 2+1+2+2+4+4+1+4+4+1+1+2+4.
        put16(out, uint32_t(32 + e.name.size()));
        put32(out, uint32_t(packed.size()));
        put32(out, uint32_t(e.data.size()));
        out.push_back(kHostWin32);
        // Directories carry a zero CRC; files carry the CRC-32 of their unpacked data.
        put32(out, e.directory ? 0 : crc32(e.data.data(), e.data.size()));
        put32(out, options.dosTime);
        out.push_back(kUnpackVersion);
        out.push_back(uint8_t(method));
        put16(out, uint32_t(e.name.size()));
        // Nonzero attributes are written as given; zero falls back to a default that depends on
        // whether the entry is a directory.
        put32(out, e.attributes ? e.attributes : (e.directory ? 0x10 : 0x20));
        out.insert(out.end(), e.name.begin(), e.name.end());
        sealHeader(out, start);
        out.insert(out.end(), packed.begin(), packed.end());

        // One report per entry, in archive order. The method is the one actually written, so
        // directories and empty files show 0x30.
        tReport.push_back({e.name, e.data.size(), packed.size(), uint8_t(method), audioBytes});
    }
    return out;
}

}  // namespace rarpack
