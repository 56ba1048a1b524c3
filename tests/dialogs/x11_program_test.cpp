// The program on a real X server (Xvfb), as a user's desktop runs it: the
// configuration dialog driven with real input events (xdotool), and the
// preview picture painted into a window of another process (this one).
// Skipped, with a message, when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/bitmap.h"
#include "child_process.h"
#include "scratch_dir.h"
#include "x_server.h"

namespace fs = std::filesystem;

// MessageBoxA's answers, as the probe's exit codes.
constexpr int IDOK_CODE = 1;
constexpr int IDNO_CODE = 7;

namespace {

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

class X11Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OnPath("Xvfb") || !OnPath("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "windows");
        ASSERT_TRUE(server && server->Ok()) << "Xvfb did not start: " << (server ? server->Error() : "");
        display = server->Display();
    }
    void TearDown() override
    {
        if (program > 0)
            testsupport::StopChild(program);
    }

    // One server for the test program, ready once it has named its display.
    static void SetUpTestSuite()
    {
        if (OnPath("Xvfb") && OnPath("xdotool"))
            server = new testsupport::XServer();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // Starts the program on the test's server with a desktop backend.
    void Start(std::vector<std::string> args, const char* path = KESTRUNE_PROGRAM)
    {
        program = fork();
        if (program == 0) {
            chdir(dir.c_str());
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("KESTRUNE_HEADLESS");
            unsetenv("WAYLAND_DISPLAY");
            setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            setenv("KESTRUNE_WINDOW_DIR", (dir / "windows").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("GDK_BACKEND", "x11", 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(path));
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path, argv.data());
            _exit(127);
        }
    }

    // Runs xdotool on the test's server; its standard output.
    std::string Xdotool(const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return "";
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            dup2(fds[1], 1);
            setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> argv = {const_cast<char*>("xdotool")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp("xdotool", argv.data());
            _exit(127);
        }
        close(fds[1]);
        std::string out;
        char buffer[256];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, size_t(n));
        close(fds[0]);
        WaitFor(pid, 10);
        return out;
    }

    static int WaitFor(pid_t pid, int seconds) { return testsupport::WaitForChild(pid, seconds); }

    // The configuration dialog's X11 window once it is up; empty if it never comes.
    std::string ConfigWindow() { return WindowNamed("Kestrune Configuration"); }

    std::string WindowNamed(const std::string& title)
    {
        // Mapped, and laid out: the same geometry twice in a row.
        std::string window;
        for (int i = 0; i < 300 && window.empty(); ++i) {
            window = Xdotool({"search", "--onlyvisible", "--name", title});
            if (window.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        window = window.substr(0, window.find('\n'));
        if (window.empty())
            return window;
        RECT last = Geometry(window);
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const RECT now = Geometry(window);
            if (now.right > now.left && now.left == last.left && now.top == last.top && now.right == last.right &&
                now.bottom == last.bottom)
                break;
            last = now;
        }
        return window;
    }

    // A window's position and size, as xdotool reports them.
    RECT Geometry(const std::string& window)
    {
        std::stringstream geometry(Xdotool({"getwindowgeometry", "--shell", window}));
        int x = 0, y = 0, width = 0, height = 0;
        for (std::string line; std::getline(geometry, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const int value = std::atoi(line.c_str() + eq + 1);
            const std::string key = line.substr(0, eq);
            if (key == "X")
                x = value;
            else if (key == "Y")
                y = value;
            else if (key == "WIDTH")
                width = value;
            else if (key == "HEIGHT")
                height = value;
        }
        return RECT{x, y, x + width, y + height};
    }

    std::string RegistryText() const
    {
        std::ifstream in(dir / "config" / "kestrune" / "registry.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    const testsupport::ScratchDir scratch{"kestrune-x11"};
    const fs::path& dir = scratch.Path();
    std::string display;
    static inline testsupport::XServer* server = nullptr;
    pid_t program = -1;
};

TEST_F(X11Program, ConfigureWithRealInputAndOk)
{
    Start({"/c"});
    const std::string window = ConfigWindow();
    ASSERT_FALSE(window.empty()) << "the configuration dialog did not appear";

    // The client area is 350 x 255 dialog units; click at dialog-unit points.
    const RECT box = Geometry(window);
    const int x = box.left, y = box.top, width = box.right - box.left, height = box.bottom - box.top;
    ASSERT_GT(width, 0);
    const auto click = [&](double du, double dv) {
        const int px = x + int(du * width / 350.0), py = y + int(dv * height / 255.0);
        Xdotool({"mousemove", "--sync", std::to_string(px), std::to_string(py)});
        Xdotool({"click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };

    click(252 + 5, 109 + 5);   // "Show FPS"
    click(88 + 147, 116 + 6);  // the gamma slider, at its right end
    Xdotool({"key", "End"});   // and the End key, for the very end
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    click(214 + 29, 235 + 6);  // OK

    EXPECT_EQ(WaitFor(program, 20), 0) << "the program did not end after OK";
    program = -1;
    const std::string saved = RegistryText();
    EXPECT_NE(saved.find("\"ShowFPS\"=dword:0x00000002"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"GmCntrl\"=dword:0x000000c8"), std::string::npos) << saved;
}

TEST_F(X11Program, ChangesThenEscapeSaveNothing)
{
    Start({"/c"});
    const std::string window = ConfigWindow();
    ASSERT_FALSE(window.empty()) << "the configuration dialog did not appear";
    Xdotool({"mousemove", "--window", window, "20", "20"});
    Xdotool({"key", "space"});  // whatever has the focus changes, if anything
    Xdotool({"key", "Escape"});
    EXPECT_EQ(WaitFor(program, 20), 0) << "Escape did not close the dialog";
    program = -1;
    EXPECT_FALSE(fs::exists(dir / "config" / "kestrune" / "registry.ini")) << RegistryText();
}

TEST_F(X11Program, PreviewPaintsThePictureIntoAnotherProcessWindow)
{
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    // A preview area a little smaller than the 155 x 115 picture.
    const int width = 152, height = 112;
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, width, height, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);

    Start({"/p", std::to_string(host)});
    std::vector<uint8_t> file;
    {
        std::ifstream in(KESTRUNE_PREVIEW_PICTURE, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(file.size(), 14u);
    kwin::Bitmap picture;
    ASSERT_TRUE(kwin::DecodeDib(file.data() + 14, file.size() - 14, picture));

    // Wait until the picture shows, then compare every pixel.
    int wrong = width * height;
    for (int attempt = 0; attempt < 100 && wrong; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XImage* image = XGetImage(x, host, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image)
            continue;
        wrong = 0;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                const unsigned long got = XGetPixel(image, px, py) & 0xFFFFFF;
                wrong += got != (picture.pixels[size_t(py) * picture.width + px] & 0xFFFFFF);
            }
        XDestroyImage(image);
    }
    EXPECT_EQ(wrong, 0);
    XDestroyWindow(x, host);
    XCloseDisplay(x);
}

TEST_F(X11Program, MessageBoxIsAGtkDialogAnsweredByAClick)
{
    Start({"0"}, KESTRUNE_MESSAGE_BOX_PROBE);  // MB_OK
    const std::string box = WindowNamed("Probe Box");
    ASSERT_FALSE(box.empty()) << "the message box did not appear";
    // The one button sits centred at the foot of the box, 7 dialog units
    // above its edge and 14 high: a little over 20 pixels up hits it for
    // any font size a desktop uses.
    const RECT r = Geometry(box);
    ASSERT_GT(r.right - r.left, 0);
    Xdotool({"mousemove", "--sync", std::to_string((r.left + r.right) / 2), std::to_string(r.bottom - 22)});
    Xdotool({"click", "1"});
    EXPECT_EQ(WaitFor(program, 20), IDOK_CODE) << "the click on OK did not end the box";
    program = -1;
}

TEST_F(X11Program, MessageBoxShowsAboveAFullScreenWindowAndTakesKeys)
{
    Start({"4", "fullscreen"}, KESTRUNE_MESSAGE_BOX_PROBE);  // MB_YESNO
    const std::string box = WindowNamed("Probe Box");
    ASSERT_FALSE(box.empty()) << "the message box did not appear";
    const std::string cover = WindowNamed("Probe Cover");
    ASSERT_FALSE(cover.empty());

    // In the root window's stacking order (bottom first), the box is above
    // the covering window.
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    const auto topLevel = [&](::Window w) {
        for (;;) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(x, w, &root, &parent, &children, &count))
                return ::Window(0);
            if (children)
                XFree(children);
            if (parent == root)
                return w;
            w = parent;
        }
    };
    const ::Window boxTop = topLevel(std::strtoul(box.c_str(), nullptr, 10));
    const ::Window coverTop = topLevel(std::strtoul(cover.c_str(), nullptr, 10));
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count));
    int boxAt = -1, coverAt = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == boxTop)
            boxAt = int(i);
        if (children[i] == coverTop)
            coverAt = int(i);
    }
    if (children)
        XFree(children);
    XCloseDisplay(x);
    EXPECT_GE(coverAt, 0);
    EXPECT_GT(boxAt, coverAt) << "the box is under the full-screen window";

    // The mouse over the full-screen window and a click on it are not for
    // it while the box is up. Escape does nothing to a Yes/No box; the No
    // button's access key answers.
    Xdotool({"mousemove", "--sync", "5", "5"});
    Xdotool({"mousemove", "--sync", "40", "30"});
    Xdotool({"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"key", "alt+n"});
    // Then the full-screen window has the keyboard again.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdotool({"key", "a"});
    EXPECT_EQ(WaitFor(program, 20), IDNO_CODE) << "the keys did not reach the box (100 more: the covering window "
                                                  "heard the user; 200 more: it did not get the keyboard back)";
    program = -1;
}

}  // namespace
