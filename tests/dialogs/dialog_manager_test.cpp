// The dialog manager on its own: the template's layout, the messages the
// procedure gets for what the user does, and the controls' edge cases. The
// procedure here records everything and ends the dialog on IDOK/IDCANCEL.
#include <windows.h>

#include "win32/dialog_hooks.h"
#include "win32/test_hooks.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// One call to Recorder, kept with its raw parameters; only WM_INITDIALOG, WM_COMMAND and
// WM_HSCROLL are ever stored.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by Recorder and every test; SetUp empties it, and Run's driver empties it again once the
// dialog is up, so tests using Run see only what their own actions caused and never the
// WM_INITDIALOG.
std::vector<Message> g_messages;

// Logs the three messages in arrival order, then answers: WM_INITDIALOG asks for the default focus
// only when its parameter is 7, and IDOK or IDCANCEL end the dialog; everything else is left to
// the dialog manager by returning FALSE.
INT_PTR CALLBACK Recorder(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG || message == WM_COMMAND || message == WM_HSCROLL)
        g_messages.push_back({message, wParam, lParam});
    if (message == WM_INITDIALOG)
        return lParam == 7;  // focus wanted only when asked
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The 100 offset keeps results apart from the -1 of a failed DialogBoxParamA: OK ends with
        // 101 and Cancel with 102, the values the tests expect.
        EndDialog(dialog, 100 + LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Returns copies in log order, so later recording does not change what a caller holds.
std::vector<Message> Of(UINT message)
{
    std::vector<Message> out;
    for (const Message& m : g_messages)
        if (m.message == message)
            out.push_back(m);
    return out;
}

class DialogManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the hook state before each test, so a driver or registration left by one test
        // cannot act in the next.
        kwin::test::Reset();
        g_messages.clear();
    }
    // Drops the driver, whose lambda may hold references to a finished test's locals.
    void TearDown() override { kwin::test::SetDialogDriver(nullptr); }

    // The driver captures `user` by reference, which holds only because DialogBoxParamA does not
    // return until the dialog has ended; the result is what EndDialog was given (101 or 102
    // through Recorder).
    INT_PTR Run(std::function<void(HWND)> user, LPARAM param = 0)
    {
        kwin::test::SetDialogDriver([&](HWND d) {
            g_messages.clear();
            user(d);
        });
        // Template 2003 comes from the test program's own module.
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2003), nullptr, Recorder, param);
    }
};

TEST_F(DialogManager, MissingTemplateFails)
{
    // A missing template gives -1, whether it is named by number or by string.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(9999), nullptr, Recorder, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, "NOSUCHDIALOG", nullptr, Recorder, 0), -1);
}

TEST_F(DialogManager, CutShortTemplatesAreRefused)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(2003), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    // The full template bytes that every cut copy is taken from.
    const auto* whole = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    const DWORD size = SizeofResource(nullptr, found);
    // Each cut copy in a block of its own, so that a read past its end is a
    // read past the block.
    static std::vector<std::vector<unsigned char>> copies;
    // Both are static, so the buffers and the entries pointing into them stay alive after the test
    // body returns.
    static std::vector<KwinResourceEntry> entries;
    copies.clear();
    // Cuts at every fifth byte from 0 up to, but never including, the full size: a 23-byte
    // template gives copies of 0, 5, 10, 15 and 20 bytes.
    for (DWORD cut = 0; cut < size; cut += 5)
        copies.emplace_back(whole, whole + cut);
    entries.clear();
    for (size_t i = 0; i < copies.size(); ++i)
        entries.push_back({5, nullptr, WORD(30000 + i), nullptr, copies[i].data(), DWORD(copies[i].size())});
    KwinRegisterResources(entries.data(), entries.size());
    // No cut copy may get as far as a visible dialog.
    kwin::test::SetDialogDriver([](HWND) { ADD_FAILURE() << "a cut template made a dialog"; });
    // Each must fail with -1; the failure message reports how many of the bytes the copy kept.
    for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(30000 + i), nullptr, Recorder, 0), -1)
            << copies[i].size() << " of " << size << " bytes";
}

TEST_F(DialogManager, LayoutFollowsTheTemplateInDialogUnits)
{
    Run([](HWND d) {
        RECT client;
        GetClientRect(d, &client);
        // 6 x 13 pixels per 4 x 8 dialog units for the 8-point font.
        EXPECT_EQ(client.right, 350 * 6 / 4);
        // Integer division truncates: 255 units give 3315 / 8 = 414 pixels, and the 350 units
        // across give 525.
        EXPECT_EQ(client.bottom, 255 * 13 / 8);
        struct Case {
            int id;
            int x, y, cx, cy;
        };
        // Each case is a control's rectangle in dialog units from the template; control 1044 at x
        // 252, for one, must start at 378 pixels.
        for (const Case& c : {Case{1044, 252, 109, 49, 10}, Case{1, 214, 235, 59, 13}, Case{1046, 88, 116, 149, 12}}) {
            RECT r;
            GetWindowRect(GetDlgItem(d, c.id), &r);
            POINT origin = {0, 0};
            // The screen position of the client origin turns the control's screen rectangle into
            // client coordinates.
            ClientToScreen(d, &origin);
            EXPECT_EQ(r.left - origin.x, c.x * 6 / 4) << c.id;
            EXPECT_EQ(r.top - origin.y, c.y * 13 / 8) << c.id;
            EXPECT_EQ(r.right - r.left, c.cx * 6 / 4) << c.id;
            EXPECT_EQ(r.bottom - r.top, c.cy * 13 / 8) << c.id;
        }
        char text[64];
        // Control texts are taken from the template as they stand.
        GetDlgItemTextA(d, 1106, text, sizeof text);
        EXPECT_STREQ(text, "Gamma Control: 100%");
        GetDlgItemTextA(d, 1061, text, sizeof text);
        EXPECT_STREQ(text, "Visit...");
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(d, 1062)), 1062);
        // An id absent from the template gives a null handle.
        EXPECT_EQ(GetDlgItem(d, 4242), nullptr);
    });
}

TEST_F(DialogManager, InitDialogGetsTheParameterAndTheFocusRule)
{
    // The procedure asks for the focus only when its parameter is 7; the
    // first control with a tab stop gets it.
    for (LPARAM param : {LPARAM(7), LPARAM(0)}) {
        // This test drives DialogBoxParamA itself rather than through Run, so each round needs its
        // own reset and, below, an emptied log.
        kwin::test::Reset();
        int focused = -1;
        LPARAM seen = -1;
        kwin::test::SetDialogDriver([&](HWND) {
            // 0 means nothing has the focus, kept apart from -1, which would mean the driver never
            // ran.
            focused = GetFocus() ? GetDlgCtrlID(GetFocus()) : 0;
            // This driver does not empty the log, so the WM_INITDIALOG stays recorded and its
            // parameter can be checked.
            seen = Of(WM_INITDIALOG).empty() ? -1 : Of(WM_INITDIALOG)[0].lParam;
        });
        g_messages.clear();
        // Nothing ends this dialog, so it closes unanswered; its result is not checked here.
        DialogBoxParamA(nullptr, MAKEINTRESOURCEA(2003), nullptr, Recorder, param);
        EXPECT_EQ(seen, param);
        EXPECT_EQ(focused, param == 7 ? 1011 : 0);
    }
}

TEST_F(DialogManager, EndingPaths)
{
    struct Case {
        const char* name;
        std::function<bool(HWND)> act;
        INT_PTR result;
    };
    // OK and Enter end with IDOK (101); Escape, the close box and a driver that does nothing all
    // end as IDCANCEL would (102).
    const Case cases[] = {
        {"OK button", [](HWND d) { return kwin::test::ClickControl(d, IDOK); }, 101},
        {"Enter takes the default button", [](HWND d) { return kwin::test::PressKey(d, 0, VK_RETURN); }, 101},
        {"Escape", [](HWND d) { return kwin::test::PressKey(d, 0, VK_ESCAPE); }, 102},
        {"close box", [](HWND d) { return kwin::test::CloseDialog(d); }, 102},
        {"nobody answers", [](HWND) { return true; }, 102},
    };
    for (const Case& c : cases) {
        bool acted = false;
        EXPECT_EQ(Run([&](HWND d) { acted = c.act(d); }), c.result) << c.name;
        // Checks that the driver ran and the action reported success; the "nobody answers" case
        // returns true only to show that it ran.
        EXPECT_TRUE(acted) << c.name;
        EXPECT_TRUE(kwin::test::OpenDialogs().empty()) << c.name;
    }
}

TEST_F(DialogManager, ButtonsNotifyWithTheirIdAndAutoBehaviour)
{
    Run([](HWND d) {
        HWND box = GetDlgItem(d, 1044);
        // A click on 1044 toggles its check and brings exactly one BN_CLICKED carrying the
        // control's id and handle.
        ASSERT_TRUE(kwin::test::ClickControl(d, 1044));
        EXPECT_EQ(IsDlgButtonChecked(d, 1044), BST_CHECKED);
        const auto commands = Of(WM_COMMAND);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1044, BN_CLICKED));
        EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(box));

        // Radio buttons of one group exclude each other and nothing else.
        CheckDlgButton(d, 1111, BST_CHECKED);
        // Clicking 1110 clears 1111, in the same group, but leaves the check box 1044 as it was.
        ASSERT_TRUE(kwin::test::ClickControl(d, 1110));
        EXPECT_EQ(IsDlgButtonChecked(d, 1110), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, 1111), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, 1044), BST_CHECKED);

        // Hidden and disabled controls cannot be reached; group boxes say nothing.
        ShowWindow(GetDlgItem(d, 1022), SW_HIDE);
        // Clicks on hidden or disabled controls report false.
        EXPECT_FALSE(kwin::test::ClickControl(d, 1022));
        EnableWindow(GetDlgItem(d, 1045), FALSE);
        EXPECT_FALSE(kwin::test::ClickControl(d, 1045));
        // EnableWindow returns nonzero when the window had been disabled.
        EXPECT_TRUE(EnableWindow(GetDlgItem(d, 1045), TRUE));  // it was disabled
        EXPECT_TRUE(kwin::test::ClickControl(d, 1045));
        // Ends the dialog so that Run returns.
        kwin::test::ClickControl(d, IDCANCEL);
    });
}

TEST_F(DialogManager, TrackbarSendsWindowsScrollCodes)
{
    Run([](HWND d) {
        SendDlgItemMessageA(d, 1020, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
        SendDlgItemMessageA(d, 1020, TBM_SETPOS, TRUE, 500);
        // With the range 1 to 100, a position of 500 is held at 100.
        EXPECT_EQ(SendDlgItemMessageA(d, 1020, TBM_GETPOS, 0, 0), 100);  // clamped
        SendDlgItemMessageA(d, 1020, TBM_SETPAGESIZE, 0, 10);
        g_messages.clear();

        struct Step {
            int key;
            int code;
            LRESULT position;
        };
        // Each step starts where the previous one left off, so the order matters: from 100, Left
        // gives 99, Right 100, Page Up 90 with the page size of 10, Page Down 100, Home 1 and End
        // 100.
        const Step steps[] = {{VK_LEFT, TB_LINEUP, 99},    {VK_RIGHT, TB_LINEDOWN, 100}, {VK_PRIOR, TB_PAGEUP, 90},
                              {VK_NEXT, TB_PAGEDOWN, 100}, {VK_HOME, TB_TOP, 1},         {VK_END, TB_BOTTOM, 100}};
        for (const Step& s : steps) {
            g_messages.clear();
            ASSERT_TRUE(kwin::test::PressKey(d, 1020, s.key));
            const auto scrolls = Of(WM_HSCROLL);
            // Each key must bring exactly two WM_HSCROLL: its own code first, then TB_ENDTRACK.
            ASSERT_EQ(scrolls.size(), 2u) << s.key;
            EXPECT_EQ(LOWORD(scrolls[0].wParam), s.code) << s.key;
            EXPECT_EQ(LOWORD(scrolls[1].wParam), TB_ENDTRACK) << s.key;
            EXPECT_EQ(scrolls[0].lParam, reinterpret_cast<LPARAM>(GetDlgItem(d, 1020)));
            EXPECT_EQ(SendDlgItemMessageA(d, 1020, TBM_GETPOS, 0, 0), s.position) << s.key;
        }

        g_messages.clear();
        ASSERT_TRUE(kwin::test::DragTrackbar(d, 1020, 40));
        const auto drag = Of(WM_HSCROLL);
        // A drag gives one or more TB_THUMBTRACK, then TB_THUMBPOSITION, then TB_ENDTRACK; the
        // last track message and the position message carry 40 in the high word.
        ASSERT_GE(drag.size(), 3u);
        for (size_t i = 0; i + 2 < drag.size(); ++i)
            EXPECT_EQ(LOWORD(drag[i].wParam), TB_THUMBTRACK);
        EXPECT_EQ(drag[drag.size() - 3].wParam, MAKEWPARAM(TB_THUMBTRACK, 40));
        EXPECT_EQ(drag[drag.size() - 2].wParam, MAKEWPARAM(TB_THUMBPOSITION, 40));
        EXPECT_EQ(LOWORD(drag.back().wParam), TB_ENDTRACK);
        kwin::test::ClickControl(d, IDCANCEL);
    });
}

TEST_F(DialogManager, DropDownListEdgeCases)
{
    Run([](HWND d) {
        HWND list = GetDlgItem(d, 1047);
        // With no items, neither a selection nor item data can be read.
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 0, 0), CB_ERR);
        EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("None")), 0);
        EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("2 samples")), 1);
        EXPECT_EQ(SendMessageA(list, CB_SETITEMDATA, 1, 5), TRUE);
        // Index 2 is one past the two items, so it is refused.
        EXPECT_EQ(SendMessageA(list, CB_SETITEMDATA, 2, 5), CB_ERR);
        EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), 1);
        EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 9, 0), CB_ERR);  // clears the selection
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
        // The same out-of-range index cannot be chosen through the hook either.
        EXPECT_FALSE(kwin::test::SelectComboItem(d, 1047, 2));

        g_messages.clear();
        // Choosing item 1 must bring a CBN_SELENDOK from the list, whatever other notifications
        // come with it.
        ASSERT_TRUE(kwin::test::SelectComboItem(d, 1047, 1));
        bool sawEndOk = false;
        for (const Message& m : Of(WM_COMMAND))
            if (m.wParam == MAKEWPARAM(1047, CBN_SELENDOK)) {
                sawEndOk = true;
                EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(list));
            }
        EXPECT_TRUE(sawEndOk);
        // The selected item is item 1, whose data was set to 5 above.
        EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, SendMessageA(list, CB_GETCURSEL, 0, 0), 0), 5);
        // Emptying the list returns 0 and also removes the selection.
        EXPECT_EQ(SendMessageA(list, CB_RESETCONTENT, 0, 0), 0);
        EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
        kwin::test::ClickControl(d, IDCANCEL);
    });
}

}  // namespace
