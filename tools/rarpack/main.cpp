// rarpack: writes a RAR 2.0 archive from files named on the command line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rarpack.h"

namespace {

const char kUsage[] =
    "usage: rarpack [options] OUT.rar ENTRY...\n"
    "\n"
    "Writes a RAR 2.0 archive (unpack version 20, host Win32). Entries are\n"
    "stored in the order given:\n"
    "  NAME=FILE        the file FILE stored under NAME (use backslashes between\n"
    "                   folders, e.g. Meshes\\horse.EMD=build/horse.emd)\n"
    "  --dir NAME       a directory entry NAME\n"
    "\n"
    "options:\n"
    "  -m0              store entries uncompressed (method 0x30)\n"
    "  -m1 .. -m5       compress (methods 0x31 .. 0x35, fastest to strongest;\n"
    "                   default -m3)\n"
    "  -s, --solid      solid archive: each file continues the previous one\n"
    "  --password P     encrypt every file with the RAR 2.0 cipher\n"
    "  --audio MODE     multimedia compression: auto (default, where it packs\n"
    "                   better) or off\n"
    "  --time YYYY-MM-DD HH:MM:SS\n"
    "                   date and time of every entry (default 2000-01-01 00:00:00)\n"
    "  -v               print each entry's sizes\n"
    "  -h, --help       this text\n";

// Reads the whole file in 64 KiB chunks. It fails if the file cannot be opened or a read error
// occurs; on a read error `out` keeps whatever was read.
bool readFile(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool parseTime(const std::string& date, const std::string& time, uint32_t& dos)
{
    unsigned y, mo, d, h, mi, s;
    char tail;
    // The trailing %c only fills when text follows the seconds or day, so exactly 3 conversions
    // means nothing follows the three numbers.
    if (std::sscanf(date.c_str(), "%u-%u-%u%c", &y, &mo, &d, &tail) != 3)
        return false;
    if (std::sscanf(time.c_str(), "%u:%u:%u%c", &h, &mi, &s, &tail) != 3)
        return false;
    // The year range matches the 7 bits the DOS format gives the year after 1980.
    if (y < 1980 || y > 2107 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return false;
    // DOS seconds have 2-second resolution, so 59 is stored as 29. For example, 2000-01-01
    // 00:00:00 gives (20<<25)|(1<<21)|(1<<16) = 0x28210000.
    dos = ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s / 2);
    return true;
}

// Every error exits with status 2, the same as a missing output path.
int fail(const std::string& message)
{
    std::fprintf(stderr, "rarpack: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    rarpack::ArchiveOptions options;
    std::vector<rarpack::Entry> entries;
    std::string outPath;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as this option's value, or returns nullptr when none is left;
        // `what` is not used.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            options.method = 0x30 + (a[2] - '0');
        } else if (a == "-s" || a == "--solid") {
            options.solid = true;
        } else if (a == "-v") {
            verbose = true;
        } else if (a == "--password") {
            const char* v = value("password");
            if (!v)
                return fail("--password needs a value");
            if (!*v)
                return fail("--password needs a non-empty value");
            options.password = v;
        } else if (a == "--audio") {
            const char* v = value("mode");
            if (!v)
                return fail("--audio needs auto or off");
            if (std::strcmp(v, "auto") == 0)
                options.audio = rarpack::AudioMode::Auto;
            else if (std::strcmp(v, "off") == 0)
                options.audio = rarpack::AudioMode::Off;
            else
                return fail(std::string("unknown --audio mode '") + v + "' (auto or off)");
        } else if (a == "--time") {
            // The date and the time are two separate arguments, so two more must follow.
            if (i + 2 >= argc)
                return fail("--time needs a date and a time");
            const std::string date = argv[++i], time = argv[++i];
            if (!parseTime(date, time, options.dosTime))
                return fail("bad --time '" + date + " " + time + "' (YYYY-MM-DD HH:MM:SS, 1980 .. 2107)");
        } else if (a == "--dir") {
            const char* v = value("name");
            if (!v || !*v)
                return fail("--dir needs a name");
            rarpack::Entry e;
            e.name = v;
            e.directory = true;
            entries.push_back(std::move(e));
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return fail("unknown option '" + a + "' (see rarpack --help)");
        } else if (outPath.empty()) {
            outPath = a;
        } else {
            const size_t eq = a.find('=');
            // The split happens at the first '=', so the path may contain '=' but the name cannot;
            // an empty name or an empty path is rejected.
            if (eq == std::string::npos || eq == 0 || eq + 1 == a.size())
                return fail("entry '" + a + "' is not NAME=FILE");
            rarpack::Entry e;
            e.name = a.substr(0, eq);
            const std::string path = a.substr(eq + 1);
            // Each file is read into memory as soon as it is parsed, so all entries are held at
            // once before writing begins.
            if (!readFile(path, e.data))
                return fail("cannot read '" + path + "'");
            entries.push_back(std::move(e));
        }
    }
    // With no output path, usage goes to stderr rather than stdout.
    if (outPath.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (entries.empty())
        return fail("no entries given");

    std::vector<uint8_t> archive;
    try {
        archive = rarpack::writeArchive(entries, options);
    } catch (const rarpack::Error& e) {
        return fail(e.what());
    }
    // The archive is written to OUT.rar.tmp and renamed over the output path afterward, so the
    // output path only ever receives a fully written file.
    const std::string tmp = outPath + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return fail("cannot write '" + tmp + "'");
        out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        // Flushing before the stream closes surfaces write errors that a destructor would
        // otherwise swallow.
        if (!out.flush())
            return fail("cannot write '" + tmp + "'");
    }
    // If the rename fails, the temporary file is removed.
    if (std::rename(tmp.c_str(), outPath.c_str()) != 0) {
        std::remove(tmp.c_str());
        return fail("cannot write '" + outPath + "'");
    }
    // The sizes are printed only after the archive is in place at its final path.
    if (verbose) {
        for (const auto& r : rarpack::lastReport())
            std::printf("%-40s %10llu -> %10llu  method 0x%02X%s\n", r.name.c_str(),
                        static_cast<unsigned long long>(r.unpacked), static_cast<unsigned long long>(r.packed),
                        r.method, r.audioBytes ? "  multimedia" : "");
        std::printf("%s: %zu bytes\n", outPath.c_str(), archive.size());
    }
    return 0;
}
