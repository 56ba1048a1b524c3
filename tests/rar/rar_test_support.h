// Helpers shared by the RAR tests: file loading, CRC-32, and a small writer
// for stored-entry archives whose headers the tests can bend.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/rar_reader.h"

namespace rartest {

typedef std::vector<uint8_t> Bytes;

inline std::string dataPath(const std::string& name)
{
    return std::string(KESTRUNE_SOURCE_DIR) + "/tests/data/rar/" + name;
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline uint32_t crc32(const Bytes& data) { return crc32(data.data(), data.size()); }

// The result of one request; frees the block it received.
struct Extracted {
    bool ok = false;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    Extracted() = default;
    Extracted(const Extracted&) = delete;
    Extracted& operator=(const Extracted&) = delete;
    ~Extracted() { std::free(buffer); }
    Bytes bytes() const { return buffer ? Bytes(buffer, buffer + size) : Bytes(); }
};

inline void extract(Extracted& out, const Bytes& archiveBytes, const char* name, const char* password = nullptr)
{
    MediaArchive archive = {archiveBytes.data(), DWORD(archiveBytes.size()), 0};
    out.ok = extractEntry(&out.buffer, &out.size, name, &archive, password);
}

inline void putLe(Bytes& out, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// One entry of a hand-made archive. The defaults give a plain stored RAR 2.0
// file entry; tests change single fields to make it hostile.
struct EntrySpec {
    std::string name;
    Bytes data;
    uint8_t type = 0x74;
    uint16_t flags = 0x8000;
    uint8_t unpackVersion = 20;
    uint8_t method = 0x30;
    int extraHeaderBytes = 0;   // bytes between the name and the data
    int64_t headerSize = -1;    // -1: 32 + name + extra
    int64_t packedSize = -1;    // -1: data size
    int64_t unpackedSize = -1;  // -1: data size
    int64_t crc = -1;           // -1: CRC-32 of the data
};

inline Bytes makeArchive(const std::vector<EntrySpec>& entries, uint16_t mainFlags = 0,
                         const char* signature = "Rar!\x1a\x07")
{
    Bytes out(signature, signature + 6);
    out.push_back(signature[6]);  // the seventh byte may be the terminating zero
    putLe(out, 0, 2);
    out.push_back(0x73);
    putLe(out, mainFlags, 2);
    putLe(out, 13, 2);
    putLe(out, 0, 2);
    putLe(out, 0, 4);
    for (const EntrySpec& e : entries) {
        const uint32_t headerSize =
            e.headerSize >= 0 ? uint32_t(e.headerSize) : uint32_t(32 + e.name.size() + e.extraHeaderBytes);
        putLe(out, 0, 2);
        out.push_back(e.type);
        putLe(out, e.flags, 2);
        putLe(out, headerSize, 2);
        putLe(out, e.packedSize >= 0 ? uint32_t(e.packedSize) : uint32_t(e.data.size()), 4);
        putLe(out, e.unpackedSize >= 0 ? uint32_t(e.unpackedSize) : uint32_t(e.data.size()), 4);
        out.push_back(2);  // Win32
        putLe(out, e.crc >= 0 ? uint32_t(e.crc) : crc32(e.data), 4);
        putLe(out, 0, 4);
        out.push_back(e.unpackVersion);
        out.push_back(e.method);
        putLe(out, uint32_t(e.name.size()), 2);
        putLe(out, 0x20, 4);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), size_t(e.extraHeaderBytes), 0xEE);
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace rartest
