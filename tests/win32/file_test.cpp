// Files and temporary files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "scratch_dir.h"
#include "win32_fixture.h"

namespace {

// Reads the whole file in 256-byte chunks. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string Contents(const std::string& path)
{
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

}  // namespace

TEST(FileTest, TempPathComesFromTmpdirWithATrailingSlash)
{
    // The value is copied into restore because setenv below may invalidate the pointer getenv
    // returned.
    const char* saved = std::getenv("TMPDIR");
    const std::string restore = saved ? saved : "";
    char buffer[MAX_PATH];
    // Unset falls back to /tmp/. "/var/tmp" gains a slash, "/var/tmp/" keeps just one, and an
    // empty TMPDIR is treated like an unset one.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {"", "/tmp/"}};
    for (const auto& [tmpdir, expected] : cases) {
        if (tmpdir)
            setenv("TMPDIR", tmpdir, 1);
        else
            unsetenv("TMPDIR");
        // The result is the length without the terminator; for "/tmp/" that is 5.
        EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), DWORD(std::strlen(expected)));
        EXPECT_STREQ(buffer, expected);
    }
    // TMPDIR is empty at this point, so the path is "/tmp/". It needs 6 bytes with the terminator,
    // and the 4-byte buffer gets 6 back with its contents untouched.
    char small[4] = "xyz";
    EXPECT_EQ(GetTempPathA(sizeof small, small), DWORD(std::strlen("/tmp/") + 1)) << "size needed";
    EXPECT_STREQ(small, "xyz") << "a buffer that is too small is not written";
    // Puts TMPDIR back as it was, so later tests see the environment the run started with.
    if (saved)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(FileTest, TempFileNamesAreNewEmptyFilesInWindowsFormat)
{
    const testsupport::ScratchDir dir("kwin32-files");
    // "<dir>/bas<1 to 4 upper-case hex digits>.tmp"
    auto wellFormed = [&](const std::string& name) {
        // The name must start with "<dir>/bas", end with ".tmp" and keep at least one character
        // between them. So only the first three characters of the prefix "bass_library" are used.
        const std::string head = dir.String() + "/bas", tail = ".tmp";
        if (name.size() < head.size() + tail.size() + 1 || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
        return digits.size() <= 4 && digits.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    };
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        char name[MAX_PATH];
        // A unique value of 0 asks the function to choose the number and create the file.
        const UINT unique = GetTempFileNameA(dir.String().c_str(), "bass_library", 0, name);
        ASSERT_NE(unique, 0u);
        EXPECT_TRUE(wellFormed(name)) << name;
        char hex[16];
        // The returned number, written in upper-case hex and followed by ".tmp", must end the
        // name. For example 0x4D2 gives "bas4D2.tmp".
        std::snprintf(hex, sizeof hex, "%X.tmp", unique);
        EXPECT_NE(std::string(name).find(hex), std::string::npos) << "the result is the number in the name";
        struct stat st;
        ASSERT_EQ(stat(name, &st), 0) << name;
        EXPECT_EQ(st.st_size, 0);
        names.insert(name);
    }
    // 50 distinct names show that no number is reused while the earlier files still exist.
    EXPECT_EQ(names.size(), 50u);

    // A number given by the caller only names a file.
    char given[MAX_PATH];
    // Only the low 16 bits of a given number are used: 0x12abc becomes 0x2ABC. The trailing slash
    // on the directory does not double the separator, and no file is created (checked by access
    // below).
    EXPECT_EQ(GetTempFileNameA((dir.String() + "/").c_str(), "ab", 0x12abc, given), 0x2ABCu);
    EXPECT_EQ(std::string(given), dir.String() + "/ab2ABC.tmp");
    EXPECT_NE(access(given, F_OK), 0);
}

TEST(FileTest, TempFileNameNeverTakesAnExistingFile)
{
    // Every name but one exists already (with contents); the one free name
    // must be found and nothing else touched.
    const testsupport::ScratchDir dir("kwin32-files");
    // Files bas1.tmp through basFFFF.tmp are all created except bas4D2.tmp, which is 65534 files.
    const UINT free = 0x4D2;
    for (UINT n = 1; n <= 0xFFFF; ++n) {
        if (n == free)
            continue;
        char file[16];
        std::snprintf(file, sizeof file, "bas%X.tmp", n);
        const std::string name = dir.String() + "/" + file;
        const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Every 4096th file gets the bytes "keep"; 0x1000 is the first, so bas1000.tmp is checked
        // below.
        if (n % 4096 == 0) {
            ASSERT_EQ(write(fd, "keep", 4), 4);
        }
        close(fd);
    }
    char name[MAX_PATH];
    // The search must skip all 65534 existing names and land on 0x4D2, creating it.
    EXPECT_EQ(GetTempFileNameA(dir.String().c_str(), "bas", 0, name), free);
    // An existing file met during the search keeps its contents and is not truncated.
    EXPECT_EQ(Contents(dir.String() + "/bas1000.tmp"), "keep");
    // Now none is free.
    SetLastError(0);
    // The previous call took the last free number, so all 65535 names now exist. SetLastError(0)
    // beforehand makes sure ERROR_FILE_EXISTS comes from this call.
    EXPECT_EQ(GetTempFileNameA(dir.String().c_str(), "bas", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
}

TEST(FileTest, TempFileNameErrors)
{
    char name[MAX_PATH] = "";
    // A directory that does not exist fails with ERROR_DIRECTORY rather than a file error.
    EXPECT_EQ(GetTempFileNameA("/nonexistent-dir-kwin32", "bas", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    // 300 characters of directory plus "/bas" and ".tmp" already exceed MAX_PATH, 260, before any
    // digits are added.
    const std::string longPath(300, 'a');
    EXPECT_EQ(GetTempFileNameA(longPath.c_str(), "bas", 0, name), 0u) << "the name would not fit MAX_PATH";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
}

TEST(FileTest, WriteReadAndDelete)
{
    const testsupport::ScratchDir dir("kwin32-files");
    const std::string path = dir.String() + "/library.bin";
    // 100000 bytes are written in a single call, and the FILE_ATTRIBUTE_TEMPORARY flag is
    // accepted.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const std::string data(100000, 'k');
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, data.data(), DWORD(data.size()), &written, nullptr));
    EXPECT_EQ(written, DWORD(data.size()));
    ASSERT_TRUE(CloseHandle(f));
    EXPECT_FALSE(CloseHandle(f)) << "a handle closes once";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // CREATE_ALWAYS on an existing file succeeds and still sets ERROR_ALREADY_EXISTS, as Win32
    // does.
    f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(WriteFile(f, "abc", 3, &written, nullptr));
    CloseHandle(f);
    EXPECT_EQ(Contents(path), "abc") << "CREATE_ALWAYS truncates";

    f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), 3u);
    char buffer[8] = {};
    // read starts at 99, so the checks below see values ReadFile wrote.
    DWORD read = 99;
    ASSERT_TRUE(ReadFile(f, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 3u);
    EXPECT_STREQ(buffer, "abc");
    // The second read is at end of file.
    ASSERT_TRUE(ReadFile(f, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u) << "end of file reads nothing, successfully";
    EXPECT_FALSE(WriteFile(f, "x", 1, &written, nullptr)) << "opened for reading only";
    CloseHandle(f);

    // CREATE_NEW refuses a file that is already there.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    // Deleting a second time fails because the file is gone.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // 3 is a small number that may equal an open POSIX descriptor in this process.
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(uintptr_t(3)), buffer, 1, &read, nullptr))
        << "a made-up handle never reaches a descriptor";
}
