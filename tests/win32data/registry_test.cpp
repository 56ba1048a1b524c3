// The registry: values shared between processes through the text file, its
// damaged-file and atomic-write behaviour, and RegQueryValueExA's rules.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "child_process.h"
#include "scratch_dir.h"
#include "whole_file.h"

using testsupport::ProcessResult;
using testsupport::ReadWholeFile;
using testsupport::RunProcess;
using testsupport::ScratchDir;
using testsupport::WriteWholeFile;

namespace {

// Most tests write this key. Its parent keys come into being with it, as KeysAndAccessRights
// checks.
const char kKey[] = "Software\\Ombrivale\\Kestrune";

// Every test works on a registry of its own.
class Registry : public ::testing::Test {
protected:
    // Each test gets its own XDG_CONFIG_HOME, set before any registry call, so the file is looked
    // for under that test's scratch directory.
    void SetUp() override { setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1); }

    // The registry file's expected location inside the test's configuration directory.
    std::string File() const { return home.String() + "/kestrune/registry.ini"; }

    // Runs the helper program named by REGISTRY_HELPER, which performs each operation in its own
    // process and prints what it read.
    ProcessResult Helper(const std::vector<std::string>& args) const { return RunProcess(REGISTRY_HELPER, args); }

    HKEY Open(REGSAM access = KEY_ALL_ACCESS) const
    {
        HKEY key = NULL;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can be used only in functions
        // returning void.
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, access, NULL, &key, NULL), ERROR_SUCCESS);
        return key;
    }

    static void SetDword(HKEY key, const char* name, DWORD value)
    {
        // The size is fixed at 4, the size of a DWORD.
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    }

    ScratchDir home;
};

TEST_F(Registry, ValuesTravelBetweenProcessesInAReadableFile)
{
    const std::string text = "a \"quoted\" \\ line\twith tab";
    ProcessResult child =
        Helper({"set", kKey, "ShowFPS", "2", "setsz", kKey, "Title", text, "set", "Software\\Other", "Width", "0x320"});
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    EXPECT_EQ(child.err, "");

    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = 4, type = 0;
    // Value names compare without case, so "showfps" finds ShowFPS.
    ASSERT_EQ(RegQueryValueExA(key, "showfps", NULL, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(value, 2u);
    char buffer[64] = {};
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExA(key, "Title", NULL, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // The reported size of a REG_SZ includes its terminator.
    EXPECT_EQ(size, text.size() + 1);
    EXPECT_EQ(std::string(buffer), text);
    RegCloseKey(key);

    // Sections sorted by key, values in the order they were first written.
    EXPECT_EQ(ReadWholeFile(File()).substr(ReadWholeFile(File()).find("\n[")),
              "\n[Software\\Ombrivale\\Kestrune]\n"
              "\"ShowFPS\"=dword:0x00000002\n"
              "\"Title\"=sz:\"a \\\"quoted\\\" \\\\ line\\twith tab\"\n"
              "\n[Software\\Other]\n"
              "\"Width\"=dword:0x00000320\n");

    // And back: this process writes, another reads.
    key = Open();
    SetDword(key, "ShowFPS", 1);
    // Closing the key saves the change to the file before the child reads it.
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    child = Helper({"get", kKey, "ShowFPS", "get", kKey, "Title", "get", kKey, "Nothing"});
    // A value that is absent is printed as "missing".
    EXPECT_EQ(child.out, "ShowFPS=1\nTitle=\"" + text + "\"\nNothing missing\n");
}

TEST_F(Registry, DamagedFileReadsEmptyWarnsOnceAndSurvivesUntilAWrite)
{
    const std::string damaged = "[Software\\Ombrivale\\Kestrune]\n\"ShowFPS\"=dword:zz\n";
    // "zz" is not a hex number, so the whole file is unreadable.
    WriteWholeFile(File(), damaged);

    ProcessResult child = Helper({"get", kKey, "ShowFPS", "get", kKey, "Music"});
    EXPECT_EQ(child.out, "ShowFPS missing\nMusic missing\n");
    // Two reads produce a single warning line, so the warning comes once per process.
    EXPECT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 1) << child.err;
    EXPECT_NE(child.err.find("registry"), std::string::npos) << child.err;
    // Reading leaves the damaged file exactly as it was.
    EXPECT_EQ(ReadWholeFile(File()), damaged);

    child = Helper({"set", kKey, "Music", "2"});
    // The write warns once and then replaces the file.
    EXPECT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 1) << child.err;
    child = Helper({"get", kKey, "Music"});
    EXPECT_EQ(child.out, "Music=2\n");
    // The new file reads cleanly, without a warning.
    EXPECT_EQ(child.err, "");
    // The old contents are kept beside the new file.
    EXPECT_EQ(ReadWholeFile(File() + ".damaged"), damaged);
}

TEST_F(Registry, BadLinesAreRejected)
{
    // Each of these makes the whole file unusable, never a half-read one.
    const char* const kBad[] = {
        "\"Orphan\"=dword:1\n",            // value before any section
        "[Key\n",                          // unclosed section
        "[Key]\n\"A\"=dword:123456789\n",  // nine digits
        "[Key]\n\"A\"=sz:\"open\n",        // unterminated string
        "[Key]\n\"A\"=sz:\"\\q\"\n",       // unknown escape
        "[Key]\n\"A\"=hex:0g\n",           // bad byte
        "[Key]\n\"A\"=dword:1 junk\n",     // trailing text
        "[Key]\nA=dword:1\n",              // unquoted name
    };
    for (const char* text : kBad) {
        // A valid section follows each bad line, and it must not be read either.
        WriteWholeFile(File(), std::string(text) + "[Good]\n\"Good\"=dword:1\n");
        const ProcessResult child = Helper({"get", "Good", "Good"});
        EXPECT_EQ(child.out, "Good missing\n") << text;
        // Every rejected file also produces a warning.
        EXPECT_NE(child.err, "") << text;
    }
    // Comments, blank lines, CR LF ends and hex data are fine.
    WriteWholeFile(File(), "; note\r\n\r\n[Key]\r\n\"Good\"=dword:0x7\r\n# more\n\"B\"=hex:01, ff\n@=hex(b):\n");
    const ProcessResult child = Helper({"get", "Key", "Good"});
    EXPECT_EQ(child.out, "Good=7\n");
    EXPECT_EQ(child.err, "");
}

TEST_F(Registry, WritesLeaveOnlyTheFileAndLoseNoValueToAConcurrentWriter)
{
    // Two processes saving over and over, each its own value: every save
    // re-reads under the lock, so both values end up in the file.
    std::thread other([&] { Helper({"repeat", "20", "set", kKey, "A", "1"}); });
    Helper({"repeat", "20", "set", kKey, "B", "2"});
    other.join();
    const ProcessResult child = Helper({"get", kKey, "A", "get", kKey, "B"});
    EXPECT_EQ(child.out, "A=1\nB=2\n");
    // Once the saves finish, only the directory and the registry file exist, with no other file
    // left beside them.
    EXPECT_EQ(home.List(), (std::vector<std::string>{"kestrune", "kestrune/registry.ini"}));
}

TEST_F(Registry, ChangesOfAKeyLeftOpenAreSavedAtExit)
{
    // "keep" leaves the key open. The value still reaches the file when the helper exits, as the
    // second helper's read shows.
    Helper({"keep", kKey, "FSAA", "4"});
    EXPECT_EQ(Helper({"get", kKey, "FSAA"}).out, "FSAA=4\n");
}

TEST_F(Registry, ReadingAloneWritesNoFile)
{
    HKEY key = Open(KEY_READ);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "ShowFPS", NULL, NULL, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // Creating the key and querying a missing value write nothing, so the scratch directory stays
    // empty.
    EXPECT_TRUE(home.List().empty());
}

TEST_F(Registry, QueryValueSizeAndTypeRules)
{
    HKEY key = Open();
    SetDword(key, "Number", 0x01020304);
    const char text[] = "hello";
    ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);

    // No buffer: the size and type are reported.
    DWORD type = 0, size = 0;
    // With a null data pointer, the call reports the needed size: 6, that is 5 characters plus the
    // terminator.
    EXPECT_EQ(RegQueryValueExA(key, "Text", NULL, &type, NULL, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, sizeof text);

    // A buffer one byte short: ERROR_MORE_DATA, the size needed, no bytes.
    char small[5];
    std::memset(small, 'x', sizeof small);
    size = sizeof small;
    type = 0;
    // The 5-byte buffer is too small for 6 bytes. The needed size and the type come back, and the
    // buffer is left untouched.
    EXPECT_EQ(RegQueryValueExA(key, "Text", NULL, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(std::string(small, 5), "xxxxx");

    // A larger buffer: the stored size comes back.
    BYTE big[16] = {};
    size = sizeof big;
    // The DWORD is stored little-endian: 0x01020304 puts 4 in the first byte and 1 in the last.
    EXPECT_EQ(RegQueryValueExA(key, "Number", NULL, NULL, big, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(big[0], 4);
    EXPECT_EQ(big[3], 1);

    size = sizeof big;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", NULL, NULL, big, &size), ERROR_FILE_NOT_FOUND);
    // A data buffer without a size pointer is rejected.
    EXPECT_EQ(RegQueryValueExA(key, "Number", NULL, NULL, big, NULL), ERROR_INVALID_PARAMETER);

    // Deletion also matches names without case, so a second delete finds nothing.
    EXPECT_EQ(RegDeleteValueA(key, "number"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Number"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "Number", NULL, NULL, NULL, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle cannot be closed again or used afterwards.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "Text", NULL, NULL, NULL, &size), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, KeysAndAccessRights)
{
    HKEY key = NULL;
    // Opening a missing key fails and sets the key handle to null.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_READ, NULL, &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    const DWORD one = 1;
    // A key opened with only KEY_READ refuses writes.
    EXPECT_EQ(RegSetValueExA(key, "A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_WRITE, NULL, &key, &disposition), ERROR_SUCCESS);
    // The second creation finds the key made by the first.
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    SetDword(key, "A", 1);
    DWORD size = 4;
    // A key opened with only KEY_WRITE refuses queries, even one that asks only for the size.
    EXPECT_EQ(RegQueryValueExA(key, "A", NULL, NULL, NULL, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    // A parent of a written key exists; a sub-key opens relative to its parent.
    HKEY parent = NULL, child = NULL;
    // Intermediate keys exist once a sub-key has been written, and key paths compare without case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\OMBRIVALE", 0, KEY_READ, &parent), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(parent, "Kestrune", 0, KEY_READ, &child), ERROR_SUCCESS);
    DWORD value = 0;
    // size still holds 4 from the refused query above.
    EXPECT_EQ(RegQueryValueExA(child, "A", NULL, NULL, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(child);
    RegCloseKey(parent);
    // A path that starts with a backslash is rejected with ERROR_BAD_PATHNAME.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Lead", 0, NULL, 0, KEY_READ, NULL, &key, NULL), ERROR_BAD_PATHNAME);
}

}  // namespace
