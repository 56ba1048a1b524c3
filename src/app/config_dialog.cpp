// The configuration dialog (template 2003) and the About box (template 235).
// Every control change goes into `settings` at once; only OK writes them to
// the registry.
#include "app/saver_app.h"
#include "app/web_page.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

namespace {

// Control ids of the configuration template's items. Each must match the template, since the same
// numbers arrive as the LOWORD of WM_COMMAND and are passed to the item functions.
constexpr int kModeList = 1011;
constexpr int kUseDesktop = 1012;
constexpr int kVolume = 1020;
constexpr int kMusic = 1021;
constexpr int kSfx = 1022;
constexpr int kVolumeLabel = 1023;
constexpr int kShowTime = 1043;
constexpr int kShowFps = 1044;
constexpr int kExitOnMouse = 1045;
constexpr int kGamma = 1046;
constexpr int kMultisampleList = 1047;
constexpr int kVisit = 1061;
constexpr int kAbout = 1062;
constexpr int kRestoreDefaults = 1063;
constexpr int kGammaLabel = 1106;
constexpr int kClock24 = 1110;
constexpr int kClock12 = 1111;

constexpr int kConfigTemplate = 2003;
constexpr int kAboutTemplate = 235;

// Holds no state of its own and hands every message to the single SaverApp in g_app, which must
// exist before the dialog opens.
INT_PTR CALLBACK ConfigDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return g_app->ConfigDialogProc(dialog, message, wParam, lParam);
}

// The About box handles only its two buttons. TRUE on WM_INITDIALOG leaves the focus to the dialog
// manager, and OK or Cancel end the box with 1 or 2, the same results the configuration dialog
// uses.
INT_PTR CALLBACK AboutProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

// The percent sign is appended with strncat instead of being written in the format, where it would
// have to be doubled. A gamma of 120 reads "Gamma Control: 120%".
void SetGammaLabel(HWND dialog, int gamma)
{
    char text[64];
    std::snprintf(text, sizeof text, "Gamma Control: %i", gamma);
    std::strncat(text, "%", sizeof text - std::strlen(text) - 1);
    SetDlgItemTextA(dialog, kGammaLabel, text);
}

}  // namespace

// Runs modally over mainWindow and returns only after OK or Cancel. Its result is unused because
// ConfigDialogProc has already written or dropped the settings by then.
void SaverApp::ShowConfigDialog()
{
    DialogBoxParamA(instance, MAKEINTRESOURCEA(kConfigTemplate), mainWindow, ConfigDialogProcedure, 0);
}

// Opened from the About button, after WM_INITDIALOG has made mainWindow the configuration dialog,
// so the box is owned by that dialog.
void SaverApp::ShowAboutBox()
{
    DialogBoxParamA(instance, MAKEINTRESOURCEA(kAboutTemplate), mainWindow, AboutProcedure, 0);
}

// Selects the mode the settings ask for and copies the selection back.
void SaverApp::SelectSettingsMode()
{
    // SelectMode keeps the previous choice for any part of the request it cannot match. Copying
    // back makes settings hold what will really be used: an unlisted 1000 x 700 becomes the
    // current mode's size.
    display.SelectMode(settings.Width, settings.Height, settings.BitCount, settings.FSAA);
    settings.Width = int(display.width);
    settings.Height = int(display.height);
    settings.BitCount = ColourDepthOf(display.format);
    settings.FSAA = int(display.multisample);
}

// Rebuilds both combo boxes from the current device. The selection handler reads back each item's
// data rather than its position, so the data must keep the meanings set here.
void SaverApp::FillDialogLists(HWND dialog)
{
    DeviceInfo& device = display.CurrentDevice();
    char text[64];

    SendDlgItemMessageA(dialog, kMultisampleList, CB_RESETCONTENT, 0, 0);
    // n counts only supported sample types, which is the numbering SelectMultisampleListIndex
    // walks. If indices 0, 3 and 7 are supported, their items get data 0, 1 and 2.
    int n = -1;
    for (int k = 0; k < kMultisampleTypes; ++k) {
        if (!device.multisampleOk[k])
            continue;
        ++n;
        // Index k is labelled k + 1 samples because MultisampleTableEntry maps it that way; index
        // 0 means no multisampling.
        if (k == 0)
            std::snprintf(text, sizeof text, "None");
        else
            std::snprintf(text, sizeof text, "%i samples", k + 1);
        const LRESULT item =
            SendDlgItemMessageA(dialog, kMultisampleList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendDlgItemMessageA(dialog, kMultisampleList, CB_SETITEMDATA, WPARAM(item), n);
        if (device.multisample == MultisampleTableEntry(k))
            SendDlgItemMessageA(dialog, kMultisampleList, CB_SETCURSEL, WPARAM(item), 0);
    }

    SendDlgItemMessageA(dialog, kModeList, CB_RESETCONTENT, 0, 0);
    // Each mode item carries its index into device.modes, which SelectModeIndex stores as
    // currentMode. The item equal to currentMode is preselected.
    for (UINT i = 0; i < device.modeCount; ++i) {
        const ModeEntry& mode = device.modes[i];
        std::snprintf(text, sizeof text, "%ld x %ld ", long(mode.width), long(mode.height));
        std::strncat(text, ColourDepthOf(mode.format) == 32 ? "32 bits" : "16 bits",
                     sizeof text - std::strlen(text) - 1);
        const LRESULT item = SendDlgItemMessageA(dialog, kModeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendDlgItemMessageA(dialog, kModeList, CB_SETITEMDATA, WPARAM(item), LPARAM(i));
        if (int(i) == device.currentMode)
            SendDlgItemMessageA(dialog, kModeList, CB_SETCURSEL, WPARAM(item), 0);
    }
    display.UpdateSummary();
}

// Called on init and after Restore Defaults, both times after FillDialogLists.
void SaverApp::SetDialogControls(HWND dialog)
{
    CheckDlgButton(dialog, kShowFps, settings.ShowFPS ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kShowTime, settings.ShowTime ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kClock24, settings.DigClock_24H != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kClock12, settings.DigClock_24H == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kExitOnMouse, settings.ExitOnMouseMove ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kSfx, settings.SFX ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kMusic, settings.Music ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kUseDesktop, settings.UseDesktopSettings ? BST_CHECKED : BST_UNCHECKED);

    EnableWindow(GetDlgItem(dialog, kClock24), settings.ShowTime != 0);
    EnableWindow(GetDlgItem(dialog, kClock12), settings.ShowTime != 0);

    // Gamma runs from 10 to 200 in single steps. 100 is where BuildGammaRamp switches between its
    // two curves.
    SendDlgItemMessageA(dialog, kGamma, TBM_SETRANGE, TRUE, MAKELPARAM(10, 200));
    SendDlgItemMessageA(dialog, kGamma, TBM_SETPOS, TRUE, settings.GmCntrl);
    SendDlgItemMessageA(dialog, kGamma, TBM_SETPAGESIZE, 0, 1);
    SetGammaLabel(dialog, settings.GmCntrl);

    // Without sound effects the option is forced off and hidden. The changed setting is written to
    // the registry if OK is pressed.
    if (!sfxAvailable) {
        settings.SFX = 0;
        ShowWindow(GetDlgItem(dialog, kSfx), SW_HIDE);
    }

    EnableWindow(GetDlgItem(dialog, kModeList), !settings.UseDesktopSettings);

    // Volume runs from 1 to 100, ten per page. Its enabling comes after the SFX override above
    // because it depends on SFX.
    SendDlgItemMessageA(dialog, kVolume, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
    SendDlgItemMessageA(dialog, kVolume, TBM_SETPOS, TRUE, settings.MusicVolume);
    SendDlgItemMessageA(dialog, kVolume, TBM_SETPAGESIZE, 0, 10);
    UpdateVolumeEnabling(dialog);
}

// The volume applies to both music and effects, so its trackbar and label stay enabled while
// either one is on.
void SaverApp::UpdateVolumeEnabling(HWND dialog)
{
    const BOOL on = settings.Music || settings.SFX;
    EnableWindow(GetDlgItem(dialog, kVolume), on);
    EnableWindow(GetDlgItem(dialog, kVolumeLabel), on);
}

INT_PTR SaverApp::ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Order matters here. Settings are read before SelectSettingsMode uses them, the mode is
    // chosen before the lists mark their selections, and SetDialogControls runs last. mainWindow
    // becomes the dialog so that boxes opened from it are owned by it.
    if (message == WM_INITDIALOG) {
        mainWindow = dialog;
        SetWindowTextA(dialog, "Kestrune Configuration");
        ReadSettings();
        // The scene settings are reset before they are read, so the read starts from the defaults.
        ResetSceneSettings();
        ReadSceneSettings();
        log.Write("Read settings from reg complete.");
        SelectSettingsMode();
        FillDialogLists(dialog);
        log.Write("Video mode controls init complete.");
        InitSceneDialogControls(dialog);
        log.Write("Dialog controls init complete.");
        SetDialogControls(dialog);
        log.Write("Def Dialog controls init complete.");
        log.Write("Create Config Window complete.");
    }

    if (message == WM_HSCROLL) {
        switch (LOWORD(wParam)) {
        case TB_PAGEUP:
        case TB_PAGEDOWN:
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK:
        case TB_ENDTRACK:
            // Which trackbar moved is not looked at: both are read.
            settings.MusicVolume = int(SendDlgItemMessageA(dialog, kVolume, TBM_GETPOS, 0, 0));
            // The gamma range of 10 to 200 fits the BYTE the setting is stored in.
            settings.GmCntrl = BYTE(SendDlgItemMessageA(dialog, kGamma, TBM_GETPOS, 0, 0));
            SetGammaLabel(dialog, settings.GmCntrl);
            break;
        default: break;
        }
    }

    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case kShowFps:
            // Each toggle flips its setting and then sets the check mark from that setting, so the
            // control and the setting stay in step.
            settings.ShowFPS = !settings.ShowFPS;
            CheckDlgButton(dialog, kShowFps, settings.ShowFPS ? BST_CHECKED : BST_UNCHECKED);
            break;
        case kShowTime:
            settings.ShowTime = !settings.ShowTime;
            CheckDlgButton(dialog, kShowTime, settings.ShowTime ? BST_CHECKED : BST_UNCHECKED);
            EnableWindow(GetDlgItem(dialog, kClock24), settings.ShowTime != 0);
            EnableWindow(GetDlgItem(dialog, kClock12), settings.ShowTime != 0);
            break;
        // Both radio buttons are set by hand, so exactly one is checked and DigClock_24H is always
        // 1 or 0 after a click.
        case kClock24:
            settings.DigClock_24H = 1;
            CheckDlgButton(dialog, kClock24, BST_CHECKED);
            CheckDlgButton(dialog, kClock12, BST_UNCHECKED);
            break;
        case kClock12:
            settings.DigClock_24H = 0;
            CheckDlgButton(dialog, kClock24, BST_UNCHECKED);
            CheckDlgButton(dialog, kClock12, BST_CHECKED);
            break;
        case kExitOnMouse:
            settings.ExitOnMouseMove = !settings.ExitOnMouseMove;
            CheckDlgButton(dialog, kExitOnMouse, settings.ExitOnMouseMove ? BST_CHECKED : BST_UNCHECKED);
            break;
        case kSfx:
            settings.SFX = !settings.SFX;
            CheckDlgButton(dialog, kSfx, settings.SFX ? BST_CHECKED : BST_UNCHECKED);
            UpdateVolumeEnabling(dialog);
            break;
        case kMusic:
            settings.Music = !settings.Music;
            CheckDlgButton(dialog, kMusic, settings.Music ? BST_CHECKED : BST_UNCHECKED);
            UpdateVolumeEnabling(dialog);
            break;
        case kUseDesktop:
            settings.UseDesktopSettings = !settings.UseDesktopSettings;
            CheckDlgButton(dialog, kUseDesktop, settings.UseDesktopSettings ? BST_CHECKED : BST_UNCHECKED);
            EnableWindow(GetDlgItem(dialog, kModeList), !settings.UseDesktopSettings);
            break;
        case kAbout: ShowAboutBox(); break;
        // Repeats the init sequence after resetting so the controls show the defaults; nothing
        // reaches the registry until OK.
        case kRestoreDefaults:
            ResetSceneSettings();
            RestoreDefaultSettings();
            SelectSettingsMode();
            FillDialogLists(dialog);
            InitSceneDialogControls(dialog);
            SetDialogControls(dialog);
            break;
        case kVisit:
            // A page that cannot be found, like one that cannot be opened,
            // is not reported.
            if (const std::string page = WebPage(); !page.empty())
                ShellExecuteA(dialog, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            break;
        // Only OK writes settings. Both buttons close the log and return TRUE, so
        // SceneDialogMessage never sees them.
        case IDOK:
            WriteSettings();
            WriteSceneSettings();
            log.Write("Write settings to reg complete.");
            log.Close();
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            log.Close();
            EndDialog(dialog, 2);
            return TRUE;
        default: break;
        }

        // Combo ids fall to the default case above and arrive here, with the notification in
        // HIWORD and the combo's handle in lParam. A missing selection ends the message as
        // handled.
        if (HIWORD(wParam) == CBN_SELENDOK) {
            HWND list = reinterpret_cast<HWND>(lParam);
            const LRESULT selection = SendMessageA(list, CB_GETCURSEL, 0, 0);
            if (selection == CB_ERR)
                return TRUE;
            // This is the data set by FillDialogLists: a mode index for the mode list, and a
            // position among supported sample types for the multisample list.
            const LRESULT data = SendMessageA(list, CB_GETITEMDATA, WPARAM(selection), 0);
            switch (LOWORD(wParam)) {
            case kModeList:
                display.SelectModeIndex(int(data));
                settings.Width = int(display.width);
                settings.Height = int(display.height);
                settings.BitCount = ColourDepthOf(display.format);
                break;
            case kMultisampleList:
                display.SelectMultisampleListIndex(int(data));
                settings.FSAA = int(display.multisample);
                break;
            default: break;
            }
        }
    }

    // Every message not returned above, WM_INITDIALOG included, also goes to the scene's handler,
    // and its result becomes this procedure's result.
    return SceneDialogMessage(dialog, message, wParam, lParam);
}
