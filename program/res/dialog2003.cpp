// Dialog template 2003: the settings dialog, control for control as the host library expects
// it. The ids (res/resource.h) are the ones the dialog procedure looks for; the star-size field
// and its label (last two) exist but stay hidden.
#include "platform/resources.h"
#include "res/resource.h"

namespace {

// The base style of the controls that show; the hidden pair at the table's end spells out WS_CHILD
// alone instead.
constexpr DWORD Child = WS_CHILD | WS_VISIBLE;

// The order of rows is also the tab order: the speed bar is the first row with WS_TABSTOP, which
// is why it gets the first focus. Rows with NoControlId are never looked up. Positions and sizes
// are in dialog units, relative to the dialog, so a group box and the controls drawn inside it
// must be moved together. The icon's row uses ProgramIconId twice, as the control's id and as the
// icon to show.
constexpr DialogItemResource SettingsItems[] = {
    {ControlClass::Button, Child | BS_GROUPBOX, 5, 5, 125, 30, NoControlId, "&Speed", 0},
    {ControlClass::Static, Child | SS_LEFT | WS_GROUP, 20, 15, 22, 8, NoControlId, "Slower", 0},
    {ControlClass::Static, Child | SS_LEFT | WS_GROUP, 100, 15, 20, 8, NoControlId, "Faster", 0},
    {ControlClass::ScrollBar, Child | SBS_HORZ | WS_TABSTOP, 15, 24, 110, 9, SpeedBarId, nullptr, 0},
    {ControlClass::Button, Child | BS_GROUPBOX, 5, 39, 125, 28, NoControlId, "&Galaxy Number", 0},
    {ControlClass::Button, Child | BS_AUTOCHECKBOX | WS_TABSTOP, 28, 54, 39, 8, RandomBoxId, "Random", 0},
    {ControlClass::Edit, Child | ES_LEFT | WS_BORDER | WS_TABSTOP, 11, 51, 13, 12, GalaxyFieldId, nullptr, 0},
    {ControlClass::Button, Child | BS_GROUPBOX, 5, 71, 178, 30, NoControlId, "&Miscellaneous", 0},
    {ControlClass::Button, Child | BS_AUTOCHECKBOX, 11, 86, 57, 10, WrapBoxId, "Wrap-Around", 0},
    {ControlClass::Button, Child | BS_AUTOCHECKBOX | WS_TABSTOP, 77, 86, 35, 10, TrailsBoxId, "Trails", 0},
    {ControlClass::Button, Child | BS_AUTOCHECKBOX | WS_TABSTOP, 119, 86, 55, 10, ClearScreenBoxId, "Clear Screen", 0},
    {ControlClass::Static, Child | SS_ICON, 88, 105, 18, 20, ProgramIconId, nullptr, ProgramIconId},
    {ControlClass::Static, Child | SS_CENTER | WS_GROUP, 21, 125, 155, 15, NoControlId,
     "Cosmoria " COSMORIA_VERSION ", a screen saver for Linux\nColliding galaxies, drawn star by star", 0},
    {ControlClass::Button, Child | BS_DEFPUSHBUTTON | WS_TABSTOP, 139, 5, 50, 14, IDOK, "OK", 0},
    {ControlClass::Button, Child | BS_PUSHBUTTON | WS_TABSTOP, 139, 22, 50, 14, IDCANCEL, "Cancel", 0},
    {ControlClass::Button, Child | BS_PUSHBUTTON | WS_TABSTOP, 139, 40, 50, 15, DefaultsButtonId, "Defaults", 0},
    // Hidden: no WS_VISIBLE.
    {ControlClass::Edit, WS_CHILD | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 75, 51, 13, 12, StarSizeFieldId,
     nullptr, 0},
    {ControlClass::Static, WS_CHILD | SS_LEFT | WS_GROUP, 92, 54, 30, 9, NoControlId, "Star Size", 0},
};

}  // namespace

// Dialog units follow the font, so another face or size rescales the 197 by 145 box and its
// controls together. The item count comes from the table, so a new row needs no change here.
const DialogResource ModuleDialogs[] = {
    {SettingsDialogId, DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 197, 145,
     "Cosmoria Configuration", 8, "MS Sans Serif", SettingsItems, sizeof SettingsItems / sizeof SettingsItems[0]},
};

// Counted here, where the array's full size is known; CosmoriaModule hands it on beside the table.
const size_t ModuleDialogCount = sizeof ModuleDialogs / sizeof ModuleDialogs[0];
