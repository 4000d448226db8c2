// Cosmoria's window-system interface: the types, constants and calls the program's own code
// (sim/, saver/, config/, res/) uses, under the Win32 names that code was written against. It is
// our own small layer on Linux: the core (platform/core/) on the C++ library alone, the dialog calls
// answered by the dialog manager (platform/dialog/, Qt) and the screen by an output (X11 or Qt);
// nothing here comes from another system's headers.
//
// Message parameters are pointer-wide (as on the 64-bit form of the platform), because a window
// handle travels in lParam; everything the program reads from them (low and high 16 bits of
// wParam, a handle in lParam) is the same as with 32-bit parameters.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- basic types
typedef int32_t BOOL;
typedef int32_t INT;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef uint32_t COLORREF;

#define TRUE 1
#define FALSE 0

// ---- handles: opaque to the program
struct HWND__;
struct HDC__;
struct HPALETTE__;
struct HBRUSH__;
struct HINSTANCE__;
typedef HWND__* HWND;
typedef HDC__* HDC;
typedef HPALETTE__* HPALETTE;
typedef HBRUSH__* HBRUSH;
typedef HINSTANCE__* HINSTANCE;
typedef void* HGDIOBJ;
typedef void* HLOCAL;
typedef void* HANDLE;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow in the same block
};

// ---- Win32's helper macros, written as functions
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))

// ---- window messages
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_CLOSE 0x0010
#define WM_ERASEBKGND 0x0014
#define WM_KEYDOWN 0x0100
#define WM_SYSKEYDOWN 0x0104
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_RBUTTONDOWN 0x0204
#define WM_MBUTTONDOWN 0x0207

// ---- GDI
#define BLACK_BRUSH 4
#define PC_RESERVED 0x01

// ---- memory
#define LMEM_FIXED 0x0000

// ---- processor features
#define PF_AVX2_INSTRUCTIONS_AVAILABLE 40
#define PF_AVX512F_INSTRUCTIONS_AVAILABLE 41

// ---- message boxes and dialogs
#define MB_OK 0x00000000u
#define IDOK 1
#define IDCANCEL 2
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define EM_LIMITTEXT 0x00C5

// ---- scroll bars
#define SB_CTL 2
#define SB_LINELEFT 0
#define SB_LINERIGHT 1
#define SB_PAGELEFT 2
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_LEFT 6
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// ---- the calls (USER): device contexts and drawing on them, in platform/core/gdi.cpp
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);
BOOL GetClientRect(HWND window, RECT* rect);
int FillRect(HDC context, const RECT* rect, HBRUSH brush);

// ---- the calls (USER): timers and message boxes, in platform/core/window.cpp
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- the calls (USER): strings, in platform/core/strings.cpp
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity);

// ---- the calls (GDI): palettes, pixels, stock objects, in platform/core/gdi.cpp
HPALETTE CreatePalette(const LOGPALETTE* record);
HPALETTE SelectPalette(HDC context, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC context);
BOOL DeleteObject(HGDIOBJ object);
BOOL SetPixelV(HDC context, int x, int y, COLORREF colour);
HGDIOBJ GetStockObject(int which);

// ---- the calls (KERNEL): memory and time, in platform/core/memory.cpp
HLOCAL LocalAlloc(UINT flags, size_t bytes);
LPVOID LocalLock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
// Seconds since 1970-01-01 00:00:00 UTC, cut to 32 bits (the C library's time(), which the
// host may pin so that a run can be repeated).
DWORD GetCalendarTime();

// ---- the calls (KERNEL): processor features, in platform/core/processor.cpp
BOOL IsProcessorFeaturePresent(DWORD feature);

// ---- the calls (KERNEL): private profiles, in platform/profile/profile.cpp
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// ---- dialogs, in platform/core/dialog_calls.cpp: answered by the dialog manager (platform/dialog/)
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);

// ---- dialog controls and messages, in platform/core/dialog_calls.cpp, as the dialogs
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
int SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw);
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);

// ---- the screen-saver host: what it provides, in platform/host/saver_host.cpp
extern HINSTANCE hMainInstance;
LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the three procedures the program gives the host, in program/saver/saver_window.cpp and
// program/config/config_dialog.cpp; they reach the host in its SaverModule (resources.h)
LRESULT SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL RegisterConfigDialogClasses(HINSTANCE instance);
BOOL ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
