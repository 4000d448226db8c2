// The screen-saver host's shared core.
//   DefaultSaverProc: in full screen, a key press, a mouse button, or the pointer moving more
//     than PointerSlack pixels from where it first was begins closing; Linux savers have no
//     password of their own, so there is nothing to verify. Preview and offscreen windows never
//     close on input. Returns 0 for every message (WM_CREATE goes on).
//   hMainInstance: the one module's handle, fixed from process start.
//   The host's own calls (saver_host.h): the saver window's creation and end, and the filter
//     in front of SaverWindowProc (WM_TIMER only between creation and closing, a yield before
//     each, WM_SETTEXT never).
// Left out: the password dialog and the other saver-host calls of Win32 (Linux lockers ask
//   for the password themselves), screen-saver window classes.
#include "saver_host.h"

#include "../core/backend.h"
#include "../resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>

namespace {
int moduleTag;
SaverMode mode = SaverMode::Offscreen;
bool pointerKnown = false;
int pointerX = 0;
int pointerY = 0;
}  // namespace

HINSTANCE hMainInstance = reinterpret_cast<HINSTANCE>(&moduleTag);

void SetSaverMode(SaverMode m) {
    mode = m;
    pointerKnown = false;
}

void SetPointerOrigin(int x, int y) {
    pointerKnown = true;
    pointerX = x;
    pointerY = y;
}

void HostBeginClose(HWND window) {
    if (!IsWindowObject(window) || window->closing) return;
    window->closing = true;
    CurrentBackend().CloseRequested(window);
}

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (mode != SaverMode::FullScreen) return 0;
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            HostBeginClose(window);
            break;
        case WM_MOUSEMOVE: {
            int x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
            int y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
            if (!pointerKnown) {
                pointerKnown = true;
                pointerX = x;
                pointerY = y;
            } else if (std::abs(x - pointerX) > PointerSlack || std::abs(y - pointerY) > PointerSlack) {
                HostBeginClose(window);
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

bool HostPassesTimer(HWND window) { return IsWindowObject(window) && window->created && !window->closing; }

LRESULT HostSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindowObject(window) || window->proc == nullptr) return 0;
    if (message == WM_SETTEXT) return 0;
    if (message == WM_TIMER) {
        if (!HostPassesTimer(window)) return 0;
        // The rest of the time slice goes to whoever else is ready before each tick, as Win32's
        // saver host gives it up with Sleep(0): a saver never holds off the desktop's own work.
        sched_yield();
    }
    return window->proc(window, message, wParam, lParam);
}

HWND HostCreateSaverWindow(int width, int height, CreateFailure* why) {
    CreateFailure failure = CreateFailure::None;
    HWND window = CreateWindowObject(CurrentModule().saverWindowProc, width, height);
    if (window == nullptr) {
        failure = CreateFailure::NoMemory;
    } else if (HostSendMessage(window, WM_CREATE, 0, 0) == -1) {
        HostDestroySaverWindow(window);
        window = nullptr;
        failure = CreateFailure::Refused;
    } else {
        window->created = true;
    }
    if (why != nullptr) *why = failure;
    return window;
}

void HostDestroySaverWindow(HWND window) {
    if (!IsWindowObject(window)) return;
    window->closing = true;
    HostSendMessage(window, WM_DESTROY, 0, 0);
    DestroyWindowObject(window);
}

void TellCreationFailure(CreateFailure why, int width, int height) {
    if (why != CreateFailure::NoMemory) {
        std::fprintf(stderr, "cosmoria: the saver window could not be created\n");
        return;
    }
    const int w = std::min(width, Surface::MaxSide), h = std::min(height, Surface::MaxSide);
    std::fprintf(stderr, "cosmoria: not enough memory for a saver window of %dx%d pixels (%llu MiB)\n", w, h,
                 static_cast<unsigned long long>(4ull * static_cast<unsigned>(w) * static_cast<unsigned>(h) >> 20));
}
