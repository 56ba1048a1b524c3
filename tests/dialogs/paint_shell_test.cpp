// The preview picture painted through the GDI stand-in into windows of other
// processes (headless: into their in-memory surfaces), and ShellExecuteA.
#include "app/saver_app.h"
#include "scene/saver_scene.h"

#include "win32/dialog_hooks.h"
#include "win32/test_hooks.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The test pictures hold red x, green y, blue 0x80 at (x, y).
uint32_t PicturePixel(int x, int y) { return 0xFF000080u | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8); }

// For each window size, the picture must appear at its own size from the top-left corner, cut off
// where the window is smaller and black where the window is larger: in 200 x 150, the pixel at
// (160, 10) must be black.
TEST(PreviewPicture, PaintedAtItsOwnSizeIntoAForeignWindowClipped)
{
    struct Case {
        int width, height;
    };
    // Smaller than the 155 x 115 picture, the usual preview area, and larger.
    for (const Case c : {Case{152, 112}, Case{60, 40}, Case{200, 150}}) {
        kwin::test::Reset();
        kwin::test::ClearPaintedSurfaces();
        // The handle is only a key for the size set here and for the surface read back below.
        HWND host = reinterpret_cast<HWND>(uintptr_t(0x2a00007));
        kwin::test::SetForeignWindowSize(host, c.width, c.height);
        SaverScene app;
        app.mode = Preview;
        app.previewBitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(432));
        ASSERT_NE(app.previewBitmap, nullptr);
        app.PaintPreview(host);

        const kwin::test::Surface s = kwin::test::PaintedSurface(host);
        ASSERT_EQ(s.width, c.width);
        ASSERT_EQ(s.height, c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Outside the 155 x 115 picture, only opaque black is allowed.
                const uint32_t want = (x < 155 && y < 115) ? PicturePixel(x, y) : 0xFF000000u;
                wrong += s.pixels[size_t(y) * c.width + x] != want;
            }
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
        // Each round loads its own bitmap, so each round frees it.
        DeleteObject(app.previewBitmap);
    }
}

TEST(PreviewPicture, NoPictureLeavesTheWindowUnpainted)
{
    kwin::test::Reset();
    kwin::test::ClearPaintedSurfaces();
    HWND host = reinterpret_cast<HWND>(uintptr_t(0x2a00009));
    kwin::test::SetForeignWindowSize(host, 100, 100);
    SaverScene app;
    app.previewBitmap = nullptr;
    app.PaintPreview(host);
    // With no bitmap, nothing is painted and the surface has no pixels.
    EXPECT_TRUE(kwin::test::PaintedSurface(host).pixels.empty());
}

TEST(GdiPaint, RefusesWhatCannotBeCopied)
{
    kwin::test::Reset();
    HWND host = reinterpret_cast<HWND>(uintptr_t(0x2a0000b));
    kwin::test::SetForeignWindowSize(host, 10, 10);
    HBITMAP picture = LoadBitmapA(nullptr, MAKEINTRESOURCEA(437));
    ASSERT_NE(picture, nullptr);
    HDC window = GetDC(host);
    ASSERT_NE(window, nullptr);
    HDC memory = CreateCompatibleDC(window);
    // Selecting a bitmap into a window context fails with null.
    EXPECT_EQ(SelectObject(window, picture), nullptr);  // bitmaps go into memory contexts only
    // The object this returns is put back at the end, which gives the picture back.
    HGDIOBJ stock = SelectObject(memory, picture);
    EXPECT_NE(stock, nullptr);
    EXPECT_FALSE(BitBlt(memory, 0, 0, 5, 5, window, 0, 0, SRCCOPY));     // into a memory context
    EXPECT_FALSE(BitBlt(window, 0, 0, 5, 5, window, 0, 0, SRCCOPY));     // from a window
    EXPECT_FALSE(BitBlt(window, 0, 0, 5, 5, memory, 0, 0, 0x00EE0086));  // an operation not offered
    // The destination starts at (-3, -2), so the window's pixel (0, 0) takes the picture's pixel
    // (3, 2).
    EXPECT_TRUE(BitBlt(window, -3, -2, 70, 70, memory, 0, 0, SRCCOPY));  // clipped at both edges
    const auto s = kwin::test::PaintedSurface(host);
    ASSERT_EQ(s.width, 10);
    EXPECT_EQ(s.pixels[0], PicturePixel(3, 2));
    EXPECT_EQ(SelectObject(memory, stock), picture);
    EXPECT_TRUE(DeleteDC(memory));
    // A second delete of the same context fails.
    EXPECT_FALSE(DeleteDC(memory));
    EXPECT_EQ(ReleaseDC(host, window), 1);
    DeleteObject(picture);
}

TEST(ShellOpen, AddressGoesToTheOpenerAsOneArgumentNeverThroughAShell)
{
    const testsupport::ScratchDir scratch("kestrune-shell");
    const fs::path& dir = scratch.Path();
    const fs::path opener = dir / "opener";
    const fs::path out = dir / "args";
    {
        // The script writes its argument count and each argument, each followed by '|', to a
        // temporary file and then renames it, so the polling below never reads a half-written
        // file.
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out.string() << ".tmp'\nmv '" << out.string()
               << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    // ShellExecuteA is made to run the script as its opener.
    setenv("KESTRUNE_OPENER", opener.c_str(), 1);
    // The address holds a space, ';', ${IFS}, $( ) and both quotes; if any shell expanded it, the
    // touch would create the file in the scratch directory.
    const std::string address =
        "https://example.invalid/a b?x=1;touch${IFS}" + (dir / "pwned").string() + "&y=$(id)'\"";
    HINSTANCE result = ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // As usual for ShellExecute, a value above 32 means success.
    EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
    // Waits up to 200 x 10 ms for the script's output.
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // The script must have seen exactly one argument, the address unchanged.
    EXPECT_EQ(text.str(), "1|" + address + "|");
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    // The verb "print" and a null file are both refused.
    EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "x", nullptr, nullptr, SW_SHOWNORMAL)), 32);
    EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, SW_SHOWNORMAL)), 32);
    setenv("KESTRUNE_OPENER", (dir / "missing").c_str(), 1);
    // A null verb counts as "open"; with an opener that does not exist, the answer is
    // SE_ERR_NOASSOC.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, nullptr, "https://x.invalid/", nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
    unsetenv("KESTRUNE_OPENER");
}

}  // namespace
