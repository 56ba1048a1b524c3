// `cmake --install` into a staging folder: every file where a Linux desktop
// looks for it, an option file XScreenSaver can read whose options the
// program accepts, a valid desktop entry, and a program that runs from there.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/linux_command_line.h"
#include "app/web_page.h"
#include "scratch_dir.h"

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell command; its exit status, and its output (without the last
// line break) in `output`.
int Shell(const std::string& command, std::string* output = nullptr)
{
    std::string text;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = pclose(pipe);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Have(const char* tool) { return Shell(std::string("command -v ") + tool + " >/dev/null") == 0; }

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        stageDir_ = new testsupport::ScratchDir("kestrune-install");
        stage_ = stageDir_->String();
        std::string log;
        const int status = Shell(
            "DESTDIR='" + stage_ + "' '" CMAKE_COMMAND "' --install '" KESTRUNE_BUILD_DIR "' --prefix /usr", &log);
        ASSERT_EQ(status, 0) << log;
    }
    static void TearDownTestSuite()
    {
        delete stageDir_;
        stageDir_ = nullptr;
    }

    static std::string Staged(const std::string& path) { return stage_ + path; }
    static inline testsupport::ScratchDir* stageDir_ = nullptr;
    static inline std::string stage_;
};

TEST_F(InstallTest, FilesWhereTheDesktopsLook)
{
    const std::string program = Staged("/usr/libexec/xscreensaver/kestrune");
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
    for (const char* file :
         {"/usr/share/xscreensaver/config/kestrune.xml", "/usr/share/applications/screensavers/kestrune.desktop",
          "/usr/share/man/man6/kestrune.6"}) {
        struct stat st;
        EXPECT_TRUE(stat(Staged(file).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) << file;
    }

    // Installed without its debugging information.
    std::string sections;
    ASSERT_EQ(Shell("readelf -S -W '" + program + "'", &sections), 0) << sections;
    EXPECT_EQ(sections.find(".debug_"), std::string::npos) << "the installed program is not stripped";
    EXPECT_EQ(sections.find(".symtab"), std::string::npos) << "the installed program is not stripped";

    // The installed program is whole by itself: it answers from where it lies.
    std::string out;
    EXPECT_EQ(Shell("'" + program + "' --help", &out), 0) << out;
    EXPECT_NE(out.find("--window-id"), std::string::npos) << out;
    EXPECT_EQ(Shell("'" + program + "' --bogus", &out), 1) << out;
    EXPECT_NE(out.find("usage:"), std::string::npos) << out;

    // The version is the one the package carries: the top of debian/changelog.
    std::smatch top;
    const std::string changelog = Read(KESTRUNE_SOURCE_DIR "/debian/changelog");
    ASSERT_TRUE(std::regex_search(changelog, top, std::regex(R"(^kestrune \(([^)]+)\) )"))) << changelog;
    EXPECT_EQ(Shell("'" + program + "' --version", &out), 0) << out;
    EXPECT_EQ(out, "kestrune " + top[1].str());

    // A Wayland session without XWayland is told so, instead of a run no one sees.
    EXPECT_EQ(Shell("env -u DISPLAY -u KESTRUNE_HEADLESS WAYLAND_DISPLAY=wayland-0 '" + program + "' --root", &out), 1);
    EXPECT_NE(out.find("Wayland session without XWayland"), std::string::npos) << out;
}

// The README page that the configuration dialog's "Visit..." button opens,
// found from where the program lies.
TEST_F(InstallTest, ReadmePageIsFoundFromTheProgram)
{
    const std::string page = ShippedWebPage(Staged("/usr/libexec/xscreensaver/kestrune"));
    ASSERT_FALSE(page.empty()) << "no page beside the installed program or in its documentation";
    const std::string text = Read(page);
    EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u) << page;
    EXPECT_NE(text.find("<h1>Kestrune</h1>"), std::string::npos);
    EXPECT_NE(text.find("<code>--window-id ID</code>"), std::string::npos);
    struct stat st;
    EXPECT_EQ(stat(Staged("/usr/share/doc/kestrune/README.html").c_str(), &st), 0);
}

TEST_F(InstallTest, DesktopEntryNamesTheInstalledProgram)
{
    const std::string entry = Staged("/usr/share/applications/screensavers/kestrune.desktop");
    const std::string text = Read(entry);
    EXPECT_NE(text.find("\nExec=/usr/libexec/xscreensaver/kestrune --root\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Screensaver;"), std::string::npos) << text;
    if (!Have("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    std::string out;
    EXPECT_EQ(Shell("desktop-file-validate '" + entry + "'", &out), 0) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

TEST_F(InstallTest, OptionFileIsReadableAndEveryOptionIsAccepted)
{
    const std::string file = Staged("/usr/share/xscreensaver/config/kestrune.xml");
    const std::string text = Read(file);
    const std::regex header(R"(<screensaver\s+name="kestrune"\s+_label="Kestrune"\s+gl="yes">)");
    EXPECT_TRUE(std::regex_search(text, header)) << text;

    // Each argument the settings dialog may add, at both ends of a slider.
    const std::regex argument(R"re(\b(arg|arg-set|arg-unset)="([^"]*)")re");
    const std::regex range(R"re(low="(\d+)"\s+high="(\d+)")re");
    int seen = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), argument); it != std::sregex_iterator(); ++it) {
        const std::string arg = (*it)[2];
        std::vector<std::string> lines;
        if (arg.find('%') == std::string::npos) {
            lines.push_back(arg);
        } else {
            std::smatch bounds;
            const std::string rest = text.substr(size_t(it->position()));
            ASSERT_TRUE(std::regex_search(rest, bounds, range)) << arg;
            for (const std::string& value : {bounds[1].str(), bounds[2].str()})
                lines.push_back(std::regex_replace(arg, std::regex("%"), value));
        }
        for (const std::string& line : lines) {
            const LinuxOptions o = ParseLinuxCommandLine(("kestrune --root " + line).c_str(), "0x400007");
            EXPECT_NE(o.run, LinuxRun::Invalid) << line << ": " << o.error;
            ++seen;
        }
    }
    EXPECT_GE(seen, 7);

    if (!Have("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
    std::string out;
    EXPECT_EQ(Shell("xmllint --noout '" + file + "'", &out), 0) << out;
    EXPECT_EQ(Shell("xmllint --xpath 'string(/screensaver/@gl)' '" + file + "'", &out), 0);
    EXPECT_EQ(out, "yes");
    // Every option names itself, as the settings dialog keeps them by id.
    EXPECT_EQ(
        Shell("xmllint --xpath 'count(/screensaver/*[self::boolean or self::number][not(@id)])' '" + file + "'", &out),
        0);
    EXPECT_EQ(out, "0");
}

}  // namespace
