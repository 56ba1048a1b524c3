// Packs the media archives with our RAR 2.0 writer from the archives recipe:
//
//   archive NAME.rar [method=0x30..0x35] [audio=auto|off]
//   dir  STORED\NAME
//   file STORED\NAME  path/of/the/built/file
//
// Stored names keep their backslashes and capitalisation; the built file is
// looked up in each input folder in turn.
#include "mediac.h"

#include <cstdio>
#include <filesystem>

#include "rarpack.h"

namespace mediac {

namespace {

// One archive line of the recipe, together with the entries that follow it up to the next archive
// line.
struct ArchivePlan {
    std::string name;
    rarpack::ArchiveOptions options;
    std::vector<rarpack::Entry> entries;
};

}  // namespace

// Reads the archives recipe into plans, then writes each archive into outDir, plus a text report
// of the sizes and methods. Errors are thrown, so when it returns, it returns 0.
int runPack(const std::string& recipe, const std::vector<std::string>& inDirs, const std::string& outDir)
{
    namespace fs = std::filesystem;
    std::vector<ArchivePlan> plans;
    for (const RecipeLine& line : readRecipe(recipe)) {
        // A recipe line holding only key=value pairs has no words, and at() then throws
        // std::out_of_range.
        const std::string& verb = line.words.at(0);
        if (verb == "archive") {
            // method= and audio= go into params, so the words are just the verb and the name.
            if (line.words.size() != 2)
                throw Error(line.where() + ": archive NAME.rar [method=..] [audio=..]");
            ArchivePlan plan;
            plan.name = line.words[1];
            // Base 0 accepts 0x33 and 51 alike; text that is not a number makes stoul throw.
            plan.options.method = int(std::stoul(line.str("method", "0x33"), nullptr, 0));
            if (plan.options.method < 0x30 || plan.options.method > 0x35)
                throw Error(line.where() + ": method must be 0x30 .. 0x35");
            const std::string audio = line.str("audio", "auto");
            // Any audio value other than off, misspellings included, gives Auto.
            plan.options.audio = audio == "off" ? rarpack::AudioMode::Off : rarpack::AudioMode::Auto;
            plans.push_back(std::move(plan));
            continue;
        }
        if (plans.empty())
            throw Error(line.where() + ": an entry before the first archive line");
        rarpack::Entry entry;
        if (verb == "dir" && line.words.size() == 2) {
            entry.name = line.words[1];
            entry.directory = true;
        } else if (verb == "file" && line.words.size() == 3) {
            entry.name = line.words[1];
            std::string found;
            // The first input folder that holds the path wins; later folders are not checked.
            for (const std::string& dir : inDirs)
                if (fs::exists(fs::path(dir) / line.words[2])) {
                    found = (fs::path(dir) / line.words[2]).string();
                    break;
                }
            if (found.empty())
                throw Error(line.where() + ": '" + line.words[2] + "' was not built");
            entry.data = readFile(found);
        } else {
            throw Error(line.where() + ": expected 'dir NAME' or 'file NAME PATH'");
        }
        // Names of 260 characters or more are refused.
        if (entry.name.size() > 259)
            throw Error(line.where() + ": stored name too long");
        plans.back().entries.push_back(std::move(entry));
    }
    std::string report;
    uint64_t total = 0;
    for (const ArchivePlan& plan : plans) {
        // lastReport is read straight after this call, before the next plan is written.
        const std::vector<uint8_t> bytes = rarpack::writeArchive(plan.entries, plan.options);
        writeFile((fs::path(outDir) / plan.name).string(), bytes);
        total += bytes.size();
        report += plan.name + " " + std::to_string(bytes.size()) + " bytes\n";
        for (const rarpack::EntryReport& e : rarpack::lastReport()) {
            char line[400];
            // The name is padded to 40 columns, and the line is cut to fit the 400-byte buffer.
            std::snprintf(line, sizeof line, "  %-40s %9llu -> %9llu  method 0x%02X\n", e.name.c_str(),
                          static_cast<unsigned long long>(e.unpacked), static_cast<unsigned long long>(e.packed),
                          e.method);
            report += line;
        }
    }
    report += "archives total " + std::to_string(total) + " bytes\n";
    writeText((fs::path(outDir) / "archives_report.txt").string(), report);
    return 0;
}

}  // namespace mediac
