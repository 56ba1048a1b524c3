// Message boxes as dialogs of the dialog manager, headless: the buttons of
// each type and what they answer, Escape and the close box, the text and its
// layout, modality over the owner, and boxes that nobody answers.
#include <windows.h>

#include "win32/dialog_hooks.h"
#include "win32/test_hooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kwin::test::kMessageBoxTemplateId;
using kwin::test::kMessageBoxTextId;

class MessageBoxTest : public ::testing::Test {
protected:
    // Each test begins with cleared hook state, open dialogs and box log included.
    void SetUp() override { kwin::test::Reset(); }
    void TearDown() override { kwin::test::SetDialogDriver(nullptr); }

    // Shows a box with `user` acting on it; the driver is checked to have
    // been given a message box.
    int Show(UINT type, std::function<void(HWND)> user, const char* text = "Question?", HWND owner = nullptr)
    {
        // Counts the driver calls; a message box must reach the driver exactly once.
        int seen = 0;
        kwin::test::SetDialogDriver([&](HWND box) {
            ++seen;
            EXPECT_EQ(kwin::test::DialogTemplateId(box), kMessageBoxTemplateId);
            user(box);
        });
        const int result = MessageBoxA(owner, text, "Caption", type);
        // Removed before returning, because the lambda refers to this call's locals.
        kwin::test::SetDialogDriver(nullptr);
        EXPECT_EQ(seen, 1);
        // By the time MessageBoxA returns, no dialog may still be open.
        EXPECT_TRUE(kwin::test::OpenDialogs().empty());
        return result;
    }
};

std::string TextOf(HWND window)
{
    // Zeroed so that a failed read gives an empty string; longer texts are cut at 511 characters.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Gives a control's rectangle in the box's client coordinates by subtracting the screen position
// of the client origin.
RECT ClientRectOf(HWND box, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(box, id), &r);
    POINT origin = {0, 0};
    ClientToScreen(box, &origin);
    return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

TEST_F(MessageBoxTest, EachButtonAnswersWithItsId)
{
    struct Case {
        UINT type;
        std::vector<std::pair<int, const char*>> buttons;  // left to right
    };
    const Case cases[] = {
        {MB_OK, {{IDOK, "OK"}}},
        {MB_OKCANCEL, {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}},
        {MB_YESNO, {{IDYES, "&Yes"}, {IDNO, "&No"}}},
        {MB_YESNOCANCEL, {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}},
        {MB_RETRYCANCEL, {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}},
        {MB_ABORTRETRYIGNORE, {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}},
    };
    // Every button of every type is pressed in turn, one box per press: MB_YESNOCANCEL alone shows
    // three boxes.
    for (const Case& c : cases)
        for (const auto& [pressed, label] : c.buttons) {
            const int result = Show(c.type | MB_ICONQUESTION, [&](HWND box) {
                LONG left = -1;
                // Every button must exist with its label, '&' included, and each left edge must
                // lie strictly right of the one before.
                for (const auto& [id, text] : c.buttons) {
                    HWND button = GetDlgItem(box, id);
                    ASSERT_NE(button, nullptr) << c.type << " " << id;
                    EXPECT_EQ(TextOf(button), text);
                    const RECT r = ClientRectOf(box, id);
                    EXPECT_GT(r.left, left) << "buttons run left to right";
                    left = r.left;
                }
                // For MB_OK, it checks that there is no Cancel button; for the other types, that
                // an OK button appears only in MB_OKCANCEL.
                EXPECT_EQ(GetDlgItem(box, c.type == MB_OK ? IDCANCEL : IDOK) != nullptr, c.type == MB_OKCANCEL);
                EXPECT_TRUE(kwin::test::ClickControl(box, pressed));
            });
            EXPECT_EQ(result, pressed) << "type " << c.type << " button " << label;
        }
}

TEST_F(MessageBoxTest, EscapeCloseBoxAndEnter)
{
    struct Case {
        const char* name;
        UINT type;
        std::function<bool(HWND)> act;
        bool acts;   // the box ends on it
        int result;  // when it ends (otherwise the test presses the last button)
    };
    const auto escape = [](HWND box) { return kwin::test::PressKey(box, 0, VK_ESCAPE); };
    const auto close = [](HWND box) { return kwin::test::CloseDialog(box); };
    const auto enter = [](HWND box) { return kwin::test::PressKey(box, 0, VK_RETURN); };
    // Escape and the close box answer Cancel where there is one and OK on MB_OK, but do nothing on
    // MB_YESNO and MB_ABORTRETRYIGNORE; Enter takes the first button unless MB_DEFBUTTON2 or
    // MB_DEFBUTTON3 moves the default.
    const Case cases[] = {
        {"MB_OK Escape", MB_OK, escape, true, IDOK},
        {"MB_OK close box", MB_OK, close, true, IDOK},
        {"MB_OKCANCEL Escape", MB_OKCANCEL, escape, true, IDCANCEL},
        {"MB_YESNOCANCEL close box", MB_YESNOCANCEL, close, true, IDCANCEL},
        {"MB_RETRYCANCEL Escape", MB_RETRYCANCEL, escape, true, IDCANCEL},
        {"MB_YESNO Escape", MB_YESNO, escape, false, IDNO},
        {"MB_YESNO close box", MB_YESNO, close, false, IDNO},
        {"MB_ABORTRETRYIGNORE Escape", MB_ABORTRETRYIGNORE, escape, false, IDIGNORE},
        {"Enter takes the first button", MB_YESNOCANCEL, enter, true, IDYES},
        {"Enter takes the second default", MB_YESNOCANCEL | MB_DEFBUTTON2, enter, true, IDNO},
        {"Enter takes the third default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, enter, true, IDIGNORE},
    };
    for (const Case& c : cases) {
        const int result = Show(c.type, [&](HWND box) {
            c.act(box);
            // A box that has ended but is not yet destroyed counts as ended once it is hidden.
            const bool ended = kwin::test::OpenDialogs().empty() || !IsWindowVisible(box);
            EXPECT_EQ(ended, c.acts) << c.name;
            if (!ended) {
                // When the action left the box open, clicking the expected button ends it, so the
                // result is that button's id.
                EXPECT_TRUE(kwin::test::ClickControl(box, c.result)) << c.name;
            }
        });
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(MessageBoxTest, TextCaptionAndLayout)
{
    const std::string oneLine = "Could not find any compatible Direct3D devices.";
    // Mixes \n and \r\n and holds an '&'; the label must show all of it unchanged.
    const std::string threeLines = "First line\nSecond & last but one\r\nThird line, a little longer than the rest";
    RECT oneRect = {}, threeRect = {};
    for (const std::string* text : {&oneLine, &threeLines}) {
        Show(
            MB_OKCANCEL | MB_ICONERROR,
            [&](HWND box) {
                EXPECT_EQ(TextOf(box), "Caption");
                HWND label = GetDlgItem(box, kMessageBoxTextId);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(TextOf(label), *text) << "the text is kept as it was given";
                const RECT r = ClientRectOf(box, kMessageBoxTextId);
                (text == &oneLine ? oneRect : threeRect) = r;
                // Headless, a character is 6 pixels wide and a line 13 high.
                const size_t widest =
                    text == &oneLine ? oneLine.size() : std::string("Third line, a little longer than the rest").size();
                EXPECT_GE(r.right - r.left, LONG(6 * widest)) << *text;
                RECT client;
                GetClientRect(box, &client);
                for (int id : {IDOK, IDCANCEL}) {
                    const RECT b = ClientRectOf(box, id);
                    // Each button must sit below the text and wholly inside the client area.
                    EXPECT_GE(b.top, r.bottom) << "buttons sit below the text";
                    EXPECT_LE(b.bottom, client.bottom);
                    EXPECT_GE(b.left, 0);
                    EXPECT_LE(b.right, client.right);
                }
                EXPECT_LE(r.right, client.right);
                kwin::test::ClickControl(box, IDOK);
            },
            text->c_str());
    }
    // Three lines need at least 39 pixels of height, one line fewer than 26.
    EXPECT_GE(threeRect.bottom - threeRect.top, 3 * 13);
    EXPECT_LT(oneRect.bottom - oneRect.top, 2 * 13);

    // A very long line wraps within the screen instead of running off it.
    const std::string longLine(1000, 'x');
    Show(
        MB_OK,
        [&](HWND box) {
            RECT window;
            GetWindowRect(box, &window);
            EXPECT_LE(window.right - window.left, GetSystemMetrics(SM_CXSCREEN));
            const RECT r = ClientRectOf(box, kMessageBoxTextId);
            // The label's area must hold all 1000 characters at 6 x 13 pixels each, that is at
            // least 78000 square pixels, so wrapping loses nothing.
            EXPECT_GE(LONG(r.right - r.left) * (r.bottom - r.top), LONG(6 * 13 * longLine.size()));
            kwin::test::ClickControl(box, IDOK);
        },
        longLine.c_str());
}

TEST_F(MessageBoxTest, NobodyAnswersAndNothingWaits)
{
    // No driver: the box closes as soon as it opens, before the queue is
    // touched, and answers as its close box would (No where there is none).
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MessageBoxOwner";
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, "MessageBoxOwner", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // A marker message that must still be queued after every box has come and gone.
    PostMessageA(window, WM_USER + 5, 0, 0);
    struct Case {
        UINT type;
        int result;
    };
    // Each answer is the close-box answer of its type, with No or Ignore where there is no Cancel.
    for (const Case& c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDCANCEL}, Case{MB_YESNOCANCEL, IDCANCEL},
                          Case{MB_YESNO, IDNO}, Case{MB_ABORTRETRYIGNORE, IDIGNORE}}) {
        EXPECT_EQ(MessageBoxA(window, "text", "caption", c.type), c.result) << c.type;
        EXPECT_TRUE(kwin::test::OpenDialogs().empty());
    }
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, window, WM_USER + 5, WM_USER + 5, PM_REMOVE)) << "the queued message was kept";
    // The owner must be enabled again after the boxes.
    EXPECT_TRUE(IsWindowEnabled(window));
    // One entry for each of the five boxes shown since SetUp's reset.
    EXPECT_EQ(kwin::test::MessageBoxes().size(), 5u);

    // A driver that looks only for another dialog leaves the box to close
    // the same way.
    kwin::test::SetDialogDriver([](HWND d) {
        // Reacts only to template 2003; a message box it is given is left alone and closes as if
        // there were no driver.
        if (kwin::test::DialogTemplateId(d) == 2003)
            ADD_FAILURE();
    });
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
}

// A configuration-style dialog that shows a box over itself on a button,
// as the program does with its warnings.
int g_boxAnswer = 0;

// Ends the dialog with the bare id of OK or Cancel; the button 1061 opens a Yes/No/Cancel box and
// keeps its answer in g_boxAnswer.
INT_PTR CALLBACK AsksOnVisit(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return message == WM_INITDIALOG;
    switch (LOWORD(wParam)) {
    case 1061:
        // The owner given is the button, a child, but the test below expects the box to be owned
        // by the dialog itself.
        g_boxAnswer = MessageBoxA(GetDlgItem(dialog, 1061), "Open the page?", "Visit", MB_YESNOCANCEL);
        return TRUE;
    case IDOK:
    case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

TEST_F(MessageBoxTest, ModalOverTheDialogThatOwnsIt)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> boxUser;  // null: the driver ignores boxes
        int answer;
    };
    const Case cases[] = {
        {"a driver for both presses No", [](HWND box) { kwin::test::ClickControl(box, IDNO); }, IDNO},
        {"a driver only for the dialog", nullptr, IDCANCEL},
    };
    for (const Case& c : cases) {
        g_boxAnswer = 0;
        HWND configDialog = nullptr;
        // One driver serves both windows, told apart by template id; clicking 1061 runs the box
        // inside that click, so the driver is entered again for the box before ClickControl
        // returns.
        kwin::test::SetDialogDriver([&](HWND d) {
            if (kwin::test::DialogTemplateId(d) == 2003) {
                configDialog = d;
                EXPECT_TRUE(kwin::test::ClickControl(d, 1061));
                EXPECT_TRUE(IsWindowEnabled(d)) << "enabled again once the box is gone";
                EXPECT_TRUE(kwin::test::ClickControl(d, IDOK));
            } else if (kwin::test::DialogTemplateId(d) == kMessageBoxTemplateId) {
                // Owned by the dialog (the top-level window of the button),
                // which takes no input meanwhile.
                EXPECT_EQ(GetWindow(d, GW_OWNER), configDialog);
                EXPECT_FALSE(IsWindowEnabled(configDialog));
                // A click on the disabled dialog must be refused while the box is up.
                EXPECT_FALSE(kwin::test::ClickControl(configDialog, IDOK));
                const auto open = kwin::test::OpenDialogs();
                // The dialog and the box are both open, with the box last in the list.
                EXPECT_EQ(open.size(), 2u);
                EXPECT_EQ(open.back(), d);
                // With no box user, the box closes unanswered and Cancel is its answer.
                if (c.boxUser)
                    c.boxUser(d);
            }
        });
        // The dialog's result is IDOK because AsksOnVisit passes the bare id to EndDialog.
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(2003), nullptr, AsksOnVisit, 0), IDOK) << c.name;
        EXPECT_EQ(g_boxAnswer, c.answer) << c.name;
        kwin::test::SetDialogDriver(nullptr);
    }
}

}  // namespace
