// How the program's resources (res/) and procedures reach the platform layer: res/ defines these
// tables, the program hands them over with its procedures in one SaverModule at start
// (module.cpp), and the resource calls of win.h (LoadStringA, DialogBoxParamA) read them, as a
// module's resource section would be read. The platform knows their shape, never their contents.
#pragma once

#include "win.h"

#include <cstddef>

struct StringResource {
    UINT id;
    const char* text;
};

// The program's tables, defined in res/ and handed over in its SaverModule.
extern const StringResource ModuleStrings[];
extern const size_t ModuleStringCount;

// ---- dialog templates and icons
// A dialog template as the resource compiler would leave it: the dialog's styles, rectangle,
// caption and font, then its controls in template order (the order Tab visits them). Positions
// and sizes are in dialog units. The style bits are Win32's own values.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define DS_3DLOOK 0x0004u
#define DS_SETFONT 0x0040u
#define DS_MODALFRAME 0x0080u
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define BS_AUTOCHECKBOX 0x0003u
#define BS_GROUPBOX 0x0007u
#define BS_TYPEMASK 0x000Fu
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_ICON 0x0003u
#define SS_TYPEMASK 0x001Fu
#define ES_LEFT 0x0000u
#define ES_AUTOHSCROLL 0x0080u
#define SBS_HORZ 0x0000u

// The predefined control classes (the ordinals a template names them by).
enum class ControlClass : WORD { Button = 0x0080, Edit = 0x0081, Static = 0x0082, ScrollBar = 0x0084 };

constexpr WORD NoControlId = 0xFFFF;  // a control without an id of its own (-1 in the source)

struct DialogItemResource {
    ControlClass controlClass;
    DWORD style;
    short x, y, cx, cy;   // dialog units
    WORD id;
    const char* caption;  // null: no caption
    WORD imageId;         // SS_ICON: the icon resource the control shows
};

struct DialogResource {
    WORD id;
    DWORD style;
    short x, y, cx, cy;  // dialog units
    const char* caption;
    WORD pointSize;
    const char* fontName;
    const DialogItemResource* items;
    size_t itemCount;
};

extern const DialogResource ModuleDialogs[];
extern const size_t ModuleDialogCount;

// An icon as XPM text (the rows of a C array, as an XPM file holds them).
struct IconResource {
    WORD id;
    const char* const* xpm;
};

extern const IconResource ModuleIcons[];
extern const size_t ModuleIconCount;

// ---- the module
// What the program gives the host, once, before anything runs: as a module's window class and
// resource section reach the system, so that no platform library needs a symbol of the program.
// The entry point registers it, and so does each test program.
struct SaverModule {
    WNDPROC saverWindowProc;                         // the saver window's procedure
    DLGPROC configDialogProc;                        // the settings dialog's procedure
    BOOL (*registerConfigDialogClasses)(HINSTANCE);  // before the settings dialog is shown
    const StringResource* strings;
    size_t stringCount;
    const DialogResource* dialogs;
    size_t dialogCount;
    const IconResource* icons;
    size_t iconCount;
    WORD configDialog;  // the settings dialog's template
    WORD programIcon;   // the icon of the program's windows
};

// Keeps a copy of the record. Until then the host finds no procedures and empty tables.
void RegisterSaverModule(const SaverModule& module);
// The platform's side: the record registered last.
const SaverModule& CurrentModule();
