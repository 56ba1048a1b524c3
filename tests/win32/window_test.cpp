// Windows: creation, rectangles, text, destruction with owned and child
// windows, children of another process's window, the default procedure.
#include "win32/backend.h"
#include "win32_fixture.h"

using WindowTest = Win32Test;

// A visible popup receives creation messages in a fixed order, gets one pending paint, and becomes
// findable by class and title.
TEST_F(WindowTest, CreationSendsItsMessagesAndAVisibleWindowGetsPainted)
{
    HWND w = CreateWindowExA(WS_EX_TOPMOST, kRecorderClass, "Kestrune", WS_POPUP | WS_VISIBLE, 10, 20, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Seen keeps only these four messages, so whatever else arrives in between does not matter,
    // but their order does.
    const auto created = Seen({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_SHOWWINDOW});
    const std::vector<std::pair<HWND, UINT>> expected = {
        {w, WM_NCCREATE}, {w, WM_CREATE}, {w, WM_SIZE}, {w, WM_SHOWWINDOW}};
    EXPECT_EQ(created, expected);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST, LONG(WS_EX_TOPMOST));

    MSG m;
    // A window created visible has an invalidation pending, so WM_PAINT is the first queued
    // message.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "one WM_PAINT per invalidation";
    EXPECT_EQ(FindWindowA(kRecorderClass, nullptr), w);
    EXPECT_EQ(FindWindowA("recorder", "KESTRUNE"), w) << "names compare without case";
    EXPECT_EQ(FindWindowA(nullptr, "Kestrune Configuration"), nullptr);
}

static LRESULT CALLBACK RefusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returning -1 from WM_CREATE makes CreateWindowExA return null and removes the half-made
    // window.
    if (message == WM_CREATE)
        return -1;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, CreationFailures)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RefusingProc;
    wc.lpszClassName = "Refusing";
    RegisterClassA(&wc);
    EXPECT_EQ(CreateWindowExA(0, "Refusing", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FindWindowA("Refusing", nullptr), nullptr) << "a refused window is gone";

    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The error code comes from the failed creation just before.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));

    HWND gone = Make();
    DestroyWindow(gone);
    EXPECT_EQ(Make(WS_CHILD, gone), nullptr) << "a child needs a live parent";
    EXPECT_FALSE(IsWindow(gone));

    wc.lpszClassName = kRecorderClass;
    // The fixture already registered this class name, so registering it again returns 0 with the
    // error below.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(WindowTest, CaptionedWindowKeepsTheClientSizeAskedFor)
{
    const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // The four flags are checked against their combined numeric value, so the adjustment below is
    // tested for exactly that style word.
    ASSERT_EQ(style, DWORD(0x10CA0000));
    RECT r = {50, 50, 650, 450};
    // r starts as the wanted 600x400 client area at 50,50 and grows outward to the whole window
    // for this style, without a menu.
    ASSERT_TRUE(AdjustWindowRect(&r, style, FALSE));
    EXPECT_LT(r.left, 50);
    // The top edge moves up by more than the bottom edge moves down, because the caption adds
    // height only at the top.
    EXPECT_LT(r.top, 50 - (r.bottom - 450)) << "the caption adds more at the top than the frame below";
    // Creating the window from the adjusted rectangle must give back the 600x400 client area, with
    // the client origin at 50,50.
    HWND w = CreateWindowExA(0, kRecorderClass, "Kestrune", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             nullptr, nullptr, nullptr, nullptr);
    RECT client, window;
    ASSERT_TRUE(GetClientRect(w, &client));
    ASSERT_TRUE(GetWindowRect(w, &window));
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 400);
    EXPECT_EQ(window.left, r.left);
    EXPECT_EQ(window.bottom, r.bottom);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 50);
    EXPECT_EQ(origin.y, 50);

    RECT child = {0, 0, 152, 112};
    // A child style with no border or caption leaves the rectangle unchanged.
    AdjustWindowRect(&child, WS_CHILD | WS_VISIBLE, FALSE);
    EXPECT_EQ(child.left, 0);
    EXPECT_EQ(child.right, 152) << "a borderless child adds nothing";
}

TEST_F(WindowTest, SetWindowPosMovesResizesAndDropsTopmost)
{
    HWND w = CreateWindowExA(WS_EX_TOPMOST, kRecorderClass, "", WS_POPUP | WS_VISIBLE, 1920, 0, 1280, 1024, nullptr,
                             nullptr, nullptr, nullptr);
    // A single call moves the window to the origin, resizes it to 800x600 and clears
    // WS_EX_TOPMOST.
    ASSERT_TRUE(SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 800, 600, SWP_SHOWWINDOW));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // The native side sees the new size; this frameless popup's client area equals its window
    // size. foreign is false because this process created the window.
    kwin::NativeWindow native;
    ASSERT_TRUE(kwin::GetNativeWindow(w, &native));
    EXPECT_EQ(native.clientWidth, 800);
    EXPECT_EQ(native.clientHeight, 600);
    EXPECT_FALSE(native.foreign);
}

TEST_F(WindowTest, WindowTextIsCutToTheBuffer)
{
    HWND w = Make(WS_POPUP, nullptr, "Kestrune");
    char text[5] = "xxxx";
    // A 5-byte buffer holds 4 characters plus the terminator. The return value counts the copied
    // characters without the terminator.
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 4);
    EXPECT_STREQ(text, "Kest");
    ASSERT_TRUE(SetWindowTextA(w, "Kestrune Configuration"));
    // The length excludes the terminator.
    EXPECT_EQ(GetWindowTextLengthA(w), 22);
    EXPECT_EQ(FindWindowA(nullptr, "Kestrune Configuration"), w);
    // A zero-length buffer receives nothing, and the call returns 0.
    EXPECT_EQ(GetWindowTextA(w, text, 0), 0);
}

TEST_F(WindowTest, DestroyTakesOwnedAndChildWindowsAlong)
{
    HWND first = Make(WS_POPUP | WS_VISIBLE);
    // A parent given without WS_CHILD becomes the owner rather than the parent.
    HWND second = Make(WS_POPUP | WS_VISIBLE, first);  // owned by the first
    HWND child = Make(WS_CHILD | WS_VISIBLE, first);
    HWND grandchild = Make(WS_CHILD, child);
    HWND unrelated = Make();
    EXPECT_EQ(GetWindow(second, GW_OWNER), first);
    EXPECT_EQ(GetParent(grandchild), child);
    // A message is left queued for the child so the test can see that destruction discards it.
    PostMessageA(child, WM_USER, 0, 0);
    // The log is cleared so Seen reports only the destruction messages.
    Log().clear();

    ASSERT_TRUE(DestroyWindow(first));
    for (HWND w : {first, second, child, grandchild})
        EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(IsWindow(unrelated));
    // Owned windows go first; WM_DESTROY reaches a parent before its
    // children, WM_NCDESTROY a child before its parent.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {second, WM_DESTROY},     {second, WM_NCDESTROY},     {first, WM_DESTROY},   {child, WM_DESTROY},
        {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {first, WM_NCDESTROY}};
    EXPECT_EQ(Seen({WM_DESTROY, WM_NCDESTROY}), expected);
    MSG m;
    // The WM_USER posted to the child was dropped together with the child.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
    // Destroying a handle that is already gone fails.
    EXPECT_FALSE(DestroyWindow(first));
}

// Holds the last window whose WM_DESTROY handler called DestroyWindow again.
static HWND g_reentered = nullptr;
static LRESULT CALLBACK SelfDestroyingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        g_reentered = window;
        DestroyWindow(window);  // must not recurse or free twice
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, CloseThroughTheDefaultProcedureDestroysTheWindow)
{
    HWND w = Make();
    // DefWindowProcA answers WM_CLOSE by destroying the window, so WM_DESTROY follows WM_CLOSE in
    // the log.
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(Seen({WM_CLOSE, WM_DESTROY}), (std::vector<std::pair<HWND, UINT>>{{w, WM_CLOSE}, {w, WM_DESTROY}}));

    WNDCLASSA wc = {};
    wc.lpfnWndProc = SelfDestroyingProc;
    wc.lpszClassName = "SelfDestroying";
    RegisterClassA(&wc);
    HWND s = CreateWindowExA(0, "SelfDestroying", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND c = CreateWindowExA(0, "SelfDestroying", "", WS_CHILD, 0, 0, 1, 1, s, nullptr, nullptr, nullptr);
    // Both windows run SelfDestroyingProc. The parent gets WM_DESTROY before its child, so
    // g_reentered ends as c, and the outer call still succeeds.
    EXPECT_TRUE(DestroyWindow(s));
    EXPECT_FALSE(IsWindow(s));
    EXPECT_FALSE(IsWindow(c));
    EXPECT_EQ(g_reentered, c);
}

TEST_F(WindowTest, ChildOfAnotherProcessWindow)
{
    // The preview host's window arrives as a number on the command line.
    const HWND host = reinterpret_cast<HWND>(uintptr_t(1234));
    // Giving a size to a handle this process never created makes it count as a live window of
    // another process.
    kwin::test::SetForeignWindowSize(host, 152, 112);
    RECT r;
    ASSERT_TRUE(GetClientRect(host, &r));
    EXPECT_EQ(r.right, 152);
    EXPECT_EQ(r.bottom, 112);
    EXPECT_TRUE(IsWindow(host));
    EXPECT_FALSE(DestroyWindow(host)) << "another process's window is not ours to destroy";

    // The preview fills the host's client area: origin 0,0 and size 152x112.
    HWND preview = CreateWindowExA(0, kRecorderClass, "Kestrune", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right,
                                   r.bottom, host, nullptr, nullptr, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(GetParent(preview), host);
    kwin::NativeWindow native;
    ASSERT_TRUE(kwin::GetNativeWindow(host, &native));
    EXPECT_TRUE(native.foreign);
    // The foreign handle's number is used directly as the X11 window id.
    EXPECT_EQ(native.x11Window, 1234ul);
    EXPECT_EQ(FindWindowA(kRecorderClass, nullptr), preview) << "a running preview counts as an instance";

    Log().clear();
    // When the foreign parent goes away, its children in this process are destroyed, and each
    // receives WM_DESTROY.
    kwin::test::DestroyForeignWindow(host);
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_EQ(Seen({WM_DESTROY}), (std::vector<std::pair<HWND, UINT>>{{preview, WM_DESTROY}}));
    // Afterwards the host handle no longer answers GetClientRect.
    EXPECT_FALSE(GetClientRect(host, &r));
}

TEST_F(WindowTest, CursorHidesWhileUnsetOrCountedDown)
{
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // SetCursor returns the previous cursor, which starts as the arrow. A null cursor leaves
    // GetCursor returning null.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(GetCursor(), nullptr);
    // ShowCursor keeps a display counter that starts at 0: FALSE lowers it to -1 and TRUE raises
    // it back to 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    // Each stock object index gives its own non-null handle.
    EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH));
}
