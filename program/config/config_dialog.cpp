// The settings dialog: shows SaverSettings in the controls of template 2003, keeps the speed in
// step with the speed bar, and saves everything on OK.
#include "config/config_dialog.h"

#include "config/settings.h"
#include "config/store.h"

namespace {

// The bar runs from 1 (slowest, 99 ms) to 100 (fastest, 0 ms): position = 100 - Speed.
constexpr int SlowestPosition = 1;
constexpr int FastestPosition = 100;
constexpr int LineStep = 1;
constexpr int PageStep = 10;

BOOL StepSpeedBar(WPARAM wParam, LPARAM lParam) {
    const int current = 100 - static_cast<int>(SaverSettings.Speed);
    int position = current;
    switch (LOWORD(wParam)) {
        case SB_LINELEFT: position = current - LineStep; break;
        case SB_LINERIGHT: position = current + LineStep; break;
        case SB_PAGELEFT: position = current - PageStep; break;
        case SB_PAGERIGHT: position = current + PageStep; break;
        case SB_THUMBPOSITION: position = static_cast<int16_t>(HIWORD(wParam)); break;
        default: break;  // SB_THUMBTRACK among them: a drag changes nothing until the drop
    }
    if (position <= SlowestPosition) position = SlowestPosition;
    if (position >= FastestPosition) position = FastestPosition;
    // Only a real change reaches the bar. A Speed above 99 from the profile puts current below
    // the range, so even SB_ENDSCROLL brings it back to the slowest position.
    if (position != current) {
        SaverSettings.Speed = static_cast<WORD>(100 - position);
        SetScrollPos(reinterpret_cast<HWND>(lParam), SB_CTL, position, TRUE);
    }
    return TRUE;
}

void SetDefaults() {
    SaverSettings.Speed = DefaultSpeed;
    SaverSettings.Random = DefaultRandom;
    SaverSettings.NumGalaxy = DefaultNumGalaxy;
    SaverSettings.Wrap = DefaultWrap;
    SaverSettings.Erase = DefaultErase;
    SaverSettings.Cls = DefaultCls;
    SaverSettings.StarSize = 1;
}

// A save whose commit succeeded is read back as well: a closed gate writes nothing without a
// word, and another dialog's save may have replaced the values since. Settings the user chose
// must not vanish without a word.
bool SettingsReadBack() {
    const SettingNamesRecord& n = SettingNames;
    const struct {
        LPCSTR key;
        UINT value;
    } saved[] = {
        {n.SpeedKey, SaverSettings.Speed},
        {n.RandomKey, static_cast<UINT>(SaverSettings.Random)},
        {n.NumGalaxyKey, static_cast<UINT>(SaverSettings.NumGalaxy | 1)},
        {n.StarSizeKey, static_cast<UINT>(SaverSettings.StarSize | 1)},
        {n.WrapKey, static_cast<UINT>(SaverSettings.Wrap)},
        {n.EraseKey, static_cast<UINT>(SaverSettings.Erase)},
        {n.ClsKey, static_cast<UINT>(SaverSettings.Cls)},
    };
    for (const auto& s : saved) {
        const INT missing = static_cast<INT>(~s.value);  // read when the key is not there
        if (static_cast<UINT>(ProfileValue(ProfileRead, n.Section, s.key, missing, n.ProfileFile)) != s.value)
            return false;
    }
    return true;
}

}  // namespace

void LimitEditText(HWND dialog, int controlId, WORD limit) {
    SendMessageA(GetDlgItem(dialog, controlId), EM_LIMITTEXT, limit, 0);
}

BOOL SettingsToDialog(HWND dialog, HWND speedBar) {
    SetDlgItemInt(dialog, GalaxyFieldId, static_cast<UINT>(SaverSettings.NumGalaxy), FALSE);
    LimitEditText(dialog, GalaxyFieldId, 1);
    LimitEditText(dialog, StarSizeFieldId, 1);
    CheckDlgButton(dialog, RandomBoxId, static_cast<UINT>(SaverSettings.Random));
    CheckDlgButton(dialog, WrapBoxId, static_cast<UINT>(SaverSettings.Wrap));
    CheckDlgButton(dialog, TrailsBoxId, static_cast<UINT>(SaverSettings.Erase));
    CheckDlgButton(dialog, ClearScreenBoxId, static_cast<UINT>(SaverSettings.Cls));
    SetScrollRange(speedBar, SB_CTL, SlowestPosition, FastestPosition, FALSE);
    SetScrollPos(speedBar, SB_CTL, 100 - static_cast<int>(SaverSettings.Speed), TRUE);
    return TRUE;
}

// Speed is not read here: the speed-bar step keeps it up to date. The star-size field is never
// filled, so StarSize reads 0 (and is saved as 1).
BOOL DialogToSettings(HWND dialog) {
    BOOL translated = FALSE;
    SaverSettings.NumGalaxy = static_cast<INT>(GetDlgItemInt(dialog, GalaxyFieldId, &translated, FALSE));
    SaverSettings.StarSize = static_cast<INT>(GetDlgItemInt(dialog, StarSizeFieldId, &translated, FALSE));
    SaverSettings.Random = static_cast<INT>(IsDlgButtonChecked(dialog, RandomBoxId));
    SaverSettings.Wrap = static_cast<INT>(IsDlgButtonChecked(dialog, WrapBoxId));
    SaverSettings.Erase = static_cast<INT>(IsDlgButtonChecked(dialog, TrailsBoxId));
    SaverSettings.Cls = static_cast<INT>(IsDlgButtonChecked(dialog, ClearScreenBoxId));
    return TRUE;
}

BOOL ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            LoadSettingNames();
            LoadSettings();
            SettingsToDialog(dialog, GetDlgItem(dialog, SpeedBarId));
            return TRUE;  // the platform puts the focus on the first tab stop, the speed bar
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    DialogToSettings(dialog);
                    if (!SaveSettings() || !SettingsReadBack()) {
                        // Told, and left open: OK can be tried again, or Cancel chosen.
                        CHAR text[120];
                        wsprintfA(text, "The settings could not be saved in %s.", SettingNames.ProfileFile);
                        MessageBoxA(dialog, text, SettingNames.Description, MB_OK);
                        return TRUE;
                    }
                    EndDialog(dialog, TRUE);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, FALSE);
                    return TRUE;
                case DefaultsButtonId:
                    SetDefaults();
                    SettingsToDialog(dialog, GetDlgItem(dialog, SpeedBarId));
                    return TRUE;
                default:
                    return FALSE;  // check boxes and edit fields look after themselves
            }
        case WM_HSCROLL:
            return StepSpeedBar(wParam, lParam);
        default:
            return FALSE;
    }
}

// The dialog uses only the system's own control classes: nothing to register.
BOOL RegisterConfigDialogClasses(HINSTANCE) { return TRUE; }
